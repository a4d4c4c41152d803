// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "procstat.h"
#include "rawnode.h"
#include "serverprocess.h"
#include "velmserver.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>

class tst_VelmServer : public QObject
{
    Q_OBJECT

public:
    explicit tst_VelmServer(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

private slots:
    void init();
    void cleanup();

    void challengeLine();
    void keyCheck_data();
    void keyCheck();
    void keyFollowsChallenge();
    void refusals_data();
    void refusals();
    void duplicateName();
    void routing_data();
    void routing();
    void orderKept();
    void senderChecked_data();
    void senderChecked();
    void undeliverable_data();
    void undeliverable();
    void lineLength_data();
    void lineLength();
    void garbage();
    void receiverGoneWhileRouting();
    void manyNodes();
    void closeDropsNodes();
    void blankKeyWarning();
    void wrongKeyDelayed();
    void handshakesPerAddress();
    void guessersMakeRoomAmongThemselves();
    void handshakeTimeout();
    void connectionBound();
    void slowReceiverDropped_data();
    void slowReceiverDropped();
    void ringDropsFirstToStop();
    void keysJudgedPerAddress();
    void mistypedKeyUnderGuessing();
    void congestedDrainsToHalf();
    void keepAlive_data();
    void keepAlive();
    void descriptorsRunOut();
    void backPressure_data();
    void backPressure();
    void burstThenClose();
    void halfCloseGetsReplies_data();
    void halfCloseGetsReplies();
    void logCannotStall();
    void noLockOut();
    void wrongKeysBounded();
    void keyFileKept();
    void refusalsTakeSameTime_data();
    void refusalsTakeSameTime();
    void nameTaken();

private:
    void writeKeys(const QString &name, const QByteArray &content);
    // Handshake with the key the node's challenge selects from keys; true on "Ok:".
    bool login(RawNode &node, const QByteArray &name, const QList<QByteArray> &keys);
    std::unique_ptr<RawNode> connected(const QByteArray &name);
    bool logged(const QString &part) const;
    // Sends marker from one node and waits for it at the other: everything sent
    // before it has been handled by then.
    QByteArray untilMarker(RawNode &from, RawNode &to);
    // tesvar sends line with chSelector connected too; what chSelector got before a marker.
    QByteArray sentBeside(const QByteArray &line);

    // Limits for a test: the defaults, with a short wait after a wrong key so that the
    // refusal tables run quickly.
    static VelmServer::Limits testLimits();
    int countLogged(const QString &part) const;

    std::unique_ptr<QTemporaryDir> keyDir;
    std::unique_ptr<VelmServer> server;
    QStringList logLines;
};

void tst_VelmServer::init()
{
    keyDir = std::make_unique<QTemporaryDir>();
    QVERIFY(keyDir->isValid());
    writeKeys(QStringLiteral("tesvar"), "k0\nk1\nk2\n");
    writeKeys(QStringLiteral("chSelector"), "s0\ns1\n");
    logLines.clear();
    server = std::make_unique<VelmServer>();
    connect(server.get(), &VelmServer::logLine, this,
        [this](const QString &line) { logLines.append(line); });
    server->setKeyDir(keyDir->path());
    server->setLimits(testLimits());
    QVERIFY(server->listen(QHostAddress::LocalHost, 0));
    QVERIFY(server->serverPort() != 0);
}

VelmServer::Limits tst_VelmServer::testLimits()
{
    VelmServer::Limits limits;
    limits.wrongKeyDelayMs = 20;
    return limits;
}

int tst_VelmServer::countLogged(const QString &part) const
{
    int n = 0;
    for (const QString &line : logLines)
        n += line.contains(part) ? 1 : 0;
    return n;
}

void tst_VelmServer::cleanup()
{
    server.reset();
    keyDir.reset();
}

void tst_VelmServer::writeKeys(const QString &name, const QByteArray &content)
{
    QFile file(keyDir->filePath(name + QLatin1String(".key")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

bool tst_VelmServer::login(RawNode &node, const QByteArray &name, const QList<QByteArray> &keys)
{
    return node.login(server->serverPort(), name, keys);
}

std::unique_ptr<RawNode> tst_VelmServer::connected(const QByteArray &name)
{
    auto node = std::make_unique<RawNode>();
    const bool ok = name == "tesvar" ? login(*node, name, { "k0", "k1", "k2" })
                                     : login(*node, name, { "s0", "s1" });
    return ok ? std::move(node) : nullptr;
}

bool tst_VelmServer::logged(const QString &part) const
{
    for (const QString &line : logLines) {
        if (line.contains(part))
            return true;
    }
    return false;
}

QByteArray tst_VelmServer::untilMarker(RawNode &from, RawNode &to)
{
    const QByteArray name = from.socket.objectName().toLatin1();
    from.send(name + '>' + to.socket.objectName().toLatin1() + " Marker\n");
    QByteArray before;
    for (;;) {
        const QByteArray line = to.nextLine();
        if (line.isEmpty() || line.endsWith(" Marker\n"))
            return line.isEmpty() ? QByteArray("(no marker)") : before;
        before += line;
    }
}

QByteArray tst_VelmServer::sentBeside(const QByteArray &line)
{
    auto tesvar = connected("tesvar");
    auto selector = connected("chSelector");
    if (!tesvar || !selector)
        return QByteArray("(not connected)");
    tesvar->socket.setObjectName(QStringLiteral("tesvar"));
    selector->socket.setObjectName(QStringLiteral("chSelector"));
    tesvar->send(line + '\n');
    const QByteArray got = untilMarker(*tesvar, *selector);
    // The sender stays connected whatever happened to its line.
    if (tesvar->socket.state() != QAbstractSocket::ConnectedState)
        return QByteArray("(sender cut off)");
    return got;
}

void tst_VelmServer::challengeLine()
{
    RawNode node;
    QVERIFY(node.open(server->serverPort()));
    QVERIFY(node.challengeLine.endsWith('\n'));
    bool ok = false;
    const qint64 n = node.challengeLine.chopped(1).toLongLong(&ok);
    QVERIFY2(ok, node.challengeLine.constData());
    QVERIFY(n >= 0 && n <= 0x7fffffff);
}

// Key file content, the key line sent (%name, and %key for line n mod count of keys),
// and whether the server confirms.
void tst_VelmServer::keyCheck_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QList<QByteArray>>("keys");
    QTest::addColumn<int>("shift");
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<bool>("accepted");

    const QList<QByteArray> three { "k0", "k1", "k2" };
    QTest::newRow("n mod count") << QByteArray("k0\nk1\nk2\n") << three << 0
                                 << QByteArray("%name %key\n") << true;
    QTest::newRow("another line's key")
        << QByteArray("k0\nk1\nk2\n") << three << 1 << QByteArray("%name %key\n") << false;
    QTest::newRow("CRLF and extra spaces")
        << QByteArray("k0\nk1\nk2\n") << three << 0 << QByteArray("  %name   %key  \r\n") << true;
    QTest::newRow("no line feed at the file's end")
        << QByteArray("k0\nk1") << QList<QByteArray> { "k0", "k1" } << 0
        << QByteArray("%name %key\n") << true;
    QTest::newRow("file lines simplified")
        << QByteArray("  a   b  \r\n\tc d\n") << QList<QByteArray> { "a b", "c d" } << 0
        << QByteArray("%name %key\n") << true;
    QTest::newRow("sent key simplified")
        << QByteArray("a b\nc d\n") << QList<QByteArray> { "a  \t b", "c    d" } << 0
        << QByteArray("%name %key\n") << true;
    // A blank line is no key, or a node that sends none would get in.
    QTest::newRow("empty key lines") << QByteArray("\n\n\n") << QList<QByteArray> { "", "", "" }
                                     << 0 << QByteArray("%name %key\n") << false;
    QTest::newRow("name alone for an empty key")
        << QByteArray("\n") << QList<QByteArray> { "" } << 0 << QByteArray("%name\n") << false;
    QTest::newRow("white space for a blank key")
        << QByteArray(" \t \n") << QList<QByteArray> { " " } << 0 << QByteArray("%name %key\n")
        << false;
    QTest::newRow("wrong key") << QByteArray("k0\nk1\nk2\n") << three << 0
                               << QByteArray("%name nope\n") << false;
    QTest::newRow("prefix of the key") << QByteArray("secret0\n") << QList<QByteArray> { "secret" }
                                       << 0 << QByteArray("%name %key\n") << false;
    QTest::newRow("key plus more") << QByteArray("secret0\n") << QList<QByteArray> { "secret0 x" }
                                   << 0 << QByteArray("%name %key\n") << false;
    QTest::newRow("no key sent for a real key")
        << QByteArray("k0\n") << QList<QByteArray> { "" } << 0 << QByteArray("%name\n") << false;
    QTest::newRow("Latin-1 key as Latin-1")
        << QByteArray("cl\xc3\xa9\n") << QList<QByteArray> { "cl\xe9" } << 0
        << QByteArray("%name %key\n") << true;
    QTest::newRow("Latin-1 key as UTF-8")
        << QByteArray("caf\xc3\xa9\n") << QList<QByteArray> { "caf\xc3\xa9" } << 0
        << QByteArray("%name %key\n") << true;
    QTest::newRow("UTF-8 key as Latin-1 misread as UTF-8")
        << QByteArray("caf\xc3\xa9\n") << QList<QByteArray> { "caf\xc3\x83\xc2\xa9" } << 0
        << QByteArray("%name %key\n") << false;
    QTest::newRow("key beyond Latin-1 as UTF-8")
        << QByteArray("\xe9\x8d\xb5\n") << QList<QByteArray> { "\xe9\x8d\xb5" } << 0
        << QByteArray("%name %key\n") << true;
}

void tst_VelmServer::keyCheck()
{
    QFETCH(QByteArray, file);
    QFETCH(QList<QByteArray>, keys);
    QFETCH(int, shift);
    QFETCH(QByteArray, format);
    QFETCH(bool, accepted);

    writeKeys(QStringLiteral("tesvar"), file);
    RawNode node;
    QVERIFY(node.open(server->serverPort()));
    QByteArray line = format;
    line.replace("%name", "tesvar");
    line.replace("%key", keys.at((node.challenge() + shift) % keys.size()));
    node.send(line);

    if (accepted) {
        QCOMPARE(node.nextLine(), QByteArray("System>tesvar Ok:\n"));
        QVERIFY(logged(QStringLiteral("#1 tesvar: key accepted")));
    } else {
        QVERIFY(node.waitClosed());
        QVERIFY(!node.socket.canReadLine());
        QVERIFY(logged(QStringLiteral("#1: refused:")));
    }
    // The key itself never reaches the log.
    for (const QString &logLine : logLines.mid(1)) {
        for (const QByteArray &key : std::as_const(keys)) {
            if (key.size() > 3)
                QVERIFY2(!logLine.contains(QString::fromLatin1(key)), qPrintable(logLine));
        }
    }
}

// The challenge is random: over many connections each must be answered with its own line.
void tst_VelmServer::keyFollowsChallenge()
{
    QSet<quint32> indexes;
    for (int i = 0; i < 12; ++i) {
        RawNode node;
        QVERIFY(login(node, "tesvar", { "k0", "k1", "k2" }));
        indexes.insert(node.challenge() % 3);
        node.socket.disconnectFromHost();
        QTRY_VERIFY(logged(QStringLiteral("tesvar: disconnected")));
        logLines.clear();
    }
    QVERIFY(indexes.size() > 1);
}

void tst_VelmServer::refusals_data()
{
    QTest::addColumn<QByteArray>("keyLine");
    QTest::addColumn<QString>("log");

    QTest::newRow("empty line") << QByteArray("\n") << "refused: invalid node name \"\"";
    QTest::newRow("System") << QByteArray("System k0\n") << "refused: the name System";
    QTest::newRow("path in the name")
        << QByteArray("../tesvar k0\n") << "refused: invalid node name \"../tesvar\"";
    QTest::newRow("dot in the name")
        << QByteArray("tesvar.c1 k0\n") << "refused: invalid node name";
    QTest::newRow("name of 65 characters") << QByteArray(65, 'a') + " k0\n"
                                           << "refused: invalid node name";
    QTest::newRow("binary name") << QByteArrayLiteral("\x01\xff\x00z k0\n")
                                 << "refused: invalid node name \"\\x01";
    QTest::newRow("no key file") << QByteArray("ghost k0\n") << "refused: no key file for ghost";
    QTest::newRow("empty key file") << QByteArray("empty k0\n") << "holds no key";
    QTest::newRow("key file over 16 MiB")
        << QByteArray("huge k0\n") << "larger than 16777216 bytes";
    QTest::newRow("key file is a FIFO") << QByteArray("fifo k0\n") << "not a regular file";
    QTest::newRow("key file is a directory") << QByteArray("dir k0\n") << "not a regular file";
}

void tst_VelmServer::refusals()
{
    QFETCH(QByteArray, keyLine);
    QFETCH(QString, log);

    writeKeys(QStringLiteral("empty"), QByteArray());
    writeKeys(QStringLiteral("huge"), "k0\n" + QByteArray(16 << 20, 'x'));
    QCOMPARE(mkfifo(QFile::encodeName(keyDir->filePath(QStringLiteral("fifo.key"))), 0600), 0);
    QVERIFY(QDir(keyDir->path()).mkdir(QStringLiteral("dir.key")));
    RawNode node;
    QVERIFY(node.open(server->serverPort()));
    node.send(keyLine);
    QVERIFY(node.waitClosed());
    QVERIFY(!node.socket.canReadLine());
    QVERIFY2(logged(log), qPrintable(logLines.join(QLatin1Char('\n'))));
}

void tst_VelmServer::duplicateName()
{
    auto first = connected("tesvar");
    QVERIFY(first);
    RawNode second;
    QVERIFY(!login(second, "tesvar", { "k0", "k1", "k2" }));
    QVERIFY(second.waitClosed());
    QVERIFY(logged(QStringLiteral("#2: refused: tesvar is already connected")));

    // The first connection still owns the name.
    auto selector = connected("chSelector");
    QVERIFY(selector);
    selector->send("chSelector>tesvar @GetValue ch1\n");
    QCOMPARE(first->nextLine(), QByteArray("chSelector>tesvar @GetValue ch1\n"));

    // Once it has gone, the name is free again.
    first->socket.disconnectFromHost();
    QTRY_VERIFY(logged(QStringLiteral("#1 tesvar: disconnected")));
    RawNode third;
    QVERIFY(login(third, "tesvar", { "k0", "k1", "k2" }));
}

void tst_VelmServer::routing_data()
{
    QTest::addColumn<QByteArray>("line");

    QTest::newRow("node to node") << QByteArray("tesvar>chSelector GetValue");
    QTest::newRow("channels on both sides") << QByteArray("tesvar.c1>chSelector.ch2 SetValue ch2");
    QTest::newRow("dotted channel") << QByteArray("tesvar.a.b>chSelector.x.y Z");
    QTest::newRow("quoted parameter") << QByteArray("tesvar>chSelector SetValue \"a b\"");
    QTest::newRow("carriage return kept") << QByteArray("tesvar>chSelector GetValue\r");
    QTest::newRow("leading and inner white space") << QByteArray(" \ttesvar>chSelector\t  X   y  ");
    QTest::newRow("address alone") << QByteArray("tesvar>chSelector");
    QTest::newRow("bytes that are not UTF-8") << QByteArray("tesvar>chSelector X \xff\xfe\x80");
    QTest::newRow("UTF-8 parameter") << QByteArray("tesvar>chSelector SetValue \xe9\x8d\xb5");
    QTest::newRow("NUL byte") << QByteArrayLiteral("tesvar>chSelector X \0 y");
}

void tst_VelmServer::routing()
{
    QFETCH(QByteArray, line);

    auto tesvar = connected("tesvar");
    auto selector = connected("chSelector");
    QVERIFY(tesvar && selector);
    tesvar->send(line + '\n');
    QCOMPARE(selector->nextLine(), line + '\n');

    // And back, to a channel of the other node.
    selector->send("chSelector>tesvar.ch2 @GetValue ch2\n");
    QCOMPARE(tesvar->nextLine(), QByteArray("chSelector>tesvar.ch2 @GetValue ch2\n"));
}

void tst_VelmServer::orderKept()
{
    auto tesvar = connected("tesvar");
    auto selector = connected("chSelector");
    QVERIFY(tesvar && selector);

    // Lines cut at arbitrary points across writes, in both directions at once.
    const int count = 5000;
    QByteArray toSelector;
    QByteArray toTesvar;
    for (int i = 0; i < count; ++i) {
        toSelector += "tesvar>chSelector Line " + QByteArray::number(i) + '\n';
        toTesvar += "chSelector>tesvar @Line " + QByteArray::number(i) + '\n';
    }
    auto *random = QRandomGenerator::global();
    for (qsizetype at = 0; at < toSelector.size();) {
        const qsizetype n = qMin<qsizetype>(random->bounded(1, 3000), toSelector.size() - at);
        tesvar->socket.write(toSelector.mid(at, n));
        selector->socket.write(toTesvar.mid(at, qMin(n, toTesvar.size() - at)));
        at += n;
    }
    if (toTesvar.size() > toSelector.size())
        selector->socket.write(toTesvar.mid(toSelector.size()));
    tesvar->socket.flush();
    selector->socket.flush();

    QByteArray atSelector;
    QByteArray atTesvar;
    QElapsedTimer timer;
    timer.start();
    while ((atSelector.size() < toSelector.size() || atTesvar.size() < toTesvar.size())
        && !timer.hasExpired(20000)) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        atSelector += selector->socket.readAll();
        atTesvar += tesvar->socket.readAll();
    }
    QCOMPARE(atSelector, toSelector);
    QCOMPARE(atTesvar, toTesvar);
}

void tst_VelmServer::senderChecked_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("log");

    QTest::newRow("as the receiver")
        << QByteArray("chSelector>chSelector X") << "refused a line sent as \"chSelector\"";
    QTest::newRow("as another node's channel")
        << QByteArray("chSelector.c1>chSelector X") << "refused a line sent as \"chSelector\"";
    QTest::newRow("own name as a prefix")
        << QByteArray("tesvarX>chSelector X") << "refused a line sent as \"tesvarX\"";
    QTest::newRow("other case") << QByteArray("Tesvar>chSelector X")
                                << "refused a line sent as \"Tesvar\"";
    QTest::newRow("no sender") << QByteArray(">chSelector X") << "refused a line sent as \"\"";
    QTest::newRow("as System") << QByteArray("System>chSelector Ok:")
                               << "refused a line sent as \"System\"";
}

void tst_VelmServer::senderChecked()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, log);

    QCOMPARE(sentBeside(line), QByteArray());
    QVERIFY2(
        logged(QStringLiteral("#1 tesvar: ") + log), qPrintable(logLines.join(QLatin1Char('\n'))));
}

