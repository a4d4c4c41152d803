// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

/*
 * Wire format. Every line is bytes ended by one line feed (LF).
 *
 *   server -> node   <n>                     the challenge, on every accepted connection
 *   node -> server   <NAME> <KEY>
 *   server -> node   System>NAME Ok:         key accepted, NAME now routes to this connection
 *   then, both ways:
 *                    <from>><to> <message>   from, to: NODE or NODE.CHANNEL
 *
 * The handshake and its limits are written out in serverhandshake.cpp, the routing and
 * its back-pressure in serverrouting.cpp. A line longer than 1 MiB closes its connection.
 *
 * Bounds: at most 128 connections in their handshake (8 from one address, 96 from the
 * addresses that sent wrong keys lately); beyond that one of them is closed to make room,
 * so the rest of the 512 connections stays for confirmed nodes. At most 8 key lines a
 * second are refused; further ones wait, those from addresses refused least first.
 * While more than 8 MiB wait for a node, the nodes writing to it are not read; it is
 * dropped only when it has taken nothing for 5 s. Idle connections are probed with
 * TCP keep-alive, so a node that vanished frees its name within about 40 s.
 *
 * This file holds the server's life: listening, accepting, dropping, and its log budget.
 */

#include "velmserver.h"

#include "serverlog.h"
#include "velmconnection.h"
#include "velmlistener.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QRandomGenerator>
#include <QSslCipher>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

#include <climits>

#include <sys/resource.h>

using serverlog::seconds;
using serverlog::shown;

VelmServer::VelmServer(QObject *parent)
    : QObject(parent)
    , listener(new VelmListener(this))
    , keyTimer(new QTimer(this))
    , stallTimer(new QTimer(this))
    , logTimer(new QTimer(this))
{
    clock.start();
    connect(listener, &VelmListener::accepted, this, &VelmServer::acceptConnection);
    connect(listener, &VelmListener::exhausted, this, &VelmServer::acceptFailed);
    keyTimer->setSingleShot(true);
    connect(keyTimer, &QTimer::timeout, this, &VelmServer::checkWaitingKeys);
    connect(stallTimer, &QTimer::timeout, this, &VelmServer::checkStalled);
    logTimer->setInterval(1000);
    connect(logTimer, &QTimer::timeout, this, &VelmServer::flushLeftOut);
}

VelmServer::~VelmServer()
{
    listener->close();
    // Sockets report their disconnection while they are destroyed; by then this
    // object must no longer hear it.
    const QList<VelmConnection *> open = connections;
    connections.clear();
    unconfirmed.clear();
    waitingKeys.clear();
    waitingRefusals.clear();
    congestedNodes.clear();
    nodes.clear();
    for (VelmConnection *c : open) {
        c->disconnect(this);
        delete c;
    }
}

void VelmServer::setKeyDir(const QString &dir) { keyDir = dir; }

void VelmServer::setLimits(const Limits &newLimits)
{
    limits = newLimits;
    keyCache.setMaxBytes(limits.keyCacheBytes);
}

bool VelmServer::listen(const QHostAddress &address, quint16 port)
{
    if (!listener->listen(address, port)) {
        report(Log::Listening,
            QStringLiteral("cannot listen on %1:%2: %3")
                .arg(address.toString())
                .arg(port)
                .arg(listener->errorString()));
        return false;
    }
    report(Log::Listening,
        QStringLiteral("listening on %1:%2, keys in %3")
            .arg(listener->serverAddress().toString())
            .arg(listener->serverPort())
            .arg(QDir(keyDir).absolutePath()));

    // Room for every connection allowed with its spare descriptor, the listener and a key
    // file being read, as far as the hard limit lets the soft one rise.
    rlimit files {};
    const rlim_t wanted = 2 * rlim_t(qMax(0, limits.maxConnections)) + 32;
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < wanted) {
        files.rlim_cur = files.rlim_max == RLIM_INFINITY ? wanted : qMin(wanted, files.rlim_max);
        setrlimit(RLIMIT_NOFILE, &files);
    }
    warnBlankKeys();
    return true;
}

quint16 VelmServer::serverPort() const { return listener->serverPort(); }

void VelmServer::close()
{
    if (listener->isListening()) {
        listener->close();
        report(Log::Listening, QStringLiteral("stopped listening"));
    }
    const QList<VelmConnection *> open = connections;
    for (VelmConnection *c : open)
        c->close();
}

void VelmServer::warnBlankKeys()
{
    // Read here, the files are kept for the handshakes too.
    const QFileInfoList files = QDir(keyDir).entryInfoList(
        { QStringLiteral("*.key") }, QDir::Files | QDir::Readable, QDir::Name);
    for (const QFileInfo &info : files) {
        const QString path = QDir::cleanPath(info.absoluteFilePath());
        bool missing = false;
        QString reason;
        const KeyCache::Keys *keys = keyCache.keys(path, &missing, &reason);
        if (keys && keys->blank > 0) {
            report(Log::Listening,
                QStringLiteral("warning: key file [%1] holds %2 blank line(s); a blank key "
                               "never matches")
                    .arg(path)
                    .arg(keys->blank));
        }
    }
}

