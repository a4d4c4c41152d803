// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QHostAddress>
#include <QObject>
#include <QString>

class QSocketNotifier;
class QTcpServer;
class QTimer;

// The listening socket, with its own accept loop. QTcpServer keeps only the first error
// its socket engine ever saw: once the queue has been drained (EAGAIN, a temporary
// error) it no longer reports running out of descriptors, and its readable listener
// spins; after one such report it takes every later drained queue for a failure. Here
// each accept is judged by its own errno.
class VelmListener : public QObject
{
    Q_OBJECT
public:
    explicit VelmListener(QObject *parent = nullptr);
    ~VelmListener() override;

    bool listen(const QHostAddress &address, quint16 port);
    bool isListening() const;
    QHostAddress serverAddress() const;
    quint16 serverPort() const;
    QString errorString() const;
    void close();
    // After a failure for want of resources, how long accepting rests (milliseconds).
    void setPauseMs(int ms) { pauseMs = ms; }
    int pause() const { return pauseMs; }

signals:
    // A new connection's descriptor, non-blocking; the receiver owns it.
    void accepted(qintptr descriptor);
    // Out of descriptors or memory: accepting rests for pause() milliseconds, since the
    // connection stays queued and retrying at once would only spin.
    void exhausted(const QString &reason);

private:
    void acceptPending();

    QTcpServer *tcpServer = nullptr;
    QSocketNotifier *notifier = nullptr;
    QTimer *restTimer = nullptr;
    int pauseMs = 500;
};
