#include "whowm.h"

WhoWM::WhoWM(int port, const QString &name, QObject *parent)
    : QObject(parent)
    , port(port)
    , name(name)
{
    socket.bind(QHostAddress::AnyIPv4, 0, QAbstractSocket::ShareAddress);
    connect(&socket, &QUdpSocket::readyRead, this, &WhoWM::readPendingDatagrams);
}

void WhoWM::probe()
{
    // Filled in with the broadcast probe.
}

void WhoWM::readPendingDatagrams()
{
    while (socket.hasPendingDatagrams()) {
        datagram.resize(int(socket.pendingDatagramSize()));
        socket.readDatagram(datagram.data(), datagram.size());
        emit withMe();
    }
}
