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

QString ConnectStat::labelText(int s)
{
    switch (s) {
    case Disconnected:
        return tr("Disconnected");
    case Connecting:
        return tr("Connecting");
    case Connected:
        return tr("Connected");
    default:
        return QString();
    }
}

QString ConnectStat::buttonText(int s)
{
    switch (s) {
    case Disconnected:
        return tr("Connect");
    case Connecting:
        return tr("Connecting");
    case Connected:
        return tr("Disconnect");
    default:
        return QString();
    }
}

void ConnectStat::setState(int s)
{
    state = s;

    QString labelStyle;
    QString buttonStyle;
    switch (s) {
    case Disconnected:
        labelStyle = QStringLiteral("background-color: rgb(176, 192, 192);");
        buttonStyle = QStringLiteral("background-color: rgb(96, 255, 181);");
        break;
    case Connecting:
        labelStyle = QStringLiteral("background-color: rgb(255, 243, 162);");
        buttonStyle = QStringLiteral("background-color: rgb(240, 240, 240);");
        break;
    case Connected:
        labelStyle = QStringLiteral("background-color: rgb(211, 255, 241);");
        buttonStyle = QStringLiteral("background-color: rgb(255, 255, 128);");
        break;
    default:
        // Unknown numbers are kept but leave the painting as it was.
        return;
    }

    if (statusLabel) {
        statusLabel->setText(labelText(s));
        statusLabel->setStyleSheet(labelStyle);
    }
    if (button) {
        button->setText(buttonText(s));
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
