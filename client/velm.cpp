#include "velm.h"

#include "connectstat.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QMetaMethod>
#include <QPointer>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QStringBuilder>
#include <QTextStream>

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
 * Received lines are UTF-8. Sent lines are Latin-1 when every character fits, UTF-8 otherwise.
 */

namespace {

const char historyFile[] = "VSVHistory.dat";

// Bound on the bytes buffered for a line whose line feed has not arrived.
constexpr qsizetype maxPendingLine = 1024 * 1024;

QByteArray encodeLine(const QString &line)
{
    // One pass and one allocation for the usual case of a Latin-1 line.
    const qsizetype n = line.size();
    QByteArray out(n + 1, Qt::Uninitialized);
    char *dst = out.data();
    const QChar *src = line.constData();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = src[i].unicode();
        if (u > 0xff)
            return (line + QLatin1Char('\n')).toUtf8();
        dst[i] = char(u);
    }
    dst[n] = '\n';
    return out;
}

} // namespace

Velm::Velm(QWidget *parent)
    : QFrame(parent, Qt::WindowFlags())
{
    sendLogColour = QColor(0, 200, 120);
    setupUi(this);
    logSendingMsg = false;
    registerCommands();

    connectStat = new ConnectStat();
    connectStat->attach(statusL, connectB);
    connectStat->setState(ConnectStat::Disconnected);
    connect(connectStat, &ConnectStat::askConnect, this, &Velm::connectToVelm);
    connect(connectStat, &ConnectStat::askDisconnect, this, &Velm::connectToVelm);

    busSocket = new QTcpSocket();
    connect(busSocket, &QTcpSocket::connected, this, &Velm::connectedToVelm);
    connect(busSocket, &QTcpSocket::disconnected, this, &Velm::disconnectedFromVelm);
    connect(busSocket, &QTcpSocket::readyRead, this, &Velm::receive);
    connect(busSocket, &QTcpSocket::connected, this, [this] {
        linkOpened = true;
        // Answers go out as they are made; a peer that delays its ACKs would otherwise
        // hold every small answer back for its timer.
        busSocket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    });
    connect(busSocket, &QTcpSocket::errorOccurred, this, [this] { connectionFailed(); });

    connect(hostLE, &QLineEdit::editingFinished, this, &Velm::newHost);
    connect(portLE, &QLineEdit::editingFinished, this, &Velm::newPort);

    setBusy(false);
}

Velm::~Velm()
{
    // Nothing the socket reports from here on may call back into a half-destroyed panel.
    busSocket->disconnect(this);
    if (connectStat->state == ConnectStat::Connected) {
        // Lines written in this event-loop turn are still in the socket's buffer.
        busSocket->flush();
        busSocket->close();
    }
    busSocket->deleteLater();
    connectStat->deleteLater();
}

void Velm::connectedToVelm()
{
}

void Velm::disconnectedFromVelm()
{
    ++linkSerial;
    rxBuffer.clear();
    busSocket->close();
    // any state -> Disconnected
    connectStat->setState(ConnectStat::Disconnected);
    emit velmIsNotReady();
}

void Velm::closeConnection()
{
    busSocket->disconnectFromHost();
}

void Velm::connectToVelm()
{
    if (connectStat->state == ConnectStat::Connected) {
        // Connected stays until the socket reports the disconnection.
        closeConnection();
        return;
    }

    // Drops an open connection at once; disconnectedFromVelm runs inside abort().
    const QPointer<Velm> self(this);
    busSocket->abort();
    if (!self)
        return;
    ++linkSerial;
    rxBuffer.clear();

    const QString portText = portLE->text();
    bool ok = false;
    int port = portText.toInt(&ok, 10);
    if (!ok) {
        // An integer too large for int is out of range as well; any other text means port 0.
        static const QRegularExpression integer(QStringLiteral("^\\s*[+-]?[0-9]+\\s*$"));
        port = integer.match(portText).hasMatch() ? -1 : 0;
    }
    if (port < 0 || port > 65535) {
        emitLog(QStringLiteral("Invalid port [%1]").arg(portText));
        return;
    }

    linkOpened = false;
    busSocket->connectToHost(hostLE->text(), quint16(port), QIODevice::ReadWrite,
                             QAbstractSocket::AnyIPProtocol);
}

void Velm::connectionFailed()
{
    // Errors of an established link end in disconnectedFromVelm; only failed attempts are told.
    if (!linkOpened)
        emitLog(busSocket->errorString());
}

