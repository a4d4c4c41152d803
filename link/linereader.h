// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include "linebound.h"

#include <QByteArray>
#include <QByteArrayView>

class QIODevice;

// Cuts what a device receives into whole lines. A line whose line feed has not arrived may
// hold at most maxLine bytes; one byte more and the reader says so instead of buffering on.
// While held, the reader hands out nothing and takes nothing more from the device, whose own
// bounded buffer then leaves the rest in the kernel: the peer feels the back-pressure.
class LineReader
{
public:
    // Longest line, its line feed not counted.
    static constexpr qsizetype maxLine = busLineBound;

    enum class Status { Line, NoLine, TooLong };

    explicit LineReader(QIODevice *device)
        : device(device)
    {
    }

    // The next complete line, line feed included. The view stays valid until the next call
    // of next() or clear(). After TooLong the reader is cleared.
    Status next(QByteArrayView &line);
    // Forgets every byte taken from the device so far, and lets go (the connection is gone).
    void clear();

    void hold(bool on) { held = on; }
    bool isHeld() const { return held; }
    // Bytes taken from the device and not handed out yet.
    qsizetype buffered() const { return buffer.size() - pos; }
    QByteArrayView unread() const { return QByteArrayView(buffer).sliced(pos); }

private:
    // Moves more bytes from the device into the buffer; false when there were none.
    bool fill();

    QIODevice *device = nullptr;
    // Complete lines not handed out yet, then the start of a line without its line feed.
    QByteArray buffer;
    // Start of the first byte not handed out.
    qsizetype pos = 0;
    // From here on, the buffer is known to hold no line feed.
    qsizetype scanned = 0;
    bool held = false;
};
