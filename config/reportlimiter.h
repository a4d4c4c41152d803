// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QElapsedTimer>
#include <QMutex>
#include <QtGlobal>

// Bounds a kind of debug report that outside input can repeat at will: at most perWindow
// reports are told in each window; the others are counted, and the count is told as one line
// ("... N more such messages left out") before the first report of a later window, or at
// flush().
class ReportLimiter
{
public:
    explicit ReportLimiter(int perWindow = 20, qint64 windowMs = 1000);

    // The window's length; a test sets it long to stay in one window, or 0 to begin a new one
    // at the next report.
    void setWindowMs(qint64 ms);
    qint64 windowMs() const;

    // Whether one more report may be told now.
    bool admit();
    // Tells the count of reports left out, if any, and begins a new window.
    void flush();

private:
    void tellLeftOut();

    mutable QMutex mutex;
    QElapsedTimer window;
    qint64 windowLength;
    int perWindow;
    int told = 0;
    qint64 leftOut = 0;
};
