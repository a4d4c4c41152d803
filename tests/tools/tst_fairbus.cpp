// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "linebound.h"
#include "rawnode.h"
#include "selectornode.h"
#include "serverprocess.h"
#include "velmlink.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <memory>
#include <vector>

// One node cannot push another off the bus: the velm-server program, the selector and a
// window's link on loopback, and a hostile node beside them.
class tst_FairBus : public QObject
{
    Q_OBJECT

public:
    explicit tst_FairBus(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

private slots:
    void init();
    void cleanup();

    void flooderThatNeverReads_data();
    void flooderThatNeverReads();
    void linesAtTheBound_data();
    void linesAtTheBound();
    void rightKeyUnderGuessing_data();
    void rightKeyUnderGuessing();

private:
    void writeKeys(const QString &name, const QByteArray &key);
    // The selector and a window's link, both on the program; true once both are confirmed.
    bool bringUpNodes(const QStringList &options);
    std::unique_ptr<RawNode> node(const QByteArray &name);

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<ServerProcess> program;
    std::unique_ptr<SelectorNode> selector;
    std::unique_ptr<VelmLink> window;
};

void tst_FairBus::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    for (const char *name : { "chSelector", "tesvar", "flooder", "asker" })
        writeKeys(QString::fromLatin1(name), QByteArray(name) + "-key");
    program = std::make_unique<ServerProcess>();
}

void tst_FairBus::cleanup()
{
    window.reset();
    selector.reset();
    program.reset();
    dir.reset();
}

void tst_FairBus::writeKeys(const QString &name, const QByteArray &key)
{
    QFile file(dir->filePath(name + QLatin1String(".key")));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(key + '\n');
}

bool tst_FairBus::bringUpNodes(const QStringList &options)
{
    if (!program->start(dir->path(), options))
        return false;
    selector = std::make_unique<SelectorNode>();
    selector->setKeyFile(dir->filePath(QStringLiteral("chSelector.key")));
    selector->connectToServer(QStringLiteral("127.0.0.1"), program->port);
    window = std::make_unique<VelmLink>();
    window->setNodeName(QStringLiteral("tesvar"));
    window->setKeyFile(dir->filePath(QStringLiteral("tesvar.key")));
    window->connectToHost(QStringLiteral("127.0.0.1"), QString::number(program->port));
    return QTest::qWaitFor([this] { return selector->isReady() && window->isConnected(); }, 10000);
}

std::unique_ptr<RawNode> tst_FairBus::node(const QByteArray &name)
{
    auto n = std::make_unique<RawNode>();
    return n->login(program->port, name, { name + "-key" }) ? std::move(n) : nullptr;
}

// A node with a key of its own floods the selector or a window with asks and reads none of
// the answers. The server stops reading the node answering it, which then stops reading the
// server: the two wait for each other, and the flooder, which stopped reading first, goes.
void tst_FairBus::flooderThatNeverReads_data()
{
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QByteArray>("ask");

    QTest::newRow("at the selector") << QByteArray("chSelector") << QByteArray("GetValue");
    QTest::newRow("at a window") << QByteArray("tesvar") << QByteArray("Hello");
}