void Velm::receive()
{
    // A listener that spins an event loop must not get later lines ahead of earlier ones:
    // the outer call picks up whatever arrived meanwhile.
    if (inReceive)
        return;
    inReceive = true;

    static const QMetaMethod vlogSignal = QMetaMethod::fromSignal(&Velm::vlog);
    const QPointer<Velm> self(this);
    const quint64 serial = linkSerial;

    while (linkSerial == serial && busSocket->bytesAvailable() > 0) {
        QByteArray data = busSocket->readAll();
        if (!rxBuffer.isEmpty()) {
            rxBuffer.append(data);
            data = std::move(rxBuffer);
            rxBuffer = QByteArray();
        }

        const char *begin = data.constData();
        const qsizetype size = data.size();
        qsizetype pos = 0;
        while (pos < size) {
            const void *lf = std::memchr(begin + pos, '\n', size_t(size - pos));
            if (!lf)
                break;
            const qsizetype end = static_cast<const char *>(lf) - begin + 1;
            QString line = QString::fromUtf8(begin + pos, end - pos);
            pos = end;

            if (isSignalConnected(vlogSignal)) {
                emit vlog(QLatin1String("msg from velm[") + line.simplified() + QLatin1Char(']'),
                          QColor(0, 0, 0));
                if (!self)
                    return;
                if (linkSerial != serial)
                    break;
            }
            handleLine(std::move(line));
            // A listener may have deleted the panel or dropped or restarted the connection.
            if (!self)
                return;
            if (linkSerial != serial)
                break;
        }

        if (linkSerial != serial)
            break;
        if (pos < size) {
            rxBuffer = pos == 0 ? std::move(data) : data.mid(pos);
            if (rxBuffer.size() > maxPendingLine) {
                abortOversized();
                if (!self)
                    return;
                break;
            }
        }
    }
    inReceive = false;
}

void Velm::handleLine(QString line)
{
    const int state = connectStat->state;
    if (state == ConnectStat::Connected) {
        dispatch(std::move(line));
        return;
    }

    // Listeners run inside the emits below and may delete the panel or drop the link.
    const QPointer<Velm> self(this);
    const quint64 serial = linkSerial;
    switch (state) {
    case ConnectStat::Disconnected:
        exchangeKey(line);
        // Disconnected -> Connecting, also when no key could be sent.
        if (self && linkSerial == serial)
            connectStat->setState(ConnectStat::Connecting);
        break;
    case ConnectStat::Connecting:
        if (isConfirmation(line)) {
            // Connecting -> Connected
            connectStat->setState(ConnectStat::Connected);
            emit velmIsReady();
            if (self)
                emitLog(QStringLiteral("Connected To Velm"));
        } else {
            // Refused: hang up; whatever else arrived on this link is dropped.
            ++linkSerial;
            rxBuffer.clear();
            closeConnection();
        }
        break;
    default:
        break;
    }
}

void Velm::abortOversized()
{
    rxBuffer.clear();
    const QPointer<Velm> self(this);
    emitLog(QStringLiteral("Line from Velm exceeds %1 bytes without a line feed; connection aborted")
                    .arg(maxPendingLine));
    if (self)
        busSocket->abort();
}

void Velm::loadKeys()
{
    keyLines.clear();
    const QString fileName = keyFileLE->text();
    const QString path = QFileInfo(fileName).absoluteFilePath();
    const QPointer<Velm> self(this);
    emitLog(QStringLiteral("opening key file [%1]").arg(path));
    if (!self)
        return;

    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        emitLog(QStringLiteral("Can't open key file [%1]").arg(path));
        return;
    }
    QTextStream in(&file);
    while (!in.atEnd())
        keyLines.append(in.readLine().simplified());
    file.close();
}

void Velm::exchangeKey(QString line)
{
    const QPointer<Velm> self(this);
    const quint64 serial = linkSerial;
    loadKeys();
    if (!self || linkSerial != serial)
        return;
    if (keyLines.isEmpty()) {
        emitLog(QStringLiteral("I have no key to exchange with Velm."));
        return;
    }

    bool ok = false;
    int n = line.trimmed().toInt(&ok, 10);
    if (!ok)
        n = 0;
    const int count = int(keyLines.size());
    // A negative number still selects a line of the file.
    const QString &key = keyLines.at((n % count + count) % count);
    const QString name = nameOnVelmLE->text();

    const QByteArray keyLine = encodeLine(name + QLatin1Char(' ') + key);
    emitLog(QStringLiteral("sending key [%1][%2]").arg(name, QString(key.size(), QLatin1Char('*'))));
    if (self && linkSerial == serial)
        busSocket->write(keyLine);
}

bool Velm::isConfirmation(QString line)
{
    return line.startsWith(QStringLiteral("System>%1 Ok:").arg(nameOnVelmLE->text()));
}

bool Velm::isConnected()
{
    return connectStat->state == ConnectStat::Connected;
}

void Velm::registerCommands()
{
    cmdTable.add(0, QStringLiteral("Hello"), QStringLiteral("Answer greeting message"));
    cmdTable.add(1, QStringLiteral("Help"), QStringLiteral("Show help message"));
    cmdTable.add(2, QStringLiteral("IsBusy"), QStringLiteral("Answer if Dorlan is busy"));
    cmdTable.add(3, QStringLiteral("GetValue"), QString());
}

