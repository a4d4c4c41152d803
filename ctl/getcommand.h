// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include "ctlcommand.h"

// tesvarctl get: the selector's value, one line (or one JSON object with its channel).
class GetCommand : public CtlCommand
{
    Q_OBJECT
public:
    using CtlCommand::CtlCommand;

    ExitStatus prepare() override;

protected:
    void ready() override;
    void answer(const AMsg &msg) override;
    void gone(const QString &node) override;
};
