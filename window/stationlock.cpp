// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "stationlock.h"

#include "cfg.h"
#include "ch.h"
#include "inkicon.h"
#include "linkindicator.h"
#include "windowactions.h"

#include <QAction>
#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QToolButton>
#include <QToolTip>

namespace {
// Keeps the window's lock in one checkable action and spreads its state to everything that shows
// it. A toggle, by shortcut or button, runs show, which updates the icon, the other actions, the
// indicator, the channels and a line under the grid. Parts that arrive later catch up: setGrid
// runs show again, and addChannel hands over the stored description. refuse only reports a switch
// that was not made, and remembers its text so that show can withdraw it on unlocking.
constexpr int refusalShownMs = 2500;
}

StationLock::StationLock(QWidget *window, bool readOnly, bool locked, WindowActions *actions,
    LinkIndicator *indicator, const QList<Ch *> &channels)
    : QObject(window)
    , window(window)
    , readOnly(readOnly)
    , actions(actions)
    , indicator(indicator)
    , channels(channels)
{
    lockA = new QAction(padlock(false), tr("Lock"), this);
    lockA->setObjectName(QStringLiteral("lockA"));
    lockA->setCheckable(true);
    lockA->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    // Belonging to the window, the action answers its shortcut even when no button was made for
    // it.
    window->addAction(lockA);
    if (readOnly) {
        lockA->setChecked(true);
        // Nothing in the window unlocks a read-only station.
        lockA->setEnabled(false);
        lockA->setToolTip(tr("Read-only station: this window cannot switch the channel"));
    } else {
        lockA->setToolTip(tr("Lock the channels against switching (%1)")
                              .arg(lockA->shortcut().toString(QKeySequence::NativeText)));
        lockA->setChecked(locked);
    }
    // Connected after the starting state is set, so that state does not emit lockedChanged; the
    // call to show below applies it instead.
    connect(lockA, &QAction::toggled, this, [this](bool on) {
        // Disabling the action stops the user, not a setChecked from code; this keeps the display
        // locked then too, as isLocked does.
        if (this->readOnly)
            return;
        show(on);
        emit lockedChanged(on);
    });
    show(isLocked());
}

bool StationLock::isLocked() const { return readOnly || lockA->isChecked(); }

bool StationLock::readOnlyWanted(const Cfg &c)
{
    // The option wins whatever READ_ONLY holds. Without it, " 0 " is trimmed and leaves the
    // station switchable, while "1", "00" and "no" all lock it.
    if (c.upKeys.contains(QStringLiteral("--READ-ONLY")))
        return true;
    // 0 and 1, as every switch of the configuration; anything else is told at load and, for a
    // lock, taken on its safe side: only 0 leaves the station switchable.
    return c.value(QStringLiteral("READ_ONLY"), QStringLiteral("0")).trimmed()
        != QLatin1String("0");
}

QToolButton *StationLock::makeButton(QWidget *parent) const
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QStringLiteral("lockTB"));
    // The button takes its checked and enabled state from the action and toggles it when clicked,
    // so it needs no connection of its own.
    b->setDefaultAction(lockA);
    // Drawn in the button's colours, again when the theme changes.
    lockInk = InkIcon::follow(
        b, isLocked() ? InkIcon::Shape::PadlockClosed : InkIcon::Shape::PadlockOpen);
    // The padlock alone: the row beside the panel has little room; the tooltip and the name
    // for assistive tools say what it does.
    b->setToolButtonStyle(Qt::ToolButtonIconOnly);
    b->setFocusPolicy(Qt::StrongFocus);
    b->setAccessibleName(tr("Lock the channels"));
    return b;
}

void StationLock::setGrid(QGridLayout *layout)
{
    // A window that starts locked ran show before there was a grid, so its mark could not be made
    // then; this second run makes it.
    grid = layout;
    show(isLocked());
}

void StationLock::makeGridMark()
{
    gridMark = new QWidget;
    gridMark->setObjectName(QStringLiteral("lockedW"));
    auto *row = new QHBoxLayout(gridMark);
    row->setContentsMargins(0, 0, 0, 0);
    auto *icon = new QLabel(gridMark);
    icon->setPixmap(padlock(true).pixmap(16, 16));
    row->addWidget(icon);
    gridText = new QLabel(gridMark);
    gridText->setObjectName(QStringLiteral("lockedL"));
    gridText->setTextFormat(Qt::PlainText);
    row->addWidget(gridText, 1);
    // rowCount() is one past the last row: with 3 rows, the mark goes into index 3. The span of -1
    // stretches it to the last column.
    grid->addWidget(gridMark, grid->rowCount(), 0, 1, -1);
}

void StationLock::addChannel(Ch *c)
{
    channels.append(c);
    // An empty description means unlocked, and the channel is left as it came.
    if (!description.isEmpty())
        c->radio.setAccessibleDescription(description);
}

void StationLock::refuse(QAbstractButton *button, const QString &label)
{
    const QString text = readOnly ? tr("Read-only station: %1 was not switched to").arg(label)
                                  : tr("Locked: %1 was not switched to").arg(label);
    if (indicator)
        indicator->setNote(text);
    // Kept exactly as given to the indicator: dropNote is handed the same text, so a newer note is
    // left standing.
    refusal = text;
    // A hidden button has no place on the screen to show the tip at; the note alone tells of the
    // refusal then.
    if (button && button->isVisible())
        QToolTip::showText(button->mapToGlobal(QPoint(0, button->height())), text, button, QRect(),
            refusalShownMs);
}

QIcon StationLock::padlock(bool closed)
{
    return InkIcon::icon(closed ? InkIcon::Shape::PadlockClosed : InkIcon::Shape::PadlockOpen,
        QApplication::palette());
}

void StationLock::show(bool locked)
{
    // Until makeButton has run there is no lockInk, and the icon is set on the action itself.
    if (lockInk)
        lockInk->setShape(locked ? InkIcon::Shape::PadlockClosed : InkIcon::Shape::PadlockOpen);
    else
        lockA->setIcon(padlock(locked));
    if (actions)
        actions->setLocked(locked);
    // The indicator, and with it the window's own description, names the lock after the state.
    if (indicator)
        indicator->setLocked(locked);
    // Unlocked, the last refusal is no longer true.
    if (!locked && indicator && !refusal.isEmpty())
        indicator->dropNote(refusal);
    // Only after dropNote above, which still needs the text.
    if (!locked)
        refusal.clear();
    // Stored as well as handed out, for the channels addChannel brings later. The empty text when
    // unlocked clears what the lock had set.
    description = !locked ? QString()
        : readOnly ? tr("Read-only station: the channels show the selector and cannot be switched")
                   : tr("Locked: the channels show the selector and cannot be switched");
    for (Ch *c : std::as_const(channels))
        c->radio.setAccessibleDescription(description);
    // Made at the first lock that finds a grid, so a window never locked has no extra row.
    // Afterwards the same mark is only shown and hidden.
    if (locked && grid && !gridMark)
        makeGridMark();
    if (gridMark) {
        gridText->setText(readOnly ? tr("Read-only station: the channels cannot be switched here")
                                   : tr("Locked: the channels cannot be switched here"));
        gridMark->setVisible(locked);
    }
}
