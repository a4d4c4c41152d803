// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "linkfixture.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

// Received lines after the handshake: built-in answers and the signals for everything else.
class tst_Dispatch : public QObject
{
    Q_OBJECT

public:
    explicit tst_Dispatch(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

private slots:
    // Qt Test runs init() before each test function and each data row, and cleanup() after it, so
    // a row never sees the busy flag, name or received lines that another row left behind.
    void init();
    void cleanup();

    void dispatch_data();
    void dispatch();
    void helloUsesCurrentName();
    void helloBytes_data();
    void helloBytes();
    void answerSignals();
    void answerAtTheBound_data();
    void answerAtTheBound();
    void invalidUtf8();
    void echo_data();
    void echo();
    void busyFlag();
    void setBusyWhileDisconnected();
    void answerFromListener();
    void burstKeepsOrder();

private:
    // Sends a probe and waits for its answer: everything the client wrote before is in.
    bool roundTrip();

    // Declared before rig, so that implicit destruction also ends the rig first, the order
    // cleanup() follows.
    std::unique_ptr<ScratchDir> dir;
    std::unique_ptr<LinkRig> rig;
    // peer and link point into rig and own nothing; they are valid only between init() and
    // cleanup().
    LinePeer *peer = nullptr;
    VelmLink *link = nullptr;
};

// The probe's answer while the link is not busy. A test that sets the flag has to spell out the
// line ending in 1 instead, as busyFlag() does.
static const char probeAnswer[] = "tesvar>probe @IsBusy 0";

void tst_Dispatch::init()
{
    dir = std::make_unique<ScratchDir>();
    QVERIFY(dir->isValid());
    rig = std::make_unique<LinkRig>("k0\n");
    peer = &rig->peer;
    link = &rig->link;
    // If this fails, Qt Test does not run the test function, so the tests can take a finished
    // handshake for granted.
    QVERIFY(rig->bringUp());
}

void tst_Dispatch::cleanup()
{
    // The pointers are cleared before the object they point into goes away.
    peer = nullptr;
    link = nullptr;
    rig.reset();
    dir.reset();
}

// Relies on lines being answered in the order they arrive: once the probe's answer is the last
// line, any answer to an earlier line is already in the list. False after five seconds without it.
bool tst_Dispatch::roundTrip()
{
    peer->send("probe>tesvar IsBusy\n");
    return QTest::qWaitFor(
        [this] {
            const QList<QByteArray> lines = peer->lines();
            // Only the last line counts, and the digit is left out of the prefix so that it
            // matches in either busy state. A probe answer left over from an earlier call would
            // match at once, so clear the received bytes before calling this twice in one test.
            return !lines.isEmpty() && lines.constLast().startsWith("tesvar>probe @IsBusy ");
        },
        5000);
}

void tst_Dispatch::dispatch_data()
{
    QTest::addColumn<QByteArray>("received");
    QTest::addColumn<QByteArray>("reply"); // empty: no answer
    QTest::addColumn<QString>("signal"); // empty: no signal
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("firstParam");

    const QString none;
    // Filler for rows that expect no signal: dispatch() fetches id, kind and firstParam only when
    // the signal column is not empty.
    const int unknown = CmdTable::Unknown;
    const int notParsed = AMsg::NotParsed;
    // Built-in answers: the record is not handed on, so only the reply is seen.
    auto answered = [&](const char *tag, const QByteArray &received, const QByteArray &reply) {
        QTest::newRow(tag) << received << reply << none << unknown << notParsed << none;
    };
    // The answer swaps the two addresses with their channels: user.c1>tesvar.c2 comes back as
    // tesvar.c2>user.c1.
    answered("Hello with channels", "user.c1>tesvar.c2 Hello",
        "tesvar.c2>user.c1 @Hello Hello! I am tesvar. Nice to meet you!");
    answered("Hello ignores parameters", "user>tesvar Hello there friend",
        "tesvar>user @Hello Hello! I am tesvar. Nice to meet you!");
    answered("IsBusy", "user>tesvar IsBusy", "tesvar>user @IsBusy 0");
    // The command word alone selects a built-in answer. With the @ of an answer or the _ of an
    // event in front, IsBusy is still answered and not handed on.
    answered("IsBusy as an answer", "user>tesvar @IsBusy", "tesvar>user @IsBusy 0");
    answered("IsBusy as an event", "user>tesvar _IsBusy 1", "tesvar>user @IsBusy 0");
    answered("IsBusy with CRLF", "user>tesvar IsBusy\r", "tesvar>user @IsBusy 0");
    answered("Hello as an answer", "user>tesvar @Hello",
        "tesvar>user @Hello Hello! I am tesvar. Nice to meet you!");
    // The two ends differ for an empty channel: the addressed node loses its trailing dot in the
    // answer, while the sender in the next row keeps it.
    answered("to a node with an empty channel", "user>tesvar. IsBusy", "tesvar>user @IsBusy 0");
    answered("from a node with an empty channel", "user.>tesvar IsBusy", "tesvar>user. @IsBusy 0");
    answered("to a channel with dots", "user>tesvar.a.b IsBusy", "tesvar.a.b>user @IsBusy 0");
    // An empty addressee is still answered, and the answer then has an empty sender.
    answered("to nobody", "user> IsBusy", ">user @IsBusy 0");
    answered("white space around", " \tuser>tesvar\t\vIsBusy  x ", "tesvar>user @IsBusy 0");
    // A carriage return is dropped, not taken as a separator: Is\rBusy is read as the one word
    // IsBusy.
    answered("line end inside the word", "user>tesvar Is\rBusy", "tesvar>user @IsBusy 0");
    answered("quote among the parameters", "user>tesvar IsBusy \"a b\"", "tesvar>user @IsBusy 0");
    answered("not ASCII", "\xc3\xbcser>tesvar.\xe2\x9c\x93 IsBusy",
        "tesvar.\xe2\x9c\x93>\xc3\xbcser @IsBusy 0");
    answered("controls that are no space", "u\x01>tesvar IsBusy", "tesvar>u\x01 @IsBusy 0");
    answered("Help", "user>tesvar Help", "tesvar>user @Help Commands : Hello Help IsBusy GetValue");
    answered("Help Hello", "user>tesvar Help Hello", "tesvar>user @Help : Answer greeting message");
    answered("Help Help", "user>tesvar Help Help", "tesvar>user @Help : Show help message");
    answered(
        "Help IsBusy", "user>tesvar Help IsBusy", "tesvar>user @Help : Answer if Dorlan is busy");
    // GetValue is a known command without a help text, so the answer ends after the colon and
    // space. An unknown topic gets the Er: form of the next row.
    answered("Help GetValue", "user>tesvar Help GetValue", "tesvar>user @Help : ");
    answered("Help Foo", "user>tesvar Help Foo", "tesvar>user @Help Er: Command [Foo] not found.");
    answered("Help hello is case-sensitive", "user>tesvar Help hello",
        "tesvar>user @Help Er: Command [hello] not found.");
    answered("Help Hello IsBusy", "user>tesvar Help Hello IsBusy",
        "tesvar>user @Help : Answer greeting message");
    // The space makes the difference: plain Help has no parameter and lists the commands, whereas
    // Help with a space after it has one empty parameter, which is looked up as a topic and not
    // found.
    answered("Help with trailing space", "user>tesvar Help ",
        "tesvar>user @Help Er: Command [] not found.");
    // The quotes are taken off before the topic is looked up.
    answered("Help quoted", "user>tesvar Help \"IsBusy\"",
        "tesvar>user @Help : Answer if Dorlan is busy");

    // Everything else goes to the signal of its kind, with the id the table gives.
    auto handedOn = [&](const char *tag, const QByteArray &received, const char *signal, int id,
                        int kind, const char *firstParam) {
        QTest::newRow(tag) << received << QByteArray() << QString::fromLatin1(signal) << id << kind
                           << QString::fromLatin1(firstParam);
    };
    handedOn(
        "hello in lower case", "user>tesvar hello", "anyAsk", CmdTable::Unknown, AMsg::Ask, "");
    // Being in the command table does not mean being answered: GetValue has its own id but goes to
    // the listeners like an unknown word.
    handedOn("GetValue ask", "user>tesvar GetValue", "anyAsk", CmdTable::GetValue, AMsg::Ask, "");
    handedOn(
        "unknown ask", "user>tesvar.c1 Start now", "anyAsk", CmdTable::Unknown, AMsg::Ask, "now");
    handedOn("GetValue answer", "chSelector>tesvar @GetValue ch2", "anyAns", CmdTable::GetValue,
        AMsg::Answer, "ch2");
    handedOn("SetValue answer", "chSelector>tesvar @SetValue ch2", "anyAns", CmdTable::Unknown,
        AMsg::Answer, "ch2");
    // The addressee is no filter: a line to System, with tesvar as its sender, is handed on too.
    handedOn(
        "event", "tesvar>System _ChangedIsBusy 1", "anyEvent", CmdTable::Unknown, AMsg::Event, "1");
    // White space after the address is enough to make a message, here an ask with an empty word.
    // Without it, as in the first dropped row, there is no message.
    handedOn("empty word after white space", "user>tesvar  ", "anyAsk", CmdTable::Unknown,
        AMsg::Ask, "");

    // Not a message: dropped without a trace.
    auto dropped = [&](const char *tag, const QByteArray &received) {
        QTest::newRow(tag) << received << QByteArray() << none << unknown << notParsed << none;
    };
    dropped("no command word", "user>tesvar");
    dropped("no > in address", "user tesvar Help");
    dropped("empty line", QByteArray());
    dropped("white space only", " \t ");
    // These bytes are U+3000. It does not separate the address from the word, although the echo
    // treats it as white space, as the wide spaces row of echo_data() shows.
    dropped("only a wide space before the word", "user>tesvar\xe3\x80\x80IsBusy");
}

void tst_Dispatch::dispatch()
{
    QFETCH(QByteArray, received);
    QFETCH(QByteArray, reply);
    QFETCH(QString, signal);

    // The spies are attached after the handshake in init(), so they count nothing but the received
    // line and the probe.
    QSignalSpy askSpy(link, &VelmLink::anyAsk);
    QSignalSpy eventSpy(link, &VelmLink::anyEvent);
    QSignalSpy ansSpy(link, &VelmLink::anyAns);
    QSignalSpy logSpy(link, &VelmLink::log);
    QSignalSpy vlogSpy(link, &VelmLink::vlog);

    // The line feed is added here, so rows leave it out; a row ending in \r therefore arrives with
    // CRLF.
    peer->send(received + '\n');
    QVERIFY(roundTrip());

    QList<QByteArray> expected;
    if (!reply.isEmpty())
        expected << reply;
    expected << QByteArray(probeAnswer);
    // Comparing the whole list also proves silence: for a row without a reply, the probe's answer
    // must be the only line.
    QCOMPARE(peer->lines(), expected);

    QCOMPARE(askSpy.count(), signal == QLatin1String("anyAsk") ? 1 : 0);
    QCOMPARE(eventSpy.count(), signal == QLatin1String("anyEvent") ? 1 : 0);
    QCOMPARE(ansSpy.count(), signal == QLatin1String("anyAns") ? 1 : 0);
    QVERIFY(logSpy.isEmpty());
    // Every line is echoed, handled or not: the line and the probe.
    QCOMPARE(vlogSpy.count(), 2);

    if (!signal.isEmpty()) {
        QSignalSpy &spy = signal == QLatin1String("anyAsk")
            ? askSpy
            : (signal == QLatin1String("anyEvent") ? eventSpy : ansSpy);
        // Index 0 exists, because the counts compared above have already ended the test if the
        // signal did not come.
        const AMsg msg = spy.at(0).at(0).value<AMsg>();
        QVERIFY(msg.valid);
        QTEST(int(msg.id), "id");
        QTEST(int(msg.kind), "kind");
        QTEST(msg.firstParam, "firstParam");
        // The record keeps the line as it was received, including the two trailing spaces of the
        // empty word row, unlike the simplified text in the echo.
        QCOMPARE(msg.line, QString::fromUtf8(received));
    }
}

void tst_Dispatch::helloUsesCurrentName()
{
    link->setNodeName(QStringLiteral("renamed"));
    peer->send("user>tesvar Hello\n");
    QVERIFY(peer->waitForLines(1));
    // The greeting names the link's current name; the answer still comes from the addressed node.
    QCOMPARE(peer->lines(),
        QList<QByteArray>({ "tesvar>user @Hello Hello! I am renamed. Nice to meet you!" }));
}

void tst_Dispatch::helloBytes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("latin1");
    QTest::addColumn<QByteArray>("wire");

