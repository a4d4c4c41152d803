// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QLoggingCategory>

// tesvar.config: the configuration reader, the host tag and its probe
Q_DECLARE_LOGGING_CATEGORY(lcConfig)
