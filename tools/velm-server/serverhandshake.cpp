/*
 * The handshake, the server speaking first:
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
 * Its limits: connections in their handshake, from one address and from all (the
 * oldest makes room), and refused key lines a second (further ones wait).
 */

#include "velmserver.h"

#include "serverlog.h"
#include "velmconnection.h"

#include <QDir>
#include <QPointer>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>

#include <cmath>

using serverlog::seconds;
using serverlog::shown;

namespace {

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

} // namespace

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
