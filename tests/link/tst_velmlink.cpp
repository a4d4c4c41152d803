// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "linkfixture.h"
#include "logcapture.h"
#include "netns.h"
#include "refusingport.h"

#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <memory>

namespace {

// Resolved against the current directory at the time of the call, so it is right only once the
// scratch directory is in place. The file need not exist, which the row without a key file relies
// on.
QString keyPath() { return QFileInfo(QStringLiteral("tesvar.key")).absoluteFilePath(); }

quint16 closedPort() { return refusingPort(); }

// Takes the first argument of each recorded signal as a number, so a whole walk through the states
// can be compared as one list.
QList<int> states(const QSignalSpy &spy)
{
    QList<int> out;
    for (const QList<QVariant> &args : spy)
        out << args.at(0).toInt();
    return out;
}

} // namespace

// The bus protocol without any widget: handshake, line reading, sending and the link's
// states, over a real loopback connection to a bare peer.
class tst_VelmLink : public QObject
{
    Q_OBJECT

public:
    explicit tst_VelmLink(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

private slots:
    void init();
    void cleanup();

    void hostAndPortProperties();
    void handshake_data();
    void handshake();
    void linesInOneSegment();
    void lineSplitAcrossSegments();
    void confirmation_data();
    void confirmation();
    void stateWalk();
    void connectWhileUnconfirmed();

    void invalidPort_data();
    void invalidPort();
    void highestPortIsAccepted();
    void failedAttemptIsReported_data();
    void failedAttemptIsReported();
    void closedBeforeFirstLine_data();
    void closedBeforeFirstLine();
    void oversizedLine_data();
    void oversizedLine();

    void sending_data();
    void sending();
    void refusedWhileNotReady_data();
    void refusedWhileNotReady();
    void receivedEncoding_data();
    void receivedEncoding();
    void sentEncoding_data();
    void sentEncoding();

    void listenerRestartsMidBatch();
    void listenerDeletesLinkMidBatch_data();
    void listenerDeletesLinkMidBatch();
    void destructorClosesConfirmedLink();

private:
    std::unique_ptr<ScratchDir> dir;
};

// QtTest runs this before each data row too, so a key file written for one row cannot be found by
// the next, such as the one that wants none.
void tst_VelmLink::init()
{
    dir = std::make_unique<ScratchDir>();
    QVERIFY(dir->isValid());
}

void tst_VelmLink::cleanup() { dir.reset(); }

// The number in the first line selects a key by its remainder: with three keys, 7 gives 1, the
// second line, which is bravo. The mask column is what the log shows in place of the key.
void tst_VelmLink::handshake_data()
{
    QTest::addColumn<QByteArray>("keys"); // null: no key file at all
    QTest::addColumn<QByteArray>("firstLine");
    QTest::addColumn<QByteArray>("keyLine"); // empty: no key line expected
    QTest::addColumn<QString>("mask");

    QTest::newRow("7 mod 3") << threeKeys() << QByteArray("7\n") << QByteArray("tesvar bravo")
                             << "*****";
    QTest::newRow("0") << threeKeys() << QByteArray("0\n") << QByteArray("tesvar alpha") << "*****";
    QTest::newRow("3 wraps") << threeKeys() << QByteArray("3\n") << QByteArray("tesvar alpha")
                             << "*****";
    // The remainder has to be made non-negative. In C++ -5 % 3 is -2, and adding 3 gives 1, so
    // bravo.
    QTest::newRow("negative") << threeKeys() << QByteArray("-5\n") << QByteArray("tesvar bravo")
                              << "*****";
    QTest::newRow("int min") << threeKeys() << QByteArray("-2147483648\n")
                             << QByteArray("tesvar bravo") << "*****";
    // Text that is no number counts as 0 and selects the first key; the handshake does not stop
    // over it.
    QTest::newRow("not a number") << threeKeys() << QByteArray("hello\n")
                                  << QByteArray("tesvar alpha") << "*****";
    QTest::newRow("beyond int") << threeKeys() << QByteArray("99999999999\n")
                                << QByteArray("tesvar alpha") << "*****";
    QTest::newRow("empty line") << threeKeys() << QByteArray("\n") << QByteArray("tesvar alpha")
                                << "*****";
    // With five keys 12 leaves 2, the third line. The blanks and the carriage return around the
    // number are ignored.
    QTest::newRow("padded with CRLF")
        << QByteArray("alpha\nbravo\ncharlie\ndelta\necho\n") << QByteArray(" 12 \r\n")
        << QByteArray("tesvar charlie") << "*****";
    QTest::newRow("key simplified") << QByteArray("  zorba   quux  \n") << QByteArray("4\n")
                                    << QByteArray("tesvar zorba quux") << "*****";
    // An empty line is a key of its own and keeps its place. If it were skipped, number 1 would
    // select charlie. The mask has five stars here too, so it does not give away the length.
    QTest::newRow("empty key line") << QByteArray("alpha\n\ncharlie\n") << QByteArray("1\n")
                                    << QByteArray("tesvar ") << "*****";
    QTest::newRow("CRLF key file") << QByteArray("alpha\r\nbravo\r\n") << QByteArray("1\n")
                                   << QByteArray("tesvar bravo") << "*****";
    QTest::newRow("no final line feed")
        << QByteArray("alpha\nbravo") << QByteArray("1\n") << QByteArray("tesvar bravo") << "*****";
    // An empty array is not a null one: this row has a key file without keys, the next has no
    // file. Neither sends a key line, and both can still be confirmed.
    QTest::newRow("empty key file")
        << QByteArray("") << QByteArray("1\n") << QByteArray() << QString();
    QTest::newRow("missing key file")
        << QByteArray() << QByteArray("1\n") << QByteArray() << QString();
}

// Walks through one full handshake for each row and checks the three things it leaves behind: the
// states and signals, the exact lines on the wire, and the log.
void tst_VelmLink::handshake()
{
    QFETCH(QByteArray, keys);
    QFETCH(QByteArray, firstLine);
    QFETCH(QByteArray, keyLine);
    QFETCH(QString, mask);

    // Started before the link exists, so that debug output from its first moment on is caught for
    // the search for keys at the end.
    LogCapture debug;
    LinkRig rig(keys);
    QVERIFY(rig.keysWritten);
    QSignalSpy logSpy(&rig.link, &VelmLink::log);
    QSignalSpy vlogSpy(&rig.link, &VelmLink::vlog);
    QSignalSpy readySpy(&rig.link, &VelmLink::velmIsReady);

    QVERIFY(rig.open());
    QCOMPARE(rig.link.state(), VelmLink::Disconnected);

    rig.peer.send(firstLine);
    // The first line alone moves the link to Connecting. It becomes ready only with the
    // confirmation sent below.
    QTRY_COMPARE(rig.link.state(), VelmLink::Connecting);
    QVERIFY(!rig.link.isConnected());
    rig.peer.send("System>tesvar Ok:\n");
    QTRY_VERIFY(rig.link.isConnected());
    QCOMPARE(readySpy.count(), 1);

    // A round trip proves that the key line, if any, was all the client wrote before.
    rig.link.sendCmd(QString(), QStringLiteral("probe"), QStringLiteral("X"));
    QList<QByteArray> expected;
    if (!keyLine.isEmpty())
        expected << keyLine;
    // The probe is expected last, so the comparison of the whole list also fails on an unexpected
    // line before it.
    expected << "tesvar>probe X";
    QVERIFY(rig.peer.waitForLines(int(expected.size())));
    QCOMPARE(rig.peer.lines(), expected);
    QVERIFY(!rig.peer.received.contains('\r'));

    QStringList expectedLog { QStringLiteral("opening key file [%1]").arg(keyPath()) };
    // Just a missing file adds the message about opening it. An empty one opens, so it goes
    // straight to having no key.
    if (keys.isNull())
        expectedLog << QStringLiteral("Can't open key file [%1]").arg(keyPath());
    if (keyLine.isEmpty())
        expectedLog << QStringLiteral("I have no key to exchange with Velm.");
    else
        expectedLog << QStringLiteral("sending key [tesvar][%1]").arg(mask);
    expectedLog << QStringLiteral("Connected To Velm");
    QCOMPARE(messages(logSpy), expectedLog);

    // One entry for the first line and one for the confirmation. The logged text is trimmed, so "
    // 12 \r\n" shows as 12.
    QCOMPARE(vlogSpy.count(), 2);
    QCOMPARE(vlogSpy.at(0).at(0).toString(),
        QStringLiteral("msg from velm[%1]").arg(QString::fromLatin1(firstLine).simplified()));

    // The key itself shows nowhere: not in the link's messages nor in the debug output.
    static const QRegularExpression space(QStringLiteral("\\s+"));
    // The key file is cut at white space, so that each word of a key such as "zorba quux" is
    // searched for by itself and a partly masked key would be noticed.
    const QStringList secrets = QString::fromLatin1(keys).split(space, Qt::SkipEmptyParts);
    const QStringList seen = messages(logSpy) + messages(vlogSpy) + debug.lines();
    for (const QString &secret : secrets) {
        for (const QString &line : seen)
            QVERIFY2(!line.contains(secret), qPrintable(line));
    }
}

void tst_VelmLink::linesInOneSegment()
{
    LinkRig rig;
    QSignalSpy vlogSpy(&rig.link, &VelmLink::vlog);
    QSignalSpy readySpy(&rig.link, &VelmLink::velmIsReady);

    QVERIFY(rig.open());
    // Both lines come in one write, so the link has to handle the number and then go on with the
    // confirmation without waiting for more data. 4 leaves 1 with three keys, hence bravo.
    rig.peer.send("4\r\nSystem>tesvar Ok:\r\n");
    QTRY_VERIFY(rig.link.isConnected());
    QCOMPARE(readySpy.count(), 1);
    // Logged without the line end, in order.
    QCOMPARE(messages(vlogSpy),
        QStringList({ QStringLiteral("msg from velm[4]"),
            QStringLiteral("msg from velm[System>tesvar Ok:]") }));
    // Being connected says nothing about what has reached the peer yet, so the key line is waited
    // for separately.
    QVERIFY(rig.peer.waitForLines(1));
    QCOMPARE(rig.peer.lines(), QList<QByteArray>({ "tesvar bravo" }));
}

void tst_VelmLink::lineSplitAcrossSegments()
{
    LinkRig rig;
    QSignalSpy vlogSpy(&rig.link, &VelmLink::vlog);

    QVERIFY(rig.open());
    rig.peer.send(" 1");
    // That something does not happen can only be tried by giving it time. The half line must be
    // neither logged nor taken as the number 1.
    QTest::qWait(100);
    QCOMPARE(vlogSpy.count(), 0);
    QCOMPARE(rig.link.state(), VelmLink::Disconnected);

    // This completes " 1" to " 13 ", and 13 leaves 1, so bravo. With 1 alone the key would be the
    // same, which is why the logged 13 is checked too. "Sys" begins the next line and has to be
    // kept.
    rig.peer.send("3 \nSys");
    QTRY_COMPARE(vlogSpy.count(), 1);
    QCOMPARE(vlogSpy.at(0).at(0).toString(), QStringLiteral("msg from velm[13]"));
    QVERIFY(rig.peer.waitForLines(1));
    QCOMPARE(rig.peer.lines(), QList<QByteArray>({ "tesvar bravo" }));

    rig.peer.send("tem>tesvar Ok:\n");
    QTRY_VERIFY(rig.link.isConnected());
    QCOMPARE(vlogSpy.count(), 2);
}

// A confirmation is accepted when the line begins with "System>", the link's current name and "
// Ok:", in exactly that spelling. What follows is ignored.
void tst_VelmLink::confirmation_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("renameTo");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("exact") << QByteArray("System>tesvar Ok:\n") << QString() << true;
    QTest::newRow("anything after")
        << QByteArray("System>tesvar Ok: welcome back\n") << QString() << true;
    QTest::newRow("CRLF") << QByteArray("System>tesvar Ok:\r\n") << QString() << true;
    QTest::newRow("lower-case s") << QByteArray("system>tesvar Ok:\n") << QString() << false;
    QTest::newRow("no colon") << QByteArray("System>tesvar Ok\n") << QString() << false;
    QTest::newRow("no space") << QByteArray("System>tesvarOk:\n") << QString() << false;
    // This line ends before the expected text does, so the comparison must not read past its end.
    QTest::newRow("shorter") << QByteArray("System>tes\n") << QString() << false;
    // The name has to end where a space follows; a longer name that merely begins with tesvar
    // belongs to another node.
    QTest::newRow("longer name") << QByteArray("System>tesvar2 Ok:\n") << QString() << false;
    QTest::newRow("empty") << QByteArray("\n") << QString() << false;
    // The name is changed after the key line was sent. The confirmation is compared with the name
    // at the time it arrives, not with the one in the key line.
    QTest::newRow("renamed, old name") << QByteArray("System>tesvar Ok:\n") << "other" << false;
    QTest::newRow("renamed, new name") << QByteArray("System>other Ok:\n") << "other" << true;
    // Once refused, a confirmation in the same segment does not count.
    QTest::newRow("refusal then confirmation")
        << QByteArray("System>tesvar Ok\nSystem>tesvar Ok:\n") << QString() << false;
}

