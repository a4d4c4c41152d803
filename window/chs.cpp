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
    connect(c, &Ch::changed, this, &Chs::changed);
    return this;
}
