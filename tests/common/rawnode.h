// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QTcpSocket>
#include <QtTest>

// A node speaking raw bytes to the server, so every byte on the wire is visible. The
// server runs in this thread, so every wait keeps the event loop turning.
class RawNode
{
public:
    bool open(quint16 port)
    {
        socket.connectToHost(QHostAddress::LocalHost, port);
        (void)QTest::qWaitFor(
            [this] {
                return socket.state() == QAbstractSocket::ConnectedState
                    || socket.state() == QAbstractSocket::UnconnectedState;
            },
            5000);
        if (socket.state() != QAbstractSocket::ConnectedState)
            return false;
        challengeLine = nextLine();
        return !challengeLine.isEmpty();
    }

    // Next line including its line feed; empty when none arrived in time.
    QByteArray nextLine(int timeout = 5000)
    {
        (void)QTest::qWaitFor(
            [this] {
                return socket.canReadLine() || socket.state() != QAbstractSocket::ConnectedState;
            },
            timeout);
        return socket.canReadLine() ? socket.readLine() : QByteArray();
    }

    bool waitClosed(int timeout = 5000)
    {
        return QTest::qWaitFor(
            [this] { return socket.state() != QAbstractSocket::ConnectedState; }, timeout);
    }

    void send(const QByteArray &bytes)
    {
        socket.write(bytes);
        socket.flush();
    }

    // The node side of the handshake with the key the challenge selects; true on "Ok:".
    bool login(quint16 port, const QByteArray &name, const QList<QByteArray> &keys)
    {
        if (!open(port))
            return false;
        send(name + ' ' + keys.at(challenge() % keys.size()) + '\n');
        return nextLine() == "System>" + name + " Ok:\n";
    }

    quint32 challenge() const { return challengeLine.trimmed().toUInt(); }

    QTcpSocket socket;
    QByteArray challengeLine;
};
