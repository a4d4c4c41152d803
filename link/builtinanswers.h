// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include "cmdtable.h"

#include <QString>

class AMsg;

// The answers every node gives by itself, whoever drives it: Hello, Help and IsBusy. The
// table also knows GetValue, which the window answers.
//
//   ask     <from>><node> Hello           answer  @Hello Hello! I am <node>. Nice to meet you!
//   ask     <from>><node> Help            answer  @Help Commands : Hello Help IsBusy GetValue
//   ask     <from>><node> Help <word>     answer  @Help : <its help>, or
//                                                 @Help Er: Command [<word>] not found.
//                                                 (<word> cut with "…" to fit in a line)
//   ask     <from>><node> IsBusy          answer  @IsBusy 1 or @IsBusy 0
class BuiltinAnswers
{
public:
    BuiltinAnswers();

    // The word's id in the table; CmdTable::Unknown for a word it does not hold.
    int idOf(const QString &word) const { return cmdTable.idOf(word); }
    // The answer to a message whose id idOf() gave, or a null string when no built-in
    // answers it. A word repeated from the ask is cut so that the answer takes at most room
    // bytes.
    QString answer(const AMsg &msg, const QString &nodeName, bool busy, qsizetype room) const;
    // The answer to Hello.
    static QString hello(const QString &nodeName);

private:
    QString help(const AMsg &msg, qsizetype room) const;

    CmdTable cmdTable;
};
