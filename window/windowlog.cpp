// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "windowlog.h"

Q_LOGGING_CATEGORY(lcWindow, "tesvar.window")
Q_LOGGING_CATEGORY(lcWire, "tesvar.wire", QtInfoMsg)