void tst_VelmLink::confirmation()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, renameTo);
    QFETCH(bool, accepted);

    LinkRig rig;
    // Signals and log texts go into one list, because separate spies could not show which of them
    // came first.
    QStringList events;
    connect(&rig.link, &VelmLink::velmIsReady, this, [&] { events << QStringLiteral("ready"); });
    connect(
        &rig.link, &VelmLink::velmIsNotReady, this, [&] { events << QStringLiteral("notReady"); });
    connect(&rig.link, &VelmLink::log, this, [&](const QString &msg) { events << msg; });

    QVERIFY(rig.open());
    rig.peer.send("0\n");
    // Once the key line is here, the first line has been handled. The rename then really comes
    // between the two steps, and clear() below removes the handshake's own log entries.
    QVERIFY(rig.peer.waitForLines(1));
    if (!renameTo.isEmpty())
        rig.link.setNodeName(renameTo);
    events.clear();
    rig.peer.send(reply);

    if (accepted) {
        QTRY_VERIFY(rig.link.isConnected());
        // Listeners of velmIsReady run before the log line.
        QCOMPARE(
            events, QStringList({ QStringLiteral("ready"), QStringLiteral("Connected To Velm") }));
        QVERIFY(rig.peer.clientConnected());
    } else {
        // A refusal gives a single velmIsNotReady although the link was never ready, and no log
        // line.
        QVERIFY(rig.peer.waitForDisconnect());
        QTRY_COMPARE(events, QStringList({ QStringLiteral("notReady") }));
        QCOMPARE(rig.link.state(), VelmLink::Disconnected);
        // The link hangs up and does not come back by itself.
        QTest::qWait(100);
        QVERIFY(!rig.peer.hasPendingClient());
    }
}

