/*
 * Drives a connected Velm with raw protocol lines from a LinePeer and checks what becomes of each:
 * an answer on the wire, one signal, or nothing. Every test starts from a fresh temporary
 * directory, peer and client, brought past the handshake by init() and taken down by cleanup().
 * Signal spies must be in place before the peer sends. Lines are handled in the order they arrive,
 * so a test can send a probe last and take its answer as proof that all earlier lines, even those
 * without an answer, are dealt with.
 */
#include "velmfixture.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// Received lines after the handshake: built-in answers and the signals for everything else.
class TstDispatch : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void dispatch_data();
    void dispatch();
    void helloUsesCurrentName();
    void invalidUtf8();
    void busyFlag();
    void setBusyWhileDisconnected();
    void answerFromListener();
    void burstKeepsOrder();

private:
    // Sends a probe and waits for its answer: everything the client wrote before is in.
    bool roundTrip();

    std::unique_ptr<QTemporaryDir> dir;
    QString previousDir;
    std::unique_ptr<LinePeer> peer;
    std::unique_ptr<Velm> velm;
};

// The probe's answer while the client is not busy; busyFlag() spells out the busy form itself.
static const QByteArray probeAnswer = "tesvar>probe @IsBusy 0";

void TstDispatch::init()
{
    // Taken before the move below, for cleanup() to return to.
    previousDir = QDir::currentPath();
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    // The key file is written under a relative name, so the move must come first for it to land in
    // the temporary directory.
    QVERIFY(QDir::setCurrent(dir->path()));
    QVERIFY(writeTextFile(QStringLiteral("tesvar.key"), "k0\n"));
    // The peer comes before the client because its port is needed to point the client at it.
    peer = std::make_unique<LinePeer>();
    velm = std::make_unique<Velm>();
    pointVelmAt(*velm, peer->port());
    // The tests compare peer->lines() as a whole, so they count on no handshake line being left in
    // it.
    QVERIFY(bringUpVelm(*velm, *peer));
}

// The client goes before the peer it is connected to, and the working directory is left before the
// QTemporaryDir removes it, since some systems refuse to delete a directory in use.
void TstDispatch::cleanup()
{
    velm.reset();
    peer.reset();
    QDir::setCurrent(previousDir);
    dir.reset();
}

// False if no answer comes within 5 seconds. The digit after IsBusy is left open, so it works in
// both busy states. An older probe answer still at the end of the list would end the wait at once:
// clear peer->received before a second call in the same test.
bool TstDispatch::roundTrip()
{
    peer->send("probe>tesvar IsBusy\n");
    return QTest::qWaitFor([this] {
        const QList<QByteArray> lines = peer->lines();
        return !lines.isEmpty() && lines.constLast().startsWith("tesvar>probe @IsBusy ");
    }, 5000);
}

