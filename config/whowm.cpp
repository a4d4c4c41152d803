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
    // Bound before the application object existed, the socket got no read notifier, so a reply
    // arriving outside waitForReadyRead() would never be reported.
    if (boundBeforeEventLoop && QAbstractEventDispatcher::instance()) {
        boundBeforeEventLoop = false;
        renewSocketEngine();
    }
    const QByteArray request = name.toLatin1();
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &interface : interfaces) {
        const QList<QNetworkAddressEntry> entries = interface.addressEntries();
        for (const QNetworkAddressEntry &entry : entries) {
            if (entry.ip().protocol() != QAbstractSocket::IPv4Protocol)
                continue;
            // Entries are not filtered: a down or loopback entry may still reach a responder.
            // A failed send leaves its error in the socket engine, and the timed-out wait that
            // follows would then close the socket.
            if (socket.writeDatagram(request, entry.broadcast(), quint16(port)) < 0)
                renewSocketEngine();
            socket.waitForReadyRead(100);
        }
    }
}

// Hands a duplicate of the bound descriptor to a fresh socket engine: same socket, same port,
// queued datagrams kept.
void WhoWM::renewSocketEngine()
{
#ifdef Q_OS_UNIX
    const int fd = ::dup(int(socket.socketDescriptor()));
    if (fd >= 0)
        socket.setSocketDescriptor(fd, QAbstractSocket::BoundState);
#endif
}

void WhoWM::readPendingDatagrams()
{
    while (socket.hasPendingDatagrams()) {
        datagram.resize(int(socket.pendingDatagramSize()));
        socket.readDatagram(datagram.data(), datagram.size());
        emit withMe();
    }
}
