// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include "ctlcommand.h"

// tesvarctl set VALUE: SetValue to the selector as the window's click sends it, then the
// wait for the selector to take it: its answer that is no refusal, or its change to VALUE.
class SetCommand : public CtlCommand
{
    Q_OBJECT
public:
    using CtlCommand::CtlCommand;

    ExitStatus prepare() override;

protected:
    void ready() override;
    void answer(const AMsg &msg) override;
    void event(const AMsg &msg) override;
    void timedOut() override;
    void gone(const QString &node) override;

private:
    void confirmed();

    QString value;
};
