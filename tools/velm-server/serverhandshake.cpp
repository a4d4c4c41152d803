// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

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
 * Its limits: connections in their handshake, from one address (8) and from all (128), of
 * which addresses that sent wrong keys lately hold at most three quarters together. Beyond,
 * a connection makes room: one judged wrong, else one whose key line waits its turn or one
 * still silent; a newcomer from a guessing address displaces only connections from such
 * addresses, and any other newcomer displaces them first. Key lines judged a second from
 * one address (50; further ones wait their turn).
 * A right key is confirmed as soon as it is judged; refused key lines a second from all
 * addresses (8; further wrong ones wait, those from addresses refused least first).
 */

#include "velmserver.h"

#include "serverlog.h"
#include "velmconnection.h"

#include <QDir>
#include <QPointer>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>

#include <climits>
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
    const QString address = from.toString();
    const bool guesser = guessing(address);
    int fromThere = 0;
    int fromGuessers = 0;
    for (const VelmConnection *c : std::as_const(unconfirmed)) {
        fromThere += c->address() == address ? 1 : 0;
        fromGuessers += guessing(c->address()) ? 1 : 0;
    }
    // A crowd of silent or guessing connections cannot keep a node that answers at once
    // from getting in: addresses that sent wrong keys lately hold at most their share of
    // the handshakes, make room only among themselves, and are the first to make room for
    // anyone else; a key line held by its address's budget goes before a newcomer is
    // refused.
    Room room;
    room.guessersOnly = guesser;
    QString full;
    if (fromThere >= limits.maxHandshakesPerAddress) {
        const QString why
            = QStringLiteral("%1 handshakes from %2 in progress").arg(fromThere).arg(address);
        Room own;
        own.from = &address;
        if (!makeRoom(own, why))
            full = why;
    } else if (unconfirmed.size() >= limits.maxHandshakes) {
        const QString why = QStringLiteral("%1 handshakes in progress").arg(unconfirmed.size());
        if (!makeRoom(room, why))
            full = why;
    } else if (guesser && fromGuessers >= limits.guessingHandshakes()) {
        const QString why
            = QStringLiteral("%1 handshakes from guessing addresses in progress").arg(fromGuessers);
        if (!makeRoom(room, why))
            full = why;
    }
    while (full.isEmpty() && connections.size() >= limits.maxConnections) {
        const QString why = QStringLiteral("%1 connections open").arg(connections.size());
        if (!makeRoom(room, why))
            full = why;
    }
    if (full.isEmpty())
        return true;
    report(Log::TooManyConnections,
        QStringLiteral("refused a connection from %1:%2: %3")
            .arg(address)
            .arg(socket->peerPort())
            .arg(full));
    return false;
}

bool VelmServer::makeRoom(Room room, const QString &why)
{
    // A silent one chosen may have sent its key line meanwhile: judged first, it is chosen
    // again only when it is silent indeed.
    for (int tries = 0; tries < 16; ++tries) {
        VelmConnection *victim = roomMaker(room);
        if (!victim)
            return false;
        if (victim->stage == VelmConnection::Stage::AwaitingKey) {
            const QPointer<VelmConnection> alive(victim);
            victim->takeArrived();
            if (!alive || alive->stage != VelmConnection::Stage::AwaitingKey)
                continue;
        }
        report(
            Log::MadeRoom, QStringLiteral("%1: closed to make room: %2").arg(victim->label(), why));
        victim->abort();
        return true;
    }
    return false;
}

VelmConnection *VelmServer::roomMaker(Room room) const
{
    struct Candidate
    {
        VelmConnection *connection;
        int rank;
    };
    // Lower goes first: judged wrong, held by its budget, silent from a guessing address;
    // then from any other address judged wrong, silent, held.
    const auto rankOf = [](const VelmConnection *c, bool guesser) {
        int rank = -1;
        if (c->judgedWrong())
            rank = 0;
        else if (c->stage == VelmConnection::Stage::Waiting)
            rank = guesser ? 1 : 2;
        else if (c->stage == VelmConnection::Stage::AwaitingKey)
            rank = guesser ? 2 : 1;
        return rank < 0 || guesser ? rank : rank + 3;
    };
    QList<Candidate> candidates;
    int best = INT_MAX;
    for (VelmConnection *c : std::as_const(unconfirmed)) {
        if (room.from && c->address() != *room.from)
            continue;
        const bool guesser = guessing(c->address());
        if (room.guessersOnly && !guesser)
            continue;
        const int rank = rankOf(c, guesser);
        if (rank < 0)
            continue;
        candidates.append({ c, rank });
        best = qMin(best, rank);
    }
    // Of the first kind, from the address holding most of it, the one there longest (the
    // list is oldest first).
    QHash<QString, int> held;
    for (const Candidate &candidate : std::as_const(candidates)) {
        if (candidate.rank == best)
            ++held[candidate.connection->address()];
    }
    VelmConnection *victim = nullptr;
    int most = 0;
    for (const Candidate &candidate : std::as_const(candidates)) {
        if (candidate.rank != best)
            continue;
        const int n = held.value(candidate.connection->address());
        if (n > most) {
            most = n;
            victim = candidate.connection;
        }
    }
    return victim;
}

double VelmServer::decayed(Refusals r, qint64 now)
{
    return r.score * std::exp2(-double(now - r.at) / 10000.0);
}

bool VelmServer::guessing(const QString &address) const
{
    const auto found = guessesByAddress.constFind(address);
    return found != guessesByAddress.constEnd() && decayed(*found, clock.elapsed()) >= 0.5;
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
    return decayed(*found, clock.elapsed());
}

