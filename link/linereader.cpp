// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "linereader.h"

#include <QIODevice>

#include <cstring>

LineReader::Status LineReader::next(QByteArrayView &line)
{
    if (held)
        return Status::NoLine;
    for (;;) {
        const char *begin = buffer.constData();
        const qsizetype size = buffer.size();
        if (scanned < size) {
            const void *lf = std::memchr(begin + scanned, '\n', size_t(size - scanned));
            if (lf) {
                const qsizetype end = static_cast<const char *>(lf) - begin + 1;
                if (end - 1 - pos > maxLine) {
                    clear();
                    return Status::TooLong;
                }
                line = QByteArrayView(begin + pos, end - pos);
                pos = scanned = end;
                return Status::Line;
            }
            scanned = size;
        }
        if (size - pos > maxLine) {
            clear();
            return Status::TooLong;
        }
        if (!fill())
            return Status::NoLine;
    }
}

bool LineReader::fill()
{
    const qint64 available = device->bytesAvailable();
    if (available <= 0) {
        if (pos == buffer.size()) {
            buffer.clear();
            pos = scanned = 0;
        }
        return false;
    }
    // Only the unfinished line stays; lines handed out are gone.
    if (pos == buffer.size()) {
        buffer.clear();
        pos = scanned = 0;
    } else if (pos > 0) {
        buffer.remove(0, pos);
        scanned -= pos;
        pos = 0;
    }
    // Counted from the line's start before the chunk goes in: never more than one byte past
    // the longest line is taken, so that byte tells a line that is too long.
    const qint64 room = maxLine + 1 - buffer.size();
    const qint64 want = qMin(available, room);
    if (buffer.isEmpty()) {
        // The device's own block is taken over when it fits whole, without a copy.
        buffer = device->read(want);
    } else {
        const qsizetype old = buffer.size();
        buffer.resize(old + qsizetype(want));
        const qint64 got = device->read(buffer.data() + old, want);
        buffer.resize(old + qsizetype(qMax<qint64>(got, 0)));
    }
    return buffer.size() > pos;
}

void LineReader::clear()
{
    buffer.clear();
    pos = scanned = 0;
    held = false;
}
