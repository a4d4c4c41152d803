#include "velmlink.h"

#include "keyfile.h"

#include <QFileInfo>
#include <QMetaMethod>
#include <QPointer>
#include <QRegularExpression>
#include <QStringBuilder>
#include <QTcpSocket>
#include <QTime>
#include <QTimer>

#include <cstring>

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
 * all fit is written as Latin-1 instead, for peers that still expect that.
 */

namespace {

// The socket's own buffer: while the link is paused the kernel holds the rest, so the
// peer feels the back-pressure.
constexpr qint64 socketReadBuffer = 256 * 1024;

} // namespace

VelmLink::VelmLink(QObject *parent)
    : QObject(parent)
{
    registerCommands();

    busSocket = new QTcpSocket();
    busSocket->setReadBufferSize(socketReadBuffer);
    connect(busSocket, &QTcpSocket::disconnected, this, &VelmLink::disconnected);
    connect(busSocket, &QTcpSocket::readyRead, this, &VelmLink::receive);
    connect(busSocket, &QTcpSocket::bytesWritten, this, &VelmLink::resumeIfDrained);
    connect(busSocket, &QTcpSocket::connected, this, [this] {
        linkOpened = true;
        // Answers go out as they are made; a peer that delays its ACKs would otherwise
        // hold every small answer back for its timer.
        busSocket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    });
    connect(busSocket, &QTcpSocket::errorOccurred, this, [this] {
        // Errors of an established link end in disconnected(); only failed attempts are told.
        if (linkOpened)
            return;
        const QString error = busSocket->errorString();
        const QPointer<VelmLink> self(this);
        emit log(error);
        if (!self)
            return;
        emit attemptFailed(error);
        if (!self)
            return;
        setReason(portNote + tr("%1: %2").arg(error, target));
        if (self && busSocket->state() == QAbstractSocket::UnconnectedState)
            scheduleRetry();
    });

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
    handshakeTimer->setInterval(handshakeTimeoutMs);
    connect(handshakeTimer, &QTimer::timeout, this, [this] {
        if (linkState == Connected || firstDelay == 0)
            return;
        const QPointer<VelmLink> self(this);
        setReason(tr("no confirmation from the server within %1 s").arg(handshakeTimeoutMs / 1000));
        if (!self)
            return;
        restarting = true;
        busSocket->abort();
        if (!self)
            return;
        restarting = false;
        scheduleRetry();
    });

    retryTimer = new QTimer(this);
    retryTimer->setInterval(1000);
    connect(retryTimer, &QTimer::timeout, this, &VelmLink::countDown);
}

VelmLink::~VelmLink()
{
    // Nothing the socket reports from here on may call back into a half-destroyed link.
    busSocket->disconnect(this);
    if (linkState == Connected) {
        // Lines written in this event-loop turn are still in the socket's buffer.
        busSocket->flush();
        busSocket->close();
    }
    busSocket->deleteLater();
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
    firstDelay = qBound(0, seconds, maxReconnectDelay);
    nextDelay = firstDelay;
    if (firstDelay == 0) {
        retryTimer->stop();
        handshakeTimer->stop();
    }
}

QString VelmLink::reason() const { return lastReason; }

void VelmLink::setReason(const QString &text)
{
    lastReason
        = QTime::currentTime().toString(QStringLiteral("HH:mm:ss")) + QLatin1Char(' ') + text;
    emit reasonChanged(lastReason);
}

void VelmLink::scheduleRetry()
{
    if (firstDelay == 0 || userStopped || retryTimer->isActive())
        return;
    secondsLeft = nextDelay;
    nextDelay = qMin(nextDelay * 2, int(maxReconnectDelay));
    retryTimer->start();
    emit reconnectCountdown(secondsLeft);
}

void VelmLink::countDown()
{
    if (--secondsLeft > 0) {
        emit reconnectCountdown(secondsLeft);
        return;
    }
    retryTimer->stop();
    const QPointer<VelmLink> self(this);
    emit reconnectCountdown(0);
    if (!self)
        return;
    if (isSignalConnected(QMetaMethod::fromSignal(&VelmLink::retryDue)))
        emit retryDue();
    else
        connectToHost(lastHost, lastPortText);
}

void VelmLink::setState(State s)
{
    linkState = s;
    emit stateChanged(s);
}

void VelmLink::resetReader()
{
    ++linkSerial;
    rxBuffer.clear();
    rxPos = 0;
    paused = false;
}

