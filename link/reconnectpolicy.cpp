// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "reconnectpolicy.h"

#include <QPointer>
#include <QTimer>

ReconnectPolicy::ReconnectPolicy(QObject *parent)
    : QObject(parent)
    , timer(new QTimer(this))
{
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, &ReconnectPolicy::step);
}

void ReconnectPolicy::setFirstDelay(int ms)
{
    firstMs = qBound(0, ms, longestMs);
    nextMs = firstMs;
    if (firstMs == 0)
        cancel();
}

void ReconnectPolicy::setMaxDelay(int ms)
{
    longestMs = qBound(1, ms, maxDelayMs);
    firstMs = qMin(firstMs, longestMs);
    nextMs = qMin(nextMs, longestMs);
}

void ReconnectPolicy::setStep(int ms) { stepMs = qMax(1, ms); }

bool ReconnectPolicy::isPending() const { return leftMs > 0; }

void ReconnectPolicy::confirmed() { nextMs = firstMs; }

void ReconnectPolicy::schedule()
{
    if (firstMs == 0 || leftMs > 0)
        return;
    leftMs = nextMs;
    nextMs = qMin(nextMs * 2, longestMs);
    // A wait that is not a whole number of steps ends with the short one.
    timer->start(qMin(stepMs, leftMs));
    emit countdown((leftMs + stepMs - 1) / stepMs);
}

void ReconnectPolicy::cancel()
{
    timer->stop();
    if (leftMs == 0)
        return;
    leftMs = 0;
    emit countdown(0);
}

// Every step counts one down, however late its timer fired: no number is skipped.
void ReconnectPolicy::step()
{
    leftMs -= qMin(stepMs, leftMs);
    if (leftMs > 0) {
        timer->start(qMin(stepMs, leftMs));
        emit countdown((leftMs + stepMs - 1) / stepMs);
        return;
    }
    // A listener of the countdown may delete the link that owns this policy.
    const QPointer<ReconnectPolicy> self(this);
    emit countdown(0);
    if (self)
        emit due();
}
