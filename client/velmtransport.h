#pragma once

#include <QObject>
#include <QString>

class QTcpSocket;

// The byte stream a link speaks over. Its socket is made here and nowhere else: a transport
// with a handshake of its own (a QSslSocket is a QTcpSocket) drops in without touching the
// link, which reads and writes socket() and takes the connection as opened only at ready().
class VelmTransport : public QObject
{
    Q_OBJECT
public:
    explicit VelmTransport(QObject *parent = nullptr);

    // The same socket for every attempt, owned by the transport.
    QTcpSocket *socket() const { return tcpSocket; }
    // Starts an attempt; ready() follows, or the socket's errorOccurred.
    void connectToHost(const QString &host, quint16 port);

signals:
    // The connection may carry lines: a plain one as soon as it is connected, one with a
    // handshake of its own once that is done.
    void ready();

private:
    static QTcpSocket *createSocket(QObject *parent);
    void connected();

    QTcpSocket *tcpSocket = nullptr;
};