void VelmLink::connectToHost(const QString &host, const QString &portText)
{
    // Drops an open connection at once; disconnected() runs inside abort().
    const QPointer<VelmLink> self(this);
    graceTimer->stop();
    retryTimer->stop();
    userStopped = false;
    restarting = true;
    busSocket->abort();
    if (!self)
        return;
    restarting = false;
    resetReader();
    if (secondsLeft > 0) {
        secondsLeft = 0;
        emit reconnectCountdown(0);
        if (!self)
            return;
    }
    lastHost = host;
    lastPortText = portText;

    const int port = portNumber(portText);
    if (port < 0) {
        emit log(QStringLiteral("Invalid port [%1]").arg(portText));
        if (self)
            setReason(tr("port '%1' is out of range").arg(portText));
        return;
    }
    bool isNumber = false;
    portText.trimmed().toInt(&isNumber, 10);
    // The attempt still goes to port 0, so its error follows this note.
    portNote = isNumber ? QString() : tr("port '%1' is not a number; ").arg(portText);
    target = host + QLatin1Char(':') + QString::number(port);
    keyExchanged = false;

    linkOpened = false;
    if (firstDelay > 0)
        handshakeTimer->start();
    busSocket->connectToHost(
        host, quint16(port), QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
}

void VelmLink::disconnectFromHost()
{
    userStopped = true;
    retryTimer->stop();
    handshakeTimer->stop();
    if (secondsLeft > 0) {
        secondsLeft = 0;
        emit reconnectCountdown(0);
    }
    closeGracefully();
}

void VelmLink::closeGracefully()
{
    busSocket->disconnectFromHost();
    if (busSocket->state() != QAbstractSocket::UnconnectedState)
        graceTimer->start();
}

void VelmLink::abort()
{
    graceTimer->stop();
    busSocket->abort();
}

void VelmLink::disconnected()
{
    graceTimer->stop();
    handshakeTimer->stop();
    resetReader();
    busSocket->close();
    const State was = linkState;
    // any state -> Disconnected
    const QPointer<VelmLink> self(this);
    setState(Disconnected);
    if (!self)
        return;
    emit velmIsNotReady();
    if (!self)
        return;
    if (userStopped)
        setReason(tr("disconnected by the user"));
    else if (was == Connected)
        setReason(tr("the server closed the connection"));
    else if (was == Connecting && keyExchanged)
        setReason(tr("the server closed the connection before confirming: wrong name or key?"));
    else if (!restarting && was == Disconnected)
        setReason(tr("the server closed the connection before the handshake"));
    // Without a key sent, the key file's reason stays: it is why the server gave up.
    if (self && !restarting)
        scheduleRetry();
}

void VelmLink::receive()
{
    // A listener that spins an event loop must not get later lines ahead of earlier ones:
    // the outer call picks up whatever arrived meanwhile.
    if (inReceive || paused)
        return;
    inReceive = true;

    static const QMetaMethod vlogSignal = QMetaMethod::fromSignal(&VelmLink::vlog);
    const QPointer<VelmLink> self(this);
    const quint64 serial = linkSerial;

    for (;;) {
        const char *begin = rxBuffer.constData();
        const qsizetype size = rxBuffer.size();
        while (rxPos < size) {
            const void *lf = std::memchr(begin + rxPos, '\n', size_t(size - rxPos));
            if (!lf)
                break;
            const qsizetype end = static_cast<const char *>(lf) - begin + 1;
            QString line = QString::fromUtf8(begin + rxPos, end - rxPos);
            rxPos = end;

            if (isSignalConnected(vlogSignal)) {
                emit vlog(QLatin1String("msg from velm[") + line.simplified() + QLatin1Char(']'));
                if (!self)
                    return;
                if (linkSerial != serial)
                    break;
            }
            handleLine(std::move(line));
            // A listener may have deleted the link or dropped or restarted the connection.
            if (!self)
                return;
            if (linkSerial != serial)
                break;
            if (busSocket->bytesToWrite() > maxPendingOutput) {
                // The peer is not reading what we answer: stop taking its lines until it does.
                paused = true;
                break;
            }
        }
        if (linkSerial != serial || paused)
            break;

        if (rxPos >= rxBuffer.size()) {
            rxBuffer.clear();
            rxPos = 0;
        } else if (rxPos > 0) {
            rxBuffer.remove(0, rxPos);
            rxPos = 0;
        }
        if (rxBuffer.size() > maxPendingLine) {
            abortOversized();
            if (!self)
                return;
            break;
        }
        if (busSocket->bytesAvailable() <= 0)
            break;
        if (rxBuffer.isEmpty())
            rxBuffer = busSocket->readAll();
        else
            rxBuffer.append(busSocket->readAll());
    }
    inReceive = false;
}

void VelmLink::resumeIfDrained()
{
    if (!paused || busSocket->bytesToWrite() > maxPendingOutput / 2)
        return;
    paused = false;
    receive();
}

void VelmLink::handleLine(QString line)
{
    if (linkState == Connected) {
        dispatch(std::move(line));
        return;
    }

    // Listeners run inside the emits below and may delete the link or drop the connection.
    const QPointer<VelmLink> self(this);
    const quint64 serial = linkSerial;
    switch (linkState) {
    case Disconnected:
        exchangeKey(line);
        // Disconnected -> Connecting, also when no key could be sent.
        if (self && linkSerial == serial)
            setState(Connecting);
        break;
    case Connecting:
        if (isConfirmation(line)) {
            // Connecting -> Connected
            handshakeTimer->stop();
            nextDelay = firstDelay;
            setState(Connected);
            if (!self)
                return;
            setReason(tr("connected to %1 as %2").arg(target, nodeName));
            if (!self)
                return;
            emit velmIsReady();
            if (self)
                emit log(QStringLiteral("Connected To Velm"));
        } else {
            // Refused: hang up; whatever else arrived on this link is dropped.
            resetReader();
            setReason(tr("the server refused the key: %1").arg(line.trimmed().left(200)));
            if (self)
                closeGracefully();
        }
        break;
    case Connected:
        break;
    }
}

void VelmLink::abortOversized()
{
    rxBuffer.clear();
    rxPos = 0;
    const QPointer<VelmLink> self(this);
    emit log(
        QStringLiteral("Line from Velm exceeds %1 bytes without a line feed; connection aborted")
            .arg(maxPendingLine));
    if (self)
        abort();
}

bool VelmLink::loadKeys()
{
    keyLines.clear();
    const QString path = QFileInfo(keyFileName).absoluteFilePath();
    const QPointer<VelmLink> self(this);
    emit log(QStringLiteral("opening key file [%1]").arg(path));
    if (!self)
        return false;

    QString why;
    if (KeyFile::read(keyFileName, &keyLines, &why))
        return true;
    emit log(QStringLiteral("Can't open key file [%1]").arg(path));
    if (!self)
        return false;
    // A FIFO, a device or a huge file is refused without being read; say which it was.
    if (QFileInfo::exists(keyFileName)) {
        emit log(QStringLiteral("key file skipped [%1]: %2").arg(path, why));
        if (self)
            setReason(tr("key file skipped: %1 (%2)").arg(path, why));
    } else {
        setReason(tr("no key file: %1").arg(path));
    }
    return false;
}

void VelmLink::exchangeKey(const QString &line)
{
    const QPointer<VelmLink> self(this);
    const quint64 serial = linkSerial;
    const bool opened = loadKeys();
    if (!self || linkSerial != serial)
        return;
    if (keyLines.isEmpty()) {
        emit log(QStringLiteral("I have no key to exchange with Velm."));
        if (self && linkSerial == serial && opened)
            setReason(
                tr("the key file is empty: %1").arg(QFileInfo(keyFileName).absoluteFilePath()));
        return;
    }

    bool ok = false;
    int n = line.trimmed().toInt(&ok, 10);
    if (!ok)
        n = 0;
    const int count = int(keyLines.size());
    // A negative number still selects a line of the file.
    const QString &key = keyLines.at((n % count + count) % count);
    const QString name = nodeName;

    const QByteArray keyLine = encodeLine(name + QLatin1Char(' ') + key, encoding);
    // A mask of one length for every key, so the log tells nothing of the key.
    emit log(QStringLiteral("sending key [%1][*****]").arg(name));
    if (!self || linkSerial != serial)
        return;
    busSocket->write(keyLine);
    keyExchanged = true;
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
    switch (builtinsForAsksOnly && msg.kind != AMsg::Ask ? int(CmdTable::Unknown) : msg.id) {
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
    default:
        break;
    }

    switch (msg.kind) {
    case AMsg::Ask:
        emit anyAsk(std::move(msg));
        break;
    case AMsg::Event:
        emit anyEvent(std::move(msg));
        break;
    case AMsg::Answer:
        emit anyAns(std::move(msg));
        break;
    default:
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

QByteArray VelmLink::encodeLine(const QString &line, Encoding e)
{
    // One pass and one allocation for the usual line: ASCII is the same in both
    // encodings, and Latin-1 is taken as it is when that encoding is chosen.
    const char16_t limit = e == Encoding::Latin1 ? 0xff : 0x7f;
    const qsizetype n = line.size();
    QByteArray out(n + 1, Qt::Uninitialized);
    char *dst = out.data();
    const QChar *src = line.constData();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = src[i].unicode();
        if (u > limit) {
            out = line.toUtf8();
            out.append('\n');
            return out;
        }
        dst[i] = char(u);
    }
    dst[n] = '\n';
    return out;
}
