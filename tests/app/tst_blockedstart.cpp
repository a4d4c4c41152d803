// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/stat.h>

// SIGTERM and SIGHUP during a step of the start that blocks end the program: the handler that
// later hands them to the event loop does not keep a blocked start alive.
class tst_BlockedStart : public QObject
{
    Q_OBJECT

public:
    explicit tst_BlockedStart(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

private slots:
    void signalEndsBlockedStart_data();
    void signalEndsBlockedStart();
};

void tst_BlockedStart::signalEndsBlockedStart_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

void tst_BlockedStart::signalEndsBlockedStart()
{
    QFETCH(int, signalNumber);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString fifo = dir.filePath(QStringLiteral("window.conf"));
    QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    QProcess program;
    program.start(QStringLiteral(BLOCKED_START_BIN), { fifo });
    QVERIFY(program.waitForStarted());
    auto stop = qScopeGuard([&program] {
        program.kill();
        program.waitForFinished(5000);
    });
    // Read as it comes: each read takes what is there.
    QByteArray out;
    QTRY_VERIFY_WITH_TIMEOUT((out += program.readAllStandardOutput()).contains("blocking"), 10000);
    QCOMPARE(::kill(pid_t(program.processId()), signalNumber), 0);
    QVERIFY(program.waitForFinished(10000));
    QCOMPARE(program.exitStatus(), QProcess::CrashExit);
}

QTEST_GUILESS_MAIN(tst_BlockedStart)
#include "tst_blockedstart.moc"
