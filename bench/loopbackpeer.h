// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

// The bare server side of a benchmark's loopback connection: a key file for the node, a listening
// socket, the handshake answered, and the lines the node sends counted.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

class LoopbackPeer
{
public:
    QTcpSocket *peer = nullptr;
    qsizetype lines = 0;

    bool waitFor(qsizetype count, int ms = 10000)
    {
        QElapsedTimer t;
        t.start();
        while (lines < count) {
            if (t.elapsed() > ms)
                return false;
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        return true;
    }

    // Writes the key file and listens; the node is then pointed at keyFile() and port().
    bool listen()
    {
        QFile key(keyFile());
        if (!key.open(QIODevice::WriteOnly) || key.write("k\n") != 2)
            return false;
        key.close();
        return server.listen(QHostAddress::LocalHost, 0);
    }

    QString keyFile() const { return dir.filePath(QStringLiteral("bench.key")); }
    QString port() const { return QString::number(server.serverPort()); }

    // Takes the node's connection, answers its handshake and waits until connected() says the
    // node took the answer.
    template <typename Connected> bool accept(Connected connected)
    {
        if (!server.waitForNewConnection(10000))
            return false;
        peer = server.nextPendingConnection();
        QObject::connect(peer, &QTcpSocket::readyRead, peer, [this] {
            received += peer->readAll();
            // Acknowledge at once: a delayed ACK would stall the client's Nagle-held tail
            // and the figure would show the timer instead of the client.
            const int one = 1;
            setsockopt(int(peer->socketDescriptor()), IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
            lines += received.count('\n');
            received = received.mid(received.lastIndexOf('\n') + 1);
        });
        peer->write("0\n");
        if (!waitFor(1))
            return false;
        peer->write("System>tesvar Ok:\n");
        QElapsedTimer t;
        t.start();
        while (!connected() && t.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        return connected();
    }

private:
    QTemporaryDir dir;
    QTcpServer server;
    QByteArray received;
};
