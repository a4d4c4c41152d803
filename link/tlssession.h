// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include "tlssettings.h"

#include <QList>
#include <QObject>
#include <QSslError>
#include <QString>

class QSslSocket;
class QTimer;

// The TLS side of one link's connections: the configuration made from the settings, the
// verification of the server's certificate (chain and name, or a pin), the handshake's
// time-out, and the reason of a failure. accepted() is the one moment the link may begin its
// own handshake; nothing is ever accepted without a verified certificate, and a failure never
// goes on in plain TCP.
class TlsSession : public QObject
{
    Q_OBJECT
public:
    TlsSession(QSslSocket *socket, QObject *parent = nullptr);

    // Reads the settings' files for the next connection. False, with the reason, when they
    // keep a connection from being made.
    bool prepare(const TlsSettings &settings, QString *reason);
    // Starts the TCP connection and the TLS handshake in one go.
    void connectToHost(const QString &host, quint16 port, int timeoutMs);
    void stop();

    bool isAccepted() const { return acceptedNow; }
    // Why the connection under way failed, from what was seen of it: a certificate refused,
    // a time-out, or the socket's error. Empty while nothing failed.
    QString failure() const;
    // The accepted certificate, for the log and the tooltip.
    QString summary() const { return acceptedSummary; }
    // "TLSv1.3", once accepted.
    QString protocol() const { return acceptedProtocol; }
    QSslCertificate certificate() const;

signals:
    // The handshake finished and the certificate is accepted.
    void accepted();
    // The certificate was refused or the handshake took too long: the socket is being
    // aborted, and failure() says why.
    void failed(const QString &reason);

private:
    void checkErrors(const QList<QSslError> &errors);
    void encrypted();
    void refuse(const QString &reason);

    QSslSocket *socket = nullptr;
    QTimer *timer = nullptr;
    TlsSettings current;
    TlsSettings::Material material;
    QString expected;
    QString why;
    QString acceptedSummary;
    QString acceptedProtocol;
    bool acceptedNow = false;
    int timeout = 0;
};
