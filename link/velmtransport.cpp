// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "velmtransport.h"

#include "tlssession.h"

#include <QSslSocket>

VelmTransport::VelmTransport(QObject *parent)
    : QObject(parent)
{
    createSocket(false);
}

// Between attempts only: the old socket is unconnected, but one of its own signals may be
// what started the new attempt, so it goes later, deaf from now on.
void VelmTransport::createSocket(bool withTls)
{
    QTcpSocket *old = tcp;
    if (session)
        session->disconnect(this);
    session = nullptr;
    if (withTls) {
        auto *ssl = new QSslSocket(this);
        session = new TlsSession(ssl, ssl);
        connect(session, &TlsSession::accepted, this, [this] {
            readyNow = true;
            emit ready();
        });
        connect(session, &TlsSession::failed, this, &VelmTransport::failed);
        tcp = ssl;
    } else {
        tcp = new QTcpSocket(this);
    }
    connect(tcp, &QTcpSocket::connected, this, &VelmTransport::connected);
    connect(tcp, &QTcpSocket::disconnected, this, [this] { readyNow = false; });
    if (old) {
        old->disconnect();
        old->abort();
        old->deleteLater();
    }
}

bool VelmTransport::connectToHost(
    const QString &host, quint16 port, int handshakeTimeoutMs, QString *why)
{
    readyNow = false;
    if (session)
        session->stop();
    if (!tls.unusable.isEmpty()) {
        *why = tls.unusable;
        return false;
    }
    secure = tls.enabled;
    if (secure != (session != nullptr)) {
        createSocket(secure);
        emit socketReplaced();
    }
    if (!secure) {
        tcp->connectToHost(host, port, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
        return true;
    }
    if (!session->prepare(tls, why))
        return false;
    session->connectToHost(host, port, handshakeTimeoutMs);
    return true;
}

QString VelmTransport::failure() const { return secure ? session->failure() : QString(); }

QString VelmTransport::security() const
{
    return secure && readyNow ? session->summary() : QString();
}

QString VelmTransport::protocol() const
{
    return secure && readyNow ? session->protocol() : QString();
}

void VelmTransport::connected()
{
    // Answers go out as they are made; a peer that delays its ACKs would otherwise hold
    // every small answer back for its timer.
    tcp->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    if (secure)
        return; // ready once the handshake is done and the certificate accepted
    readyNow = true;
    emit ready();
}
