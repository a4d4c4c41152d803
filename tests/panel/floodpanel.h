// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

// The panel pointed at a FloodPeer as the node the peer expects, its log view open or closed,
// and connected: the handshake is done when this returns true.
#include "floodpeer.h"
#include "velm.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>

inline bool bringUpPanel(Velm &v, const FloodPeer &peer, bool viewOpen)
{
    const QString node = QString::fromStdString(peer.nodeName());
    v.setNodeName(node);
    v.setKeyFile(node + QStringLiteral(".key"));
    v.setHost(QStringLiteral("127.0.0.1"));
    v.setPort(QString::number(peer.port()));
    v.show();
    v.findChild<QCheckBox *>(QStringLiteral("showLogCB"))->setChecked(viewOpen);
    v.connectToVelm();
    QElapsedTimer t;
    t.start();
    while (!v.isConnected() && t.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return v.isConnected();
}
