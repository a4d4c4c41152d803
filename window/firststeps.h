// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QCoreApplication>
#include <QString>

// What a first start with no configuration file shows beside the defaults it goes on with:
// how to make the configuration, with the example the package installs.
class FirstSteps
{
    Q_DECLARE_TR_FUNCTIONS(FirstSteps)

public:
    // The example configuration as installed.
    static QString examplePath();
    // What the window does until there is a configuration, and how to begin.
    static QString note(const QString &host, const QString &port);
    // The shell lines that set up configDir (the home directory shown as "~").
    static QString commands(const QString &configDir);
};