void tst_VelmLink::stateWalk()
{
    LinkRig rig;
    QSignalSpy stateSpy(&rig.link, &VelmLink::stateChanged);
    QSignalSpy notReadySpy(&rig.link, &VelmLink::velmIsNotReady);

    QCOMPARE(rig.link.state(), VelmLink::Disconnected);
    QVERIFY(rig.open());
    // An open TCP connection without a line yet still counts as Disconnected.
    QTRY_COMPARE(rig.peer.client->state(), QAbstractSocket::ConnectedState);
    // The peer's side is open already; this gives the link's side time to react, so that a wrong
    // change of state would show.
    QTest::qWait(20);
    QCOMPARE(rig.link.state(), VelmLink::Disconnected);
    QVERIFY(stateSpy.isEmpty());

    rig.peer.send("2\n");
    QTRY_COMPARE(rig.link.state(), VelmLink::Connecting);
    QVERIFY(!rig.link.isConnected());

    rig.peer.send("System>tesvar Ok:\n");
    QTRY_VERIFY(rig.link.isConnected());
    QCOMPARE(rig.link.state(), VelmLink::Connected);
    QCOMPARE(notReadySpy.count(), 0);

    // The peer closes here, and the link has to notice by itself. The count was still 0 just
    // before, so the one signal belongs to this close.
    rig.peer.dropClient();
    QTRY_COMPARE(notReadySpy.count(), 1);
    QCOMPARE(rig.link.state(), VelmLink::Disconnected);
    // The signal carries the state's value, in the order the link went through them.
    QCOMPARE(states(stateSpy),
        QList<int>({ VelmLink::Connecting, VelmLink::Connected, VelmLink::Disconnected }));

    // No reconnection by itself.
    QTest::qWait(100);
    QVERIFY(!rig.peer.hasPendingClient());
}

void tst_VelmLink::connectWhileUnconfirmed()
{
    LinkRig rig;
    QSignalSpy notReadySpy(&rig.link, &VelmLink::velmIsNotReady);

    QVERIFY(rig.open());
    rig.peer.send("0\n");
    QTRY_COMPARE(rig.link.state(), VelmLink::Connecting);

    // Kept in a local, since the peer's pointer is about to be cleared and later refers to the
    // second connection. The test deletes this socket itself once its state is checked.
    QTcpSocket *first = rig.peer.client;
    rig.peer.client = nullptr; // keep the first connection open on our side for the check below
    rig.start();
    // The open connection is dropped at once, inside the call.
    QCOMPARE(notReadySpy.count(), 1);
    QCOMPARE(rig.link.state(), VelmLink::Disconnected);
    // The peer learns of the close through the network and so a little later, unlike the link's
    // own state, which is already right when the call returns.
    QTRY_COMPARE(first->state(), QAbstractSocket::UnconnectedState);
    delete first;

    QVERIFY(rig.peer.waitForClient());
    rig.peer.send("1\nSystem>tesvar Ok:\n");
    QTRY_VERIFY(rig.link.isConnected());
    // The key line may still be on its way to the peer when the confirmation lands.
    QVERIFY(rig.peer.waitForLines(1));
    QCOMPARE(rig.peer.lines(), QList<QByteArray>({ "tesvar bravo" }));
}

// The port is passed as text and has to be a number from 1 to 65535. The message repeats the text
// as given, so even a number too large for an int appears unchanged.
void tst_VelmLink::invalidPort_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("message");

    QTest::newRow("65536") << "65536"
                           << "Invalid port [65536]";
    QTest::newRow("70000") << "70000"
                           << "Invalid port [70000]";
    QTest::newRow("-1") << "-1"
                        << "Invalid port [-1]";
    QTest::newRow("beyond int") << "99999999999"
                                << "Invalid port [99999999999]";
    // Not a port at all: no attempt, never one to port 0.
    QTest::newRow("not a number") << "abc"
                                  << "Invalid port [abc]";
    QTest::newRow("digits and letters") << "60x7"
                                        << "Invalid port [60x7]";
    QTest::newRow("0") << "0"
                       << "Invalid port [0]";
}

void tst_VelmLink::invalidPort()
{
    QFETCH(QString, port);
    QFETCH(QString, message);

    LinkRig rig;
    QSignalSpy logSpy(&rig.link, &VelmLink::log);
    QSignalSpy notReadySpy(&rig.link, &VelmLink::velmIsNotReady);
    QSignalSpy stateSpy(&rig.link, &VelmLink::stateChanged);

    rig.link.connectToHost(QStringLiteral("127.0.0.1"), port);
    QTRY_COMPARE(logSpy.count(), 1);
    // Leaves time for a late socket error or a second message, either of which would show that an
    // attempt had been made after all.
    QTest::qWait(100);
    QCOMPARE(messages(logSpy), QStringList { message });
    // The link was Disconnected and stays so. There is nothing to announce, and the log line is
    // the only sign of the refusal.
    QCOMPARE(notReadySpy.count(), 0);
    QVERIFY(stateSpy.isEmpty());
    QCOMPARE(rig.link.state(), VelmLink::Disconnected);
}

