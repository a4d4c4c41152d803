// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include "channelplan.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSize>
#include <QStringList>

class Ch;
class Chs;
class QButtonGroup;
class QGridLayout;
class QTimer;
class QWidget;

// The window's channel buttons, built from the CH entries into its grid. A grid too large for
// the screen goes into a scroll area and, past channelsAtOnce buttons, is built in parts: the
// buttons of its first view with the window, the rest a part at each turn of the event loop
// once the link has asked the selector (buildRest()), or restOfChannelsMs on, so the link
// waits for no button that cannot be seen. A button's id in the group is its entry's place.
class ChannelGrid : public QObject
{
    Q_OBJECT
public:
    static constexpr qsizetype channelsAtOnce = 256;
    static constexpr int restOfChannelsMs = 500;

    // window: where the grid is, windowLayout its layout, grid the channels' layout in it.
    ChannelGrid(QWidget *window, QGridLayout *windowLayout, QGridLayout *grid, Chs &chs,
        QButtonGroup &group);

    // Builds the entries' channels (all, or the first part); notes gets what was left out or
    // shares a cell.
    void build(const QStringList &entries, QStringList &notes);
    // The rest of a grid built in parts, once.
    void buildRest();
    // The channel named value, built first when it is not yet; of channels sharing the name,
    // the checked one, else the first in the configuration.
    Ch *channelFor(const QString &value);
    Ch *checked() const;
    const QList<ChannelPlan::Entry> &entries() const { return planned; }
    // After the window's first size: a grid larger than the screen's room into a scroll area.
    void scrollIfLarge();
    // The scroll area, when there is one.
    QWidget *area() const { return channelsArea; }

signals:
    // A button was made (with the window or later), in its group and grid.
    void built(Ch *c);

private:
    Ch *buildChannel(qsizetype i);
    void buildMore();
    // Assistive tools read a widget's children in the order they were made.
    void putEarlyInOrder();
    QSize room() const;

    QWidget *window = nullptr;
    QGridLayout *windowLayout = nullptr;
    QGridLayout *grid = nullptr;
    Chs &chs;
    QButtonGroup &group;
    QList<ChannelPlan::Entry> planned;
    // Each entry's channel, null while it is not built.
    QList<Ch *> placed;
    qsizetype builtCount = 0;
    qsizetype nextToBuild = 0;
    // Built out of turn (with the window, or when a value named it), while some are not built.
    QList<bool> builtEarly;
    QTimer *restTimer = nullptr;
    bool restStarted = false;
    // For each name, the first entry that has it, while some are not built.
    QHash<QString, qsizetype> firstOfName;
    // Where each column and row of such a grid starts, while some of it is not built.
    QHash<int, int> columnLeft;
    QHash<int, int> rowTop;
    // The widget the grid is laid out in, and the scroll area it sits in, when it is too large
    // for the screen.
    QWidget *channelsW = nullptr;
    QWidget *channelsArea = nullptr;
};
