// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "linebound.h"

namespace {
// Measures text in UTF-8 bytes without encoding it, and cuts text to a byte limit by the same
// widths, so that measuring and cutting agree on what fits.
constexpr QChar ellipsis = QChar(0x2026);
constexpr qsizetype ellipsisBytes = 3;

qsizetype bytesOf(char16_t u) { return u < 0x80 ? 1 : u < 0x800 ? 2 : 3; }
}

qsizetype wireBytes(QStringView text)
{
    qsizetype n = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            n += 4;
            ++i;
        } else {
            // A lone surrogate goes out as the replacement character, three bytes.
            n += bytesOf(c.unicode());
        }
    }
    return n;
}

QString cutToBytes(QStringView text, qsizetype maxBytes)
{
    if (wireBytes(text) <= maxBytes)
        return text.toString();
    const qsizetype room = maxBytes - ellipsisBytes;
    // Not even the ellipsis fits: a limit of 3 still gives "…" alone, a limit of 2 gives nothing.
    if (room < 0)
        return QString();
    qsizetype used = 0;
    qsizetype end = 0;
    while (end < text.size()) {
        const QChar c = text.at(end);
        const bool pair
            = c.isHighSurrogate() && end + 1 < text.size() && text.at(end + 1).isLowSurrogate();
        const qsizetype width = pair ? 4 : bytesOf(c.unicode());
        // With "abcdef" and a limit of 5, room is 2, so the result is "ab…", exactly 5 bytes.
        if (used + width > room)
            break;
        used += width;
        end += pair ? 2 : 1;
    }
    return text.left(end).toString() + ellipsis;
}