void tst_VelmServer::undeliverable_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("log");

    QTest::newRow("event to System") << QByteArray("tesvar>System _ChangedIsBusy 1")
                                     << "#1 tesvar: to System: \"tesvar>System _ChangedIsBusy 1\"";
    QTest::newRow("ask to System") << QByteArray("tesvar>System.x Hello") << "to System:";
    QTest::newRow("unknown node") << QByteArray("tesvar>nobody.c1 GetValue")
                                  << "#1 tesvar: no node named \"nobody\"";
    QTest::newRow("receiver case differs")
        << QByteArray("tesvar>chselector GetValue") << "no node named \"chselector\"";
    QTest::newRow("receiver with a second >")
        << QByteArray("tesvar>chSelector>x Y") << "no node named \"chSelector>x\"";
    QTest::newRow("empty receiver") << QByteArray("tesvar> X") << "no node named \"\"";
    QTest::newRow("no > in the address")
        << QByteArray("tesvar chSelector X") << "dropped a line without an address";
    QTest::newRow("empty line") << QByteArray("") << "dropped a line without an address: \"\"";
    QTest::newRow("blank line") << QByteArray(" \t\r") << "dropped a line without an address";
    QTest::newRow("control bytes escaped")
        << QByteArray("tesvar>nobody \x1b[2J\x07") << "\"tesvar>nobody \\x1b[2J\\x07\"";
}

