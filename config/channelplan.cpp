// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "channelplan.h"

#include "displaytext.h"
#include "itemsplitter.h"

#include <QHash>

namespace {
// So many overlaps are named; the rest are counted.
constexpr qsizetype namedOverlaps = 5;
}

// Base 10 is fixed, so "010" is 10 and "0x10" is no number. "1000", "-1" and "abc" all give 0, so
// several bad positions in one row meet in column 0 and are then reported as overlaps.
int ChannelPlan::cellIndex(const QString &text)
{
    bool ok = false;
    const int n = text.toInt(&ok, 10);
    return ok && n >= 0 && n <= maxCell ? n : 0;
}

// Works in two passes: the first gives each written cell to its first entry and notes the later
// ones, the second moves those to the right. With entries 1, 2 and 3 in row 0 at columns 0, 0 and
// 1, entry 2 passes column 1, which entry 3 holds, and lands in column 2.
ChannelPlan::ChannelPlan(const QStringList &all, int limit)
{
    // A negative limit counts as 0, which leaves every entry out.
    const qsizetype n = qMin<qsizetype>(all.size(), qMax(0, limit));
    leftOut = all.size() - n;
    entries.reserve(n);
    QHash<qint64, int> firstInCell;
    firstInCell.reserve(n);
    // One number per cell, unique because a column never exceeds maxCell: row 2, column 5 gives
    // 2005.
    const auto cellOf = [](int row, int column) { return qint64(row) * (maxCell + 1) + column; };
    for (qsizetype i = 0; i < n; ++i) {
        Entry e;
        QString colText, rowText;
        QString rest = takeItem(all.at(i), e.label);
        rest = takeItem(rest, e.name);
        rest = takeItem(rest, colText);
        takeItem(rest, rowText);
        e.column = cellIndex(colText);
        e.row = cellIndex(rowText);
        const qint64 cell = cellOf(e.row, e.column);
        const auto found = firstInCell.constFind(cell);
        // The first owner is never replaced, so a third entry in the cell is paired with the first
        // one too, not with the second.
        if (found == firstInCell.constEnd())
            firstInCell.insert(cell, int(i + 1));
        else
            overlaps.append({ found.value(), int(i + 1), e.row, e.column, e.column });
        entries.append(std::move(e));
    }
    // Every entry's own cell is known first, so a moved one takes no later entry's place.
    // Where the search for a cell ended, so the many entries of one cell cost one walk.
    QHash<qint64, int> searchedTo;
    // Runs in entry order, so of several entries in one cell the earliest gets the nearest free
    // column.
    for (Overlap &o : overlaps) {
        const qint64 cell = cellOf(o.row, o.column);
        // Starts one past the last column given out for this written cell: with four entries at
        // column 0, the fourth starts at 3 instead of walking over 1 and 2 again.
        int column = qMax(o.column, searchedTo.value(cell, o.column)) + 1;
        while (column <= maxCell && firstInCell.contains(cellOf(o.row, column)))
            ++column;
        // Nothing free to the right: the entry stays in the shared cell, and shownColumn still
        // equals column.
        if (column > maxCell)
            continue;
        searchedTo.insert(cell, column);
        // Marks the new cell as taken, so that the next overlaps pass over it.
        firstInCell.insert(cellOf(o.row, column), o.later);
        o.shownColumn = column;
        // Entry numbers count from 1, list indexes from 0.
        entries[o.later - 1].column = column;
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

// Gives, for example, "2 'B' and 1 'A' (column 0, row 0), 2 shown in column 2". The numbers are
// positions among the CH entries, from 1.
QString ChannelPlan::overlapList(qsizetype shown) const
{
    QStringList parts;
    for (qsizetype i = 0; i < qMin(shown, overlaps.size()); ++i) {
        const Overlap &o = overlaps.at(i);
        QString part = QStringLiteral("%1 '%2' and %3 '%4' (column %5, row %6)")
                           .arg(o.later)
                           .arg(displayText(entries.at(o.later - 1).label, 40))
                           .arg(o.first)
                           .arg(displayText(entries.at(o.first - 1).label, 40))
                           .arg(o.column)
                           .arg(o.row);
        if (o.shownColumn != o.column)
            part += QStringLiteral(", %1 shown in column %2").arg(o.later).arg(o.shownColumn);
        parts << part;
    }
    QString text = parts.join(QStringLiteral("; "));
    // Seven overlaps with five shown end in "; +2".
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

// Only the sentence around the list is translated; the list is the same English text as in
// overlapText().
QString ChannelPlan::overlapNote() const
{
    if (overlaps.isEmpty())
        return QString();
    return tr("CH entries share a cell: %1").arg(overlapList(namedOverlaps));
}
