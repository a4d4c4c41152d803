// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "velmconnection.h"

#include "outputdrain.h"

#include <QSslSocket>
#include <QTcpSocket>

#include <fcntl.h>
#include <unistd.h>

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
    connect(socket, &QTcpSocket::bytesWritten, this, [this] {
        trimWritten();
        emit progress(this);
    });
    plain = !qobject_cast<QSslSocket *>(socket);
    // The peer's end of input: the socket closes and drops what it has not written yet.
    connect(socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
        if (e == QAbstractSocket::RemoteHostClosedError && stage != Stage::Closing)
            keepUnwritten();
    });
    since.start();
    connect(socket, &QTcpSocket::disconnected, this, [this] {
        ended = true;
        // Closed from this end: nothing is owed.
        if (!peerClosed)
            endOutput();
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

VelmConnection::~VelmConnection() { endOutput(); }

void VelmConnection::sendLine(const QByteArray &line)
{
    if (peerClosed && stage != Stage::Closing) {
        owed.append(line + '\n');
        return;
    }
    if (stage == Stage::Closing || socket->state() != QAbstractSocket::ConnectedState)
        return;
    // A confirmed node's connection gets its spare descriptor once nothing older waits in the
    // socket, so that what it holds later is all known here.
    if (spareFd < 0 && plain && stage == Stage::Confirmed && socket->bytesToWrite() == 0) {
        spareFd = fcntl(int(socket->socketDescriptor()), F_DUPFD_CLOEXEC, 0);
        // Out of descriptors: this connection goes without.
        plain = spareFd >= 0;
    }
    const QByteArray bytes = line + '\n';
    socket->write(bytes);
    if (spareFd >= 0)
        written.wrote(bytes);
    // Left to the event loop, output leaves in one small block per turn while a busy
    // sender's input comes in large ones: hand it to the system as it piles up.
    if (socket->bytesToWrite() >= flushAt) {
        socket->flush();
        trimWritten();
    }
}

void VelmConnection::trimWritten()
{
    if (!written.isEmpty())
        written.trim(socket->bytesToWrite());
}

void VelmConnection::keepUnwritten()
{
    if (peerClosed || spareFd < 0)
        return;
    const qint64 left = socket->bytesToWrite();
    owed = written.take(left);
    // Not all of it is known: nothing is owed, and the connection ends as before.
    if (owed.isEmpty() && left > 0)
        return;
    peerClosed = true;
}

void VelmConnection::endOutput()
{
    if (spareFd < 0)
        return;
    const int fd = std::exchange(spareFd, -1);
    if (peerClosed && !owed.isEmpty()) {
        // Outlives this connection, which goes as soon as the server has let it go.
        auto *drain = new OutputDrain(fd, std::exchange(owed, QList<QByteArray>()), parent());
        connect(drain, &OutputDrain::done, drain, &QObject::deleteLater);
    } else {
        ::close(fd);
    }
    owed.clear();
    written.clear();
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
    // At once: nothing more for the peer.
    peerClosed = false;
    endOutput();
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
    endOutput();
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
