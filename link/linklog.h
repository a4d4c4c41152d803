// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QLoggingCategory>

// tesvar.link: the bus link: connecting, the handshake, reasons
Q_DECLARE_LOGGING_CATEGORY(lcLink)
