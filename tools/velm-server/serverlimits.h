// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QtGlobal>

// What one hostile or broken peer, or many, may cost the server.
struct ServerLimits
{
    // Unsent output a node may have queued before its senders wait for it.
    qint64 maxOutput = 8 << 20;
    // Time a congested node may go without taking any output before it is dropped.
    int stallTimeoutMs = 5000;
    // Time from the challenge to the key line.
    int handshakeTimeoutMs = 10000;
    // Open connections, in any stage.
    int maxConnections = 512;
    // Idle seconds before the first keep-alive probe; a vanished peer is dropped
    // about twice this long after its last sign of life. 0: no keep-alive.
    int keepAliveSeconds = 20;
    // Time from a key line to the hang-up when it is refused, whatever the reason.
    int wrongKeyDelayMs = 1000;
    // Connections from one address that have not finished their handshake.
    int maxHandshakesPerAddress = 8;
    // Connections that have not finished their handshake, from all addresses; the
    // rest of maxConnections is kept for confirmed nodes.
    int maxHandshakes = 128;
    // Of those, the ones addresses that sent a wrong key lately may hold together; the
    // rest is kept for the others.
    int guessingHandshakes() const { return qMax(1, maxHandshakes - maxHandshakes / 4); }
    // Refused key lines a second, from all addresses; further wrong ones wait for their
    // hang-up. A right key is never held by them.
    int maxWrongKeysPerSecond = 8;
    // Key lines judged a second from one address; further ones wait their turn.
    int maxKeysPerAddressPerSecond = 50;
    // Log lines of one kind a second; the rest are counted.
    int logRate = 20;
    // Whether every routed line is logged.
    bool logLines = false;
    // Bytes of key files kept in memory.
    qint64 keyCacheBytes = 64 << 20;
};
