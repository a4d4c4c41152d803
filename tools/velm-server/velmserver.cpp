/*
 * Wire format. Every line is bytes ended by one line feed (LF).
 *
 *   server -> node   <n>                     n: decimal, 0 .. 2^31-1, random per connection
 *   node -> server   <NAME> <KEY>            NAME: [A-Za-z0-9_-]{1,64}, not "System";
 *                                            KEY: the rest of the line, white space simplified
 *   server -> node   System>NAME Ok:         key accepted, NAME now routes to this connection
 *
 * The key must equal line (n mod count) of <keydir>/NAME.key, each line simplified,
 * count = number of lines (an empty line counts, but a blank key never matches). The
 * key line is compared as UTF-8; a key that fits Latin-1 is also taken as Latin-1
 * bytes, as older nodes send it. On a bad name, a missing, oversized or irregular key
 * file or a wrong key the server logs why and, the same time (1 s) after the key line
 * whatever the reason, closes the connection without a reply, ignoring what comes
 * meanwhile. A node whose key is right but whose name is taken is told, at that same
 * time, with the line "System>NAME Er: NAME is already connected". No key line within
 * the handshake time-out (10 s) closes too.
 *
 * After that, message lines in both directions:
 *
 *   <from>><to> <message>                    from, to: NODE or NODE.CHANNEL
 *
 * The address is the first white-space-separated item. A line whose sender node is
 * not the connection's own NAME is dropped (no node sends as another). A line to
 * NODE, with or without .CHANNEL, is written to NODE's connection byte for byte as
 * received, a carriage return before the LF included, followed by LF. Lines to
 * System (events), to nodes not connected, or without ">" in the address are logged
 * and dropped; for a node not connected the sender is told:
 *
 *   server -> node   System>NAME _Gone NODE
 *
 * A line longer than 1 MiB closes its connection.
 *
 * Bounds: at most 128 connections in their handshake (8 from one address); beyond
 * that the oldest of them, from the address holding most, is closed to make room, so
 * the rest of the 512 connections stays for confirmed nodes. At most 8 key lines a
 * second are refused; further ones wait, those from addresses refused least first.
 * While more than 8 MiB wait for a node, the nodes writing to it are not read; it is
 * dropped only when it has taken nothing for 5 s. Idle connections are probed with
 * TCP keep-alive, so a node that vanished frees its name within about 40 s.
 */

#include "velmserver.h"

#include "velmconnection.h"
#include "velmlistener.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>

#include <climits>
#include <cmath>

#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr int shownBytes = 160;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

QByteArray nodeOf(const QByteArray &address)
{
    const int dot = address.indexOf('.');
    return dot < 0 ? address : address.left(dot);
}

// A received line as it may appear in a log: quoted, cut short, control bytes escaped.
QString shown(const QByteArray &bytes)
{
    const bool cut = bytes.size() > shownBytes;
    const QString text = QString::fromUtf8(cut ? bytes.left(shownBytes) : bytes);
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\') + c;
        else if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    out += QLatin1Char('"');
    if (cut)
        out += QStringLiteral("... (%1 bytes)").arg(bytes.size());
    return out;
}

// Takes as long for a wrong key as for a right one of the same length.
bool sameKey(const QByteArray &a, const QByteArray &b)
{
    const qsizetype n = qMax(a.size(), b.size());
    unsigned diff = a.size() == b.size() ? 0u : 1u;
    for (qsizetype i = 0; i < n; ++i) {
        const uchar x = i < a.size() ? uchar(a.at(i)) : 0;
        const uchar y = i < b.size() ? uchar(b.at(i)) : 0;
        diff |= unsigned(x ^ y);
    }
    return diff == 0;
}

bool fitsLatin1(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() > 0xff)
            return false;
    }
    return true;
}

// Nodes write their key line as UTF-8; older ones wrote a key that fits Latin-1 as
// Latin-1 bytes, and are let in too.
bool keyMatches(const QByteArray &sent, const QString &expected)
{
    const bool asUtf8 = sameKey(sent, expected.toUtf8());
    const bool asLatin1 = fitsLatin1(expected) && sameKey(sent, expected.toLatin1());
    return asUtf8 || asLatin1;
}

