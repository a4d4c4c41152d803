#include "velmconnection.h"

#include <QTcpSocket>

VelmConnection::VelmConnection(QTcpSocket *socket, int number, QObject *parent)
    : QObject(parent)
    , socket(socket)
    , connectionNumber(number)
{
    socket->setParent(this);
    // With room for exactly one longest line and its line feed, a full buffer that
    // holds no line feed means the line is too long, and memory stays bounded.
    socket->setReadBufferSize(maxLine + 1);
    connect(socket, &QTcpSocket::readyRead, this, &VelmConnection::readLines);
    connect(socket, &QTcpSocket::disconnected, this, [this] {
        stage = Stage::Closing;
        emit closed(this);
    });
}

QString VelmConnection::peer() const
{
    return QStringLiteral("%1:%2").arg(socket->peerAddress().toString()).arg(socket->peerPort());
}

QString VelmConnection::label() const
{
    const QString number = QStringLiteral("#%1").arg(connectionNumber);
    return name.isEmpty() ? number : number + QLatin1Char(' ') + name;
}

void VelmConnection::sendLine(const QByteArray &line)
{
    if (stage == Stage::Closing || socket->state() != QAbstractSocket::ConnectedState)
        return;
    socket->write(line + '\n');
}

void VelmConnection::close()
{
    stage = Stage::Closing;
    socket->disconnectFromHost();
}

void VelmConnection::abort()
{
    stage = Stage::Closing;
    socket->abort();
}

void VelmConnection::readLines()
{
    // A listener may close this connection while a line is handled; stop then.
    while (stage != Stage::Closing && socket->canReadLine()) {
        QByteArray line = socket->readLine();
        line.chop(1);
        emit lineReceived(this, line);
    }
    if (stage == Stage::Closing) {
        socket->skip(socket->bytesAvailable());
        return;
    }
    if (socket->bytesAvailable() > maxLine)
        emit overlong(this);
}
