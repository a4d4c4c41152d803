// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QByteArray>
#include <QList>

// The bytes handed to a socket that it may not have passed to the system yet. A socket that
// sees its peer's end of input closes and drops what it still holds; kept here, that tail can
// still be written on a descriptor of the connection's own.
class WriteTail
{
public:
    void wrote(const QByteArray &bytes)
    {
        chunks.append(bytes);
        total += bytes.size();
    }
    // The socket holds only its last `left` bytes: what came before has left.
    void trim(qint64 left)
    {
        while (!chunks.isEmpty() && total - chunks.constFirst().size() >= left) {
            total -= chunks.constFirst().size();
            chunks.removeFirst();
        }
    }
    // The last `left` bytes, in order, and nothing is kept after; none when not all of them
    // were kept (better nothing than a stream with a gap).
    QList<QByteArray> take(qint64 left);
    bool isEmpty() const { return chunks.isEmpty(); }
    void clear()
    {
        chunks.clear();
        total = 0;
    }

private:
    QList<QByteArray> chunks;
    qint64 total = 0;
};