    const QByteArray head = "tesvar>user @Hello Hello! I am ";
    const QByteArray tail = ". Nice to meet you!";
    QTest::newRow("UTF-8") << QStringLiteral("Zo\u00eb") << false << head + "Zo\xc3\xab" + tail;
    QTest::newRow("Latin-1") << QStringLiteral("Zo\u00eb") << true << head + "Zo\xeb" + tail;
    QTest::newRow("Latin-1, a name that does not fit")
        << QStringLiteral("Zo\u00eb\u2713") << true << head + "Zo\xc3\xab\xe2\x9c\x93" + tail;
}

// The greeting follows the node's name and encoding from one ask to the next.
void tst_Dispatch::helloBytes()
{
    QFETCH(QString, name);
    QFETCH(bool, latin1);
    QFETCH(QByteArray, wire);
    // An answer is made with the old name and encoding first, so a greeting kept from that ask
    // would show up in the second line, the one compared.
    peer->send("user>tesvar Hello\n");
    QVERIFY(peer->waitForLines(1));
    link->setNodeName(name);
    link->setEncoding(latin1 ? VelmLink::Encoding::Latin1 : VelmLink::Encoding::Utf8);
    peer->send("user>tesvar Hello\n");
    QVERIFY(peer->waitForLines(2));
    QCOMPARE(peer->lines().at(1), wire);
}

