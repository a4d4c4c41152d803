// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QLoggingCategory>

// tesvar.config: the configuration reader, the host tag and its probe
Q_DECLARE_LOGGING_CATEGORY(lcConfig)
// The host file's absence, which is the usual case: shown only when asked for
// (QT_LOGGING_RULES=tesvar.config.host.debug=true).
Q_DECLARE_LOGGING_CATEGORY(lcConfigHost)