void tst_VelmServer::undeliverable()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, log);

    QCOMPARE(sentBeside(line), QByteArray());
    QVERIFY2(logged(log), qPrintable(logLines.join(QLatin1Char('\n'))));
}

// The longest line is 1 MiB before its line feed; one byte more closes the connection,
// before or after the handshake.
void tst_VelmServer::lineLength_data()
{
    QTest::addColumn<bool>("handshake");
    QTest::addColumn<int>("length");
    // Bytes of the line in a first segment, the rest (and the line feed) in a second; 0:
    // all at once.
    QTest::addColumn<int>("split");
    QTest::addColumn<bool>("delivered");

    QTest::newRow("1 MiB line") << true << (1 << 20) << 0 << true;
    QTest::newRow("1 MiB + 1 line") << true << (1 << 20) + 1 << 0 << false;
    QTest::newRow("1 MiB line in two halves") << true << (1 << 20) << (1 << 19) << true;
    QTest::newRow("1 MiB line, its line feed alone after it")
        << true << (1 << 20) << (1 << 20) << true;
    QTest::newRow("1 MiB + 1 line in two halves") << true << (1 << 20) + 1 << (1 << 19) << false;
    QTest::newRow("1 MiB + 1 line, its last byte after 1 MiB")
        << true << (1 << 20) + 1 << (1 << 20) << false;
    QTest::newRow("endless key line") << false << 4 << 0 << false;
}

void tst_VelmServer::lineLength()
{
    QFETCH(bool, handshake);
    QFETCH(int, length);
    QFETCH(int, split);
    QFETCH(bool, delivered);

    auto selector = connected("chSelector");
    QVERIFY(selector);
    std::unique_ptr<RawNode> node = handshake ? connected("tesvar") : std::make_unique<RawNode>();
    QVERIFY(node);
    if (!handshake) {
        QVERIFY(node->open(server->serverPort()));
        length = 3 << 20;
    }

    const QByteArray head = "tesvar>chSelector X ";
    QByteArray line = head + QByteArray(length - head.size(), 'y');
    if (delivered || split > 0)
        line += '\n';
    if (split > 0) {
        // The first part reaches the server, and is read, before the rest is sent.
        node->socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        node->socket.write(line.left(split));
        node->socket.flush();
        QTRY_COMPARE(node->socket.bytesToWrite(), 0);
        QTest::qWait(50);
        node->socket.write(line.mid(split));
    } else {
        node->socket.write(line);
    }
    node->socket.flush();

    if (delivered) {
        QByteArray got;
        QElapsedTimer timer;
        timer.start();
        while (!got.endsWith('\n') && !timer.hasExpired(10000)) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            got += selector->socket.readAll();
        }
        QCOMPARE(got.size(), line.size());
        QVERIFY(got == line);
        QCOMPARE(countLogged(QStringLiteral("line longer than")), 0);
    } else {
        QVERIFY(node->waitClosed(10000));
        QVERIFY(logged(QStringLiteral(": line longer than 1048576 bytes, closing")));
    }
}

// Random bytes, empty lines and lines without ">" from nodes in every stage; the server
// carries on and still routes for the nodes that behave.
void tst_VelmServer::garbage()
{
    auto *random = QRandomGenerator::global();
    std::vector<std::unique_ptr<RawNode>> noisy;
    for (int i = 0; i < 6; ++i) {
        std::unique_ptr<RawNode> node = i % 2 ? connected("tesvar") : std::make_unique<RawNode>();
        if (i % 2 == 0) {
            QVERIFY(node->open(server->serverPort()));
        } else {
            QVERIFY(node);
        }
        QByteArray noise(64 * 1024, Qt::Uninitialized);
        for (char &c : noise)
            c = char(random->bounded(256));
        node->send("\n\n\r\n>\n>>>\n...\n" + noise + "\n \n" + noise);
        if (i == 1)
            node->socket.abort();
        else if (i % 2)
            node->socket.disconnectFromHost();
        noisy.push_back(std::move(node));
    }
    QTest::qWait(200);
    noisy.clear();

    auto tesvar = connected("tesvar");
    auto selector = connected("chSelector");
    QVERIFY(tesvar && selector);
    tesvar->send("tesvar>chSelector GetValue\n");
    QCOMPARE(selector->nextLine(), QByteArray("tesvar>chSelector GetValue\n"));
}

void tst_VelmServer::receiverGoneWhileRouting()
{
    auto tesvar = connected("tesvar");
    auto selector = connected("chSelector");
    QVERIFY(tesvar && selector);

    QByteArray burst;
    for (int i = 0; i < 20000; ++i)
        burst += "tesvar>chSelector Line " + QByteArray::number(i) + '\n';
    tesvar->send(burst);
    selector->nextLine();
    selector->socket.abort();
    selector.reset();
    tesvar->send(burst);

    QTRY_VERIFY(logged(QStringLiteral("#2 chSelector: disconnected")));
    tesvar->send("tesvar>chSelector Late\n");
    QTRY_VERIFY(logged(QStringLiteral("#1 tesvar: no node named \"chSelector\"")));
    auto again = connected("chSelector");
    QVERIFY(again);
    tesvar->send("tesvar>chSelector Back\n");
    QByteArray line;
    do
        line = again->nextLine();
    while (!line.isEmpty() && line != "tesvar>chSelector Back\n");
    QCOMPARE(line, QByteArray("tesvar>chSelector Back\n"));
}

