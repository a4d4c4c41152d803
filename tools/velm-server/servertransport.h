// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include "servertls.h"

#include <QtGlobal>

class QObject;
class QTcpSocket;

// The byte stream the server speaks over with each node. A socket for an accepted
// connection is made here and nowhere else, so a transport with a handshake of its own (a
// QSslSocket is a QTcpSocket, and holds what is written until its handshake is done) drops
// in without touching the handshake or the routing.
class ServerTransport
{
public:
    // A socket on the accepted descriptor, or null when it cannot take it; the descriptor
    // is closed then.
    // With TLS on, the socket is a QSslSocket whose server handshake has begun.
    QTcpSocket *open(qintptr descriptor, QObject *parent) const;

    // For connections accepted afterwards.
    void setTls(const ServerTls &settings) { tls = settings; }
    bool isSecure() const { return tls.isEnabled(); }

private:
    ServerTls tls;
};