// Checks the upper bound twice: first the conversion of the text alone, then a real attempt,
// because the limit could also be applied wrongly on the way to the socket.
void tst_VelmLink::highestPortIsAccepted()
{
    QCOMPARE(VelmLink::portNumber(QStringLiteral("65535")), 65535);

    LinkRig rig;
    QSignalSpy logSpy(&rig.link, &VelmLink::log);
    QSignalSpy failedSpy(&rig.link, &VelmLink::attemptFailed);

    // A fixed port is only safe to take where nobody else can be listening.
    QTcpServer highest;
    // The order matters: listen() is reached only inside a private network namespace. If it fails
    // even there, the other branch runs.
    if (inPrivateNetns() && highest.listen(QHostAddress::LocalHost, 65535)) {
        rig.link.connectToHost(QStringLiteral("127.0.0.1"), QStringLiteral("65535"));
        QTRY_VERIFY(highest.hasPendingConnections());
        // The socket is also a child of highest. Being declared in the inner scope, it is deleted
        // first and leaves its parent, so it is not deleted twice.
        std::unique_ptr<QTcpSocket> peer(highest.nextPendingConnection());
        peer->write("0\n");
        QTRY_COMPARE(rig.link.state(), VelmLink::Connecting);
        QVERIFY(failedSpy.isEmpty());
    } else {
        // Elsewhere the attempt may meet a listener or not; either way it is made, so it ends in
        // a socket error or in silence, and never in the port's refusal.
        rig.link.connectToHost(QStringLiteral("127.0.0.1"), QStringLiteral("65535"));
        QTest::qWait(200);
        // Whatever happened, both lists have to agree: both hold the same socket error, or both
        // are empty when no error came in time.
        QCOMPARE(messages(failedSpy), messages(logSpy));
    }
    QVERIFY(!messages(logSpy).contains(QStringLiteral("Invalid port [65535]")));
}

void tst_VelmLink::failedAttemptIsReported_data()
{
    QTest::addColumn<QString>("before");

    QTest::newRow("first attempt") << "nothing";
    QTest::newRow("after a dropped link") << "dropped";
    QTest::newRow("after the user's disconnect") << "disconnect";
    QTest::newRow("after a refused handshake") << "refused";
    QTest::newRow("after a failed attempt") << "failed";
}

// Brings the link into the row's earlier history and then makes the same failing attempt each
// time, so that nothing left over from before can change how the failure is reported.
void tst_VelmLink::failedAttemptIsReported()
{
    QFETCH(QString, before);

    LinkRig rig;
    QSignalSpy notReadySpy(&rig.link, &VelmLink::velmIsNotReady);
    if (before == QLatin1String("dropped") || before == QLatin1String("disconnect")) {
        QVERIFY(rig.bringUp());
        if (before == QLatin1String("dropped"))
            rig.peer.dropClient();
        else
            rig.link.disconnectFromHost();
        QTRY_COMPARE(notReadySpy.count(), 1);
    } else if (before == QLatin1String("refused")) {
        QVERIFY(rig.open());
        // The confirmation names another node, so the link refuses it and hangs up.
        rig.peer.send("0\nSystem>someone Ok:\n");
        QTRY_COMPARE(notReadySpy.count(), 1);
    } else if (before == QLatin1String("failed")) {
        QSignalSpy failedSpy(&rig.link, &VelmLink::attemptFailed);
        rig.link.connectToHost(QStringLiteral("127.0.0.1"), QString::number(closedPort()));
        QVERIFY(failedSpy.wait(5000));
    }
    // Drops the signal that the earlier history caused, so the count of 0 checked below speaks of
    // the failing attempt alone.
    notReadySpy.clear();

    QSignalSpy logSpy(&rig.link, &VelmLink::log);
    QSignalSpy failedSpy(&rig.link, &VelmLink::attemptFailed);
    QSignalSpy stateSpy(&rig.link, &VelmLink::stateChanged);
    rig.link.connectToHost(QStringLiteral("127.0.0.1"), QString::number(closedPort()));
    // A failure is told by attemptFailed and in the log with the same text. velmIsNotReady stays
    // silent because the link did not lose anything.
    QTRY_COMPARE(failedSpy.count(), 1);
    QCOMPARE(messages(failedSpy), QStringList { QStringLiteral("Connection refused") });
    QCOMPARE(messages(logSpy), QStringList { QStringLiteral("Connection refused") });
    // No retry, and the link was not ready to begin with.
    QTest::qWait(200);
    QCOMPARE(failedSpy.count(), 1);
    QCOMPARE(notReadySpy.count(), 0);
    QVERIFY(stateSpy.isEmpty());
    QCOMPARE(rig.link.state(), VelmLink::Disconnected);

    // A later attempt works once a server is there.
    QVERIFY(rig.bringUp());
}

// A plain server that closes before its first line: the TLS hint only when its bytes or its
// silence point at a TLS port, not when it closes at once without a byte, as a full one does.
void tst_VelmLink::closedBeforeFirstLine_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("silentMs");
    QTest::addColumn<bool>("hint");

    QTest::newRow("closed at once") << QByteArray() << 0 << false;
    // Digits without a line feed are no complete line yet, but they look like a number from the
    // expected server, so TLS is not suggested.
    QTest::newRow("a number begun") << QByteArray("1234") << 0 << false;
    // The length is given because the data contains zero bytes. Without it the array would end at
    // the first of them.
    QTest::newRow("a TLS alert") << QByteArray("\x15\x03\x03\x00\x02\x02\x46", 7) << 0 << true;
    QTest::newRow("a TLS handshake record") << QByteArray("\x16\x03\x01\x00", 4) << 0 << true;
    // Waits 300 ms longer than the link's own limit, so that a slow timer cannot turn the result
    // around. The row follows the constant if that changes.
    QTest::newRow("silent past the hint's time")
        << QByteArray() << VelmLink::tlsHintAfterMs + 300 << true;
}

void tst_VelmLink::closedBeforeFirstLine()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, silentMs);
    QFETCH(bool, hint);

    LinkRig rig;
    QSignalSpy notReady(&rig.link, &VelmLink::velmIsNotReady);
    QVERIFY(rig.open());
    // The time of silence should be counted from when the link itself is waiting for the first
    // line, not from when the peer saw the connection.
    QTRY_VERIFY(rig.link.awaitingChallenge());
    if (!bytes.isEmpty())
        rig.peer.send(bytes);
    // The silence is what is tried: the server says nothing for that long.
    if (silentMs > 0)
        QTest::qWait(silentMs);
    rig.peer.dropClient();
    QTRY_VERIFY_WITH_TIMEOUT(!notReady.isEmpty(), 10000);
    const QString closed = QStringLiteral("the server closed the connection before its first line");
    // The plain sentence comes in both cases, and the hint is appended to it. Comparing the whole
    // text also catches a hint that should not be there.
    QCOMPARE(rig.link.reasonText(),
        hint ? closed + QStringLiteral("; the port may expect TLS (VELM_TLS 1)") : closed);
}

