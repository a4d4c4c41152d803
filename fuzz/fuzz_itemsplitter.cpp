// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

// takeItem, splitComment, stripComment and isBlankLine on arbitrary text.
#include "fuzzsupport.h"
#include "itemsplitter.h"
#include "whitespace.h"

#include <QString>

#include <algorithm>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    silenceDebugOutput();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));

    // Every call consumes something, and the rest is a tail of what it was given.
    QString rest = text;
    QString item;
    while (!rest.isEmpty()) {
        const QString before = rest;
        rest = takeItem(before, item);
        FUZZ_CHECK(rest.size() < before.size());
        FUZZ_CHECK(before.endsWith(rest));
        FUZZ_CHECK(item.size() <= before.size());
    }

    // A lone surrogate cannot come out of UTF-8 decoding, so it marks "left unchanged".
    const QString untouched(QChar(0xd800));
    QString comment = untouched;
    const QString code = splitComment(text, comment);
    if (comment == untouched)
        FUZZ_CHECK(code == text);
    else
        FUZZ_CHECK(code + QLatin1Char('#') + comment == text);
    FUZZ_CHECK(stripComment(text) == code);
    // Blank exactly when the splitter finds no item in what precedes the comment.
    FUZZ_CHECK(isBlankLine(text) == std::all_of(code.cbegin(), code.cend(), isItemSpace));
    return 0;
}
