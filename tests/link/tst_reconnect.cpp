// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

// Reconnection against the stand-in server, stopped and started again on the same port:
// the first retry after the set delay, the delay doubling while the server is away, back
// to the first delay after a confirmed link, no retry after the user's disconnect, one
// attempt at a time, and the handshake's time-out. The retry timing runs on the test's own
// clock: waits and steps of a few tens of milliseconds.
#include "linepeer.h"
#include "reconnectpolicy.h"
#include "refusingport.h"
#include "velmlink.h"
#include "velmserver.h"

#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <limits>

namespace {

constexpr int firstMs = 100;
constexpr int stepMs = 25;

QList<int> values(const QSignalSpy &spy)
{
    QList<int> out;
    for (const QList<QVariant> &args : spy)
        out << args.at(0).toInt();
    return out;
}

// The first number of every wait the countdown ran, checking that each wait counts down one
// by one to 0 and shows 0 only at its end.
QList<int> waitsOf(const QList<int> &countdown)
{
    QList<int> starts;
    int expected = 0;
    for (int n : countdown) {
        if (expected == 0) {
            if (n == 0)
                continue; // a cancelled wait's end, or nothing pending
            starts << n;
        } else if (n != expected) {
            // A wait ends early only by being cancelled, which says 0.
            if (n != 0)
                return { -1 };
        }
        expected = n > 0 ? n - 1 : 0;
    }
    return starts;
}

} // namespace

class tst_Reconnect : public QObject
{
    Q_OBJECT

public:
    explicit tst_Reconnect(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

private slots:
    void init();
    void cleanup();
    void offByDefault();
    void delaySetting_data();
    void delaySetting();
    void backOffAndRecover();
    void userDisconnectStopsRetries();
    void manualConnectWhileWaiting();
    void handshakeTimeout_data();
    void handshakeTimeout();
    void reasons_data();
    void reasons();

private:
    bool startServer(quint16 port = 0);
    void pointAt(VelmLink &link);
    static void shortRetries(VelmLink &link)
    {
        link.reconnectPolicy()->setFirstDelay(firstMs);
        link.reconnectPolicy()->setStep(stepMs);
    }

    QTemporaryDir *dir = nullptr;
    VelmServer *server = nullptr;
    quint16 port = 0;
};

void tst_Reconnect::init()
{
    dir = new QTemporaryDir;
    QVERIFY(dir->isValid());
    for (const char *name : { "tesvar.key", "keys/tesvar.key" }) {
        QDir(dir->path()).mkpath(QStringLiteral("keys"));
        QFile f(dir->filePath(QLatin1String(name)));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("only key\n");
    }
    QVERIFY(startServer());
    port = server->serverPort();
}

void tst_Reconnect::cleanup()
{
    delete server;
    server = nullptr;
    delete dir;
    dir = nullptr;
}

bool tst_Reconnect::startServer(quint16 onPort)
{
    delete server;
    server = new VelmServer;
    server->setKeyDir(dir->filePath(QStringLiteral("keys")));
    return server->listen(QHostAddress::LocalHost, onPort);
}

void tst_Reconnect::pointAt(VelmLink &link)
{
    link.setNodeName(QStringLiteral("tesvar"));
    link.setKeyFile(dir->filePath(QStringLiteral("tesvar.key")));
    link.connectToHost(QStringLiteral("127.0.0.1"), QString::number(port));
}

// Without a delay set, a drop is final: no wait starts (a wait would say so at once).
void tst_Reconnect::offByDefault()
{
    VelmLink link;
    QCOMPARE(link.reconnectDelay(), 0);
    QSignalSpy countdown(&link, &VelmLink::reconnectCountdown);
    QSignalSpy ready(&link, &VelmLink::velmIsReady);
    pointAt(link);
    QVERIFY(ready.wait(5000));
    server->close();
    QTRY_COMPARE(link.state(), VelmLink::Disconnected);
    QVERIFY(!link.reconnectPolicy()->isPending());
    QVERIFY(startServer(port));
    QTest::qWait(4 * firstMs);
    QCOMPARE(countdown.count(), 0);
    QCOMPARE(ready.count(), 1);
    QCOMPARE(link.state(), VelmLink::Disconnected);
}

// The configured seconds: off at 0 or below, at most 60 however large.
void tst_Reconnect::delaySetting_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<int>("taken");

    QTest::newRow("0") << 0 << 0;
    QTest::newRow("negative") << -3 << 0;
    QTest::newRow("5") << 5 << 5;
    QTest::newRow("60") << 60 << 60;
    QTest::newRow("61") << 61 << 60;
    QTest::newRow("90") << 90 << 60;
    QTest::newRow("largest int") << std::numeric_limits<int>::max() << 60;
}

