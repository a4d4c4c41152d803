// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "itemsplitter.h"
#include "configlog.h"

#include "whitespace.h"

#include <QDebug>

namespace {

// Received lines pass through here, so any peer could flood the debug output with reports of
// lines of any length: a report shows the start of the line, and only so many are told a second.
constexpr qsizetype shownChars = 200;
constexpr int reportsPerSecond = 20;

QString shownLine(QStringView text)
{
    if (text.size() <= shownChars)
        return text.toString();
    qsizetype n = shownChars;
    if (text.at(n - 1).isHighSurrogate())
        --n; // never half a character
    return text.first(n).toString() + QChar(0x2026);
}

void report(const char *format, QStringView text)
{
    if (quoteReports().admit())
        qCDebug(lcConfig) << QString::fromLatin1(format).arg(shownLine(text));
}

}

ReportLimiter &quoteReports()
{
    static ReportLimiter limiter(reportsPerSecond, 1000);
    return limiter;
}

QStringView takeItem(QStringView text, QStringView &item)
{
    const qsizetype n = text.size();
    qsizetype f = 0;
    while (f < n && isItemSpace(text[f]))
        ++f;
    if (f == n) {
        item = QStringView();
        return QStringView();
    }

    if (text[f] == u'"') {
        qsizetype q = f + 1;
        while (q < n && text[q] != u'"')
            ++q;
        if (q < n) {
            item = text.sliced(f + 1, q - f - 1);
            return text.sliced(q + 1);
        }
        report("In a line [%1] item is started from quote but not ended by quote", text);
        item = text.sliced(f + 1);
        return QStringView();
    }

    qsizetype w = f;
    while (w < n && !isItemSpace(text[w]))
        ++w;
    item = text.sliced(f, w - f);
    if (text[w - 1] == u'"')
        report("In a line [%1] item is started from not quote but ended by quote", text);
    return text.sliced(w);
}

QString takeItem(const QString &text, QString &item)
{
    QStringView view;
    const QStringView rest = takeItem(QStringView(text), view);
    item = view.toString();
    return rest.toString();
}

QString splitComment(const QString &line, QString &comment)
{
    bool quoted = false;
    const qsizetype n = line.size();
    const QChar *s = line.constData();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = s[i].unicode();
        // Apostrophes and double quotes share one flag, so either closes the other.
        if (u == u'\'' || u == u'"') {
            quoted = !quoted;
        } else if (u == u'#' && !quoted) {
            comment = line.mid(i + 1);
            return line.left(i);
        }
    }
    return line;
}

QString stripComment(const QString &line)
{
    QString comment;
    return splitComment(line, comment);
}

bool isBlankLine(const QString &line)
{
    QString comment;
    const QString text = splitComment(line, comment);
    for (const QChar c : text) {
        if (!isItemSpace(c))
            return false;
    }
    return true;
}