// The limit is 1048576 bytes without a line feed. Exactly that many are still accepted, and one
// more aborts the connection, whether or not the handshake is complete.
void tst_VelmLink::oversizedLine_data()
{
    QTest::addColumn<bool>("confirmed");
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("aborted");

    QTest::newRow("1 MiB, connected") << true << 1024 * 1024 << false;
    QTest::newRow("1 MiB + 1, connected") << true << 1024 * 1024 + 1 << true;
    QTest::newRow("1 MiB + 100000, connected") << true << 1024 * 1024 + 100000 << true;
    QTest::newRow("4 MiB, connected") << true << 4 * 1024 * 1024 << true;
    QTest::newRow("1 MiB + 1, before the first line") << false << 1024 * 1024 + 1 << true;
}

void tst_VelmLink::oversizedLine()
{
    QFETCH(bool, confirmed);
    QFETCH(int, size);
    QFETCH(bool, aborted);

    LinkRig rig;
    // The unconfirmed row only opens the connection, so that its bytes are the very first data the
    // link gets.
    QVERIFY(confirmed ? rig.bringUp() : rig.open());
    QSignalSpy logSpy(&rig.link, &VelmLink::log);
    QSignalSpy notReadySpy(&rig.link, &VelmLink::velmIsNotReady);

    // There is no line feed in it, so the link has to act on the amount it has collected and
    // cannot wait for the end of the line.
    rig.peer.send(QByteArray(size, 'x'));
    const QString message = QStringLiteral(
        "Line from Velm exceeds 1048576 bytes without a line feed; connection aborted");
    if (aborted) {
        QVERIFY(rig.peer.waitForDisconnect());
        // The signal comes once in the unconfirmed row as well, although that link never got
        // beyond Disconnected.
        QTRY_COMPARE(notReadySpy.count(), 1);
        QCOMPARE(messages(logSpy), QStringList { message });
        QCOMPARE(rig.link.state(), VelmLink::Disconnected);
        // This side closed it, not the server.
        QTRY_VERIFY2(rig.link.reason().endsWith(QLatin1String(
                         "the line from the server is longer than the bus allows (1048576 "
                         "bytes); closed here")),
            qPrintable(rig.link.reason()));
    } else {
        // Gives the whole MiB time to arrive. Without the wait an empty log would prove little,
        // since the data might still be on its way.
        QTest::qWait(200);
        QVERIFY(logSpy.isEmpty());
        // The long line completes and is dropped as unparsable; the link still answers.
        rig.peer.send("\nprobe>tesvar IsBusy\n");
        QVERIFY(rig.peer.waitForLines(1));
        // The answer to IsBusy shows that the reader found the start of the next line after the
        // long one. 0 is the state of a link that nobody has set busy.
        QCOMPARE(rig.peer.lines(), QList<QByteArray>({ "tesvar>probe @IsBusy 0" }));
        QVERIFY(rig.link.isConnected());
    }
}

// Each entry of the table becomes two rows, one with the echo of sent lines switched off and one
// with it on.
void tst_VelmLink::sending_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("logging");

    // What args holds depends on call. For the commands it is channel, receiver, command and
    // perhaps a value; for an event it is channel and text; for an answer it is the received line
    // and then the reply.
    struct Row
    {
        const char *tag;
        const char *call;
        QStringList args;
        QByteArray wire;
        QString line;
    };
    // An empty channel leaves out the dot and what follows, and an empty value leaves no space at
    // the end. Answers take their sender from the ask: "user>tesvar.ch2 Start" is answered by
    // tesvar.ch2, not by tesvar.
    const Row rows[] = {
        { "sendCmd", "cmd", { "", "chSelector", "GetValue" }, "tesvar>chSelector GetValue", {} },
        { "sendCmdV with channel", "cmdv", { "c1", "chSelector", "SetValue", "ch2" },
            "tesvar.c1>chSelector SetValue ch2", {} },
        { "sendCmdV empty value", "cmdv", { "", "chSelector", "SetValue", "" },
            "tesvar>chSelector SetValue", {} },
        { "sendEvent", "event", { "", "ChangedIsBusy 1" }, "tesvar>System _ChangedIsBusy 1", {} },
        { "sendEvent with channel", "event", { "c3", "Moved" }, "tesvar.c3>System _Moved", {} },
        { "sendAns", "ans", { "user.c1>tesvar IsBusy", "0" }, "tesvar>user.c1 @IsBusy 0", {} },
        { "sendAns from the addressed channel", "ans", { "user>tesvar.ch2 Start", "go" },
            "tesvar.ch2>user @Start go", {} },
        { "sendOk", "ok", { "user>tesvar.ch2 Start" }, "tesvar.ch2>user @Start Ok:", {} },
        // Every line goes out as UTF-8, so a UTF-8 reader gets the value back intact.
        { "Latin-1 value", "cmdv", { "", "n", "SetValue", QStringLiteral("caf\u00e9") },
            "tesvar>n SetValue caf\xc3\xa9", QStringLiteral("tesvar>n SetValue caf\u00e9") },
        { "value beyond Latin-1", "cmdv",
            { "", "n", "SetValue", QStringLiteral("\u30c1\u30e3\u30f3\u30cd\u30eb") },
            QStringLiteral("tesvar>n SetValue \u30c1\u30e3\u30f3\u30cd\u30eb").toUtf8(),
            QStringLiteral("tesvar>n SetValue \u30c1\u30e3\u30f3\u30cd\u30eb") },
    };
    for (const Row &r : rows) {
        // The shortcut is right for plain ASCII only. Read as Latin-1, the two bytes \xc3\xa9
        // would become two characters, so the rows with other letters state their line themselves.
        const QString line = r.line.isEmpty() ? QString::fromLatin1(r.wire) : r.line;
        for (bool logging : { false, true }) {
            QTest::addRow("%s%s", r.tag, logging ? ", logged" : "")
                << QString::fromLatin1(r.call) << r.args << r.wire << line << logging;
        }
    }
}

