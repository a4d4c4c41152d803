// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include "cmdtable.h"

#include <QMetaType>
#include <QString>
#include <QStringList>

// One parsed bus line: "from>to cmd params...", addresses split into node and channel.
class AMsg
{
public:
    // What the command word's first character says the line is.
    enum Kind : qint32 { Answer = 0, Event = 1, Ask = 2, NotParsed = 3 };

    bool parse(const QString &text);
    // The same, reusing the caller's string when it is handed over.
    bool parse(QString &&text);

    bool valid = false;
    QString line;
    QString address;
    QString body;
    QString from;
    QString to;
    QString fromNode;
    QString fromCh;
    QString fromFull;
    QString toNode;
    QString toCh;
    QString toFull;
    QString cmd;
    QString firstParam;
    QStringList params;
    QString paramText;
    qint32 kind = NotParsed;
    qint32 id = CmdTable::Unknown;
};

// Listeners read kind as a plain number: these values are part of the interface.
static_assert(AMsg::Answer == 0 && AMsg::Event == 1 && AMsg::Ask == 2 && AMsg::NotParsed == 3,
    "message kinds are fixed numbers");

Q_DECLARE_METATYPE(AMsg)