void tst_FairBus::flooderThatNeverReads()
{
    QFETCH(QByteArray, target);
    QFETCH(QByteArray, ask);

    QVERIFY(bringUpNodes({ QStringLiteral("--max-output"), QStringLiteral("1048576"),
        QStringLiteral("--stall-timeout"), QStringLiteral("2") }));
    auto flooder = node("flooder");
    QVERIFY(flooder);
    // Taking only a little, it leaves the rest to the kernel's buffers.
    flooder->socket.setReadBufferSize(4096);

    const QByteArray batch = QByteArray("flooder>" + target + ' ' + ask + '\n').repeated(1000);
    QElapsedTimer timer;
    timer.start();
    while (!timer.hasExpired(3000) && flooder->socket.state() == QAbstractSocket::ConnectedState) {
        if (flooder->socket.bytesToWrite() < (1 << 20))
            flooder->socket.write(batch);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    const QString flooderDropped = QStringLiteral(" flooder: more than 1048576 bytes have waited");
    QTRY_VERIFY_WITH_TIMEOUT(program->log().contains(flooderDropped), 20000);
    // Reading at last, it finds its connection closed.
    flooder->socket.setReadBufferSize(0);
    QVERIFY(QTest::qWaitFor(
        [&flooder] {
            flooder->socket.readAll();
            return flooder->socket.state() != QAbstractSocket::ConnectedState;
        },
        20000));

    // Both still on the bus, and they answer once the flood has been worked off.
    QVERIFY(selector->isReady());
    QVERIFY(window->isConnected());
    auto asker = node("asker");
    QVERIFY(asker);
    asker->send("asker>chSelector GetValue\n");
    QCOMPARE(asker->nextLine(30000), QByteArray("chSelector>asker @GetValue ch1\n"));
    asker->send("asker>tesvar Hello\n");
    QCOMPARE(asker->nextLine(30000),
        QByteArray("tesvar>asker @Hello Hello! I am tesvar. Nice to meet you!\n"));
    const QString log = program->log();
    QVERIFY2(!log.contains(QStringLiteral(" chSelector: more than")), qPrintable(log));
    QVERIFY2(!log.contains(QStringLiteral(" tesvar: more than")), qPrintable(log));
    QCOMPARE(program->countLogged(QStringLiteral("dropping the slow node")), 1);
}

// Asks of exactly the bus's line bound, which the server takes: every answer fits in a line,
// the node that answers stays, and answers the next Hello.
void tst_FairBus::linesAtTheBound_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QByteArray>("tail");
    QTest::addColumn<QByteArray>("answer"); // how the answer begins; empty: no answer

    QTest::newRow("Help on a topic at the window") << QByteArray(
        "asker>tesvar Help ") << QByteArray() << QByteArray("tesvar>asker @Help Er: Command [ttt");
    QTest::newRow("Help on a topic at the selector")
        << QByteArray("asker>chSelector Help ") << QByteArray()
        << QByteArray("chSelector>asker @Help Er: Command [ttt");
    QTest::newRow("Hello from an address at the bound")
        << QByteArray("asker.") << QByteArray(">tesvar Hello") << QByteArray();
    QTest::newRow("Hello to a channel at the bound")
        << QByteArray("asker>tesvar.") << QByteArray(" Hello") << QByteArray();
    QTest::newRow("IsBusy from an address at the bound")
        << QByteArray("asker.") << QByteArray(">tesvar IsBusy") << QByteArray();
    QTest::newRow("GetValue from an address at the bound")
        << QByteArray("asker.") << QByteArray(">chSelector GetValue") << QByteArray();
    QTest::newRow("SetValue of a value at the bound")
        << QByteArray("asker>chSelector SetValue ") << QByteArray()
        << QByteArray("chSelector>asker @SetValue Er: a value longer than");
    QTest::newRow("SetValue of a quoted value at the bound")
        << QByteArray("asker>chSelector SetValue \"a ") << QByteArray("\"")
        << QByteArray("chSelector>asker @SetValue Er: a value longer than");
}

void tst_FairBus::linesAtTheBound()
{
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, tail);
    QFETCH(QByteArray, answer);

    QVERIFY(bringUpNodes({}));
    auto asker = node("asker");
    QVERIFY(asker);
    const QByteArray line = head + QByteArray(busLineBound - head.size() - tail.size(), 't') + tail;
    QCOMPARE(line.size(), busLineBound);
    asker->send(line + '\n');

    // Whatever comes back fits, and comes before the answer to a Hello sent after it.
    const bool toSelector = line.contains(">chSelector");
    const QByteArray hello = toSelector ? "asker>chSelector Hello\n" : "asker>tesvar Hello\n";
    const QByteArray helloAnswer = toSelector
        ? "chSelector>asker @Hello Hello! I am chSelector. Nice to meet you!\n"
        : "tesvar>asker @Hello Hello! I am tesvar. Nice to meet you!\n";
    asker->send(hello);
    QByteArray got = asker->nextLine(20000);
    if (!answer.isEmpty()) {
        QVERIFY2(got.startsWith(answer), got.left(200).constData());
        QVERIFY2(got.size() - 1 <= busLineBound, qPrintable(QString::number(got.size())));
        got = asker->nextLine(20000);
    }
    QCOMPARE(got, QByteArray(helloAnswer));
    QVERIFY(selector->isReady());
    QVERIFY(window->isConnected());
    QCOMPARE(program->countLogged(QStringLiteral("longer than")), 0);
    // A value refused changes nothing.
    asker->send("asker>chSelector GetValue\n");
    QCOMPARE(asker->nextLine(), QByteArray("chSelector>asker @GetValue ch1\n"));
}

namespace {

// Wrong keys from 64 addresses, 2 connections each, every one renewed as soon as it is closed,
// and, when asked, a new connection with a wrong key every 25 ms from 127.0.0.1, the right
// node's own address. Its own thread: the attack must not be what keeps the right node from
// answering.
class Guessers : public QObject
{
    Q_OBJECT

public:
    Guessers(quint16 port, bool besideRight, QObject *parent = nullptr)
        : QObject(parent)
        , port(port)
        , besideRight(besideRight)
    {
    }