void tst_VelmLink::sending()
{
    QFETCH(QString, call);
    QFETCH(QStringList, args);
    QFETCH(QByteArray, wire);
    QFETCH(QString, line);
    QFETCH(bool, logging);

    LinkRig rig;
    QVERIFY(rig.bringUp());
    rig.link.setLogSendingMsg(logging);

    // The spies start after the handshake, so whatever they record was caused by the one call
    // under test.
    QSignalSpy logSpy(&rig.link, &VelmLink::log);
    QSignalSpy sentSpy(&rig.link, &VelmLink::sentLog);
    QSignalSpy askSpy(&rig.link, &VelmLink::sendingAskToVelm);
    QSignalSpy eventSpy(&rig.link, &VelmLink::sendingEventToVelm);
    QSignalSpy ansSpy(&rig.link, &VelmLink::sendingAnsToVelm);
    // Set by the branch that makes the call, and used afterwards to tell the one signal that has
    // to come from the two that must not.
    QSignalSpy *expectedSpy = nullptr;
    QString result;

    if (call == QLatin1String("cmd")) {
        result = rig.link.sendCmd(args[0], args[1], args[2]);
        expectedSpy = &askSpy;
    } else if (call == QLatin1String("cmdv")) {
        result = rig.link.sendCmdV(args[0], args[1], args[2], args[3]);
        expectedSpy = &askSpy;
    } else if (call == QLatin1String("event")) {
        result = rig.link.sendEvent(args[0], args[1]);
        expectedSpy = &eventSpy;
    } else {
        AMsg msg;
        // The ask is built from text instead of being received, with the line feed added. The
        // sending methods then take the addresses and the command from it.
        QVERIFY(msg.parse(args[0] + QLatin1Char('\n')));
        result
            = call == QLatin1String("ans") ? rig.link.sendAns(msg, args[1]) : rig.link.sendOk(msg);
        expectedSpy = &ansSpy;
    }

    QVERIFY(rig.peer.waitForLines(1));
    // Compares the raw bytes, so a doubled line feed or a carriage return fails here.
    QCOMPARE(rig.peer.received, wire + '\n');
    QCOMPARE(result, line);
    // Asks, events and answers each have a signal of their own, and a call may raise only the one
    // of its kind.
    for (QSignalSpy *spy : { &askSpy, &eventSpy, &ansSpy })
        QCOMPARE(spy->count(), spy == expectedSpy ? 1 : 0);
    QCOMPARE(expectedSpy->at(0).at(0).toString(), line);

    QCOMPARE(messages(sentSpy),
        logging ? QStringList { QStringLiteral("---- Snd ") + line } : QStringList());
    // The handshake's log stays apart from the echo of sent lines.
    QVERIFY(logSpy.isEmpty());
}

void tst_VelmLink::refusedWhileNotReady_data()
{
    QTest::addColumn<bool>("linkOpen");
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("refusal");

    // Disconnected and Connecting have to refuse alike: an open connection is not enough as long
    // as the confirmation is missing.
    for (bool open : { false, true }) {
        const char *where = open ? "Connecting" : "Disconnected";
        QTest::addRow("sendCmd, %s", where) << open << "cmd"
                                            << "Velm is not ready (tesvar>chSelector GetValue)";
        QTest::addRow("sendCmdV, %s", where)
            << open << "cmdv"
            << "Velm is not ready (tesvar.c1>chSelector SetValue ch2)";
        QTest::addRow("sendEvent, %s", where)
            << open << "event"
            << "Velm is not ready (tesvar>System _ChangedIsBusy 1)";
        QTest::addRow("sendOk, %s", where) << open << "ok"
                                           << "Velm is not ready (tesvar.ch2>user @Start Ok:)";
    }
}

void tst_VelmLink::refusedWhileNotReady()
{
    QFETCH(bool, linkOpen);
    QFETCH(QString, call);
    QFETCH(QString, refusal);

    LinkRig rig;
    // The echo is switched on so that its silence further down means something: a refused line
    // must not be shown as sent.
    rig.link.setLogSendingMsg(true);
    if (linkOpen) {
        QVERIFY(rig.open());
        rig.peer.send("0\n");
        // The key line is waited for here, so that it is certainly the first of the two lines
        // compared at the end.
        QVERIFY(rig.peer.waitForLines(1));
        QCOMPARE(rig.link.state(), VelmLink::Connecting);
    }

    QSignalSpy logSpy(&rig.link, &VelmLink::log);
    QSignalSpy sentSpy(&rig.link, &VelmLink::sentLog);
    QSignalSpy askSpy(&rig.link, &VelmLink::sendingAskToVelm);
    QSignalSpy eventSpy(&rig.link, &VelmLink::sendingEventToVelm);
    QSignalSpy ansSpy(&rig.link, &VelmLink::sendingAnsToVelm);
    QSignalSpy *spy = nullptr;
    if (call == QLatin1String("cmd")) {
        rig.link.sendCmd(QString(), QStringLiteral("chSelector"), QStringLiteral("GetValue"));
        spy = &askSpy;
    } else if (call == QLatin1String("cmdv")) {
        rig.link.sendCmdV(QStringLiteral("c1"), QStringLiteral("chSelector"),
            QStringLiteral("SetValue"), QStringLiteral("ch2"));
        spy = &askSpy;
    } else if (call == QLatin1String("event")) {
        // The event is caused by the busy state this time. The state has to change even though its
        // event cannot be sent.
        rig.link.setBusy(true);
        QVERIFY(rig.link.busy());
        spy = &eventSpy;
    } else {
        AMsg msg;
        QVERIFY(msg.parse(QStringLiteral("user>tesvar.ch2 Start\n")));
        rig.link.sendOk(msg);
        spy = &ansSpy;
    }
    // The usual sending signal carries the refusal with the unsent line in brackets, so a listener
    // for sent lines also learns about failures.
    QCOMPARE(messages(*spy), QStringList { refusal });
    // Together with the comparison above, this shows that the other two signals stayed silent.
    QCOMPARE(askSpy.count() + eventSpy.count() + ansSpy.count(), 1);
    QVERIFY(logSpy.isEmpty());
    QVERIFY(sentSpy.isEmpty());

    if (linkOpen) {
        // Nothing was queued either: after the confirmation only the new line goes out.
        rig.peer.send("System>tesvar Ok:\n");
        QTRY_VERIFY(rig.link.isConnected());
        rig.link.sendCmd(QString(), QStringLiteral("probe"), QStringLiteral("X"));
        QVERIFY(rig.peer.waitForLines(2));
        // Two lines in all, the key and the probe. A refused line that had been kept for later
        // would appear between them.
        QCOMPARE(rig.peer.lines(), QList<QByteArray>({ "tesvar alpha", "tesvar>probe X" }));
    }
}

