#pragma once

#include "amsg.h"
#include "cmdtable.h"
#include "ui_velm.h"

#include <QByteArray>
#include <QColor>
#include <QFrame>
#include <QString>
#include <QStringList>

class ConnectStat;
class QTcpSocket;

class Velm : public QFrame, private Ui_Velm
{
    Q_OBJECT
    // The main window fills the four settings fields from the configuration.
    friend class Body;

public:
    explicit Velm(QWidget *parent = nullptr);
    ~Velm() override;

signals:
    void velmIsReady();
    void velmIsNotReady();
    void anyAns(AMsg amsg);
    void anyEvent(AMsg amsg);
    void anyAsk(AMsg amsg);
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

private:
    void loadKeys();
    void exchangeKey(QString line);
    bool isConfirmation(QString line);
    void registerCommands();
    void dispatch(QString line);
    void answerHelp(AMsg msg);
    QString sendLine(QString name, QString fromCh, QString to, QString msg);
    QString sendFromNode(QString fromCh, QString to, QString msg);
    void readHistory(QString &address, QString &port);
    void appendHistory(QString record);
    void handleLine(QString line);
    void emitLog(const QString &msg, const QColor &c = QColor(0, 0, 0));
    void abortOversized();
    void connectionFailed();

    QColor sendLogColour;
    QStringList keyLines;
    QTcpSocket *busSocket = nullptr;
    ConnectStat *connectStat = nullptr;
    bool busyFlag = false;
    CmdTable cmdTable;
    bool logSendingMsg = false;

    // Received bytes after the last line feed, kept until their line is complete.
    QByteArray rxBuffer;
    // Bumped whenever the connection is dropped or restarted, so a batch of lines
    // read from the old connection is not handed on after that.
    quint64 linkSerial = 0;
    bool linkOpened = false;
    bool inReceive = false;
};