void tst_Reconnect::delaySetting()
{
    QFETCH(int, seconds);
    QFETCH(int, taken);

    VelmLink link;
    link.setReconnectDelay(seconds);
    QCOMPARE(link.reconnectDelay(), taken);
    QCOMPARE(link.reconnectPolicy()->isEnabled(), taken > 0);
    QCOMPARE(link.reconnectPolicy()->nextDelay(), taken * 1000);
}

void tst_Reconnect::backOffAndRecover()
{
    VelmLink link;
    shortRetries(link);
    QSignalSpy ready(&link, &VelmLink::velmIsReady);
    QSignalSpy failed(&link, &VelmLink::attemptFailed);
    QSignalSpy countdown(&link, &VelmLink::reconnectCountdown);
    pointAt(link);
    QVERIFY(ready.wait(5000));

    // The server goes away: the first retry, after 4 steps, fails; the next wait is doubled.
    delete server;
    server = nullptr;
    QTRY_COMPARE(link.state(), VelmLink::Disconnected);
    QVERIFY(failed.wait(5000));
    QVERIFY(link.reason().contains(QStringLiteral("127.0.0.1:%1").arg(port)));

    // Back: a later retry finds it and the link is ready.
    QVERIFY(startServer(port));
    QVERIFY(ready.wait(10000));
    QList<int> waits = waitsOf(values(countdown));
    QVERIFY2(waits.size() >= 2, qPrintable(QString::number(waits.size())));
    for (qsizetype i = 0; i < waits.size(); ++i)
        QCOMPARE(waits.at(i), 4 << i);
    QCOMPARE(countdown.last().at(0).toInt(), 0);
    QVERIFY(!link.reconnectPolicy()->isPending());

    // After a confirmed link the wait starts again from the first delay.
    countdown.clear();
    server->close();
    QTRY_COMPARE(link.state(), VelmLink::Disconnected);
    QTRY_VERIFY(!countdown.isEmpty());
    QCOMPARE(countdown.first().at(0).toInt(), 4);
}

void tst_Reconnect::userDisconnectStopsRetries()
{
    VelmLink link;
    shortRetries(link);
    QSignalSpy ready(&link, &VelmLink::velmIsReady);
    QSignalSpy countdown(&link, &VelmLink::reconnectCountdown);
    pointAt(link);
    QVERIFY(ready.wait(5000));

    link.disconnectFromHost();
    QTRY_COMPARE(link.state(), VelmLink::Disconnected);
    QVERIFY(link.reason().endsWith(QStringLiteral("disconnected by the user")));
    QVERIFY(!link.reconnectPolicy()->isPending());
    QTest::qWait(4 * firstMs);
    QCOMPARE(ready.count(), 1);
    QCOMPARE(countdown.count(), 0);

    // Connect again, then the server drops the link: retries are on once more.
    pointAt(link);
    QVERIFY(ready.wait(5000));
    server->close();
    QVERIFY(countdown.wait(5000));
    QCOMPARE(countdown.first().at(0).toInt(), 4);
}

// A connect by hand while a retry waits ends the wait: one attempt, not a second one when
// the wait would have run out.
void tst_Reconnect::manualConnectWhileWaiting()
{
    VelmLink link;
    link.reconnectPolicy()->setFirstDelay(3 * firstMs);
    link.reconnectPolicy()->setStep(stepMs);
    QSignalSpy ready(&link, &VelmLink::velmIsReady);
    QSignalSpy notReady(&link, &VelmLink::velmIsNotReady);
    QSignalSpy countdown(&link, &VelmLink::reconnectCountdown);
    pointAt(link);
    QVERIFY(ready.wait(5000));

    QVERIFY(startServer(port)); // drops the link; the new server listens on the same port
    QTRY_COMPARE(notReady.count(), 1);
    QVERIFY(link.reconnectPolicy()->isPending());
    pointAt(link);
    QVERIFY(!link.reconnectPolicy()->isPending());
    QCOMPARE(countdown.last().at(0).toInt(), 0);
    QVERIFY(ready.wait(5000));

    // Well past the end of the wait that was cancelled: the link was left alone.
    countdown.clear();
    QTest::qWait(6 * firstMs);
    QCOMPARE(notReady.count(), 1);
    QCOMPARE(ready.count(), 2);
    QVERIFY(countdown.isEmpty());
    QVERIFY(link.isConnected());
}

