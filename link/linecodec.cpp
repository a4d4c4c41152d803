// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "linecodec.h"

QByteArray LineCodec::encode(const QString &line, Encoding e)
{
    // One pass and one allocation for the usual line: ASCII is the same in both
    // encodings, and Latin-1 is taken as it is when that encoding is chosen.
    const char16_t limit = e == Encoding::Latin1 ? 0xff : 0x7f;
    const qsizetype n = line.size();
    QByteArray out(n + 1, Qt::Uninitialized);
    char *dst = out.data();
    const QChar *src = line.constData();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = src[i].unicode();
        if (u > limit) {
            out = line.toUtf8();
            out.append('\n');
            return out;
        }
        dst[i] = char(u);
    }
    dst[n] = '\n';
    return out;
}

QString LineCodec::decode(QByteArrayView bytes, Encoding e)
{
    if (e == Encoding::Latin1 && !bytes.isValidUtf8())
        return QString::fromLatin1(bytes);
    return QString::fromUtf8(bytes);
}
