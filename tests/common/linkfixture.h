// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include "linepeer.h"
#include "velmlink.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

inline QByteArray threeKeys() { return QByteArrayLiteral("alpha\nbravo\ncharlie\n"); }

inline bool writeTextFile(const QString &name, const QByteArray &bytes)
{
    QFile f(name);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// The first argument of every recorded emission, as text.
inline QStringList messages(const QSignalSpy &spy)
{
    QStringList out;
    for (const QList<QVariant> &args : spy)
        out << args.at(0).toString();
    return out;
}

// A fresh working directory for one test, so key and history files never leak between tests.
class ScratchDir
{
public:
    ScratchDir()
        : previous(QDir::currentPath())
    {
        entered = dir.isValid() && QDir::setCurrent(dir.path());
    }
    ~ScratchDir() { QDir::setCurrent(previous); }
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;

    bool isValid() const { return entered; }
    QString path() const { return dir.path(); }

private:
    QTemporaryDir dir;
    QString previous;
    bool entered = false;
};

inline void startLink(VelmLink &link, const LinePeer &peer)
{
    link.connectToHost(QStringLiteral("127.0.0.1"), QString::number(peer.port()));
}

// The rest of the handshake once the client's connection is on its way to the peer: number 0,
// the key line, then the confirmation. On success the peer's record of received bytes is
// cleared, so a test sees only what follows.
inline bool finishHandshake(const VelmLink &link, LinePeer &peer)
{
    if (!peer.waitForClient())
        return false;
    peer.send("0\n");
    if (!peer.waitForLines(1))
        return false;
    peer.send("System>" + link.name().toUtf8() + " Ok:\n");
    if (!QTest::qWaitFor([&link] { return link.isConnected(); }, 5000))
        return false;
    peer.received.clear();
    return true;
}

inline bool bringUpLink(VelmLink &link, LinePeer &peer)
{
    startLink(link, peer);
    return finishHandshake(link, peer);
}

// One link pointed at a bare peer, named "tesvar", with the key file "tesvar.key" in the
// current directory.
struct LinkRig
{
    explicit LinkRig(
        const QByteArray &keys = threeKeys(), const QString &name = QStringLiteral("tesvar"))
    {
        keysWritten = keys.isNull() || writeTextFile(QStringLiteral("tesvar.key"), keys);
        link.setNodeName(name);
        link.setKeyFile(QStringLiteral("tesvar.key"));
    }

    void start() { startLink(link, peer); }
    // The TCP connection is open; no line has been sent to the client yet.
    bool open()
    {
        start();
        return peer.waitForClient();
    }
    bool bringUp() { return keysWritten && bringUpLink(link, peer); }

    LinePeer peer;
    VelmLink link;
    bool keysWritten = false;
};
