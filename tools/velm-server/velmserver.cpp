/*
 * Wire format. Every line is bytes ended by one line feed (LF).
 *
 *   server -> node   <n>                     n: decimal, 0 .. 2^31-1, random per connection
 *   node -> server   <NAME> <KEY>            NAME: [A-Za-z0-9_-]{1,64}, not "System";
 *                                            KEY: the rest of the line, white space simplified
 *   server -> node   System>NAME Ok:         key accepted, NAME now routes to this connection
 *
 * The key must equal line (n mod count) of <keydir>/NAME.key, each line simplified,
 * count = number of lines (an empty line is a key too). A key that fits Latin-1 is
 * compared as Latin-1 bytes, any other as UTF-8. On a bad name, a name already
 * connected, a missing or oversized key file or a wrong key the server logs why and
 * closes the connection without a reply.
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
 * and dropped. A line longer than 1 MiB closes its connection.
 */

#include "velmserver.h"

#include "velmconnection.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextStream>

namespace {

constexpr qint64 maxKeyFile = 1 << 20;
constexpr int shownBytes = 160;

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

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

QByteArray keyBytes(const QString &key)
{
    for (const QChar c : key) {
        if (c.unicode() > 0xff)
            return key.toUtf8();
    }
    return key.toLatin1();
}

}

VelmServer::VelmServer(QObject *parent)
    : QObject(parent)
    , tcpServer(new QTcpServer(this))
{
    connect(tcpServer, &QTcpServer::newConnection, this, &VelmServer::acceptConnections);
}

VelmServer::~VelmServer()
{
    tcpServer->close();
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

void VelmServer::setKeyDir(const QString &dir)
{
    keyDir = dir;
}

bool VelmServer::listen(const QHostAddress &address, quint16 port)
{
    if (!tcpServer->listen(address, port)) {
        report(QStringLiteral("cannot listen on %1:%2: %3")
                   .arg(address.toString())
                   .arg(port)
                   .arg(tcpServer->errorString()));
        return false;
    }
    report(QStringLiteral("listening on %1:%2, keys in %3")
               .arg(tcpServer->serverAddress().toString())
               .arg(tcpServer->serverPort())
               .arg(QDir(keyDir).absolutePath()));
    return true;
}

quint16 VelmServer::serverPort() const
{
    return tcpServer->serverPort();
}

void VelmServer::close()
{
    if (tcpServer->isListening()) {
        tcpServer->close();
        report(QStringLiteral("stopped listening"));
    }
    const QList<VelmConnection *> open = connections;
    for (VelmConnection *c : open)
        c->close();
}

void VelmServer::acceptConnections()
{
    while (QTcpSocket *socket = tcpServer->nextPendingConnection()) {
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
        c->sendLine(QByteArray::number(c->challenge));
    }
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

    QFile file(QDir(keyDir).filePath(name + QLatin1String(".key")));
    const QString path = QDir::cleanPath(QFileInfo(file).absoluteFilePath());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        refuse(connection, QStringLiteral("no key file for %1 [%2]").arg(name, path));
        return;
    }
    const QByteArray content = file.read(maxKeyFile + 1);
    file.close();
    if (content.size() > maxKeyFile) {
        refuse(connection, QStringLiteral("key file [%1] is larger than 1 MiB").arg(path));
        return;
    }
    QStringList keys;
    QTextStream in(content);
    while (!in.atEnd())
        keys.append(in.readLine().simplified());
    if (keys.isEmpty()) {
        refuse(connection, QStringLiteral("key file [%1] holds no key").arg(path));
        return;
    }

    const QString expected = keys.at(int(connection->challenge % quint32(keys.size())));
    if (!sameKey(key, keyBytes(expected))) {
        refuse(connection, QStringLiteral("wrong key for %1").arg(name));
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
        return;
    }
    target->sendLine(line);
    report(QStringLiteral("%1 -> %2: %3").arg(connection->name, target->name, shown(line)));
}

void VelmServer::dropped(VelmConnection *connection)
{
    connections.removeOne(connection);
    if (!connection->name.isEmpty() && nodes.value(connection->name) == connection)
        nodes.remove(connection->name);
    report(QStringLiteral("%1: disconnected").arg(connection->label()));
    connection->deleteLater();
}

void VelmServer::report(const QString &text)
{
    emit logLine(text);
}
