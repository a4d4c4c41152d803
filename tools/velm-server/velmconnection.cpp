// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "velmconnection.h"

#include <QTcpSocket>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

VelmConnection::VelmConnection(QTcpSocket *socket, int number, QObject *parent)
    : QObject(parent)
    , socket(socket)
    , connectionNumber(number)
    , addressText(socket->peerAddress().toString())
{
    socket->setParent(this);
    // With room for exactly one longest line and its line feed, a full buffer that
    // holds no line feed means the line is too long, and memory stays bounded.
    socket->setReadBufferSize(maxLine + 1);
    connect(socket, &QTcpSocket::readyRead, this, &VelmConnection::readLines);
    connect(socket, &QTcpSocket::bytesWritten, this, [this] { emit progress(this); });
    since.start();
    connect(socket, &QTcpSocket::disconnected, this, [this] {
        ended = true;
        // Lines that came before the end are still handed on, in order, then the close;
        // a paused connection hands them on once it is resumed.
        if (stage == Stage::Closing || stage == Stage::Refusing || !this->socket->canReadLine())
            finish();
        else if (!paused)
            readLines();
    });
}

QString VelmConnection::peer() const
{
    return QStringLiteral("%1:%2").arg(socket->peerAddress().toString()).arg(socket->peerPort());
}

QHostAddress VelmConnection::peerAddress() const { return socket->peerAddress(); }

qint64 VelmConnection::bytesToWrite() const { return socket->bytesToWrite(); }

bool VelmConnection::setKeepAlive(int idleSeconds)
{
    if (idleSeconds <= 0)
        return true;
    socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    const int fd = int(socket->socketDescriptor());
    const int interval = qMax(1, idleSeconds / 4);
    const int probes = 4;
    // Unacknowledged output gives up after the same time, so a vanished node that is
    // being written to goes as soon as one that is idle.
    const unsigned userTimeoutMs = unsigned(idleSeconds + interval * probes) * 1000u;
    return setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idleSeconds, sizeof idleSeconds) == 0
        && setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval) == 0
        && setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes) == 0
        && setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &userTimeoutMs, sizeof userTimeoutMs) == 0;
}

QString VelmConnection::label() const
{
    const QString number = QStringLiteral("#%1").arg(connectionNumber);
    return name.isEmpty() ? number : number + QLatin1Char(' ') + name;
}

void VelmConnection::sendLine(const QByteArray &line)
{
    if (stage == Stage::Closing || socket->state() != QAbstractSocket::ConnectedState)
        return;
    socket->write(line + '\n');
    // Left to the event loop, output leaves in one small block per turn while a busy
    // sender's input comes in large ones: hand it to the system as it piles up.
    if (socket->bytesToWrite() >= flushAt)
        socket->flush();
}

void VelmConnection::close()
{
    stage = Stage::Closing;
    if (ended)
        finish();
    else
        socket->disconnectFromHost();
}

void VelmConnection::abort()
{
    stage = Stage::Closing;
    if (ended)
        finish();
    else
        socket->abort();
}

void VelmConnection::finish()
{
    if (finished)
        return;
    finished = true;
    stage = Stage::Closing;
    emit closed(this);
}

void VelmConnection::readLines()
{
    // A listener may close or pause this connection while a line is handled; stop then.
    while (
        !paused && stage != Stage::Closing && stage != Stage::Refusing && socket->canReadLine()) {
        QByteArray line = socket->readLine();
        line.chop(1);
        emit lineReceived(this, line);
    }
    if (stage == Stage::Closing || stage == Stage::Refusing) {
        if (ended)
            finish();
        else if (socket->isOpen())
            socket->skip(socket->bytesAvailable());
        return;
    }
    if (paused)
        return;
    if (ended) {
        finish();
        return;
    }
    if (wasPaused) {
        // Its buffer filled while paused, the socket stopped reading, and taking lines out
        // of the buffer does not start it again unless the buffer empties: say there is room.
        wasPaused = false;
        socket->setReadBufferSize(0);
        socket->setReadBufferSize(maxLine + 1);
    }
    if (socket->bytesAvailable() > maxLine)
        emit overlong(this);
}

void VelmConnection::takeArrived()
{
    // Emits readyRead, and so reads the lines, when something came.
    if (socket->bytesAvailable() == 0 && socket->waitForReadyRead(0))
        return;
    readLines();
}
