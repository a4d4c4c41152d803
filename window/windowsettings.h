// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include "cfg.h"
#include "linksettings.h"
#include "tlssettings.h"

#include <QString>
#include <QStringList>

// What the window is built from besides the configuration's channels: the link's settings,
// where the configuration came from, start-up's notes and the window's own settings file.
// Handed to the window, so a test can build two different windows in one process.
struct WindowSettings
{
    LinkSettings link;
    TlsSettings tls;
    // For the line shown when there are no channels: the file that was read, or the places
    // looked up when none could be.
    QString configFile;
    bool configRead = false;
    QStringList configPlaces;
    // Why the file that is there could not be read.
    QString configReason;
    // What the configuration holds that tesvar cannot use, each with its file and line, in
    // the language of the installed translation.
    QStringList configNotes;
    // Notes from start-up for the indicator (the language that could not be shown).
    QStringList startNotes;
    // Where the window keeps its geometry, the panel's and log's visibility and the lock
    // from one start to the next; empty, as in tests, keeps nothing.
    QString settingsFile;

    // Once the translation is installed: the notes are in its language.
    static WindowSettings fromConfig(const Cfg &c)
    {
        WindowSettings s;
        s.link = LinkSettings::fromConfig(c);
        s.tls = TlsSettings::fromConfig(c);
        for (const CfgWarning &w : c.warnings())
            s.configNotes << w.note();
        return s;
    }
};
