// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

// Long runs on loopback: one million asks on one connection, and a thousand connections
// made and dropped, with the bounds on memory and descriptors stated below.
#include "procstat.h"
#include "velmfixture.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

class tst_Soak : public QObject
{
    Q_OBJECT

public:
    explicit tst_Soak(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

private slots:
    void init();
    void cleanup();

    void millionAsks();
    void thousandConnections_data();
    void thousandConnections();

private:
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<Velm> velm;
};

void tst_Soak::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    QVERIFY(QDir::setCurrent(dir->path()));
    QVERIFY(writeTextFile(QStringLiteral("tesvar.key"), "k\n"));
    velm = std::make_unique<Velm>();
}

void tst_Soak::cleanup()
{
    velm.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    dir.reset();
}

void tst_Soak::millionAsks()
{
    // Asks go out in batches with at most `window` unanswered; answers are consumed as they
    // come, so the only memory that may grow is the client's. Bound: resident memory after
    // the first 50,000 answers grows by less than 20 MB until the last.
    constexpr qint64 total = 1000000;
    constexpr qint64 window = 10000;
    constexpr qint64 batch = 1000;
    constexpr qint64 warmUp = 50000;
    const QByteArray asks[2] = { "user>tesvar IsBusy\n", "user.c1>tesvar Hello\n" };
    const QByteArray answers[2] = { "tesvar>user @IsBusy 0",
        "tesvar>user.c1 @Hello Hello! I am tesvar. Nice to meet you!" };

    LinePeer peer;
    pointVelmAt(*velm, peer.port());
    QVERIFY(bringUpVelm(*velm, peer));
    QTcpSocket *s = peer.client;
    s->disconnect();

    qint64 sent = 0;
    qint64 answered = 0;
    QByteArray pending;
    QByteArray mismatch;
    const auto readAnswers = [&] {
        pending += s->readAll();
        qsizetype pos = 0;
        qsizetype lf;
        while (mismatch.isEmpty() && (lf = pending.indexOf('\n', pos)) >= 0) {
            const QByteArray line = pending.mid(pos, lf - pos);
            pos = lf + 1;
            if (answered >= sent || line != answers[answered % 2])
                mismatch = "answer " + QByteArray::number(answered) + ": " + line.left(200);
            else
                ++answered;
        }
        pending.remove(0, pos);
    };
    // Declared after what the reader captures, so the connection ends before they go.
    QObject reader;
    QObject::connect(s, &QTcpSocket::readyRead, &reader, readAnswers);

    qint64 rssBase = -1;
    qint64 rssPeak = 0;
    QElapsedTimer timer;
    timer.start();
    while (answered < total && mismatch.isEmpty() && timer.elapsed() < 150000) {
        if (sent < total && sent - answered <= window - batch) {
            QByteArray out;
            out.reserve(batch * 24);
            for (qint64 i = 0; i < batch; ++i)
                out += asks[(sent + i) % 2];
            s->write(out);
            sent += batch;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (rssBase < 0 && answered >= warmUp)
            rssBase = residentKb();
        if (rssBase >= 0 && (answered % 100000) < batch)
            rssPeak = qMax(rssPeak, residentKb());
    }
    rssPeak = qMax(rssPeak, residentKb());

    QVERIFY2(mismatch.isEmpty(), mismatch.constData());
    QCOMPARE(answered, total);
    QVERIFY(velm->isConnected());
    qInfo("%lld asks answered in %lld ms; resident memory %lld kB after warm-up, peak %lld kB",
        total, timer.elapsed(), rssBase, rssPeak);
    if (TESVAR_MEMORY_MEASURABLE)
        QVERIFY2(rssPeak - rssBase < 20 * 1024,
            qPrintable(QStringLiteral("resident memory grew by %1 kB").arg(rssPeak - rssBase)));
}

void tst_Soak::thousandConnections_data()
{
    QTest::addColumn<int>("how");
    QTest::newRow("server hangs up") << 0;
    QTest::newRow("client hangs up") << 1;
    QTest::newRow("client restarts unconfirmed") << 2;
}

// Runs the event loop without the sleeps of QTest::qWaitFor: a thousand handshakes
// on loopback must not spend their time asleep.
template <typename Cond> static bool spin(Cond cond, int ms = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!cond()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    return true;
}

void tst_Soak::thousandConnections()
{
    QFETCH(int, how);
    // Bound: after 50 warm-up cycles, the next 1,000 leave the open descriptors exactly as
    // they were and resident memory less than 4 MB larger.
    constexpr int warmUp = 50;
    constexpr int cycles = 1000;

    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    pointVelmAt(*velm, server.serverPort());
    QSignalSpy ready(velm.get(), &Velm::velmIsReady);
    QSignalSpy notReady(velm.get(), &Velm::velmIsNotReady);

    std::unique_ptr<QTcpSocket> peer;
    QByteArray got;
    QObject gotReader; // declared after got: ends the peers' connections before got goes
    const auto accept = [&] {
        if (!spin([&] { return server.hasPendingConnections(); }))
            return false;
        got.clear();
        peer.reset(server.nextPendingConnection());
        peer->setParent(nullptr);
        QTcpSocket *p = peer.get();
        const auto collect = [&got, p] { got += p->readAll(); };
        QObject::connect(p, &QTcpSocket::readyRead, &gotReader, collect);
        return true;
    };

    int fdBase = 0;
    qint64 rssBase = 0;
    for (int i = 0; i < warmUp + cycles; ++i) {
        if (i == warmUp) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            fdBase = openDescriptors();
            rssBase = residentKb();
        }
        const qsizetype before = notReady.count();
        velm->connectToVelm();
        QVERIFY(accept());
        peer->write("0\n");
        QVERIFY(spin([&] { return got == "tesvar k\n"; }));
        if (how == 2)
            continue; // the next attempt aborts this unconfirmed connection
        peer->write("System>tesvar Ok:\n");
        QVERIFY2(spin([&] { return velm->isConnected(); }), qPrintable(QString::number(i)));
        if (how == 0)
            peer->disconnectFromHost();
        else
            velm->connectToVelm(); // connected: a graceful disconnect
        QVERIFY(spin([&] {
            return notReady.count() == before + 1
                && peer->state() == QAbstractSocket::UnconnectedState;
        }));
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    if (how != 2)
        QCOMPARE(ready.count(), warmUp + cycles);
    const int fds = openDescriptors();
    const qint64 rss = residentKb();
    qInfo("descriptors %d -> %d, resident memory %lld -> %lld kB", fdBase, fds, rssBase, rss);
    // The last cycle ends in the state the warm-up ended in.
    QCOMPARE(fds, fdBase);
    if (TESVAR_MEMORY_MEASURABLE)
        QVERIFY2(rss - rssBase < 4 * 1024,
            qPrintable(QStringLiteral("resident memory grew by %1 kB").arg(rss - rssBase)));
}

QTEST_MAIN(tst_Soak)
#include "tst_soak.moc"