// Fifty nodes in a ring, each sending to the next.
void tst_VelmServer::manyNodes()
{
    const int count = 50;
    std::vector<std::unique_ptr<RawNode>> ring;
    for (int i = 0; i < count; ++i) {
        const QByteArray name = "node" + QByteArray::number(i);
        writeKeys(QString::fromLatin1(name), "a" + name + "\nb" + name + "\n");
        auto node = std::make_unique<RawNode>();
        QVERIFY(login(*node, name, { "a" + name, "b" + name }));
        ring.push_back(std::move(node));
    }
    for (int i = 0; i < count; ++i) {
        ring[i]->send("node" + QByteArray::number(i) + ">node" + QByteArray::number((i + 1) % count)
            + ".c Hi\n");
    }
    for (int i = 0; i < count; ++i) {
        const QByteArray from = "node" + QByteArray::number((i + count - 1) % count);
        QCOMPARE(ring[i]->nextLine(), from + ">node" + QByteArray::number(i) + ".c Hi\n");
    }
}

void tst_VelmServer::closeDropsNodes()
{
    auto tesvar = connected("tesvar");
    RawNode waiting;
    QVERIFY(tesvar);
    QVERIFY(waiting.open(server->serverPort()));

    server->close();
    QVERIFY(tesvar->waitClosed());
    QVERIFY(waiting.waitClosed());
    RawNode late;
    QVERIFY(!late.open(server->serverPort()));

    // Destroying a server with connections still open must not reach its slots.
    QVERIFY(server->listen(QHostAddress::LocalHost, 0));
    auto again = connected("tesvar");
    QVERIFY(again);
    server.reset();
    QVERIFY(again->waitClosed());
}

// Each key file holding a blank line is named once when the server starts.
void tst_VelmServer::blankKeyWarning()
{
    writeKeys(QStringLiteral("gap"), "k0\n\nk2\n");
    writeKeys(QStringLiteral("onlyblank"), "\n");
    writeKeys(QStringLiteral("spaces"), " \t\nx\n");
    writeKeys(QStringLiteral("clean"), "a\nb");
    VelmServer second;
    QStringList lines;
    connect(&second, &VelmServer::logLine, this, [&lines](const QString &l) { lines.append(l); });
    second.setKeyDir(keyDir->path());
    QVERIFY(second.listen(QHostAddress::LocalHost, 0));

    const QStringList warnings = lines.filter(QStringLiteral("blank"));
    QCOMPARE(warnings.size(), 3);
    for (const char *name : { "gap.key]", "onlyblank.key]", "spaces.key]" })
        QCOMPARE(warnings.filter(QLatin1String(name)).size(), 1);
    QVERIFY(lines.first().startsWith(QStringLiteral("listening on")));
}