    void start()
    {
        for (int address = 2; address <= 65; ++address) {
            for (int i = 0; i < 2; ++i) {
                auto *socket = new QTcpSocket(this);
                guessOn(socket);
                connect(socket, &QTcpSocket::disconnected, socket, [this, socket, address] {
                    QTimer::singleShot(
                        0, socket, [this, socket, address] { renew(socket, address); });
                });
                renew(socket, address);
            }
        }
        if (!besideRight)
            return;
        auto *beside = new QTimer(this);
        connect(beside, &QTimer::timeout, this, [this] {
            auto *socket = new QTcpSocket(this);
            guessOn(socket);
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            socket->connectToHost(QHostAddress::LocalHost, port);
        });
        beside->start(25);
    }

private:
    static void guessOn(QTcpSocket *socket)
    {
        connect(socket, &QTcpSocket::readyRead, socket, [socket] {
            if (socket->canReadLine()) {
                socket->readAll();
                socket->write("tesvar guess\n");
            }
        });
    }

    void renew(QTcpSocket *socket, int address)
    {
        socket->abort();
        socket->bind(QHostAddress(QStringLiteral("127.0.0.%1").arg(address)), 0);
        socket->connectToHost(QHostAddress::LocalHost, port);
    }

    quint16 port;
    bool besideRight;
};

} // namespace

// Under the guessers, the right key gets in every time within 2 s, while wrong keys are still
// refused no faster than the server's rate.
void tst_FairBus::rightKeyUnderGuessing_data()
{
    QTest::addColumn<bool>("besideRight");

    QTest::newRow("64 addresses reconnecting at once") << false;
    QTest::newRow("and the right node's own address 40 a second") << true;
}

void tst_FairBus::rightKeyUnderGuessing()
{
    QFETCH(bool, besideRight);

    for (int i = 0; i < 10; ++i)
        writeKeys(QStringLiteral("right%1").arg(i), "right-key");
    QVERIFY(program->start(dir->path(), {}));
    const quint16 port = program->port;

    QThread thread;
    auto *guessers = new Guessers(port, besideRight);
    guessers->moveToThread(&thread);
    connect(&thread, &QThread::finished, guessers, &QObject::deleteLater);
    thread.start();
    const auto stop = qScopeGuard([&thread] {
        thread.quit();
        thread.wait();
    });
    QMetaObject::invokeMethod(guessers, [guessers] { guessers->start(); });
    QTRY_VERIFY_WITH_TIMEOUT(
        program->countLogged(QStringLiteral("refused: wrong key")) >= 8, 10000);
    QTest::qWait(1000);

    const int refusedBefore = program->countLogged(QStringLiteral("refused: wrong key"));
    QElapsedTimer all;
    all.start();
    QList<qint64> times;
    for (int i = 0; i < 10; ++i) {
        // The real link, which answers the challenge as soon as it arrives.
        VelmLink right;
        right.setNodeName(QStringLiteral("right%1").arg(i));
        right.setKeyFile(dir->filePath(right.name() + QLatin1String(".key")));
        QSignalSpy ready(&right, &VelmLink::velmIsReady);
        QSignalSpy down(&right, &VelmLink::velmIsNotReady);
        QElapsedTimer timer;
        timer.start();
        right.connectToHost(QStringLiteral("127.0.0.1"), QString::number(port));
        QVERIFY(QTest::qWaitFor([&] { return !ready.isEmpty() || !down.isEmpty(); }, 5000));
        times.append(timer.elapsed());
        QVERIFY2(right.isConnected(), qPrintable(right.name() + QLatin1Char(' ') + right.reason()));
        QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));
    }
    // Over a few seconds, for the refusal rate.
    QTest::qWait(3000);
    const qint64 ms = all.elapsed();
    const int refused = program->countLogged(QStringLiteral("refused: wrong key")) - refusedBefore;
    qInfo() << "right key in (ms):" << times
            << "wrong keys refused a second:" << refused * 1000.0 / double(ms);
    // 8 in any second: 8 for each second the span began, and a second's worth more for the
    // lines still on their way through the log when the count began.
    QVERIFY2(refused <= 8 * (ms / 1000 + 2),
        qPrintable(QStringLiteral("%1 in %2 ms").arg(refused).arg(ms)));
    QVERIFY(program->countLogged(QStringLiteral("closed to make room")) > 0);
}

QTEST_GUILESS_MAIN(tst_FairBus)
#include "tst_fairbus.moc"