void tst_VelmLink::receivedEncoding_data()
{
    QTest::addColumn<bool>("latin1");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("decoded");

    QTest::newRow("UTF-8") << false << QByteArray("caf\xc3\xa9") << QStringLiteral("caf\u00e9");
    // The byte \xe9 begins a longer sequence in UTF-8, which never comes. The decoder puts U+FFFD
    // in its place.
    QTest::newRow("not UTF-8") << false << QByteArray("caf\xe9") << QStringLiteral("caf\ufffd");
    QTest::newRow("UTF-8, Latin-1 mode")
        << true << QByteArray("caf\xc3\xa9") << QStringLiteral("caf\u00e9");
    // The same bytes as in the second row. Since they are not valid UTF-8, Latin-1 mode reads each
    // byte as one character and gets the accented letter.
    QTest::newRow("Latin-1, Latin-1 mode")
        << true << QByteArray("caf\xe9") << QStringLiteral("caf\u00e9");
    QTest::newRow("U+00FF, Latin-1 mode") << true << QByteArray("\xff") << QStringLiteral("\u00ff");
    // Three bytes that form valid UTF-8 remain one character, even in Latin-1 mode.
    QTest::newRow("UTF-8 beyond Latin-1, Latin-1 mode")
        << true << QByteArray("\xe3\x83\x81") << QStringLiteral("\u30c1");
}

// In Latin-1 mode a line that is not UTF-8 is read as Latin-1; UTF-8 stays UTF-8.
void tst_VelmLink::receivedEncoding()
{
    QFETCH(bool, latin1);
    QFETCH(QByteArray, value);
    QFETCH(QString, decoded);

    LinkRig rig;
    if (latin1)
        rig.link.setEncoding(VelmLink::Encoding::Latin1);
    QVERIFY(rig.bringUp());
    QSignalSpy askSpy(&rig.link, &VelmLink::anyAsk);
    QSignalSpy vlogSpy(&rig.link, &VelmLink::vlog);
    rig.peer.send("u>tesvar SetValue " + value + "\n");
    QVERIFY(askSpy.wait(5000));
    QCOMPARE(askSpy.at(0).at(0).value<AMsg>().firstParam, decoded);
    // The log shows the line as decoded, so it has to agree with the value that the listener of
    // anyAsk gets.
    QCOMPARE(messages(vlogSpy),
        QStringList { QStringLiteral("msg from velm[u>tesvar SetValue %1]").arg(decoded) });
}

void tst_VelmLink::sentEncoding_data()
{
    QTest::addColumn<bool>("latin1");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("wire");

    // These two are neighbours at the border of Latin-1: U+00FF is the last character that fits in
    // one byte, and U+0100 is the first that does not.
    const QString yuml = QStringLiteral("\u00ff");
    const QString beyond = QStringLiteral("\u0100");
    QTest::newRow("U+00FF") << false << yuml << QByteArray("\xc3\xbf");
    QTest::newRow("U+00FF, Latin-1 mode") << true << yuml << QByteArray("\xff");
    // A value that Latin-1 cannot express goes out as UTF-8 instead of losing the character, hence
    // the two bytes.
    QTest::newRow("U+0100, Latin-1 mode") << true << beyond << QByteArray("\xc4\x80");
    QTest::newRow("caf\u00e9, Latin-1 mode")
        << true << QStringLiteral("caf\u00e9") << QByteArray("caf\xe9");
}

// What goes on the wire for a value, in each mode.
void tst_VelmLink::sentEncoding()
{
    QFETCH(bool, latin1);
    QFETCH(QString, value);
    QFETCH(QByteArray, wire);

    LinkRig rig;
    if (latin1)
        rig.link.setEncoding(VelmLink::Encoding::Latin1);
    QVERIFY(rig.bringUp());
    rig.link.sendCmdV(QString(), QStringLiteral("n"), QStringLiteral("SetValue"), value);
    QVERIFY(rig.peer.waitForLines(1));
    // The raw bytes are compared, because decoding them first would hide which encoding was used.
    QCOMPARE(rig.peer.received, "tesvar>n SetValue " + wire + '\n');
}

void tst_VelmLink::listenerRestartsMidBatch()
{
    LinkRig rig;
    QSignalSpy readySpy(&rig.link, &VelmLink::velmIsReady);
    // The second connection logs its key as well. Without this flag the listener would restart the
    // link again each time.
    bool restarted = false;
    connect(&rig.link, &VelmLink::log, this, [&](const QString &msg) {
        if (!restarted && msg.startsWith(QLatin1String("sending key"))) {
            restarted = true;
            // This runs inside the link's own signal, while it is still working through the
            // received batch. The new attempt therefore replaces the connection underneath the
            // reading code.
            rig.start();
        }
    });

    QVERIFY(rig.open());
    QTcpSocket *first = rig.peer.client;
    rig.peer.client = nullptr;
    // Written to the socket directly, since the peer no longer points to it. One write keeps the
    // three lines together, so the confirmation is already waiting when the listener restarts the
    // link.
    first->write("0\nSystem>tesvar Ok:\nprobe>tesvar IsBusy\n");
    first->flush();

    // The rest of the batch belonged to the dropped connection and is not handed on.
    QVERIFY(rig.peer.waitForClient());
    QTRY_COMPARE(first->state(), QAbstractSocket::UnconnectedState);
    // Had the old batch gone on, its confirmation would have made the new connection ready before
    // its server had said a word.
    QCOMPARE(readySpy.count(), 0);
    QCOMPARE(rig.link.state(), VelmLink::Disconnected);
    delete first;

    // A fresh handshake has to work from the start, with nothing of the old connection's lines or
    // state left. 1 selects bravo, where the old connection was given 0.
    rig.peer.send("1\nSystem>tesvar Ok:\n");
    QTRY_VERIFY(rig.link.isConnected());
    // The key line may still be on its way to the peer when the confirmation lands.
    QVERIFY(rig.peer.waitForLines(1));
    QCOMPARE(rig.peer.lines(), QList<QByteArray>({ "tesvar bravo" }));
}