// A built-in answer is told as every other sent line, while someone listens.
void tst_Dispatch::answerSignals()
{
    link->setLogSendingMsg(true);
    QSignalSpy sentSpy(link, &VelmLink::sentLog);
    QSignalSpy ansSpy(link, &VelmLink::sendingAnsToVelm);
    link->setNodeName(QStringLiteral("Zo\u00eb"));
    peer->send("user.c1>tesvar.c2 Hello\nuser>tesvar Help\n");
    QVERIFY(roundTrip());
    // The probe is answered by the link as well, so its answer is the third line told.
    const QStringList lines
        = { QStringLiteral("tesvar.c2>user.c1 @Hello Hello! I am Zo\u00eb. Nice to meet you!"),
              QStringLiteral("tesvar>user @Help Commands : Hello Help IsBusy GetValue"),
              QString::fromLatin1(probeAnswer) };
    QCOMPARE(messages(ansSpy), lines);
    QStringList logged;
    for (const QString &line : lines)
        logged << QStringLiteral("---- Snd ") + line;
    QCOMPARE(messages(sentSpy), logged);
}

void tst_Dispatch::answerAtTheBound_data()
{
    QTest::addColumn<QByteArray>("received");
    QTest::addColumn<QByteArray>("reply");

    // A greeting longer than the refusal, so that the refusal fits where the greeting does not.
    const QByteArray name = "a-node-with-a-long-name";
    const QByteArray greeting = " @Hello Hello! I am " + name + ". Nice to meet you!";
    const qsizetype fromAtEdge = busLineBound - 7 - greeting.size();
    for (const qsizetype past : { 0, 1 }) {
        const QByteArray from(fromAtEdge + past, 'u');
        const QByteArray reply = "tesvar>" + from
            + (past ? QByteArray(" @Hello Er: the answer does not fit in a line") : greeting);
        QTest::addRow("Hello, %s", past ? "one byte past" : "at the edge")
            << QByteArray(from + ">tesvar Hello") << reply;
    }

    // The unknown topic repeated in the refusal is cut with an ellipsis to fit.
    const QByteArray head = "tesvar>user @Help Er: Command [";
    const QByteArray tail = "] not found.";
    const qsizetype topicAtEdge = busLineBound - head.size() - tail.size();
    QTest::newRow("Help topic at the edge") << "user>tesvar Help " + QByteArray(topicAtEdge, 't')
                                            << head + QByteArray(topicAtEdge, 't') + tail;
    // The ellipsis takes three bytes in UTF-8, so three fewer letters than at the edge remain and
    // the reply is again exactly as long as the bound.
    QTest::newRow("Help topic one byte past")
        << "user>tesvar Help " + QByteArray(topicAtEdge + 1, 't')
        << head + QByteArray(topicAtEdge - 3, 't') + "\xe2\x80\xa6" + tail;
}

