// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QByteArray>
#include <QLoggingCategory>
#include <QString>

// velm.server: the stand-in server
Q_DECLARE_LOGGING_CATEGORY(lcServer)

namespace serverlog {

// A received line as it may appear in a log: quoted, cut short, control bytes escaped.
QString shown(const QByteArray &bytes);
// A time in milliseconds as "1.5 s".
QString seconds(int ms);

} // namespace serverlog
