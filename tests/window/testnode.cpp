/*
 * Plays one client on a local TCP connection, driven by the test. connectTo() opens the socket,
 * readLines() answers what the server sends with a key until the confirmation comes, and every
 * later line goes into lines and out through lineReceived(). roundTrip() joins the two directions:
 * it writes through send() and then takes the answer back out of lines.
 */
#include "testnode.h"

#include <QFile>
#include <QHostAddress>
#include <QTest>
#include <QTextStream>

TestNode::TestNode(const QString &name, const QString &keyFile, QObject *parent)
    : QObject(parent)
    , name(name)
    , keyFile(keyFile)
{
    connect(&socket, &QTcpSocket::readyRead, this, &TestNode::readLines);
    connect(&socket, &QTcpSocket::disconnected, this, [this] { ready = false; });
}

void TestNode::connectTo(quint16 port)
{
    ready = false;
    socket.connectToHost(QHostAddress::LocalHost, port);
}

void TestNode::send(const QString &line)
{
    socket.write(line.toUtf8() + '\n');
    socket.flush();
}

void TestNode::disconnectFromServer() { socket.disconnectFromHost(); }

void TestNode::readLines()
{
    while (socket.canReadLine()) {
        QString line = QString::fromUtf8(socket.readLine());
        line.chop(1);
        if (!ready) {
            if (line.startsWith(QStringLiteral("System>%1 Ok:").arg(name))) {
                ready = true;
                continue;
            }
            QStringList keys;
            QFile file(keyFile);
            if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
                QTextStream in(&file);
                while (!in.atEnd())
                    keys.append(in.readLine().simplified());
            }
            // The number received picks the key, wrapping round the file: with three keys, 4 gives
            // 4 % 3 = 1, the second one.
            const qint64 n = line.trimmed().toLongLong();
            const QString key = keys.isEmpty() ? QString() : keys.at(int(n % keys.size()));
            send(name + QLatin1Char(' ') + key);
            continue;
        }
        lines.append(line);
        emit lineReceived(line);
    }
}

bool TestNode::roundTrip(const QString &peer)
{
    const QString answer = QStringLiteral("%1>%2 @Hello").arg(peer, name);
    // The search starts here, so an answer left from before this call cannot satisfy the wait.
    const qsizetype before = lines.size();
    send(QStringLiteral("%1>%2 Hello").arg(name, peer));
    const bool ok = QTest::qWaitFor([&] {
        for (qsizetype i = before; i < lines.size(); ++i) {
            if (lines.at(i).startsWith(answer)) {
                lines.removeAt(i);
                return true;
            }
        }
        return false;
    });
    return ok;
}
