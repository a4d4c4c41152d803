// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "messageslog.h"

Q_LOGGING_CATEGORY(lcMessages, "tesvar.messages")
