// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include "keycache.h"
#include "serverlimits.h"
#include "servertransport.h"

#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

class QTcpSocket;
class QTimer;
class VelmConnection;
class VelmListener;

// Stand-in bus server: key handshake, then routes lines between named nodes. Its side of
// the handshake and its line cutting are written apart from tesvar's link on purpose: a
// second implementation of the protocol is what tests tesvar's. Key files are read with
// the rules tesvar's reader applies, and kept.
class VelmServer : public QObject
{
    Q_OBJECT
public:
    using Limits = ServerLimits;

    explicit VelmServer(QObject *parent = nullptr);
    ~VelmServer() override;

    // TLS for connections accepted afterwards: every node must finish a TLS handshake
    // (within the handshake time-out) before it is sent its challenge.
    void setTls(const ServerTls &tls) { transport.setTls(tls); }
    // Directory holding one "<NAME>.key" file per node.
    void setKeyDir(const QString &dir);
    // Takes effect for connections accepted afterwards.
    void setLimits(const Limits &limits);
    bool listen(const QHostAddress &address = QHostAddress::LocalHost, quint16 port = 0);
    quint16 serverPort() const;
    // Stops listening and closes every node's connection gracefully.
    void close();
    // Times a key file was read, for tests.
    int keyFileReads() const { return keyCache.reads(); }

signals:
    // Every log line the server writes, for tests.
    void logLine(const QString &line);

private:
    // Each kind of log line has its own budget a second.
    enum class Log {
        Listening,
        Connection,
        TooManyConnections,
        MadeRoom,
        OutOfDescriptors,
        KeepAlive,
        Timeout,
        Refused,
        Accepted,
        Overlong,
        NoAddress,
        SentAs,
        ToSystem,
        NoNode,
        Routed,
        Slow,
        Disconnected,
        Tls,
        Count
    };

    void acceptConnection(qintptr descriptor);
    // Logs a TLS handshake that fails, with the peer and why.
    void watchTls(VelmConnection *connection, QTcpSocket *socket);
    bool admit(QTcpSocket *socket);
    // Which connections in their handshake a newcomer may displace.
    struct Room
    {
        const QString *from = nullptr; // only those from this address
        bool guessersOnly = false; // only those from addresses that sent wrong keys lately
    };
    // Closes a connection still in its handshake, among those the room allows: one judged
    // wrong first; then, from an address that guesses, a key line held by its address's
    // budget before a silent one; from any other address a silent one before a held key
    // line, and only when no guessing address holds any. Of the kind chosen, the one from
    // the address holding most of it, the oldest there. False when there is none.
    bool makeRoom(Room room, const QString &why);
    VelmConnection *roomMaker(Room room) const;
    // Whether wrong keys came from the address lately (one in the last 10 s, or more
    // longer ago).
    bool guessing(const QString &address) const;
    void acceptFailed(const QString &reason);
    void warnBlankKeys();
    void handleLine(VelmConnection *connection, const QByteArray &line);
    // Judges waiting key lines, each address's within its own budget a second, and refuses
    // those judged wrong while the budget of refusals allows, addresses with fewest
    // refusals first.
    void checkWaitingKeys();
    void checkKey(VelmConnection *connection);
    // Judged wrong: waits for its refusal.
    void wrong(VelmConnection *connection, const QString &why, const QByteArray &reply = {});
    void refuse(VelmConnection *connection);
    void route(VelmConnection *connection, const QByteArray &line);
    void congest(VelmConnection *target, VelmConnection *sender);
    void markCongested(VelmConnection *target);
    // When the waits from a held target lead round a ring back to it, the node of the ring
    // whose output passed the bound first; null otherwise.
    VelmConnection *stopperOfRing(VelmConnection *target, int *size) const;
    void relieve(VelmConnection *target);
    void checkStalled();
    void resumeSender(VelmConnection *sender);
    void dropped(VelmConnection *connection);
    void report(Log kind, const QString &text);
    void flushLeftOut();

    struct LogBudget
    {
        QElapsedTimer window;
        int used = 0;
        int leftOut = 0;
        QString lastLeftOut;
    };
    struct Refusals
    {
        double score = 0; // refused key lines, halved every 10 s
        qint64 at = 0;
    };
    double refusalScore(const QHostAddress &address);
    static double decayed(Refusals r, qint64 now);

    VelmListener *listener = nullptr;
    QTimer *keyTimer = nullptr;
    QTimer *stallTimer = nullptr;
    QTimer *logTimer = nullptr;
    QString keyDir = QStringLiteral(".");
    Limits limits;
    ServerTransport transport;
    KeyCache keyCache;
    QElapsedTimer clock;
    QList<VelmConnection *> connections;
    QList<VelmConnection *> unconfirmed; // oldest first
    QList<VelmConnection *> waitingKeys;
    QList<VelmConnection *> waitingRefusals;
    // Times of the key lines judged in the last second, by address.
    QHash<QString, QList<qint64>> judgedByAddress;
    QList<VelmConnection *> congestedNodes;
    QHash<QString, VelmConnection *> nodes;
    QList<qint64> recentRefusals; // times of the refusals in the last second
    QHash<QString, Refusals> refusalsByAddress;
    // Key lines judged wrong, by address, scored as refusals are.
    QHash<QString, Refusals> guessesByAddress;
    LogBudget logBudgets[int(Log::Count)];
    int lastNumber = 0;
};
