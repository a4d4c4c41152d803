// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "setcommand.h"

#include "ctlconfig.h"
#include "ctloptions.h"
#include "displaytext.h"
#include "selectorsync.h"
#include "velmlink.h"

namespace {

// Sends one value to the selector and waits until it is confirmed, refused or out of time.
// prepare() turns the argument into the value to send, or ends with a usage error before anything
// is started. Once SelectorSync is ready, send() passes the value on, and the first of
// confirmed(), refused(), selectorGone() and timedOut() to act sets the exit status. This helper
// quotes the user's text for the messages.
QString shown(const QString &text) { return u'"' + displayText(text) + u'"'; }

}

SetCommand::SetCommand(const CtlConfig &config, const CtlOptions &options, QObject *parent)
    : CtlCommand(config, options, parent)
{
    // The GetValue first, at the ready state: the selector tells its changes to the nodes
    // that asked.
    useSelector();
    connect(sync, &SelectorSync::ready, this, &SetCommand::send);
    connect(sync, &SelectorSync::confirmed, this, &SetCommand::confirmed);
    connect(sync, &SelectorSync::refused, this, &SetCommand::refused);
    connect(sync, &SelectorSync::gone, this, &SetCommand::selectorGone);
}

ExitStatus SetCommand::prepare()
{
    const QString given = options.arguments.value(0);
    QString near;
    // near serves two messages: the channels that share an ambiguous label, or a suggestion when
    // nothing matches. With --any both cases send the text as it was given.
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
    // Measures the whole line, command word included, and does so before the deadline starts.
    if (!fits(config.selector, QStringLiteral("SetValue ") + value)) {
        say(tr("the value is longer than a line of the bus"));
        return ExitStatus::Usage;
    }
    startDeadline(options.waitMs);
    return ExitStatus::Done;
}

void SetCommand::send()
{
    if (finishing())
        return;
    sync->setValue(value);
    // With --no-wait the command finishes at once, and the finishing() tests keep a later reply
    // from changing the outcome.
    if (options.noWait)
        finish(ExitStatus::Done);
}

void SetCommand::refused(const QString &sent, const QString &why)
{
    // A reply about another value does not settle this command, so it goes on waiting for its own.
    if (finishing() || sent != value)
        return;
    say(tr("%1 refused %2: %3").arg(config.selectorNode, displayText(value), displayText(why)));
    finish(ExitStatus::Refused);
}

void SetCommand::confirmed(const QString &sent)
{
    if (finishing() || sent != value)
        return;
    if (print(tr("%1 confirmed by %2")
                  .arg(displayTextWhole(value), displayTextWhole(config.selectorNode))))
        finish(ExitStatus::Done);
}

void SetCommand::timedOut()
{
    // Without a connection the selector was in no position to confirm, so the base class handles
    // the timeout instead of the message below.
    if (!link->isConnected()) {
        CtlCommand::timedOut();
        return;
    }
    // Dividing by 1000.0 keeps fractions: 2500 ms is shown as 2.5 and 3000 ms as 3.
    say(tr("%1 not confirmed by %2 within %3 s")
            .arg(
                displayText(value), config.selectorNode, QString::number(options.waitMs / 1000.0)));
    finish(ExitStatus::NoAnswer);
}

void SetCommand::selectorGone()
{
    if (finishing())
        return;
    say(tr("%1 is not on the bus").arg(config.selectorNode));
    finish(ExitStatus::NoAnswer);
}
