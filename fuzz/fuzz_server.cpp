// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

// The stand-in server fed a node's lines over loopback. A second, well-behaved node
// (peer2) stays connected throughout; every line routed to it must come from the
// fuzzed node's own name, and it must never be cut off.
//
// Input: one mode byte, then chunks of [size byte][size % 64 + 1 bytes].
//   mode & 1: the harness performs the key handshake as "fuzznode" first
//   mode & 2: the node's connection is aborted at the end instead of closed
#include "fuzzsupport.h"
#include "velmserver.h"

#include <QFile>
#include <QTcpSocket>
#include <QTemporaryDir>

namespace {
QTemporaryDir *dir = nullptr;
VelmServer *server = nullptr;
QTcpSocket *peer2 = nullptr;
QByteArray peer2Bytes;
int dropped = 0;
int opened = 0;

void writeKey(const char *name, const QByteArray &keys)
{
    QFile f(dir->filePath(QLatin1String(name)));
    f.open(QIODevice::WriteOnly);
    f.write(keys);
    f.close();
}

// Reads the challenge line, answers with the key it selects, waits for the confirmation.
bool handshake(QTcpSocket *s, QByteArray &in, const QByteArray &name, const QList<QByteArray> &keys)
{
    if (!pumpUntil([&] { return in.contains('\n'); }))
        return false;
    const qsizetype lf = in.indexOf('\n');
    const quint32 n = in.left(lf).toUInt();
    in.remove(0, lf + 1);
    s->write(name + ' ' + keys.at(int(n % quint32(keys.size()))) + '\n');
    const QByteArray ok = "System>" + name + " Ok:\n";
    if (!pumpUntil([&] { return in.contains(ok); }))
        return false;
    in.remove(0, in.indexOf(ok) + ok.size());
    return true;
}

// Lines routed to peer2, checked for their sender's node name.
void checkPeer2Lines()
{
    qsizetype lf;
    while ((lf = peer2Bytes.indexOf('\n')) >= 0) {
        const QByteArray line = peer2Bytes.left(lf);
        peer2Bytes.remove(0, lf + 1);
        qsizetype b = 0;
        while (b < line.size()
            && (line[b] == ' ' || line[b] == '\t' || line[b] == '\r' || line[b] == '\v'
                || line[b] == '\f'))
            ++b;
        const qsizetype gt = line.indexOf('>', b);
        FUZZ_CHECK(gt >= 0);
        QByteArray from = line.mid(b, gt - b);
        const qsizetype dot = from.indexOf('.');
        if (dot >= 0)
            from.truncate(dot);
        FUZZ_CHECK(from == "fuzznode");
    }
}
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    silenceDebugOutput();
    static int argc = 1;
    static char arg0[] = "fuzz_server";
    static char *argv[] = { arg0, nullptr };
    // Never destroyed: the process ends with the fuzzer, and nothing is torn down half-way.
    new QCoreApplication(argc, argv);

    dir = new QTemporaryDir;
    writeKey("fuzznode.key", "k1\nk2\nk3\n");
    writeKey("peer2.key", "p\n");
    server = new VelmServer;
    server->setKeyDir(dir->path());
    // Every input is one connection from the same address, closed before the next: no
    // pause after a wrong key, so that each input ends at once.
    VelmServer::Limits limits;
    limits.wrongKeyDelayMs = 0;
    server->setLimits(limits);
    QObject::connect(server, &VelmServer::logLine, server, [](const QString &line) {
        if (line.endsWith(QLatin1String(": disconnected")))
            ++dropped;
    });
    if (!server->listen(QHostAddress::LocalHost, 0))
        std::abort();

    peer2 = new QTcpSocket;
    QObject::connect(peer2, &QTcpSocket::readyRead, peer2, [] { peer2Bytes += peer2->readAll(); });
    peer2->connectToHost(QHostAddress::LocalHost, server->serverPort());
    ++opened;
    if (!handshake(peer2, peer2Bytes, "peer2", { "p" }))
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const int mode = data[0];

    QTcpSocket node;
    QByteArray in;
    QObject::connect(&node, &QTcpSocket::readyRead, &node, [&] { in += node.readAll(); });
    node.connectToHost(QHostAddress::LocalHost, server->serverPort());
    ++opened;
    FUZZ_CHECK(pumpUntil([&] { return node.state() == QAbstractSocket::ConnectedState; }));
    if (mode & 1)
        FUZZ_CHECK(handshake(&node, in, "fuzznode", { "k1", "k2", "k3" }));

    size_t pos = 1;
    while (pos < size && node.state() == QAbstractSocket::ConnectedState) {
        const size_t n = std::min<size_t>(data[pos] % 64 + 1, size - pos - 1);
        ++pos;
        const QByteArray chunk(reinterpret_cast<const char *>(data + pos), qsizetype(n));
        pos += n;
        if (chunk.isEmpty())
            break;
        node.write(chunk);
        node.flush();
        pumpBriefly(2);
    }
    pumpBriefly();

    if (mode & 2)
        node.abort();
    else
        node.disconnectFromHost();
    // Every connection the server accepted is reported dropped once, so the name is free again.
    FUZZ_CHECK(pumpUntil([] { return dropped == opened - 1; }));
    checkPeer2Lines();
    FUZZ_CHECK(peer2->state() == QAbstractSocket::ConnectedState);
    return 0;
}
