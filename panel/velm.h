// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include "amsg.h"
#include "history.h"

#include <QColor>
#include <QFrame>
#include <QList>
#include <QString>
#include <QTime>

class ConnectStat;
class HistoryOffer;
class LogBook;
class LogView;
class QCheckBox;
class VelmLink;
namespace Ui {
class Velm;
}

// The bus panel: settings fields, connect button and status. The protocol itself is the
// panel's VelmLink; the panel's signals and slots forward to it. The form is held by pointer so
// that users of the panel never need the generated form header.
class Velm : public QFrame
{
    Q_OBJECT
public:
    explicit Velm(QWidget *parent = nullptr);
    ~Velm() override;

    // "Show log", which the window remembers and gives its mnemonic.
    QCheckBox *showLogBox() const { return showLogCB; }

    QString host() const;
    void setHost(const QString &host);
    QString port() const;
    void setPort(const QString &port);
    QString nodeName() const;
    void setNodeName(const QString &name);
    QString keyFile() const;
    void setKeyFile(const QString &fileName);

    VelmLink *link() const { return velmLink; }
    // The log view, made on first use.
    LogView *logView();

signals:
    void velmIsReady();
    void velmIsNotReady();
    void anyAns(AMsg amsg);
    void anyEvent(AMsg amsg);
    void anyAsk(AMsg amsg);
    // anyMsg and notice are declared for listeners; the client never emits them.
    void anyMsg(AMsg amsg);
    void notice(QString msg, int timeout = 2000, bool warn = false);
    void log(QString msg, QColor c = QColor(0, 0, 0));
    void vlog(QString msg, QColor c = QColor(0, 0, 0));
    void sendingAnsToVelm(QString ans);
    void sendingEventToVelm(QString msg);
    void sendingAskToVelm(QString msg);

private slots:
    void connectedToVelm();
    void disconnectedFromVelm();
    void closeConnection();
    void receive();
    void newHost();
    void newPort();

public slots:
    void connectToVelm();
    void setBusy(bool f);
    bool busy();
    void setLogSendingMsg(bool f);
    void sendOk(AMsg aMsg);
    void sendAns(AMsg aMsg, QString ans);
    void sendEvent(QString fromCh, QString event);
    void sendCmd(QString fromCh, QString to, QString cmd);
    void sendCmdV(QString fromCh, QString to, QString cmd, QString val);
    bool isConnected();
    // A line from the window for the log view, such as a change of the selector's channel.
    void addNote(const QString &msg);

protected:
    void connectNotify(const QMetaMethod &signal) override;
    // A new palette (the desktop turned dark or light) repaints the status in its colours.
    void changeEvent(QEvent *event) override;

private:
    bool stillHeard(int forward, QMetaMethod signal);
    void readHistory(QString &address, QString &port);
    void appendHistory(QString record);
    void showLog(const QString &msg, const QColor &c);
    void showReason(const QString &reason);
    void addLogRow();
    void logState(int state);
    void createLogView();
    void keepFieldsVisible();

    Ui::Velm *ui = nullptr;
    QColor sendLogColour;
    VelmLink *velmLink = nullptr;
    ConnectStat *connectStat = nullptr;
    History history;
    HistoryOffer *historyOffer = nullptr;
    QCheckBox *showLogCB = nullptr;
    // The log's lines, kept from the start; the view is made when it is first shown.
    LogBook *logBook = nullptr;
    LogView *logLines = nullptr;
    int loggedState = -1;
    // Received and sent lines are kept only while the view is shown.
    QList<QMetaObject::Connection> logViewEcho;
    // vlog and the three sending signals, passed on from the link while listened to.
    QMetaObject::Connection forwards[4];
};
