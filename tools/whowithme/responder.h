// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QUdpSocket>

// Answers every "WhoWithMe" datagram with its name, from the socket the request came to.
class Responder : public QObject
{
    Q_OBJECT
public:
    explicit Responder(const QByteArray &name, int delayMs = 0, QObject *parent = nullptr);

    bool bind(const QHostAddress &address, quint16 port);
    quint16 localPort() const { return socket.localPort(); }
    QString errorString() const { return socket.errorString(); }

signals:
    void answered(const QHostAddress &sender, quint16 senderPort);

private slots:
    void readPendingDatagrams();

private:
    void answer(const QHostAddress &sender, quint16 senderPort);

    QByteArray name;
    int delayMs = 0;
    QUdpSocket socket;
};
