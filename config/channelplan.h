// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QCoreApplication>
#include <QList>
#include <QString>
#include <QStringList>

// The channels the window builds from its CH entries ("label name column row"), bounded in
// number so that no configuration can make a window too large to paint, with the entries
// that share a cell found once at the start. A later entry in a cell already taken goes to
// the next free cell of its row, so that no button hides another.
class ChannelPlan
{
    Q_DECLARE_TR_FUNCTIONS(ChannelPlan)

public:
    struct Entry
    {
        QString label;
        QString name;
        int row = 0;
        int column = 0;
    };

    // Past this many channels the rest of the CH entries are left out.
    static constexpr int maxChannels = 4096;
    // The grid allocates a cell for every row and column pair up to the largest ones, about
    // 8 bytes each, and refuses negative indexes: 1000 by 1000 cells stay under 16 MiB.
    static constexpr int maxCell = 999;

    explicit ChannelPlan(const QStringList &entries, int limit = maxChannels);

    QList<Entry> entries;
    // Entries beyond the limit, not built.
    qsizetype leftOut = 0;
    // Pairs of 1-based entry numbers that share a cell: the later one and the first in that
    // cell, and the column the later one is shown in (column itself when its row is full).
    struct Overlap
    {
        int first = 0;
        int later = 0;
        int row = 0;
        int column = 0;
        int shownColumn = 0;
    };
    QList<Overlap> overlaps;

    // The debug lines and the indicator notes for what was left out or shares a cell; empty
    // when there is nothing to say.
    QString leftOutText() const;
    QString overlapText() const;
    QString leftOutNote() const;
    QString overlapNote() const;

    // A position outside 0 ... maxCell, or no number, is taken as 0.
    static int cellIndex(const QString &text);

private:
    QString overlapList(qsizetype shown) const;
};
