// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include "tlshostname.h"

#include <QCoreApplication>
#include <QList>
#include <QSslCertificate>
#include <QSslError>
#include <QString>

// Why a secure link failed, in words the user can act on, in the language of the installed
// translation. Everything that comes from the peer's certificate is shown through the one
// display rule.
class TlsReason
{
    Q_DECLARE_TR_FUNCTIONS(TlsReason)
public:
    // The certificate errors the chain and name check found; expectedName is the name the
    // certificate had to carry.
    static QString certificateErrors(
        const QList<QSslError> &errors, const QSslCertificate &leaf, const QString &expectedName);
    // The certificate does not name expectedName by the rules of TlsHostName: the names it
    // offers, and what rule kept the nearest of them from counting.
    static QString nameMismatch(
        const QSslCertificate &leaf, const QString &expectedName, TlsHostName::Detail detail);
    // Added to the summary of a certificate accepted by its common name alone.
    static QString commonNameOnly(const QSslCertificate &leaf);
    // The certificate's issuer is no authority trusted here.
    static QString untrustedIssuer(const QSslCertificate &c);
    // A pinned link offered a certificate that matches no pin: its fingerprint, to compare.
    static QString pinMismatch(const QSslCertificate &leaf);
    // The handshake failed with the socket's error text and no certificate error before it:
    // what the text says of the cause.
    static QString handshakeFailed(const QString &errorText, bool clientCertificateSet);
    // The TCP connection ended before the TLS handshake finished.
    static QString closedDuringHandshake(bool clientCertificateSet);
    // It ended after the TLS handshake, before the server's first line.
    static QString closedAfterHandshake(bool clientCertificateSet);
    static QString timedOut(int ms);
    // Added to a plain link's reason when the server closed without a word.
    static QString mayExpectTls();
    // The same on a line of its own, under a long wait for the server's first line.
    static QString portMayExpectTls();
    // The settings keep the link from being made.
    static QString settings(const QString &problem);

    // Added to the reason of a confirmed link.
    static QString encrypted(const QString &protocol);
    static QString notEncrypted();
    // Logged once per connection of a plain link to a host that is not this machine.
    static QString plainOnNetwork(const QString &host);

    // One line for the log and the tooltip: protocol, subject, issuer, expiry, fingerprint.
    static QString summary(const QSslCertificate &leaf, const QString &protocol);
    // Names the certificate carries: its alternative names, else its common name.
    static QStringList names(const QSslCertificate &leaf);
    // Every name it offers with its kind: "DNS:bus.example", "IP:192.0.2.1", "CN:bus".
    static QStringList offeredNames(const QSslCertificate &leaf);
    static QString date(const QDateTime &when);
};
