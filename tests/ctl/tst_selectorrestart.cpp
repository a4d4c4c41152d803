// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "body.h"
#include "cfg.h"
#include "ctlrun.h"
#include "netns.h"
#include "velmserver.h"

#include <QApplication>
#include <QLabel>
#include <QRadioButton>
#include <QTemporaryDir>

#include <memory>

// The selector program stopped and started again on a running server, then moved, while two
// tesvar windows (in this process) and a tesvarctl watch stay connected: told at once when it
// keeps its askers, found by the periodic check when it does not. The time each face takes to
// show the new value is printed.
//
//   STALE_TRIES=n     restarts per run (default 2)
//   STALE_CHECK=s     VALUE_CHECK of the faces (default 2)
class tst_SelectorRestart : public QObject
{
    Q_OBJECT

public:
    explicit tst_SelectorRestart(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void restartSeen_data();
    void restartSeen();
    void awaySeenWithoutClick();

private:
    bool startSelector(const QString &value, bool keepAskers);
    void stopSelector();
    // The label of the button checked in window w, empty when none is.
    QString checkedIn(Body *w) const;
    QString lineIn(Body *w) const;
    bool watchSaid(const QString &text);

    // Members are destroyed in reverse order: the windows, then both processes, then the server,
    // and the directory with the key files last.
    QTemporaryDir dir;
    std::unique_ptr<VelmServer> server;
    QProcess selector;
    // What the selector has printed since its latest start; cleared on each start, so that an
    // earlier "connected as" cannot pass for a new one.
    QByteArray selectorSaid;
    QProcess watch;
    // Everything the watch has printed, never cleared; restartSeen notes its length before a move
    // and searches only from there.
    QString watchOut;
    std::unique_ptr<Body> one;
    std::unique_ptr<Body> two;
    int checkSeconds = 2;
    int tries = 2;
};

void tst_SelectorRestart::initTestCase()
{
    QVERIFY(dir.isValid());
    // Gives 0 when the variable is unset or not a number, so those cases, like a zero or negative
    // period, fall back to 2.
    checkSeconds = qEnvironmentVariableIntValue("STALE_CHECK");
    if (checkSeconds <= 0)
        checkSeconds = 2;
    // A set but zero, negative or unreadable value gives one try; the test below then puts 2 for
    // an unset one.
    tries = qMax(1, qEnvironmentVariableIntValue("STALE_TRIES"));
    if (!qEnvironmentVariableIsSet("STALE_TRIES"))
        tries = 2;
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("keys")));
    for (const char *node : { "tesvar", "tesvar2", "tesvar-ctl", "chSelector" }) {
        for (const QString &place : { QStringLiteral("keys/"), QString() })
            QVERIFY(writeFile(
                dir.filePath(place + QLatin1String(node) + QLatin1String(".key")), "one\ntwo\n"));
    }
    server = std::make_unique<VelmServer>();
    server->setKeyDir(dir.filePath(QStringLiteral("keys")));
    QVERIFY(server->listen());
    QVERIFY(startSelector(QStringLiteral("ch2"), true));

    // VALUE_CHECK goes to the windows and the watch from this one file, so the period they check
    // by is the one the time limits are worked out from.
    const QByteArray config = "lang English\nVELM_IP 127.0.0.1\nVELM_PORT "
        + QByteArray::number(server->serverPort()) + "\nVALUE_CHECK "
        + QByteArray::number(checkSeconds) + "\nJOURNAL 0\nNOTIFY 0\n"
        + "CTL_KEY_ON_VELM tesvar-ctl.key\n"
          "CH Studio ch1 0 0\nCH Foyer ch2 1 0\nCH Lobby ch3 2 0\nCH Roof ch4 3 0\n";
    QVERIFY(writeFile(dir.filePath(QStringLiteral("config.cfg")), config));
    QVERIFY(cfg.readFile(dir.filePath(QStringLiteral("config.cfg"))));
    // Both windows draw on the one global cfg, so name and key are replaced just before each
    // window is made. The index 6 tells the names apart: "tesvar" has its terminating zero there
    // and goes to one, "tesvar2" has its digit there and goes to two.
    for (const char *node : { "tesvar", "tesvar2" }) {
        cfg.setValue(QStringLiteral("NAME_ON_VELM"), QLatin1String(node), QString());
        cfg.setValue(QStringLiteral("KEY_ON_VELM"),
            dir.filePath(QLatin1String(node) + QLatin1String(".key")), QString());
        (node[6] ? two : one) = std::make_unique<Body>();
    }
    QTRY_COMPARE_WITH_TIMEOUT(checkedIn(one.get()), QStringLiteral("Foyer"), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(checkedIn(two.get()), QStringLiteral("Foyer"), 10000);

    prepareCtl(watch, dir.path());
    watch.start(QStringLiteral(TESVARCTL_BIN), { "-c", "config.cfg", "watch", "--reconnect" });
    // The watch has to be up and have shown ch2 before any restart, or the first try would time
    // its start as well.
    QVERIFY(watchSaid(QStringLiteral(" ch2 current\n")));
}