// A row expects an answer, a signal or neither, not both. The id and firstParam columns are read
// only where a signal is named; elsewhere 0 and none are fillers.
void TstDispatch::dispatch_data()
{
    QTest::addColumn<QByteArray>("received");
    QTest::addColumn<QByteArray>("reply"); // empty: no answer
    QTest::addColumn<QString>("signal");   // empty: no signal
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("firstParam");

    const QString none;
    // The answer swaps the two addresses and keeps their channels: user.c1>tesvar.c2 comes back as
    // tesvar.c2>user.c1.
    QTest::newRow("Hello with channels")
            << QByteArray("user.c1>tesvar.c2 Hello")
            << QByteArray("tesvar.c2>user.c1 @Hello Hello! I am tesvar. Nice to meet you!") << none
            << 0 << none;
    QTest::newRow("Hello ignores parameters")
            << QByteArray("user>tesvar Hello there friend")
            << QByteArray("tesvar>user @Hello Hello! I am tesvar. Nice to meet you!") << none << 0
            << none;
    QTest::newRow("IsBusy") << QByteArray("user>tesvar IsBusy")
                            << QByteArray("tesvar>user @IsBusy 0") << none << 0 << none;
    // IsBusy is answered whatever mark stands before it, @ or _; other commands are sorted by that
    // mark further down.
    QTest::newRow("IsBusy as an answer") << QByteArray("user>tesvar @IsBusy")
                                         << QByteArray("tesvar>user @IsBusy 0") << none << 0 << none;
    QTest::newRow("IsBusy as an event") << QByteArray("user>tesvar _IsBusy 1")
                                        << QByteArray("tesvar>user @IsBusy 0") << none << 0 << none;
    QTest::newRow("IsBusy with CRLF") << QByteArray("user>tesvar IsBusy\r")
                                      << QByteArray("tesvar>user @IsBusy 0") << none << 0 << none;

    QTest::newRow("Help") << QByteArray("user>tesvar Help")
                          << QByteArray("tesvar>user @Help Commands : Hello Help IsBusy GetValue")
                          << none << 0 << none;
    QTest::newRow("Help Hello") << QByteArray("user>tesvar Help Hello")
                                << QByteArray("tesvar>user @Help : Answer greeting message") << none
                                << 0 << none;
    QTest::newRow("Help Help") << QByteArray("user>tesvar Help Help")
                               << QByteArray("tesvar>user @Help : Show help message") << none << 0
                               << none;
    QTest::newRow("Help IsBusy") << QByteArray("user>tesvar Help IsBusy")
                                 << QByteArray("tesvar>user @Help : Answer if Dorlan is busy") << none
                                 << 0 << none;
    // GetValue is in the help list but has no description, and it is not answered by the client
    // itself: the "GetValue ask" row expects a signal.
    QTest::newRow("Help GetValue") << QByteArray("user>tesvar Help GetValue")
                                   << QByteArray("tesvar>user @Help : ") << none << 0 << none;
    QTest::newRow("Help Foo") << QByteArray("user>tesvar Help Foo")
                              << QByteArray("tesvar>user @Help Er: Command [Foo] not found.")
                              << none << 0 << none;
    QTest::newRow("Help hello is case-sensitive")
            << QByteArray("user>tesvar Help hello")
            << QByteArray("tesvar>user @Help Er: Command [hello] not found.") << none << 0 << none;
    QTest::newRow("Help Hello IsBusy") << QByteArray("user>tesvar Help Hello IsBusy")
                                       << QByteArray("tesvar>user @Help : Answer greeting message")
                                       << none << 0 << none;
    // The space makes an empty first parameter, so this asks for a command called "" and does not
    // bring the list that a bare Help does.
    QTest::newRow("Help with trailing space")
            << QByteArray("user>tesvar Help ")
            << QByteArray("tesvar>user @Help Er: Command [] not found.") << none << 0 << none;
    QTest::newRow("Help quoted") << QByteArray("user>tesvar Help \"IsBusy\"")
                                 << QByteArray("tesvar>user @Help : Answer if Dorlan is busy") << none
                                 << 0 << none;

    // Built-in names match by case, so this goes out as an unknown ask. In these rows GetValue has
    // id 3, both as ask and as answer, and the other commands share 5.
    QTest::newRow("hello in lower case") << QByteArray("user>tesvar hello") << QByteArray()
                                         << "anyAsk" << 5 << none;
    QTest::newRow("GetValue ask") << QByteArray("user>tesvar GetValue") << QByteArray() << "anyAsk"
                                  << 3 << none;
    QTest::newRow("unknown ask") << QByteArray("user>tesvar.c1 Start now") << QByteArray()
                                 << "anyAsk" << 5 << "now";
    // The mark picks the signal: none gives anyAsk, @ gives anyAns and _ gives anyEvent.
    QTest::newRow("GetValue answer") << QByteArray("chSelector>tesvar @GetValue ch2") << QByteArray()
                                     << "anyAns" << 3 << "ch2";
    QTest::newRow("SetValue answer") << QByteArray("chSelector>tesvar @SetValue ch2")
                                     << QByteArray() << "anyAns" << 5 << "ch2";
    // Addressed to System and not to the client, yet it is still passed on.
    QTest::newRow("event") << QByteArray("tesvar>System _ChangedIsBusy 1") << QByteArray()
                           << "anyEvent" << 5 << "1";

    // Lines that cannot be split into addresses and a command are dropped without answer, signal
    // or log entry.
    QTest::newRow("no command word") << QByteArray("user>tesvar") << QByteArray() << none << 0
                                     << none;
    QTest::newRow("no > in address") << QByteArray("user tesvar Help") << QByteArray() << none << 0
                                     << none;
    QTest::newRow("empty line") << QByteArray() << QByteArray() << none << 0 << none;
    QTest::newRow("white space only") << QByteArray(" \t ") << QByteArray() << none << 0 << none;
}

