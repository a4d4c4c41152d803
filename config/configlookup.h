// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QString>
#include <QStringList>

class Cfg;
class QTranslator;

// Where the configuration is looked up and which language it asks for: Qt Core only, shared by
// the window's start-up and tesvarctl.

// Application name "tesvar" and no organization, so that the configuration directory is
// ~/.config/tesvar (or $XDG_CONFIG_HOME/tesvar) whatever the program is called.
void setConfigIdentity();

// "config.cfg", replaced by the value of "-c", then by that of "-config".
QString chooseConfigFile(const Cfg &c);

// The configuration file to open. With "-c" or "-config", that file. Otherwise "config.cfg" in
// the working directory, else config.cfg in the configuration directory, in which case the working
// directory becomes that directory (relative INCLUDE, key and history names resolve there), else
// "config.cfg" as before, which the open then reports missing.
QString lookUpConfigFile(const Cfg &c);

// The two places looked up without "-c": config.cfg in the working directory tesvar was started
// in, then config.cfg in the configuration directory, both absolute.
QStringList configPlaces();

// Why the main file of the last open could not be read, as its reader said; empty when it was
// read, or when no file was named and none was there to read.
QString configFileReason(const Cfg &c);

// Whether "-c" or "-config" named the file.
bool configFileNamed(const Cfg &c);

// Japanese unless the configuration says English; a one-letter suffix of the program
// name ("tesvare", "tesvarj") overrides that; "-j" always loads, "-e" turns it off.
bool wantTranslation(const Cfg &c, const QString &programPath);

// Loads the embedded Japanese catalogue; false when it is not there.
bool loadTranslation(QTranslator &translator);
