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
    void answered(const QString &value, bool again);
    void changed(const QString &value, const QString &origin);
    void selectorGone();
    void checked(const QString &value);
    // found: a change only a check found.
    bool line(const QString &value, const QString &origin, bool found = false);
    // A change was printed (printed false: the reader has gone): -C and -W count it.
    void counted(bool printed);

    int changes = 0;
    // The value last printed, which a check's answer is compared with.
    QString shown;
    bool shownKnown = false;
    bool awaitingCurrent = false;
    bool down = false;
};
