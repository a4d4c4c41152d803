// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QObject>

class QTimer;

// When the link tries again on its own: a first wait, doubled after every attempt that does
// not end in a confirmed connection, never longer than maxDelayMs. The wait is counted down
// in steps (a second each, unless a test shortens them) so the user sees it run.
class ReconnectPolicy : public QObject
{
    Q_OBJECT
public:
    static constexpr int maxDelayMs = 60000;
    static constexpr int defaultStepMs = 1000;

    explicit ReconnectPolicy(QObject *parent = nullptr);

    // 0 turns retries off; a wait above maxDelayMs is taken as maxDelayMs.
    void setFirstDelay(int ms);
    int firstDelay() const { return firstMs; }
    // The longest wait, maxDelayMs unless set lower.
    void setMaxDelay(int ms);
    bool isEnabled() const { return firstMs > 0; }
    void setStep(int ms);
    // The wait that the next schedule() starts.
    int nextDelay() const { return nextMs; }
    bool isPending() const;

    // A connection was confirmed: the next wait is the first one again.
    void confirmed();
    // The link went down or an attempt failed: starts the next wait, unless one is running
    // or retries are off.
    void schedule();
    // Stops a running wait; nothing is due.
    void cancel();

signals:
    // Steps left before the attempt: at the start of a wait and after every step, never 0
    // while the wait runs; 0 once it has ended or was cancelled.
    void countdown(int steps);
    // The wait is over: time for the attempt.
    void due();

private:
    void step();

    QTimer *timer = nullptr;
    int firstMs = 0;
    int nextMs = 0;
    int longestMs = maxDelayMs;
    int stepMs = defaultStepMs;
    // What is left of the running wait; 0 when none runs.
    int leftMs = 0;
};
