// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QStringList>
#include <QTcpServer>

// A bare server end on loopback for the secure link: it speaks TLS with the certificate it is
// given (or, with tls off, sends raw bytes, as a plain port or a broken peer would), sends the
// challenge once its handshake is done, and keeps every byte the node sent after it, so that
// a test sees that no key line ever reached it.
class TlsPeer
{
public:
    bool tls = true;
    // Sent once the TLS handshake is done (or at once, with tls off).
    QByteArray greeting = QByteArrayLiteral("12345\n");
    QByteArray received;
    int accepted = 0;
    int encrypted = 0;
    QStringList errors;

    // certFile may hold a chain: the server's certificate first.
    bool setIdentity(const QString &certFile, const QString &keyFile)
    {
        const QList<QSslCertificate> chain = QSslCertificate::fromPath(certFile);
        QFile f(keyFile);
        if (chain.isEmpty() || !f.open(QIODevice::ReadOnly))
            return false;
        const QSslKey key(f.readAll(), QSsl::Ec);
        if (key.isNull())
            return false;
        conf = QSslConfiguration::defaultConfiguration();
        conf.setLocalCertificateChain(chain);
        conf.setPrivateKey(key);
        conf.setPeerVerifyMode(QSslSocket::VerifyNone);
        return true;
    }
    // Demands a client certificate signed by the authority in caFile.
    void demandClientCertificate(const QString &caFile)
    {
        conf.setCaCertificates(QSslCertificate::fromPath(caFile));
        conf.setPeerVerifyMode(QSslSocket::VerifyPeer);
    }

    bool start()
    {
        if (!tls) {
            QObject::connect(&plain, &QTcpServer::newConnection, &plain, [this] {
                while (QTcpSocket *socket = plain.nextPendingConnection()) {
                    ++accepted;
                    watch(socket);
                    socket->write(greeting);
                }
            });
            return plain.listen(QHostAddress::LocalHost, 0);
        }
        secure.setSslConfiguration(conf);
        // Told as soon as the handshake begins; what the node sends is kept from there.
        QObject::connect(
            &secure, &QSslServer::startedEncryptionHandshake, &secure, [this](QSslSocket *socket) {
                ++accepted;
                watch(socket);
                QObject::connect(socket, &QSslSocket::encrypted, socket, [this, socket] {
                    ++encrypted;
                    socket->write(greeting);
                });
            });
        QObject::connect(&secure, &QSslServer::errorOccurred, &secure,
            [this](QSslSocket *socket) { errors.append(socket->errorString()); });
        return secure.listen(QHostAddress::LocalHost, 0);
    }
    quint16 port() const { return tls ? secure.serverPort() : plain.serverPort(); }
    void sendToAll(const QByteArray &bytes)
    {
        for (const QPointer<QTcpSocket> &s : std::as_const(sockets)) {
            if (s)
                s->write(bytes);
        }
    }

private:
    void watch(QTcpSocket *socket)
    {
        sockets.append(socket);
        QObject::connect(socket, &QTcpSocket::readyRead, socket,
            [this, socket] { received += socket->readAll().left(1 << 20); });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

    QSslConfiguration conf;
    QList<QPointer<QTcpSocket>> sockets;
    QSslServer secure;
    QTcpServer plain;
};
