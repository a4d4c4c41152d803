// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "setcommand.h"

#include "ctlconfig.h"
#include "ctloptions.h"
#include "displaytext.h"
#include "velmlink.h"

namespace {

QString shown(const QString &text) { return u'"' + displayText(text) + u'"'; }

}

ExitStatus SetCommand::prepare()
{
    const QString given = options.arguments.value(0);
    QString near;
    switch (config.resolve(given, &value, &near)) {
    case CtlConfig::Match::Value:
    case CtlConfig::Match::Label:
        break;
    case CtlConfig::Match::Ambiguous:
        if (!options.any) {
            say(tr("%1 is the label of several channels (%2): give the value")
                    .arg(shown(given), near));
            return ExitStatus::Usage;
        }
        value = given;
        break;
    case CtlConfig::Match::None:
        if (!options.any) {
            say(near.isEmpty() ? tr("no channel has %1 (--any sends it anyway)").arg(shown(given))
                               : tr("no channel has %1: did you mean %2? (--any sends it anyway)")
                                     .arg(shown(given), near));
            return ExitStatus::Usage;
        }
        value = given;
        break;
    }
    if (!fits(config.selector, QStringLiteral("SetValue ") + value)) {
        say(tr("the value is longer than a line of the bus"));
        return ExitStatus::Usage;
    }
    startDeadline(options.waitMs);
    return ExitStatus::Done;
}

void SetCommand::ready()
{
    // The GetValue first: the selector tells its changes to the nodes that asked.
    send(config.selector, QStringLiteral("GetValue"));
    send(config.selector, QStringLiteral("SetValue ") + value);
    if (options.noWait)
        finish(ExitStatus::Done);
}

void SetCommand::answer(const AMsg &msg)
{
    if (msg.fromNode != config.selectorNode || msg.cmd != QLatin1String("SetValue"))
        return;
    const QString text = msg.paramText.trimmed();
    if (text.startsWith(QLatin1String("Er:"))) {
        say(tr("%1 refused %2: %3")
                .arg(config.selectorNode, displayText(value), displayText(text.mid(3).trimmed())));
        finish(ExitStatus::Refused);
        return;
    }
    confirmed();
}

void SetCommand::event(const AMsg &msg)
{
    if (msg.fromNode == config.selectorNode && msg.cmd == QLatin1String("ChangedValue")
        && msg.firstParam == value)
        confirmed();
}

void SetCommand::confirmed()
{
    if (print(tr("%1 confirmed by %2").arg(value, config.selectorNode)))
        finish(ExitStatus::Done);
}

void SetCommand::timedOut()
{
    if (!link->isConnected()) {
        CtlCommand::timedOut();
        return;
    }
    say(tr("%1 not confirmed by %2 within %3 s")
            .arg(
                displayText(value), config.selectorNode, QString::number(options.waitMs / 1000.0)));
    finish(ExitStatus::NoAnswer);
}

void SetCommand::gone(const QString &node)
{
    if (node != config.selectorNode)
        return;
    say(tr("%1 is not on the bus").arg(node));
    finish(ExitStatus::NoAnswer);
}
