// Reconnection against the stand-in server, stopped and started again on the same port:
// the first retry after the set delay, the delay doubling while the server is away, back
// to the first delay after a confirmed link, and no retry after the user's disconnect.
#include "velmlink.h"
#include "velmserver.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

// Each test runs between init and cleanup with its own directory and server. Tests may replace the
// server through startServer but keep the port, so the link finds the new one at the old address.
class TstReconnect : public QObject
{
    Q_OBJECT

public:
    explicit TstReconnect(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

private slots:
    void init();
    void cleanup();
    void offByDefault();
    void backOffAndRecover();
    void userDisconnectStopsRetries();
    void reasons_data();
    void reasons();

private:
    bool startServer(quint16 port = 0);
    void pointAt(VelmLink &link);

    QTemporaryDir *dir = nullptr;
    VelmServer *server = nullptr;
    quint16 port = 0;
};

void TstReconnect::init()
{
    dir = new QTemporaryDir;
    QVERIFY(dir->isValid());
    // Both copies hold the same single line: the link reads the one in the directory itself, the
    // server the one under keys. If they differed, no link could be confirmed.
    for (const char *name : { "tesvar.key", "keys/tesvar.key" }) {
        QDir(dir->path()).mkpath(QStringLiteral("keys"));
        QFile f(dir->filePath(QLatin1String(name)));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("only key\n");
    }
    QVERIFY(startServer());
    // The system picks the port when 0 is asked for, so it is known only once the server listens.
    port = server->serverPort();
}

void TstReconnect::cleanup()
{
    // After a test that left the server null this deletes a null pointer, which does nothing.
    delete server;
    server = nullptr;
    delete dir;
    dir = nullptr;
}

// Deletes the previous server before listening, so that its port is free when the same number is
// asked for again. Returns false if the port cannot be taken.
bool TstReconnect::startServer(quint16 onPort)
{
    delete server;
    server = new VelmServer;
    server->setKeyDir(dir->filePath(QStringLiteral("keys")));
    return server->listen(QHostAddress::LocalHost, onPort);
}

void TstReconnect::pointAt(VelmLink &link)
{
    link.setNodeName(QStringLiteral("tesvar"));
    link.setKeyFile(dir->filePath(QStringLiteral("tesvar.key")));
    link.connectToHost(QStringLiteral("127.0.0.1"), QString::number(port));
}

void TstReconnect::offByDefault()
{
    VelmLink link;
    QSignalSpy countdown(&link, &VelmLink::reconnectCountdown);
    QSignalSpy ready(&link, &VelmLink::velmIsReady);
    pointAt(link);
    QVERIFY(ready.wait(5000));
    server->close();
    QTRY_COMPARE(link.state(), VelmLink::Disconnected);
    // With a server back on the port a retry would succeed, so a link that stays Disconnected
    // shows that none was made.
    QVERIFY(startServer(port));
    QTest::qWait(1500);
    QCOMPARE(countdown.count(), 0);
    QCOMPARE(link.state(), VelmLink::Disconnected);
}

void TstReconnect::backOffAndRecover()
{
    VelmLink link;
    link.setReconnectDelay(1);
    QSignalSpy ready(&link, &VelmLink::velmIsReady);
    QSignalSpy failed(&link, &VelmLink::attemptFailed);
    QSignalSpy countdown(&link, &VelmLink::reconnectCountdown);
    pointAt(link);
    QVERIFY(ready.wait(5000));

    // The server goes away: a retry after 1 s fails, the next waits 2 s.
    QElapsedTimer t;
    server->close();
    delete server;
    // Null keeps startServer and cleanup from deleting the same server twice.
    server = nullptr;
    t.start();
    QTRY_COMPARE(link.state(), VelmLink::Disconnected);
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 3000);
    const qint64 firstRetry = t.elapsed();
    // The bounds leave slack around the 1 s delay: a timer may fire slightly early, and closing,
    // polling and the failed attempt add time.
    QVERIFY2(firstRetry >= 900 && firstRetry < 2500, qPrintable(QString::number(firstRetry)));
    QCOMPARE(countdown.last().at(0).toInt(), 2);
    QVERIFY(link.reason().contains(QStringLiteral("127.0.0.1:%1").arg(port)));

    // Back within the second wait: the retry after 2 s finds it and the link is ready.
    QVERIFY(startServer(port));
    // The 2 s wait began at the failed attempt, before this restart of the clock, so less than 2 s
    // may be measured. Hence the lower bound of 1000 ms.
    t.restart();
    QVERIFY(ready.wait(4000));
    const qint64 secondRetry = t.elapsed();
    QVERIFY2(secondRetry >= 1000 && secondRetry < 3500, qPrintable(QString::number(secondRetry)));
    QCOMPARE(countdown.last().at(0).toInt(), 0);

