// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "tlssettings.h"

#include "cfg.h"
#include "displaytext.h"
#include "linksettings.h"
#include "regularfile.h"
#include "tlspins.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

QString setting(const Cfg &c, const char *key)
{
    return c.value(QString::fromLatin1(key), QString()).trimmed();
}

QString shownPath(const QString &path) { return displayText(QFileInfo(path).absoluteFilePath()); }

}

TlsSettings TlsSettings::fromConfig(const Cfg &c)
{
    TlsSettings s;
    const LinkSettings link = LinkSettings::fromConfig(c);
    s.enabled = link.tls;
    s.unusable = link.unusable;
    s.caFile = setting(c, "VELM_TLS_CA");
    s.certFile = setting(c, "VELM_TLS_CERT");
    s.keyFile = setting(c, "VELM_TLS_KEY");
    s.peerName = setting(c, "VELM_TLS_NAME");
    // The whole rest of the line: "AB:..., CD:..." may hold spaces.
    const QStringList pins = c.values(QStringLiteral("VELM_TLS_PIN"));
    s.pinText = pins.isEmpty() ? QString() : pins.constLast().trimmed();
    return s;
}

void TlsSettings::warmUp(const Cfg &c)
{
    if (fromConfig(c).enabled && QSslSocket::supportsSsl())
        QSslConfiguration::defaultConfiguration();
}

bool TlsSettings::load(Material *material, QList<Problem> *problems) const
{
    const qsizetype before = problems->size();
    *material = Material();
    readAuthorities(material, problems);
    readClientCertificate(material, problems);
    if (!material->chain.isEmpty() && !material->key.isNull() && !keyMatches(*material))
        problems->append({ QStringLiteral("VELM_TLS_KEY"),
            tr("key file %1 does not belong to the certificate in %2")
                .arg(shownPath(keyFile), shownPath(certFile)) });
    QString why;
    if (!TlsPins::parse(pinText, &material->pins, &why))
        problems->append({ QStringLiteral("VELM_TLS_PIN"), tr("pin %1").arg(displayText(why)) });
    return problems->size() == before;
}

void TlsSettings::readAuthorities(Material *material, QList<Problem> *problems) const
{
    if (caFile.isEmpty())
        return;
    const QString key = QStringLiteral("VELM_TLS_CA");
    QByteArray data;
    QString why;
    if (!RegularFile::read(caFile, maxFileBytes, &data, &why)) {
        problems->append(
            { key, tr("CA file %1 cannot be read: %2").arg(shownPath(caFile), displayText(why)) });
        return;
    }
    material->authorities = QSslCertificate::fromData(data, QSsl::Pem);
    if (material->authorities.isEmpty())
        material->authorities = QSslCertificate::fromData(data, QSsl::Der);
    if (material->authorities.isEmpty())
        problems->append({ key,
            tr("CA file %1 holds no certificate (PEM or DER expected)").arg(shownPath(caFile)) });
}