QString seconds(int ms) { return QString::number(ms / 1000.0) + QStringLiteral(" s"); }

}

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

    // Room for every connection allowed, the listener and a key file being read, as far
    // as the hard limit lets the soft one rise.
    rlimit files {};
    const rlim_t wanted = rlim_t(qMax(0, limits.maxConnections)) + 32;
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
    auto *socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        ::close(int(descriptor));
        delete socket;
        return;
    }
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
    QTimer::singleShot(limits.handshakeTimeoutMs, c, [this, c] {
        if (c->stage != VelmConnection::Stage::AwaitingKey
            && c->stage != VelmConnection::Stage::Waiting)
            return;
        report(Log::Timeout,
            QStringLiteral("%1: refused: no key line within %2, closing")
                .arg(c->label(), seconds(limits.handshakeTimeoutMs)));
        c->abort();
    });
    c->sendLine(QByteArray::number(c->challenge));
}

bool VelmServer::admit(QTcpSocket *socket)
{
    const QHostAddress from = socket->peerAddress();
    int fromThere = 0;
    for (const VelmConnection *c : std::as_const(unconfirmed))
        fromThere += c->peerAddress() == from ? 1 : 0;
    // The oldest unconfirmed connection goes first: a crowd of silent ones cannot keep
    // a node that answers at once from getting in.
    if (fromThere >= limits.maxHandshakesPerAddress) {
        makeRoom(&from,
            QStringLiteral("%1 handshakes from %2 in progress")
                .arg(fromThere)
                .arg(from.toString()));
    } else if (unconfirmed.size() >= limits.maxHandshakes) {
        makeRoom(nullptr, QStringLiteral("%1 handshakes in progress").arg(unconfirmed.size()));
    }
    while (connections.size() >= limits.maxConnections) {
        if (!makeRoom(nullptr, QStringLiteral("%1 connections open").arg(connections.size()))) {
            report(Log::TooManyConnections,
                QStringLiteral("refused a connection from %1:%2: %3 connections open")
                    .arg(from.toString())
                    .arg(socket->peerPort())
                    .arg(connections.size()));
            return false;
        }
    }
    return true;
}

bool VelmServer::makeRoom(const QHostAddress *from, const QString &why)
{
    VelmConnection *oldest = nullptr;
    if (from) {
        for (VelmConnection *c : std::as_const(unconfirmed)) {
            if (c->peerAddress() == *from) {
                oldest = c;
                break;
            }
        }
    } else {
        // The address holding most; among its connections the oldest.
        QHash<QString, int> held;
        int most = 0;
        for (VelmConnection *c : std::as_const(unconfirmed)) {
            const int n = ++held[c->peerAddress().toString()];
            if (n > most) {
                most = n;
                oldest = nullptr;
            }
        }
        for (VelmConnection *c : std::as_const(unconfirmed)) {
            if (held.value(c->peerAddress().toString()) == most) {
                oldest = c;
                break;
            }
        }
    }
    if (!oldest)
        return false;
    report(Log::MadeRoom, QStringLiteral("%1: closed to make room: %2").arg(oldest->label(), why));
    oldest->abort();
    return true;
}

void VelmServer::acceptFailed(const QString &reason)
{
    report(Log::OutOfDescriptors,
        QStringLiteral("cannot accept connections (%1), pausing for %2")
            .arg(reason, seconds(listener->pause())));
}

void VelmServer::handleLine(VelmConnection *connection, const QByteArray &line)
{
    if (connection->stage == VelmConnection::Stage::AwaitingKey) {
        // Nothing more is read until the key is judged.
        connection->keyLine = line;
        connection->keyLineAt.start();
        connection->stage = VelmConnection::Stage::Waiting;
        connection->pauseReading();
        waitingKeys.append(connection);
        checkWaitingKeys();
    } else if (connection->stage == VelmConnection::Stage::Confirmed) {
        route(connection, line);
    }
}

double VelmServer::refusalScore(const QHostAddress &address)
{
    const auto found = refusalsByAddress.constFind(address.toString());
    if (found == refusalsByAddress.constEnd())
        return 0;
    return found->score * std::exp2(-double(clock.elapsed() - found->at) / 10000.0);
}

void VelmServer::checkWaitingKeys()
{
    while (!waitingKeys.isEmpty()) {
        const qint64 now = clock.elapsed();
        while (!recentRefusals.isEmpty() && now - recentRefusals.constFirst() >= 1000)
            recentRefusals.removeFirst();
        if (recentRefusals.size() >= limits.maxWrongKeysPerSecond) {
            // Not restarted by every newcomer, or a steady stream would keep it from firing.
            if (!keyTimer->isActive())
                keyTimer->start(int(qMax<qint64>(1, recentRefusals.constFirst() + 1000 - now)));
            return;
        }
        qsizetype best = 0;
        double bestScore = refusalScore(waitingKeys.constFirst()->peerAddress());
        for (qsizetype i = 1; i < waitingKeys.size() && bestScore > 0; ++i) {
            const double score = refusalScore(waitingKeys.at(i)->peerAddress());
            if (score < bestScore) {
                best = i;
                bestScore = score;
            }
        }
        checkKey(waitingKeys.takeAt(best));
    }
}

