// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QByteArray>
#include <QList>
#include <QTcpServer>

class QTcpSocket;

// Bare server end of one client connection on 127.0.0.1, port chosen by the system.
// Sends exactly the bytes a test gives it and records every byte it receives.
class LinePeer
{
public:
    LinePeer();
    ~LinePeer();

    quint16 port() const;

    // Accepts the next incoming connection (dropping the previous one).
    bool waitForClient(int timeout = 5000);
    bool hasPendingClient() const;

    void send(const QByteArray &bytes);
    bool waitForLines(int count, int timeout = 5000);
    bool waitForDisconnect(int timeout = 5000);
    bool clientConnected() const;
    void dropClient();

    // Complete received lines, without their line feed.
    QList<QByteArray> lines() const;
    QByteArray received;

    QTcpServer server;
    QTcpSocket *client = nullptr;
};
