// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QObject>

class QSocketNotifier;

// SIGTERM and SIGHUP, which a desktop session sends its programs at logout (on X11 and Wayland
// alike) and a terminal on hang-up, turned into a signal on the event loop, so that the window
// can close as Ctrl+Q closes it: remembered state saved, link closed, status 0. The handler only
// writes a byte to a pipe; everything else runs on the event loop. Once one has arrived the
// default action is back, so a second ends a program that hangs while closing. Until the event
// loop runs (startDone()) a signal ends the program as its default action would: a start that
// blocks, on a file or the network, is never kept alive by it. One at a time.
class SignalCloser : public QObject
{
    Q_OBJECT
public:
    explicit SignalCloser(QObject *parent = nullptr);
    ~SignalCloser() override;

    // False when the pipe or the handlers could not be set up (the signals then keep their
    // default action).
    bool isActive() const { return notifier != nullptr; }

    // The event loop runs: from now on a signal closes the window.
    void startDone();

    // "SIGTERM", "SIGHUP".
    static QString nameOf(int signalNumber);

signals:
    void arrived(int signalNumber);

private:
    void readPipe();

    QSocketNotifier *notifier = nullptr;
};
