// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "chs.h"

#include "ch.h"

Chs::Chs(QObject *parent)
    : QObject(parent)
{
}

Chs::~Chs() { qDeleteAll(chList); }

Chs *Chs::addCh(Ch *c)
{
    chList.append(c);
    byName[c->ch].append(c);
    connect(c, &Ch::changed, this, &Chs::changed);
    return this;
}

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