void VelmServer::checkKey(VelmConnection *connection)
{
    static const QRegularExpression validName(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));

    const QByteArray text = connection->keyLine.simplified();
    connection->keyLine.clear();
    const int space = text.indexOf(' ');
    const QByteArray nameBytes = space < 0 ? text : text.left(space);
    const QByteArray key = space < 0 ? QByteArray() : text.mid(space + 1);
    const QString name = QString::fromLatin1(nameBytes);

    if (!validName.match(name).hasMatch()) {
        refuse(connection, QStringLiteral("invalid node name %1").arg(shown(nameBytes)));
        return;
    }
    if (name == QLatin1String("System")) {
        refuse(connection, QStringLiteral("the name System is the server's own"));
        return;
    }

    const QString path
        = QDir::cleanPath(QDir(keyDir).absoluteFilePath(name + QLatin1String(".key")));
    bool missing = false;
    QString reason;
    const KeyCache::Keys *keys = keyCache.keys(path, &missing, &reason);
    if (missing) {
        refuse(connection, QStringLiteral("no key file for %1 [%2]").arg(name, path));
        return;
    }
    if (!keys) {
        refuse(connection, QStringLiteral("key file [%1]: %2").arg(path, reason));
        return;
    }
    if (keys->count() == 0) {
        refuse(connection, QStringLiteral("key file [%1] holds no key").arg(path));
        return;
    }

    const QString expected
        = QString::fromUtf8(keys->key(qsizetype(connection->challenge % quint32(keys->count()))));
    // A blank line is no key: otherwise a node that sends none would get in.
    if (expected.isEmpty() || !keyMatches(key, expected)) {
        refuse(connection,
            QStringLiteral("%1 for %2")
                .arg(expected.isEmpty() ? QStringLiteral("blank key line selected")
                                        : QStringLiteral("wrong key"),
                    name));
        return;
    }
    // Only a node that proved its key learns that its name is taken.
    if (nodes.contains(name)) {
        refuse(connection, QStringLiteral("%1 is already connected").arg(name),
            "System>" + nameBytes + " Er: " + nameBytes + " is already connected");
        return;
    }

    connection->name = name;
    connection->stage = VelmConnection::Stage::Confirmed;
    unconfirmed.removeOne(connection);
    nodes.insert(name, connection);
    connection->sendLine("System>" + nameBytes + " Ok:");
    report(
        Log::Accepted, QStringLiteral("%1: key accepted, node connected").arg(connection->label()));
    connection->resumeReading();
    QPointer<VelmConnection> alive(connection);
    QTimer::singleShot(0, connection, [alive] {
        if (alive)
            alive->readLines();
    });
}

void VelmServer::refuse(VelmConnection *connection, const QString &why, const QByteArray &reply)
{
    const qint64 now = clock.elapsed();
    recentRefusals.append(now);
    Refusals &r = refusalsByAddress[connection->peerAddress().toString()];
    r.score = r.score * std::exp2(-double(now - r.at) / 10000.0) + 1;
    r.at = now;
    if (refusalsByAddress.size() > 4096) {
        // Many addresses: forget those that have been quiet longest.
        refusalsByAddress.removeIf([now](std::pair<const QString &, Refusals &> entry) {
            return now - entry.second.at > 10000;
        });
    }

    report(Log::Refused,
        QStringLiteral("%1: refused: %2, closing in %3")
            .arg(connection->label(), why, seconds(limits.wrongKeyDelayMs)));
    // Held so that guessing is slow, and for the same time whatever the reason, so that
    // the time tells nothing; what comes meanwhile is ignored.
    connection->stage = VelmConnection::Stage::Refusing;
    const qint64 left = qMax<qint64>(0, limits.wrongKeyDelayMs - connection->keyLineAt.elapsed());
    QTimer::singleShot(int(left), connection, [connection, reply] {
        if (!reply.isEmpty())
            connection->sendLine(reply);
        connection->close();
    });
}

