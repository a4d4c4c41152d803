// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

/*
 * Routing, once a node is confirmed; message lines in both directions:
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
 * While more than the output bound (8 MiB) waits for a node, the nodes writing to it are
 * not read; it is dropped only when it has taken nothing for the stall time (5 s). A node
 * held so is not judged slow meanwhile: its own output may wait because it cannot write.
 * When nodes wait for each other in a ring, the one whose output passed the bound first,
 * the one that stopped reading first, is dropped, and whoever waited for it goes on.
 * A sender whose own output is over the bound is told of a node not connected no more
 * until it reads.
 * A node that closes is gone once every complete line it sent before has been routed.
 */

#include "velmserver.h"

#include "serverlog.h"
#include "velmconnection.h"

#include <QPointer>
#include <QTimer>

using serverlog::seconds;
using serverlog::shown;

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

QByteArray nodeOf(const QByteArray &address)
{
    const int dot = address.indexOf('.');
    return dot < 0 ? address : address.left(dot);
}

} // namespace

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
        // The sender learns that the node has gone, so it can stop writing to it; one that
        // does not read these is not told more, and goes if it takes nothing for too long.
        if (connection->bytesToWrite() > limits.maxOutput)
            markCongested(connection);
        else
            connection->sendLine("System>" + fromNode + " _Gone " + toNode);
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
    sender->waitingFor = target;
    if (!target->waiters.contains(sender))
        target->waiters.append(sender);
    markCongested(target);
}

void VelmServer::markCongested(VelmConnection *target)
{
    if (target->congested)
        return;
    target->congested = true;
    target->lastProgress.start();
    target->congestedSince.start();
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
        sender->waitingFor = nullptr;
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
    sender->waitingFor = nullptr;
    // The time it was held is not counted against its own output.
    if (sender->congested)
        sender->lastProgress.start();
    sender->resumeReading();
    const QByteArray held = std::exchange(sender->heldLine, QByteArray());
    if (!held.isNull())
        route(sender, held);
    if (!sender->isPaused())
        sender->readLines();
}

VelmConnection *VelmServer::stopperOfRing(VelmConnection *target, int *size) const
{
    // Held nodes wait for one node each; from a held node the waits lead to a node that is
    // not held (it is slow itself) or round a ring.
    QList<VelmConnection *> ring;
    VelmConnection *at = target;
    while (at && !ring.contains(at)) {
        ring.append(at);
        at = at->waitingFor;
    }
    if (at != target)
        return nullptr;
    *size = int(ring.size());
    VelmConnection *first = target;
    for (VelmConnection *c : std::as_const(ring)) {
        if (c->congested && c->congestedSince.elapsed() > first->congestedSince.elapsed())
            first = c;
    }
    return first;
}

void VelmServer::checkStalled()
{
    const QList<VelmConnection *> congested = congestedNodes;
    QList<VelmConnection *> dropping;
    for (VelmConnection *target : congested) {
        if (target->bytesToWrite() <= limits.maxOutput / 2) {
            relieve(target);
            continue;
        }
        if (!target->lastProgress.hasExpired(limits.stallTimeoutMs) || dropping.contains(target))
            continue;
        VelmConnection *slow = target;
        int ring = 0;
        if (target->waitingFor) {
            // Held, it may not read because it cannot write: only a ring of waits is judged.
            slow = stopperOfRing(target, &ring);
            if (!slow || dropping.contains(slow))
                continue;
        }
        dropping.append(slow);
        const QString first = ring > 1
            ? QStringLiteral(" (it stopped reading first of %1 nodes waiting for each other)")
                  .arg(ring)
            : QString();
        report(Log::Slow,
            QStringLiteral("%1: more than %2 bytes have waited %3 without progress, "
                           "dropping the slow node%4")
                .arg(slow->label(), QString::number(limits.maxOutput),
                    seconds(limits.stallTimeoutMs), first));
    }
    for (VelmConnection *slow : std::as_const(dropping))
        slow->abort();
    if (congestedNodes.isEmpty())
        stallTimer->stop();
}
