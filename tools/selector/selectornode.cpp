#include "selectornode.h"

#include <QFile>
#include <QFileInfo>
#include <QTcpSocket>
#include <QTextStream>

namespace {

constexpr qint64 maxLine = 1 << 20;
constexpr int maxAskers = 256;

// Splits the first item off text: white space separates items, double quotes group
// one that holds white space. Returns the rest after the item.
QString takeWord(const QString &text, QString &item)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    if (i < text.size() && text.at(i) == QLatin1Char('"')) {
        const qsizetype close = text.indexOf(QLatin1Char('"'), i + 1);
        if (close < 0) {
            item = text.mid(i + 1);
            return QString();
        }
        item = text.mid(i + 1, close - i - 1);
        return text.mid(close + 1);
    }
    qsizetype end = i;
    while (end < text.size() && !text.at(end).isSpace())
        ++end;
    item = text.mid(i, end - i);
    return text.mid(end);
}

QString quotedIfSpaced(const QString &value)
{
    for (const QChar c : value) {
        if (c.isSpace())
            return QLatin1Char('"') + value + QLatin1Char('"');
    }
    return value;
}

}

SelectorNode::SelectorNode(QObject *parent)
    : QObject(parent)
    , socket(new QTcpSocket(this))
{
    // Room for one longest line: a full buffer without a line feed is a broken peer.
    socket->setReadBufferSize(maxLine + 1);
    connect(socket, &QTcpSocket::readyRead, this, &SelectorNode::receive);
    connect(socket, &QTcpSocket::connected, this, [this] {
        opened = true;
        emit report(QStringLiteral("TCP connection open, waiting for the server"));
    });
    connect(socket, &QTcpSocket::disconnected, this, [this] {
        opened = false;
        stage = Stage::Offline;
        emit report(QStringLiteral("disconnected"));
        emit closed();
    });
    connect(socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        if (error == QAbstractSocket::RemoteHostClosedError)
            return;
        emit report(QStringLiteral("connection error: %1").arg(socket->errorString()));
        // An attempt that never opened ends here; an open connection ends in disconnected.
        if (!opened && socket->state() == QAbstractSocket::UnconnectedState) {
            stage = Stage::Offline;
            emit closed();
        }
    });
}

SelectorNode::~SelectorNode()
{
    socket->disconnect(this);
}

void SelectorNode::setName(const QString &name)
{
    nodeName = name;
}

QString SelectorNode::name() const
{
    return nodeName;
}

void SelectorNode::setKeyFile(const QString &path)
{
    keyFile = path;
}

void SelectorNode::setValue(const QString &value)
{
    current = value;
}

QString SelectorNode::value() const
{
    return current;
}

QStringList SelectorNode::askers() const
{
    return askerList;
}

bool SelectorNode::isReady() const
{
    return stage == Stage::Ready;
}

void SelectorNode::connectToServer(const QString &host, quint16 port)
{
    socket->abort();
    stage = Stage::AwaitingChallenge;
    emit report(QStringLiteral("connecting to %1:%2 as %3").arg(host).arg(port).arg(nodeName));
    socket->connectToHost(host, port);
}

void SelectorNode::disconnectFromServer()
{
    socket->disconnectFromHost();
}

void SelectorNode::takeValue(const QString &value)
{
    current = value;
    emit report(QStringLiteral("value: %1").arg(value));
    emit valueChanged(value);
    if (stage != Stage::Ready || askerList.isEmpty())
        return;
    for (const QString &asker : std::as_const(askerList))
        sendLine(QStringLiteral("%1>%2 @GetValue %3").arg(nodeName, asker, quotedIfSpaced(value)));
    emit report(QStringLiteral("pushed to %1").arg(askerList.join(QStringLiteral(", "))));
}

