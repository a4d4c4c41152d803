// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// Text to the bytes of one wire line and back. Lines are UTF-8; in Latin-1 mode a line whose
// characters all fit goes out as Latin-1, and a received line that is not valid UTF-8 is
// read as Latin-1, for old peers that still write it.
class LineCodec
{
public:
    enum class Encoding { Utf8, Latin1 };

    // The line's bytes with one line feed added.
    static QByteArray encode(const QString &line, Encoding e);
    // One received line, its line end kept.
    static QString decode(QByteArrayView bytes, Encoding e);
};
