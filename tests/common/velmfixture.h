// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include "linkfixture.h"
#include "velm.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

// The client's form is private; tests reach its widgets by object name, as a user would.
inline QLineEdit *velmField(Velm &v, const char *objectName)
{
    return v.findChild<QLineEdit *>(QLatin1String(objectName));
}

inline QLabel *velmStatus(Velm &v) { return v.findChild<QLabel *>(QStringLiteral("statusL")); }

inline QPushButton *velmButton(Velm &v)
{
    return v.findChild<QPushButton *>(QStringLiteral("connectB"));
}

inline void pointVelmAt(Velm &v, quint16 port, const QString &name = QStringLiteral("tesvar"),
    const QString &keyFile = QStringLiteral("tesvar.key"))
{
    velmField(v, "nameOnVelmLE")->setText(name);
    velmField(v, "keyFileLE")->setText(keyFile);
    velmField(v, "hostLE")->setText(QStringLiteral("127.0.0.1"));
    velmField(v, "portLE")->setText(QString::number(port));
}

// The panel's connect, then the link's handshake against the bare peer.
inline bool bringUpVelm(Velm &v, LinePeer &peer)
{
    v.connectToVelm();
    return finishHandshake(*v.link(), peer) && v.isConnected();
}
