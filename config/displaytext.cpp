// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "displaytext.h"

namespace {
constexpr QChar ellipsis = QChar(0x2026);

// Controls, and every format character (Cf: zero-width spaces and joiners, the byte-order
// mark, bidirectional marks, embeddings, overrides and isolates, tag characters), which
// show nothing or reorder what follows; line and paragraph separators, which break the line;
// the rest of the tag block, unassigned but as invisible; and a surrogate without its pair.
bool needsEscape(char32_t u)
{
    if (u < 0x20 || (u >= 0x7f && u <= 0x9f) || u == 0x2028 || u == 0x2029)
        return true;
    if (u >= 0xe0000 && u <= 0xe007f)
        return true;
    if (u < 0xa0)
        return false;
    const QChar::Category category = QChar::category(u);
    return category == QChar::Other_Format || category == QChar::Other_Surrogate;
}

QString escapeOf(char32_t u)
{
    if (u < 0x100)
        return QStringLiteral("\\x%1").arg(uint(u), 2, 16, QLatin1Char('0'));
    if (u < 0x10000)
        return QStringLiteral("\\u%1").arg(uint(u), 4, 16, QLatin1Char('0'));
    return QStringLiteral("\\U%1").arg(uint(u), 8, 16, QLatin1Char('0'));
}
}

QString displayText(QStringView text, qsizetype maxChars)
{
    if (maxChars < 1)
        return QString();
    QString out;
    out.reserve(qMin(text.size(), maxChars));
    const qsizetype room = maxChars - 1; // the last character may have to be the ellipsis
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A surrogate pair is one character: taken, or escaped, whole or not at all.
        const bool pair
            = c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        const char32_t u = pair ? QChar::surrogateToUcs4(c, text.at(i + 1)) : c.unicode();
        const bool escape = needsEscape(u);
        const QString escaped = escape ? escapeOf(u) : QString();
        const qsizetype width = escape ? escaped.size() : pair ? 2 : 1;
        const bool last = i + (pair ? 2 : 1) >= text.size();
        if (out.size() + width > (last ? maxChars : room)) {
            out += ellipsis;
            return out;
        }
        if (escape)
            out += escaped;
        else if (pair)
            out += QStringView(text).mid(i, 2);
        else
            out += c;
        if (pair)
            ++i;
    }
    return out;
}

QString displayTextWhole(QStringView text)
{
    // An escape is at most ten characters ("\U000e0041") for one or two of the text.
    return displayText(text, text.size() * 10 + 1);
}

QString plainToolTip(const QString &plainText)
{
    QString html = plainText.toHtmlEscaped();
    html.replace(QLatin1Char('\n'), QLatin1String("<br>"));
    return QLatin1String("<qt>") + html + QLatin1String("</qt>");
}
