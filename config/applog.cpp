// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "applog.h"

Q_LOGGING_CATEGORY(lcApp, "tesvar.app")
