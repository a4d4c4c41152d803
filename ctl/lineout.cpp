// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "lineout.h"

#include "stopsignal.h"

#include <QByteArray>

#include <cerrno>
#include <unistd.h>

bool LineOut::write(const QString &line, char end)
{
    if (gone)
        return false;
    QByteArray bytes = line.toUtf8();
    bytes.append(end);
    const char *p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n >= 0) {
            p += n;
            left -= n;
            continue;
        }
        if (errno == EINTR && !StopSignal::requested())
            continue;
        // EPIPE: the reader closed its end; EINTR: a stop while the reader is not reading.
        gone = true;
        return false;
    }
    return true;
}
