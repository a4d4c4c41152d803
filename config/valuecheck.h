// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QString>

class Cfg;

// How often a connected, idle node asks the selector's value again (VALUE_CHECK, seconds):
// a selector that restarted or moved without telling this node is seen within that time.
class ValueCheck
{
public:
    static constexpr int defaultSeconds = 10;
    // A day: longer is no bound on how stale a value gets.
    static constexpr int maxSeconds = 86400;

    // Whether text is a period the key takes: 0 (never) to maxSeconds.
    static bool usable(const QString &text);
    // The period in milliseconds, 0 for never; the default for a value that is not usable.
    static int periodMs(const Cfg &c);
};