void TlsSettings::readClientCertificate(Material *material, QList<Problem> *problems) const
{
    if (certFile.isEmpty() != keyFile.isEmpty()) {
        problems->append(
            { certFile.isEmpty() ? QStringLiteral("VELM_TLS_KEY") : QStringLiteral("VELM_TLS_CERT"),
                certFile.isEmpty() ? tr("VELM_TLS_KEY is set without VELM_TLS_CERT")
                                   : tr("VELM_TLS_CERT is set without VELM_TLS_KEY") });
    }
    QByteArray data;
    QString why;
    if (!certFile.isEmpty()) {
        const QString key = QStringLiteral("VELM_TLS_CERT");
        if (!RegularFile::read(certFile, maxFileBytes, &data, &why)) {
            problems->append({ key,
                tr("certificate file %1 cannot be read: %2")
                    .arg(shownPath(certFile), displayText(why)) });
        } else {
            material->chain = QSslCertificate::fromData(data, QSsl::Pem);
            if (material->chain.isEmpty())
                material->chain = QSslCertificate::fromData(data, QSsl::Der);
            if (material->chain.isEmpty())
                problems->append({ key,
                    data.contains("PRIVATE KEY")
                        ? tr("certificate file %1 holds a key but no certificate")
                              .arg(shownPath(certFile))
                        : tr("certificate file %1 holds no certificate")
                              .arg(shownPath(certFile)) });
        }
    }
    if (keyFile.isEmpty())
        return;
    const QString key = QStringLiteral("VELM_TLS_KEY");
    data.clear();
    // The node key's rule: the user's own file that nobody else can change; and, being a
    // secret, nobody else may read it either.
    if (!RegularFile::read(keyFile, maxFileBytes, &data, &why, FileTrust::Rule::Key)) {
        problems->append(
            { key, tr("key file %1 not used: %2").arg(shownPath(keyFile), displayText(why)) });
        return;
    }
    const QFileDevice::Permissions mode = QFile::permissions(keyFile);
    if (mode & (QFileDevice::ReadGroup | QFileDevice::ReadOther)) {
        problems->append({ key,
            tr("key file %1 not used: others may read it (chmod 600 %1)")
                .arg(shownPath(keyFile)) });
        return;
    }
    if (data.contains("-----BEGIN ENCRYPTED PRIVATE KEY-----")
        || data.contains("Proc-Type: 4,ENCRYPTED")) {
        const QString path = shownPath(keyFile);
        problems->append({ key,
            tr("key file %1 is encrypted; tesvar needs it unencrypted: openssl pkey -in %1 -out "
               "%1.plain && chmod 600 %1.plain, then name %1.plain in VELM_TLS_KEY")
                .arg(path) });
        return;
    }
    for (const QSsl::KeyAlgorithm algorithm : { QSsl::Rsa, QSsl::Ec, QSsl::Dsa }) {
        for (const QSsl::EncodingFormat format : { QSsl::Pem, QSsl::Der }) {
            QSslKey k(data, algorithm, format, QSsl::PrivateKey);
            if (!k.isNull()) {
                material->key = k;
                return;
            }
        }
    }
    problems->append(
        { key, tr("key file %1 holds no private key tesvar can read").arg(shownPath(keyFile)) });
}

QSslConfiguration TlsSettings::configuration(const Material &material)
{
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.setProtocol(QSsl::SecureProtocols);
    conf.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!material.authorities.isEmpty())
        conf.setCaCertificates(material.authorities);
    if (!material.chain.isEmpty()) {
        conf.setLocalCertificateChain(material.chain);
        conf.setPrivateKey(material.key);
    }
    return conf;
}

bool TlsSettings::keyMatches(const Material &material)
{
#ifdef Q_OS_UNIX
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, ends) != 0)
        return true; // cannot tell: the handshake will
    bool refused = false;
    {
        QSslSocket probe;
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        conf.setLocalCertificateChain(material.chain);
        conf.setPrivateKey(material.key);
        conf.setPeerVerifyMode(QSslSocket::VerifyNone);
        probe.setSslConfiguration(conf);
        if (probe.setSocketDescriptor(ends[0])) {
            // A key that does not certify the certificate fails here, before anything is sent.
            probe.startClientEncryption();
            refused = probe.error() == QAbstractSocket::SslInvalidUserDataError
                || probe.error() == QAbstractSocket::SslInternalError;
            probe.abort();
        } else {
            ::close(ends[0]);
        }
    }
    ::close(ends[1]);
    return !refused;
#else
    Q_UNUSED(material);
    return true;
#endif
}

bool TlsSettings::pinMatches(const QList<QByteArray> &pins, const QSslCertificate &leaf)
{
    if (leaf.isNull())
        return false;
    return pins.contains(leaf.digest(QCryptographicHash::Sha256));
}

QString TlsSettings::fingerprint(const QSslCertificate &certificate)
{
    return TlsPins::format(certificate.digest(QCryptographicHash::Sha256));
}