// Answers whose line would pass the bound: the greeting gives way to a short refusal, Help's
// topic is cut; at the edge itself both go out whole, the line exactly as long as the bound.
void tst_Dispatch::answerAtTheBound()
{
    QFETCH(QByteArray, received);
    QFETCH(QByteArray, reply);
    // The received line has to be within the bound itself, so that only the length of the answer
    // is under test.
    QVERIFY(received.size() <= busLineBound);
    QVERIFY(reply.size() <= busLineBound);
    // Must be the name used in answerAtTheBound_data(), since the sender's length there is worked
    // out from it.
    link->setNodeName(QStringLiteral("a-node-with-a-long-name"));
    QSignalSpy logSpy(link, &VelmLink::log);
    peer->send(received + '\n');
    QVERIFY(roundTrip());
    const QList<QByteArray> lines = peer->lines();
    QCOMPARE(lines.size(), 2);
    // A wrong length is reported as two numbers; the contents go through QVERIFY, which does not
    // print the long lines.
    QCOMPARE(lines.at(0).size(), reply.size());
    QVERIFY(lines.at(0) == reply);
    QVERIFY(logSpy.isEmpty());
}

void tst_Dispatch::invalidUtf8()
{
    QSignalSpy askSpy(link, &VelmLink::anyAsk);
    QSignalSpy vlogSpy(link, &VelmLink::vlog);
    // Put is no built-in command, so the line reaches anyAsk. Each of the two undecodable bytes
    // becomes one U+FFFD, and the text after them is decoded as usual.
    peer->send("user>tesvar Put \xff\xfe ok \xc3\xa9\n");
    QTRY_COMPARE(askSpy.count(), 1);
    const AMsg msg = askSpy.at(0).at(0).value<AMsg>();
    QCOMPARE(msg.params,
        QStringList(
            { QStringLiteral("\ufffd\ufffd"), QStringLiteral("ok"), QStringLiteral("\u00e9") }));
    // Read without another wait, so the echo has to be out by the time the wait for the ask ends.
    QCOMPARE(vlogSpy.at(0).at(0).toString(),
        QStringLiteral("msg from velm[user>tesvar Put \ufffd\ufffd ok \u00e9]"));
}

