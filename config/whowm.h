// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QObject>
#include <QString>
#include <QUdpSocket>

#include <functional>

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
    // Run once, the first time the probe waits for a reply, and then forgotten: start-up work
    // that can fill the wait without changing how long the wait may take.
    std::function<void()> whileWaiting;

signals:
    void withMe();

private slots:
    void readPendingDatagrams();

private:
    void waitForReply(QDeadlineTimer deadline);

    bool boundBeforeEventLoop = false;
};
