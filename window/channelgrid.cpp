// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "channelgrid.h"
#include "windowlog.h"

#include "ch.h"
#include "chs.h"
#include "windowactions.h"

#include <QButtonGroup>
#include <QDebug>
#include <QGridLayout>
#include <QMap>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QSet>
#include <QTimer>

ChannelGrid::ChannelGrid(
    QWidget *window, QGridLayout *windowLayout, QGridLayout *grid, Chs &chs, QButtonGroup &group)
    : QObject(window)
    , window(window)
    , windowLayout(windowLayout)
    , grid(grid)
    , chs(chs)
    , group(group)
{
}

Ch *ChannelGrid::checked() const
{
    // The buttons' ids are their places in the plan.
    return placed.value(group.checkedId());
}

void ChannelGrid::build(const QStringList &entries, QStringList &notes)
{
    const ChannelPlan plan(entries);
    if (plan.leftOut > 0) {
        qCDebug(lcWindow).noquote() << plan.leftOutText();
        notes << plan.leftOutNote();
    }
    if (!plan.overlaps.isEmpty()) {
        qCDebug(lcWindow).noquote() << plan.overlapText();
        notes << plan.overlapNote();
    }
    planned = plan.entries;
    placed.fill(nullptr, planned.size());
    builtEarly.fill(true, planned.size());
    if (planned.isEmpty())
        return;
    // Every button's size, from its text as its button would measure it: the grid is sized
    // before most of its buttons exist.
    QList<QSize> hints;
    hints.reserve(planned.size());
    {
        QRadioButton sample;
        for (const ChannelPlan::Entry &e : std::as_const(planned)) {
            sample.setText(Ch::shownText(e.label));
            hints.append(sample.sizeHint());
        }
    }
    // The widest button of each column and the tallest of each row, with the layout's spacing
    // between.
    QMap<int, int> widths;
    QMap<int, int> heights;
    for (qsizetype i = 0; i < planned.size(); ++i) {
        const ChannelPlan::Entry &e = planned.at(i);
        int &w = widths[e.column];
        w = qMax(w, hints.at(i).width());
        int &h = heights[e.row];
        h = qMax(h, hints.at(i).height());
    }
    const auto total = [](const QMap<int, int> &sizes, int spacing) {
        int sum = 0;
        for (const int size : sizes)
            sum += size;
        return sum + qMax(0, spacing) * int(qMax<qsizetype>(0, sizes.size() - 1));
    };
    const int hSpacing = qMax(0, grid->horizontalSpacing());
    const int vSpacing = qMax(0, grid->verticalSpacing());
    const QSize size(total(widths, hSpacing), total(heights, vSpacing));
    const QSize space = room();
    // A grid larger than the screen goes into a scroll area, in a widget of its own. The
    // buttons are laid out in that widget before it joins the window: each widget that joins
    // a window walks the window's whole focus chain, so thousands of buttons moved into it
    // one by one would cost the square of their number.
    if (size.width() > space.width() || size.height() > space.height()) {
        windowLayout->removeItem(grid);
        grid->setParent(nullptr);
        channelsW = new QWidget;
        channelsW->setObjectName(QStringLiteral("channelsW"));
        channelsW->setLayout(grid);
    }
    if (!channelsW || planned.size() <= channelsAtOnce) {
        for (qsizetype i = 0; i < planned.size(); ++i)
            buildChannel(i);
        return;
    }
    // The columns and rows take the size of their widest and tallest button from the start,
    // and each has a button from the start (a layout puts no spacing beside an empty one),
    // so no button moves and the scroll bars do not change when the rest is built.
    const QMargins margins = grid->contentsMargins();
    int x = margins.left();
    for (auto it = widths.cbegin(); it != widths.cend(); ++it) {
        grid->setColumnMinimumWidth(it.key(), it.value());
        columnLeft.insert(it.key(), x);
        x += it.value() + hSpacing;
    }
    int y = margins.top();
    for (auto it = heights.cbegin(); it != heights.cend(); ++it) {
        grid->setRowMinimumHeight(it.key(), it.value());
        rowTop.insert(it.key(), y);
        y += it.value() + vSpacing;
    }
    for (qsizetype i = planned.size() - 1; i >= 0; --i)
        firstOfName.insert(planned.at(i).name, i);
    // The first view of the grid (the window is at most the room), the first nine, which
    // Alt+1 ... Alt+9 click, and the first of each row and column.
    QSet<int> rows;
    QSet<int> columns;
    for (qsizetype i = 0; i < planned.size(); ++i) {
        const ChannelPlan::Entry &e = planned.at(i);
        bool first = false;
        if (!rows.contains(e.row)) {
            rows.insert(e.row);
            first = true;
        }
        if (!columns.contains(e.column)) {
            columns.insert(e.column);
            first = true;
        }
        if (first || i < WindowActions::shortcutChannels
            || (columnLeft.value(e.column) < space.width() && rowTop.value(e.row) < space.height()))
            buildChannel(i);
    }
    restTimer = new QTimer(this);
    restTimer->setSingleShot(true);
    connect(restTimer, &QTimer::timeout, this, &ChannelGrid::buildMore);
    QTimer::singleShot(restOfChannelsMs, this, [this] { buildRest(); });
}

