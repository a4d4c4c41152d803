// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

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

// Listeners read ids as plain numbers (the window picks answers with id 3): these values are
// part of the interface, and no registered command may take Unknown's.
static_assert(CmdTable::Hello == 0 && CmdTable::Help == 1 && CmdTable::IsBusy == 2
        && CmdTable::GetValue == 3 && CmdTable::Unknown == 5,
    "command ids are fixed numbers");