void TstDispatch::dispatch()
{
    QFETCH(QByteArray, received);
    QFETCH(QByteArray, reply);
    QFETCH(QString, signal);

    QSignalSpy askSpy(velm.get(), &Velm::anyAsk);
    QSignalSpy eventSpy(velm.get(), &Velm::anyEvent);
    QSignalSpy ansSpy(velm.get(), &Velm::anyAns);
    QSignalSpy msgSpy(velm.get(), &Velm::anyMsg);
    QSignalSpy noticeSpy(velm.get(), &Velm::notice);
    QSignalSpy logSpy(velm.get(), &Velm::log);

    peer->send(received + '\n');
    // For rows without an answer this shows that nothing came, with no need for a fixed delay.
    QVERIFY(roundTrip());

    QList<QByteArray> expected;
    if (!reply.isEmpty())
        expected << reply;
    expected << probeAnswer;
    // The whole list must match: for "IsBusy" that is the answer to user, then the one to probe,
    // and nothing between or after.
    QCOMPARE(peer->lines(), expected);

    QCOMPARE(askSpy.count(), signal == QLatin1String("anyAsk") ? 1 : 0);
    QCOMPARE(eventSpy.count(), signal == QLatin1String("anyEvent") ? 1 : 0);
    QCOMPARE(ansSpy.count(), signal == QLatin1String("anyAns") ? 1 : 0);
    QCOMPARE(msgSpy.count(), 0);
    QCOMPARE(noticeSpy.count(), 0);
    QCOMPARE(logSpy.count(), 0);

    if (!signal.isEmpty()) {
        // A name other than anyAsk or anyEvent falls through to ansSpy. The counts checked above
        // guarantee that the chosen spy holds one entry, so at(0) is valid.
        QSignalSpy &spy = signal == QLatin1String("anyAsk")
                ? askSpy
                : (signal == QLatin1String("anyEvent") ? eventSpy : ansSpy);
        const AMsg msg = spy.at(0).at(0).value<AMsg>();
        QVERIFY(msg.valid);
        QTEST(msg.id, "id");
        QTEST(msg.firstParam, "firstParam");
        // The message keeps the received text without its newline.
        QCOMPARE(msg.line, QString::fromUtf8(received));
    }
}

void TstDispatch::helloUsesCurrentName()
{
    velmField(*velm, "nameOnVelmLE")->setText(QStringLiteral("renamed"));
    peer->send("user>tesvar Hello\n");
    QVERIFY(peer->waitForLines(1));
    // The greeting names the field's text; the answer still comes from the addressed node.
    QCOMPARE(peer->lines(),
             QList<QByteArray>({ "tesvar>user @Hello Hello! I am renamed. Nice to meet you!" }));
}

void TstDispatch::invalidUtf8()
{
    QSignalSpy askSpy(velm.get(), &Velm::anyAsk);
    QSignalSpy vlogSpy(velm.get(), &Velm::vlog);
    // The space after \xfe also ends the escape: a hex digit directly behind it would be read as
    // part of the number. The two bad bytes become one U+FFFD each, while \xc3\xa9 is valid and
    // becomes one letter.
    peer->send("user>tesvar Put \xff\xfe ok \xc3\xa9\n");
    // An ask is not answered here, so the wait is on the signal rather than on the wire.
    QTRY_COMPARE(askSpy.count(), 1);
    const AMsg msg = askSpy.at(0).at(0).value<AMsg>();
    QCOMPARE(msg.params, QStringList({ QStringLiteral("\ufffd\ufffd"), QStringLiteral("ok"),
                                       QStringLiteral("\u00e9") }));
    QCOMPARE(vlogSpy.at(0).at(0).toString(),
             QStringLiteral("msg from velm[user>tesvar Put \ufffd\ufffd ok \u00e9]"));
}

