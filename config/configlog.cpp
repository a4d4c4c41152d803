// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "configlog.h"

Q_LOGGING_CATEGORY(lcConfig, "tesvar.config")
Q_LOGGING_CATEGORY(lcConfigHost, "tesvar.config.host", QtInfoMsg)
