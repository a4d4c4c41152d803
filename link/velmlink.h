// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include "amsg.h"
#include "builtinanswers.h"
#include "linecodec.h"
#include "linereader.h"
#include "tlssettings.h"
#include "writetail.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class KeyFile;
class QTcpSocket;
class QTimer;
class ReconnectPolicy;
class VelmTransport;

// One node's link to the bus server: its phases, the key handshake and the lines after it.
// The socket comes from a VelmTransport, lines are cut by a LineReader and coded by
// LineCodec, retries are timed by a ReconnectPolicy, BuiltinAnswers answers Hello, Help and
// IsBusy, and LinkReasons words the reasons. No widgets: the panel drives it.
class VelmLink : public QObject
{
    Q_OBJECT
    // Where the link connects: set by connectToHost(), or before it by whoever shows them.
    Q_PROPERTY(QString host READ host WRITE setHost NOTIFY hostChanged)
    Q_PROPERTY(QString port READ port WRITE setPort NOTIFY portChanged)
public:
    // The connection as the user sees it; these values travel in stateChanged.
    enum State { Disconnected = 0, Connecting = 1, Connected = 2 };
    Q_ENUM(State)
    using Encoding = LineCodec::Encoding;

    // Longest line held while its line feed has not arrived.
    static constexpr qsizetype maxPendingLine = LineReader::maxLine;
    // Lines taken in one turn of the event loop before the rest wait for the next, so that a
    // flood the node cannot keep up with still lets a click through.
    static constexpr int linesPerTurn = 2000;
    // Reading stops while more than this waits to be written, and resumes below half of it.
    static constexpr qint64 maxPendingOutput = 4 * 1024 * 1024;
    // How long a user's disconnect waits for queued lines before the link is dropped.
    static constexpr int disconnectGraceMs = 500;
    // With reconnection on: how long the server may take to confirm.
    static constexpr int defaultHandshakeTimeoutMs = 10000;
    static constexpr int maxReconnectDelay = 60;

    explicit VelmLink(QObject *parent = nullptr);
    ~VelmLink() override;

    // Read at every key exchange, confirmation and send, so edits apply at once.
    void setNodeName(const QString &name) { nodeName = name; }
    QString name() const { return nodeName; }
    QString host() const { return lastHost; }
    void setHost(const QString &host);
    // As given: a text that is no port is told when an attempt is made.
    QString port() const { return lastPortText; }
    void setPort(const QString &portText);
    void setKeyFile(const QString &fileName) { keyFileName = fileName; }
    QString keyFile() const { return keyFileName; }
    void setEncoding(Encoding e) { encoding = e; }
    // Seconds before the first automatic retry after a drop, a failed attempt or a handshake
    // not confirmed in time, doubling up to maxReconnectDelay; 0 turns reconnection off.
    void setReconnectDelay(int seconds);
    int reconnectDelay() const;
    // The retry timing itself, in milliseconds (tests shorten it).
    ReconnectPolicy *reconnectPolicy() const { return retries; }
    void setHandshakeTimeout(int ms);
    int handshakeTimeout() const;

    // TLS for the next attempts (off by default: plain TCP). With TLS on, the handshake
    // time-out also bounds the TLS handshake, whether or not reconnection is on.
    void setTls(const TlsSettings &settings);
    const TlsSettings &tls() const;
    // TLS is on for the connection under way, and what it was accepted with (the
    // certificate's subject, issuer, expiry and fingerprint) once it is; empty before.
    bool isEncrypted() const;
    QString security() const;
    // Whether host names this machine: a plain link to it crosses no network.
    static bool isLocal(const QString &host);

    // Why the link is in its state, for the user: "HH:MM:SS text", empty before anything
    // happened.
    QString reason() const;
    // The reason without its time, for a log that stamps its own.
    QString reasonText() const { return lastReasonText; }

