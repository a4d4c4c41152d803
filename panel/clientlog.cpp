// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "clientlog.h"

Q_LOGGING_CATEGORY(lcClient, "tesvar.client")
