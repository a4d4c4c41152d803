// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QByteArray>
#include <QObject>

class QSocketNotifier;

// Writes log lines to a descriptor (standard error) without ever blocking: lines wait in a
// bounded buffer while the reader is slow, and those that do not fit are dropped and counted,
// so a pipe that nobody reads cannot stop the server.
class LogWriter : public QObject
{
    Q_OBJECT
public:
    explicit LogWriter(int descriptor, QObject *parent = nullptr);

    // Bytes that may wait for the reader.
    void setMaxBuffer(qint64 bytes) { maxBuffer = bytes; }
    // Appends one line (a line feed is added) and writes what the descriptor takes now.
    void writeLine(const QByteArray &line);
    qint64 leftOut() const { return droppedTotal; }

private:
    void flush();

    int fd = -1;
    QSocketNotifier *notifier = nullptr;
    QByteArray buffer;
    qsizetype head = 0; // bytes of buffer already written
    qint64 maxBuffer = 1 << 20;
    qint64 dropped = 0;
    qint64 droppedTotal = 0;
};
