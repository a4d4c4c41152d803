#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QStringList>
#include <QTcpServer>

// A bare server end on loopback for the secure link: it speaks TLS with the certificate it is
// given (or, with tls off, sends raw bytes, as a plain port or a broken peer would), sends the
// challenge once its handshake is done, and keeps every byte the node sent after it, so that
// a test sees that no key line ever reached it.
class TlsPeer : public QTcpServer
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
    bool start() { return listen(QHostAddress::LocalHost, 0); }
    quint16 port() const { return serverPort(); }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        ++accepted;
        auto *socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        QObject::connect(socket, &QSslSocket::readyRead, socket,
            [this, socket] { received += socket->readAll().left(1 << 20); });
        QObject::connect(socket, &QSslSocket::errorOccurred, socket,
            [this, socket] { errors.append(socket->errorString()); });
        QObject::connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        if (!tls) {
            socket->write(greeting);
            return;
        }
        QObject::connect(socket, &QSslSocket::encrypted, socket, [this, socket] {
            ++encrypted;
            socket->write(greeting);
        });
        socket->setSslConfiguration(conf);
        socket->startServerEncryption();
    }

private:
    QSslConfiguration conf;
};
