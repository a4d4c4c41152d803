// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QHostAddress>
#include <QTcpSocket>

// A port on 127.0.0.1 where every connection is refused. A socket is bound to it for the rest
// of the process and never listens, so no test running beside this one can take the port:
// a port that was merely free a moment ago may be listened on by another test by the time the
// connection is tried.
inline quint16 refusingPort()
{
    static QTcpSocket *const holder = [] {
        auto *s = new QTcpSocket;
        s->bind(QHostAddress::LocalHost, 0);
        return s;
    }();
    return holder->localPort();
}
