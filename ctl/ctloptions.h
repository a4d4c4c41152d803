// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QCoreApplication>
#include <QString>
#include <QStringList>

// tesvarctl's command line: one command and its arguments, options anywhere before "--".
// parse() checks everything that can be checked without the configuration, so that a
// usage error never costs a probe or a connection.
class CtlOptions
{
    Q_DECLARE_TR_FUNCTIONS(CtlOptions)

public:
    enum class Command { None, Get, Set, Watch, Ask, List, Complete };

    // Longest wait -W takes: a day.
    static constexpr double maxWaitSeconds = 86400;
    static constexpr double defaultWaitSeconds = 3;

    // arguments without the program name. False on a usage error, with error() saying why.
    bool parse(const QStringList &arguments);

    const QString &error() const { return why; }

    // The commands and options, for the help and the completion.
    static QStringList commandNames();
    static QStringList optionNames();
    static QString usageText();
    static QString versionText();
    // The line after a usage error.
    static QString tryHelp();

    // The first control character of text (line feed, carriage return, tab, escape, ...) or
    // a null QChar when there is none: such a text would break the line it is sent in.
    static QChar controlIn(const QString &text);
    // The position (1 on) of the first argument that is not valid UTF-8, or 0: decoded, it
    // would go out as replacement characters, not as what was given.
    static int notUtf8(int argc, const char *const *argv);
    static QString notUtf8Text(int position);

    Command command = Command::None;
    QStringList arguments;

    QString configFile; // -c or -config; empty for the look-up
    bool configNamed = false;
    QString host;
    QString port;
    QString name;
    QString keyFile;
    bool english = false;
    bool japanese = false;
    bool verbose = false;
    bool json = false;
    bool noWait = false;
    bool any = false;
    bool reconnect = false;
    bool help = false;
    bool version = false;
    // -W in milliseconds; waitGiven tells whether -W was given (watch has no default).
    int waitMs = int(defaultWaitSeconds * 1000);
    bool waitGiven = false;
    // -C: changes to wait for; 0 for no end.
    int count = 0;

private:
    bool fail(const QString &text);
    bool takeCommand(const QString &word);
    bool checkArguments();

    QString why;
};
