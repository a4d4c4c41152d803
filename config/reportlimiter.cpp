// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "reportlimiter.h"
#include "configlog.h"

#include <QDebug>
#include <QMutexLocker>

// Counts reports against a time window and keeps a tally of the refused ones. With 20 per window,
// 25 calls to admit() within one window give 20 true and 5 false, and the first call after it
// tells of the 5 before counting afresh. One mutex guards the changing state.
ReportLimiter::ReportLimiter(int perWindow, qint64 windowMs)
    : windowLength(windowMs)
    , perWindow(perWindow)
{
}

void ReportLimiter::setWindowMs(qint64 ms)
{
    const QMutexLocker locker(&mutex);
    windowLength = ms;
}

qint64 ReportLimiter::windowMs() const
{
    const QMutexLocker locker(&mutex);
    return windowLength;
}

bool ReportLimiter::admit()
{
    const QMutexLocker locker(&mutex);
    if (!window.isValid() || window.elapsed() >= windowLength) {
        tellLeftOut();
        window.start();
        told = 0;
    }
    if (told >= perWindow) {
        ++leftOut;
        return false;
    }
    ++told;
    return true;
}

void ReportLimiter::flush()
{
    const QMutexLocker locker(&mutex);
    tellLeftOut();
    window.start();
    told = 0;
}

// Both callers already hold the mutex; locking it here again would deadlock.
void ReportLimiter::tellLeftOut()
{
    if (leftOut > 0)
        qCDebug(lcConfig).noquote()
            << QStringLiteral("... %1 more such messages left out").arg(leftOut);
    leftOut = 0;
}