void ChannelGrid::buildRest()
{
    if (restTimer && !restStarted) {
        restStarted = true;
        restTimer->start(0);
    }
}

Ch *ChannelGrid::buildChannel(qsizetype i)
{
    if (placed.at(i))
        return placed.at(i);
    const ChannelPlan::Entry &e = planned.at(i);
    Ch *c = new Ch(e.label, e.name);
    placed[i] = c;
    chs.addCh(c);
    grid->addWidget(&c->radio, e.row, e.column);
    // Ids given here: a group that picks its own searches all its ids for every button.
    // They are the channels' places in the plan.
    group.addButton(&c->radio, int(i));
    ++builtCount;
    emit built(c);
    // In a shown grid: shown now, in its place, and laid out by the caller. Shown where a new
    // widget is, it would have the grid's corner painted again.
    if (channelsW && channelsW->isVisible()) {
        c->radio.move(columnLeft.value(e.column), rowTop.value(e.row));
        c->radio.show();
    }
    return c;
}

void ChannelGrid::buildMore()
{
    // A button shown in a shown grid lays the whole grid out again: a part's buttons are shown
    // with the layout off, and it lays them out once.
    grid->setEnabled(false);
    for (qsizetype n = 0; nextToBuild < planned.size() && n < channelsAtOnce; ++nextToBuild) {
        if (!placed.at(nextToBuild)) {
            buildChannel(nextToBuild);
            builtEarly[nextToBuild] = false;
            ++n;
        }
    }
    grid->setEnabled(true);
    grid->activate();
    if (builtCount < planned.size()) {
        restTimer->start(0);
        return;
    }
    // All built: the tab goes from button to button in the order of the CH lines, as it
    // does in a grid built at once.
    for (qsizetype i = 1; i < placed.size(); ++i)
        QWidget::setTabOrder(&placed.at(i - 1)->radio, &placed.at(i)->radio);
    chs.setOrder(placed);
    putEarlyInOrder();
    firstOfName = {};
    columnLeft = {};
    rowTop = {};
    restTimer->deleteLater();
    restTimer = nullptr;
}

// Assistive tools read a widget's children in the order they were made: each button built out
// of turn goes back before the first one after it that was built in turn.
void ChannelGrid::putEarlyInOrder()
{
    for (qsizetype i = 0; i < placed.size(); ++i) {
        if (!builtEarly.at(i))
            continue;
        qsizetype j = i + 1;
        while (j < placed.size() && builtEarly.at(j))
            ++j;
        if (j < placed.size())
            placed.at(i)->radio.stackUnder(&placed.at(j)->radio);
        else
            placed.at(i)->radio.raise();
    }
    builtEarly = {};
}

Ch *ChannelGrid::channelFor(const QString &value)
{
    Ch *c = chs.find(value);
    if (builtCount == planned.size())
        return c;
    // A value for a channel not built yet: built now, so it is checked. Of channels sharing
    // the name, the first in the configuration, unless another is checked.
    const auto at = firstOfName.constFind(value);
    if (at == firstOfName.constEnd() || (c && c->radio.isChecked()))
        return c;
    if (!placed.at(*at)) {
        grid->setEnabled(false);
        buildChannel(*at);
        grid->setEnabled(true);
        grid->activate();
    }
    return placed.at(*at);
}

// A grid larger than the screen's room goes into a scroll area, so the window can still be
// placed and resized on it.
QSize ChannelGrid::room() const
{
    const QScreen *screen = window->screen();
    // Less what the window's frame, its lower rows and a title bar take.
    return (screen ? screen->availableSize() : QSize(1024, 768)) - QSize(40, 160);
}

void ChannelGrid::scrollIfLarge()
{
    if (!channelsW)
        return;
    const QSize space = room();
    const QSize size = grid->sizeHint();
    auto *area = new QScrollArea(window);
    area->setObjectName(QStringLiteral("channelsSA"));
    area->setWidgetResizable(true);
    area->setWidget(channelsW);
    windowLayout->addWidget(area, 0, 0);
    channelsArea = area;
    window->resize(
        qMin(size.width() + 40, space.width()), qMin(size.height() + 120, space.height()));
}
