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
 * bytes, as older nodes send it. On a bad name, a name already connected, a missing,
 * oversized or irregular key file the server logs why and closes the connection
 * without a reply; after a wrong key it waits (1 s) first, and ignores what comes
 * meanwhile. No key line within the handshake time-out (10 s) closes too.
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
 * Bounds: a connection beyond the limit (512), or beyond the handshakes in progress
 * allowed from one address (8), is closed at once without a challenge. A node whose
 * unsent output passes 8 MiB is dropped. Idle connections are probed with TCP
 * keep-alive, so a node that vanished frees its name within about 40 s.
 */

#include "velmserver.h"

#include "keyfile.h"
#include "velmconnection.h"
#include "velmlistener.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTextStream>
#include <QTimer>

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
{
    connect(listener, &VelmListener::accepted, this, &VelmServer::acceptConnection);
    connect(listener, &VelmListener::exhausted, this, &VelmServer::acceptFailed);
}

VelmServer::~VelmServer()
{
    listener->close();
    // Sockets report their disconnection while they are destroyed; by then this
    // object must no longer hear it.
    const QList<VelmConnection *> open = connections;
    connections.clear();
    nodes.clear();
    for (VelmConnection *c : open) {
        c->disconnect(this);
        delete c;
    }
}

void VelmServer::setKeyDir(const QString &dir) { keyDir = dir; }

void VelmServer::setLimits(const Limits &newLimits) { limits = newLimits; }

bool VelmServer::listen(const QHostAddress &address, quint16 port)
{
    if (!listener->listen(address, port)) {
        report(QStringLiteral("cannot listen on %1:%2: %3")
                   .arg(address.toString())
                   .arg(port)
                   .arg(listener->errorString()));
        return false;
    }
    report(QStringLiteral("listening on %1:%2, keys in %3")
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
        report(QStringLiteral("stopped listening"));
    }
    const QList<VelmConnection *> open = connections;
    for (VelmConnection *c : open)
        c->close();
}

