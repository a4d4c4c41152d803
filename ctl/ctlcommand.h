// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include "amsg.h"
#include "exitstatus.h"
#include "lineout.h"

#include <QObject>
#include <QString>

class CtlConfig;
class CtlOptions;
class QTimer;
class SelectorSync;
class VelmLink;

// What every command that talks to the bus shares: the link under the configured name and
// key, one deadline, the output and the ending. A command says what to send once the link
// is ready and what the answers and events mean; the link answers the built-in commands.
// Every ending closes the link first (a confirmed connection is closed as the window closes
// it) and then emits finished() with the exit status.
class CtlCommand : public QObject
{
    Q_OBJECT
public:
    CtlCommand(const CtlConfig &config, const CtlOptions &options, QObject *parent = nullptr);
    ~CtlCommand() override;

    // What can be checked before connecting; a status other than Done ends the run with it.
    virtual ExitStatus prepare() { return ExitStatus::Done; }
    // Connects; the deadline (-W) runs from here.
    void start();
    // Ctrl+C or a termination request: closes the link and ends with 128 + the signal.
    void stopBySignal(int signal);

    // The time as the lines of watch give it: ISO 8601, milliseconds and the offset.
    static QString timeStamp();

signals:
    void finished(int status);

protected:
    virtual void ready() { }
    virtual void answer(const AMsg &msg) { Q_UNUSED(msg); }
    virtual void event(const AMsg &msg) { Q_UNUSED(msg); }
    // The deadline passed: the bus not reached is Unreachable; once connected, the command
    // says (default NoAnswer).
    virtual void timedOut();
    // The connection ended or could not be made before the command was done.
    virtual void dropped(const QString &reason);
    // The server says the node written to is not on the bus.
    virtual void gone(const QString &node) { Q_UNUSED(node); }

    void finish(ExitStatus status);
    bool finishing() const { return ending; }
    // A diagnostic on standard error, "tesvarctl: text".
    void say(const QString &text);
    // One result line on standard output; false when the reader has gone, and the run ends.
    bool print(const QString &line);
    void startDeadline(int ms);
    void stopDeadline();
    // Whether the line this node would send to to fits in one line of the bus.
    bool fits(const QString &to, const QString &message) const;
    // The link's reason without its time.
    QString reasonText() const;
    // Sends to the selector and to other nodes; false when not connected.
    bool send(const QString &to, const QString &message);
    // The selector as the window talks to it, on this link: GetValue at each ready state,
    // its answers and changes, SetValue and its confirmation. For the commands that use it.
    SelectorSync *useSelector();

    const CtlConfig &config;
    const CtlOptions &options;
    VelmLink *link = nullptr;
    SelectorSync *sync = nullptr;
    bool readyOnce = false;

private:
    void onReady();
    void onNotReady();
    void end();

    LineOut out { 1 };
    LineOut err { 2 };
    QTimer *deadline = nullptr;
    QTimer *closing = nullptr;
    bool open = false;
    bool ending = false;
    bool ended = false;
    ExitStatus result = ExitStatus::Done;
};
