// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include "velmlink.h"

#include <QObject>

class QLabel;
class QPushButton;

// Holds the connection state and paints it into the status label and the connect button.
class ConnectStat : public QObject
{
    Q_OBJECT
public:
    // The link's states, painted.
    enum State {
        Disconnected = VelmLink::Disconnected,
        Connecting = VelmLink::Connecting,
        Connected = VelmLink::Connected
    };

    explicit ConnectStat(QObject *parent = nullptr);

    void attach(QLabel *label, QPushButton *button);
    void setState(int s);

    QLabel *statusLabel = nullptr;
    QPushButton *button = nullptr;
    int state = Disconnected;

signals:
    void askConnect();
    void askDisconnect();

private slots:
    void connectBClicked();
};
