// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "servertransport.h"

#include <QSslSocket>

#include <unistd.h>

// Wraps an accepted descriptor in a TLS or plain socket owned by parent, closing the descriptor
// itself if the socket does not take it over.
QTcpSocket *ServerTransport::open(qintptr descriptor, QObject *parent) const
{
    if (tls.isEnabled()) {
        auto *secure = new QSslSocket(parent);
        if (!secure->setSocketDescriptor(descriptor)) {
            ::close(int(descriptor));
            delete secure;
            return nullptr;
        }
        // The configuration has to be in place before the handshake starts, which uses its
        // certificate and key.
        secure->setSslConfiguration(tls.configuration());
        secure->startServerEncryption();
        return secure;
    }
    auto *socket = new QTcpSocket(parent);
    if (!socket->setSocketDescriptor(descriptor)) {
        ::close(int(descriptor));
        delete socket;
        return nullptr;
    }
    return socket;
}
