#include "velmtransport.h"

#include <QTcpSocket>

VelmTransport::VelmTransport(QObject *parent)
    : QObject(parent)
    , tcpSocket(createSocket(this))
{
    connect(tcpSocket, &QTcpSocket::connected, this, &VelmTransport::connected);
}

QTcpSocket *VelmTransport::createSocket(QObject *parent) { return new QTcpSocket(parent); }

void VelmTransport::connectToHost(const QString &host, quint16 port)
{
    tcpSocket->connectToHost(host, port, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
}

void VelmTransport::connected()
{
    // Answers go out as they are made; a peer that delays its ACKs would otherwise hold
    // every small answer back for its timer.
    tcpSocket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    emit ready();
}
