// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "rawnode.h"
#include "selectornode.h"
#include "velmserver.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

class tst_Selector : public QObject
{
    Q_OBJECT

public:
    explicit tst_Selector(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

private slots:
    void init();
    void cleanup();

    void handshake_data();
    void handshake();
    void answersGetValue_data();
    void answersGetValue();
    void setValue_data();
    void setValue();
    void ignoresOtherLines_data();
    void ignoresOtherLines();
    void tellsEveryChange();
    void goneAskerLeaves();
    void forgedValue_data();
    void forgedValue();
    void oneNodeManyAddresses();
    void refusedAndUnanswered();
    void goneRepliesBounded();
    void typedWhileOffline();
    void throughServerRestart();
    void restartTellsAskers();
    void askersFileRead();

private:
    void writeFile(const QString &name, const QByteArray &content);
    bool startSelector();
    std::unique_ptr<RawNode> node(const QByteArray &name);
    QStringList reports() const;

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<VelmServer> server;
    std::unique_ptr<SelectorNode> selector;
    std::unique_ptr<QSignalSpy> reportSpy;
    QStringList serverLog;
};

void tst_Selector::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    writeFile(QStringLiteral("chSelector.key"), "s0\ns1\ns2\n");
    writeFile(QStringLiteral("tesvar.key"), "t0\n");
    writeFile(QStringLiteral("other.key"), "o0\n");
    serverLog.clear();
    server = std::make_unique<VelmServer>();
    connect(server.get(), &VelmServer::logLine, this,
        [this](const QString &line) { serverLog.append(line); });
    server->setKeyDir(dir->path());
    QVERIFY(server->listen(QHostAddress::LocalHost, 0));

    selector = std::make_unique<SelectorNode>();
    selector->setKeyFile(dir->filePath(QStringLiteral("chSelector.key")));
    reportSpy = std::make_unique<QSignalSpy>(selector.get(), &SelectorNode::report);
}

void tst_Selector::cleanup()
{
    reportSpy.reset();
    selector.reset();
    server.reset();
    dir.reset();
}

