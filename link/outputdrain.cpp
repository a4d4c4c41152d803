// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "outputdrain.h"

#include <QDeadlineTimer>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// Sends queued chunks to a socket from the event loop, then closes it. The write notifier calls
// writeReady, which has writeSome send until the socket is full; each pass that moves bytes
// restarts the stall timer. Success, a send error and a stall all end in finish, which leaves fd
// at -1; the destructor sends and closes only when that has not happened.
OutputDrain::OutputDrain(int fd, QList<QByteArray> chunks, QObject *parent)
    : QObject(parent)
    , fd(fd)
    , chunks(std::move(chunks))
{
    notifier = new QSocketNotifier(qintptr(fd), QSocketNotifier::Write, this);
    connect(notifier, &QSocketNotifier::activated, this, &OutputDrain::writeReady);
    stall = new QTimer(this);
    stall->setSingleShot(true);
    stall->setInterval(stallMs);
    connect(stall, &QTimer::timeout, this, &OutputDrain::finish);
    stall->start();
}

OutputDrain::~OutputDrain()
{
    if (fd < 0)
        return;
    // The program ends: what the peer takes within a short while still goes.
    const QDeadlineTimer deadline(finalMs);
    while (!chunks.isEmpty() && writeSome() && !chunks.isEmpty()) {
        const qint64 left = deadline.remainingTime();
        pollfd p { fd, POLLOUT, 0 };
        if (left <= 0 || poll(&p, 1, int(left)) <= 0)
            break;
    }
    ::close(fd);
}

bool OutputDrain::writeSome()
{
    while (!chunks.isEmpty()) {
        const QByteArray &chunk = chunks.constFirst();
        // MSG_NOSIGNAL: a peer that has reset ends the drain, not the program.
        const ssize_t n = ::send(fd, chunk.constData() + offset, size_t(chunk.size() - offset),
            MSG_DONTWAIT | MSG_NOSIGNAL);
        // A full buffer or an interrupted call is no failure: the unsent bytes wait for the next
        // call.
        if (n < 0)
            return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        offset += n;
        sent += n;
        if (offset == chunk.size()) {
            chunks.removeFirst();
            offset = 0;
        }
    }
    return true;
}

void OutputDrain::writeReady()
{
    // sent runs on across chunks, whereas offset falls back to 0 with each finished chunk and
    // could hide progress.
    const qint64 before = sent;
    if (!writeSome() || chunks.isEmpty()) {
        finish();
        return;
    }
    if (sent != before)
        stall->start();
}

void OutputDrain::finish()
{
    if (fd < 0)
        return;
    // The notifier goes off before the descriptor is closed, as the system may reuse its number.
    notifier->setEnabled(false);
    stall->stop();
    ::close(fd);
    fd = -1;
    emit done();
}
