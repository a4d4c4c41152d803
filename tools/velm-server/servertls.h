// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QSslConfiguration>
#include <QString>

// The server's TLS: its certificate and key, and, with a CA file, the authority whose client
// certificates it demands. Read once at start; a failure keeps the server from starting, so a
// TLS port never turns plain.
class ServerTls
{
public:
    static constexpr qint64 maxFileBytes = 4 * 1024 * 1024;

    // False with why (in English) when a file cannot be used.
    bool load(const QString &certFile, const QString &keyFile, const QString &caFile, QString *why);
    bool isEnabled() const { return enabled; }
    bool demandsClientCertificate() const { return demand; }
    QSslConfiguration configuration() const { return conf; }

private:
    QSslConfiguration conf;
    bool enabled = false;
    bool demand = false;
};
