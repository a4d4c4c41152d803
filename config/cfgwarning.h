// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QString>

// Something in the configuration that tesvar cannot use as written: a key that looks like a
// misspelt known key, a value of a known key that is no use, or an unknown option. Where it
// stands: the file as it was named (or "command line") and its line (or argument).
class CfgWarning
{
public:
    enum class Kind {
        NearKey, // key: the word, value: the known key it is close to
        BadPort,
        BadReconnect,
        BadValueCheck,
        BadEncoding,
        BadTlsSwitch, // VELM_TLS other than 0 or 1
        BadReadOnly, // READ_ONLY other than 0 or 1: the station is read-only
        BadPin, // value: the whole VELM_TLS_PIN
        UnknownOption, // key: the option, value: the nearest known option, or empty
    };

    Kind kind = Kind::NearKey;
    QString file;
    bool commandLine = false;
    int line = 0;
    QString key;
    QString value;

    // English, for the debug output and the report: "VELM_RECONECT (line 12): did you mean
    // VELM_RECONNECT?". Outside text is shown through displayText.
    QString text() const;
    // text() with its place first: "config.cfg: ..." or "command line: ...".
    QString located() const;
    // located() in the language of the installed translation, for the window.
    QString note() const;

private:
    QString build(bool translated, bool withPlace) const;
};