void TstDispatch::busyFlag()
{
    QSignalSpy eventSpy(velm.get(), &Velm::sendingEventToVelm);
    QVERIFY(!velm->busy());

    velm->setBusy(true);
    QVERIFY(velm->busy());
    velm->setBusy(true); // no change, no event
    QVERIFY(roundTrip());
    QCOMPARE(peer->lines(),
             QList<QByteArray>({ "tesvar>System _ChangedIsBusy 1", "tesvar>probe @IsBusy 1" }));
    QCOMPARE(eventSpy.count(), 1);

    // Without this the old probe answer would satisfy roundTrip() at once, and the comparison
    // below would still see the first two lines.
    peer->received.clear();
    velm->setBusy(false);
    QVERIFY(!velm->busy());
    velm->setBusy(false);
    QVERIFY(roundTrip());
    QCOMPARE(peer->lines(), QList<QByteArray>({ "tesvar>System _ChangedIsBusy 0", probeAnswer }));
    QCOMPARE(eventSpy.count(), 2);
    QCOMPARE(eventSpy.at(1).at(0).toString(), QStringLiteral("tesvar>System _ChangedIsBusy 0"));
}

void TstDispatch::setBusyWhileDisconnected()
{
    // A second client that is never connected: the flag changes all the same, and the signal
    // carries the unsent line inside a "not ready" text. Its sender is Halbex, not the tesvar of
    // the connected client.
    Velm idle;
    QSignalSpy eventSpy(&idle, &Velm::sendingEventToVelm);
    idle.setBusy(true);
    QVERIFY(idle.busy());
    QCOMPARE(eventSpy.count(), 1);
    QCOMPARE(eventSpy.at(0).at(0).toString(),
             QStringLiteral("Velm is not ready (Halbex>System _ChangedIsBusy 1)"));
}

void TstDispatch::answerFromListener()
{
    // A listener answers inside the emitting call, before the next line is handled.
    connect(velm.get(), &Velm::anyAsk, velm.get(), &Velm::sendOk);
    // Both lines go out in one send. If the listener's answer were put off until later, the answer
    // to IsBusy could overtake it.
    peer->send("user>tesvar.ch2 Start\nuser>tesvar IsBusy\n");
    QVERIFY(peer->waitForLines(2));
    QCOMPARE(peer->lines(),
             QList<QByteArray>({ "tesvar.ch2>user @Start Ok:", "tesvar>user @IsBusy 0" }));
}

void TstDispatch::burstKeepsOrder()
{
    const int count = 5000;
    QSignalSpy askSpy(velm.get(), &Velm::anyAsk);
    QByteArray burst;
    for (int i = 0; i < count; ++i) {
        burst += "user>tesvar Step " + QByteArray::number(i) + '\n';
        // Steps 0, 10, up to 4990 are each followed by an IsBusy, which makes 500 answers among
        // 5500 lines.
        if (i % 10 == 0)
            burst += "user>tesvar IsBusy " + QByteArray::number(i) + '\n';
    }
    peer->send(burst);
    QVERIFY(peer->waitForLines(count / 10, 10000));
    // The last IsBusy follows step 4990, so steps 4991 to 4999 may still be on their way when the
    // 500th answer is in.
    QTRY_COMPARE(askSpy.count(), count);
    // Each step carries its number, so a lost, doubled or swapped line shows up as a mismatch at
    // its index.
    for (int i = 0; i < count; ++i)
        QCOMPARE(askSpy.at(i).at(0).value<AMsg>().firstParam, QString::number(i));
    QCOMPARE(peer->lines().size(), count / 10);
    QVERIFY(velm->isConnected());
}

QTEST_MAIN(TstDispatch)
#include "tst_dispatch.moc"
