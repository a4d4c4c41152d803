// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "getcommand.h"

#include "channeljson.h"
#include "ctlconfig.h"
#include "ctloptions.h"
#include "displaytext.h"
#include "selectorsync.h"

// Prints the selector's value once and ends. The constructor ties SelectorSync's two outcomes to
// answered() and selectorGone(), and prepare() starts the deadline that limits the wait. Each
// outcome first tests finishing(), so the one that comes first decides the exit status.
GetCommand::GetCommand(const CtlConfig &config, const CtlOptions &options, QObject *parent)
    : CtlCommand(config, options, parent)
{
    useSelector();
    connect(sync, &SelectorSync::answered, this, &GetCommand::answered);
    connect(sync, &SelectorSync::gone, this, &GetCommand::selectorGone);
}

ExitStatus GetCommand::prepare()
{
    startDeadline(options.waitMs);
    return ExitStatus::Done;
}

void GetCommand::answered(const QString &value)
{
    if (finishing())
        return;
    // JSON output adds the channel that config finds for this value.
    if (options.json)
        print(ChannelJson::value(value, config.channel(value)));
    else
        print(displayTextWhole(value));
    finish(ExitStatus::Done);
}

void GetCommand::selectorGone()
{
    if (finishing())
        return;
    say(tr("%1 is not on the bus").arg(sync->selectorNode()));
    finish(ExitStatus::NoAnswer);
}
