// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include "tlssettings.h"

#include <QObject>
#include <QString>

class QSslSocket;
class QTcpSocket;
class TlsSession;

// The byte stream a link speaks over. Its socket is made here and nowhere else: a QTcpSocket
// while TLS is off, a QSslSocket while the TLS settings turn it on (the plain link then pays
// nothing for TLS on its reads and writes). The link reads and writes socket()
// and takes the connection as opened only at ready(): for TLS, once the handshake is done and
// the server's certificate accepted. A TLS failure never goes on in plain TCP.
class VelmTransport : public QObject
{
    Q_OBJECT
public:
    explicit VelmTransport(QObject *parent = nullptr);

    // The socket of the attempt under way, owned by the transport. It is replaced only when an
    // attempt starts with TLS turned on or off since the last one; socketReplaced() tells.
    QTcpSocket *socket() const { return tcp; }
    // Taken at the next attempt.
    void setTls(const TlsSettings &settings) { tls = settings; }
    const TlsSettings &tlsSettings() const { return tls; }
    // TLS is on for the attempt under way.
    bool isSecure() const { return secure; }
    // The connection may carry lines.
    bool isReady() const { return readyNow; }

    // Starts an attempt; ready() follows, or the socket's errorOccurred, or failed(). False,
    // with the reason, when the TLS settings keep an attempt from being made.
    bool connectToHost(const QString &host, quint16 port, int handshakeTimeoutMs, QString *why);
    // Why the TLS handshake under way failed, from what was seen of it; empty when TLS is
    // off or nothing failed.
    QString failure() const;
    // The accepted certificate, protocol and fingerprint, when TLS is on and accepted.
    QString security() const;
    // "TLSv1.3" when TLS is on and accepted.
    QString protocol() const;

signals:
    // The connection may carry lines: a plain one as soon as it is connected, a TLS one
    // once its handshake is done and the certificate is accepted.
    void ready();
    // The TLS handshake was refused or took too long; the link drops the connection.
    void failed(const QString &reason);
    // socket() is a new one, of the kind the TLS settings ask for; the old one is going.
    void socketReplaced();

private:
    void createSocket(bool withTls);
    void connected();

    QTcpSocket *tcp = nullptr;
    // With TLS on only, and a child of the socket it drives.
    TlsSession *session = nullptr;
    TlsSettings tls;
    bool secure = false;
    bool readyNow = false;
};
