#pragma once

#include "cmdentry.h"

#include <QList>
#include <QString>

// The commands this node knows, in registration order.
class CmdTable
{
public:
    void add(int id, const QString &name, const QString &help);
    int idOf(const QString &name) const;
    QString helpOf(const QString &name) const;
    QString names() const;

    QList<CmdEntry> entries;
};
