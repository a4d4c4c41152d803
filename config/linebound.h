// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QString>
#include <QStringView>

// The longest line on the bus, its line feed not counted. The server closes a connection that
// sends a longer one, and the link aborts one that receives it; so no node sends one.
constexpr qsizetype busLineBound = 1024 * 1024;

// Bytes that text takes on the wire (UTF-8).
qsizetype wireBytes(QStringView text);

// Outside text repeated into a line: the text as it is when it takes at most maxBytes on the
// wire, otherwise its longest beginning that fits with the display rule's ellipsis ("…")
// after it. A surrogate pair is never split; maxBytes below the ellipsis's own gives "".
QString cutToBytes(QStringView text, qsizetype maxBytes);
