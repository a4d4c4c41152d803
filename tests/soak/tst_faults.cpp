// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

// A misbehaving server: it hangs up at each step of the handshake, accepts and never
// speaks, sends a line that never ends, or the node's key file is random bytes. The
// client must end Disconnected (or keep waiting, for the silent server), never crash
// or hang, and connect properly at the next attempt.
#include "procstat.h"
#include "velmfixture.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {
constexpr char keys[] = "alpha\nbravo\ncharlie\n";
constexpr QLatin1String oversizedLog(
    "Line from Velm exceeds 1048576 bytes without a line feed; connection aborted");
}

class tst_Faults : public QObject
{
    Q_OBJECT

public:
    explicit tst_Faults(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

private slots:
    void init();
    void cleanup();

    void serverHangsUp_data();
    void serverHangsUp();
    void silentServer();
    void endlessLine_data();
    void endlessLine();
    void randomKeyFile_data();
    void randomKeyFile();

private:
    // Handshake on a fresh connection, to show the client is still usable.
    void expectCleanHandshake();

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<LinePeer> peer;
    std::unique_ptr<Velm> velm;
};

void tst_Faults::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    QVERIFY(QDir::setCurrent(dir->path()));
    QVERIFY(writeTextFile(QStringLiteral("tesvar.key"), keys));
    peer = std::make_unique<LinePeer>();
    velm = std::make_unique<Velm>();
    pointVelmAt(*velm, peer->port());
}

void tst_Faults::cleanup()
{
    velm.reset();
    peer.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    dir.reset();
}

void tst_Faults::expectCleanHandshake()
{
    QSignalSpy ready(velm.get(), &Velm::velmIsReady);
    QVERIFY(bringUpVelm(*velm, *peer));
    QCOMPARE(ready.count(), 1);
    peer->send("user>tesvar IsBusy\n");
    QVERIFY(peer->waitForLines(1));
    QCOMPARE(peer->lines(), QList<QByteArray> { "tesvar>user @IsBusy 0" });
}

void tst_Faults::serverHangsUp_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<int>("keyLines");
    QTest::addColumn<bool>("abort");

    // What the server sends before it hangs up, and how many lines it waits for first.
    QTest::newRow("at once") << QByteArray() << 0 << false;
    QTest::newRow("at once, reset") << QByteArray() << 0 << true;
    QTest::newRow("after a partial number") << QByteArray("12") << 0 << false;
    QTest::newRow("after the number") << QByteArray("1\n") << 1 << false;
    QTest::newRow("after the number, reset") << QByteArray("1\n") << 1 << true;
    QTest::newRow("after a partial confirmation") << QByteArray("1\nSystem>tes") << 1 << false;
    QTest::newRow("after the confirmation") << QByteArray("1\nSystem>tesvar Ok:\n") << 1 << false;
    QTest::newRow("after the confirmation, reset")
        << QByteArray("1\nSystem>tesvar Ok:\n") << 1 << true;
    QTest::newRow("after a refusal") << QByteArray("1\nSystem>tesvar Er:\n") << 1 << false;
    QTest::newRow("with an ask in flight")
        << QByteArray("1\nSystem>tesvar Ok:\nuser>tesvar Hello\nuser>tesvar IsB") << 2 << false;
}

void tst_Faults::serverHangsUp()
{
    QFETCH(QByteArray, before);
    QFETCH(int, keyLines);
    QFETCH(bool, abort);

    QSignalSpy notReady(velm.get(), &Velm::velmIsNotReady);
    velm->connectToVelm();
    QVERIFY(peer->waitForClient());
    if (!before.isEmpty()) {
        peer->send(before);
        QVERIFY(peer->waitForLines(keyLines));
    } else {
        // Let the client see its connection open first: a reset before that is a failed
        // attempt, which is not a hang-up.
        QTest::qWait(50);
    }
    if (abort)
        peer->client->abort();
    else
        peer->dropClient();

    QTRY_COMPARE(notReady.count(), 1);
    QVERIFY(!velm->isConnected());
    QCOMPARE(velmStatus(*velm)->text(), QStringLiteral("Disconnected"));
    // Nothing reconnects by itself.
    QTest::qWait(50);
    QVERIFY(!peer->hasPendingClient());

    expectCleanHandshake();
}

