// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "linepeer.h"

#include <QTcpSocket>
#include <QTest>

// The system picks the port at listen time, so port() has to be read back before a client can be
// pointed here.
LinePeer::LinePeer() { server.listen(QHostAddress::LocalHost, 0); }

LinePeer::~LinePeer() { delete client; }

quint16 LinePeer::port() const { return server.serverPort(); }

bool LinePeer::waitForClient(int timeout)
{
    if (!QTest::qWaitFor([this] { return server.hasPendingConnections(); }, timeout))
        return false;
    // The old socket and its bytes go together, so line counts start at zero for the new client.
    delete client;
    received.clear();
    client = server.nextPendingConnection();
    // nextPendingConnection() makes the socket a child of the server; without a parent it belongs
    // to this class, whose destructor deletes it.
    client->setParent(nullptr);
    // A socket the test took over keeps its bytes to itself.
    QTcpSocket *socket = client;
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
        if (socket == client)
            received += socket->readAll();
    });
    return true;
}

bool LinePeer::hasPendingClient() const { return server.hasPendingConnections(); }

void LinePeer::send(const QByteArray &bytes)
{
    // client must exist, so waitForClient() has to succeed first; the same holds for
    // waitForDisconnect() and dropClient().
    client->write(bytes);
    client->flush();
}

bool LinePeer::waitForLines(int count, int timeout)
{
    // Counts from the last clearing of received, not from this call: "a\nb" is one line.
    return QTest::qWaitFor([this, count] { return received.count('\n') >= count; }, timeout);
}

bool LinePeer::waitForDisconnect(int timeout)
{
    return QTest::qWaitFor(
        [this] { return client->state() == QAbstractSocket::UnconnectedState; }, timeout);
}

bool LinePeer::clientConnected() const
{
    return client && client->state() == QAbstractSocket::ConnectedState;
}

void LinePeer::dropClient() { client->disconnectFromHost(); }

QList<QByteArray> LinePeer::lines() const
{
    // Even empty input splits into one item, so removeLast() always has something to remove.
    QList<QByteArray> result = received.split('\n');
    result.removeLast(); // the incomplete tail, empty when the data ends in a line feed
    return result;
}
