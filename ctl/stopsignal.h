// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QObject>

class QSocketNotifier;

// Ctrl+C (SIGINT), SIGTERM and SIGHUP turned into a Qt signal through a pipe, so the link is
// closed from the event loop. The handler is installed without SA_RESTART: a write that waits
// for a reader who does not read is interrupted and sees requested(). A closed pipe gives
// EPIPE instead of killing the program.
class StopSignal : public QObject
{
    Q_OBJECT
public:
    explicit StopSignal(QObject *parent = nullptr);
    ~StopSignal() override;

    // Whether a stop signal has arrived, and which (0 for none).
    static bool requested();
    static int number();

signals:
    void stop(int signal);

private:
    QSocketNotifier *notifier = nullptr;
};
