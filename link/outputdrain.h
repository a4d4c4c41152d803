// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>

class QSocketNotifier;
class QTimer;

// The end of a connection whose peer closed its sending side while answers were still to go:
// they are written on a descriptor of the connection's own until all are out, the peer
// resets, or it takes nothing for stallMs; then the descriptor is closed, and with it the
// connection. Deleted before that (the program ends), it still writes for at most finalMs.
class OutputDrain : public QObject
{
    Q_OBJECT
public:
    static constexpr int stallMs = 30000;
    static constexpr int finalMs = 2000;

    // Takes over fd, which it closes.
    OutputDrain(int fd, QList<QByteArray> chunks, QObject *parent = nullptr);
    ~OutputDrain() override;

    bool isDone() const { return fd < 0; }

signals:
    // Everything went out, or never can; the connection is closed.
    void done();

private:
    // Writes what the socket takes now; false on an error that ends the connection.
    bool writeSome();
    void writeReady();
    void finish();

    int fd = -1;
    QList<QByteArray> chunks;
    qsizetype offset = 0;
    qint64 sent = 0;
    QSocketNotifier *notifier = nullptr;
    QTimer *stall = nullptr;
};
