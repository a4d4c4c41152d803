// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "keyfile.h"

#include "regularfile.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QStringDecoder>

#include <cstring>

namespace {

bool asciiSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// One line as the whole file's text would hold it: carriage returns dropped, and a byte-order
// mark skipped only at the start of the file.
QString decodeLine(QByteArrayView bytes, bool firstLine)
{
    QByteArray line = bytes.toByteArray();
    if (firstLine)
        return RegularFile::decodeText(std::move(line));
    line.removeIf([](char c) { return c == '\r'; });
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(line);
}

// Blank as simplified() sees it; the line is only decoded when it holds more than ASCII.
bool blankLine(QByteArrayView line, bool firstLine)
{
    bool ascii = true;
    for (const char c : line) {
        if (uchar(c) >= 0x80)
            ascii = false;
        else if (!asciiSpace(c))
            return false;
    }
    return ascii || decodeLine(line, firstLine).simplified().isEmpty();
}

}

bool KeyFile::read(const QString &path, qint64 select)
{
    keyCount = 0;
    blankKeys = 0;
    selected.clear();
    why.clear();
    QByteArray data;
    if (!RegularFile::read(path, RegularFile::defaultMaxBytes, &data, &why, FileTrust::Rule::Key))
        return false;

    // Counted first, the lines are cut by their line feeds alone; a last line without one
    // counts too.
    const char *const begin = data.constData();
    const char *const end = begin + data.size();
    qsizetype lines = 0;
    qsizetype blanks = 0;
    for (const char *from = begin; from < end;) {
        const char *feed = static_cast<const char *>(std::memchr(from, '\n', size_t(end - from)));
        const char *const lineEnd = feed ? feed : end;
        ++lines;
        if (lineEnd - from > maxKeyBytes) {
            why = QStringLiteral("line %1 is longer than %2 bytes").arg(lines).arg(maxKeyBytes);
            return false;
        }
        if (blankLine(QByteArrayView(from, lineEnd - from), from == begin))
            ++blanks;
        from = lineEnd + 1;
    }
    keyCount = lines;
    blankKeys = blanks;
    if (lines == 0)
        return true;

    const qsizetype wanted = qsizetype((select % lines + lines) % lines);
    const char *from = begin;
    for (qsizetype i = 0; i < wanted; ++i)
        from = static_cast<const char *>(std::memchr(from, '\n', size_t(end - from))) + 1;
    const char *feed = static_cast<const char *>(std::memchr(from, '\n', size_t(end - from)));
    selected
        = decodeLine(QByteArrayView(from, (feed ? feed : end) - from), wanted == 0).simplified();
    return true;
}
