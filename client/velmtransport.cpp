// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "velmtransport.h"

#include "tlssession.h"

#include <QSslSocket>

VelmTransport::VelmTransport(QObject *parent)
    : QObject(parent)
    , sslSocket(createSocket(this))
    , session(new TlsSession(sslSocket, this))
{
    connect(sslSocket, &QTcpSocket::connected, this, &VelmTransport::connected);
    connect(sslSocket, &QTcpSocket::disconnected, this, [this] { readyNow = false; });
    connect(session, &TlsSession::accepted, this, [this] {
        readyNow = true;
        emit ready();
    });
    connect(session, &TlsSession::failed, this, &VelmTransport::failed);
}

// In plain mode a QSslSocket reads and writes through to its TCP socket.
QSslSocket *VelmTransport::createSocket(QObject *parent) { return new QSslSocket(parent); }

QTcpSocket *VelmTransport::socket() const { return sslSocket; }

bool VelmTransport::connectToHost(
    const QString &host, quint16 port, int handshakeTimeoutMs, QString *why)
{
    readyNow = false;
    session->stop();
    secure = tls.enabled;
    if (!secure) {
        sslSocket->connectToHost(host, port, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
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
    sslSocket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    if (secure)
        return; // ready once the handshake is done and the certificate accepted
    readyNow = true;
    emit ready();
}