    // After a confirmed link the wait starts again from 1 s.
    countdown.clear();
    server->close();
    QTRY_COMPARE(link.state(), VelmLink::Disconnected);
    QTRY_VERIFY(!countdown.isEmpty());
    // The spy was cleared before the close, so its first entry opens the new wait. Continued
    // doubling would have given 4 here, after 1 and 2.
    QCOMPARE(countdown.first().at(0).toInt(), 1);
}

void TstReconnect::userDisconnectStopsRetries()
{
    VelmLink link;
    link.setReconnectDelay(1);
    QSignalSpy ready(&link, &VelmLink::velmIsReady);
    QSignalSpy countdown(&link, &VelmLink::reconnectCountdown);
    pointAt(link);
    QVERIFY(ready.wait(5000));

    link.disconnectFromHost();
    QTRY_COMPARE(link.state(), VelmLink::Disconnected);
    QVERIFY(link.reason().endsWith(QStringLiteral("disconnected by the user")));
    QTest::qWait(2500);
    // The spy still holds the first connection, so a silent reconnection would make this 2.
    QCOMPARE(ready.count(), 1);
    QCOMPARE(countdown.count(), 0);

    // Connect again, then the server drops the link: retries are on once more.
    pointAt(link);
    QVERIFY(ready.wait(5000));
    server->close();
    QVERIFY(countdown.wait(3000));
    QCOMPARE(countdown.first().at(0).toInt(), 1);
}

// What the link says went wrong, for each way an attempt can fail.
void TstReconnect::reasons_data()
{
    // The words open and closed in portText stand for port numbers known only at run time. In
    // reason, %1 becomes the closed port and %2 the temporary directory.
    QTest::addColumn<QString>("keyFile");
    QTest::addColumn<QString>("portText");
    QTest::addColumn<QString>("reason");

    QTest::newRow("refused") << "tesvar.key"
                             << "closed"
                             << "Connection refused: 127.0.0.1:%1";
    // The text converts to port 0, so the attempt still goes ahead and both reasons appear, joined
    // by a semicolon.
    QTest::newRow("port not a number")
        << "tesvar.key"
        << "abc"
        << "port 'abc' is not a number; Connection refused: 127.0.0.1:0";
    QTest::newRow("port out of range") << "tesvar.key"
                                       << "70000"
                                       << "port '70000' is out of range";
    QTest::newRow("no key file") << "missing.key"
                                 << "open"
                                 << "no key file: %2/missing.key";
    QTest::newRow("empty key file") << "empty.key"
                                    << "open"
                                    << "the key file is empty: %2/empty.key";
    QTest::newRow("wrong key")
        << "wrong.key"
        << "open"
        << "the server closed the connection before confirming: wrong name or "
           "key?";
}

void TstReconnect::reasons()
{
    QFETCH(QString, keyFile);
    QFETCH(QString, portText);
    QFETCH(QString, reason);

    // The file missing.key is deliberately absent from this list. Opening empty.key for writing is
    // enough to create it with no bytes.
    for (const char *name : { "empty.key", "wrong.key" }) {
        QFile f(dir->filePath(QLatin1String(name)));
        QVERIFY(f.open(QIODevice::WriteOnly));
        if (name[0] == 'w')
            f.write("not the key\n");
    }
    quint16 closedPort = 0;
    {
        // Listening briefly yields a free port number. The probe closes at the end of the block,
        // so a connection to that port is refused.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    if (portText == QLatin1String("open"))
        portText = QString::number(port);
    else if (portText == QLatin1String("closed"))
        portText = QString::number(closedPort);
    // Rows without a marker pass through replace unchanged, whereas arg would warn about a missing
    // placeholder.
    reason.replace(QLatin1String("%1"), QString::number(closedPort));
    reason.replace(QLatin1String("%2"), dir->path());

    VelmLink link;
    link.setNodeName(QStringLiteral("tesvar"));
    link.setKeyFile(dir->filePath(keyFile));
    link.connectToHost(QStringLiteral("127.0.0.1"), portText);
    // Only the end is compared, because the text begins with the time of day.
    QTRY_VERIFY_WITH_TIMEOUT(link.reason().endsWith(reason), 5000);
    // Time first, then the text.
    QVERIFY(QTime::fromString(link.reason().left(8), QStringLiteral("HH:mm:ss")).isValid());
}

// Runs under QCoreApplication, so nothing created in these tests may be a widget.
QTEST_GUILESS_MAIN(TstReconnect)
#include "tst_reconnect.moc"
