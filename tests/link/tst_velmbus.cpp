// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "linkfixture.h"
#include "velmserver.h"

#include <QDir>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

// Links against the in-process stand-in server: handshake with its random number,
// refusals, and lines between two nodes.
class tst_VelmBus : public QObject
{
    Q_OBJECT

public:
    explicit tst_VelmBus(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

private slots:
    void init();
    void cleanup();

    void keys_data();
    void keys();
    void routing();
    void duplicateName();
    void burstKeepsOrder();
    void eventsGoToSystem();
    void serverCloses();

private:
    std::unique_ptr<VelmLink> node(const QString &name);
    void start(VelmLink &link);
    bool waitReady(VelmLink &link);
    bool serverLogged(const QString &part);

    std::unique_ptr<ScratchDir> dir;
    std::unique_ptr<VelmServer> server;
    // Filled by the lambda connected in init and emptied for each test. The server may log into it
    // until cleanup destroys the server.
    QStringList serverLog;
};

// QtTest calls this before each test and each data row, so every one gets its own directory,
// server and empty log. The key files are written under relative names, which relies on the
// scratch directory being the current one.
void tst_VelmBus::init()
{
    dir = std::make_unique<ScratchDir>();
    QVERIFY(dir->isValid());
    serverLog.clear();
    server = std::make_unique<VelmServer>();
    connect(server.get(), &VelmServer::logLine, this,
        [this](const QString &line) { serverLog << line; });
    server->setKeyDir(dir->path());
    // Port 0 lets the system choose a free port, so parallel runs do not collide. start() asks the
    // server which one it got.
    QVERIFY(server->listen(QHostAddress::LocalHost, 0));
    QVERIFY(writeTextFile(QStringLiteral("alpha.key"), "a0\na1\na2\na3\na4\n"));
    QVERIFY(writeTextFile(QStringLiteral("bravo.key"), "b0\nb1\nb2\n"));
}

// The server goes first, while the directory it takes its keys from still exists.
void tst_VelmBus::cleanup()
{
    server.reset();
    dir.reset();
}

// Returns a link that is set up but not connected. The key file follows the name, so "alpha" uses
// alpha.key from the current directory, and a new name needs a key file written first.
std::unique_ptr<VelmLink> tst_VelmBus::node(const QString &name)
{
    auto link = std::make_unique<VelmLink>();
    link->setNodeName(name);
    link->setKeyFile(name + QLatin1String(".key"));
    return link;
}

void tst_VelmBus::start(VelmLink &link)
{
    link.connectToHost(QStringLiteral("127.0.0.1"), QString::number(server->serverPort()));
}

bool tst_VelmBus::waitReady(VelmLink &link)
{
    // The spy has to exist before start(), or the signal could be missed. wait() runs the event
    // loop in which both the link and the in-process server do their work.
    QSignalSpy ready(&link, &VelmLink::velmIsReady);
    start(link);
    return ready.wait(5000) && link.isConnected();
}

bool tst_VelmBus::serverLogged(const QString &part)
{
    // Keeps the event loop running while it polls, since the server logs from there. It looks at
    // all lines since init, so a line logged before the call also counts.
    return QTest::qWaitFor(
        [&] {
            for (const QString &line : std::as_const(serverLog)) {
                if (line.contains(part))
                    return true;
            }
            return false;
        },
        5000);
}

void tst_VelmBus::keys_data()
{
    QTest::addColumn<QByteArray>("serverKeys");
    QTest::addColumn<QByteArray>("clientKeys");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("same keys") << QByteArray("k0\nk1\nk2\nk3\nk4\nk5\nk6\n")
                               << QByteArray("k0\nk1\nk2\nk3\nk4\nk5\nk6\n") << true;
    // "  one \t two  " becomes "one two" once the ends are trimmed and each run of white space is
    // one space, so the two files give the same key.
    QTest::newRow("white space simplified on both sides")
        << QByteArray("one two\n") << QByteArray("  one \t two  \n") << true;
    // A one-line key file makes the server's random number irrelevant, as any number selects that
    // line. The two bytes \xc3\xa9 are one letter in UTF-8.
    QTest::newRow("Latin-1 key") << QByteArray("caf\xc3\xa9\n") << QByteArray("caf\xc3\xa9\n")
                                 << true;
    QTest::newRow("key beyond Latin-1")
        << QByteArray("\xe9\x8d\xb5\n") << QByteArray("\xe9\x8d\xb5\n") << true;
    QTest::newRow("wrong key") << QByteArray("right\n") << QByteArray("wrong\n") << false;
}

void tst_VelmBus::keys()
{
    QFETCH(QByteArray, serverKeys);
    QFETCH(QByteArray, clientKeys);
    QFETCH(bool, accepted);

    // Server and client normally share a directory and so the same alpha.key. A separate one for
    // the server lets the two sides hold different keys, while the client's file replaces the one
    // from init.
    QVERIFY(QDir().mkdir(QStringLiteral("server")));
    server->setKeyDir(QDir(dir->path()).filePath(QStringLiteral("server")));
    QVERIFY(writeTextFile(QStringLiteral("server/alpha.key"), serverKeys));
    QVERIFY(writeTextFile(QStringLiteral("alpha.key"), clientKeys));

    // The server's number is random; a few rounds select different lines.
    for (int round = 0; round < 4; ++round) {
        auto alpha = node(QStringLiteral("alpha"));
        QSignalSpy ready(alpha.get(), &VelmLink::velmIsReady);
        QSignalSpy notReady(alpha.get(), &VelmLink::velmIsNotReady);
        start(*alpha);
        if (accepted) {
            QVERIFY(ready.wait(5000));
            QCOMPARE(alpha->state(), VelmLink::Connected);
        } else {
            // With a wrong key the link must end without ever having been ready, and the server's
            // log must show that the key was the cause.
            QVERIFY(notReady.wait(5000));
            QCOMPARE(ready.count(), 0);
            QCOMPARE(alpha->state(), VelmLink::Disconnected);
            QVERIFY(serverLogged(QStringLiteral("wrong key for alpha")));
        }
        alpha.reset();
        // The next round uses the name alpha again. Without waiting until the server has noticed
        // the disconnect, it could be refused as already connected, as duplicateName shows.
        QTRY_VERIFY(serverLog.constLast().endsWith(QLatin1String("disconnected")));
    }
}

void tst_VelmBus::routing()
{
    auto alpha = node(QStringLiteral("alpha"));
    auto bravo = node(QStringLiteral("bravo"));
    QVERIFY(waitReady(*alpha));
    QVERIFY(waitReady(*bravo));
    QSignalSpy bravoAsks(bravo.get(), &VelmLink::anyAsk);
    QSignalSpy alphaAnswers(alpha.get(), &VelmLink::anyAns);

    // With channels on both sides, and back with sendOk.
    alpha->sendCmdV(QStringLiteral("c1"), QStringLiteral("bravo.c2"), QStringLiteral("Start"),
        QStringLiteral("x"));
    QVERIFY(bravoAsks.wait(5000));
    AMsg ask = bravoAsks.at(0).at(0).value<AMsg>();
    QCOMPARE(ask.fromFull, QStringLiteral("alpha.c1"));
    QCOMPARE(ask.toFull, QStringLiteral("bravo.c2"));
    QCOMPARE(ask.cmd, QStringLiteral("Start"));
    QCOMPARE(ask.firstParam, QStringLiteral("x"));
    // The answer swaps the addresses of the ask: alpha.c1 to bravo.c2 comes back as bravo.c2 to
    // alpha.c1, with the command kept and "Ok:" as its parameter.
    bravo->sendOk(ask);
    QVERIFY(alphaAnswers.wait(5000));
    AMsg answer = alphaAnswers.at(0).at(0).value<AMsg>();
    QCOMPARE(answer.fromFull, QStringLiteral("bravo.c2"));
    QCOMPARE(answer.toFull, QStringLiteral("alpha.c1"));
    QCOMPARE(answer.cmd, QStringLiteral("Start"));
    QCOMPARE(answer.firstParam, QStringLiteral("Ok:"));
    QCOMPARE(int(answer.id), int(CmdTable::Unknown));

    // The selector's exchange: GetValue is not answered by the node itself, and the
    // answer to it carries id 3. A channel name beyond Latin-1 travels intact.
    const QString channel = QStringLiteral("\u30c1\u30e3\u30f3\u30cd\u30eb");
    alpha->sendCmd(QString(), QStringLiteral("bravo"), QStringLiteral("GetValue"));
    QVERIFY(bravoAsks.wait(5000));
    // The spies keep what they recorded earlier, so the second ask is at index 1.
    ask = bravoAsks.at(1).at(0).value<AMsg>();
    QCOMPARE(int(ask.id), int(CmdTable::GetValue));
    bravo->sendAns(ask, channel);
    QVERIFY(alphaAnswers.wait(5000));
    answer = alphaAnswers.at(1).at(0).value<AMsg>();
    QCOMPARE(int(answer.id), int(CmdTable::GetValue));
    QCOMPARE(answer.fromFull, QStringLiteral("bravo"));
    QCOMPARE(answer.firstParam, channel);
    // Two answers for two asks: an extra one would mean that the node had replied to GetValue by
    // itself.
    QCOMPARE(alphaAnswers.count(), 2);
}

void tst_VelmBus::duplicateName()
{
    auto first = node(QStringLiteral("alpha"));
    QVERIFY(waitReady(*first));
    auto second = node(QStringLiteral("alpha"));
    QSignalSpy secondReady(second.get(), &VelmLink::velmIsReady);
    QSignalSpy secondNotReady(second.get(), &VelmLink::velmIsNotReady);
    start(*second);
    QVERIFY(secondNotReady.wait(5000));
    QCOMPARE(secondReady.count(), 0);
    // Refusing the newcomer must not disturb the link that already holds the name.
    QVERIFY(first->isConnected());
    // The server says why, and that is the reason shown.
    QVERIFY2(second->reason().endsWith(QLatin1String(" alpha is already connected")),
        qPrintable(second->reason()));

    // The first one is still the one that the name reaches.
    auto bravo = node(QStringLiteral("bravo"));
    QVERIFY(waitReady(*bravo));
    QSignalSpy firstAsks(first.get(), &VelmLink::anyAsk);
    bravo->sendCmd(QString(), QStringLiteral("alpha"), QStringLiteral("Ping"));
    QVERIFY(firstAsks.wait(5000));
}

void tst_VelmBus::burstKeepsOrder()
{
    auto alpha = node(QStringLiteral("alpha"));
    auto bravo = node(QStringLiteral("bravo"));
    QVERIFY(waitReady(*alpha));
    QVERIFY(waitReady(*bravo));
    QSignalSpy bravoAsks(bravo.get(), &VelmLink::anyAsk);

    // All commands are written without returning to the event loop, so they pile up and arrive in
    // large pieces. Comparing each parameter with its index then shows a lost, repeated or swapped
    // line.
    const int count = 3000;
    for (int i = 0; i < count; ++i)
        alpha->sendCmdV(
            QString(), QStringLiteral("bravo"), QStringLiteral("Step"), QString::number(i));
    QTRY_COMPARE_WITH_TIMEOUT(bravoAsks.count(), count, 10000);
    for (int i = 0; i < count; ++i)
        QCOMPARE(bravoAsks.at(i).at(0).value<AMsg>().firstParam, QString::number(i));
}

void tst_VelmBus::eventsGoToSystem()
{
    auto alpha = node(QStringLiteral("alpha"));
    QVERIFY(waitReady(*alpha));
    // No send call is made here: changing the busy state is itself what sends the event, with
    // System as the receiver.
    alpha->setBusy(true);
    QVERIFY(serverLogged(QStringLiteral("alpha>System _ChangedIsBusy 1")));
}

void tst_VelmBus::serverCloses()
{
    auto alpha = node(QStringLiteral("alpha"));
    QVERIFY(waitReady(*alpha));
    QSignalSpy notReady(alpha.get(), &VelmLink::velmIsNotReady);
    // The link does nothing itself here, so the signal and the new state have to come from
    // noticing the server's side.
    server->close();
    QVERIFY(notReady.wait(5000));
    QCOMPARE(alpha->state(), VelmLink::Disconnected);
    QVERIFY(!alpha->isConnected());
}

QTEST_GUILESS_MAIN(tst_VelmBus)
#include "tst_velmbus.moc"