    State state() const { return linkState; }
    // The state as the user is shown it: an open connection waiting for the server's first
    // line is on its way, so Connecting, though the handshake has not begun.
    State shownState() const { return awaitingChallenge() ? Connecting : linkState; }
    bool isConnected() const { return linkState == Connected; }
    // The connection is open and the server has not sent its first line yet.
    bool awaitingChallenge() const { return phase == Phase::AwaitingChallenge; }
    // A server silent this long on a plain connection may be waiting for a TLS hello.
    static constexpr int tlsHintAfterMs = 2000;
    bool busy() const { return busyFlag; }
    bool readingPaused() const { return reader.isHeld(); }
    // Milliseconds since the epoch for a line handled now: while a batch of received lines is
    // handled, the clock is read once for the whole batch, which arrived together.
    qint64 lineTime() const;
    // Whether a key line went out on this connection.
    bool keySent() const;
    // While an attempt is under way that cannot succeed because the key file gives no key:
    // why, with the file's path, ending in "the server will refuse this node". Empty
    // otherwise; the key file is read again at every attempt.
    QString refusalAhead() const;
    // The port number the text gives, or -1 when it gives none from 1 to 65535.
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

    // No line longer than the bus's bound leaves: one that would is not sent (the result
    // says so) and the first of them on a connection is logged. An answer whose text does not
    // fit beside its addresses becomes "Er:" with a short text.
    QString sendOk(const AMsg &aMsg);
    QString sendAns(const AMsg &aMsg, const QString &ans);
    // Bytes left for the text of an answer to aMsg within the line bound (negative when not
    // even its addresses fit), so that outside text repeated into it can be cut to fit.
    static qsizetype answerRoom(const AMsg &aMsg);
    QString sendEvent(const QString &fromCh, const QString &event);
    QString sendCmd(const QString &fromCh, const QString &to, const QString &cmd);
    QString sendCmdV(
        const QString &fromCh, const QString &to, const QString &cmd, const QString &val);

    // Bytes as they go on the wire for one line, line feed added.
    static QByteArray encodeLine(const QString &line, Encoding e)
    {
        return LineCodec::encode(line, e);
    }

signals:
    void stateChanged(VelmLink::State state);
    // shownState() changed: what every face of the link (title, indicator, button) shows.
    void shownStateChanged(VelmLink::State state);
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
    // The connection opened; the server speaks first (see awaitingChallenge()).
    void opened();
    // Seconds left before the next automatic attempt, at its start and every second after
    // (the policy's steps, shorter in tests); 0 once none is pending.
    void reconnectCountdown(int seconds);
    // An automatic attempt is due: whoever holds the settings calls connectToHost.
    void retryDue();
    void hostChanged(const QString &host);
    void portChanged(const QString &port);

private:
    // Where the connection is, finer than State: each phase says what the next line means.
    enum class Phase {
        Idle, // no connection, no attempt (Disconnected)
        Opening, // an attempt is under way (Disconnected)
        AwaitingChallenge, // open, the server's number has not come yet (Disconnected)
        AwaitingConfirmation, // the key line went out (Connecting)
        Keyless, // no key could be sent: the server is left to give up (Connecting)
        Refused, // the server refused: its reason stays through the drop (Connecting)
        Ready, // confirmed (Connected)
        Closing, // the user's disconnect is under way: no reason from the drop, no retry
        Restarting, // dropped to start again: the next attempt follows at once
    };

    // Listeners run inside the link's emits and may delete it or drop its connection; a
    // step goes on after an emit only while both are still there.
    class Turn
    {
    public:
        explicit Turn(VelmLink *link)
            : link(link)
            , connection(link->connection)
        {
        }
        // The link was deleted: nothing of it may be touched.
        bool gone() const { return !link; }
        // Deleted, or its connection dropped or restarted.
        bool over() const { return !link || link->connection != connection; }

    private:
        QPointer<VelmLink> link;
        quint64 connection;
    };