void tst_Dispatch::echo_data()
{
    QTest::addColumn<QByteArray>("received");
    QTest::addColumn<QString>("echoed");

    // These rows carry their own line feed, because echo() sends them unchanged.
    QTest::newRow("plain") << QByteArray("user>tesvar Put a b\n")
                           << QStringLiteral("msg from velm[user>tesvar Put a b]");
    QTest::newRow("carriage return") << QByteArray("user>tesvar Put a\r\n")
                                     << QStringLiteral("msg from velm[user>tesvar Put a]");
    QTest::newRow("runs, tabs and ends") << QByteArray("  user>tesvar\tPut  a \v b \n")
                                         << QStringLiteral("msg from velm[user>tesvar Put a b]");
    QTest::newRow("wide spaces") << QByteArray("user>tesvar Put\u3000a\u00a0\n")
                                 << QStringLiteral("msg from velm[user>tesvar Put a]");
    QTest::newRow("controls that are no space stay") << QByteArray(
        "user>tesvar Put \x1c\x1f\n") << QStringLiteral("msg from velm[user>tesvar Put \x1c\x1f]");
}

// Each received line is echoed with its white space simplified.
void tst_Dispatch::echo()
{
    QFETCH(QByteArray, received);
    QSignalSpy vlogSpy(link, &VelmLink::vlog);
    peer->send(received);
    QTRY_COMPARE(vlogSpy.count(), 1);
    QTEST(vlogSpy.at(0).at(0).toString(), "echoed");
}

