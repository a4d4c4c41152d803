// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "servertls.h"

#include "regularfile.h"

#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>

// Builds the server's TLS configuration from PEM files: certificate chain first, then private key,
// then the optional client authorities. Each step that fails writes its reason to why and returns
// at once, and enabled is set only after the last one has passed.
bool ServerTls::load(
    const QString &certFile, const QString &keyFile, const QString &caFile, QString *why)
{
    QByteArray data;
    QString reason;
    if (!RegularFile::read(certFile, maxFileBytes, &data, &reason)) {
        *why = QStringLiteral("certificate %1: %2").arg(certFile, reason);
        return false;
    }
    const QList<QSslCertificate> chain = QSslCertificate::fromData(data, QSsl::Pem);
    if (chain.isEmpty()) {
        *why = QStringLiteral("certificate %1: no PEM certificate in it").arg(certFile);
        return false;
    }
    if (!RegularFile::read(keyFile, maxFileBytes, &data, &reason, FileTrust::Rule::Key)) {
        *why = QStringLiteral("key %1: %2").arg(keyFile, reason);
        return false;
    }
    QSslKey key;
    // QSslKey has to be told the algorithm and is null when the data does not fit it, so each is
    // tried until one parses.
    for (const QSsl::KeyAlgorithm algorithm : { QSsl::Rsa, QSsl::Ec, QSsl::Dsa }) {
        key = QSslKey(data, algorithm, QSsl::Pem, QSsl::PrivateKey);
        if (!key.isNull())
            break;
    }
    if (key.isNull()) {
        *why = QStringLiteral("key %1: no unencrypted PEM private key in it").arg(keyFile);
        return false;
    }
    conf = QSslConfiguration::defaultConfiguration();
    conf.setProtocol(QSsl::SecureProtocols);
    conf.setLocalCertificateChain(chain);
    conf.setPrivateKey(key);
    // Without a CA file, clients are not asked for a certificate.
    conf.setPeerVerifyMode(QSslSocket::VerifyNone);
    demand = !caFile.isEmpty();
    if (demand) {
        if (!RegularFile::read(caFile, maxFileBytes, &data, &reason)) {
            *why = QStringLiteral("CA %1: %2").arg(caFile, reason);
            return false;
        }
        const QList<QSslCertificate> authorities = QSslCertificate::fromData(data, QSsl::Pem);
        if (authorities.isEmpty()) {
            *why = QStringLiteral("CA %1: no PEM certificate in it").arg(caFile);
            return false;
        }
        // This replaces the default authorities, so a client certificate must chain to one from
        // caFile; VerifyPeer makes the handshake fail without a valid one.
        conf.setCaCertificates(authorities);
        conf.setPeerVerifyMode(QSslSocket::VerifyPeer);
    }
    enabled = true;
    return true;
}
