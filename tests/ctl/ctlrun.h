// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTest>

// One run of the built tesvarctl in dir, with the event loop turning meanwhile, so that the
// server and nodes of the test, in this process, go on serving it.
struct CtlRun
{
    int status = -1;
    bool finished = false;
    QString out;
    QString err;
    qint64 ms = 0;
};

inline void prepareCtl(QProcess &p, const QString &dir)
{
    p.setWorkingDirectory(dir);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), QDir(dir).filePath(QStringLiteral("xdg")));
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    env.remove(QStringLiteral("LC_ALL"));
    env.remove(QStringLiteral("LC_MESSAGES"));
    p.setProcessEnvironment(env);
}

inline CtlRun runCtl(const QString &dir, const QStringList &args, int timeoutMs = 15000)
{
    QProcess p;
    prepareCtl(p, dir);
    CtlRun r;
    QElapsedTimer clock;
    clock.start();
    p.start(QStringLiteral(TESVARCTL_BIN), args);
    if (!p.waitForStarted())
        return r;
    r.finished = QTest::qWaitFor([&p] { return p.state() == QProcess::NotRunning; }, timeoutMs);
    r.ms = clock.elapsed();
    if (!r.finished) {
        p.kill();
        p.waitForFinished();
    }
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

inline bool writeFile(const QString &path, const QByteArray &text)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(text) == text.size() && f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
}