void tst_Dispatch::busyFlag()
{
    QSignalSpy eventSpy(link, &VelmLink::sendingEventToVelm);
    QVERIFY(!link->busy());

    link->setBusy(true);
    QVERIFY(link->busy());
    link->setBusy(true); // no change, no event
    // A second event would have been written ahead of the probe's answer, so the exact list below
    // shows that the repeated call sent nothing.
    QVERIFY(roundTrip());
    QCOMPARE(peer->lines(),
        QList<QByteArray>({ "tesvar>System _ChangedIsBusy 1", "tesvar>probe @IsBusy 1" }));
    QCOMPARE(eventSpy.count(), 1);

    // Without this the first probe's answer would still be the last line, and the next roundTrip()
    // could return before anything new had arrived.
    peer->received.clear();
    link->setBusy(false);
    QVERIFY(!link->busy());
    link->setBusy(false);
    QVERIFY(roundTrip());
    QCOMPARE(peer->lines(),
        QList<QByteArray>({ "tesvar>System _ChangedIsBusy 0", QByteArray(probeAnswer) }));
    // The spy counts over both halves of the test: one event for each real change.
    QCOMPARE(eventSpy.count(), 2);
    QCOMPARE(eventSpy.at(1).at(0).toString(), QStringLiteral("tesvar>System _ChangedIsBusy 0"));
}

void tst_Dispatch::setBusyWhileDisconnected()
{
    VelmLink idle;
    idle.setNodeName(QStringLiteral("idle"));
    QSignalSpy eventSpy(&idle, &VelmLink::sendingEventToVelm);
    // Without a connection the flag changes all the same. The signal is still emitted, but its
    // text wraps the line in a notice that Velm is not ready, where busyFlag() sees the bare line.
    idle.setBusy(true);
    QVERIFY(idle.busy());
    QCOMPARE(eventSpy.count(), 1);
    QCOMPARE(eventSpy.at(0).at(0).toString(),
        QStringLiteral("Velm is not ready (idle>System _ChangedIsBusy 1)"));
}

void tst_Dispatch::answerFromListener()
{
    // A listener answers inside the emitting call, before the next line is handled.
    connect(link, &VelmLink::anyAsk, link, &VelmLink::sendOk);
    // Both asks go out in one write, so the second can already be waiting while the listener
    // answers the first. Its answer must still come second.
    peer->send("user>tesvar.ch2 Start\nuser>tesvar IsBusy\n");
    QVERIFY(peer->waitForLines(2));
    QCOMPARE(peer->lines(),
        QList<QByteArray>({ "tesvar.ch2>user @Start Ok:", "tesvar>user @IsBusy 0" }));
}

void tst_Dispatch::burstKeepsOrder()
{
    const int count = 5000;
    QSignalSpy askSpy(link, &VelmLink::anyAsk);
    QByteArray burst;
    for (int i = 0; i < count; ++i) {
        burst += "user>tesvar Step " + QByteArray::number(i) + '\n';
        // An IsBusy follows steps 0, 10, 20 up to 4990, which makes 500 answers, the count / 10
        // awaited below. Their parameter is ignored, so the answers all look alike and order is
        // checked on the asks.
        if (i % 10 == 0)
            burst += "user>tesvar IsBusy " + QByteArray::number(i) + '\n';
    }
    peer->send(burst);
    QVERIFY(peer->waitForLines(count / 10, 10000));
    // Steps 4991 to 4999 come after the last IsBusy, so having all the answers does not mean that
    // all the asks have been handed on.
    QTRY_COMPARE(askSpy.count(), count);
    for (int i = 0; i < count; ++i)
        QCOMPARE(askSpy.at(i).at(0).value<AMsg>().firstParam, QString::number(i));
    // The wait above was for enough lines; by now the whole burst has been handled, and a surplus
    // answer would show.
    QCOMPARE(peer->lines().size(), count / 10);
    QVERIFY(link->isConnected());
}

QTEST_GUILESS_MAIN(tst_Dispatch)
#include "tst_dispatch.moc"
