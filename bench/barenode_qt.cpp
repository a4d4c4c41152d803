// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

// The floor: a bare Qt window node as one would first write it. A shown label, a
// QTcpSocket, and per ready-read every whole line read with canReadLine/readLine, split
// at spaces and answered with one write. Nothing is tuned: this is what a node with a
// window costs when it does no more than answer. Reads config.cfg from the working
// directory, like the other reference nodes.
#include "refnodeconfig.h"

#include <QApplication>
#include <QByteArray>
#include <QLabel>
#include <QList>
#include <QString>
#include <QTcpSocket>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const RefNodeConfig cfg = readRefNodeConfig("config.cfg");
    const QByteArray name = QByteArray::fromStdString(cfg.name);

    QLabel window(QStringLiteral("bare node"));
    window.show();

    QTcpSocket socket;
    int linesSeen = 0;
    QObject::connect(&socket, &QTcpSocket::disconnected, &app, &QApplication::quit);
    QObject::connect(&socket, &QTcpSocket::readyRead, &app, [&] {
        while (socket.canReadLine()) {
            const QByteArray line = socket.readLine().trimmed();
            ++linesSeen;
            if (linesSeen == 1) {
                // The server's number picks the key line.
                const std::vector<std::string> keys = readRefNodeKeys(cfg.keyFile);
                if (keys.empty())
                    continue;
                const int count = int(keys.size());
                const int n = line.toInt();
                const std::string &key = keys[size_t((n % count + count) % count)];
                socket.write(name + ' ' + QByteArray::fromStdString(key) + '\n');
                continue;
            }
            if (linesSeen == 2) {
                socket.write(name + ">chSelector GetValue\n");
                continue;
            }
            const QList<QByteArray> parts = line.split(' ');
            if (parts.size() < 2)
                continue;
            const QList<QByteArray> address = parts[0].split('>');
            if (address.size() != 2)
                continue;
            QByteArray answer;
            if (parts[1] == "IsBusy")
                answer = address[1] + '>' + address[0] + " @IsBusy 0\n";
            else if (parts[1] == "Hello")
                answer = address[1] + '>' + address[0] + " @Hello Hello! I am " + name
                    + ". Nice to meet you!\n";
            else
                continue;
            socket.write(answer);
        }
    });
    socket.connectToHost(QString::fromStdString(cfg.host), quint16(cfg.port));
    return app.exec();
}
