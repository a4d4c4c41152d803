// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QByteArray>
#include <QList>

// Configurations the link cannot be made with, for the window and for tesvarctl alike: each
// file as written, and what both must say about it, after the file's name. Neither connects,
// and never in plain TCP in place of TLS.
struct UnusableLink
{
    const char *name;
    QByteArray config;
    const char *said;
};

inline const QList<UnusableLink> &unusableLinks()
{
    static const QList<UnusableLink> rows {
        { "TLS switch a word, CA set", "VELM_TLS_CA ca.pem\nVELM_TLS yes\n",
            "VELM_TLS (line 2): \"yes\" is neither 0 (plain TCP) nor 1 (TLS)" },
        { "TLS switch 2", "VELM_TLS 2\n",
            "VELM_TLS (line 1): \"2\" is neither 0 (plain TCP) nor 1 (TLS)" },
        { "TLS switch on", "lang English\nVELM_TLS on\n",
            "VELM_TLS (line 2): \"on\" is neither 0 (plain TCP) nor 1 (TLS)" },
        { "port 0", "VELM_PORT 0\n",
            "VELM_PORT (line 1): \"0\" is not a port (a number in 1–65535)" },
        { "port past the range", "VELM_PORT 65536\n",
            "VELM_PORT (line 1): \"65536\" is not a port (a number in 1–65535)" },
    };
    return rows;
}