// The trigger names the signal whose listener deletes the link, and sent is what the peer must
// have received by then. Lines of the batch after that point must have no effect.
void tst_VelmLink::listenerDeletesLinkMidBatch_data()
{
    QTest::addColumn<QString>("trigger");
    QTest::addColumn<QByteArray>("batch");
    QTest::addColumn<QList<QByteArray>>("sent");

    const QByteArray batch = "0\nSystem>tesvar Ok:\nprobe>tesvar Other\nprobe>tesvar IsBusy\n"
                             "probe>tesvar Hello\n";
    const QList<QByteArray> key { "tesvar alpha" };
    QTest::newRow("vlog") << "vlog" << batch << QList<QByteArray>();
    QTest::newRow("log opening") << "log:opening key file" << batch << QList<QByteArray>();
    // Nothing is expected on the wire, since this message is logged before the key line is
    // written.
    QTest::newRow("log sending key") << "log:sending key" << batch << QList<QByteArray>();
    QTest::newRow("stateChanged to Connected") << "stateChanged" << batch << key;
    QTest::newRow("velmIsReady") << "velmIsReady" << batch << key;
    QTest::newRow("log connected") << "log:Connected To Velm" << batch << key;
    // The first ask of the batch deletes the link, so the IsBusy further on is never answered.
    QTest::newRow("anyAsk") << "anyAsk" << batch << key;
    // The answer has been written before its signal is raised, so the peer still gets it although
    // the listener deletes the link. "Hello" comes after that and is not handled.
    QTest::newRow("sendingAnsToVelm")
        << "sendingAnsToVelm" << batch << (key + QList<QByteArray> { "tesvar>probe @IsBusy 0" });
    // The word "refused" is no confirmation, so the link hangs up and raises the signal. The ask
    // behind it must not be answered.
    QTest::newRow("velmIsNotReady after refusal")
        << "velmIsNotReady" << QByteArray("0\nrefused\nprobe>tesvar IsBusy\n") << key;
}

void tst_VelmLink::listenerDeletesLinkMidBatch()
{
    QFETCH(QString, trigger);
    QFETCH(QByteArray, batch);
    QFETCH(QList<QByteArray>, sent);

    QVERIFY(writeTextFile(QStringLiteral("tesvar.key"), threeKeys()));
    LinePeer peer;
    // Allocated by itself so that a listener can delete it. The QPointer becomes null at that
    // moment, which the test waits for further down.
    QPointer<VelmLink> link = new VelmLink;
    link->setNodeName(QStringLiteral("tesvar"));
    link->setKeyFile(QStringLiteral("tesvar.key"));
    auto kill = [&link] { delete link.data(); };
    // Each trigger is tied to its signal. Those that start with "log:" reach the last branch,
    // where the four characters are cut off and the rest has to begin the logged text.
    if (trigger == QLatin1String("vlog"))
        connect(link, &VelmLink::vlog, this, kill);
    else if (trigger == QLatin1String("stateChanged"))
        connect(link, &VelmLink::stateChanged, this, [&link](int state) {
            if (state == VelmLink::Connected)
                delete link.data();
        });
    else if (trigger == QLatin1String("velmIsReady"))
        connect(link, &VelmLink::velmIsReady, this, kill);
    else if (trigger == QLatin1String("velmIsNotReady"))
        connect(link, &VelmLink::velmIsNotReady, this, kill);
    else if (trigger == QLatin1String("anyAsk"))
        connect(link, &VelmLink::anyAsk, this, kill);
    else if (trigger == QLatin1String("sendingAnsToVelm"))
        connect(link, &VelmLink::sendingAnsToVelm, this, kill);
    else
        connect(link, &VelmLink::log, this, [&link, prefix = trigger.mid(4)](const QString &msg) {
            if (msg.startsWith(prefix))
                delete link.data();
        });

    // Taken now, because it cannot be looked up once the link is gone. It also shows that the
    // socket exists before the first attempt.
    const QPointer<QTcpSocket> socket = link->findChild<QTcpSocket *>();
    QVERIFY(socket);
    startLink(*link, peer);
    QVERIFY(peer.waitForClient());
    peer.send(batch);
    QTRY_VERIFY(link.isNull());
    // Deleting the link has to close the connection too, and what was already written should still
    // arrive, as the next comparison checks.
    QVERIFY(peer.waitForDisconnect());
    QCOMPARE(peer.lines(), sent);
    // Deleted from inside one of its own signals, the socket goes once that signal is over.
    QTRY_VERIFY(socket.isNull());
}

void tst_VelmLink::destructorClosesConfirmedLink()
{
    QVERIFY(writeTextFile(QStringLiteral("tesvar.key"), threeKeys()));
    LinePeer peer;
    auto link = std::make_unique<VelmLink>();
    link->setNodeName(QStringLiteral("tesvar"));
    link->setKeyFile(QStringLiteral("tesvar.key"));
    // The link must be confirmed first, or the command below would be refused and not written.
    QVERIFY(bringUpLink(*link, peer));
    // A line written in the same turn still reaches the peer before the close.
    link->sendCmd(QString(), QStringLiteral("probe"), QStringLiteral("Bye"));
    const QPointer<QTcpSocket> socket = link->findChild<QTcpSocket *>();
    QVERIFY(socket);
    // The event loop has not run since the command was given, so the destructor has to see to it
    // that the waiting bytes are sent.
    link.reset();
    // The socket goes with the link, not later: after the event loop nothing would delete it.
    QVERIFY(socket.isNull());
    QVERIFY(peer.waitForDisconnect());
    // Adds what the peer's socket still holds unread after the close, so that the comparison
    // covers everything that arrived.
    peer.received += peer.client->readAll();
    QCOMPARE(peer.received, QByteArray("tesvar>probe Bye\n"));
}

// Where the link connects is a pair of properties, told when they change, so that whatever
// shows them needs no panel; an attempt sets them too.
void tst_VelmLink::hostAndPortProperties()
{
    VelmLink link;
    QSignalSpy host(&link, &VelmLink::hostChanged);
    QSignalSpy port(&link, &VelmLink::portChanged);
    // Set by name through Qt's property system here, while the port uses its setter. Both ways
    // have to raise the change signal.
    QVERIFY(link.setProperty("host", QStringLiteral("bus.example")));
    link.setPort(QStringLiteral("6057"));
    // The same value again is no change, so the port's count stays at 1.
    link.setPort(QStringLiteral("6057"));
    QCOMPARE(link.host(), QStringLiteral("bus.example"));
    QCOMPARE(link.property("port").toString(), QStringLiteral("6057"));
    QCOMPARE(host.size(), 1);
    QCOMPARE(port.size(), 1);
    // Port 0 is no server's: no socket, but the property says what was asked for.
    link.connectToHost(QStringLiteral("127.0.0.1"), QStringLiteral("0"));
    QCOMPARE(link.host(), QStringLiteral("127.0.0.1"));
    QCOMPARE(link.port(), QStringLiteral("0"));
    // The attempt replaced bus.example with another host, which is the second change, even though
    // the port ended the attempt.
    QCOMPARE(host.size(), 2);
    QCOMPARE(port.last().at(0).toString(), QStringLiteral("0"));
    QCOMPARE(link.state(), VelmLink::Disconnected);
}

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(tst_VelmLink)
#include "tst_velmlink.moc"
