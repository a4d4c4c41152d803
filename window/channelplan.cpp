/*
 * Splits each CH entry into label, name, column and row and notes which entries share a cell, all
 * in the constructor; the text methods then only read what it stored. Entries past the limit are
 * counted but not split, while an overlapping entry stays in the list. Overlaps number the entries
 * from 1, although the list itself counts from 0. Both notices come in a fixed English form and a
 * translated one, each empty when there is nothing to tell.
 */
#include "channelplan.h"

#include "displaytext.h"
#include "itemsplitter.h"

#include <QHash>

namespace {
// So many overlaps are named; the rest are counted.
constexpr qsizetype namedOverlaps = 5;
}

// Text that is no decimal number, is negative or exceeds maxCell gives 0, so a missing position
// lands in the first row or column instead of dropping the channel.
int ChannelPlan::cellIndex(const QString &text)
{
    bool ok = false;
    const int n = text.toInt(&ok, 10);
    return ok && n >= 0 && n <= maxCell ? n : 0;
}

ChannelPlan::ChannelPlan(const QStringList &all, int limit)
{
    // A negative limit counts as 0: 3 entries with a limit of -1 give n = 0 and leftOut = 3.
    const qsizetype n = qMin<qsizetype>(all.size(), qMax(0, limit));
    leftOut = all.size() - n;
    entries.reserve(n);
    QHash<qint64, int> firstInCell;
    firstInCell.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        Entry e;
        QString colText, rowText;
        QString rest = takeItem(all.at(i), e.label);
        rest = takeItem(rest, e.name);
        rest = takeItem(rest, colText);
        takeItem(rest, rowText);
        e.column = cellIndex(colText);
        e.row = cellIndex(rowText);
        // No two cells share a key, because a column is at most maxCell.
        const qint64 cell = qint64(e.row) * (maxCell + 1) + e.column;
        const auto found = firstInCell.constFind(cell);
        // The first entry keeps the cell: if entries 1, 4 and 6 share one, the pairs are 1 with 4
        // and 1 with 6.
        if (found == firstInCell.constEnd())
            firstInCell.insert(cell, int(i + 1));
        else
            overlaps.append({ found.value(), int(i + 1), e.row, e.column });
        entries.append(std::move(e));
    }
}

QString ChannelPlan::leftOutText() const
{
    if (leftOut == 0)
        return QString();
    return QStringLiteral("CH: %1 entries left out: at most %2 channels are shown")
        .arg(leftOut)
        .arg(maxChannels);
}

QString ChannelPlan::leftOutNote() const
{
    if (leftOut == 0)
        return QString();
    return tr("%1 CH entries left out: at most %2 channels are shown")
        .arg(leftOut)
        .arg(maxChannels);
}

QString ChannelPlan::overlapList(qsizetype shown) const
{
    QStringList parts;
    for (qsizetype i = 0; i < qMin(shown, overlaps.size()); ++i) {
        const Overlap &o = overlaps.at(i);
        parts << QStringLiteral("%1 '%2' and %3 '%4' (column %5, row %6)")
                     .arg(o.later)
                     .arg(displayText(entries.at(o.later - 1).label, 40))
                     .arg(o.first)
                     .arg(displayText(entries.at(o.first - 1).label, 40))
                     .arg(o.column)
                     .arg(o.row);
    }
    QString text = parts.join(QStringLiteral("; "));
    // With 7 overlaps and 5 shown the text ends in "; +2".
    if (overlaps.size() > shown)
        text += QStringLiteral("; +%1").arg(overlaps.size() - shown);
    return text;
}

QString ChannelPlan::overlapText() const
{
    if (overlaps.isEmpty())
        return QString();
    return QStringLiteral("CH: entries share a cell: ") + overlapList(namedOverlaps);
}

QString ChannelPlan::overlapNote() const
{
    if (overlaps.isEmpty())
        return QString();
    return tr("CH entries share a cell: %1").arg(overlapList(namedOverlaps));
}
