// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "whowm.h"

#include <QAbstractEventDispatcher>
#include <QDeadlineTimer>
#include <QNetworkAddressEntry>
#include <QNetworkInterface>
#include <QNetworkProxy>

#include <utility>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <poll.h>
#endif

WhoWM::WhoWM(int port, const QString &name, QObject *parent)
    : QObject(parent)
    , port(port)
    , name(name)
{
    boundBeforeEventLoop = !QAbstractEventDispatcher::instance();
    // A broadcast on the local network: never through a proxy, and no asking the system for one.
    socket.setProxy(QNetworkProxy::NoProxy);
    socket.bind(QHostAddress::AnyIPv4, 0, QAbstractSocket::ShareAddress);
    connect(&socket, &QUdpSocket::readyRead, this, &WhoWM::readPendingDatagrams);
}

void WhoWM::probe()
{
    // Bound before the application object existed, the socket has no read notifier, and a reply
    // arriving after the probe would never be reported. No request has gone out yet, so binding
    // again on the same port changes nothing a responder can see.
    if (boundBeforeEventLoop && QAbstractEventDispatcher::instance()) {
        boundBeforeEventLoop = false;
        const quint16 bound = socket.localPort();
        socket.close();
        if (!socket.bind(QHostAddress::AnyIPv4, bound, QAbstractSocket::ShareAddress))
            socket.bind(QHostAddress::AnyIPv4, 0, QAbstractSocket::ShareAddress);
    }
    const QByteArray request = name.toLatin1();
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &interface : interfaces) {
        const QList<QNetworkAddressEntry> entries = interface.addressEntries();
        for (const QNetworkAddressEntry &entry : entries) {
            if (entry.ip().protocol() != QAbstractSocket::IPv4Protocol)
                continue;
            // Entries are not filtered: a down or loopback entry may still reach a responder.
            socket.writeDatagram(request, entry.broadcast(), quint16(port));
            const QDeadlineTimer deadline(100);
            if (whileWaiting)
                std::exchange(whileWaiting, nullptr)();
            waitForReply(deadline);
        }
    }
}

// Waits on the descriptor itself: after a failed send the socket's own wait would take the
// send's error for its own at the time-out and close the socket.
void WhoWM::waitForReply(QDeadlineTimer deadline)
{
#ifdef Q_OS_UNIX
    pollfd fd { int(socket.socketDescriptor()), POLLIN, 0 };
    int ready;
    do {
        ready = ::poll(&fd, 1, int(deadline.remainingTime()));
    } while (ready < 0 && errno == EINTR);
    if (ready > 0)
        readPendingDatagrams();
#else
    socket.waitForReadyRead(int(deadline.remainingTime()));
#endif
}

void WhoWM::readPendingDatagrams()
{
    while (socket.hasPendingDatagrams()) {
        datagram.resize(int(socket.pendingDatagramSize()));
        socket.readDatagram(datagram.data(), datagram.size());
        emit withMe();
    }
}
