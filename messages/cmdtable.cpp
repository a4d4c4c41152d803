// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "cmdtable.h"
#include "messageslog.h"

#include <QDebug>

// Keeps command words in a list that is searched from the front by exact, case-sensitive name.
// add() turns away a repeated id as well as a repeated name, logging it and leaving the list
// unchanged.
void CmdTable::add(int id, const QString &name, const QString &help)
{
    // The first registration of an id or a name stays in force.
    for (const CmdEntry &e : std::as_const(entries)) {
        if (e.id == id) {
            qCDebug(lcMessages) << "Duplicated id" << id << name << help;
            return;
        }
        if (e.name == name) {
            qCDebug(lcMessages) << "Duplicated msg" << id << name << help;
            return;
        }
    }
    entries.append(CmdEntry { id, name, help });
}

int CmdTable::idOf(const QString &name) const
{
    for (const CmdEntry &e : entries) {
        if (e.name == name)
            return e.id;
    }
    return Unknown;
}

// Empty for an unknown word and also for one registered without help; idOf() tells them apart.
QString CmdTable::helpOf(const QString &name) const
{
    for (const CmdEntry &e : entries) {
        if (e.name == name)
            return e.help;
    }
    return QString();
}

QString CmdTable::names() const
{
    QString result;
    QString separator;
    for (const CmdEntry &e : entries) {
        // A leading '@' or '_' marks what AMsg::parse takes as an answer or event, so only asks
        // are listed.
        if (e.name.isEmpty() || e.name.startsWith(QLatin1Char('@'))
            || e.name.startsWith(QLatin1Char('_')))
            continue;
        result += separator + e.name;
        separator = QStringLiteral(" ");
    }
    return result;
}
