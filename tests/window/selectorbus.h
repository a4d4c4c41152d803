// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include "selectornode.h"
#include "velmserver.h"

#include <QObject>
#include <QString>
#include <QStringList>

class Velm;

// The bus the window tests run on: the stand-in server, the selector program's node as
// chSelector and a second one as other, and a record of every line the server routes to
// the selector. other serves flush(): its answer to an ask from the window comes back
// only behind every line the window sent before that ask.
class SelectorBus : public QObject
{
    Q_OBJECT
public:
    explicit SelectorBus(const QString &keyDir, QObject *parent = nullptr);

    // Writes the keys of the window's node (tesvar) and of both selector nodes into keyDir.
    static bool writeKeys(const QString &keyDir);

    // Listens and logs both nodes in; false when either is not ready in time.
    bool start();
    quint16 port() const;

    // Counts the GetValue answers that reach the panel, after the window has taken them.
    void watch(Velm *panel);
    bool waitForAnswers(int count);
    // True once every line the watched panel sent so far has passed the server.
    bool flush();

    VelmServer server;
    SelectorNode selector;
    SelectorNode other;
    // Lines routed to the selector's node, any channel, oldest first.
    QStringList wire;
    int answers = 0;

private:
    void record(const QString &logLine);

    Velm *panel = nullptr;
    int otherAnswers = 0;
};
