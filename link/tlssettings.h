// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QString>

class Cfg;

// The secure link's settings, as the keys VELM_TLS, VELM_TLS_CA, VELM_TLS_CERT, VELM_TLS_KEY,
// VELM_TLS_NAME and VELM_TLS_PIN give them, and the TLS configuration they make. Absent, the
// link is plain TCP. With TLS on, the server's certificate is always verified: by the chain
// and the name, or, with pins, by its fingerprint alone.
class TlsSettings
{
    Q_DECLARE_TR_FUNCTIONS(TlsSettings)
public:
    // Files named in the keys are read only up to this size: far beyond any real bundle of
    // authorities, small enough that a wrong file cannot exhaust memory.
    static constexpr qint64 maxFileBytes = 4 * 1024 * 1024;

    // One thing in the settings that keeps the link from being made: the key it comes from
    // and why, in the language of the installed translation.
    struct Problem
    {
        QString key;
        QString text;
    };

    // What the files hold once read.
    struct Material
    {
        QList<QSslCertificate> authorities; // empty: the system's store
        QList<QSslCertificate> chain; // the client's certificate first
        QSslKey key;
        QList<QByteArray> pins;
    };

    bool enabled = false;
    // VELM_TLS is neither 0 nor 1: why, with its file and line. No connection is made then,
    // neither secure nor plain.
    QString unusable;
    QString caFile;
    QString certFile;
    QString keyFile;
    // The name the server's certificate must carry; empty: the host connected to.
    QString peerName;
    QString pinText;

    static TlsSettings fromConfig(const Cfg &c);
    // Loads the TLS library and its defaults now, when configured, instead of at the first
    // connection: for a moment in the start that would otherwise be spent waiting.
    static void warmUp(const Cfg &c);

    // Reads the files and parses the pins; every problem found is appended. True when there
    // is none.
    bool load(Material *material, QList<Problem> *problems) const;
    // The client's configuration from what load() read.
    static QSslConfiguration configuration(const Material &material);
    // The name to verify for a connection to host.
    QString expectedName(const QString &host) const { return peerName.isEmpty() ? host : peerName; }
    bool pinned() const { return !pinText.trimmed().isEmpty(); }

    static bool pinMatches(const QList<QByteArray> &pins, const QSslCertificate &leaf);
    // "AB:CD:...", the certificate's SHA-256 fingerprint as the tools print it.
    static QString fingerprint(const QSslCertificate &certificate);

    // Whether the key belongs to the certificate, asked of the TLS library itself: it takes
    // the pair up for a handshake over a local socket pair, which no network sees.
    static bool keyMatches(const Material &material);

private:
    void readAuthorities(Material *material, QList<Problem> *problems) const;
    void readClientCertificate(Material *material, QList<Problem> *problems) const;
};