void tst_Reconnect::handshakeTimeout_data()
{
    QTest::addColumn<bool>("retries");
    QTest::newRow("retries on") << true;
    QTest::newRow("retries off") << false;
}

// With retries on, a server that never confirms is given up after the time-out and tried
// again; without, the link waits for it.
void tst_Reconnect::handshakeTimeout()
{
    QFETCH(bool, retries);

    LinePeer peer;
    VelmLink link;
    if (retries)
        shortRetries(link);
    link.setHandshakeTimeout(150);
    QCOMPARE(link.handshakeTimeout(), 150);
    link.setNodeName(QStringLiteral("tesvar"));
    link.setKeyFile(dir->filePath(QStringLiteral("tesvar.key")));
    QSignalSpy countdown(&link, &VelmLink::reconnectCountdown);
    link.connectToHost(QStringLiteral("127.0.0.1"), QString::number(peer.port()));
    QVERIFY(peer.waitForClient());
    peer.send("0\n");
    QVERIFY(peer.waitForLines(1));

    const QString timedOut = QStringLiteral("no confirmation from the server within 0.15 s");
    if (retries) {
        QTRY_VERIFY_WITH_TIMEOUT(link.reason().endsWith(timedOut), 5000);
        QVERIFY(peer.waitForDisconnect());
        QCOMPARE(link.state(), VelmLink::Disconnected);
        QVERIFY(!countdown.isEmpty());
        QCOMPARE(countdown.first().at(0).toInt(), 4);
        // The retry comes.
        QVERIFY(peer.waitForClient());
    } else {
        QTest::qWait(4 * 150);
        QVERIFY(!link.reason().endsWith(timedOut));
        QVERIFY(peer.clientConnected());
        QCOMPARE(link.state(), VelmLink::Connecting);
        QVERIFY(countdown.isEmpty());
    }
}

// What the link says went wrong, for each way an attempt can fail.
void tst_Reconnect::reasons_data()
{
    QTest::addColumn<QString>("keyFile");
    QTest::addColumn<QString>("portText");
    QTest::addColumn<QString>("reason");

    QTest::newRow("refused") << "tesvar.key"
                             << "closed"
                             << "Connection refused: 127.0.0.1:%1";
    QTest::newRow("port not a number") << "tesvar.key"
                                       << "abc"
                                       << "port 'abc' is not a port number";
    QTest::newRow("port with letters") << "tesvar.key"
                                       << "60x7"
                                       << "port '60x7' is not a port number";
    QTest::newRow("port 0") << "tesvar.key"
                            << "0"
                            << "port '0' is out of range";
    QTest::newRow("port out of range") << "tesvar.key"
                                       << "70000"
                                       << "port '70000' is out of range";
    QTest::newRow("no key file") << "missing.key"
                                 << "open"
                                 << "no key file %2/missing.key (No such file or directory): the "
                                    "server will refuse this node";
    QTest::newRow("empty key file")
        << "empty.key"
        << "open"
        << "key file %2/empty.key is empty: the server will refuse this "
           "node";
    QTest::newRow("wrong key")
        << "wrong.key"
        << "open"
        << "the server closed the connection before confirming: wrong name or "
           "key?";
}

void tst_Reconnect::reasons()
{
    QFETCH(QString, keyFile);
    QFETCH(QString, portText);
    QFETCH(QString, reason);

    for (const char *name : { "empty.key", "wrong.key" }) {
        QFile f(dir->filePath(QLatin1String(name)));
        QVERIFY(f.open(QIODevice::WriteOnly));
        if (name[0] == 'w')
            f.write("not the key\n");
    }
    const quint16 closedPort = refusingPort();
    QVERIFY(closedPort != 0);
    if (portText == QLatin1String("open"))
        portText = QString::number(port);
    else if (portText == QLatin1String("closed"))
        portText = QString::number(closedPort);
    reason.replace(QLatin1String("%1"), QString::number(closedPort));
    reason.replace(QLatin1String("%2"), dir->path());

    VelmLink link;
    link.setNodeName(QStringLiteral("tesvar"));
    link.setKeyFile(dir->filePath(keyFile));
    link.connectToHost(QStringLiteral("127.0.0.1"), portText);
    QTRY_VERIFY_WITH_TIMEOUT(link.reason().endsWith(reason), 5000);
    // Time first, then the text.
    QVERIFY(QTime::fromString(link.reason().left(8), QStringLiteral("HH:mm:ss")).isValid());
}

QTEST_GUILESS_MAIN(tst_Reconnect)
#include "tst_reconnect.moc"