// A wrong key is answered by silence for a while; whatever comes meanwhile is ignored.
void tst_VelmServer::wrongKeyDelayed()
{
    VelmServer::Limits limits = testLimits();
    limits.wrongKeyDelayMs = 700;
    server->setLimits(limits);
    RawNode node;
    QVERIFY(node.open(server->serverPort()));
    QElapsedTimer timer;
    timer.start();
    node.send("tesvar nope\n");
    // The right key after a wrong one does not count.
    const QList<QByteArray> keys { "k0", "k1", "k2" };
    node.send("tesvar " + keys.at(node.challenge() % 3) + '\n');
    QVERIFY(node.waitClosed(5000));
    QVERIFY2(timer.elapsed() >= 600, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(!node.socket.canReadLine());
    QCOMPARE(countLogged(QStringLiteral("#1: refused: wrong key for tesvar, closing in 0.7 s")), 1);
    QCOMPARE(countLogged(QStringLiteral("key accepted")), 0);
}

// Beyond the handshakes in progress allowed from one address, one already judged wrong is
// closed, or else the one silent longest: a node that answers at once gets in past a crowd
// of silent or wrong ones.
void tst_VelmServer::handshakesPerAddress()
{
    VelmServer::Limits limits = testLimits();
    limits.maxHandshakesPerAddress = 2;
    limits.wrongKeyDelayMs = 3000;
    server->setLimits(limits);

    RawNode first;
    RawNode waiting;
    QVERIFY(first.open(server->serverPort()));
    QVERIFY(waiting.open(server->serverPort()));
    waiting.send("tesvar nope\n"); // held after its wrong key: still counts
    QTRY_VERIFY(logged(QStringLiteral("wrong key")));
    RawNode third;
    QVERIFY(third.login(server->serverPort(), "tesvar", { "k0", "k1", "k2" }));
    QVERIFY(waiting.waitClosed());
    QCOMPARE(countLogged(QStringLiteral(
                 "#2: closed to make room: 2 handshakes from 127.0.0.1 in progress")),
        1);
    QCOMPARE(first.socket.state(), QAbstractSocket::ConnectedState);

    // Confirmed nodes do not count; then the one silent longest goes.
    RawNode fourth;
    QVERIFY(fourth.open(server->serverPort()));
    QCOMPARE(first.socket.state(), QAbstractSocket::ConnectedState);
    RawNode fifth;
    QVERIFY(fifth.open(server->serverPort()));
    QVERIFY(first.waitClosed());
    QCOMPARE(countLogged(QStringLiteral(
                 "#1: closed to make room: 2 handshakes from 127.0.0.1 in progress")),
        1);
    QCOMPARE(fourth.socket.state(), QAbstractSocket::ConnectedState);
}

// Addresses that sent a wrong key lately hold at most their share of the handshakes and make
// room only among themselves: a silent connection from elsewhere stays, and a right key from
// elsewhere gets in past them.
void tst_VelmServer::guessersMakeRoomAmongThemselves()
{
    VelmServer::Limits limits = testLimits();
    limits.maxHandshakes = 4; // 3 of them for guessing addresses
    limits.maxKeysPerAddressPerSecond = 1; // the guesser's later key lines wait their turn
    limits.wrongKeyDelayMs = 30000;
    server->setLimits(limits);

    std::vector<std::unique_ptr<RawNode>> guessers;
    const auto guess = [this, &guessers] {
        auto node = std::make_unique<RawNode>();
        node->socket.bind(QHostAddress(QStringLiteral("127.0.0.2")), 0);
        if (!node->open(server->serverPort()))
            return false;
        node->send("tesvar nope\n");
        guessers.push_back(std::move(node));
        return true;
    };
    QVERIFY(guess());
    QTRY_COMPARE(countLogged(QStringLiteral("refused: wrong key for tesvar")), 1);
    for (int i = 0; i < 4; ++i)
        QVERIFY(guess());
    QTRY_COMPARE(countLogged(QStringLiteral(
                     "closed to make room: 3 handshakes from guessing addresses in progress")),
        2);

    RawNode silent;
    QVERIFY(silent.open(server->serverPort()));
    QVERIFY(guess());
    QCOMPARE(countLogged(QStringLiteral("closed to make room: 4 handshakes in progress")), 1);
    RawNode right;
    QVERIFY(right.login(server->serverPort(), "tesvar", { "k0", "k1", "k2" }));
    QCOMPARE(countLogged(QStringLiteral("closed to make room: 4 handshakes in progress")), 2);
    QCOMPARE(silent.socket.state(), QAbstractSocket::ConnectedState);
    QCOMPARE(countLogged(QStringLiteral("refused a connection")), 0);
}

void tst_VelmServer::handshakeTimeout()
{
    VelmServer::Limits limits = testLimits();
    limits.handshakeTimeoutMs = 300;
    server->setLimits(limits);

    auto tesvar = connected("tesvar");
    QVERIFY(tesvar);
    RawNode silent;
    RawNode halfLine;
    QVERIFY(silent.open(server->serverPort()));
    QVERIFY(halfLine.open(server->serverPort()));
    halfLine.send("chSelector s"); // a key line never finished
    QVERIFY(silent.waitClosed(3000));
    QVERIFY(halfLine.waitClosed(3000));
    QCOMPARE(countLogged(QStringLiteral("refused: no key line within 0.3 s, closing")), 2);

    // Only the handshake is timed: a confirmed node may stay quiet.
    QTest::qWait(500);
    QCOMPARE(tesvar->socket.state(), QAbstractSocket::ConnectedState);
    tesvar->send("tesvar>tesvar Still\n");
    QCOMPARE(tesvar->nextLine(), QByteArray("tesvar>tesvar Still\n"));
}

// Connections beyond the bound close the oldest one still in its handshake; only when
// every connection is a confirmed node is the newcomer refused.
void tst_VelmServer::connectionBound()
{
    VelmServer::Limits limits = testLimits();
    limits.maxConnections = 3;
    server->setLimits(limits);

    auto tesvar = connected("tesvar");
    QVERIFY(tesvar);
    RawNode a;
    RawNode b;
    QVERIFY(a.open(server->serverPort()));
    QVERIFY(b.open(server->serverPort()));
    RawNode over;
    QVERIFY(over.open(server->serverPort()));
    QVERIFY(a.waitClosed());
    QCOMPARE(countLogged(QStringLiteral("#2: closed to make room: 3 connections open")), 1);
    QCOMPARE(b.socket.state(), QAbstractSocket::ConnectedState);

    b.socket.abort();
    over.socket.abort();
    QTRY_COMPARE(countLogged(QStringLiteral(": disconnected")), 3);
    auto selector = connected("chSelector");
    writeKeys(QStringLiteral("third"), "t\n");
    RawNode third;
    QVERIFY(selector && third.login(server->serverPort(), "third", { "t" }));
    RawNode refused;
    QVERIFY(!refused.open(server->serverPort()));
    QCOMPARE(countLogged(QStringLiteral("refused a connection from 127.0.0.1:")), 1);
}

// A node that stops reading is dropped once its queued output passes the bound; the
// node writing to it goes on.
void tst_VelmServer::slowReceiverDropped_data()
{
    QTest::addColumn<QByteArray>("receiver");

    QTest::newRow("another node") << QByteArray("chSelector");
    QTest::newRow("the sender itself") << QByteArray("tesvar");
}

void tst_VelmServer::slowReceiverDropped()
{
    QFETCH(QByteArray, receiver);
    const bool self = receiver == "tesvar";

    VelmServer::Limits limits = testLimits();
    limits.maxOutput = 1 << 20;
    limits.stallTimeoutMs = 300;
    server->setLimits(limits);
    auto tesvar = connected("tesvar");
    auto selector = connected("chSelector");
    QVERIFY(tesvar && selector);
    RawNode &slow = self ? *tesvar : *selector;
    // Taking only a little, the receiver leaves the rest to the kernel's buffers.
    slow.socket.setReadBufferSize(4096);

    const qint64 rssBefore = residentKb();
    const QByteArray line = "tesvar>" + receiver + " X " + QByteArray(64 * 1024, 'y') + '\n';
    const QString dropped
        = QStringLiteral("#%1 %2: more than 1048576 bytes have waited 0.3 s without progress, "
                         "dropping the slow node")
              .arg(self ? 1 : 2)
              .arg(QString::fromLatin1(receiver));
    qint64 sent = 0;
    QElapsedTimer timer;
    timer.start();
    // The last time the receiver's kernel buffer grew: from then on the server's output to
    // it makes no progress, and the stall time-out runs.
    int queued = 0;
    qint64 lastGrowth = 0;
    qint64 droppedAt = -1;
    // The connection ends with this test function: the context object goes with it.
    QObject watch;
    connect(server.get(), &VelmServer::logLine, &watch,
        [dropped, clock = &timer, at = &droppedAt](const QString &text) {
            if (text == dropped)
                *at = clock->elapsed();
        });
    while (!logged(dropped) && sent < (256 << 20) && !timer.hasExpired(20000)) {
        if (tesvar->socket.bytesToWrite() < (1 << 20)) {
            tesvar->socket.write(line);
            sent += line.size();
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        int now = 0;
        if (::ioctl(int(slow.socket.socketDescriptor()), FIONREAD, &now) == 0 && now > queued) {
            queued = now;
            lastGrowth = timer.elapsed();
        }
    }
    QVERIFY2(logged(dropped), qPrintable(QStringLiteral("%1 MiB sent").arg(sent >> 20)));
    // Within its time-out and a check's interval, not several times that.
    QVERIFY2(droppedAt - lastGrowth < 2 * limits.stallTimeoutMs,
        qPrintable(
            QStringLiteral("dropped %1 ms after its last progress").arg(droppedAt - lastGrowth)));
    QCOMPARE(countLogged(QStringLiteral("dropping the slow node")), 1);
    QTRY_VERIFY(logged(QStringLiteral("#%1 %2: disconnected")
                           .arg(self ? 1 : 2)
                           .arg(QString::fromLatin1(receiver))));
#if TESVAR_MEMORY_MEASURABLE
    QVERIFY2(residentKb() - rssBefore < 64 * 1024,
        qPrintable(QStringLiteral("grew by %1 KiB").arg(residentKb() - rssBefore)));
#else
    Q_UNUSED(rssBefore);
#endif

    if (!self) {
        QCOMPARE(tesvar->socket.state(), QAbstractSocket::ConnectedState);
        tesvar->send("tesvar>tesvar Alive\n");
        // Past the notices that the node has gone, for the lines still on their way to it.
        QByteArray line;
        do
            line = tesvar->nextLine();
        while (line.startsWith("System>tesvar _Gone chSelector"));
        QCOMPARE(line, QByteArray("tesvar>tesvar Alive\n"));
    }
}

// Two nodes writing to each other that both stop reading wait for each other: of the two,
// the one that stopped reading first is dropped, and the other stays.
void tst_VelmServer::ringDropsFirstToStop()
{
    VelmServer::Limits limits = testLimits();
    limits.maxOutput = 1 << 20;
    limits.stallTimeoutMs = 6000; // far beyond the time the ring takes to form
    server->setLimits(limits);
    auto first = connected("tesvar");
    auto second = connected("chSelector");
    QVERIFY(first && second);
    const QByteArray filler(64 * 1024, 'y');
    const QByteArray toFirst = "chSelector>tesvar X " + filler + '\n';
    const QByteArray toSecond = "tesvar>chSelector X " + filler + '\n';
    QElapsedTimer timer;
    timer.start();
    // The first stops reading; the second writes to it, reading all, until the server holds
    // it back: its own lines stay in its buffer.
    first->socket.setReadBufferSize(4096);
    while (second->socket.bytesToWrite() < (4 << 20) && !timer.hasExpired(20000)) {
        if (second->socket.bytesToWrite() < (8 << 20))
            second->socket.write(toFirst);
        second->socket.readAll();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    QVERIFY(second->socket.bytesToWrite() >= (4 << 20));
    // Then the second stops reading too, and the first writes to it until it is held.
    second->socket.setReadBufferSize(4096);
    while (first->socket.bytesToWrite() < (4 << 20) && !timer.hasExpired(20000)) {
        first->socket.write(toSecond);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    QVERIFY(first->socket.bytesToWrite() >= (4 << 20));
    QTRY_VERIFY_WITH_TIMEOUT(logged(QStringLiteral("dropping the slow node")), 20000);
    QCOMPARE(countLogged(QStringLiteral("dropping the slow node")), 1);
    QVERIFY2(countLogged(QStringLiteral("#1 tesvar: more than 1048576 bytes")) == 1,
        qPrintable(logLines.join(u'\n')));
    QCOMPARE(countLogged(QStringLiteral("it stopped reading first of 2 nodes")), 1);
    QCOMPARE(second->socket.state(), QAbstractSocket::ConnectedState);
    QCOMPARE(countLogged(QStringLiteral("chSelector: disconnected")), 0);
}

// One address's key lines are judged a few a second, however many come at once; another
// address's key is judged at once meanwhile.
void tst_VelmServer::keysJudgedPerAddress()
{
    VelmServer::Limits limits = testLimits();
    limits.maxKeysPerAddressPerSecond = 2;
    limits.maxWrongKeysPerSecond = 1000;
    limits.maxHandshakesPerAddress = 16;
    server->setLimits(limits);
    std::vector<std::unique_ptr<RawNode>> guesses;
    for (int i = 0; i < 6; ++i) {
        auto node = std::make_unique<RawNode>();
        node->socket.bind(QHostAddress(QStringLiteral("127.0.0.3")), 0);
        QVERIFY(node->open(server->serverPort()));
        guesses.push_back(std::move(node));
    }
    QElapsedTimer timer;
    timer.start();
    for (auto &node : guesses)
        node->send("tesvar nope\n");
    QTRY_COMPARE(countLogged(QStringLiteral("refused: wrong key for tesvar")), 2);
    RawNode right;
    QVERIFY(right.login(server->serverPort(), "tesvar", { "k0", "k1", "k2" }));
    QVERIFY(countLogged(QStringLiteral("refused: wrong key for tesvar")) < 6);
    QTRY_VERIFY_WITH_TIMEOUT(
        countLogged(QStringLiteral("refused: wrong key for tesvar")) == 6, 20000);
    // Two now, two a second later, two a second after that.
    QVERIFY2(timer.elapsed() >= 1900, qPrintable(QString::number(timer.elapsed())));
}

// Refusals go out a few a second; a node from an address that guessed nothing lately, with a
// mistyped key, is refused before the queue of guesses from elsewhere.
void tst_VelmServer::mistypedKeyUnderGuessing()
{
    VelmServer::Limits limits = testLimits();
    limits.maxWrongKeysPerSecond = 2;
    server->setLimits(limits);
    std::vector<std::unique_ptr<RawNode>> guesses;
    for (int i = 0; i < 16; ++i) {
        auto node = std::make_unique<RawNode>();
        node->socket.bind(QHostAddress(QStringLiteral("127.0.0.%1").arg(5 + i % 4)), 0);
        QVERIFY(node->open(server->serverPort()));
        node->send("tesvar nope\n");
        guesses.push_back(std::move(node));
    }
    const QString guessRefused = QStringLiteral("refused: wrong key for tesvar");
    QTRY_COMPARE(countLogged(guessRefused), 2);
    RawNode mistyped;
    mistyped.socket.bind(QHostAddress(QStringLiteral("127.0.0.9")), 0);
    QVERIFY(mistyped.open(server->serverPort()));
    mistyped.send("chSelector s0-typo\n");
    QTRY_VERIFY_WITH_TIMEOUT(logged(QStringLiteral("refused: wrong key for chSelector")), 20000);
    // At the next turn, or the one after: not behind the fourteen guesses still waiting.
    QVERIFY2(
        countLogged(guessRefused) <= 6, qPrintable(QString::number(countLogged(guessRefused))));
}

// A receiver over its bound holds its senders back until half its queue has gone: reading a
// little does not let the sender in again at once.
void tst_VelmServer::congestedDrainsToHalf()
{
    VelmServer::Limits limits = testLimits();
    limits.maxOutput = 8 << 20;
    limits.stallTimeoutMs = 60000;
    server->setLimits(limits);
    auto sender = connected("tesvar");
    auto receiver = connected("chSelector");
    QVERIFY(sender && receiver);
    receiver->socket.setReadBufferSize(64 * 1024);
    const QByteArray line = "tesvar>chSelector X " + QByteArray(64 * 1024, 'y') + '\n';
    QElapsedTimer timer;
    timer.start();
    // Until the sender's own buffer has stood still for a second: the server holds it back.
    QElapsedTimer still;
    still.start();
    qint64 last = -1;
    while (!still.hasExpired(1000) && !timer.hasExpired(30000)) {
        if (sender->socket.bytesToWrite() < (16 << 20))
            sender->socket.write(line);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const qint64 now = sender->socket.bytesToWrite();
        if (now != last || now < (16 << 20))
            still.start();
        last = now;
    }
    QVERIFY(still.hasExpired(1000));
    const qint64 held = sender->socket.bytesToWrite();
    qint64 read = 0;
    while (sender->socket.bytesToWrite() >= held && read < (64 << 20)) {
        if (receiver->socket.bytesAvailable() == 0)
            (void)receiver->socket.waitForReadyRead(5000);
        read += receiver->socket.read(64 * 1024).size();
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    qInfo("the sender went on after the receiver read %lld KiB", read / 1024);
    // Half the bound and the kernel's buffers, which may grow meanwhile: a quarter is far
    // from both that and the megabyte a sender let in at once is seen after.
    QVERIFY2(read >= limits.maxOutput / 4, qPrintable(QString::number(read)));
}

// The server side of a connection probes an idle peer: the kernel shows its keep-alive
// timer in /proc/net/tcp ("02", then the time left in hundredths of a second).
void tst_VelmServer::keepAlive_data()
{
    QTest::addColumn<int>("seconds");

    QTest::newRow("5 s") << 5;
    QTest::newRow("off") << 0;
}

void tst_VelmServer::keepAlive()
{
    QFETCH(int, seconds);

    VelmServer::Limits limits = testLimits();
    limits.keepAliveSeconds = seconds;
    server->setLimits(limits);
    auto tesvar = connected("tesvar");
    QVERIFY(tesvar);

    const QByteArray local
        = QByteArray::number(server->serverPort(), 16).toUpper().rightJustified(4, '0');
    const QByteArray remote
        = QByteArray::number(tesvar->socket.localPort(), 16).toUpper().rightJustified(4, '0');
    QByteArray timer;
    // Until the last line sent is acknowledged, the retransmission timer ("01") shows.
    (void)QTest::qWaitFor(
        [&] {
            QFile table(QStringLiteral("/proc/net/tcp"));
            if (!table.open(QIODevice::ReadOnly | QIODevice::Text))
                return false;
            for (const QByteArray &row : table.readAll().split('\n')) {
                const QList<QByteArray> f = row.simplified().split(' ');
                if (f.size() > 5 && f.at(1).endsWith(':' + local) && f.at(2).endsWith(':' + remote))
                    timer = f.at(5);
            }
            return !timer.isEmpty() && !timer.startsWith("01");
        },
        3000);
    QVERIFY2(!timer.isEmpty(), "server side of the connection not found");
    const QList<QByteArray> parts = timer.split(':');
    if (seconds == 0) {
        QCOMPARE(parts.at(0), QByteArray("00"));
    } else {
        QCOMPARE(parts.at(0), QByteArray("02"));
        const long left = parts.at(1).toLong(nullptr, 16);
        QVERIFY2(left > 0 && left <= seconds * 100, timer.constData());
    }
}

// Out of descriptors, the program pauses accepting instead of retrying at once, and
// takes nodes again once descriptors are free.
void tst_VelmServer::descriptorsRunOut()
{
    // The sanitizers' runtime needs descriptors of its own to check the server, and takes
    // the server's lack of them for a fault in it.
    if (!TESVAR_MEMORY_MEASURABLE)
        QSKIP("not meaningful with the sanitizers' runtime in the server");
    QTemporaryDir run;
    const QString portFile = run.filePath(QStringLiteral("port"));
    QProcess program;
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.setChildProcessModifier([] {
        const rlimit few { 24, 24 };
        setrlimit(RLIMIT_NOFILE, &few);
    });
    program.start(QStringLiteral(VELM_SERVER_BIN),
        { QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--keys"), keyDir->path(),
            QStringLiteral("--port-file"), portFile, QStringLiteral("--max-handshakes-per-address"),
            QStringLiteral("100") });
    QVERIFY(program.waitForStarted());
    QTRY_VERIFY(QFile::exists(portFile));
    QFile file(portFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const quint16 port = quint16(file.readAll().trimmed().toUInt());
    // A node that came and went first: the listener has drained its queue once, which
    // used to hide running out of descriptors afterwards.
    {
        RawNode early;
        QVERIFY(early.login(port, "tesvar", { "k0", "k1", "k2" }));
    }

    std::vector<std::unique_ptr<QTcpSocket>> crowd;
    QElapsedTimer failing;
    failing.start();
    for (int i = 0; i < 40; ++i) {
        crowd.push_back(std::make_unique<QTcpSocket>());
        crowd.back()->connectToHost(QHostAddress::LocalHost, port);
    }
    QTest::qWait(500);
    const auto cpuTicks = [&program] {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(program.processId()));
        if (!stat.open(QIODevice::ReadOnly))
            return -1LL;
        const QList<QByteArray> f = stat.readAll().split(')').last().simplified().split(' ');
        return f.value(11).toLongLong() + f.value(12).toLongLong();
    };
    const qint64 before = cpuTicks();
    QTest::qWait(1000);
    const qint64 busy = cpuTicks() - before;
    // 100 ticks a second: a spinning server uses nearly all of them.
    QVERIFY2(busy >= 0 && busy < 30, qPrintable(QString::number(busy)));

    crowd.clear();
    QTest::qWait(200);
    RawNode node;
    const bool in = QTest::qWaitFor(
        [&] {
            return node.login(port, "tesvar", { "k0", "k1", "k2" });
        },
        5000);
    program.kill();
    program.waitForFinished();
    const qint64 seconds = failing.elapsed() / 1000;
    const QString log = QString::fromLocal8Bit(program.readAll());
    QVERIFY2(in, qPrintable(log));
    QVERIFY2(log.contains(QStringLiteral("cannot accept connections")), qPrintable(log));
    // A line per second at most, however often accepting failed; a loaded machine takes
    // longer over it, and may have more seconds of it.
    QVERIFY2(log.count(QStringLiteral("cannot accept connections")) <= seconds + 2,
        qPrintable(QStringLiteral("%1 s\n%2").arg(seconds).arg(log)));
}

// The program with the test's key directory; a node logged in to it.
static std::unique_ptr<RawNode> loggedIn(quint16 port, const QByteArray &name)
{
    auto node = std::make_unique<RawNode>();
    const bool ok = name == "tesvar" ? node->login(port, name, { "k0", "k1", "k2" })
                                     : node->login(port, name, { "s0", "s1" });
    return ok ? std::move(node) : nullptr;
}

// A burst far beyond the output bound neither drops a receiver that reads at full speed
// nor grows the server; one that stops reading is dropped once it has taken nothing for the
// stall time-out, and the sender goes on.
void tst_VelmServer::backPressure_data()
{
    QTest::addColumn<bool>("reads");

    QTest::newRow("receiver reads at full speed") << true;
    QTest::newRow("receiver stops reading") << false;
}

void tst_VelmServer::backPressure()
{
    QFETCH(bool, reads);

    ServerProcess program;
    QVERIFY(program.start(keyDir->path(),
        { QStringLiteral("--max-output"), QStringLiteral("1048576"),
            QStringLiteral("--stall-timeout"), QStringLiteral("0.5") }));
    auto tesvar = loggedIn(program.port, "tesvar");
    auto selector = loggedIn(program.port, "chSelector");
    QVERIFY(tesvar && selector);
    if (!reads)
        selector->socket.setReadBufferSize(4096);

    // 32 lines of 1 MiB at once: 32 times the bound.
    const int count = 32;
    const QByteArray head = "tesvar>chSelector X ";
    QByteArray burst;
    for (int i = 0; i < count; ++i)
        burst += head + QByteArray::number(i) + ' ' + QByteArray((1 << 20) - 40, 'y') + '\n';
    tesvar->socket.write(burst);

    QByteArray got;
    int lines = 0;
    QElapsedTimer timer;
    timer.start();
    const QString dropped = QStringLiteral("dropping the slow node");
    while (!timer.hasExpired(30000)) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (reads) {
            got += selector->socket.readAll();
            lines = int(got.count('\n'));
            if (lines == count)
                break;
        } else if (program.log().contains(dropped)) {
            break;
        }
    }
    if (reads) {
        QCOMPARE(lines, count);
        QVERIFY(got.startsWith(head + "0 "));
        QCOMPARE(program.countLogged(dropped), 0);
        QCOMPARE(selector->socket.state(), QAbstractSocket::ConnectedState);
    } else {
        QVERIFY2(program.log().contains(
                     QStringLiteral("#2 chSelector: more than 1048576 bytes have waited 0.5 s "
                                    "without progress, dropping the slow node")),
            qPrintable(program.log()));
        QTRY_VERIFY(program.log().contains(QStringLiteral("#2 chSelector: disconnected")));
    }
    // The sender was only held, never cut off; its later lines still go.
    QTRY_VERIFY_WITH_TIMEOUT(tesvar->socket.bytesToWrite() == 0, 20000);
    tesvar->send("tesvar>tesvar Alive\n");
    QByteArray line;
    do
        line = tesvar->nextLine(20000);
    while (!line.isEmpty() && line != "tesvar>tesvar Alive\n");
    QCOMPARE(line, QByteArray("tesvar>tesvar Alive\n"));
}

// A node sends a burst to a receiver that is behind, so that the server holds the burst
// back, and closes right after: every line of it still reaches the receiver, in order,
// before the node is gone.
void tst_VelmServer::halfCloseGetsReplies_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("1 line") << 1;
    QTest::newRow("20000 lines") << 20000;
}

// A node sends its last lines and closes its sending side, reading on: every reply the
// server owes it for them arrives before the server closes.
void tst_VelmServer::halfCloseGetsReplies()
{
    QFETCH(int, count);
    auto tesvar = connected("tesvar");
    QVERIFY(tesvar);
    QByteArray lines;
    for (int i = 0; i < count; ++i)
        lines += "tesvar>nobody N " + QByteArray::number(i) + '\n';
    QByteArray got;
    tesvar->socket.write(lines);
    QVERIFY(QTest::qWaitFor(
        [&] {
            tesvar->socket.flush();
            got += tesvar->socket.readAll();
            return tesvar->socket.bytesToWrite() == 0;
        },
        20000));
    ::shutdown(int(tesvar->socket.socketDescriptor()), SHUT_WR);
    QVERIFY(QTest::qWaitFor(
        [&] {
            got += tesvar->socket.readAll();
            return tesvar->socket.state() == QAbstractSocket::UnconnectedState;
        },
        20000));
    got += tesvar->socket.readAll();
    QCOMPARE(got.count("System>tesvar _Gone nobody\n"), count);
    QCOMPARE(got.size(), count * qsizetype(sizeof "System>tesvar _Gone nobody\n" - 1));
    QTRY_VERIFY(logged(QStringLiteral("tesvar: disconnected")));
}

void tst_VelmServer::burstThenClose()
{
    VelmServer::Limits limits = testLimits();
    limits.maxOutput = 64 << 10;
    server->setLimits(limits);
    writeKeys(QStringLiteral("flood"), "f0\n");
    auto selector = connected("chSelector");
    auto tesvar = connected("tesvar");
    RawNode flood;
    QVERIFY(selector && tesvar && login(flood, "flood", { "f0" }));

    // The receiver stops reading and another node floods it, until the server stops
    // reading that node.
    selector->socket.setReadBufferSize(4096);
    QByteArray floodLines;
    for (int i = 0; i < 100000; ++i)
        floodLines += "flood>chSelector F " + QByteArray::number(i) + '\n';
    qint64 left = -1;
    QElapsedTimer still;
    still.start();
    QVERIFY(QTest::qWaitFor(
        [&] {
            if (flood.socket.bytesToWrite() == 0)
                flood.socket.write(floodLines);
            if (flood.socket.bytesToWrite() != left) {
                left = flood.socket.bytesToWrite();
                still.start();
            }
            return still.elapsed() > 300;
        },
        20000));

    const int count = 1000;
    QByteArray burst;
    for (int i = 0; i < count; ++i)
        burst += "tesvar>chSelector N " + QByteArray::number(i) + '\n';
    tesvar->socket.write(burst);
    tesvar->socket.disconnectFromHost();
    QVERIFY(tesvar->waitClosed());
    QTest::qWait(100);

    selector->socket.setReadBufferSize(0);
    QByteArray got;
    QElapsedTimer timer;
    timer.start();
    while (got.count("tesvar>") < count && !timer.hasExpired(30000)) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        got += selector->socket.readAll();
    }
    int next = 0;
    for (const QByteArray &line : got.split('\n')) {
        if (line.startsWith("tesvar>")) {
            QCOMPARE(line, "tesvar>chSelector N " + QByteArray::number(next));
            ++next;
        }
    }
    QCOMPARE(next, count);
    QTRY_VERIFY(logged(QStringLiteral("tesvar: disconnected")));
}

// With every routed line logged and a standard error that nobody reads, lines keep going
// both ways at full speed.
void tst_VelmServer::logCannotStall()
{
    ServerProcess program;
    QVERIFY(program.start(keyDir->path(), { QStringLiteral("--log-lines") }, true));
    auto tesvar = loggedIn(program.port, "tesvar");
    auto selector = loggedIn(program.port, "chSelector");
    QVERIFY(tesvar && selector);

    // Far more log than a pipe holds (64 KiB): about 60 bytes of log per line.
    const int count = 100000;
    QByteArray toSelector;
    QByteArray toTesvar;
    for (int i = 0; i < count; ++i) {
        toSelector += "tesvar>chSelector L" + QByteArray::number(i) + '\n';
        toTesvar += "chSelector>tesvar @L" + QByteArray::number(i) + '\n';
    }
    tesvar->socket.write(toSelector);
    selector->socket.write(toTesvar);
    qsizetype atSelector = 0;
    qsizetype atTesvar = 0;
    QElapsedTimer timer;
    timer.start();
    while ((atSelector < toSelector.size() || atTesvar < toTesvar.size())
        && !timer.hasExpired(60000)) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        atSelector += selector->socket.readAll().size();
        atTesvar += tesvar->socket.readAll().size();
    }
    QCOMPARE(atSelector, toSelector.size());
    QCOMPARE(atTesvar, toTesvar.size());
}

// 64 addresses with 8 silent connections each, every one renewed as soon as it is
// closed: a node with the right key gets in at every try, within 2 s.
void tst_VelmServer::noLockOut()
{
    ServerProcess program;
    QVERIFY(program.start(keyDir->path(), {}));

    std::vector<std::unique_ptr<QTcpSocket>> crowd;
    const auto renew = [&program](QTcpSocket *socket, int address) {
        socket->abort();
        socket->bind(QHostAddress(QStringLiteral("127.0.1.%1").arg(address)), 0);
        socket->connectToHost(QHostAddress::LocalHost, program.port);
    };
    int renewed = 0;
    for (int address = 1; address <= 64; ++address) {
        for (int i = 0; i < 8; ++i) {
            crowd.push_back(std::make_unique<QTcpSocket>());
            QTcpSocket *socket = crowd.back().get();
            QObject::connect(socket, &QTcpSocket::disconnected, socket,
                [renew, count = &renewed, socket, address] {
                    ++*count;
                    QTimer::singleShot(
                        0, socket, [renew, socket, address] { renew(socket, address); });
                });
            renew(socket, address);
        }
    }
    QTRY_VERIFY_WITH_TIMEOUT(program.countLogged(QStringLiteral("closed to make room")) > 0, 10000);

    for (int attempt = 0; attempt < 5; ++attempt) {
        QElapsedTimer timer;
        timer.start();
        RawNode node;
        QVERIFY2(node.login(program.port, "tesvar", { "k0", "k1", "k2" }),
            qPrintable(QStringLiteral("try %1").arg(attempt)));
        QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));
    }
    QVERIFY(renewed > 0);
}

