// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "builtinanswers.h"

#include "amsg.h"
#include "linebound.h"

#include <QStringBuilder>

// The constructor fills the command table that everything else reads: answer() picks the reply by
// the id already set in the message, and help() takes names and help texts from the same table. A
// null string tells the caller that no reply was made here.
BuiltinAnswers::BuiltinAnswers()
{
    cmdTable.add(
        CmdTable::Hello, QStringLiteral("Hello"), QStringLiteral("Answer greeting message"));
    cmdTable.add(CmdTable::Help, QStringLiteral("Help"), QStringLiteral("Show help message"));
    cmdTable.add(
        CmdTable::IsBusy, QStringLiteral("IsBusy"), QStringLiteral("Answer if Dorlan is busy"));
    // Registered so that idOf() knows the word, although answer() returns null for it.
    cmdTable.add(CmdTable::GetValue, QStringLiteral("GetValue"), QString());
}

QString BuiltinAnswers::answer(
    const AMsg &msg, const QString &nodeName, bool busy, qsizetype room) const
{
    switch (CmdTable::Id(msg.id)) {
    case CmdTable::Hello:
        return hello(nodeName);
    case CmdTable::Help:
        return help(msg, room);
    case CmdTable::IsBusy:
        return busy ? QStringLiteral("1") : QStringLiteral("0");
    case CmdTable::GetValue:
    case CmdTable::Unknown:
        break;
    }
    return QString();
}

QString BuiltinAnswers::hello(const QString &nodeName)
{
    return QLatin1String("Hello! I am ") % nodeName % QLatin1String(". Nice to meet you!");
}

QString BuiltinAnswers::help(const AMsg &msg, qsizetype room) const
{
    if (msg.params.isEmpty())
        return QStringLiteral("Commands : ") + cmdTable.names();
    const QString topic = msg.firstParam;
    if (cmdTable.idOf(topic) == CmdTable::Unknown) {
        static const QString notFound = QStringLiteral("Er: Command [%1] not found.");
        // The topic replaces the two bytes of "%1", so they are added back: with room 100 and the
        // 27-byte template, the topic gets 75 and the answer takes 100.
        return notFound.arg(cutToBytes(topic, room - wireBytes(notFound) + 2));
    }
    return QStringLiteral(": ") + cmdTable.helpOf(topic);
}
