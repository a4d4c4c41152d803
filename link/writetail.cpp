// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "writetail.h"

#include <utility>

// Turns the kept chunks into exactly the last `left` bytes, leaving the tail empty.
QList<QByteArray> WriteTail::take(qint64 left)
{
    trim(left);
    if (left <= 0 || left > total) {
        clear();
        return {};
    }
    // Chunks of 4 and 6 bytes with left 8: the first loses 2.
    if (total > left)
        chunks.first() = chunks.constFirst().sliced(total - left);
    total = 0;
    return std::exchange(chunks, QList<QByteArray>());
}
