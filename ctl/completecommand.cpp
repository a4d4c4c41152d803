// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "completecommand.h"

#include "ctlconfig.h"
#include "ctloptions.h"
#include "displaytext.h"
#include "lineout.h"

#include <unistd.h>

QStringList CompleteCommand::kinds() { return { QStringLiteral("set"), QStringLiteral("ask") }; }

QStringList CompleteCommand::words(const CtlConfig &config, const QString &kind)
{
    QStringList found;
    // A word set or ask would refuse is no help to offer.
    const auto add = [&found](const QString &word) {
        if (!word.trimmed().isEmpty() && CtlOptions::controlIn(word).isNull()
            && !found.contains(word))
            found.append(word);
    };
    if (kind == QLatin1String("ask")) {
        for (const QString &node : { config.selectorNode, config.windowNode }) {
            if (!node.contains(u' ') && !node.contains(u'>'))
                add(node);
        }
        return found;
    }
    for (const ChannelPlan::Entry &c : config.channels)
        add(c.name);
    for (const ChannelPlan::Entry &c : config.channels) {
        QString value;
        QString near;
        if (config.resolve(c.label, &value, &near) == CtlConfig::Match::Label)
            add(c.label);
    }
    return found;
}

ExitStatus CompleteCommand::run(const CtlConfig &config, const QString &kind, LineOut &out)
{
    // Raw text is for the completion's pipe; a person at a terminal sees it made visible.
    const bool terminal = ::isatty(1) == 1;
    for (const QString &word : words(config, kind)) {
        if (!(terminal ? out.write(displayText(word)) : out.write(word, '\0')))
            break;
    }
    return ExitStatus::Done;
}