void tst_Faults::silentServer()
{
    QSignalSpy notReady(velm.get(), &Velm::velmIsNotReady);
    QSignalSpy ready(velm.get(), &Velm::velmIsReady);
    velm->connectToVelm();
    QVERIFY(peer->waitForClient());

    // The node speaks only after the server's first line: it keeps waiting, silent.
    QTest::qWait(1500);
    QVERIFY(peer->received.isEmpty());
    QVERIFY(peer->clientConnected());
    QVERIFY(!velm->isConnected());
    QCOMPARE(ready.count(), 0);
    QCOMPARE(notReady.count(), 0);

    // The user's click drops the silent connection and starts over.
    QTcpSocket *silent = peer->client;
    peer->client = nullptr;
    velm->connectToVelm();
    QTRY_COMPARE(silent->state(), QAbstractSocket::UnconnectedState);
    delete silent;
    QCOMPARE(notReady.count(), 1);
    QVERIFY(peer->waitForClient());
    peer->send("0\n");
    QVERIFY(peer->waitForLines(1));
    QCOMPARE(peer->lines(), QList<QByteArray> { "tesvar alpha" });
}

void tst_Faults::endlessLine_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::newRow("before the number") << QByteArray();
    QTest::newRow("while connecting") << QByteArray("0\n");
    QTest::newRow("when connected") << QByteArray("0\nSystem>tesvar Ok:\n");
}

void tst_Faults::endlessLine()
{
    QFETCH(QByteArray, before);

    QSignalSpy log(velm.get(), &Velm::log);
    QSignalSpy notReady(velm.get(), &Velm::velmIsNotReady);
    velm->connectToVelm();
    QVERIFY(peer->waitForClient());
    if (!before.isEmpty()) {
        peer->send(before);
        QVERIFY(peer->waitForLines(1));
    }

    // Up to 100 MB without a line feed, 1 MiB at a time, as fast as the client reads:
    // it must give up after its bound, long before the end.
    const QByteArray chunk(1 << 20, 'x');
    const qint64 rssBefore = residentKb();
    qint64 rssPeak = rssBefore;
    qint64 sent = 0;
    QTcpSocket *client = peer->client;
    while (sent < 100LL * 1024 * 1024 && client->state() == QAbstractSocket::ConnectedState) {
        client->write(chunk);
        sent += chunk.size();
        QVERIFY(QTest::qWaitFor(
            [client] {
                return client->bytesToWrite() < (1 << 20)
                    || client->state() != QAbstractSocket::ConnectedState;
            },
            10000));
        rssPeak = qMax(rssPeak, residentKb());
    }
    QTRY_COMPARE(notReady.count(), 1);
    QCOMPARE(client->state(), QAbstractSocket::UnconnectedState);

    QStringList messages;
    for (const QList<QVariant> &args : log)
        messages << args.at(0).toString();
    qInfo("aborted after %lld bytes sent; resident memory grew by %lld kB", sent,
        rssPeak - rssBefore);
    QVERIFY2(messages.contains(oversizedLog), qPrintable(messages.join(QLatin1Char('|'))));
    // The client reads at most its bound plus what the kernel had queued: a few MB, not 100.
    QVERIFY2(sent <= 16LL * 1024 * 1024, qPrintable(QString::number(sent)));
    if (TESVAR_MEMORY_MEASURABLE)
        QVERIFY2(rssPeak - rssBefore < 16 * 1024,
            qPrintable(QStringLiteral("resident memory grew by %1 kB").arg(rssPeak - rssBefore)));

    expectCleanHandshake();
}

void tst_Faults::randomKeyFile_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<int>("size");
    QTest::addColumn<QByteArray>("number");
    QTest::newRow("64 KiB, number 0") << 1u << 65536 << QByteArray("0\n");
    QTest::newRow("64 KiB, number 12345") << 2u << 65536 << QByteArray("12345\n");
    QTest::newRow("1 MiB, number -7") << 3u << (1 << 20) << QByteArray("-7\n");
    QTest::newRow("17 bytes, number 3") << 4u << 17 << QByteArray("3\n");
}

void tst_Faults::randomKeyFile()
{
    QFETCH(quint32, seed);
    QFETCH(int, size);
    QFETCH(QByteArray, number);

    QRandomGenerator random(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &c : bytes)
        c = char(random.bounded(256));
    QVERIFY(writeTextFile(QStringLiteral("tesvar.key"), bytes));

    velm->connectToVelm();
    QVERIFY(peer->waitForClient());
    peer->send(number);
    QVERIFY(peer->waitForLines(1));
    QTest::qWait(20);

    // Whatever the file holds, exactly one line goes out: the name, a space and some key.
    const QByteArray &got = peer->received;
    QCOMPARE(got.count('\n'), 1);
    QVERIFY(got.endsWith('\n'));
    QVERIFY(got.startsWith("tesvar "));
    QVERIFY(!got.contains('\r'));

    // A confirmation still makes the node ready.
    peer->send("System>tesvar Ok:\n");
    QTRY_VERIFY(velm->isConnected());
}

QTEST_MAIN(tst_Faults)
#include "tst_faults.moc"
