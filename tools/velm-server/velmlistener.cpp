// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "velmlistener.h"

#include <QSocketNotifier>
#include <QTcpServer>
#include <QTimer>

#include <cerrno>
#include <sys/socket.h>

namespace {

// Connections taken per turn of the event loop, so a crowd at the door does not hold up
// the nodes already in.
constexpr int acceptsPerTurn = 64;

}

VelmListener::VelmListener(QObject *parent)
    : QObject(parent)
    , tcpServer(new QTcpServer(this))
    , restTimer(new QTimer(this))
{
    restTimer->setSingleShot(true);
    connect(restTimer, &QTimer::timeout, this, [this] {
        if (notifier)
            notifier->setEnabled(true);
    });
}

VelmListener::~VelmListener() { close(); }

bool VelmListener::listen(const QHostAddress &address, quint16 port)
{
    close();
    // A crowd that reconnects at once fills a short queue, and a connection that finds it
    // full waits a second or more for the system's retry.
    tcpServer->setListenBacklogSize(1024);
    if (!tcpServer->listen(address, port))
        return false;
    // QTcpServer only binds and listens; its own notifier stays off for good.
    tcpServer->pauseAccepting();
    notifier = new QSocketNotifier(tcpServer->socketDescriptor(), QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &VelmListener::acceptPending);
    return true;
}

bool VelmListener::isListening() const { return tcpServer->isListening(); }

QHostAddress VelmListener::serverAddress() const { return tcpServer->serverAddress(); }

quint16 VelmListener::serverPort() const { return tcpServer->serverPort(); }

QString VelmListener::errorString() const { return tcpServer->errorString(); }

void VelmListener::close()
{
    restTimer->stop();
    if (notifier) {
        // Possibly called from within its own signal.
        notifier->setEnabled(false);
        notifier->deleteLater();
        notifier = nullptr;
    }
    tcpServer->close();
}

void VelmListener::acceptPending()
{
    const int fd = int(tcpServer->socketDescriptor());
    for (int i = 0; i < acceptsPerTurn && notifier && notifier->isEnabled(); ++i) {
        const int descriptor = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (descriptor >= 0) {
            emit accepted(descriptor);
            continue;
        }
        const int error = errno;
        if (error == EAGAIN || error == EWOULDBLOCK)
            return; // nothing more is queued
        // Errors of that one connection, which is gone; the next may be fine.
        if (error == EINTR || error == ECONNABORTED || error == EPROTO || error == ENETDOWN
            || error == ENOPROTOOPT || error == EHOSTDOWN || error == ENONET
            || error == EHOSTUNREACH || error == EOPNOTSUPP || error == ENETUNREACH)
            continue;
        // Out of descriptors or memory, or worse: the connection stays queued.
        notifier->setEnabled(false);
        restTimer->start(pauseMs);
        emit exhausted(qt_error_string(error));
        return;
    }
}
