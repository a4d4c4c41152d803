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
    SetCommand(const CtlConfig &config, const CtlOptions &options, QObject *parent = nullptr);

    ExitStatus prepare() override;

protected:
    void timedOut() override;

private:
    void send();
    void confirmed(const QString &sent);
    void refused(const QString &sent, const QString &why);
    void selectorGone();

    QString value;
};
