// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

// The velm-server program itself, on a free loopback port, its log read back, or its standard
// error left to a pipe that nobody reads.
class ServerProcess
{
public:
    ~ServerProcess()
    {
        process.kill();
        process.waitForFinished();
        if (unreadPipe >= 0)
            ::close(unreadPipe);
    }

    bool start(const QString &keyDir, const QStringList &options, bool stderrUnread = false)
    {
        const QString portFile = run.filePath(QStringLiteral("port"));
        int pipeEnds[2] = { -1, -1 };
        if (stderrUnread) {
            if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
                return false;
            unreadPipe = pipeEnds[0];
            const int writeEnd = pipeEnds[1];
            process.setChildProcessModifier([writeEnd] { ::dup2(writeEnd, 2); });
        } else {
            process.setProcessChannelMode(QProcess::MergedChannels);
        }
        process.start(QStringLiteral(VELM_SERVER_BIN),
            QStringList { QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--keys"),
                keyDir, QStringLiteral("--port-file"), portFile }
                + options);
        const bool started = process.waitForStarted();
        if (pipeEnds[1] >= 0)
            ::close(pipeEnds[1]);
        if (!started || !QTest::qWaitFor([&] { return QFile::exists(portFile); }, 10000))
            return false;
        QFile file(portFile);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        port = quint16(file.readAll().trimmed().toUInt());
        return port != 0;
    }

    // Everything logged so far.
    QString log()
    {
        output += QString::fromLocal8Bit(process.readAll());
        return output;
    }
    int countLogged(const QString &part) { return int(log().count(part)); }

    // Bytes the program has read through system calls, files and sockets alike.
    qint64 bytesRead() const
    {
        QFile io(QStringLiteral("/proc/%1/io").arg(process.processId()));
        if (!io.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray &line : io.readAll().split('\n')) {
            if (line.startsWith("rchar:"))
                return line.mid(6).trimmed().toLongLong();
        }
        return -1;
    }

    QProcess process;
    quint16 port = 0;

private:
    QTemporaryDir run;
    QString output;
    int unreadPipe = -1;
};
