#include "servertransport.h"

#include <QTcpSocket>

#include <unistd.h>

QTcpSocket *ServerTransport::open(qintptr descriptor, QObject *parent) const
{
    auto *socket = new QTcpSocket(parent);
    if (!socket->setSocketDescriptor(descriptor)) {
        ::close(int(descriptor));
        delete socket;
        return nullptr;
    }
    return socket;
}
