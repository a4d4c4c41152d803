// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "responder.h"

#include <QNetworkDatagram>
#include <QTimer>

// Reads requests as the socket signals them and sends the name back, at once or through a
// single-shot timer for each request, so a delay holds up no other request. The answered signal
// follows only a send that took the whole name.
Responder::Responder(const QByteArray &name, int delayMs, QObject *parent)
    : QObject(parent)
    , name(name)
    , delayMs(delayMs)
{
    connect(&socket, &QUdpSocket::readyRead, this, &Responder::readPendingDatagrams);
}

bool Responder::bind(const QHostAddress &address, quint16 port)
{
    // Several responders may share one port; each gets its own copy of a broadcast.
    return socket.bind(
        address, port, QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint);
}

void Responder::readPendingDatagrams()
{
    // One readyRead can stand for several datagrams, and it is not emitted again while one stays
    // unread, so the queue is emptied here.
    while (socket.hasPendingDatagrams()) {
        const QNetworkDatagram request = socket.receiveDatagram();
        // The whole payload must match: one with a trailing line feed gets no answer.
        if (request.data() != "WhoWithMe")
            continue;
        const QHostAddress sender = request.senderAddress();
        const quint16 senderPort = quint16(request.senderPort());
        if (delayMs > 0)
            QTimer::singleShot(delayMs, this, [=] { answer(sender, senderPort); });
        else
            answer(sender, senderPort);
    }
}

void Responder::answer(const QHostAddress &sender, quint16 senderPort)
{
    if (socket.writeDatagram(name, sender, senderPort) == name.size())
        emit answered(sender, senderPort);
}