void SelectorNode::receive()
{
    while (socket->canReadLine()) {
        const QString line = QString::fromUtf8(socket->readLine());
        switch (stage) {
        case Stage::AwaitingChallenge:
            answerChallenge(line);
            break;
        case Stage::AwaitingConfirmation:
            if (line.startsWith(QStringLiteral("System>%1 Ok:").arg(nodeName))) {
                stage = Stage::Ready;
                emit report(QStringLiteral("connected as %1, value %2").arg(nodeName, current));
                emit ready();
            } else {
                emit report(QStringLiteral("refused by the server: %1").arg(line.trimmed()));
                stage = Stage::Offline;
                socket->disconnectFromHost();
            }
            break;
        case Stage::Ready:
            handleMessage(line);
            break;
        case Stage::Offline:
            break;
        }
        if (socket->state() != QAbstractSocket::ConnectedState)
            return;
    }
    if (socket->bytesAvailable() > maxLine) {
        emit report(
            QStringLiteral("line longer than %1 bytes from the server, closing").arg(maxLine));
        socket->abort();
    }
}

void SelectorNode::answerChallenge(const QString &line)
{
    QStringList keys;
    QFile file(keyFile);
    const QString path = QFileInfo(file).absoluteFilePath();
    if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QTextStream in(&file);
        while (!in.atEnd())
            keys.append(in.readLine().simplified());
    }
    if (keys.isEmpty()) {
        emit report(QStringLiteral("no key in key file [%1], disconnecting").arg(path));
        stage = Stage::Offline;
        socket->disconnectFromHost();
        return;
    }
    bool ok = false;
    qint64 n = line.trimmed().toLongLong(&ok);
    if (!ok)
        n = 0;
    const qint64 count = keys.size();
    const QString key = keys.at(int(((n % count) + count) % count));
    emit report(QStringLiteral("sending key [%1][%2]")
                    .arg(nodeName, QString(key.size(), QLatin1Char('*'))));
    stage = Stage::AwaitingConfirmation;
    sendLine(nodeName + QLatin1Char(' ') + key);
}

void SelectorNode::handleMessage(const QString &received)
{
    QString line = received;
    line.remove(QLatin1Char('\n')).remove(QLatin1Char('\r'));

    QString address;
    QString command;
    const QString body = takeWord(line, address);
    QString rest = takeWord(body, command);
    QStringList params;
    while (!rest.isEmpty()) {
        QString item;
        rest = takeWord(rest, item);
        params.append(item);
    }
    const qsizetype gt = address.indexOf(QLatin1Char('>'));
    if (gt < 0 || body.isEmpty()) {
        emit report(QStringLiteral("ignored: %1").arg(line));
        return;
    }
    const QString from = address.left(gt);
    const QString to = address.mid(gt + 1);
    // Answer from the address the ask was sent to, back to the asker's address.
    const QString self = to.isEmpty() ? nodeName : to;

    if (command == QLatin1String("GetValue")) {
        rememberAsker(from);
        sendLine(QStringLiteral("%1>%2 @GetValue %3").arg(self, from, quotedIfSpaced(current)));
        emit report(QStringLiteral("GetValue from %1: %2").arg(from, current));
    } else if (command == QLatin1String("SetValue")) {
        if (params.isEmpty()) {
            sendLine(QStringLiteral("%1>%2 @SetValue Er: no channel name").arg(self, from));
            emit report(QStringLiteral("SetValue without a channel name from %1").arg(from));
            return;
        }
        const QString name = params.first();
        current = name;
        sendLine(QStringLiteral("%1>%2 @SetValue Ok:").arg(self, from));
        emit report(QStringLiteral("value: %1").arg(name));
        emit valueChanged(name);
    } else if (command == QLatin1String("Hello")) {
        sendLine(QStringLiteral("%1>%2 @Hello Hello! I am %3.").arg(self, from, nodeName));
        emit report(QStringLiteral("Hello from %1").arg(from));
    } else {
        emit report(QStringLiteral("ignored: %1").arg(line));
    }
}

void SelectorNode::rememberAsker(const QString &address)
{
    askerList.removeAll(address);
    askerList.append(address);
    if (askerList.size() > maxAskers)
        askerList.removeFirst();
}

void SelectorNode::sendLine(const QString &line)
{
    socket->write(line.toUtf8() + '\n');
}