void VelmServer::warnBlankKeys()
{
    const QFileInfoList files = QDir(keyDir).entryInfoList(
        { QStringLiteral("*.key") }, QDir::Files | QDir::Readable, QDir::Name);
    for (const QFileInfo &info : files) {
        KeyFile keys;
        if (!keys.read(info.absoluteFilePath()))
            continue;
        const qsizetype blank = keys.blankCount();
        if (blank > 0) {
            report(QStringLiteral("warning: key file [%1] holds %2 blank line(s); a blank key "
                                  "never matches")
                       .arg(QDir::cleanPath(info.absoluteFilePath()))
                       .arg(blank));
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
    connect(c, &VelmConnection::lineReceived, this, &VelmServer::handleLine);
    connect(c, &VelmConnection::closed, this, &VelmServer::dropped);
    connect(c, &VelmConnection::overlong, this, [this](VelmConnection *c) {
        report(QStringLiteral("%1: line longer than %2 bytes, closing")
                   .arg(c->label())
                   .arg(VelmConnection::maxLine));
        c->abort();
    });
    c->challenge = QRandomGenerator::global()->generate() & 0x7fffffffu;
    report(QStringLiteral("%1: connection from %2").arg(c->label(), c->peer()));
    if (!c->setKeepAlive(limits.keepAliveSeconds))
        report(QStringLiteral("%1: keep-alive not set: %2").arg(c->label(), qt_error_string()));
    QTimer::singleShot(limits.handshakeTimeoutMs, c, [this, c] {
        if (c->stage != VelmConnection::Stage::AwaitingKey)
            return;
        report(QStringLiteral("%1: refused: no key line within %2, closing")
                   .arg(c->label(), seconds(limits.handshakeTimeoutMs)));
        c->abort();
    });
    c->sendLine(QByteArray::number(c->challenge));
}

bool VelmServer::admit(QTcpSocket *socket)
{
    const QString peer
        = QStringLiteral("%1:%2").arg(socket->peerAddress().toString()).arg(socket->peerPort());
    if (connections.size() >= limits.maxConnections) {
        reportRefusal(Refusal::TooManyConnections,
            QStringLiteral("refused a connection from %1: %2 connections open")
                .arg(peer)
                .arg(connections.size()));
        return false;
    }
    const QHostAddress from = socket->peerAddress();
    int handshakes = 0;
    for (const VelmConnection *c : std::as_const(connections)) {
        const bool inHandshake = c->stage == VelmConnection::Stage::AwaitingKey
            || c->stage == VelmConnection::Stage::Refusing;
        if (inHandshake && c->peerAddress() == from)
            ++handshakes;
    }
    if (handshakes >= limits.maxHandshakesPerAddress) {
        reportRefusal(Refusal::TooManyHandshakes,
            QStringLiteral("refused a connection from %1: %2 handshakes from %3 in progress")
                .arg(peer)
                .arg(handshakes)
                .arg(from.toString()));
        return false;
    }
    return true;
}

void VelmServer::acceptFailed(const QString &reason)
{
    reportRefusal(Refusal::OutOfDescriptors,
        QStringLiteral("cannot accept connections (%1), pausing for %2")
            .arg(reason, seconds(listener->pause())));
}

void VelmServer::handleLine(VelmConnection *connection, const QByteArray &line)
{
    if (connection->stage == VelmConnection::Stage::AwaitingKey)
        checkKey(connection, line);
    else if (connection->stage == VelmConnection::Stage::Confirmed)
        route(connection, line);
}

void VelmServer::checkKey(VelmConnection *connection, const QByteArray &line)
{
    static const QRegularExpression validName(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));

    const QByteArray text = line.simplified();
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
    if (nodes.contains(name)) {
        refuse(connection, QStringLiteral("%1 is already connected").arg(name));
        return;
    }

    const QString path
        = QDir::cleanPath(QDir(keyDir).absoluteFilePath(name + QLatin1String(".key")));
    if (!QFileInfo::exists(path)) {
        refuse(connection, QStringLiteral("no key file for %1 [%2]").arg(name, path));
        return;
    }
    KeyFile keys;
    if (!keys.read(path, connection->challenge)) {
        refuse(connection, QStringLiteral("key file [%1]: %2").arg(path, keys.reason()));
        return;
    }
    if (keys.count() == 0) {
        refuse(connection, QStringLiteral("key file [%1] holds no key").arg(path));
        return;
    }

    const QString expected = keys.key();
    // A blank line is no key: otherwise a node that sends none would get in.
    if (expected.isEmpty() || !keyMatches(key, expected)) {
        report(QStringLiteral("%1: refused: %2 for %3, closing in %4")
                   .arg(connection->label(),
                       expected.isEmpty() ? QStringLiteral("blank key line selected")
                                          : QStringLiteral("wrong key"),
                       name, seconds(limits.wrongKeyDelayMs)));
        // Held a while so that guessing is slow; the per-address bound keeps the
        // guesser from opening many at once.
        connection->stage = VelmConnection::Stage::Refusing;
        QTimer::singleShot(
            limits.wrongKeyDelayMs, connection, [connection] { connection->close(); });
        return;
    }

    connection->name = name;
    connection->stage = VelmConnection::Stage::Confirmed;
    nodes.insert(name, connection);
    connection->sendLine("System>" + nameBytes + " Ok:");
    report(QStringLiteral("%1: key accepted, node connected").arg(connection->label()));
}

void VelmServer::refuse(VelmConnection *connection, const QString &why)
{
    report(QStringLiteral("%1: refused: %2, closing").arg(connection->label(), why));
    connection->close();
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
        report(QStringLiteral("%1: dropped a line without an address: %2")
                   .arg(connection->label(), shown(line)));
        return;
    }
    const QByteArray fromNode = nodeOf(address.left(gt));
    const QByteArray toNode = nodeOf(address.mid(gt + 1));

    if (fromNode != connection->name.toLatin1()) {
        report(QStringLiteral("%1: refused a line sent as %2: %3")
                   .arg(connection->label(), shown(fromNode), shown(line)));
        return;
    }
    if (toNode == "System") {
        report(QStringLiteral("%1: to System: %2").arg(connection->label(), shown(line)));
        return;
    }
    VelmConnection *target = nodes.value(QString::fromLatin1(toNode));
    if (!target) {
        report(QStringLiteral("%1: no node named %2: %3")
                   .arg(connection->label(), shown(toNode), shown(line)));
        // The sender learns that the node has gone, so it can stop writing to it.
        connection->sendLine("System>" + fromNode + " _Gone " + toNode);
        if (connection->bytesToWrite() > limits.maxOutput) {
            report(QStringLiteral("%1: more than %2 bytes wait to be sent, dropping the slow node")
                       .arg(connection->label())
                       .arg(limits.maxOutput));
            connection->abort();
        }
        return;
    }
    target->sendLine(line);
    report(QStringLiteral("%1 -> %2: %3").arg(connection->name, target->name, shown(line)));
    // A node that does not read would otherwise grow the server without end.
    if (target->bytesToWrite() > limits.maxOutput) {
        report(QStringLiteral("%1: more than %2 bytes wait to be sent, dropping the slow node")
                   .arg(target->label())
                   .arg(limits.maxOutput));
        target->abort();
    }
}

void VelmServer::dropped(VelmConnection *connection)
{
    connections.removeOne(connection);
    if (!connection->name.isEmpty() && nodes.value(connection->name) == connection)
        nodes.remove(connection->name);
    report(QStringLiteral("%1: disconnected").arg(connection->label()));
    connection->deleteLater();
}

void VelmServer::report(const QString &text) { emit logLine(text); }

void VelmServer::reportRefusal(Refusal kind, const QString &text)
{
    RefusalLog &log = refusalLogs[int(kind)];
    if (log.last.isValid() && !log.last.hasExpired(1000)) {
        ++log.leftOut;
        return;
    }
    if (log.leftOut > 0)
        report(text + QStringLiteral(" (and %1 more like it left out)").arg(log.leftOut));
    else
        report(text);
    log.leftOut = 0;
    log.last.start();
}
