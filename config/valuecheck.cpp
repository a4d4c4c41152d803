// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "valuecheck.h"

#include "cfg.h"

// Checks the VALUE_CHECK text and turns it into milliseconds, with the default for an unusable
// one.
bool ValueCheck::usable(const QString &text)
{
    bool ok = false;
    const int seconds = text.trimmed().toInt(&ok, 10);
    return ok && seconds >= 0 && seconds <= maxSeconds;
}

int ValueCheck::periodMs(const Cfg &c)
{
    const QString text = c.value(QStringLiteral("VALUE_CHECK"), QString());
    const int seconds = usable(text) ? text.trimmed().toInt() : defaultSeconds;
    // Fits an int: the largest usable period gives 86,400,000.
    return seconds * 1000;
}
