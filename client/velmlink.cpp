#include "velmlink.h"

#include "keyfile.h"
#include "reconnectpolicy.h"

#include <QFileInfo>
#include <QMetaMethod>
#include <QRegularExpression>
#include <QStringBuilder>
#include <QTcpSocket>
#include <QTime>
#include <QTimer>

/*
 * Wire protocol with the Velm server, one text line per message, '\n' terminated.
 *
 *   server: <n>                          any integer; selects key line n mod count
 *   node:   <name> <key>
 *   server: System><name> Ok:...         anything else and the node hangs up
 *   then, both ways:
 *           <from>[.<ch>]><to>[.<ch>] <word> [params...]
 *   where <word> is a command (ask), "@"+command (answer) or "_"+event; events go to System.
 *
 * Lines are UTF-8 both ways. With the Latin-1 encoding chosen, a sent line whose characters
 * all fit is written as Latin-1 instead, and a received line that is not UTF-8 is read as
 * Latin-1, for peers that still use it.
 */

static_assert(VelmLink::Disconnected == 0 && VelmLink::Connecting == 1 && VelmLink::Connected == 2,
    "the states reach listeners of stateChanged as these numbers");

namespace {

// The socket's own buffer: while the reader is held the kernel keeps the rest, so the
// peer feels the back-pressure.
constexpr qint64 socketReadBuffer = 256 * 1024;

} // namespace

VelmLink::VelmLink(QObject *parent)
    : QObject(parent)
    , busSocket(new QTcpSocket(this))
    , reader(busSocket)
    , retries(new ReconnectPolicy(this))
{
    registerCommands();

    busSocket->setReadBufferSize(socketReadBuffer);
    connect(busSocket, &QTcpSocket::disconnected, this, &VelmLink::disconnected);
    connect(busSocket, &QTcpSocket::readyRead, this, &VelmLink::receive);
    connect(busSocket, &QTcpSocket::bytesWritten, this, &VelmLink::resumeIfDrained);
    connect(busSocket, &QTcpSocket::connected, this, [this] {
        // Opening -> AwaitingChallenge: the server speaks first.
        if (phase == Phase::Opening)
            phase = Phase::AwaitingChallenge;
        // Answers go out as they are made; a peer that delays its ACKs would otherwise
        // hold every small answer back for its timer.
        busSocket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        if (phase == Phase::AwaitingChallenge) {
            const Turn turn(this);
            tellShownState();
            if (!turn.over())
                emit opened();
        }
    });
    connect(busSocket, &QTcpSocket::errorOccurred, this, &VelmLink::attemptFailedNow);

    graceTimer = new QTimer(this);
    graceTimer->setSingleShot(true);
    graceTimer->setInterval(disconnectGraceMs);
    // A peer that never reads would keep a graceful close waiting for ever.
    connect(graceTimer, &QTimer::timeout, this, [this] {
        if (busSocket->state() != QAbstractSocket::UnconnectedState)
            busSocket->abort();
    });

    handshakeTimer = new QTimer(this);
    handshakeTimer->setSingleShot(true);
    handshakeTimer->setInterval(defaultHandshakeTimeoutMs);
    connect(handshakeTimer, &QTimer::timeout, this, &VelmLink::handshakeTimedOut);

    connect(retries, &ReconnectPolicy::countdown, this, &VelmLink::reconnectCountdown);
    connect(retries, &ReconnectPolicy::due, this, &VelmLink::retry);
}

VelmLink::~VelmLink()
{
    // A listener may delete the link from inside one of the socket's own signals, where the
    // socket itself may not be deleted.
    const bool inSocketSignal = sender() == busSocket;
    // Nothing the socket reports from here on may call back into a half-destroyed link.
    busSocket->disconnect(this);
    if (linkState == Connected) {
        // Lines written in this event-loop turn are still in the socket's buffer.
        busSocket->flush();
        busSocket->close();
    }
    // Otherwise the socket is a child and goes with the link.
    if (inSocketSignal) {
        busSocket->setParent(nullptr);
        busSocket->deleteLater();
    }
}

int VelmLink::portNumber(const QString &portText)
{
    bool ok = false;
    int port = portText.toInt(&ok, 10);
    if (!ok) {
        // An integer too large for int is out of range as well; any other text means port 0.
        static const QRegularExpression integer(QStringLiteral("^\\s*[+-]?[0-9]+\\s*$"));
        port = integer.match(portText).hasMatch() ? -1 : 0;
    }
    return port < 0 || port > 65535 ? -1 : port;
}

