// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "connectstat.h"

#include "linkstatelook.h"

#include <QLabel>
#include <QPushButton>

// Paints a connection state on two optional widgets and turns button clicks into request signals.
// A click leaves the state alone; only setState() moves it here. attach() paints nothing, so new
// widgets show the state from the next setState() on.
ConnectStat::ConnectStat(QObject *parent)
    : QObject(parent)
{
}

void ConnectStat::attach(QLabel *label, QPushButton *button)
{
    statusLabel = label;
    this->button = button;
    // Attaching the same button again adds no second connection, so one click stays one request.
    if (button)
        connect(button, &QPushButton::clicked, this, &ConnectStat::connectBClicked,
            Qt::UniqueConnection);
}

void ConnectStat::setState(int s)
{
    state = s;
    const LinkStateLook *look = LinkStateLook::of(s);
    // Unknown numbers are kept but leave the painting as it was.
    if (!look)
        return;
    if (statusLabel) {
        statusLabel->setText(look->word());
        statusLabel->setStyleSheet(look->labelStyle(LinkStateLook::currentTone()));
    }
    if (button) {
        button->setText(look->buttonText());
        button->setStyleSheet(look->buttonStyle(LinkStateLook::currentTone()));
    }
}

void ConnectStat::connectBClicked()
{
    // A click while still connecting asks to disconnect.
    if (state == Disconnected)
        emit askConnect();
    else
        emit askDisconnect();
}