void VelmServer::route(VelmConnection *connection, const QByteArray &line)
{
    qsizetype begin = 0;
    while (begin < line.size() && isBlank(line.at(begin)))
        ++begin;
    qsizetype end = begin;
    while (end < line.size() && !isBlank(line.at(end)))
        ++end;
    const QByteArray address = line.mid(begin, end - begin);

    const int gt = address.indexOf('>');
    if (gt < 0) {
        report(Log::NoAddress,
            QStringLiteral("%1: dropped a line without an address: %2")
                .arg(connection->label(), shown(line)));
        return;
    }
    const QByteArray fromNode = nodeOf(address.left(gt));
    const QByteArray toNode = nodeOf(address.mid(gt + 1));

    if (fromNode != connection->name.toLatin1()) {
        report(Log::SentAs,
            QStringLiteral("%1: refused a line sent as %2: %3")
                .arg(connection->label(), shown(fromNode), shown(line)));
        return;
    }
    if (toNode == "System") {
        report(Log::ToSystem,
            QStringLiteral("%1: to System: %2").arg(connection->label(), shown(line)));
        return;
    }
    VelmConnection *target = nodes.value(QString::fromLatin1(toNode));
    if (!target) {
        report(Log::NoNode,
            QStringLiteral("%1: no node named %2: %3")
                .arg(connection->label(), shown(toNode), shown(line)));
        // The sender learns that the node has gone, so it can stop writing to it.
        connection->sendLine("System>" + fromNode + " _Gone " + toNode);
        // A sender that does not read these waits for itself, like any congested node.
        if (connection->bytesToWrite() > limits.maxOutput)
            congest(connection, connection);
        return;
    }
    // Over its bound, the receiver's senders wait: they feel it through TCP, and the
    // receiver's queue stays within the bound and one line.
    if (target->congested || target->bytesToWrite() > limits.maxOutput) {
        connection->heldLine = line;
        congest(target, connection);
        return;
    }
    target->sendLine(line);
    if (limits.logLines) {
        report(Log::Routed,
            QStringLiteral("%1 -> %2: %3").arg(connection->name, target->name, shown(line)));
    }
}

void VelmServer::congest(VelmConnection *target, VelmConnection *sender)
{
    sender->pauseReading();
    if (!target->waiters.contains(sender))
        target->waiters.append(sender);
    if (target->congested)
        return;
    target->congested = true;
    target->lastProgress.start();
    congestedNodes.append(target);
    if (!stallTimer->isActive())
        stallTimer->start(qBound(10, limits.stallTimeoutMs / 4, 1000));
}

void VelmServer::relieve(VelmConnection *target)
{
    if (!target->congested)
        return;
    target->lastProgress.start();
    if (target->bytesToWrite() > limits.maxOutput / 2)
        return;
    target->congested = false;
    congestedNodes.removeOne(target);
    const QList<VelmConnection *> waiters = std::exchange(target->waiters, {});
    for (VelmConnection *sender : waiters) {
        // Later, not inside the receiver's signal; in the order they came.
        QPointer<VelmConnection> alive(sender);
        QTimer::singleShot(0, this, [this, alive] {
            if (alive)
                resumeSender(alive);
        });
    }
}

void VelmServer::resumeSender(VelmConnection *sender)
{
    if (sender->stage != VelmConnection::Stage::Confirmed)
        return;
    sender->resumeReading();
    const QByteArray held = std::exchange(sender->heldLine, QByteArray());
    if (!held.isNull())
        route(sender, held);
    if (!sender->isPaused())
        sender->readLines();
}

void VelmServer::checkStalled()
{
    const QList<VelmConnection *> congested = congestedNodes;
    for (VelmConnection *target : congested) {
        if (target->bytesToWrite() <= limits.maxOutput / 2) {
            relieve(target);
        } else if (target->lastProgress.hasExpired(limits.stallTimeoutMs)) {
            report(Log::Slow,
                QStringLiteral("%1: more than %2 bytes have waited %3 without progress, "
                               "dropping the slow node")
                    .arg(target->label())
                    .arg(limits.maxOutput)
                    .arg(seconds(limits.stallTimeoutMs)));
            target->abort();
        }
    }
    if (congestedNodes.isEmpty())
        stallTimer->stop();
}

void VelmServer::dropped(VelmConnection *connection)
{
    connections.removeOne(connection);
    unconfirmed.removeOne(connection);
    waitingKeys.removeOne(connection);
    if (connection->congested) {
        connection->congested = false;
        congestedNodes.removeOne(connection);
        // Its senders go on; the lines they held for it find no node now.
        const QList<VelmConnection *> waiters = std::exchange(connection->waiters, {});
        for (VelmConnection *sender : waiters) {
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
