// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

// Reference node in plain Qt: an application with one shown window, a QTcpSocket
// read with canReadLine/readLine, the key handshake, the selector ask, and answers
// to IsBusy and Hello. Reads config.cfg from the working directory.
#include "refnodeconfig.h"

#include <QApplication>
#include <QByteArray>
#include <QLabel>
#include <QString>
#include <QStringList>
#include <QTcpSocket>

// Does its work in socket signal handlers run by the event loop: readyRead carries the handshake
// and then the answers, while disconnected and errorOccurred decide how the application ends. The
// handlers capture main's locals by reference, which holds because those outlive app.exec(). The
// state variable decides how a received line is read, going from number to confirmation to ready
// and never back.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const RefNodeConfig cfg = readRefNodeConfig("config.cfg");
    const QString name = QString::fromStdString(cfg.name);
    const QString confirmation = QStringLiteral("System>%1 Ok:").arg(name);
    const QString hello = QStringLiteral("Hello! I am %1. Nice to meet you!").arg(name);

    // --label TEXT: the text the window shows (a Japanese one loads the same CJK font
    // as tesvar's default window).
    QString label = QStringLiteral("refnode-qt");
    const QStringList args = app.arguments();
    const qsizetype at = args.indexOf(QStringLiteral("--label"));
    // A "--label" with no text after it keeps the default.
    if (at >= 0 && at + 1 < args.size())
        label = args.at(at + 1);
    QLabel window(label);
    window.show();

    enum { AwaitNumber, AwaitConfirmation, Ready } state = AwaitNumber;
    QTcpSocket socket;
    QObject::connect(&socket, &QTcpSocket::disconnected, &app, &QApplication::quit);
    QObject::connect(&socket, &QTcpSocket::errorOccurred, &app, [&] {
        // Without a connection there is no disconnected signal to end the application, so a
        // refused connection, for one, exits with 1 here. An error while still connected is left
        // to the disconnected handler.
        if (socket.state() != QAbstractSocket::ConnectedState)
            app.exit(1);
    });
    QObject::connect(&socket, &QTcpSocket::readyRead, &app, [&] {
        // readyRead announces bytes, not lines: several lines may have come at once, and a half
        // line stays in the socket's buffer until its end arrives.
        while (socket.canReadLine()) {
            const QString line = QString::fromUtf8(socket.readLine());
            if (state == AwaitNumber) {
                // The state moves on before the keys are looked at, so a node without keys sends
                // nothing and takes the next line as the confirmation.
                state = AwaitConfirmation;
                const std::vector<std::string> keys = readRefNodeKeys(cfg.keyFile);
                if (keys.empty())
                    continue;
                const int count = int(keys.size());
                const int v = line.trimmed().toInt();
                // Keeps the index in range for negative numbers too: with 3 keys, -4 gives -1,
                // then 2. toInt() returns 0 for text that is no number, which picks the first key.
                const QString key
                    = QString::fromStdString(keys[size_t((v % count + count) % count)]);
                socket.write((name + QLatin1Char(' ') + key + QLatin1Char('\n')).toLatin1());
            } else if (state == AwaitConfirmation) {
                // Compares the beginning, since the line still ends in its newline. Disconnecting
                // leads to the disconnected signal, which quits the application.
                if (!line.startsWith(confirmation)) {
                    socket.disconnectFromHost();
                    return;
                }
                state = Ready;
                socket.write((name + QLatin1String(">chSelector GetValue\n")).toLatin1());
            } else {
                // simplified() drops the line end and folds runs of blanks, so "user>tesvar
                // IsBusy\r\n" gives exactly two items.
                const QStringList items = line.simplified().split(QLatin1Char(' '));
                if (items.size() < 2)
                    continue;
                const qsizetype gt = items.at(0).indexOf(QLatin1Char('>'));
                if (gt < 0)
                    continue;
                // In "user.c1>tesvar" the sign is at 7: the sender is "user.c1", the receiver
                // "tesvar", and the answer swaps them.
                const QString from = items.at(0).left(gt);
                const QString to = items.at(0).mid(gt + 1);
                const QString &cmd = items.at(1);
                QString answer;
                if (cmd == QLatin1String("IsBusy"))
                    answer = to + QLatin1Char('>') + from + QLatin1String(" @IsBusy 0\n");
                else if (cmd == QLatin1String("Hello"))
                    answer = to + QLatin1Char('>') + from + QLatin1String(" @Hello ") + hello
                        + QLatin1Char('\n');
                if (!answer.isEmpty())
                    socket.write(answer.toLatin1());
            }
        }
    });
    // Started after the handlers are connected; the call returns at once and the connection is
    // made inside exec().
    socket.connectToHost(QString::fromStdString(cfg.host), quint16(cfg.port));
    return app.exec();
}
