#include "whowm.h"

#include <QAbstractEventDispatcher>
#include <QNetworkAddressEntry>
#include <QNetworkInterface>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

WhoWM::WhoWM(int port, const QString &name, QObject *parent)
    : QObject(parent)
    , port(port)
    , name(name)
{
    boundBeforeEventLoop = !QAbstractEventDispatcher::instance();
    socket.bind(QHostAddress::AnyIPv4, 0, QAbstractSocket::ShareAddress);
    connect(&socket, &QUdpSocket::readyRead, this, &WhoWM::readPendingDatagrams);
}

void WhoWM::probe()
{
#ifdef Q_OS_UNIX
    // Bound before the application object existed, the socket got no read notifier, so a reply
    // arriving outside waitForReadyRead() would never be reported. Hand a duplicate of the same
    // bound descriptor to a fresh socket engine, which gets its notifier now.
    if (boundBeforeEventLoop && QAbstractEventDispatcher::instance()) {
        boundBeforeEventLoop = false;
        const int fd = ::dup(int(socket.socketDescriptor()));
        if (fd >= 0)
            socket.setSocketDescriptor(fd, QAbstractSocket::BoundState);
    }
#endif
    const QByteArray request = name.toLatin1();
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &interface : interfaces) {
        const QList<QNetworkAddressEntry> entries = interface.addressEntries();
        for (const QNetworkAddressEntry &entry : entries) {
            if (entry.ip().protocol() != QAbstractSocket::IPv4Protocol)
                continue;
            // Entries are not filtered: a down or loopback entry may still reach a responder.
            socket.writeDatagram(request, entry.broadcast(), quint16(port));
            socket.waitForReadyRead(100);
        }
    }
}

void WhoWM::readPendingDatagrams()
{
    while (socket.hasPendingDatagrams()) {
        datagram.resize(int(socket.pendingDatagramSize()));
        socket.readDatagram(datagram.data(), datagram.size());
        emit withMe();
    }
}
