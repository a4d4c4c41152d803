// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QRegularExpression>
#include <QString>

// Whether text matches pattern, for patterns that come from a test's data table, which a
// static expression cannot hold.
inline bool matchesPattern(const QString &pattern, const QString &text)
{
    return QRegularExpression(pattern).match(text).hasMatch();
}
