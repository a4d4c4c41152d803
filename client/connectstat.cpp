#include "connectstat.h"

#include <QLabel>
#include <QPushButton>

ConnectStat::ConnectStat(QObject *parent)
    : QObject(parent)
{
}

void ConnectStat::attach(QLabel *label, QPushButton *button)
{
    statusLabel = label;
    this->button = button;
    if (button)
        connect(button, &QPushButton::clicked, this, &ConnectStat::connectBClicked,
            Qt::UniqueConnection);
}

void ConnectStat::setState(int s)
{
    state = s;

    QString labelText;
    QString labelStyle;
    QString buttonText;
    QString buttonStyle;
    switch (s) {
    case Disconnected:
        labelText = tr("Disconnected");
        labelStyle = QStringLiteral("background-color: rgb(176, 192, 192);");
        buttonText = tr("Connect");
        buttonStyle = QStringLiteral("background-color: rgb(96, 255, 181);");
        break;
    case Connecting:
        labelText = tr("Connecting");
        labelStyle = QStringLiteral("background-color: rgb(255, 243, 162);");
        buttonText = tr("Connecting");
        buttonStyle = QStringLiteral("background-color: rgb(240, 240, 240);");
        break;
    case Connected:
        labelText = tr("Connected");
        labelStyle = QStringLiteral("background-color: rgb(211, 255, 241);");
        buttonText = tr("Disconnect");
        buttonStyle = QStringLiteral("background-color: rgb(255, 255, 128);");
        break;
    default:
        // Unknown numbers are kept but leave the painting as it was.
        return;
    }

    if (statusLabel) {
        statusLabel->setText(labelText);
        statusLabel->setStyleSheet(labelStyle);
    }
    if (button) {
        button->setText(buttonText);
        button->setStyleSheet(buttonStyle);
    }
}

void ConnectStat::connectBClicked()
{
    if (state == Disconnected)
        emit askConnect();
    else
        emit askDisconnect();
}
