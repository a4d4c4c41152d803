// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QString>
#include <QStringView>

// The one rule for showing text that comes from outside (peers, files, the user's fields):
// control characters (C0, DEL, C1), line and paragraph separators, every format character
// (zero-width spaces and joiners, the byte-order mark, the bidirectional marks, embeddings,
// overrides and isolates, the tag characters) and a lone surrogate are written as visible
// escapes ("\x1b", "\u200b", "\U000e0041"),
// and the result holds at most maxChars characters, the last of them "…" when it was cut.
// Only the first maxChars characters of the input are looked at, so a value costs the same to
// show whatever its size.
constexpr qsizetype displayChars = 200;
QString displayText(QStringView text, qsizetype maxChars = displayChars);
// The same rule over the whole text, however long: for output that is the data itself.
QString displayTextWhole(QStringView text);

// A tooltip that shows plainText literally: Qt renders a tooltip as rich text when it looks
// like markup, so the text is escaped and marked as rich text. Line feeds become line breaks.
// plainText is taken as it is: pass outside parts through displayText first.
QString plainToolTip(const QString &plainText);
