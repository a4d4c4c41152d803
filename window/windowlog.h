// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QLoggingCategory>

// tesvar.window: the window and its channels
Q_DECLARE_LOGGING_CATEGORY(lcWindow)
// tesvar.wire: the client's log and every received line, one debug line each. Off unless -v is
// given or QT_LOGGING_RULES turns it on ("tesvar.wire.debug=true").
Q_DECLARE_LOGGING_CATEGORY(lcWire)