void VelmServer::checkWaitingKeys()
{
    const qint64 now = clock.elapsed();
    qint64 next = -1; // when a key line held by its address's budget may be judged
    const auto later = [&next](qint64 at) { next = next < 0 ? at : qMin(next, at); };

    // Every key line whose address has judgments left is judged now: a right key gets in
    // whatever wrong ones are refused around it.
    for (qsizetype i = 0; i < waitingKeys.size();) {
        VelmConnection *c = waitingKeys.at(i);
        QList<qint64> &judged = judgedByAddress[c->address()];
        while (!judged.isEmpty() && now - judged.constFirst() >= 1000)
            judged.removeFirst();
        if (judged.size() >= limits.maxKeysPerAddressPerSecond) {
            later(judged.constFirst() + 1000);
            ++i;
            continue;
        }
        judged.append(now);
        waitingKeys.removeAt(i);
        checkKey(c);
    }
    if (judgedByAddress.size() > 4096) {
        judgedByAddress.removeIf([now](std::pair<const QString &, QList<qint64> &> entry) {
            return entry.second.isEmpty() || now - entry.second.constLast() >= 1000;
        });
    }

    while (!recentRefusals.isEmpty() && now - recentRefusals.constFirst() >= 1000)
        recentRefusals.removeFirst();
    while (!waitingRefusals.isEmpty()) {
        if (recentRefusals.size() >= limits.maxWrongKeysPerSecond) {
            later(recentRefusals.constFirst() + 1000);
            break;
        }
        qsizetype best = 0;
        double bestScore = refusalScore(waitingRefusals.constFirst()->peerAddress());
        for (qsizetype i = 1; i < waitingRefusals.size() && bestScore > 0; ++i) {
            const double score = refusalScore(waitingRefusals.at(i)->peerAddress());
            if (score < bestScore) {
                best = i;
                bestScore = score;
            }
        }
        refuse(waitingRefusals.takeAt(best));
    }
    // Not restarted by every newcomer, or a steady stream would keep it from firing.
    if (next >= 0 && !keyTimer->isActive())
        keyTimer->start(int(qMax<qint64>(1, next - now)));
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
        wrong(connection, QStringLiteral("invalid node name %1").arg(shown(nameBytes)));
        return;
    }
    if (name == QLatin1String("System")) {
        wrong(connection, QStringLiteral("the name System is the server's own"));
        return;
    }

    const QString path
        = QDir::cleanPath(QDir(keyDir).absoluteFilePath(name + QLatin1String(".key")));
    bool missing = false;
    QString reason;
    const KeyCache::Keys *keys = keyCache.keys(path, &missing, &reason);
    if (missing) {
        wrong(connection, QStringLiteral("no key file for %1 [%2]").arg(name, path));
        return;
    }
    if (!keys) {
        wrong(connection, QStringLiteral("key file [%1]: %2").arg(path, reason));
        return;
    }
    if (keys->count() == 0) {
        wrong(connection, QStringLiteral("key file [%1] holds no key").arg(path));
        return;
    }

    const QString expected
        = QString::fromUtf8(keys->key(qsizetype(connection->challenge % quint32(keys->count()))));
    // A blank line is no key: otherwise a node that sends none would get in.
    if (expected.isEmpty() || !keyMatches(key, expected)) {
        wrong(connection,
            QStringLiteral("%1 for %2")
                .arg(expected.isEmpty() ? QStringLiteral("blank key line selected")
                                        : QStringLiteral("wrong key"),
                    name));
        return;
    }
    // Only a node that proved its key learns that its name is taken.
    if (nodes.contains(name)) {
        wrong(connection, QStringLiteral("%1 is already connected").arg(name),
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

void VelmServer::wrong(VelmConnection *connection, const QString &why, const QByteArray &reply)
{
    connection->stage = VelmConnection::Stage::Wrong;
    connection->refusal = why;
    connection->refusalReply = reply;
    waitingRefusals.append(connection);
    // A right key whose name is taken is no guess.
    if (!reply.isEmpty())
        return;
    const qint64 now = clock.elapsed();
    Refusals &guesses = guessesByAddress[connection->address()];
    guesses.score = decayed(guesses, now) + 1;
    guesses.at = now;
    if (guessesByAddress.size() > 4096) {
        guessesByAddress.removeIf([now](std::pair<const QString &, Refusals &> entry) {
            return decayed(entry.second, now) < 0.5;
        });
    }
}

void VelmServer::refuse(VelmConnection *connection)
{
    const qint64 now = clock.elapsed();
    recentRefusals.append(now);
    Refusals &r = refusalsByAddress[connection->peerAddress().toString()];
    r.score = decayed(r, now) + 1;
    r.at = now;
    if (refusalsByAddress.size() > 4096) {
        // Many addresses: forget those that have been quiet longest.
        refusalsByAddress.removeIf([now](std::pair<const QString &, Refusals &> entry) {
            return now - entry.second.at > 10000;
        });
    }

    report(Log::Refused,
        QStringLiteral("%1: refused: %2, closing in %3")
            .arg(connection->label(), connection->refusal, seconds(limits.wrongKeyDelayMs)));
    // Held so that guessing is slow, and for the same time whatever the reason, so that
    // the time tells nothing; what comes meanwhile is ignored.
    connection->stage = VelmConnection::Stage::Refusing;
    const QByteArray reply = std::exchange(connection->refusalReply, QByteArray());
    const qint64 left = qMax<qint64>(0, limits.wrongKeyDelayMs - connection->keyLineAt.elapsed());
    QTimer::singleShot(int(left), connection, [connection, reply] {
        if (!reply.isEmpty())
            connection->sendLine(reply);
        connection->close();
    });
}
