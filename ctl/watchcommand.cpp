// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "watchcommand.h"

#include "channeljson.h"
#include "ctlconfig.h"
#include "ctloptions.h"
#include "displaytext.h"
#include "selectorsync.h"
#include "velmlink.h"

WatchCommand::WatchCommand(const CtlConfig &config, const CtlOptions &options, QObject *parent)
    : CtlCommand(config, options, parent)
{
    useSelector();
    connect(sync, &SelectorSync::answered, this, &WatchCommand::answered);
    connect(sync, &SelectorSync::changed, this, &WatchCommand::changed);
    connect(sync, &SelectorSync::gone, this, &WatchCommand::selectorGone);
    // The window's periodic check: a change the selector told nobody is still printed.
    sync->setCheckPeriod(config.valueCheckMs);
    connect(sync, &SelectorSync::checked, this, &WatchCommand::checked);
}

ExitStatus WatchCommand::prepare()
{
    if (options.reconnect) {
        // The window's back-off: VELM_RECONNECT seconds, doubled up to a minute.
        link->setReconnectDelay(config.reconnectSeconds > 0 ? config.reconnectSeconds : 1);
    }
    if (options.waitGiven)
        startDeadline(options.waitMs);
    else if (!options.reconnect)
        startDeadline(connectTimeoutMs);
    return ExitStatus::Done;
}

void WatchCommand::ready()
{
    if (down) {
        down = false;
        const QString time = timeStamp();
        if (!print(options.json ? ChannelJson::link(time, QStringLiteral("back"), QString())
                                : time + QStringLiteral(" back")))
            return;
    }
    if (options.waitGiven)
        startDeadline(options.waitMs);
    else
        stopDeadline();
    // The selector link has asked for the value.
    awaitingCurrent = true;
}

bool WatchCommand::line(const QString &value, const QString &origin, bool found)
{
    const QString time = timeStamp();
    shown = value;
    shownKnown = true;
    if (options.json)
        return print(ChannelJson::change(
            time, value, found ? QStringLiteral("check") : origin, config.channel(value)));
    const QString head = time + u' ' + displayTextWhole(value);
    if (found)
        return print(head + QStringLiteral(" found by a check"));
    if (origin.isNull())
        return print(head + QStringLiteral(" current"));
    if (origin.isEmpty())
        return print(head);
    return print(head + QStringLiteral(" set by ") + displayTextWhole(origin));
}

void WatchCommand::answered(const QString &value, bool again)
{
    // Asked again while the selector was away: its value once it is back.
    if (again) {
        checked(value);
        return;
    }
    if (finishing() || !awaitingCurrent)
        return;
    awaitingCurrent = false;
    line(value, QString());
}

void WatchCommand::checked(const QString &value)
{
    // Only a value that differs from the one printed last is a change.
    if (finishing() || awaitingCurrent || (shownKnown && value == shown))
        return;
    counted(line(value, QString(), true));
}

void WatchCommand::changed(const QString &value, const QString &origin)
{
    if (finishing())
        return;
    counted(line(value, origin.isNull() ? QStringLiteral("") : origin));
}

void WatchCommand::counted(bool printed)
{
    if (!printed)
        return;
    ++changes;
    if (options.count > 0 && changes >= options.count) {
        finish(ExitStatus::Done);
        return;
    }
    if (options.waitGiven)
        startDeadline(options.waitMs);
}

void WatchCommand::timedOut()
{
    if (!link->isConnected()) {
        CtlCommand::timedOut();
        return;
    }
    say(tr("no change within %1 s").arg(QString::number(options.waitMs / 1000.0)));
    finish(ExitStatus::NoAnswer);
}

void WatchCommand::dropped(const QString &reason)
{
    if (!options.reconnect) {
        CtlCommand::dropped(reason);
        return;
    }
    say(reason);
    // One line for each time the link goes down, not for every attempt that follows.
    if (down || !readyOnce)
        return;
    down = true;
    const QString time = timeStamp();
    print(options.json ? ChannelJson::link(time, QStringLiteral("dropped"), reason)
                       : time + QStringLiteral(" dropped"));
}

void WatchCommand::selectorGone()
{
    if (finishing())
        return;
    say(tr("%1 is not on the bus").arg(config.selectorNode));
    // Following through, the selector link asks again until the selector is back and tells
    // its changes.
    if (!options.reconnect)
        finish(ExitStatus::NoAnswer);
}
