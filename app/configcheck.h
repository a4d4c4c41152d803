// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QString>

class Cfg;

// tesvar --check: start-up up to the window (command line, configuration file with its
// includes, probe and host file) without a window or a connection, and a report of what was
// read, what tesvar uses and what it cannot use.
class ConfigCheck
{
public:
    enum Status { Clean = 0, Warnings = 1, Unreadable = 2 };

    // Fills c from the command line and the files, as start-up does, and writes the report.
    static int run(Cfg &c, int argc, char **argv, QString *report);
};
