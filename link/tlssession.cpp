// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "tlssession.h"

#include "tlshostname.h"
#include "tlsreason.h"

#include <QSslCipher>
#include <QSslSocket>
#include <QTimer>

// Carries one TLS connection attempt over a socket it is handed and decides whether the server's
// certificate is acceptable. prepare has to succeed before connectToHost, which relies on the
// settings and configuration it stores. During the handshake checkErrors either lets the socket go
// on or records a reason in why; encrypted then makes the final check and emits accepted, or
// failed through refuse. A handshake that the socket itself ends emits nothing here: failure()
// gives the reason.
TlsSession::TlsSession(QSslSocket *socket, QObject *parent)
    : QObject(parent)
    , socket(socket)
    , timer(new QTimer(this))
{
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [this] { refuse(TlsReason::timedOut(timeout)); });
    connect(socket, &QSslSocket::sslErrors, this, &TlsSession::checkErrors);
    connect(socket, &QSslSocket::encrypted, this, &TlsSession::encrypted);
    connect(socket, &QSslSocket::disconnected, timer, &QTimer::stop);
}

bool TlsSession::prepare(const TlsSettings &settings, QString *reason)
{
    current = settings;
    QList<TlsSettings::Problem> problems;
    if (!settings.load(&material, &problems)) {
        QStringList texts;
        for (const TlsSettings::Problem &p : std::as_const(problems))
            texts.append(p.text);
        *reason = TlsReason::settings(texts.join(QStringLiteral("; ")));
        return false;
    }
    // The configuration must be on the socket before the handshake starts; if loading failed, the
    // socket keeps its former one.
    socket->setSslConfiguration(TlsSettings::configuration(material));
    return true;
}

void TlsSession::connectToHost(const QString &host, quint16 port, int timeoutMs)
{
    // The results of an earlier attempt go first, since failure() would otherwise return the old
    // reason.
    why.clear();
    acceptedSummary.clear();
    acceptedProtocol.clear();
    acceptedNow = false;
    expected = current.expectedName(host);
    timeout = timeoutMs;
    // Started before the connection, the timer covers the TCP connect as well as the handshake.
    timer->start(timeoutMs);
    // The expected name is passed apart from the host, so the address dialled may differ from the
    // name the certificate must carry.
    socket->connectToHostEncrypted(
        host, port, expected, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
}

void TlsSession::stop()
{
    timer->stop();
    acceptedNow = false;
}

QSslCertificate TlsSession::certificate() const { return socket->peerCertificate(); }

QString TlsSession::failure() const
{
    // A reason recorded here is more exact than the socket's error, which only says that the
    // handshake failed.
    if (!why.isEmpty())
        return why;
    const bool clientCertificate = !material.chain.isEmpty();
    switch (socket->error()) {
    case QAbstractSocket::UnknownSocketError:
        // The socket has reported no error. An empty string, here and at the end, means there is
        // no TLS reason to give.
        return QString();
    case QAbstractSocket::RemoteHostClosedError:
        return TlsReason::closedDuringHandshake(clientCertificate);
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
        return TlsReason::handshakeFailed(socket->errorString(), clientCertificate);
    default:
        break;
    }
    return QString();
}

void TlsSession::checkErrors(const QList<QSslError> &errors)
{
    const QSslCertificate leaf = socket->peerCertificate();
    if (current.pinned()) {
        // A pin stands for the whole chain and name check: the errors of this very
        // certificate are set aside, none other.
        if (TlsSettings::pinMatches(material.pins, leaf)) {
            // Only the errors in this list are ignored, so the handshake goes on; returning
            // without this call makes the socket drop the connection.
            socket->ignoreSslErrors(errors);
            return;
        }
        why = TlsReason::pinMismatch(leaf);
        return;
    }
    // The library's name match is set aside for the one checked here, after the chain.
    QList<QSslError> nameErrors;
    QList<QSslError> others;
    for (const QSslError &e : errors)
        (e.error() == QSslError::HostNameMismatch ? nameErrors : others).append(e);
    // The name is checked even if the library raised no name error, so one message can report both
    // a bad chain and a wrong name.
    const TlsHostName::Verdict name = TlsHostName::check(leaf, expected);
    if (others.isEmpty() && name.matches) {
        socket->ignoreSslErrors(nameErrors);
        return;
    }
    QStringList parts;
    if (!name.matches)
        parts.append(TlsReason::nameMismatch(leaf, expected, name.detail));
    if (!others.isEmpty())
        parts.append(TlsReason::certificateErrors(others, leaf, expected));
    why = parts.join(QStringLiteral("; "));
}

void TlsSession::encrypted()
{
    // A chain without errors never passes through checkErrors, so the pins and the name are
    // checked here in any case.
    const QSslCertificate leaf = socket->peerCertificate();
    // A chain that verifies is not enough when pins name the certificates to accept.
    if (current.pinned() && !TlsSettings::pinMatches(material.pins, leaf)) {
        refuse(TlsReason::pinMismatch(leaf));
        return;
    }
    // The library may have taken a name the rules here do not; a pin stands for the names.
    const TlsHostName::Verdict name = current.pinned() ? TlsHostName::Verdict { true, false, {} }
                                                       : TlsHostName::check(leaf, expected);
    if (!name.matches) {
        refuse(TlsReason::nameMismatch(leaf, expected, name.detail));
        return;
    }
    // The timer runs until the certificate is accepted, and the state is filled in before the
    // signal so that listeners can read it.
    timer->stop();
    acceptedNow = true;
    const QSslCipher cipher = socket->sessionCipher();
    acceptedProtocol = cipher.protocolString();
    acceptedSummary = TlsReason::summary(leaf, acceptedProtocol);
    if (name.byCommonName)
        acceptedSummary += TlsReason::commonNameOnly(leaf);
    emit accepted();
}

void TlsSession::refuse(const QString &reason)
{
    timer->stop();
    acceptedNow = false;
    // The reason is stored before the signal, so failure() gives a listener the same text.
    why = reason;
    emit failed(reason);
}