// Wrong keys from 64 addresses at once are refused at no more than the server-wide rate.
void tst_VelmServer::wrongKeysBounded()
{
    ServerProcess program;
    QVERIFY(program.start(keyDir->path(),
        { QStringLiteral("--log-rate"), QStringLiteral("1000000"),
            QStringLiteral("--max-wrong-keys"), QStringLiteral("8") }));

    std::vector<std::unique_ptr<QTcpSocket>> guessers;
    const auto guess = [&program](QTcpSocket *socket, int address) {
        socket->abort();
        socket->bind(QHostAddress(QStringLiteral("127.0.2.%1").arg(address)), 0);
        socket->connectToHost(QHostAddress::LocalHost, program.port);
    };
    for (int address = 1; address <= 64; ++address) {
        for (int i = 0; i < 4; ++i) {
            guessers.push_back(std::make_unique<QTcpSocket>());
            QTcpSocket *socket = guessers.back().get();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                if (socket->canReadLine()) {
                    socket->readAll();
                    socket->write("tesvar guess\n");
                }
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, [guess, socket, address] {
                QTimer::singleShot(0, socket, [guess, socket, address] { guess(socket, address); });
            });
            guess(socket, address);
        }
    }
    // When each refusal was read from the log. The server refuses in bursts, as the bound
    // lets one through again each time one second has passed since a refusal.
    QElapsedTimer clock;
    clock.start();
    QList<qint64> refusedAt;
    QObject::connect(&program.process, &QProcess::readyRead, &program.process, [&] {
        for (int n = program.countLogged(QStringLiteral("wrong key")); refusedAt.size() < n;)
            refusedAt.append(clock.elapsed());
    });
    QTRY_VERIFY_WITH_TIMEOUT(!refusedAt.isEmpty(), 10000);
    const qsizetype before = refusedAt.size();
    QElapsedTimer timer;
    timer.start();
    QTest::qWait(3000);
    const qsizetype refused = refusedAt.size() - before;
    const double perSecond = refused * 1000.0 / double(timer.elapsed());
    QVERIFY2(perSecond < 10, qPrintable(QString::number(perSecond)));
    // Never more than the bound close together: in any quarter of a second at most 8, however
    // late the log is read.
    qsizetype most = 0;
    for (qsizetype first = 0, last = 0; last < refusedAt.size(); ++last) {
        while (refusedAt.at(last) - refusedAt.at(first) >= 250)
            ++first;
        most = qMax(most, last - first + 1);
    }
    QVERIFY2(most <= 8, qPrintable(QStringLiteral("%1 refusals within 250 ms").arg(most)));
}