void tst_SelectorRestart::cleanupTestCase()
{
    // The windows go first, while the server and the selector still run. Each process then gets 5
    // s to end by itself before it is killed; the last wait returns at once if it has already
    // ended.
    one.reset();
    two.reset();
    for (QProcess *p : { &watch, &selector }) {
        if (p->state() != QProcess::NotRunning) {
            p->terminate();
            if (!p->waitForFinished(5000))
                p->kill();
            p->waitForFinished();
        }
    }
}

// True only once the new process has said it is connected; false if it does not start or stays
// silent for 10 s. With keepAskers each start names the same askers file in dir, so a new process
// can take up the askers of the one before.
bool tst_SelectorRestart::startSelector(const QString &value, bool keepAskers)
{
    selector.setWorkingDirectory(dir.path());
    // Error output goes straight to the test's own, leaving standard output alone to be searched
    // for the connected message.
    selector.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    selectorSaid.clear();
    selector.start(QStringLiteral(SELECTOR_BIN),
        { QStringLiteral("--port"), QString::number(server->serverPort()), QStringLiteral("--key"),
            QStringLiteral("chSelector.key"), QStringLiteral("--value"), value,
            QStringLiteral("--askers"),
            keepAskers ? QStringLiteral("chSelector.askers") : QString() });
    if (!selector.waitForStarted())
        return false;
    // The server runs in this process, so the wait must turn the event loop, or the login would
    // never be answered.
    return QTest::qWaitFor(
        [this] {
            // Output can arrive in pieces, so it is gathered and the whole is searched each time.
            return (selectorSaid += selector.readAllStandardOutput()).contains("connected as");
        },
        10000);
}

// The waits here do not turn the test's event loop, so the server and the windows notice the stop
// only in a later wait that does.
void tst_SelectorRestart::stopSelector()
{
    selector.terminate();
    if (!selector.waitForFinished(5000))
        selector.kill();
    selector.waitForFinished();
}

QString tst_SelectorRestart::checkedIn(Body *w) const
{
    for (QRadioButton *b : w->findChildren<QRadioButton *>()) {
        if (b->isChecked())
            return b->text();
    }
    return QString();
}

// Empty when the window has no label of that name.
QString tst_SelectorRestart::lineIn(Body *w) const
{
    auto *l = w->findChild<QLabel *>(QStringLiteral("channelL"));
    return l ? l->text() : QString();
}

// Searches all output so far, so a text printed earlier counts at once. The limit is 10 s beyond
// the check period, 12 s by default.
bool tst_SelectorRestart::watchSaid(const QString &text)
{
    return QTest::qWaitFor(
        [&] {
            watchOut += QString::fromUtf8(watch.readAllStandardOutput());
            return watchOut.contains(text);
        },
        (checkSeconds + 10) * 1000);
}

void tst_SelectorRestart::restartSeen_data()
{
    QTest::addColumn<bool>("keepAskers");
    QTest::newRow("told by the selector") << true;
    QTest::newRow("found by the check") << false;
}

