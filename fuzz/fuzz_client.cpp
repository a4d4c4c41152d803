// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

// The link's receiving side over a real loopback connection: an in-process server
// socket accepts the client's connection and writes the input to it in chunks of
// fuzzer-chosen sizes, each read by the client on its own.
//
// Input: one mode byte, then chunks of [size byte][size % 64 + 1 bytes].
//   mode & 3: 0 the input starts the handshake itself, 1 the harness sends the number
//             first, 2 the number and the confirmation (the input then runs in Connected)
//   mode & 4: a listener is connected to vlog, so the received-line echo is built
//   mode & 8: the key file is missing
#include "fuzzsupport.h"
#include "velmlink.h"

#include <QCoreApplication>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <memory>

namespace {
QTemporaryDir *dir = nullptr;
QTcpServer *server = nullptr;
VelmLink *link = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    silenceDebugOutput();
    static int argc = 1;
    static char arg0[] = "fuzz_client";
    static char *argv[] = { arg0, nullptr };
    // Never destroyed: the process ends with the fuzzer, and nothing is torn down half-way.
    new QCoreApplication(argc, argv);

    dir = new QTemporaryDir;
    QFile key(dir->filePath(QStringLiteral("fuzz.key")));
    key.open(QIODevice::WriteOnly);
    key.write("first\n  second  key \n\nfourth\n");
    key.close();

    server = new QTcpServer;
    if (!server->listen(QHostAddress::LocalHost, 0))
        std::abort();
    link = new VelmLink;
    link->setNodeName(QStringLiteral("tesvar"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const int mode = data[0];
    const bool keyMissing = mode & 8;
    link->setKeyFile(dir->filePath(QLatin1String(keyMissing ? "missing.key" : "fuzz.key")));

    QMetaObject::Connection echo;
    if (mode & 4)
        echo = QObject::connect(
            link, &VelmLink::vlog, link, [](const QString &msg) { Q_UNUSED(msg); });

    link->connectToHost(QStringLiteral("127.0.0.1"), QString::number(server->serverPort()));
    FUZZ_CHECK(pumpUntil([] { return server->hasPendingConnections(); }));
    QTcpSocket *peer = server->nextPendingConnection();
    // Shared with the handler, which lives as long as the peer socket.
    const auto received = std::make_shared<QByteArray>();
    QByteArray &got = *received;
    QObject::connect(
        peer, &QTcpSocket::readyRead, peer, [peer, received] { *received += peer->readAll(); });
    pumpBriefly();
    // The node says nothing before the server's first line.
    FUZZ_CHECK(got.isEmpty());

    bool lineFeedSent = false;
    const int preset = mode & 3;
    if (preset >= 1) {
        peer->write("5\n");
        lineFeedSent = true;
        if (keyMissing) {
            pumpBriefly();
            FUZZ_CHECK(got.isEmpty());
        } else {
            FUZZ_CHECK(pumpUntil([&] { return got.contains('\n'); }));
            // 5 mod 4 selects the second line, simplified.
            FUZZ_CHECK(got == "tesvar second key\n");
        }
        got.clear();
    }
    if (preset >= 2) {
        peer->write("System>tesvar Ok:\n");
        FUZZ_CHECK(pumpUntil([] { return link->isConnected(); }));
    }

    size_t pos = 1;
    while (pos < size && peer->state() == QAbstractSocket::ConnectedState) {
        const size_t n = std::min<size_t>(data[pos] % 64 + 1, size - pos - 1);
        ++pos;
        const QByteArray chunk(reinterpret_cast<const char *>(data + pos), qsizetype(n));
        pos += n;
        if (chunk.isEmpty())
            break;
        lineFeedSent = lineFeedSent || chunk.contains('\n');
        peer->write(chunk);
        peer->flush();
        pumpBriefly(2);
    }
    pumpBriefly();
    if (!lineFeedSent)
        FUZZ_CHECK(got.isEmpty());

    peer->abort();
    delete peer;
    FUZZ_CHECK(pumpUntil([] { return !link->isConnected(); }));
    pumpBriefly();
    if (echo)
        QObject::disconnect(echo);
    return 0;
}