// A key file is read once, however large, and again only when it changes.
void tst_VelmServer::keyFileKept()
{
    QByteArray big = "k0\nk1\nk2\n";
    while (big.size() < (15 << 20))
        big += QByteArray(1000, 'x') + '\n';
    writeKeys(QStringLiteral("big"), big);
    const int lines = int(big.count('\n'));
    ServerProcess program;
    QVERIFY(program.start(keyDir->path(), {}));
    // The key line the challenge selects: the first three lines, or a long one.
    const auto keyFor = [&](quint32 challenge) -> QByteArray {
        const quint32 i = challenge % quint32(lines);
        return i < 3 ? "k" + QByteArray::number(i) : QByteArray(1000, 'x');
    };

    const qint64 before = program.bytesRead();
    for (int i = 0; i < 20; ++i) {
        RawNode node;
        QVERIFY(node.open(program.port));
        node.send("big " + keyFor(node.challenge()) + '\n');
        QCOMPARE(node.nextLine(), QByteArray("System>big Ok:\n"));
    }
    const qint64 read = program.bytesRead() - before;
    // Twenty readings would be 300 MiB.
    QVERIFY2(read < (4 << 20), qPrintable(QString::number(read)));

    // A new file is read again, however small the change.
    big.replace(0, 2, "n0");
    writeKeys(QStringLiteral("big"), big);
    bool sawNew = false;
    for (int i = 0; i < 30 && !sawNew; ++i) {
        RawNode node;
        QVERIFY(node.open(program.port));
        const quint32 at = node.challenge() % quint32(lines);
        if (at != 0)
            continue;
        node.send("big n0\n");
        QCOMPARE(node.nextLine(), QByteArray("System>big Ok:\n"));
        sawNew = true;
    }
    // Each challenge selects line 0 only once in about 15,000 times: change the long lines.
    if (!sawNew) {
        big.replace(3, 1, "z");
        writeKeys(QStringLiteral("big"), big);
        RawNode node;
        QVERIFY(node.open(program.port));
        const quint32 at = node.challenge() % quint32(lines);
        QByteArray key = at < 3 ? (at == 0 ? QByteArray("n0") : "k" + QByteArray::number(at))
                                : QByteArray(1000, 'x');
        if (at == 1)
            key = "k1";
        if (at == 0)
            key = "n0";
        node.send("big " + key + '\n');
        if (at == 1) {
            QVERIFY(node.waitClosed()); // "k1" became "z1"
        } else if (at != 1) {
            QCOMPARE(node.nextLine(), QByteArray("System>big Ok:\n"));
        }
    }
}

