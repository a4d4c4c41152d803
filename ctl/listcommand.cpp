// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "listcommand.h"

#include "channeljson.h"
#include "ctlconfig.h"
#include "displaytext.h"
#include "lineout.h"

ExitStatus ListCommand::run(const CtlConfig &config, bool json, LineOut &out)
{
    for (const ChannelPlan::Entry &c : config.channels) {
        const QString line = json
            ? ChannelJson::entry(c)
            : QStringList { displayTextWhole(c.name), displayTextWhole(c.label),
                  QString::number(c.column), QString::number(c.row) }
                  .join(u'\t');
        // A reader that has gone wants no more.
        if (!out.write(line))
            break;
    }
    return ExitStatus::Done;
}