// Stopped, started again on ch1 and moved to ch4 (then back to ch2 for the next try): every
// face shows ch4 within VALUE_CHECK + 1 s, or at once when the selector told them.
void tst_SelectorRestart::restartSeen()
{
    QFETCH(bool, keepAskers);
    // With the default period of 2 s the limit is 1000 ms when the askers are kept and 3000 ms
    // when they are not.
    const int bound = keepAskers ? 1000 : checkSeconds * 1000 + 1000;
    QList<qint64> worst;
    // Even tries leave the selector down for 100 ms, odd ones for six tenths of the period: 1200
    // ms by default, in the second try.
    for (int i = 0; i < tries; ++i) {
        stopSelector();
        // Down for a moment: long enough for a check to find it gone in some tries.
        QTest::qWait(i % 2 ? checkSeconds * 600 : 100);
        QVERIFY(startSelector(QStringLiteral("ch1"), keepAskers));
        // From the second try on, the output already holds a ch4 line of the try before; only what
        // follows this offset counts.
        const qsizetype before = watchOut.size();
        selector.write("ch4\n");
        QElapsedTimer moved;
        moved.start();
        // Times for window one, window two and the watch. The mark is -1 because 0 ms is a
        // possible time; each is stamped once, at the first poll that finds ch4 shown.
        qint64 seen[3] = { -1, -1, -1 };
        // Waits 10 s past the limit, so a face that is merely late is still reported with its time
        // by the check further down.
        QVERIFY(QTest::qWaitFor(
            [&] {
                watchOut += QString::fromUtf8(watch.readAllStandardOutput());
                if (seen[0] < 0 && checkedIn(one.get()) == QLatin1String("Roof"))
                    seen[0] = moved.elapsed();
                if (seen[1] < 0 && checkedIn(two.get()) == QLatin1String("Roof"))
                    seen[1] = moved.elapsed();
                if (seen[2] < 0 && watchOut.indexOf(QLatin1String(" ch4 "), before) >= 0)
                    seen[2] = moved.elapsed();
                return seen[0] >= 0 && seen[1] >= 0 && seen[2] >= 0;
            },
            bound + 10000));
        const qint64 slowest = std::max({ seen[0], seen[1], seen[2] });
        qInfo("try %d: windows %lld and %lld ms, watch %lld ms", i + 1, seen[0], seen[1], seen[2]);
        QVERIFY2(
            slowest <= bound, qPrintable(QStringLiteral("%1 ms > %2 ms").arg(slowest).arg(bound)));
        worst.append(slowest);
        QVERIFY2(!lineIn(one.get()).contains(QLatin1String("not on the bus")),
            qPrintable(lineIn(one.get())));
        if (!keepAskers) {
            // The check's own words; the watch says so too.
            const QString line = lineIn(one.get());
            // Either wording is accepted: a window's check may fall between the restart and the
            // move and make it known to the selector again, which then tells it of ch4 itself. The
            // watch must name the check.
            QVERIFY2(line.startsWith(QLatin1String("Roof (ch4), found by a check at "))
                    || line.startsWith(QLatin1String("Roof (ch4), from the selector at ")),
                qPrintable(line));
            QVERIFY(watchOut.indexOf(QLatin1String(" ch4 found by a check\n"), before) >= 0);
        }
        // Back to ch2, told now that the selector knows both again.
        selector.write("ch2\n");
        QTRY_COMPARE_WITH_TIMEOUT(checkedIn(one.get()), QStringLiteral("Foyer"), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(checkedIn(two.get()), QStringLiteral("Foyer"), 5000);
    }
    qInfo() << "slowest face per try (ms):" << worst;
    // The restarts must not have ended the watch: it is one process from initTestCase on, and the
    // next data row needs it too.
    QCOMPARE(watch.state(), QProcess::Running);
}

// The selector stops; neither window clicks: both say it is away within the period.
void tst_SelectorRestart::awaySeenWithoutClick()
{
    stopSelector();
    // Started after the selector has ended, so the time it takes to stop is not counted.
    QElapsedTimer away;
    away.start();
    for (Body *w : { one.get(), two.get() })
        QTRY_VERIFY2_WITH_TIMEOUT(
            lineIn(w).startsWith(QLatin1String("the selector is not on the bus since ")),
            qPrintable(lineIn(w)), (checkSeconds + 10) * 1000);
    // The windows are waited for in turn, so this is the time until both had said it. The waits
    // allow 12 s by default, and the real limit of 3 s is checked only after the time is printed.
    qInfo("both windows said the selector is away after %lld ms", away.elapsed());
    QVERIFY(away.elapsed() <= checkSeconds * 1000 + 1000);
    // Brings the selector back on ch2 and waits for both windows to drop the message, leaving
    // things as initTestCase set them up.
    QVERIFY(startSelector(QStringLiteral("ch2"), true));
    for (Body *w : { one.get(), two.get() })
        QTRY_VERIFY2_WITH_TIMEOUT(!lineIn(w).contains(QLatin1String("not on the bus")),
            qPrintable(lineIn(w)), (checkSeconds + 10) * 1000);
}

int main(int argc, char **argv)
{
    int rc = 0;
    // Comes before QApplication, so a process that only passes on rc never sets up the
    // application.
    if (reexecInPrivateNetns(argc, argv, &rc))
        return rc;
    QApplication app(argc, argv);
    tst_SelectorRestart test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_selectorrestart.moc"
