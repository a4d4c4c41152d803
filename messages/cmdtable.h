#pragma once

#include "cmdentry.h"

#include <QList>
#include <QString>

// The commands this node knows, in registration order.
class CmdTable
{
public:
    // Ids of the commands the node registers; a word that is not registered gets Unknown.
    enum Id : qint32 { Hello = 0, Help = 1, IsBusy = 2, GetValue = 3, Unknown = 5 };

    void add(int id, const QString &name, const QString &help);
    int idOf(const QString &name) const;
    QString helpOf(const QString &name) const;
    QString names() const;

    QList<CmdEntry> entries;
};