// Every refusal after the key line comes at the same time, whatever the name: unknown,
// invalid, in use or not.
void tst_VelmServer::refusalsTakeSameTime_data()
{
    QTest::addColumn<QByteArray>("keyLine");
    QTest::addColumn<bool>("tesvarOnline");

    QTest::newRow("unknown name") << QByteArray("ghost k0\n") << false;
    QTest::newRow("invalid name") << QByteArray("../x k0\n") << false;
    QTest::newRow("System") << QByteArray("System k0\n") << false;
    QTest::newRow("wrong key, name offline") << QByteArray("tesvar nope\n") << false;
    QTest::newRow("wrong key, name online") << QByteArray("tesvar nope\n") << true;
    QTest::newRow("no key, name online") << QByteArray("tesvar\n") << true;
}

void tst_VelmServer::refusalsTakeSameTime()
{
    QFETCH(QByteArray, keyLine);
    QFETCH(bool, tesvarOnline);

    ServerProcess program;
    QVERIFY(program.start(
        keyDir->path(), { QStringLiteral("--wrong-key-delay"), QStringLiteral("0.4") }));
    std::unique_ptr<RawNode> online;
    if (tesvarOnline) {
        online = loggedIn(program.port, "tesvar");
        QVERIFY(online);
    }
    RawNode node;
    QVERIFY(node.open(program.port));
    QElapsedTimer timer;
    timer.start();
    node.send(keyLine);
    QVERIFY(node.waitClosed());
    QVERIFY2(timer.elapsed() >= 390, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(!node.socket.canReadLine());
}

// A node with the right key whose name is taken is told so, at the time of any refusal.
void tst_VelmServer::nameTaken()
{
    ServerProcess program;
    QVERIFY(program.start(
        keyDir->path(), { QStringLiteral("--wrong-key-delay"), QStringLiteral("0.4") }));
    auto first = loggedIn(program.port, "tesvar");
    QVERIFY(first);
    RawNode second;
    QVERIFY(second.open(program.port));
    QElapsedTimer timer;
    timer.start();
    second.send(
        "tesvar " + QList<QByteArray> { "k0", "k1", "k2" }.at(second.challenge() % 3) + '\n');
    QCOMPARE(second.nextLine(), QByteArray("System>tesvar Er: tesvar is already connected\n"));
    QVERIFY(timer.elapsed() >= 390);
    QVERIFY(second.waitClosed());
    QVERIFY(program.log().contains(QStringLiteral("#2: refused: tesvar is already connected")));
    QCOMPARE(first->socket.state(), QAbstractSocket::ConnectedState);
}

QTEST_GUILESS_MAIN(tst_VelmServer)
#include "tst_velmserver.moc"
