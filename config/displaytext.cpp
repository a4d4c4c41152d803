#include "displaytext.h"

namespace {
constexpr QChar ellipsis = QChar(0x2026);

bool needsEscape(char16_t u)
{
    return u < 0x20 || (u >= 0x7f && u <= 0x9f) // C0, DEL, C1
        || u == 0x061c // Arabic letter mark
        || u == 0x200e || u == 0x200f // left-to-right and right-to-left marks
        || (u >= 0x2028 && u <= 0x202e) // separators, embeddings and overrides
        || (u >= 0x2066 && u <= 0x2069); // isolates
}

QString escapeOf(char16_t u)
{
    return u < 0x100 ? QStringLiteral("\\x%1").arg(uint(u), 2, 16, QLatin1Char('0'))
                     : QStringLiteral("\\u%1").arg(uint(u), 4, 16, QLatin1Char('0'));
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
        const bool escape = needsEscape(c.unicode());
        // A surrogate pair is never split: it is taken whole or not at all.
        const qsizetype width = escape ? escapeOf(c.unicode()).size()
            : (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) ? 2
                                                                                              : 1;
        const bool last = i + (width == 2 ? 2 : 1) >= text.size();
        if (out.size() + width > (last ? maxChars : room)) {
            out += ellipsis;
            return out;
        }
        if (escape) {
            out += escapeOf(c.unicode());
        } else {
            out += c;
            if (width == 2)
                out += text.at(++i);
        }
    }
    return out;
}

QString plainToolTip(const QString &plainText)
{
    QString html = plainText.toHtmlEscaped();
    html.replace(QLatin1Char('\n'), QLatin1String("<br>"));
    return QLatin1String("<qt>") + html + QLatin1String("</qt>");
}
