// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUdpSocket>

// Asks the local network "who is with me" over UDP broadcast; the last reply names this site.
class WhoWM : public QObject
{
    Q_OBJECT
public:
    explicit WhoWM(int port = 6059, const QString &name = QStringLiteral("WhoWithMe"),
        QObject *parent = nullptr);

    void probe();

    int port;
    QString name;
    QUdpSocket socket;
    QByteArray datagram;

signals:
    void withMe();

private slots:
    void readPendingDatagrams();

private:
    void waitForReply(int msecs);

    bool boundBeforeEventLoop = false;
};
