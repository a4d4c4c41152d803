// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "chs.h"

#include "ch.h"

#include <QApplication>
#include <QFocusEvent>

Chs::Chs(QObject *parent)
    : QObject(parent)
{
}

// Channels given to addCh belong to this object from then on and are deleted here.
Chs::~Chs() { qDeleteAll(chList); }

Chs *Chs::addCh(Ch *c)
{
    chList.append(c);
    byName[c->ch].append(c);
    connect(c, &Ch::changed, this, &Chs::changed);
    radios.insert(&c->radio);
    c->radio.installEventFilter(this);
    return this;
}

bool Chs::isChannel(const QObject *o) const { return o && radios.contains(o); }

Ch *Chs::checkedCh() const
{
    for (Ch *c : chList) {
        if (c->radio.isChecked())
            return c;
    }
    return nullptr;
}

// Each path returns false, so the radio button still handles its own focus event; the filter only
// moves the focus on in addition.
bool Chs::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusOut) {
        // The focus is already on the widget it goes to.
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        const bool toChannel = !redirecting && isChannel(QApplication::focusWidget());
        // Set only when Tab or Backtab leads from one channel straight to another. Leaving for any
        // other widget gives 0, so coming back later counts as entering from outside.
        leftByTab = !toChannel                 ? 0
            : reason == Qt::TabFocusReason     ? 1
            : reason == Qt::BacktabFocusReason ? -1
                                               : 0;
        return false;
    }
    if (event->type() != QEvent::FocusIn || redirecting)
        return false;
    const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
    const int from = leftByTab;
    // Used up at once, so that a later FocusIn cannot act on an old direction.
    leftByTab = 0;
    if (reason != Qt::TabFocusReason && reason != Qt::BacktabFocusReason)
        return false;
    auto *radio = static_cast<QWidget *>(watched);
    if (from != 0) {
        // From one channel to another by Tab: on past the channels.
        QWidget *w = radio;
        for (;;) {
            w = from > 0 ? w->nextInFocusChain() : w->previousInFocusChain();
            // Round the whole chain: nothing else takes the focus.
            if (!w || w == radio)
                return false;
            if (!isChannel(w) && (w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(w->window())
                && w->isEnabled() && w->isVisible()) {
                // setFocus can bring further focus events before it returns; the flag keeps this
                // filter from answering them with another move.
                redirecting = true;
                w->setFocus(reason);
                redirecting = false;
                return false;
            }
        }
        return false;
    }
    // Into the channels: the checked one, when there is one.
    Ch *c = checkedCh();
    // With no channel checked, or the checked one hidden, the focus stays where Tab put it.
    if (c && &c->radio != radio && c->radio.isVisible()) {
        redirecting = true;
        c->radio.setFocus(reason);
        redirecting = false;
        leftByTab = 0;
    }
    return false;
}

// The order must hold every channel added so far: one left out could no longer be found by name,
// nor would the destructor delete it. The lists by name are rebuilt because find falls back on
// their first element.
void Chs::setOrder(const QList<Ch *> &order)
{
    chList = order;
    byName.clear();
    for (Ch *c : order)
        byName[c->ch].append(c);
}

Ch *Chs::find(const QString &ch) const
{
    const auto it = byName.constFind(ch);
    if (it == byName.constEnd() || it->isEmpty())
        return nullptr;
    for (Ch *c : *it) {
        if (c->radio.isChecked())
            return c;
    }
    return it->constFirst();
}
