// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include "ctlcommand.h"

// tesvarctl watch: the selector's value, then every change as it arrives, one line each,
// with the time and who set it; with --reconnect, through drops of the link.
class WatchCommand : public CtlCommand
{
    Q_OBJECT
public:
    WatchCommand(const CtlConfig &config, const CtlOptions &options, QObject *parent = nullptr);

    // Without -W or --reconnect, how long the bus may take to take the connection.
    static constexpr int connectTimeoutMs = 10000;

    ExitStatus prepare() override;

protected:
    void ready() override;
    void timedOut() override;
    void dropped(const QString &reason) override;

private:
    void answered(const QString &value);
    void changed(const QString &value, const QString &origin);
    void selectorGone();
    bool line(const QString &value, const QString &origin);

    int changes = 0;
    bool awaitingCurrent = false;
    bool down = false;
};