void tst_Selector::writeFile(const QString &name, const QByteArray &content)
{
    QFile file(dir->filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

bool tst_Selector::startSelector()
{
    QSignalSpy ready(selector.get(), &SelectorNode::ready);
    QSignalSpy closed(selector.get(), &SelectorNode::closed);
    selector->connectToServer(QStringLiteral("127.0.0.1"), server->serverPort());
    (void)QTest::qWaitFor([&] { return !ready.isEmpty() || !closed.isEmpty(); }, 5000);
    return ready.count() == 1 && selector->isReady();
}

std::unique_ptr<RawNode> tst_Selector::node(const QByteArray &name)
{
    auto n = std::make_unique<RawNode>();
    const QByteArray key = name == "tesvar" ? "t0" : "o0";
    return n->login(server->serverPort(), name, { key }) ? std::move(n) : nullptr;
}

QStringList tst_Selector::reports() const
{
    QStringList lines;
    for (const QList<QVariant> &args : std::as_const(*reportSpy))
        lines.append(args.at(0).toString());
    return lines;
}

// The selector's key file against the one the server holds for it.
void tst_Selector::handshake_data()
{
    QTest::addColumn<QByteArray>("selectorKeys");
    QTest::addColumn<bool>("ready");
    QTest::addColumn<QString>("report");

    QTest::newRow("same keys") << QByteArray("s0\ns1\ns2\n") << true
                               << "connected as chSelector, value ch1";
    QTest::newRow("same keys, other spacing")
        << QByteArray(" s0 \r\n\ts1\ns2") << true << "sending key [chSelector][*****]";
    QTest::newRow("other keys") << QByteArray("x0\nx1\nx2\n") << false << "disconnected";
    QTest::newRow("empty key file") << QByteArray() << false << "no key in key file [";
    QTest::newRow("no key file") << QByteArray("-") << false << "no key in key file [";
}

void tst_Selector::handshake()
{
    QFETCH(QByteArray, selectorKeys);
    QFETCH(bool, ready);
    QFETCH(QString, report);

    if (selectorKeys != "-")
        writeFile(QStringLiteral("mine.key"), selectorKeys);
    selector->setKeyFile(dir->filePath(QStringLiteral("mine.key")));
    QSignalSpy closed(selector.get(), &SelectorNode::closed);
    QCOMPARE(startSelector(), ready);
    if (!ready)
        QTRY_COMPARE(closed.count(), 1);
    QVERIFY2(reports().join(QLatin1Char('\n')).contains(report),
        qPrintable(reports().join(QLatin1Char('\n'))));
    for (const QString &line : reports())
        QVERIFY2(!line.contains(QLatin1String("s1")), qPrintable(line));
}

void tst_Selector::answersGetValue_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("ask");
    QTest::addColumn<QByteArray>("answer");

    QTest::newRow("plain") << "ch1" << QByteArray("tesvar>chSelector GetValue")
                           << QByteArray("chSelector>tesvar @GetValue ch1");
    QTest::newRow("channels") << "ch2" << QByteArray("tesvar.c1>chSelector.x GetValue")
                              << QByteArray("chSelector.x>tesvar.c1 @GetValue ch2");
    QTest::newRow("CRLF and parameters") << "ch2" << QByteArray("tesvar>chSelector GetValue now\r")
                                         << QByteArray("chSelector>tesvar @GetValue ch2");
    QTest::newRow("value with a space quoted") << "a b" << QByteArray("tesvar>chSelector GetValue")
                                               << QByteArray("chSelector>tesvar @GetValue \"a b\"");
    QTest::newRow("UTF-8 value") << QString::fromUtf8("\xe9\x8d\xb5")
                                 << QByteArray("tesvar>chSelector GetValue")
                                 << QByteArray("chSelector>tesvar @GetValue \xe9\x8d\xb5");
}

void tst_Selector::answersGetValue()
{
    QFETCH(QString, value);
    QFETCH(QByteArray, ask);
    QFETCH(QByteArray, answer);

    selector->setValue(value);
    QVERIFY(startSelector());
    auto tesvar = node("tesvar");
    QVERIFY(tesvar);
    tesvar->send(ask + '\n');
    QCOMPARE(tesvar->nextLine(), answer + '\n');
    QCOMPARE(selector->askers(), QStringList { ask.left(ask.indexOf('>')) });
}

void tst_Selector::setValue_data()
{
    QTest::addColumn<QByteArray>("ask");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("value");

    QTest::newRow("name") << QByteArray("SetValue ch2") << QByteArray("@SetValue Ok:") << "ch2";
    // The whole parameter text: a window sends a name with a space unquoted.
    QTest::newRow("name with a space")
        << QByteArray("SetValue ch 1") << QByteArray("@SetValue Ok:") << "ch 1";
    QTest::newRow("outer white space")
        << QByteArray("SetValue  Studio  1 \r") << QByteArray("@SetValue Ok:") << "Studio  1";
    QTest::newRow("quoted name") << QByteArray("SetValue \"a b\"") << QByteArray("@SetValue Ok:")
                                 << "a b";
    QTest::newRow("empty name") << QByteArray("SetValue ") << QByteArray("@SetValue Ok:") << "";
    QTest::newRow("no name") << QByteArray("SetValue")
                             << QByteArray("@SetValue Er: no channel name") << "ch1";
}

void tst_Selector::setValue()
{
    QFETCH(QByteArray, ask);
    QFETCH(QByteArray, answer);
    QFETCH(QString, value);

    QVERIFY(startSelector());
    auto tesvar = node("tesvar");
    QVERIFY(tesvar);
    QSignalSpy changed(selector.get(), &SelectorNode::valueChanged);
    tesvar->send("tesvar>chSelector " + ask + '\n');
    QCOMPARE(tesvar->nextLine(), "chSelector>tesvar " + answer + '\n');
    QCOMPARE(selector->value(), value);
    QCOMPARE(changed.count(), answer.endsWith("Ok:") && value != QLatin1String("ch1") ? 1 : 0);
    if (changed.count())
        QCOMPARE(reports().constLast(), QStringLiteral("value: ") + value);

    // The new value is what the next GetValue gets; the setter had not asked, so it was
    // told nothing more.
    tesvar->send("tesvar>chSelector GetValue\n");
    QByteArray expected = "chSelector>tesvar @GetValue " + value.toUtf8();
    if (value.contains(QLatin1Char(' ')))
        expected = "chSelector>tesvar @GetValue \"" + value.toUtf8() + '"';
    QCOMPARE(tesvar->nextLine(), expected + '\n');
}

// Nothing but GetValue, SetValue and Hello gets an answer, and nothing changes the value.
void tst_Selector::ignoresOtherLines_data()
{
    QTest::addColumn<QByteArray>("line");

    QTest::newRow("lower-case getvalue") << QByteArray("tesvar>chSelector getvalue");
    QTest::newRow("answer") << QByteArray("tesvar>chSelector @GetValue ch9");
    // Answered back, an answer named like a built-in would start an endless exchange.
    QTest::newRow("Hello answer") << QByteArray("tesvar>chSelector @Hello Hello! I am tesvar.");
    QTest::newRow("IsBusy event") << QByteArray("tesvar>chSelector _IsBusy");
    QTest::newRow("event") << QByteArray("tesvar>chSelector _SetValue ch9");
    QTest::newRow("unknown command") << QByteArray("tesvar>chSelector Start");
    QTest::newRow("address alone") << QByteArray("tesvar>chSelector");
    QTest::newRow("binary") << QByteArrayLiteral("tesvar>chSelector \xff\x00\x01 SetValue");
}

void tst_Selector::ignoresOtherLines()
{
    QFETCH(QByteArray, line);

    QVERIFY(startSelector());
    auto tesvar = node("tesvar");
    QVERIFY(tesvar);
    tesvar->send(line + '\n');
    tesvar->send("tesvar>chSelector Hello\n");
    QCOMPARE(tesvar->nextLine(),
        QByteArray("chSelector>tesvar @Hello Hello! I am chSelector. Nice to meet you!\n"));
    // Exactly one answer: the line itself got none.
    QCOMPARE(tesvar->nextLine(200), QByteArray());
    QCOMPARE(selector->value(), QStringLiteral("ch1"));
    QVERIFY(selector->askers().isEmpty());
}

// Every change goes to every node that asked, the setter included, once each and in the
// order of the changes, with the node that made it; a SetValue of the value held is no change.
void tst_Selector::tellsEveryChange()
{
    QVERIFY(startSelector());
    auto tesvar = node("tesvar");
    auto other = node("other");
    QVERIFY(tesvar && other);

    tesvar->send("tesvar>chSelector GetValue\n");
    QCOMPARE(tesvar->nextLine(), QByteArray("chSelector>tesvar @GetValue ch1\n"));
    tesvar->send("tesvar>chSelector GetValue\n");
    QCOMPARE(tesvar->nextLine(), QByteArray("chSelector>tesvar @GetValue ch1\n"));
    other->send("other.w2>chSelector GetValue\n");
    QCOMPARE(other->nextLine(), QByteArray("chSelector>other.w2 @GetValue ch1\n"));
    QCOMPARE(
        selector->askers(), (QStringList { QStringLiteral("tesvar"), QStringLiteral("other.w2") }));

    selector->takeValue(QStringLiteral("ch4"));
    QCOMPARE(selector->value(), QStringLiteral("ch4"));
    QCOMPARE(tesvar->nextLine(), QByteArray("chSelector>tesvar _ChangedValue ch4 chSelector\n"));
    QCOMPARE(other->nextLine(), QByteArray("chSelector>other.w2 _ChangedValue ch4 chSelector\n"));
    QVERIFY(reports().contains(QStringLiteral("value: ch4")));
    QVERIFY(reports().contains(QStringLiteral("told tesvar, other.w2")));

    // A SetValue from one node: its answer, then the change to both, in order.
    other->send("other.w2>chSelector SetValue ch 2\n");
    other->send("other.w2>chSelector SetValue ch 2\n");
    other->send("other.w2>chSelector SetValue ch3\n");
    QCOMPARE(other->nextLine(), QByteArray("chSelector>other.w2 @SetValue Ok:\n"));
    QCOMPARE(other->nextLine(), QByteArray("chSelector>other.w2 _ChangedValue \"ch 2\" other\n"));
    QCOMPARE(other->nextLine(), QByteArray("chSelector>other.w2 @SetValue Ok:\n"));
    QCOMPARE(other->nextLine(), QByteArray("chSelector>other.w2 @SetValue Ok:\n"));
    QCOMPARE(other->nextLine(), QByteArray("chSelector>other.w2 _ChangedValue ch3 other\n"));
    QCOMPARE(tesvar->nextLine(), QByteArray("chSelector>tesvar _ChangedValue \"ch 2\" other\n"));
    QCOMPARE(tesvar->nextLine(), QByteArray("chSelector>tesvar _ChangedValue ch3 other\n"));

    // Exactly one each: the next line is the answer to a fresh ask.
    tesvar->send("tesvar>chSelector Hello\n");
    QCOMPARE(tesvar->nextLine(),
        QByteArray("chSelector>tesvar @Hello Hello! I am chSelector. Nice to meet you!\n"));
    QCOMPARE(other->nextLine(200), QByteArray());
}

// A node that asked and has gone: the server says so to the selector, which stops writing
// to it; the others are still told.
void tst_Selector::goneAskerLeaves()
{
    QVERIFY(startSelector());
    auto tesvar = node("tesvar");
    auto other = node("other");
    QVERIFY(tesvar && other);
    const QByteArrayList senders { "other.a", "tesvar", "other.b" };
    for (const QByteArray &from : senders) {
        RawNode *n = from.startsWith("other") ? other.get() : tesvar.get();
        n->send(from + ">chSelector GetValue\n");
        QVERIFY(!n->nextLine().isEmpty());
    }
    // One place per node, at the address it asked from last.
    QCOMPARE(
        selector->askers(), (QStringList { QStringLiteral("tesvar"), QStringLiteral("other.b") }));

    other->socket.abort();
    QTRY_VERIFY(serverLog.last().endsWith(QLatin1String("other: disconnected")));
    selector->takeValue(QStringLiteral("ch5"));
    QCOMPARE(tesvar->nextLine(), QByteArray("chSelector>tesvar _ChangedValue ch5 chSelector\n"));
    QTRY_COMPARE(selector->askers(), QStringList { QStringLiteral("tesvar") });
    QVERIFY(reports().contains(QStringLiteral("other has gone")));
    const auto missing
        = [this] { return serverLog.filter(QStringLiteral("no node named \"other\"")).size(); };
    // other was written to once; the next change goes to tesvar alone.
    QCOMPARE(missing(), 1);
    selector->takeValue(QStringLiteral("ch6"));
    QCOMPARE(tesvar->nextLine(), QByteArray("chSelector>tesvar _ChangedValue ch6 chSelector\n"));
    tesvar->send("tesvar>chSelector Hello\n");
    QVERIFY(tesvar->nextLine().contains("@Hello"));
    QCOMPARE(missing(), 1);

    // Only the server speaks for System: a node naming itself gone is not believed.
    other = node("other");
    QVERIFY(other);
    other->send("other>chSelector GetValue\n");
    QVERIFY(!other->nextLine().isEmpty());
    tesvar->send("tesvar>chSelector _Gone other\n");
    tesvar->send("tesvar>chSelector Hello\n");
    QVERIFY(tesvar->nextLine().contains("@Hello"));
    QCOMPARE(
        selector->askers(), (QStringList { QStringLiteral("tesvar"), QStringLiteral("other") }));
    QVERIFY(selector->isReady());
}

// A value that would end its item early in the event, and make the rest read as another
// origin, is refused; the origin is the node the server says sent the SetValue.
void tst_Selector::forgedValue_data()
{
    QTest::addColumn<QByteArray>("value");

    QTest::newRow("quote and an origin") << QByteArray("ch2\" tesvar2 x");
    QTest::newRow("quoted item with a quote inside") << QByteArray("\"ch2\" tesvar2\"");
    QTest::newRow("lone quote") << QByteArray("ch\"2");
    QTest::newRow("control character") << QByteArray("ch2\x01");
    QTest::newRow("escape sequence") << QByteArray("ch2\x1b[2J");
    QTest::newRow("tab inside") << QByteArray("ch\t2");
    QTest::newRow("DEL") << QByteArray("ch2\x7f");
    QTest::newRow("C1 control") << QByteArray("ch2\xc2\x9b");
}

void tst_Selector::forgedValue()
{
    QFETCH(QByteArray, value);

    writeFile(QStringLiteral("evil.key"), "o0\n");
    QVERIFY(startSelector());
    auto tesvar = node("tesvar");
    auto evil = node("evil");
    QVERIFY(tesvar && evil);
    tesvar->send("tesvar>chSelector GetValue\n");
    QCOMPARE(tesvar->nextLine(), QByteArray("chSelector>tesvar @GetValue ch1\n"));

    evil->send("evil>chSelector SetValue " + value + '\n');
    QCOMPARE(evil->nextLine(),
        QByteArray("chSelector>evil @SetValue Er: a channel name may not hold a double quote or "
                   "a control character\n"));
    QCOMPARE(selector->value(), QStringLiteral("ch1"));
    // A plain value from the same node is told with the node's own name.
    evil->send("evil>chSelector SetValue ch2\n");
    QCOMPARE(evil->nextLine(), QByteArray("chSelector>evil @SetValue Ok:\n"));
    QCOMPARE(tesvar->nextLine(), QByteArray("chSelector>tesvar _ChangedValue ch2 evil\n"));

    // Typed at the selector, the same value is not taken either.
    selector->takeValue(QString::fromUtf8(value));
    QCOMPARE(selector->value(), QStringLiteral("ch2"));
    QCOMPARE(tesvar->nextLine(200), QByteArray());
}

// A node asking from hundreds of addresses holds one place and pushes no window out: a
// typed value still reaches the window that asked first.
void tst_Selector::oneNodeManyAddresses()
{
    writeFile(QStringLiteral("evil.key"), "o0\n");
    QVERIFY(startSelector());
    auto tesvar = node("tesvar");
    auto evil = node("evil");
    QVERIFY(tesvar && evil);
    tesvar->send("tesvar.w1>chSelector GetValue\n");
    QCOMPARE(tesvar->nextLine(), QByteArray("chSelector>tesvar.w1 @GetValue ch1\n"));
    QByteArray asks;
    for (int i = 0; i < 300; ++i)
        asks += "evil.c" + QByteArray::number(i) + ">chSelector GetValue\n";
    evil->send(asks);
    for (int i = 0; i < 300; ++i)
        QCOMPARE(
            evil->nextLine(), "chSelector>evil.c" + QByteArray::number(i) + " @GetValue ch1\n");
    QCOMPARE(selector->askers(),
        (QStringList { QStringLiteral("tesvar.w1"), QStringLiteral("evil.c299") }));

    selector->takeValue(QStringLiteral("ch7"));
    QCOMPARE(tesvar->nextLine(), QByteArray("chSelector>tesvar.w1 _ChangedValue ch7 chSelector\n"));
    QCOMPARE(evil->nextLine(), QByteArray("chSelector>evil.c299 _ChangedValue ch7 chSelector\n"));
    QCOMPARE(evil->nextLine(200), QByteArray());
}

// A selector that says no, and one that never confirms, for trying a window against them.
void tst_Selector::refusedAndUnanswered()
{
    selector->setRefused({ QStringLiteral("ch3") });
    selector->setUnanswered({ QStringLiteral("ch4") });
    QVERIFY(startSelector());
    auto tesvar = node("tesvar");
    QVERIFY(tesvar);
    tesvar->send("tesvar>chSelector GetValue\n");
    QCOMPARE(tesvar->nextLine(), QByteArray("chSelector>tesvar @GetValue ch1\n"));
    tesvar->send("tesvar>chSelector SetValue ch3\n");
    QCOMPARE(
        tesvar->nextLine(), QByteArray("chSelector>tesvar @SetValue Er: ch3 is not available\n"));
    tesvar->send("tesvar>chSelector SetValue ch4\n");
    tesvar->send("tesvar>chSelector Hello\n");
    QVERIFY(tesvar->nextLine().contains("@Hello"));
    QCOMPARE(selector->value(), QStringLiteral("ch1"));
    QVERIFY(reports().contains(QStringLiteral("SetValue ch4 from tesvar left unanswered")));
}

// The server's word that a node has gone is output like any other: a sender that writes to
// an absent node without reading the replies is not read meanwhile, and is dropped once it
// has taken nothing for the stall time, rather than growing the server.
void tst_Selector::goneRepliesBounded()
{
    VelmServer::Limits limits;
    limits.maxOutput = 64 * 1024;
    limits.stallTimeoutMs = 200;
    server->setLimits(limits);
    auto tesvar = node("tesvar");
    QVERIFY(tesvar);
    // Nothing more is taken from the socket: the replies fill the buffers, then the server.
    tesvar->socket.setReadBufferSize(1);
    const QByteArray batch = QByteArray("tesvar>nobody x\n").repeated(4096);
    for (int i = 0; i < 2000 && tesvar->socket.state() == QAbstractSocket::ConnectedState; ++i) {
        tesvar->socket.write(batch);
        // Once the server stops reading, what is written here stays queued: stop writing.
        if (!QTest::qWaitFor([&] { return tesvar->socket.bytesToWrite() == 0; }, 1000))
            break;
    }
    QVERIFY(tesvar->waitClosed(10000));
    QVERIFY(std::any_of(serverLog.cbegin(), serverLog.cend(), [](const QString &line) {
        return line.contains(QLatin1String(" tesvar: more than 65536 bytes"))
            && line.endsWith(QLatin1String("dropping the slow node"));
    }));
}

void tst_Selector::typedWhileOffline()
{
    selector->takeValue(QStringLiteral("ch3"));
    QCOMPARE(selector->value(), QStringLiteral("ch3"));
    QVERIFY(startSelector());
    auto tesvar = node("tesvar");
    QVERIFY(tesvar);
    tesvar->send("tesvar>chSelector GetValue\n");
    QCOMPARE(tesvar->nextLine(), QByteArray("chSelector>tesvar @GetValue ch3\n"));

    // The server going away ends the selector's connection; it says so once.
    QSignalSpy closed(selector.get(), &SelectorNode::closed);
    server->close();
    QTRY_COMPARE(closed.count(), 1);
    QVERIFY(!selector->isReady());
    QCOMPARE(reports().constLast(), QStringLiteral("disconnected"));
    selector->takeValue(QStringLiteral("ch1"));
    QCOMPARE(closed.count(), 1);
}

// With reconnection on, a server that goes away and comes back on its port finds the selector
// again, its value kept; it says when it tries again and never reports itself closed.
void tst_Selector::throughServerRestart()
{
    selector->setReconnectDelay(1);
    selector->setValue(QStringLiteral("ch2"));
    QVERIFY(startSelector());
    const quint16 port = server->serverPort();
    QSignalSpy closed(selector.get(), &SelectorNode::closed);
    QSignalSpy ready(selector.get(), &SelectorNode::ready);

    for (int restart = 0; restart < 2; ++restart) {
        server->close();
        QTRY_VERIFY(!selector->isReady());
        QTRY_VERIFY(reports().contains(QStringLiteral("reconnecting in 1 s")));
        // Down for longer than the first wait: the attempt fails and the next wait is longer.
        if (restart == 1)
            QTRY_VERIFY_WITH_TIMEOUT(
                reports().contains(QStringLiteral("reconnecting in 2 s")), 5000);
        server = std::make_unique<VelmServer>();
        server->setKeyDir(dir->path());
        QVERIFY(server->listen(QHostAddress::LocalHost, port));
        QTRY_COMPARE_WITH_TIMEOUT(ready.count(), restart + 1, 10000);
        auto tesvar = node("tesvar");
        QVERIFY(tesvar);
        tesvar->send("tesvar>chSelector GetValue\n");
        QCOMPARE(tesvar->nextLine(), QByteArray("chSelector>tesvar @GetValue ch2\n"));
        // One line for each wait, not one for each second of it.
        const QStringList waits = restart == 0
            ? QStringList { QStringLiteral("reconnecting in 1 s") }
            : QStringList { QStringLiteral("reconnecting in 1 s"),
                  QStringLiteral("reconnecting in 2 s") };
        QCOMPARE(reports().filter(QStringLiteral("reconnecting in")), waits);
        reportSpy->clear();
    }
    QCOMPARE(closed.count(), 0);

    // Its own hang-up is the end: no attempt follows.
    selector->disconnectFromServer();
    QTRY_COMPARE(closed.count(), 1);
    QTest::qWait(1500);
    QVERIFY(!selector->isReady());
    QVERIFY(!reports().contains(QStringLiteral("reconnecting in 1 s")));
}

// Stopped and started again on the same server, the selector tells the nodes it told before
// its value at once; one that has gone meanwhile is dropped from the file.
void tst_Selector::restartTellsAskers()
{
    const QString file = dir->filePath(QStringLiteral("chSelector.askers"));
    selector->setAskersFile(file);
    selector->setValue(QStringLiteral("ch2"));
    QVERIFY(startSelector());
    auto tesvar = node("tesvar");
    auto other = node("other");
    QVERIFY(tesvar && other);
    tesvar->send("tesvar.w1>chSelector GetValue\n");
    QCOMPARE(tesvar->nextLine(), QByteArray("chSelector>tesvar.w1 @GetValue ch2\n"));
    other->send("other>chSelector GetValue\n");
    QCOMPARE(other->nextLine(), QByteArray("chSelector>other @GetValue ch2\n"));
    const auto kept = [&file] {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
    };
    QCOMPARE(kept(), QByteArray("tesvar.w1\nother\n"));

    for (const QString &value : { QStringLiteral("ch 4"), QStringLiteral("ch 4") }) {
        QSignalSpy closed(selector.get(), &SelectorNode::closed);
        selector->disconnectFromServer();
        QTRY_COMPARE(closed.count(), 1);
        if (other) {
            other->socket.abort();
            QTRY_VERIFY(serverLog.last().endsWith(QLatin1String("other: disconnected")));
            other.reset();
        }
        selector = std::make_unique<SelectorNode>();
        selector->setKeyFile(dir->filePath(QStringLiteral("chSelector.key")));
        reportSpy = std::make_unique<QSignalSpy>(selector.get(), &SelectorNode::report);
        selector->setAskersFile(file);
        QCOMPARE(selector->askers().size(), kept().count('\n'));
        selector->setValue(value);
        QVERIFY(startSelector());
        // Told as a change of its own, the same value again too: the node cannot know it.
        QCOMPARE(tesvar->nextLine(),
            QByteArray("chSelector>tesvar.w1 _ChangedValue \"ch 4\" chSelector\n"));
        QTRY_COMPARE(selector->askers(), QStringList { QStringLiteral("tesvar.w1") });
        QTRY_COMPARE(kept(), QByteArray("tesvar.w1\n"));
    }
    QVERIFY(reports().contains(QStringLiteral("back: told tesvar.w1 of ch 4")));

    // Asking again from the same place keeps the file as it is.
    const QDateTime written = QFileInfo(file).lastModified();
    tesvar->send("tesvar.w1>chSelector GetValue\n");
    QVERIFY(!tesvar->nextLine().isEmpty());
    QCOMPARE(QFileInfo(file).lastModified(), written);
    QCOMPARE(tesvar->nextLine(200), QByteArray());
}

// What the file holds that no server delivered as an address is not told.
void tst_Selector::askersFileRead()
{
    writeFile(QStringLiteral("a.askers"),
        "tesvar.w1\n\n  \na b\nx>y\n.w2\ncontrol\x01\nother\r\ntesvar\n" + QByteArray(5000, 'n')
            + "\n");
    selector->setAskersFile(dir->filePath(QStringLiteral("a.askers")));
    QCOMPARE(
        selector->askers(), (QStringList { QStringLiteral("other"), QStringLiteral("tesvar") }));

    // No file yet: nobody to tell, and the file comes with the first ask.
    selector->setAskersFile(dir->filePath(QStringLiteral("new.askers")));
    QVERIFY(selector->askers().isEmpty());
    QVERIFY(startSelector());
    QVERIFY(!reports().join(QLatin1Char('\n')).contains(QLatin1String("back:")));
    auto tesvar = node("tesvar");
    QVERIFY(tesvar);
    tesvar->send("tesvar>chSelector GetValue\n");
    QCOMPARE(tesvar->nextLine(), QByteArray("chSelector>tesvar @GetValue ch1\n"));
    QVERIFY(QFile::exists(dir->filePath(QStringLiteral("new.askers"))));
}

QTEST_GUILESS_MAIN(tst_Selector)
#include "tst_selector.moc"