void VelmServer::acceptConnection(qintptr descriptor)
{
    QTcpSocket *socket = transport.open(descriptor, this);
    if (!socket)
        return;
    if (!admit(socket)) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    auto *c = new VelmConnection(socket, ++lastNumber, this);
    connections.append(c);
    unconfirmed.append(c);
    connect(c, &VelmConnection::lineReceived, this, &VelmServer::handleLine);
    connect(c, &VelmConnection::closed, this, &VelmServer::dropped);
    connect(c, &VelmConnection::progress, this, &VelmServer::relieve);
    connect(c, &VelmConnection::overlong, this, [this](VelmConnection *c) {
        report(Log::Overlong,
            QStringLiteral("%1: line longer than %2 bytes, closing")
                .arg(c->label())
                .arg(VelmConnection::maxLine));
        c->abort();
    });
    c->challenge = QRandomGenerator::global()->generate() & 0x7fffffffu;
    report(Log::Connection, QStringLiteral("%1: connection from %2").arg(c->label(), c->peer()));
    if (!c->setKeepAlive(limits.keepAliveSeconds)) {
        report(Log::KeepAlive,
            QStringLiteral("%1: keep-alive not set: %2").arg(c->label(), qt_error_string()));
    }
    if (transport.isSecure())
        watchTls(c, socket);
    // The TLS handshake counts against the same time as the key line.
    QTimer::singleShot(limits.handshakeTimeoutMs, c, [this, c, socket] {
        if (c->stage != VelmConnection::Stage::AwaitingKey
            && c->stage != VelmConnection::Stage::Waiting)
            return;
        const auto *secure = qobject_cast<QSslSocket *>(socket);
        report(Log::Timeout,
            secure && !secure->isEncrypted()
                ? QStringLiteral("%1: refused: TLS handshake from %2 not finished within %3, "
                                 "closing")
                      .arg(c->label(), c->peer(), seconds(limits.handshakeTimeoutMs))
                : QStringLiteral("%1: refused: no key line within %2, closing")
                      .arg(c->label(), seconds(limits.handshakeTimeoutMs)));
        c->abort();
    });
    c->sendLine(QByteArray::number(c->challenge));
}

void VelmServer::watchTls(VelmConnection *connection, QTcpSocket *socket)
{
    auto *secure = qobject_cast<QSslSocket *>(socket);
    if (!secure)
        return;
    connect(secure, &QSslSocket::encrypted, connection, [this, connection, secure] {
        const QSslCertificate client = secure->peerCertificate();
        report(Log::Tls,
            QStringLiteral("%1: TLS from %2 (%3)%4")
                .arg(connection->label(), connection->peer(),
                    secure->sessionCipher().protocolString(),
                    client.isNull() ? QString()
                                    : QStringLiteral(", client certificate %1")
                                          .arg(shown(client.subjectDisplayName().toUtf8()))));
    });
    connect(secure, &QSslSocket::errorOccurred, connection,
        [this, connection, secure](QAbstractSocket::SocketError error) {
            if (secure->isEncrypted() || error == QAbstractSocket::RemoteHostClosedError)
                return;
            report(Log::Tls,
                QStringLiteral("%1: TLS handshake from %2 failed: %3, closing")
                    .arg(connection->label(), connection->peer(),
                        shown(secure->errorString().toUtf8())));
        });
}

void VelmServer::acceptFailed(const QString &reason)
{
    report(Log::OutOfDescriptors,
        QStringLiteral("cannot accept connections (%1), pausing for %2")
            .arg(reason, seconds(listener->pause())));
}

void VelmServer::dropped(VelmConnection *connection)
{
    connections.removeOne(connection);
    unconfirmed.removeOne(connection);
    waitingKeys.removeOne(connection);
    waitingRefusals.removeOne(connection);
    if (connection->congested) {
        connection->congested = false;
        congestedNodes.removeOne(connection);
        // Its senders go on; the lines they held for it find no node now.
        const QList<VelmConnection *> waiters = std::exchange(connection->waiters, {});
        for (VelmConnection *sender : waiters) {
            sender->waitingFor = nullptr;
            if (sender == connection)
                continue;
            QPointer<VelmConnection> alive(sender);
            QTimer::singleShot(0, this, [this, alive] {
                if (alive)
                    resumeSender(alive);
            });
        }
    }
    for (VelmConnection *target : std::as_const(congestedNodes))
        target->waiters.removeOne(connection);
    if (!connection->name.isEmpty() && nodes.value(connection->name) == connection)
        nodes.remove(connection->name);
    report(Log::Disconnected, QStringLiteral("%1: disconnected").arg(connection->label()));
    connection->deleteLater();
}

void VelmServer::report(Log kind, const QString &text)
{
    // Refusals at the door come in floods: one line a second. Routed lines, when asked
    // for, are all written; the writer drops them if its reader cannot keep up.
    const bool door = kind == Log::TooManyConnections || kind == Log::OutOfDescriptors;
    const int budget = kind == Log::Routed ? INT_MAX : door ? 1 : qMax(1, limits.logRate);
    LogBudget &log = logBudgets[int(kind)];
    if (!log.window.isValid() || log.window.hasExpired(1000)) {
        log.window.start();
        log.used = 0;
    }
    if (log.used >= budget) {
        ++log.leftOut;
        log.lastLeftOut = text;
        if (!logTimer->isActive())
            logTimer->start();
        return;
    }
    ++log.used;
    if (log.leftOut > 0)
        emit logLine(text + QStringLiteral(" (and %1 more like it left out)").arg(log.leftOut));
    else
        emit logLine(text);
    log.leftOut = 0;
    log.lastLeftOut.clear();
}

void VelmServer::flushLeftOut()
{
    bool pending = false;
    for (LogBudget &log : logBudgets) {
        if (log.leftOut == 0)
            continue;
        if (!log.window.hasExpired(1000)) {
            pending = true;
            continue;
        }
        // No line of that kind came since: the last one left out stands for them all.
        const int more = log.leftOut - 1;
        const QString text = std::exchange(log.lastLeftOut, QString());
        log.leftOut = 0;
        log.window.start();
        log.used = 1;
        emit logLine(
            more > 0 ? text + QStringLiteral(" (and %1 more like it left out)").arg(more) : text);
    }
    if (!pending)
        logTimer->stop();
}
