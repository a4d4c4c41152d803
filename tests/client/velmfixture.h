#pragma once

#include "linepeer.h"
#include "velm.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

// The client's form is private; tests reach its widgets by object name, as a user would.
inline QLineEdit *velmField(Velm &v, const char *objectName)
{
    return v.findChild<QLineEdit *>(QLatin1String(objectName));
}

inline QLabel *velmStatus(Velm &v)
{
    return v.findChild<QLabel *>(QStringLiteral("statusL"));
}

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

inline bool writeTextFile(const QString &name, const QByteArray &bytes)
{
    QFile f(name);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Handshake against the bare peer (number 0, then the confirmation); on success the peer's
// record of received bytes is cleared, so a test sees only what follows.
inline bool bringUpVelm(Velm &v, LinePeer &peer, const QByteArray &name = "tesvar")
{
    v.connectToVelm();
    if (!peer.waitForClient())
        return false;
    peer.send("0\n");
    if (!peer.waitForLines(1))
        return false;
    peer.send("System>" + name + " Ok:\n");
    if (!QTest::qWaitFor([&v] { return v.isConnected(); }, 5000))
        return false;
    peer.received.clear();
    return true;
}
