// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "switchgate.h"

#include "ch.h"
#include "channelstate.h"
#include "displaytext.h"
#include "journal.h"
#include "linkindicator.h"
#include "selectorsync.h"
#include "stationlock.h"
#include "switchconfirm.h"

#include <QButtonGroup>
#include <QKeyEvent>
#include <QScrollArea>

SwitchGate::SwitchGate(SelectorSync *sync, ChannelState *state, QButtonGroup *group,
    std::function<Ch *()> checkedChannel, QObject *parent)
    : QObject(parent)
    , sync(sync)
    , state(state)
    , group(group)
    , checkedChannel(std::move(checkedChannel))
{
}

void SwitchGate::setConfirm(SwitchConfirm *c)
{
    confirm = c;
    connect(confirm, &SwitchConfirm::confirmed, this, [this](Ch *to) {
        if (!to->radio.isChecked())
            check(to, Making::Confirmed);
    });
}

void SwitchGate::addChannel(Ch *c)
{
    connect(c, &Ch::changed, this, &SwitchGate::toggled);
    c->radio.installEventFilter(this);
}

bool SwitchGate::maySwitch(const Ch *from, const Ch *to) const
{
    if (lock && lock->isLocked())
        return false;
    return !(confirm && confirm->needs(from, to));
}

void SwitchGate::check(Ch *c, Making how)
{
    const Making before = making;
    making = how;
    c->radio.setChecked(true);
    making = before;
}

void SwitchGate::followLater(Ch *c)
{
    followQueued = true;
    followTarget = c;
}

void SwitchGate::applyFollow()
{
    if (!followQueued)
        return;
    followQueued = false;
    Ch *c = followTarget;
    followTarget = nullptr;
    if (!c) {
        uncheckAll();
        return;
    }
    if (c->radio.isChecked())
        return;
    check(c, Making::Follow);
    // A held switch's button may keep the focus, its box looking like a check.
    const QWidget *window = c->radio.window();
    const auto *f = window ? qobject_cast<QAbstractButton *>(window->focusWidget()) : nullptr;
    if (f && f != &c->radio && f->group() == group)
        c->radio.setFocus(Qt::OtherFocusReason);
}

void SwitchGate::takeAnswer(Ch *c)
{
    // The answer is newer than any change still waiting to be followed.
    followQueued = false;
    followTarget = nullptr;
    if (!c) {
        uncheckAll();
        return;
    }
    if (c->radio.isChecked())
        return;
    Ch *from = checkedChannel();
    check(c, Making::Answer);
    // A station that promises not to switch sends nothing, not even the selector's own
    // value: by the time it arrived another node may have switched.
    if (maySwitch(from, c))
        send(c->ch, false);
    emit shown();
}

void SwitchGate::uncheckAll()
{
    QAbstractButton *checked = group->checkedButton();
    if (!checked)
        return;
    // An exclusive group keeps its check; unchecking sends nothing.
    const Making before = making;
    making = Making::Follow;
    group->setExclusive(false);
    checked->setChecked(false);
    group->setExclusive(true);
    making = before;
    if (checked->hasFocus())
        checked->clearFocus();
    // An open question no longer switches from the channel that was checked.
    if (confirm)
        confirm->moved(nullptr);
    emit shown();
}

void SwitchGate::toggled(const QString &ch, bool f)
{
    // What is checked after the selector moved (to none, too) is where a held switch goes
    // back.
    if (!f) {
        if (making == Making::Follow)
            shownCh = checkedChannel();
        return;
    }
    Ch *now = checkedChannel();
    switch (making) {
    case Making::Follow:
    case Making::Answer:
        shownCh = now;
        // The user's switch is newer than a change still waiting to be followed.
        if (making == Making::Follow) {
            followQueued = false;
            followTarget = nullptr;
        }
        if (confirm)
            confirm->moved(now);
        return;
    case Making::Nothing:
        if (hold(now))
            return;
        break;
    case Making::Confirmed:
        break;
    }
    shownCh = now;
    followQueued = false;
    followTarget = nullptr;
    send(ch, true);
}

