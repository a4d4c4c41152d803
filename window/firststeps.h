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
    // The lines that set up configDir (the home directory shown as "~"), and what the window
    // does until then.
    static QString text(const QString &configDir, const QString &host, const QString &port);
};