void VelmLink::setReconnectDelay(int seconds)
{
    retries->setFirstDelay(qBound(0, seconds, maxReconnectDelay) * 1000);
    if (!retries->isEnabled())
        handshakeTimer->stop();
}

int VelmLink::reconnectDelay() const { return retries->firstDelay() / 1000; }

void VelmLink::setHandshakeTimeout(int ms) { handshakeTimer->setInterval(qMax(1, ms)); }

int VelmLink::handshakeTimeout() const { return handshakeTimer->interval(); }

bool VelmLink::keySent() const
{
    return phase == Phase::AwaitingConfirmation || phase == Phase::Refused || phase == Phase::Ready;
}

QString VelmLink::reason() const { return lastReason; }

void VelmLink::setReason(const QString &text)
{
    lastReasonText = text;
    lastReason
        = QTime::currentTime().toString(QStringLiteral("HH:mm:ss")) + QLatin1Char(' ') + text;
    emit reasonChanged(lastReason);
}

void VelmLink::setPhase(Phase p) { phase = p; }

void VelmLink::tellShownState()
{
    const State shown = shownState();
    if (shown == lastShown)
        return;
    lastShown = shown;
    emit shownStateChanged(shown);
}

void VelmLink::scheduleRetry() { retries->schedule(); }

void VelmLink::retry()
{
    if (isSignalConnected(QMetaMethod::fromSignal(&VelmLink::retryDue)))
        emit retryDue();
    else
        connectToHost(lastHost, lastPortText);
}

void VelmLink::dropConnection()
{
    ++connection;
    reader.clear();
}

