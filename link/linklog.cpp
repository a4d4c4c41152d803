// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "linklog.h"

Q_LOGGING_CATEGORY(lcLink, "tesvar.link")