void Velm::dispatch(QString line)
{
    AMsg msg;
    if (!msg.parse(std::move(line)))
        return;
    msg.id = cmdTable.idOf(msg.cmd);

    // Built-ins are known by their word alone, whatever the kind.
    switch (msg.id) {
    case 0:
        sendAns(std::move(msg),
                QLatin1String("Hello! I am ") % nameOnVelmLE->text()
                    % QLatin1String(". Nice to meet you!"));
        return;
    case 1:
        answerHelp(std::move(msg));
        return;
    case 2:
        sendAns(std::move(msg), busyFlag ? QStringLiteral("1") : QStringLiteral("0"));
        return;
    default:
        break;
    }

    switch (msg.kind) {
    case 2:
        emit anyAsk(std::move(msg));
        break;
    case 1:
        emit anyEvent(std::move(msg));
        break;
    case 0:
        emit anyAns(std::move(msg));
        break;
    default:
        break;
    }
}

void Velm::answerHelp(AMsg msg)
{
    if (msg.params.isEmpty()) {
        sendAns(msg, QStringLiteral("Commands : ") + cmdTable.names());
        return;
    }
    const QString topic = msg.firstParam;
    if (cmdTable.idOf(topic) == 5)
        sendAns(msg, QStringLiteral("Er: Command [%1] not found.").arg(topic));
    else
        sendAns(msg, QStringLiteral(": ") + cmdTable.helpOf(topic));
}

void Velm::setBusy(bool f)
{
    if (f != busyFlag)
        sendEvent(QString(), QStringLiteral("%1 %2").arg(QStringLiteral("ChangedIsBusy")).arg(f ? 1 : 0));
    busyFlag = f;
}

bool Velm::busy()
{
    return busyFlag;
}

void Velm::setLogSendingMsg(bool f)
{
    logSendingMsg = f;
}

void Velm::sendOk(AMsg aMsg)
{
    sendAns(std::move(aMsg), QStringLiteral("Ok:"));
}

void Velm::sendAns(AMsg aMsg, QString ans)
{
    const QString text = QLatin1Char('@') % aMsg.cmd % QLatin1Char(' ') % ans;
    emit sendingAnsToVelm(sendLine(aMsg.toNode, aMsg.toCh, aMsg.from, text));
}

void Velm::sendEvent(QString fromCh, QString event)
{
    emit sendingEventToVelm(sendFromNode(fromCh, QStringLiteral("System"), QLatin1Char('_') + event));
}

void Velm::sendCmd(QString fromCh, QString to, QString cmd)
{
    sendCmdV(fromCh, to, cmd, QString());
}

void Velm::sendCmdV(QString fromCh, QString to, QString cmd, QString val)
{
    const QString text = val.isEmpty() ? cmd : cmd + QLatin1Char(' ') + val;
    emit sendingAskToVelm(sendFromNode(fromCh, to, text));
}

QString Velm::sendFromNode(QString fromCh, QString to, QString msg)
{
    return sendLine(nameOnVelmLE->text(), fromCh, to, msg);
}

QString Velm::sendLine(QString name, QString fromCh, QString to, QString msg)
{
    const QString sender = fromCh.isEmpty() ? name : name % QLatin1Char('.') % fromCh;
    const QString line = sender % QLatin1Char('>') % to % QLatin1Char(' ') % msg;
    if (connectStat->state != ConnectStat::Connected)
        return QStringLiteral("Velm is not ready (") + line + QLatin1Char(')');

    busSocket->write(encodeLine(line));
    if (logSendingMsg)
        emitLog(QStringLiteral("---- Snd ") + line, sendLogColour);
    return line;
}

void Velm::emitLog(const QString &msg, const QColor &c)
{
    statusL->setToolTip(msg);
    emit log(msg, c);
}

void Velm::newHost()
{
    QString lastHost;
    QString lastPort;
    readHistory(lastHost, lastPort);
    const QString host = hostLE->text();
    if (host != lastHost)
        appendHistory(QStringLiteral("A: %1\n").arg(host));
}

void Velm::newPort()
{
    QString lastHost;
    QString lastPort;
    readHistory(lastHost, lastPort);
    const QString port = portLE->text();
    if (port != lastPort)
        appendHistory(QStringLiteral("P: %1\n").arg(port));
}

void Velm::readHistory(QString &address, QString &port)
{
    QFile file { QLatin1String(historyFile) };
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qDebug() << "Can't open VSV_HISTORY file to get records" << historyFile;
        return;
    }
    address.clear();
    port.clear();

    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"));
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QStringList parts = in.readLine().simplified().split(whiteSpace);
        if (parts.size() < 2)
            continue;
        const QString tag = parts.at(0).toUpper();
        if (tag == QLatin1String("A:"))
            address = parts.at(1);
        else if (tag == QLatin1String("P:"))
            port = parts.at(1);
    }
    file.close();
}

void Velm::appendHistory(QString record)
{
    QFile file { QLatin1String(historyFile) };
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
        qDebug() << "Can't open VSV_HISTORY file to record" << historyFile;
        return;
    }
    QTextStream out(&file);
    out << record;
    out.flush();
    file.close();
}
