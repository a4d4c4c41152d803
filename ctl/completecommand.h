// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include "exitstatus.h"

#include <QCoreApplication>
#include <QStringList>

class CtlConfig;
class LineOut;

// "complete set" and "complete ask": the words the shell's completion offers after set (the
// channels' values, then the labels only one channel has) and after ask (the node names the
// configuration gives), without connecting. Each word is written as it is, ended by a NUL
// byte, so that the completion takes it whole without reading it as shell text; a terminal
// gets them one a line through the display rule.
class CompleteCommand
{
    Q_DECLARE_TR_FUNCTIONS(CompleteCommand)

public:
    static QStringList kinds();
    static QStringList words(const CtlConfig &config, const QString &kind);
    static ExitStatus run(const CtlConfig &config, const QString &kind, LineOut &out);
};
