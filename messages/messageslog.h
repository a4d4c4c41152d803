// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QLoggingCategory>

// tesvar.messages: the command table and dispatch
Q_DECLARE_LOGGING_CATEGORY(lcMessages)
