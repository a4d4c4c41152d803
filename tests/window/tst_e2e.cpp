// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "netnstest.h"
#include "velmserver.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

// The built program against the stand-in server and the selector program, in a private
// network namespace (tesvar's start-up probes every interface). A recording relay sits
// between tesvar and the server, so the test sees tesvar's wire, byte for byte.
class Relay : public QObject
{
    Q_OBJECT
public:
    explicit Relay(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

    // Port 0 lets the system pick a free port, read back later through server.serverPort(); target
    // is the port each accepted connection is passed on to.
    bool listen(quint16 target)
    {
        targetPort = target;
        connect(&server, &QTcpServer::newConnection, this, &Relay::accept);
        return server.listen(QHostAddress::LocalHost, 0);
    }

    // Writes a line to the node as if the server had sent it.
    void inject(const QByteArray &line)
    {
        // Before the first connection nodeSide is null and the line is dropped without an error.
        // An injected line bypasses pass(), so it doesn't appear in lines, though the node's
        // answer does.
        if (nodeSide)
            nodeSide->write(line + '\n');
    }

    QTcpServer server;
    quint16 targetPort = 0;
    // "> line" from the node to the server, "< line" from the server to the node.
    QStringList lines;

private:
    void accept()
    {
        QTcpSocket *node = server.nextPendingConnection();
        nodeSide = node;
        // The upstream socket is a child of the node's socket, so the pair is deleted together.
        auto *upstream = new QTcpSocket(node);
        upstream->connectToHost(QHostAddress::LocalHost, targetPort);
        connect(node, &QTcpSocket::readyRead, this,
            [this, node, upstream] { pass(node, upstream, QStringLiteral("> ")); });
        connect(upstream, &QTcpSocket::readyRead, this,
            [this, node, upstream] { pass(upstream, node, QStringLiteral("< ")); });
        // Closing either side closes the other; disconnectFromHost first sends what is still
        // waiting to be written.
        connect(upstream, &QTcpSocket::disconnected, node, &QTcpSocket::disconnectFromHost);
        connect(node, &QTcpSocket::disconnected, upstream, &QTcpSocket::disconnectFromHost);
    }

    void pass(QTcpSocket *from, QTcpSocket *to, const QString &tag)
    {
        // One readyRead may bring several lines or only part of one. The loop takes all whole
        // lines and leaves an unfinished one buffered until its newline comes.
        while (from->canReadLine()) {
            const QByteArray line = from->readLine();
            to->write(line);
            // The newline is forwarded but not logged: "tesvar>chSelector GetValue\n" from the
            // node becomes "> tesvar>chSelector GetValue".
            lines.append(tag + QString::fromUtf8(line.chopped(1)));
        }
    }

    QPointer<QTcpSocket> nodeSide;
};

// The tests share one running session and one log, and run in the order declared:
// selectorTypedValue() counts on the exchange wire() has waited for.
class tst_E2e : public QObject
{
    Q_OBJECT

public:
    explicit tst_E2e(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void wire();
    void selectorTypedValue();

private:
    // Matches a whole logged line, tag included, anywhere in the log since the start, so a line
    // already there succeeds at once. Waiting runs the event loop, which the relay needs to move
    // any data.
    bool waitForLine(const QString &line, int timeout = 10000);

    QTemporaryDir dir;
    VelmServer server;
    Relay relay;
    QProcess selector;
    QProcess tesvar;
};

bool tst_E2e::waitForLine(const QString &line, int timeout)
{
    return QTest::qWaitFor([&] { return relay.lines.contains(line); }, timeout);
}

void tst_E2e::initTestCase()
{
    QVERIFY(inPrivateNetns());
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("keys")));
    const QByteArray keys[] = { "e2e-one\ne2e-two\ne2e-three\n", "sel-a\nsel-b\n" };
    const char *names[] = { "tesvar", "chSelector" };
    // Each key file is written twice with the same content: under keys/ for the server, and in the
    // directory both programs run in.
    for (int i = 0; i < 2; ++i) {
        for (const QString &path : { dir.filePath(QStringLiteral("keys/%1.key").arg(names[i])),
                 dir.filePath(QStringLiteral("%1.key").arg(names[i])) }) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Text));
            f.write(keys[i]);
        }
    }
    server.setKeyDir(dir.filePath(QStringLiteral("keys")));
    QVERIFY(server.listen());
    QVERIFY(relay.listen(server.serverPort()));

    QFile config(dir.filePath(QStringLiteral("config.cfg")));
    QVERIFY(config.open(QIODevice::WriteOnly | QIODevice::Text));
    // tesvar gets the relay's port while the selector is given the server's own, so only tesvar's
    // traffic is logged.
    config.write(QStringLiteral("VELM_IP 127.0.0.1\n"
                                "VELM_PORT %1\n"
                                "CH One ch1 0 0\n"
                                "CH \"Channel two\" ch2 1 0\n"
                                "CH Three ch3 2 0\n")
                     .arg(relay.server.serverPort())
                     .toUtf8());
    // Closing writes out the buffered text; config stays in scope until the function ends, after
    // tesvar has been started.
    config.close();

    selector.setWorkingDirectory(dir.path());
    selector.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    selector.start(QStringLiteral(SELECTOR_BIN),
        { QStringLiteral("--host"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
            QString::number(server.serverPort()), QStringLiteral("--key"),
            QStringLiteral("chSelector.key"), QStringLiteral("--value"), QStringLiteral("ch2") });
    QVERIFY(selector.waitForStarted());
    QByteArray said;
    // Output is added up because each read empties the buffer and the words may arrive in pieces.
    // tesvar starts only after this, so that its GetValue finds the selector connected.
    QTRY_VERIFY_WITH_TIMEOUT(
        (said += selector.readAllStandardOutput()).contains("connected as"), 10000);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    tesvar.setProcessEnvironment(env);
    tesvar.setWorkingDirectory(dir.path());
    // Both output channels are merged so that wire() can print everything tesvar said if the
    // exchange fails.
    tesvar.setProcessChannelMode(QProcess::MergedChannels);
    tesvar.start(
        QStringLiteral(TESVAR_BIN), { QStringLiteral("-c"), QStringLiteral("config.cfg") });
    QVERIFY(tesvar.waitForStarted());
}

