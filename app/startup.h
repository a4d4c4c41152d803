// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include "configlookup.h"

#include <QString>
#include <QStringList>

class QIcon;

// What the command line asks for before anything is set up: these requests are answered on
// standard output with no window, no probe and no connection.
enum class EarlyRequest { None, Help, Version, Check };

// The first "-h", "--help", "--version" or "--check" among the arguments after the program
// name.
EarlyRequest earlyRequest(int argc, char **argv);

// The usage: options, where the configuration is found, the keys tesvar reads.
QString usageText();

// "tesvar VERSION".
QString versionText();

// Application name "tesvar" and no organization, whatever the executable is called, so that the
// configuration directory is ~/.config/tesvar (or $XDG_CONFIG_HOME/tesvar); desktop file name
// "tesvar", the installed tesvar.desktop.
void setApplicationIdentity();

// The window's icon: the SVG the package installs, built into the program.
QIcon applicationIcon();