void VelmLink::connectToHost(const QString &host, const QString &portText)
{
    const Turn turn(this);
    graceTimer->stop();
    // One attempt at a time: a wait for an automatic one ends here.
    retries->cancel();
    if (turn.gone())
        return;
    // Drops an open connection at once; disconnected() runs inside abort().
    setPhase(Phase::Restarting);
    busSocket->abort();
    if (turn.gone())
        return;
    dropConnection();
    lastHost = host;
    lastPortText = portText;

    const int port = portNumber(portText);
    if (port < 0) {
        setPhase(Phase::Idle);
        emit log(QStringLiteral("Invalid port [%1]").arg(portText));
        if (!turn.gone())
            setReason(tr("port '%1' is out of range").arg(portText));
        return;
    }
    bool isNumber = false;
    portText.trimmed().toInt(&isNumber, 10);
    // The attempt still goes to port 0, so its error follows this note.
    portNote = isNumber ? QString() : tr("port '%1' is not a number; ").arg(portText);
    target = host + QLatin1Char(':') + QString::number(port);

    // Idle -> Opening
    setPhase(Phase::Opening);
    if (retries->isEnabled())
        handshakeTimer->start();
    busSocket->connectToHost(
        host, quint16(port), QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
}

void VelmLink::disconnectFromHost()
{
    const Turn turn(this);
    handshakeTimer->stop();
    retries->cancel();
    if (turn.gone())
        return;
    // any -> Closing: the drop that follows is the user's.
    if (phase != Phase::Idle)
        setPhase(Phase::Closing);
    closeGracefully();
}

void VelmLink::closeGracefully()
{
    const Turn turn(this);
    busSocket->disconnectFromHost();
    if (!turn.gone() && busSocket->state() != QAbstractSocket::UnconnectedState)
        graceTimer->start();
}

void VelmLink::abort()
{
    graceTimer->stop();
    busSocket->abort();
}

// Errors of an open link end in disconnected(); only failed attempts are told.
void VelmLink::attemptFailedNow()
{
    // A user's disconnect during the attempt stays Closing until the next attempt.
    if (phase != Phase::Opening)
        return;
    const bool over = busSocket->state() == QAbstractSocket::UnconnectedState;
    if (over) {
        // Opening -> Idle
        setPhase(Phase::Idle);
        handshakeTimer->stop();
    }
    const QString error = busSocket->errorString();
    const Turn turn(this);
    emit log(error);
    if (turn.gone())
        return;
    emit attemptFailed(error);
    if (turn.gone())
        return;
    setReason(portNote + tr("%1: %2").arg(error, target));
    if (!turn.gone() && over && phase == Phase::Idle)
        scheduleRetry();
}

void VelmLink::handshakeTimedOut()
{
    if (!retries->isEnabled() || phase == Phase::Ready || phase == Phase::Idle
        || phase == Phase::Closing)
        return;
    const Turn turn(this);
    setReason(tr("no confirmation from the server within %1 s")
                  .arg(QString::number(handshakeTimer->interval() / 1000.0)));
    if (turn.over())
        return;
    setPhase(Phase::Restarting);
    busSocket->abort();
    if (turn.gone())
        return;
    dropConnection();
    setPhase(Phase::Idle);
    scheduleRetry();
}

void VelmLink::disconnected()
{
    graceTimer->stop();
    handshakeTimer->stop();
    dropConnection();
    busSocket->close();
    const Phase was = phase;
    // any -> Idle
    setPhase(Phase::Idle);
    const Turn turn(this);
    linkState = Disconnected;
    emit stateChanged(Disconnected);
    if (turn.gone())
        return;
    tellShownState();
    if (turn.gone())
        return;
    emit velmIsNotReady();
    if (turn.gone())
        return;
    // A listener that started a new attempt meanwhile has the last word: no retry then.
    const bool restarted = turn.over();
    switch (was) {
    case Phase::Closing:
        setReason(tr("disconnected by the user"));
        return;
    case Phase::Ready:
        setReason(tr("the server closed the connection"));
        break;
    case Phase::AwaitingConfirmation:
        setReason(tr("the server closed the connection before confirming: wrong name or key?"));
        break;
    case Phase::Keyless:
        // Without a key sent, the key file's reason stays: it is why the server gave up.
    case Phase::Refused:
        // So does the server's refusal.
        break;
    case Phase::Idle:
    case Phase::Opening:
    case Phase::AwaitingChallenge:
        setReason(tr("the server closed the connection before the handshake"));
        break;
    case Phase::Restarting:
        return;
    }
    if (!turn.gone() && !restarted)
        scheduleRetry();
}

void VelmLink::receive()
{
    // A listener that spins an event loop must not get later lines ahead of earlier ones:
    // the outer call picks up whatever arrived meanwhile.
    if (inReceive)
        return;
    inReceive = true;

    static const QMetaMethod vlogSignal = QMetaMethod::fromSignal(&VelmLink::vlog);
    const Turn turn(this);
    QByteArrayView bytes;
    int taken = 0;
    for (;;) {
        if (taken++ == linesPerTurn) {
            // The rest in a later turn, after whatever else is waiting.
            if (!receiveQueued) {
                receiveQueued = true;
                QMetaObject::invokeMethod(
                    this,
                    [this] {
                        receiveQueued = false;
                        receive();
                    },
                    Qt::QueuedConnection);
            }
            break;
        }
        const LineReader::Status status = reader.next(bytes);
        if (status == LineReader::Status::NoLine)
            break;
        if (status == LineReader::Status::TooLong) {
            abortOversized();
            break;
        }
        QString line = LineCodec::decode(bytes, encoding);
        if (isSignalConnected(vlogSignal)) {
            emit vlog(QLatin1String("msg from velm[") + line.simplified() + QLatin1Char(']'));
            if (turn.over())
                break;
        }
        handleLine(std::move(line));
        if (turn.over())
            break;
        // The peer is not reading what we answer: stop taking its lines until it does.
        if (busSocket->bytesToWrite() > maxPendingOutput)
            reader.hold(true);
    }
    if (turn.gone())
        return;
    inReceive = false;
    // Answers go to the kernel now: a peer that half-closes after its last line still
    // gets them, though the socket closes as soon as it reads that end.
    if (!turn.over() && busSocket->bytesToWrite() > 0)
        busSocket->flush();
}

void VelmLink::resumeIfDrained()
{
    if (!reader.isHeld() || busSocket->bytesToWrite() > maxPendingOutput / 2)
        return;
    reader.hold(false);
    receive();
}

void VelmLink::handleLine(QString line)
{
    switch (phase) {
    case Phase::Ready:
        dispatch(std::move(line));
        return;
    case Phase::Opening:
    case Phase::AwaitingChallenge: {
        const Turn turn(this);
        exchangeKey(line);
        // -> Connecting, also when no key could be sent.
        if (!turn.over()) {
            linkState = Connecting;
            emit stateChanged(Connecting);
        }
        if (!turn.over())
            tellShownState();
        return;
    }
    case Phase::AwaitingConfirmation:
    case Phase::Keyless:
        if (isConfirmation(line)) {
            confirm();
            return;
        }
        // Refused: hang up; whatever else arrived on this link is dropped.
        dropConnection();
        setPhase(Phase::Refused);
        {
            const Turn refusal(this);
            // "System>NAME Er: why": the server's own words are the reason.
            const QString told = QStringLiteral("System>%1 Er: ").arg(nodeName);
            setReason(line.startsWith(told)
                    ? line.mid(told.size()).trimmed().left(200)
                    : tr("the server refused the key: %1").arg(line.trimmed().left(200)));
            if (!refusal.gone())
                closeGracefully();
        }
        return;
    case Phase::Refused:
        return; // the hang-up is under way
    case Phase::Closing:
        // The user's disconnect is on its way; a confirmed link answers until it is gone.
        if (linkState == Connected)
            dispatch(std::move(line));
        return;
    case Phase::Idle:
    case Phase::Restarting:
        return;
    }
}

void VelmLink::confirm()
{
    // Connecting -> Connected
    handshakeTimer->stop();
    retries->confirmed();
    setPhase(Phase::Ready);
    linkState = Connected;
    const Turn turn(this);
    emit stateChanged(Connected);
    if (turn.over())
        return;
    tellShownState();
    if (turn.over())
        return;
    setReason(tr("connected to %1 as %2").arg(target, nodeName));
    if (turn.over())
        return;
    emit velmIsReady();
    if (!turn.over())
        emit log(QStringLiteral("Connected To Velm"));
}

void VelmLink::abortOversized()
{
    const Turn turn(this);
    emit log(
        QStringLiteral("Line from Velm exceeds %1 bytes without a line feed; connection aborted")
            .arg(maxPendingLine));
    if (!turn.gone())
        abort();
}

bool VelmLink::loadKeys(qint64 select, KeyFile *keys)
{
    const QString path = QFileInfo(keyFileName).absoluteFilePath();
    const Turn turn(this);
    emit log(QStringLiteral("opening key file [%1]").arg(path));
    if (turn.gone())
        return false;

    if (keys->read(keyFileName, select))
        return true;
    const QString why = keys->reason();
    emit log(QStringLiteral("Can't open key file [%1]").arg(path));
    if (turn.gone())
        return false;
    // A FIFO, a device or a huge file is refused without being read; say which it was.
    if (QFileInfo::exists(keyFileName)) {
        emit log(QStringLiteral("key file skipped [%1]: %2").arg(path, why));
        if (!turn.gone())
            setReason(tr("key file skipped: %1 (%2)").arg(path, why));
    } else {
        setReason(tr("no key file: %1").arg(path));
    }
    return false;
}

void VelmLink::exchangeKey(const QString &line)
{
    const Turn turn(this);
    bool ok = false;
    int n = line.trimmed().toInt(&ok, 10);
    if (!ok)
        n = 0;
    // Read at every attempt, keeping only the line this number selects (a negative number
    // selects one too).
    KeyFile keys;
    const bool opened = loadKeys(n, &keys);
    if (turn.over())
        return;
    if (keys.count() == 0) {
        // AwaitingChallenge -> Keyless
        setPhase(Phase::Keyless);
        emit log(QStringLiteral("I have no key to exchange with Velm."));
        if (!turn.over() && opened)
            setReason(
                tr("the key file is empty: %1").arg(QFileInfo(keyFileName).absoluteFilePath()));
        return;
    }

    const QString key = keys.key();
    const QString name = nodeName;

    const QByteArray keyLine = encodeLine(name + QLatin1Char(' ') + key, encoding);
    // A mask of one length for every key, so the log tells nothing of the key.
    emit log(QStringLiteral("sending key [%1][*****]").arg(name));
    if (turn.over())
        return;
    busSocket->write(keyLine);
    // AwaitingChallenge -> AwaitingConfirmation
    setPhase(Phase::AwaitingConfirmation);
    setReason(tr("key sent; waiting for the server's confirmation"));
}

bool VelmLink::isConfirmation(const QString &line) const
{
    return line.startsWith(QStringLiteral("System>%1 Ok:").arg(nodeName));
}

void VelmLink::registerCommands()
{
    cmdTable.add(
        CmdTable::Hello, QStringLiteral("Hello"), QStringLiteral("Answer greeting message"));
    cmdTable.add(CmdTable::Help, QStringLiteral("Help"), QStringLiteral("Show help message"));
    cmdTable.add(
        CmdTable::IsBusy, QStringLiteral("IsBusy"), QStringLiteral("Answer if Dorlan is busy"));
    cmdTable.add(CmdTable::GetValue, QStringLiteral("GetValue"), QString());
}

void VelmLink::dispatch(QString line)
{
    AMsg msg;
    if (!msg.parse(std::move(line)))
        return;
    msg.id = cmdTable.idOf(msg.cmd);

    // Built-ins are known by their word alone, whatever the kind, unless only asks are
    // to be answered.
    const auto builtin
        = builtinsForAsksOnly && msg.kind != AMsg::Ask ? CmdTable::Unknown : CmdTable::Id(msg.id);
    switch (builtin) {
    case CmdTable::Hello:
        sendAns(
            msg, QLatin1String("Hello! I am ") % nodeName % QLatin1String(". Nice to meet you!"));
        return;
    case CmdTable::Help:
        answerHelp(msg);
        return;
    case CmdTable::IsBusy:
        sendAns(msg, busyFlag ? QStringLiteral("1") : QStringLiteral("0"));
        return;
    case CmdTable::GetValue:
    case CmdTable::Unknown:
        break;
    }

    switch (AMsg::Kind(msg.kind)) {
    case AMsg::Ask:
        emit anyAsk(std::move(msg));
        break;
    case AMsg::Event:
        emit anyEvent(std::move(msg));
        break;
    case AMsg::Answer:
        emit anyAns(std::move(msg));
        break;
    case AMsg::NotParsed:
        break;
    }
}

void VelmLink::answerHelp(const AMsg &msg)
{
    if (msg.params.isEmpty()) {
        sendAns(msg, QStringLiteral("Commands : ") + cmdTable.names());
        return;
    }
    const QString topic = msg.firstParam;
    if (cmdTable.idOf(topic) == CmdTable::Unknown)
        sendAns(msg, QStringLiteral("Er: Command [%1] not found.").arg(topic));
    else
        sendAns(msg, QStringLiteral(": ") + cmdTable.helpOf(topic));
}

void VelmLink::setBusy(bool f)
{
    if (f != busyFlag)
        sendEvent(
            QString(), QStringLiteral("%1 %2").arg(QStringLiteral("ChangedIsBusy")).arg(f ? 1 : 0));
    busyFlag = f;
}

QString VelmLink::sendOk(const AMsg &aMsg) { return sendAns(aMsg, QStringLiteral("Ok:")); }

QString VelmLink::sendAns(const AMsg &aMsg, const QString &ans)
{
    const QString text = QLatin1Char('@') % aMsg.cmd % QLatin1Char(' ') % ans;
    const QString result = sendLine(aMsg.toNode, aMsg.toCh, aMsg.from, text);
    emit sendingAnsToVelm(result);
    return result;
}

QString VelmLink::sendEvent(const QString &fromCh, const QString &event)
{
    const QString result
        = sendLine(nodeName, fromCh, QStringLiteral("System"), QLatin1Char('_') + event);
    emit sendingEventToVelm(result);
    return result;
}

QString VelmLink::sendCmd(const QString &fromCh, const QString &to, const QString &cmd)
{
    return sendCmdV(fromCh, to, cmd, QString());
}

QString VelmLink::sendCmdV(
    const QString &fromCh, const QString &to, const QString &cmd, const QString &val)
{
    const QString text = val.isEmpty() ? cmd : cmd + QLatin1Char(' ') + val;
    const QString result = sendLine(nodeName, fromCh, to, text);
    emit sendingAskToVelm(result);
    return result;
}

QString VelmLink::sendLine(
    const QString &name, const QString &fromCh, const QString &to, const QString &msg)
{
    const QString sender = fromCh.isEmpty() ? name : name % QLatin1Char('.') % fromCh;
    const QString line = sender % QLatin1Char('>') % to % QLatin1Char(' ') % msg;
    if (linkState != Connected)
        return QStringLiteral("Velm is not ready (") + line + QLatin1Char(')');

    busSocket->write(encodeLine(line, encoding));
    if (logSendingMsg)
        emit sentLog(QStringLiteral("---- Snd ") + line);
    return line;
}
