// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include "ctlcommand.h"

// tesvarctl ask NODE COMMAND [ARGUMENT ...]: one ask to any node, and its answer's text.
class AskCommand : public CtlCommand
{
    Q_OBJECT
public:
    using CtlCommand::CtlCommand;

    ExitStatus prepare() override;

protected:
    void ready() override;
    void answer(const AMsg &msg) override;
    void timedOut() override;
    void gone(const QString &node) override;

private:
    QString node;
    QString nodeName;
    QString command;
    QString message;
};
