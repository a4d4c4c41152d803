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
    GetCommand(const CtlConfig &config, const CtlOptions &options, QObject *parent = nullptr);

    ExitStatus prepare() override;

private:
    void answered(const QString &value);
    void selectorGone();
};