void tst_E2e::cleanupTestCase()
{
    for (QProcess *p : { &tesvar, &selector }) {
        if (p->state() != QProcess::NotRunning) {
            p->terminate();
            if (!p->waitForFinished(5000))
                p->kill();
            // Waits for the end after kill() too; for a process that has already finished it
            // returns at once.
            p->waitForFinished();
        }
    }
}

void tst_E2e::wire()
{
    // This is the sixth line of the exchange, so once it is logged the first six can be compared.
    const bool arrived = waitForLine(QStringLiteral("> tesvar>chSelector SetValue ch2"));
    if (!arrived)
        qInfo().noquote() << "tesvar said:\n" << tesvar.readAll() << "\nwire:\n" << relay.lines;
    QVERIFY(arrived);

    QStringList expected;
    const QStringList got = relay.lines.mid(0, 6);
    QCOMPARE(got.size(), 6);
    // The server's number, answered with the key it selects from tesvar's key file.
    static const QRegularExpression number(QStringLiteral("^< (\\d+)$"));
    const QRegularExpressionMatch m = number.match(got.at(0));
    QVERIFY2(m.hasMatch(), qPrintable(got.at(0)));
    const QStringList keys
        = { QStringLiteral("e2e-one"), QStringLiteral("e2e-two"), QStringLiteral("e2e-three") };
    // The number modulo the count of keys picks the key: 7 % 3 is 1, which gives e2e-two.
    const QString key = keys.at(int(m.captured(1).toLongLong() % keys.size()));
    // The number differs between runs, so the line received stands in for itself here; the pattern
    // above has checked its form.
    expected << got.at(0) << QStringLiteral("> tesvar ") + key
             << QStringLiteral("< System>tesvar Ok:")
             << QStringLiteral("> tesvar>chSelector GetValue")
             << QStringLiteral("< chSelector>tesvar @GetValue ch2")
             << QStringLiteral("> tesvar>chSelector SetValue ch2");
    QCOMPARE(got, expected);
    QVERIFY(waitForLine(QStringLiteral("< chSelector>tesvar @SetValue Ok:")));
}

void tst_E2e::selectorTypedValue()
{
    // A value typed into the selector reaches the window as a change, which it follows
    // without sending it back.
    selector.write("ch3\n");
    QVERIFY(waitForLine(QStringLiteral("< chSelector>tesvar _ChangedValue ch3 chSelector")));
    // Lines are taken in order: the answer to this ask comes after anything the change made
    // the window send.
    relay.inject("probe>tesvar Hello");
    QVERIFY(
        waitForLine(QStringLiteral("> tesvar>probe @Hello Hello! I am tesvar. Nice to meet you!")));
    // filter() matches substrings, so this would catch a SetValue ch3 to any receiver, while
    // "_ChangedValue ch3" doesn't match.
    QCOMPARE(relay.lines.filter(QStringLiteral("SetValue ch3")).size(), 0);
    // The single answer is the one to SetValue ch2 in wire(); a second would mean that another
    // value had been sent.
    QCOMPARE(relay.lines.filter(QStringLiteral("@SetValue Ok:")).size(), 1);
    QCOMPARE(tesvar.state(), QProcess::Running);
}

TESVAR_NETNS_TEST_MAIN(tst_E2e)

#include "tst_e2e.moc"
