// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "logwriter.h"

#include <QSocketNotifier>

#include <cerrno>
#include <climits>
#include <poll.h>
#include <unistd.h>

LogWriter::LogWriter(int descriptor, QObject *parent)
    : QObject(parent)
    , fd(descriptor)
{
}

void LogWriter::writeLine(const QByteArray &line)
{
    if (buffer.size() - head + line.size() + 1 > maxBuffer) {
        ++dropped;
        ++droppedTotal;
        return;
    }
    buffer += line;
    buffer += '\n';
    flush();
}

void LogWriter::flush()
{
    while (head < buffer.size()) {
        // The descriptor's own mode is shared with whoever else holds it, so it stays as it
        // is: a pipe that polls writable takes PIPE_BUF bytes without blocking.
        pollfd ready { fd, POLLOUT, 0 };
        if (::poll(&ready, 1, 0) != 1 || !(ready.revents & POLLOUT)) {
            if (ready.revents & (POLLERR | POLLHUP | POLLNVAL)) {
                buffer.clear(); // nobody will read it
                head = 0;
                return;
            }
            if (!notifier) {
                notifier = new QSocketNotifier(fd, QSocketNotifier::Write, this);
                connect(notifier, &QSocketNotifier::activated, this, &LogWriter::flush);
            }
            notifier->setEnabled(true);
            return;
        }
        const qsizetype chunk = qMin<qsizetype>(buffer.size() - head, PIPE_BUF);
        const ssize_t n = ::write(fd, buffer.constData() + head, size_t(chunk));
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            buffer.clear();
            head = 0;
            return;
        }
        head += n;
        if (head == buffer.size()) {
            buffer.clear();
            head = 0;
        } else if (head > (64 << 10) && head > buffer.size() / 2) {
            buffer.remove(0, head); // written bytes go now and then, not on every write
            head = 0;
        }
        if (buffer.isEmpty() && dropped > 0) {
            const QByteArray note = "velm-server: " + QByteArray::number(dropped)
                + " log line(s) left out: standard error did not keep up\n";
            dropped = 0;
            buffer += note;
        }
    }
    if (notifier)
        notifier->setEnabled(false);
}