bool SwitchGate::hold(Ch *to)
{
    const bool locked = lock && lock->isLocked();
    if (!to || maySwitch(shownCh, to))
        return false;
    Ch *back = shownCh;
    // The check goes back as a followed one: nothing is sent.
    if (back) {
        check(back, Making::Follow);
    } else {
        const Making before = making;
        making = Making::Follow;
        group->setExclusive(false);
        to->radio.setChecked(false);
        group->setExclusive(true);
        making = before;
    }
    emit shown();
    if (locked) {
        lock->refuse(&to->radio, displayText(to->ch));
        if (journal)
            journal->click(to->ch, QStringLiteral("locked"));
    } else {
        confirm->ask(back, to);
    }
    return true;
}

void SwitchGate::send(const QString &ch, bool click)
{
    // Nothing is queued: the next ready state asks the selector again.
    const bool sent = sync->setValue(ch);
    if (!sent) {
        if (indicator)
            indicator->setNote(tr("SetValue %1 not sent: not connected").arg(displayText(ch)));
        if (journal && click)
            journal->click(ch, QStringLiteral("not sent"));
    }
    if (click)
        state->clicked(ch, sent);
    else
        state->echoed(ch);
    if (!sent && click)
        backToKnown();
}

void SwitchGate::backToKnown()
{
    // A switch that went nowhere: the buttons show what the selector was last known to hold
    // (none before anything was heard), not a switch that did not happen.
    Ch *clicked = checkedChannel();
    Ch *back = state->knowsValue() && channelFor ? channelFor(state->knownValue()) : nullptr;
    if (back) {
        if (!back->radio.isChecked())
            check(back, Making::Follow);
        // The focus would make the clicked box look checked.
        if (clicked && clicked != back && clicked->radio.hasFocus())
            back->radio.setFocus(Qt::OtherFocusReason);
    } else if (clicked) {
        const Making before = making;
        making = Making::Follow;
        group->setExclusive(false);
        clicked->radio.setChecked(false);
        group->setExclusive(true);
        making = before;
    }
    emit shown();
}

bool SwitchGate::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    auto *radio = qobject_cast<QAbstractButton *>(watched);
    if (!radio || radio->group() != group)
        return false;
    const bool plain = !(key->modifiers() & ~Qt::KeypadModifier);
    switch (key->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        // Only the focus moves: a switch per key press would switch the bus at every step.
        moveFocus(radio, key->key());
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!plain)
            return false;
        radio->click();
        return true;
    default:
        return false;
    }
}

bool SwitchGate::moveFocus(QAbstractButton *from, int key)
{
    // The nearest button in the direction of the key, by the buttons' places on the screen.
    const QPoint here = from->mapToGlobal(from->rect().center());
    QAbstractButton *best = nullptr;
    qint64 bestScore = 0;
    const QList<QAbstractButton *> buttons = group->buttons();
    for (QAbstractButton *b : buttons) {
        if (b == from || !b->isVisible() || !b->isEnabled())
            continue;
        const QPoint d = b->mapToGlobal(b->rect().center()) - here;
        int along = 0;
        int across = 0;
        switch (key) {
        case Qt::Key_Right:
            along = d.x(), across = d.y();
            break;
        case Qt::Key_Left:
            along = -d.x(), across = d.y();
            break;
        case Qt::Key_Down:
            along = d.y(), across = d.x();
            break;
        default:
            along = -d.y(), across = d.x();
            break;
        }
        if (along <= 0)
            continue;
        const qint64 score = qint64(along) + 2 * qint64(qAbs(across));
        if (!best || score < bestScore) {
            best = b;
            bestScore = score;
        }
    }
    if (!best)
        return false;
    // Not a Tab: the channels take Tab into them and out of them as one stop.
    best->setFocus(Qt::OtherFocusReason);
    for (QWidget *w = best->parentWidget(); w; w = w->parentWidget()) {
        if (auto *area = qobject_cast<QScrollArea *>(w)) {
            area->ensureWidgetVisible(best);
            break;
        }
    }
    return true;
}
