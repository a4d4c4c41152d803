#pragma once

#include "amsg.h"
#include "cmdtable.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

class KeyFile;
class QTcpSocket;
class QTimer;

// One node's link to the bus server: the socket, the key handshake, the line reader,
// the built-in answers and the line encoder. No widgets: the panel drives it.
class VelmLink : public QObject
{
    Q_OBJECT
public:
    enum State { Disconnected = 0, Connecting = 1, Connected = 2 };
    enum class Encoding { Utf8, Latin1 };

    // Longest line held while its line feed has not arrived.
    static constexpr qsizetype maxPendingLine = 1024 * 1024;
    // Reading stops while more than this waits to be written, and resumes below half of it.
    static constexpr qint64 maxPendingOutput = 4 * 1024 * 1024;
    // How long a user's disconnect waits for queued lines before the link is dropped.
    static constexpr int disconnectGraceMs = 500;
    // With reconnection on: how long the server may take to confirm, and the longest wait
    // between attempts.
    static constexpr int handshakeTimeoutMs = 10000;
    static constexpr int maxReconnectDelay = 60;

    explicit VelmLink(QObject *parent = nullptr);
    ~VelmLink() override;

    // Read at every key exchange, confirmation and send, so edits apply at once.
    void setNodeName(const QString &name) { nodeName = name; }
    QString name() const { return nodeName; }
    void setKeyFile(const QString &fileName) { keyFileName = fileName; }
    QString keyFile() const { return keyFileName; }
    void setEncoding(Encoding e) { encoding = e; }
    // Seconds before the first automatic retry after a drop or a failed attempt, doubling up
    // to maxReconnectDelay; 0 turns reconnection off.
    void setReconnectDelay(int seconds);
    int reconnectDelay() const { return firstDelay; }

    // Why the link is in its state, for the user: "HH:MM:SS text", empty before anything
    // happened.
    QString reason() const;

    State state() const { return linkState; }
    bool isConnected() const { return linkState == Connected; }
    bool busy() const { return busyFlag; }
    bool readingPaused() const { return paused; }
    // Whether a key line went out on this connection.
    bool keySent() const { return keyExchanged; }
    // The port number the text gives, or -1 when it is outside 0 to 65535; a text that is
    // no integer at all gives 0.
    static int portNumber(const QString &portText);

    // Drops any link or attempt and starts a new one (the state stays Disconnected until
    // the server's first line arrives).
    void connectToHost(const QString &host, const QString &portText);
    // The user's disconnect: lets queued lines go out, but ends the link within a short
    // grace whatever is queued. No automatic retry follows until the next connectToHost.
    void disconnectFromHost();
    void abort();

    void setBusy(bool f);
    void setLogSendingMsg(bool f) { logSendingMsg = f; }
    // A node answers Hello, Help and IsBusy by their word alone, answers and events too.
    // Two such nodes would answer each other's answers for ever; a node that talks to
    // them answers asks only.
    void setBuiltinsForAsksOnly(bool f) { builtinsForAsksOnly = f; }

    QString sendOk(const AMsg &aMsg);
    QString sendAns(const AMsg &aMsg, const QString &ans);
    QString sendEvent(const QString &fromCh, const QString &event);
    QString sendCmd(const QString &fromCh, const QString &to, const QString &cmd);
    QString sendCmdV(
        const QString &fromCh, const QString &to, const QString &cmd, const QString &val);

    // Hands on every complete line received so far (bound to the socket's ready-read).
    void receive();

    // Bytes as they go on the wire for one line, line feed added.
    static QByteArray encodeLine(const QString &line, Encoding e);

signals:
    void stateChanged(int state);
    void velmIsReady();
    void velmIsNotReady();
    void anyAns(AMsg amsg);
    void anyEvent(AMsg amsg);
    void anyAsk(AMsg amsg);
    // Handshake progress and failures.
    void log(QString msg);
    // Every received line, as "msg from velm[...]".
    void vlog(QString msg);
    // Every line written, as "---- Snd ...", while logging of sent lines is on.
    void sentLog(QString msg);
    void sendingAnsToVelm(QString ans);
    void sendingEventToVelm(QString msg);
    void sendingAskToVelm(QString msg);
    // A connection attempt failed before the link opened (host not found, refused, ...).
    void attemptFailed(QString error);
    // The reason changed; reason() has it with its time.
    void reasonChanged(QString reason);
    // Seconds left before the next automatic attempt, every second; 0 when none is pending.
    void reconnectCountdown(int seconds);
    // An automatic attempt is due: whoever holds the settings calls connectToHost.
    void retryDue();

private:
    void setState(State s);
    void setReason(const QString &text);
    void closeGracefully();
    void scheduleRetry();
    void countDown();
    void disconnected();
    void resumeIfDrained();
    void handleLine(QString line);
    // False when the key file could not be read at all.
    bool loadKeys(qint64 select, KeyFile *keys);
    void exchangeKey(const QString &line);
    bool isConfirmation(const QString &line) const;
    void registerCommands();
    void dispatch(QString line);
    void answerHelp(const AMsg &msg);
    QString sendLine(
        const QString &name, const QString &fromCh, const QString &to, const QString &msg);
    void abortOversized();
    void resetReader();

    QTcpSocket *busSocket = nullptr;
    QTimer *graceTimer = nullptr;
    QTimer *handshakeTimer = nullptr;
    QTimer *retryTimer = nullptr;
    int firstDelay = 0;
    int nextDelay = 0;
    int secondsLeft = 0;
    bool userStopped = false;
    bool restarting = false;
    bool keyExchanged = false;
    QString lastHost;
    QString lastPortText;
    QString portNote;
    QString target;
    QString lastReason;
    State linkState = Disconnected;
    bool busyFlag = false;
    CmdTable cmdTable;
    bool logSendingMsg = false;
    bool builtinsForAsksOnly = false;
    QString nodeName;
    QString keyFileName;
    Encoding encoding = Encoding::Utf8;

    // Received bytes not handed on yet: complete lines held back while output is
    // backed up, then the start of a line whose line feed has not arrived.
    QByteArray rxBuffer;
    qsizetype rxPos = 0;
    // Bumped whenever the connection is dropped or restarted, so a batch of lines
    // read from the old connection is not handed on after that.
    quint64 linkSerial = 0;
    bool linkOpened = false;
    bool inReceive = false;
    bool paused = false;
};