    void setPhase(Phase p);
    void tellShownState();
    void setReason(const QString &text);
    void closeGracefully();
    void scheduleRetry();
    void restartLater(const Turn &turn);
    // Follows the socket the transport has for the attempt under way.
    void watchSocket();
    void retry();
    void attemptFailedNow();
    void handshakeTimedOut();
    // The TLS handshake was refused or took too long: a failed attempt.
    void transportFailed(const QString &why);
    void transportReady();
    void disconnected();
    void dropConnection();
    // Hands on the complete lines received so far, a turn's share (bound to the socket's
    // ready-read).
    void receive();
    // Once the peer has closed: every complete line it sent, whatever the hold or the share.
    void receiveRest();
    void receiveLines(bool rest);
    void resumeIfDrained();
    void handleLine(QString line);
    void confirm();
    // False when the key file could not be read at all.
    bool loadKeys(qint64 select, KeyFile *keys);
    // Why the key file can give no key, empty when it can.
    QString keyFileProblem() const;
    void exchangeKey(const QString &line);
    bool isConfirmation(const QString &line) const;
    void dispatch(QString line);
    // A line that asks Hello or IsBusy in plain ASCII, far from the line bound: answered
    // straight from its bytes into the answers under way. False for any other line, which
    // takes the full parse.
    bool answerAtOnce(QByteArrayView bytes);
    // The answers built in this batch go to the socket, behind whatever went before them.
    void flushAnswers();
    // Every byte for the peer goes through here: to the socket, or once the peer has closed its
    // sending side, to what is left to write after the socket is gone.
    void writeOut(const QByteArray &bytes);
    // Forgets the bytes the socket has passed on to the system.
    void trimWritten();
    // The peer closed its sending side: what the socket had not written yet is kept.
    void keepUnwritten();
    // The connection's end: what is left to write goes on through an OutputDrain, or the
    // connection's spare descriptor is closed.
    void endOutput();
    QString sendAnsWithin(const AMsg &aMsg, const QString &ans, qsizetype room);
    QString sendLine(
        const QString &name, const QString &fromCh, const QString &to, const QString &msg);
    QString tooLong(const QString &to, qsizetype bytes);
    void abortOversized();
    // Before the server's first line: whether what it sent, or its silence, points at TLS.
    bool peerMayExpectTls() const;

    VelmTransport *transport = nullptr;
    QTcpSocket *busSocket = nullptr;
    LineReader reader;
    ReconnectPolicy *retries = nullptr;
    QTimer *graceTimer = nullptr;
    QTimer *handshakeTimer = nullptr;
    // Since the connection opened, for the server's silence before its first line.
    QElapsedTimer openedAt;
    Phase phase = Phase::Idle;
    State linkState = Disconnected;
    State lastShown = Disconnected;
    // Bumped whenever the connection is dropped or restarted, so that what a listener did
    // to it mid-batch is noticed.
    quint64 connection = 0;
    // Set while the reader's loop runs: a listener that spins an event loop must not get
    // later lines ahead of earlier ones.
    bool inReceive = false;
    // A line too long to send was logged on this connection.
    bool tooLongLogged = false;
    // Why this side closed the connection, told at its end instead of a reason of the server's.
    QString closedHere;
    // The clock for the batch being handled, read at the first lineTime(); 0 before.
    mutable qint64 batchMsecs = 0;
    bool receiveQueued = false;
    QString lastHost;
    QString lastPortText;
    QString target;
    QString lastReason;
    QString lastReasonText;
    QString keyProblemText;
    // The TLS failure already told for the attempt under way.
    QString toldFailure;
    bool busyFlag = false;
    BuiltinAnswers builtins;
    // Answers of the batch under way, written to the socket in one piece.
    QByteArray answers;
    // Whether sendingAnsToVelm had a listener when the batch began (or after its last line
    // that took the full parse).
    bool answerHeard = false;
    // The Hello answer's text and its bytes, for the node name and encoding they were made for.
    QString helloName;
    Encoding helloEncoding = Encoding::Utf8;
    QString helloText;
    QByteArray helloBytes;
    // A second descriptor of a plain connection, so that it stays open after the socket closes
    // at the peer's end of input until the answers owed are written; -1 without one.
    int spareFd = -1;
    // What went to the socket and may not have left it yet, at most bytesToWrite() of it.
    WriteTail written;
    // Set once the peer closed its sending side: bytes still owed to it, in order.
    bool peerClosed = false;
    QList<QByteArray> owed;
    bool logSendingMsg = false;
    bool builtinsForAsksOnly = false;
    QString nodeName;
    QString keyFileName;
    Encoding encoding = Encoding::Utf8;
};
