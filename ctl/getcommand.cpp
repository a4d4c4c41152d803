// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "getcommand.h"

#include "channeljson.h"
#include "ctlconfig.h"
#include "ctloptions.h"

ExitStatus GetCommand::prepare()
{
    startDeadline(options.waitMs);
    return ExitStatus::Done;
}

void GetCommand::ready() { send(config.selector, QStringLiteral("GetValue")); }

void GetCommand::answer(const AMsg &msg)
{
    if (msg.fromNode != config.selectorNode || msg.cmd != QLatin1String("GetValue"))
        return;
    if (options.json)
        print(ChannelJson::value(msg.firstParam, config.channel(msg.firstParam)));
    else
        print(msg.firstParam);
    finish(ExitStatus::Done);
}

void GetCommand::gone(const QString &node)
{
    if (node != config.selectorNode)
        return;
    say(tr("%1 is not on the bus").arg(node));
    finish(ExitStatus::NoAnswer);
}
