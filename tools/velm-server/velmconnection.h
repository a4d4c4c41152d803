// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include "linebound.h"
#include "writetail.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

class QTcpSocket;

// One node's TCP connection to the server: cuts the byte stream into lines and
// remembers how far the node has come in the handshake.
class VelmConnection : public QObject
{
    Q_OBJECT
public:
    // Waiting: the key line came and waits its turn to be judged. Wrong: it was judged wrong
    // and waits its turn to be refused. Refusing: it was refused; the connection is held a
    // moment before it is closed.
    enum class Stage { AwaitingKey, Waiting, Wrong, Refusing, Confirmed, Closing };

    // Longest line accepted, line feed excluded.
    static constexpr qint64 maxLine = busLineBound;
    // Queued output beyond which writing does not wait for the event loop.
    static constexpr qint64 flushAt = 64 << 10;

    VelmConnection(QTcpSocket *socket, int number, QObject *parent = nullptr);
    ~VelmConnection() override;

    int number() const { return connectionNumber; }
    QString peer() const;
    QHostAddress peerAddress() const;
    // The peer's address as text, the key of what is counted by address.
    const QString &address() const { return addressText; }
    // Output written but not yet handed to the system.
    qint64 bytesToWrite() const;
    // Probes an idle peer after the given seconds, so one that vanished without
    // closing is noticed (about twice that long after its last sign of life). False
    // when the system refused an option.
    bool setKeepAlive(int idleSeconds);
    // "#3" before the handshake, "#3 tesvar" after it.
    QString label() const;

    // Writes the bytes followed by one line feed.
    void sendLine(const QByteArray &line);
    // Graceful close: what is queued still goes out. Further input is ignored.
    void close();
    // Drops the connection at once.
    void abort();
    // While paused, received lines stay in the socket's bounded buffer, so a sender feels
    // the back-pressure through TCP.
    void pauseReading()
    {
        paused = true;
        wasPaused = true;
    }
    void resumeReading() { paused = false; }
    bool isPaused() const { return paused; }
    // Hands on the complete lines already received.
    // Once the peer has closed, the connection closes when no complete line is left.
    void readLines();
    // Takes in what has arrived and not been read yet, and hands on its lines: a key line that
    // waits in the system's buffer has been sent all the same.
    void takeArrived();
    // Its key line was judged wrong; it only waits to be refused.
    bool judgedWrong() const { return stage == Stage::Wrong || stage == Stage::Refusing; }
    bool inHandshake() const
    {
        return stage == Stage::AwaitingKey || stage == Stage::Waiting || stage == Stage::Wrong
            || stage == Stage::Refusing;
    }

    Stage stage = Stage::AwaitingKey;
    QString name;
    quint32 challenge = 0;
    QElapsedTimer since; // accepted
    // The key line, and when it came: every refusal after it takes the same time.
    QByteArray keyLine;
    QElapsedTimer keyLineAt;
    // Judged wrong: why, for the log, and the line the node is told, if any.
    QString refusal;
    QByteArray refusalReply;
    // A line held while its receiver is congested; null when none.
    QByteArray heldLine;
    // As a receiver: over its output bound, the senders waiting for it, and when it last
    // handed output to the system.
    bool congested = false;
    QList<VelmConnection *> waiters;
    QElapsedTimer lastProgress;
    // When its output last passed the bound: the node that stopped reading first.
    QElapsedTimer congestedSince;
    // As a sender: the congested node its held line waits for; null when it is read.
    VelmConnection *waitingFor = nullptr;

signals:
    // One complete line, without its line feed (a carriage return before it is kept).
    void lineReceived(VelmConnection *connection, const QByteArray &line);
    void overlong(VelmConnection *connection);
    void closed(VelmConnection *connection);
    // Output went to the system.
    void progress(VelmConnection *connection);

private:
    // Closed for good: tells the server once.
    void finish();
    // Forgets the output the socket has handed to the system.
    void trimWritten();
    // The peer closed its sending side: what the socket had not written yet is kept for it.
    void keepUnwritten();
    // The spare descriptor goes: with what is owed to the peer to an OutputDrain, or closed.
    void endOutput();

    QTcpSocket *socket = nullptr;
    // The peer closed; what it sent before is still handed on.
    bool ended = false;
    bool finished = false;
    bool paused = false;
    bool wasPaused = false;
    int connectionNumber = 0;
    QString addressText;
    // A second descriptor of a plain connection, so that it stays open after the socket closes
    // at the peer's end of input until what is owed to the peer is written; -1 without one.
    int spareFd = -1;
    // Plain TCP, and a spare descriptor may still be made.
    bool plain = false;
    // Output that may still be in the socket, at most bytesToWrite() of it.
    WriteTail written;
    // Set at the peer's end of input: output owed to it, in order.
    bool peerClosed = false;
    QList<QByteArray> owed;
};
