// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "askcommand.h"

#include "ctloptions.h"
#include "displaytext.h"
#include "velmlink.h"
#include "whitespace.h"

#include <algorithm>

namespace {

// An argument holding white space (or none at all) travels as one quoted item.
QString item(const QString &argument)
{
    if (argument.isEmpty() || std::any_of(argument.cbegin(), argument.cend(), isItemSpace))
        return u'"' + argument + u'"';
    return argument;
}

}

ExitStatus AskCommand::prepare()
{
    node = options.arguments.at(0);
    // The first dot-separated part only ("sel.x" gives "sel"): answers and Gone notices are
    // matched on it, while the ask goes to the full name.
    nodeName = node.section(u'.', 0, 0);
    command = options.arguments.at(1);
    message = command;
    // The command goes unquoted; only what follows it passes through item(), so "a b" stays one
    // argument.
    for (const QString &a : options.arguments.mid(2))
        message += u' ' + item(a);
    if (!fits(node, message)) {
        say(tr("the ask is longer than a line of the bus"));
        return ExitStatus::Usage;
    }
    // Started before the link is ready, so the one wait covers both connecting and the answer.
    startDeadline(options.waitMs);
    return ExitStatus::Done;
}

void AskCommand::ready() { send(node, message); }

void AskCommand::answer(const AMsg &msg)
{
    if (msg.fromNode != nodeName || msg.cmd != command)
        return;
    const QString text = msg.paramText.trimmed();
    // A false print() has already ended the run with its own status. The "Er:" test reads the raw
    // text, not its display form.
    if (print(displayTextWhole(text)))
        finish(text.startsWith(QLatin1String("Er:")) ? ExitStatus::Refused : ExitStatus::Done);
}

void AskCommand::timedOut()
{
    // Without a connection the ask got no chance of an answer: the base reports the bus as
    // unreachable instead.
    if (!link->isConnected()) {
        CtlCommand::timedOut();
        return;
    }
    say(tr("no answer from %1 within %2 s").arg(node, QString::number(options.waitMs / 1000.0)));
    finish(ExitStatus::NoAnswer);
}

void AskCommand::gone(const QString &gone)
{
    if (gone != nodeName)
        return;
    say(tr("%1 is not on the bus").arg(gone));
    finish(ExitStatus::NoAnswer);
}
