// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include "serverlimits.h"

#include <QHostAddress>
#include <QString>

class QCoreApplication;

// How the server program was started: where it listens, where the keys are, its limits.
struct ServerConfig
{
    // Reads the command line; --help prints and exits there. 0 when it was valid, else 2
    // once standard error has said what was wrong.
    int parse(const QCoreApplication &app);

    QHostAddress address;
    quint16 port = 0;
    QString keyDir;
    // Empty: no port file.
    QString portFile;
    // Log output that may wait for a slow standard error.
    qint64 logBuffer = 1 << 20;
    ServerLimits limits;
    // TLS: the server's certificate and key, and the CA whose client certificates are
    // demanded; all empty for plain TCP.
    QString tlsCert;
    QString tlsKey;
    QString tlsCa;
};
