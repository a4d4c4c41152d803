// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "ctlrun.h"
#include "linepeer.h"
#include "netnstest.h"
#include "patternmatch.h"
#include "rawnode.h"
#include "refusingport.h"
#include "selectornode.h"
#include "unusablelinks.h"
#include "velmserver.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <csignal>

// The built tesvarctl against the stand-in server and the selector's node, in this process:
// its exit statuses, what it prints and what it sends. The whole test runs in a private
// network namespace, since tesvarctl probes the network, as the window does, beside a host file.
class tst_Tesvarctl : public QObject
{
    Q_OBJECT

public:
    explicit tst_Tesvarctl(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

private slots:
    // Qt Test runs the private slots by name: initTestCase once before the tests, init before each
    // test function and again before each of its rows, and a slot ending in _data fills the table
    // that its namesake reads with QFETCH.
    void initTestCase();
    void init();
    void statuses_data();
    void statuses();
    void rawSelector_data();
    void rawSelector();
    void hostileOutput_data();
    void hostileOutput();
    void notUtf8Refused();
    void lineTooLongClosedHere();
    void json_data();
    void json();
    void watchCount_data();
    void watchCount();
    void watchFindsByCheck_data();
    void watchFindsByCheck();
    void askLine_data();
    void askLine();
    void nothingSent_data();
    void nothingSent();
    void refusedPortAtOnce();
    void closedPipe_data();
    void closedPipe();
    void interrupted();
    void reconnects();
    void unusableLink_data();
    void unusableLink();

private:
    // Files are named relative to the temporary directory, the one whose path the tests also hand
    // to runCtl and prepareCtl, so a file written through here as config.cfg is the one a run
    // names with -c config.cfg.
    QString path(const char *name) const { return dir.filePath(QLatin1String(name)); }
    // Returns false when the file could not be written, so callers wrap it in QVERIFY.
    bool writeConfig(const char *name, const QByteArray &extra);

    // Declared first, hence destroyed last: members go in reverse order, so the server and nodes
    // below are gone before the directory with their key files is removed.
    QTemporaryDir dir;
    // Shared by the tests and up from initTestCase to the end. A name can be on it once at a time,
    // which the row "name taken" relies on and which makes each run of tesvarctl have to leave the
    // bus before the next.
    VelmServer server;
    // Also shared, and its value outlasts a test, so init() puts it back before each row. It
    // refuses ch4 and leaves off unanswered throughout, as set in initTestCase.
    SelectorNode selector;
    // Logged in as "silent": takes asks and never answers.
    RawNode silent;
    // A port that takes the connection and never speaks, as a TLS port does to a plain node.
    QTcpServer mute;
    // A port that takes the connection and closes it at once, as a full server does.
    QTcpServer shut;
};

namespace {

// One set of keys for all the nodes. The key files are these joined by line feeds, and
// RawNode::login takes the same list, so a raw node and a node with a key file pass the same
// server check.
QList<QByteArray> keys() { return { "k-one", "k-two", "k-three" }; }

// Each line gives label, value, column and row: Studio-B is value ch2 at column 1, row 0, as
// json() expects. The order counts, since list prints in it. Twin is there twice on purpose, to
// have a label that does not settle on one value, and labels with spaces are quoted.
const char channels[] = "CH \"Studio A\" ch1 0 0\n"
                        "CH Studio-B ch2 1 0\n"
                        "CH Lobby ch3 2 0\n"
                        "CH \"Roof camera\" ch4 0 1\n"
                        "CH Off off 1 1\n"
                        "CH Twin t1 2 1\n"
                        "CH Twin t2 3 1\n";

}

bool tst_Tesvarctl::writeConfig(const char *name, const QByteArray &extra)
{
    // The language is fixed to English since the tests match English messages. extra goes last
    // because a later setting replaces an earlier one: lineTooLongClosedHere passes a second
    // VELM_PORT this way and reaches its own peer instead of the shared server.
    const QByteArray text = "lang English\nVELM_IP 127.0.0.1\nVELM_PORT "
        + QByteArray::number(server.serverPort())
        + "\nKEY_ON_VELM tesvar.key\nCTL_KEY_ON_VELM tesvar-ctl.key\n" + channels + extra;
    return writeFile(path(name), text);
}

// The order of steps matters: keys before the server that reads them, the server before the
// configuration that holds its port, and both before the nodes log in. A QVERIFY that fails here
// ends the function, and Qt Test then skips the tests.
void tst_Tesvarctl::initTestCase()
{
    QVERIFY(inPrivateNetns());
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("keys")));
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("xdg")));
    // Each key is written twice: under keys/ for the server, which is pointed there by setKeyDir,
    // and beside the configuration for the client that proves itself with it. For chSelector these
    // are keys/chSelector.key and chSelector.key.
    for (const char *node : { "tesvar", "tesvar-ctl", "chSelector", "silent", "evsel" }) {
        const QByteArray text = keys().join('\n') + '\n';
        QVERIFY(
            writeFile(dir.filePath(QStringLiteral("keys/%1.key").arg(QLatin1String(node))), text));
        QVERIFY(writeFile(dir.filePath(QStringLiteral("%1.key").arg(QLatin1String(node))), text));
    }
    // Differs from every line of keys(), so the server turns down a login made with it.
    QVERIFY(writeFile(path("wrong.key"), "not-the-key\n"));
    // The right key, as a plain redirection leaves it: readable by others.
    QVERIFY(writeFile(path("exposed.key"), keys().join('\n') + '\n'));
    // Set outright so that the umask of whoever runs the test has no say: read and write for the
    // owner, read for group and others, which is the 0644 that the row "key readable by others"
    // looks for.
    QVERIFY(QFile::setPermissions(path("exposed.key"),
        QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    server.setKeyDir(path("keys"));
    // The port is known only once the server listens, and writeConfig puts it in the file, so this
    // has to come before the next line.
    QVERIFY(server.listen());
    QVERIFY(writeConfig("config.cfg", ""));
    // The variants include the base file and then override one setting, so each row departs from a
    // working configuration in a single point.
    QVERIFY(writeFile(path("badport.cfg"), "INCLUDE config.cfg\nVELM_PORT 60x7\n"));
    QVERIFY(writeFile(path("event.cfg"), "INCLUDE config.cfg\nSelector evsel\n"));
    QVERIFY(writeFile(path("typo.cfg"), "INCLUDE config.cfg\nVELM_RECONECT 2\n"));
    // absent.pem is never written; the missing file is what the row "TLS authority missing" is
    // about.
    QVERIFY(
        writeFile(path("tlsca.cfg"), "INCLUDE config.cfg\nVELM_TLS 1\nVELM_TLS_CA absent.pem\n"));
    QVERIFY(writeFile(path("tlsswitch.cfg"), "INCLUDE config.cfg\nVELM_TLS 2\n"));
    // Used by watchFindsByCheck, whose wait of 2.5 s is meant to span two checks at this setting.
    QVERIFY(writeFile(path("check.cfg"), "INCLUDE config.cfg\nVALUE_CHECK 1\n"));

    selector.setName(QStringLiteral("chSelector"));
    selector.setKeyFile(path("chSelector.key"));
    // Gives the "set refused" row its error answer, while the silence for off on the next line
    // gives the unanswered row its timeout. Both are values of real channels, so tesvarctl lets
    // them through and the outcome is the selector's.
    selector.setRefused({ QStringLiteral("ch4") });
    selector.setUnanswered({ QStringLiteral("off") });
    selector.connectToServer(QStringLiteral("127.0.0.1"), server.serverPort());
    // The macro turns the event loop while it waits. Server and node live in this process, so a
    // blocking wait would keep the login from ever going through.
    QTRY_VERIFY(selector.isReady());
    QVERIFY(silent.login(server.serverPort(), "silent", keys()));
    QVERIFY(mute.listen(QHostAddress::LocalHost));
    QVERIFY(shut.listen(QHostAddress::LocalHost));
    // One signal may stand for several connections, so the queue is emptied until
    // nextPendingConnection returns null. abort() drops the link without waiting, and
    // deleteLater() frees a socket that would otherwise stay with its server until the end.
    connect(&shut, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = shut.nextPendingConnection()) {
            socket->abort();
            socket->deleteLater();
        }
    });
}

// Runs before every row, as rows such as "set" leave ch3 behind while those with get expect ch2.
// setValue changes the value without telling the bus, which watchFindsByCheck makes use of.
void tst_Tesvarctl::init() { selector.setValue(QStringLiteral("ch2")); }

// out and err are patterns, not plain text: "^$" demands no output, while an unanchored one such
// as "not a port" may match anywhere in the message. Brackets and question marks meant literally
// are therefore escaped.
void tst_Tesvarctl::statuses_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");

    // Puts -c config.cfg before the row's own arguments. A row may still give its own -c, as
    // "missing file" does: the later one wins, so absent.cfg is the file tried.
    const auto row = [](const char *name, const QStringList &args, int status, const char *out,
                         const char *err) {
        QTest::newRow(name) << (QStringList { QStringLiteral("-c"), QStringLiteral("config.cfg") }
            + args) << status
                            << QString::fromUtf8(out) << QString::fromUtf8(err);
    };
    // Done.
    row("get", { "get" }, 0, "^ch2\n$", "^$");
    row("set", { "set", "ch3" }, 0, "^ch3 confirmed by chSelector\n$", "^$");
    row("set by label", { "set", "Lobby" }, 0, "^ch3 confirmed by chSelector\n$", "^$");
    // A key others can read still works, and is named with the chmod to run.
    row("key readable by others", { "get", "--key-file", "exposed.key" }, 0, "^ch2\n$",
        "^tesvarctl: key file .*exposed.key: readable by others \\(mode 0644\\); chmod 600 "
        ".*exposed.key\n$");
    // Labels are found whatever their letter case, so lobby leads to ch3 as Lobby does.
    row("set by label in other letter case", { "set", "lobby" }, 0,
        "^ch3 confirmed by chSelector\n$", "^$");
    // Letter case does not help to choose here: twin fits t1 and t2 alike, and the command stops
    // with 64 and names both instead of taking the first.
    row("set by label of two, in other letter case", { "set", "twin" }, 64, "^$",
        "label of several channels \\(t1, t2\\)");
    // No channel has this value. Without --any such a value is a usage error, as in the row "set
    // no button".
    row("set no button, --any", { "set", "elsewhere", "--any" }, 0,
        "^elsewhere confirmed by chSelector\n$", "^$");
    // The selector never answers for off, so status 0 can only come from not waiting. With a wait
    // the same value ends in 2, as in "set unanswered".
    row("set --no-wait", { "set", "off", "--no-wait" }, 0, "^$", "^$");
    row("ask Hello", { "ask", "chSelector", "Hello" }, 0,
        "^Hello! I am chSelector. Nice to meet you!\n$", "^$");
    // After the double dash, -W is no longer the option for the wait but an argument for the node,
    // which is seen from the node's answer naming it. Status 1 comes from the answer beginning
    // with Er:, though it is printed on standard output like any other.
    row("options after --", { "ask", "chSelector", "Help", "--", "-W" }, 1,
        "^Er: Command \\[-W\\] not found.\n$", "^$");
    // Refused.
    row("set refused", { "set", "ch4" }, 1, "^$", "chSelector refused ch4: ch4 is not available");
    row("ask Er:", { "ask", "chSelector", "Help", "Nope" }, 1,
        "^Er: Command \\[Nope\\] not found.\n$", "^$");
    // No answer in time.
    row("set unanswered", { "set", "off", "-W", "0.5" }, 2, "^$",
        "off not confirmed by chSelector within 0.5 s");
    row("ask unanswered", { "ask", "silent", "Hello", "-W", "0.5" }, 2, "^$",
        "no answer from silent within 0.5 s");
    // Shares status 2 with an ask that gets no answer, but the words must tell of the absent node
    // and not of the 10 s running out.
    row("ask absent node", { "ask", "nobody", "Hello", "-W", "10" }, 2, "^$",
        "nobody is not on the bus");
    // Not on the bus.
    row("wrong key", { "get", "--key-file", "wrong.key" }, 3, "^$",
        "cannot reach the bus: .*wrong name or key");
    // The shared selector has held this name since initTestCase, and the server does not give it
    // out a second time.
    row("name taken", { "get", "--name", "chSelector" }, 3, "^$",
        "cannot reach the bus: chSelector is already connected");
    // Usage.
    row("no command", {}, 64, "^$", "no command given");
    row("unknown command", { "sett", "ch1" }, 64, "^$",
        "unknown command \"sett\": did you mean set\\?");
    row("unknown option", { "get", "--jsn" }, 64, "^$",
        "unknown option \"--jsn\": did you mean --json\\?");
    row("set without value", { "set" }, 64, "^$", "missing the value to set");
    row("set empty value", { "set", "" }, 64, "^$", "the value to set is empty");
    row("set two values", { "set", "ch1", "ch2" }, 64, "^$", "too many arguments");
    // ch33 is one character away from ch3, near enough for the hint, yet it is only suggested: the
    // command still stops with 64 and sets nothing.
    row("set no button", { "set", "ch33" }, 64, "^$",
        "no channel has \"ch33\": did you mean ch3\\?");
    row("set shared label", { "set", "Twin" }, 64, "^$", "label of several channels \\(t1, t2\\)");
    row("ask without command", { "ask", "chSelector" }, 64, "^$", "missing the command");
    row("-W not a number", { "get", "-W", "soon" }, 64, "^$", "not a number of seconds");
    row("-W zero", { "get", "-W", "0" }, 64, "^$", "not a number of seconds");
    // This row and the next stand just outside the range of TCP ports a client can connect to, 1
    // to 65535.
    row("--port zero", { "get", "--port", "0" }, 64, "^$", "not a port");
    row("--port past the last", { "get", "--port", "65536" }, 64, "^$", "not a port");
    row("-C zero", { "watch", "-C", "0" }, 64, "^$", "not a number of changes");
    // One argument may not pass 128 KiB: a line too long for the bus takes several.
    QStringList longAsk { QStringLiteral("ask"), QStringLiteral("chSelector"),
        QStringLiteral("Hello") };
    // Ten arguments of 110000 bytes make 1100000, past the 1048576 that a line of the bus may
    // have, while each stays below the 131072 bytes allowed for a single argument.
    for (int i = 0; i < 10; ++i)
        longAsk << QString(110000, u'x');
    row("over-long ask", longAsk, 64, "^$", "longer than a line of the bus");
    // A port that never speaks: the hint the window gives too.
    QTest::newRow("silent port")
        << QStringList { QStringLiteral("-c"), QStringLiteral("config.cfg"),
               QStringLiteral("--port"), QString::number(mute.serverPort()), QStringLiteral("get"),
               QStringLiteral("-W"), QStringLiteral("0.5") }
        << 3 << "^$"
        << "the bus was not reached within 0.5 s: .*the port may expect TLS \\(VELM_TLS 1\\)";
    // One that closes at once: no hint, the words the window gives.
    QTest::newRow("port closing at once")
        << QStringList { QStringLiteral("-c"), QStringLiteral("config.cfg"),
               QStringLiteral("--port"), QString::number(shut.serverPort()), QStringLiteral("get"),
               QStringLiteral("-W"), QStringLiteral("5") }
        << 3 << "^$"
        << "the server closed the connection before its first line\n$";
    // Configuration.
    row("missing file", { "-c", "absent.cfg", "get" }, 78, "^$",
        "cannot read the configuration file");
    row("port not a port", { "-c", "badport.cfg", "get" }, 78, "^$", "\"60x7\" is not a port");
    // list never connects: a port or TLS setting that would keep a link from being made is
    // told, and the channels are still listed (the completion's source).
    row("list with a port that is none", { "-c", "badport.cfg", "list" }, 0, "^ch1\t",
        "\"60x7\" is not a port");
    row("list with TLS not usable", { "-c", "tlsswitch.cfg", "list" }, 0, "^ch1\t", "VELM_TLS");
    row("key file missing", { "get", "--key-file", "absent.key" }, 78, "^$",
        "key file .*absent.key");
    // TLS asked for and not usable: never plain TCP instead.
    row("TLS authority missing", { "-c", "tlsca.cfg", "get" }, 78, "^$", "VELM_TLS_CA");
    row("TLS switch not 0 or 1", { "-c", "tlsswitch.cfg", "get" }, 78, "^$", "VELM_TLS");
    // A typo is told, and the run goes on.
    row("typo hint", { "-c", "typo.cfg", "get" }, 0, "^ch2\n$",
        "VELM_RECONECT \\(line 2\\): did you mean VELM_RECONNECT\\?");
}

void tst_Tesvarctl::statuses()
{
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);

    const CtlRun r = runCtl(dir.path(), args);
    QVERIFY(r.finished);
    // Shows standard error along with the status, since a wrong status alone would not tell which
    // message the run ended with.
    QVERIFY2(r.status == status,
        qPrintable(QStringLiteral("status %1, stderr: %2").arg(r.status).arg(r.err)));
    QVERIFY2(matchesPattern(out, r.out), qPrintable(r.out));
    QVERIFY2(matchesPattern(err, r.err), qPrintable(r.err));
}

namespace {

// tesvarctl started and left running; the test turns the event loop while it waits.
struct Running
{
    // The clock starts just before the process, so ms includes the time tesvarctl needs to start.
    explicit Running(const QString &dir, const QStringList &args)
    {
        prepareCtl(process, dir);
        clock.start();
        process.start(QStringLiteral(TESVARCTL_BIN), args);
    }
    // A failed QVERIFY returns from the test at once and may leave tesvarctl running. It is killed
    // here so that it does not go on holding its name on the shared server, and waitForFinished()
    // lets the process end before its QProcess is destroyed.
    ~Running()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }
    // n counts from the start of the run, not from the last call: reconnects() asks for 1, 2, 4
    // and then 5. The wait also stops when the process ends, so the lines are counted once more
    // afterwards; a run that died after one line of two gives false at once instead of after 15 s.
    bool waitForLines(int n)
    {
        return QTest::qWaitFor(
                   [this, n] {
                       out += QString::fromUtf8(process.readAllStandardOutput());
                       return out.count(u'\n') >= n || process.state() == QProcess::NotRunning;
                   },
                   15000)
            && out.count(u'\n') >= n;
    }
    // Adds what is still unread to the lines waitForLines already took, so out holds the whole
    // output. err is filled only here and is empty until then. On a timeout it returns false with
    // the process still running, left to the destructor.
    bool waitForEnd(int timeoutMs = 15000)
    {
        const bool ended = QTest::qWaitFor(
            [this] { return process.state() == QProcess::NotRunning; }, timeoutMs);
        ms = clock.elapsed();
        out += QString::fromUtf8(process.readAllStandardOutput());
        err += QString::fromUtf8(process.readAllStandardError());
        return ended;
    }
    // A process that died of a signal gives -1, which no expected status equals. So the 130 looked
    // for after SIGINT has to be an exit code that tesvarctl returned itself.
    int status() const
    {
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    // Public so that a test can reach the process itself, as interrupted() does for its id.
    QProcess process;
    QElapsedTimer clock;
    QString out;
    QString err;
    qint64 ms = 0;
};

// Demands milliseconds and a numeric offset with a colon: a time ending in +09:00 passes, one
// ending in Z or without the three decimals does not. The anchors keep a longer word from passing.
bool isIsoTime(const QString &text)
{
    static const QRegularExpression iso(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}[+-]\\d\\d:\\d\\d$"));
    return iso.match(text).hasMatch();
}

}

// A selector that is no stand-in: its answers, events and garbage as raw lines.
void tst_Tesvarctl::rawSelector_data()
{
    // reply holds lines sent once after the SetValue has arrived, flood the number of further
    // changes sent behind them, and out the exact output, not a pattern.
    QTest::addColumn<QByteArrayList>("reply");
    QTest::addColumn<int>("flood");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");

    // Another node's name as origin does not matter: the change is to ch3, the value asked for,
    // and that is enough without any @SetValue answer.
    QTest::newRow("change confirms")
        << QByteArrayList { "evsel>tesvar-ctl _ChangedValue ch3 someone" } << 0 << 0
        << "ch3 confirmed by evsel\n";
    // The text of the answer is not compared with the value. What counts is that it answers
    // SetValue and does not begin with Er:.
    QTest::newRow("answer without Er: confirms")
        << QByteArrayList { "evsel>tesvar-ctl @SetValue whatever" } << 0 << 0
        << "ch3 confirmed by evsel\n";
    // A change to ch1 says nothing about ch3, so the wait goes on to its end and the status is 2.
    QTest::newRow("change to another value")
        << QByteArrayList { "evsel>tesvar-ctl _ChangedValue ch1 someone" } << 0 << 2 << "";
    // Control bytes, missing names, missing text, an answer to a command that was not sent and
    // names with a suffix: none may count as a confirmation or end the run early, so the outcome
    // is the plain timeout.
    QTest::newRow("garbage") << QByteArrayList { "\x01\x02garbage", ">>>", "evsel>tesvar-ctl",
        "evsel>", "@SetValue", "evsel>tesvar-ctl @GetValue", "evsel.x>tesvar-ctl.y _ChangedValue" }
                             << 0 << 2 << "";
    QTest::newRow("flood of other changes")
        << QByteArrayList { "evsel>tesvar-ctl _ChangedValue ch1 flood" } << 100000 << 2 << "";
}

void tst_Tesvarctl::rawSelector()
{
    QFETCH(QByteArrayList, reply);
    QFETCH(int, flood);
    QFETCH(int, status);
    QFETCH(QString, out);

    // Logged in anew for each row. It is declared before ctl and so destroyed after it: tesvarctl
    // is gone before its selector leaves.
    RawNode evsel;
    QVERIFY(evsel.login(server.serverPort(), "evsel", keys()));
    Running ctl(dir.path(), { "-c", "event.cfg", "set", "ch3", "-W", "1" });
    QByteArray line;
    // Passes over other lines until the SetValue comes. An empty line means that nothing arrived
    // within 10 s; it ends the loop and then fails the comparison below.
    do {
        line = evsel.nextLine(10000);
    } while (!line.isEmpty() && !line.contains("SetValue"));
    QCOMPARE(line, QByteArray("tesvar-ctl>evsel SetValue ch3\n"));
    for (const QByteArray &r : std::as_const(reply))
        evsel.send(r + '\n');
    // Built in full and sent in one go, so that tesvarctl always has more to read: 100000 lines of
    // 41 bytes are about 4.1 MB.
    QByteArray burst;
    for (int i = 0; i < flood; ++i)
        burst += "evsel>tesvar-ctl _ChangedValue ch1 flood\n";
    if (!burst.isEmpty())
        evsel.send(burst);

    // Also sets ms, counted from the start of the process. Of the 9000 ms allowed below, 1000 are
    // the -W 1 and the rest is room for starting up and working through the burst.
    QVERIFY(ctl.waitForEnd());
    QCOMPARE(ctl.status(), status);
    QCOMPARE(ctl.out, out);
    // The deadline holds whatever the selector sends.
    QVERIFY2(ctl.ms < 1000 + 8000, qPrintable(QString::number(ctl.ms)));
}

// Values, origins and answers holding terminal escapes, C1 controls and invisible format
// characters: the plain output shows them as visible escapes, terminal or not; --json carries
// them as they are, escaped by JSON.
void tst_Tesvarctl::hostileOutput_data()
{
    // awaited is the word by which the test knows that the question has come and the reply may go
    // out; a reply sent earlier would answer nothing.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("awaited");
    QTest::addColumn<QByteArrayList>("reply");
    QTest::addColumn<QString>("out"); // each line without its time stamp

    // A window title sequence, a clear screen, U+202E, which turns the writing direction, and
    // U+200B, which has no width. The literal is split before "ab" because both letters are hex
    // digits and would otherwise be read as part of the last escape.
    const QByteArray title = "\x1b]0;owned\x07\x1b[2J\xe2\x80\xae\xe2\x80\x8b"
                             "ab";
    QTest::newRow("get") << QStringList { "-c", "event.cfg", "get" } << QByteArray("GetValue")
                         << QByteArrayList { "evsel>tesvar-ctl @GetValue " + title }
                         << "\\x1b]0;owned\\x07\\x1b[2J\\u202e\\u200bab\n";
    // The first reply answers the question for the current value, which -C does not count; the
    // change is the one that ends the run. Its value and its origin both carry escapes, since both
    // are printed.
    QTest::newRow("watch") << QStringList { "-c", "event.cfg", "watch", "-C", "1" }
                           << QByteArray("GetValue")
                           << QByteArrayList { "evsel>tesvar-ctl @GetValue ch1",
                                  "evsel>tesvar-ctl _ChangedValue \x1b[31mred \x1b]0;boss\x07" }
                           << "ch1 current\n\\x1b[31mred set by \\x1b]0;boss\\x07\n";
    // The last two characters are U+009B, a C1 control that some terminals take for the start of a
    // sequence, and U+2066, an invisible direction mark. The first is shown with two hex digits,
    // the second with four.
    QTest::newRow("ask")
        << QStringList { "-c", "event.cfg", "ask", "evsel", "Hello" } << QByteArray("Hello")
        << QByteArrayList { "evsel>tesvar-ctl @Hello \x1b[2Jhi\xc2\x9b\xe2\x81\xa6" }
        << "\\x1b[2Jhi\\x9b\\u2066\n";
    // Here out is the value after decoding, so it equals the raw bytes read as UTF-8.
    QTest::newRow("get --json") << QStringList { "-c", "event.cfg", "get", "--json" }
                                << QByteArray("GetValue")
                                << QByteArrayList { "evsel>tesvar-ctl @GetValue " + title }
                                << QString::fromUtf8(title);
}

void tst_Tesvarctl::hostileOutput()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, awaited);
    QFETCH(QByteArrayList, reply);
    QFETCH(QString, out);

    RawNode evsel;
    QVERIFY(evsel.login(server.serverPort(), "evsel", keys()));
    Running ctl(dir.path(), args);
    QByteArray line;
    do {
        line = evsel.nextLine(10000);
    } while (!line.isEmpty() && !line.contains(awaited));
    QVERIFY(!line.isEmpty());
    for (const QByteArray &r : std::as_const(reply))
        evsel.send(r + '\n');
    QVERIFY(ctl.waitForEnd());
    QCOMPARE(ctl.status(), 0);
    // Two sides of the same rule: decoded, the value is unchanged, and yet the printed text holds
    // no raw escape character.
    if (args.contains(QLatin1String("--json"))) {
        const QJsonObject o = QJsonDocument::fromJson(ctl.out.toUtf8()).object();
        QCOMPARE(o.value(QLatin1String("value")).toString(), out);
        QVERIFY(!ctl.out.contains(QChar(0x1b)));
        return;
    }
    // Only a first word that is a time stamp is cut off, so the lines of get and ask, which have
    // none, stay whole. The split keeps the empty piece after the last line feed, so joining gives
    // the same ending again.
    QStringList lines = ctl.out.split(u'\n');
    for (QString &l : lines) {
        const QString time = l.section(u' ', 0, 0);
        if (isIsoTime(time))
            l = l.mid(time.size() + 1);
    }
    QCOMPARE(lines.join(u'\n'), out);
    // Independent of the expected text: apart from the line feed, no character of the categories
    // control or format may be in the output.
    for (const QChar c : std::as_const(ctl.out))
        QVERIFY2(c == u'\n'
                || (c.category() != QChar::Other_Control && c.category() != QChar::Other_Format),
            qPrintable(QString::number(c.unicode(), 16)));
}

// An argument that is not UTF-8 is refused before the configuration is read or anything sent:
// decoded, it would go out as replacement characters.
void tst_Tesvarctl::notUtf8Refused()
{
    RawNode evsel;
    QVERIFY(evsel.login(server.serverPort(), "evsel", keys()));
    // Octal escapes for the shell's printf, each invalid in its own way: bytes that never occur in
    // UTF-8, an overlong form of the slash, and an encoded surrogate, U+D800.
    for (const char *bytes : { "\\377\\376", "ch\\300\\257", "\\355\\240\\200" }) {
        QProcess p;
        prepareCtl(p, dir.path());
        // QProcess takes its arguments as QString, which cannot carry such bytes, so a shell makes
        // them. $0 is the path of tesvarctl given after the script, and exec puts it in the
        // shell's place, so the exit code is its own. Counted from -c, the bytes are argument 5,
        // the number in the message.
        p.start(QStringLiteral("/bin/sh"),
            { QStringLiteral("-c"),
                QStringLiteral("exec \"$0\" -c event.cfg set --any \"$(printf '%1')\"")
                    .arg(QLatin1String(bytes)),
                QStringLiteral(TESVARCTL_BIN) });
        QVERIFY(p.waitForFinished(15000));
        QCOMPARE(p.exitCode(), 64);
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QVERIFY2(err.startsWith(QLatin1String("tesvarctl: argument 5 is not valid UTF-8\n")),
            qPrintable(err));
        QVERIFY(p.readAllStandardOutput().isEmpty());
    }
    // Covers all three runs: a line sent by any of them would be waiting here.
    QCOMPARE(evsel.nextLine(300), QByteArray());
}

// A line from the server one byte past the bound: tesvarctl closes the link and says so,
// without blaming the server.
void tst_Tesvarctl::lineTooLongClosedHere()
{
    LinePeer peer;
    QVERIFY(writeConfig("long.cfg", "VELM_PORT " + QByteArray::number(peer.port()) + '\n'));
    Running ctl(dir.path(), { "-c", "long.cfg", "get" });
    QVERIFY(peer.waitForClient());
    // The login step by step: a first line, the client's reply, the Ok:, and then the client's
    // next line. Each wait keeps the order, so that the long line meets a link that is up and not
    // one still logging in.
    peer.send("12345\n");
    QVERIFY(peer.waitForLines(1));
    peer.send("System>tesvar-ctl Ok:\n");
    QVERIFY(peer.waitForLines(2));
    // 1048577 bytes and no line feed: the bound has to be noticed while the line is still coming
    // in, as its end never arrives.
    peer.send(QByteArray(1024 * 1024 + 1, 'x'));
    QVERIFY(ctl.waitForEnd());
    QCOMPARE(ctl.status(), 3);
    QVERIFY2(ctl.err.contains(QLatin1String(
                 "the line from the server is longer than the bus allows (1048576 bytes); "
                 "closed here")),
        qPrintable(ctl.err));
    // Status 3 is also what a close by the server gives, so only the words tell the two apart.
    QVERIFY2(!ctl.err.contains(QLatin1String("server closed")), qPrintable(ctl.err));
}

void tst_Tesvarctl::json_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("lines");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("row");

    // The value comes from init(), and label and place from the CH line with that value.
    QTest::newRow("get") << QStringList { "get", "--json" } << 1 << "ch2"
                         << "Studio-B" << 1 << 0;
    // One line for each of the seven channels, of which only the first is compared in full.
    QTest::newRow("list") << QStringList { "list", "--json" } << 7 << "ch1"
                          << "Studio A" << 0 << 0;
}

void tst_Tesvarctl::json()
{
    QFETCH(QStringList, args);
    QFETCH(int, lines);
    QFETCH(QString, value);
    QFETCH(QString, label);
    QFETCH(int, column);
    QFETCH(int, row);

    const CtlRun r = runCtl(dir.path(), QStringList { "-c", "config.cfg" } + args);
    QCOMPARE(r.status, 0);
    const QStringList got = r.out.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(got.size(), lines);
    // Every line has to be a JSON object by itself, so that a reader can take the output line by
    // line.
    for (const QString &l : got) {
        QJsonParseError e;
        QVERIFY2(QJsonDocument::fromJson(l.toUtf8(), &e).isObject(), qPrintable(l));
    }
    const QJsonObject o = QJsonDocument::fromJson(got.first().toUtf8()).object();
    QCOMPARE(o.value(QLatin1String("value")).toString(), value);
    QCOMPARE(o.value(QLatin1String("label")).toString(), label);
    // The default of -1 keeps a missing or non-numeric field from passing as 0, which is a valid
    // column and row and is expected here.
    QCOMPARE(o.value(QLatin1String("column")).toInt(-1), column);
    QCOMPARE(o.value(QLatin1String("row")).toInt(-1), row);
    // Looked at only where it is present; neither row demands the field.
    if (o.contains(QLatin1String("button")))
        QCOMPARE(o.value(QLatin1String("button")).toBool(), true);
}

void tst_Tesvarctl::watchCount_data()
{
    QTest::addColumn<bool>("json");
    QTest::newRow("lines") << false;
    QTest::newRow("json") << true;
}

void tst_Tesvarctl::watchCount()
{
    QFETCH(bool, json);
    QStringList args { "-c", "config.cfg", "watch", "-C", "2" };
    if (json)
        args << QStringLiteral("--json");
    Running ctl(dir.path(), args);
    // The line with the current value shows that watch is up. Changes made before it could end up
    // as the current value instead of being printed as changes.
    QVERIFY(ctl.waitForLines(1));
    // Three changes against -C 2: the run has to end after the second, so ch4 must not appear.
    // With the line for the current value that makes three lines.
    selector.takeValue(QStringLiteral("ch3"));
    selector.takeValue(QStringLiteral("Studio A"));
    selector.takeValue(QStringLiteral("ch4"));
    QVERIFY(ctl.waitForEnd());
    QCOMPARE(ctl.status(), 0);
    QCOMPARE(ctl.err, QString());
    const QStringList lines = ctl.out.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 3);
    // "Studio A" is a label in the configuration but is taken here as a value, and no channel has
    // that value. That is why button is false for the last line.
    const QStringList values { "ch2", "ch3", "Studio A" };
    for (int i = 0; i < 3; ++i) {
        if (json) {
            const QJsonObject o = QJsonDocument::fromJson(lines.at(i).toUtf8()).object();
            QVERIFY2(isIsoTime(o.value(QLatin1String("time")).toString()), qPrintable(lines.at(i)));
            QCOMPARE(o.value(QLatin1String("value")).toString(), values.at(i));
            QCOMPARE(o.value(QLatin1String("origin")).toString(),
                i == 0 ? QString() : QStringLiteral("chSelector"));
            // toString() gives an empty string for null, for a missing field and for "" alike.
            // isNull() is true for null alone, so the first line must carry the field and have
            // null in it.
            QCOMPARE(o.value(QLatin1String("origin")).isNull(), i == 0);
            QCOMPARE(o.value(QLatin1String("button")).toBool(), i != 2);
        } else {
            const QString time = lines.at(i).section(u' ', 0, 0);
            QVERIFY2(isIsoTime(time), qPrintable(lines.at(i)));
            // Everything after the first space, so a value that itself holds a space, like the
            // last one, is compared whole.
            QCOMPARE(lines.at(i).section(u' ', 1),
                values.at(i)
                    + (i == 0 ? QStringLiteral(" current") : QStringLiteral(" set by chSelector")));
        }
    }
}

void tst_Tesvarctl::watchFindsByCheck_data() { watchCount_data(); }

// A value the selector holds without telling: the periodic check finds it and watch prints it
// as a change with origin check; checks that find the value printed print nothing.
void tst_Tesvarctl::watchFindsByCheck()
{
    QFETCH(bool, json);
    QStringList args { "-c", "check.cfg", "watch", "-C", "1" };
    if (json)
        args << QStringLiteral("--json");
    Running ctl(dir.path(), args);
    QVERIFY(ctl.waitForLines(1));
    // Two checks of the same value first.
    QTest::qWait(2500);
    // Unlike takeValue, this sends no change, so only a check can bring the new value to light.
    selector.setValue(QStringLiteral("ch3"));
    QVERIFY(ctl.waitForEnd());
    QCOMPARE(ctl.status(), 0);
    QCOMPARE(ctl.err, QString());
    const QStringList lines = ctl.out.split(u'\n', Qt::SkipEmptyParts);
    // The current value and the one found. A check that printed an unchanged value would make it
    // more, and -C 1 shows that a value found by a check counts as a change.
    QCOMPARE(lines.size(), 2);
    if (json) {
        const QJsonObject o = QJsonDocument::fromJson(lines.at(1).toUtf8()).object();
        QCOMPARE(o.value(QLatin1String("value")).toString(), QStringLiteral("ch3"));
        QCOMPARE(o.value(QLatin1String("origin")).toString(), QStringLiteral("check"));
        QCOMPARE(o.value(QLatin1String("label")).toString(), QStringLiteral("Lobby"));
    } else {
        QCOMPARE(lines.at(1).section(u' ', 1), QStringLiteral("ch3 found by a check"));
    }
}

// The line an ask puts on the bus, as the node asked reads it.
void tst_Tesvarctl::askLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("line");

    QTest::newRow("no argument") << QStringList {} << QByteArray("tesvar-ctl>silent Echo\n");
    QTest::newRow("plain arguments")
        << QStringList { "a", "b" } << QByteArray("tesvar-ctl>silent Echo a b\n");
    QTest::newRow("argument with a space")
        << QStringList { "a b" } << QByteArray("tesvar-ctl>silent Echo \"a b\"\n");
    // An empty argument is an argument, not none.
    QTest::newRow("empty argument")
        << QStringList { "" } << QByteArray("tesvar-ctl>silent Echo \"\"\n");
    QTest::newRow("empty argument among others")
        << QStringList { "a", "", "b" } << QByteArray("tesvar-ctl>silent Echo a \"\" b\n");
}

void tst_Tesvarctl::askLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, line);

    // Takes away what earlier rows and tests left unread, such as the Hello of "ask unanswered",
    // so that the next line read is the one of this run. A timeout of 0 returns at once when there
    // is none.
    while (!silent.nextLine(0).isEmpty()) { }
    const CtlRun r = runCtl(dir.path(),
        QStringList { "-c", "config.cfg", "ask", "silent", "Echo" } + arguments
            + QStringList { "-W", "0.3" });
    // silent never answers, so each run ends in the timeout after 0.3 s; the line it sent is read
    // afterwards.
    QCOMPARE(r.status, 2);
    QCOMPARE(silent.nextLine(), line);
}

// Refused before anything is sent, or needing no bus at all: the configured port has a
// listener that would see any connection.
void tst_Tesvarctl::nothingSent_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");

    QTest::newRow("line feed in value") << QStringList { "set", "ch1\nch2" } << 64 << "";
    QTest::newRow("carriage return, --any") << QStringList { "set", "--any", "ch1\r" } << 64 << "";
    QTest::newRow("escape in node") << QStringList { "ask", "chSel\x1b[0m", "Hello" } << 64 << "";
    QTest::newRow("tab in argument")
        << QStringList { "ask", "chSelector", "Help", "a\tb" } << 64 << "";
    // U+2028 ends a line in some readers though it is no ASCII control, so it is refused with the
    // others, and --any does not lift that.
    QTest::newRow("line separator")
        << QStringList { "set", "--any", QString::fromUtf16(u"a\u2028b") } << 64 << "";
    QTest::newRow("control in --name") << QStringList { "get", "--name", "a\x7f" } << 64 << "";
    QTest::newRow("no button") << QStringList { "set", "nowhere" } << 64 << "";
    // Value, label, column and row, parted by tabs and in the order of the CH lines. The label
    // goes unquoted, as a space in it cannot be mistaken for a tab.
    QTest::newRow("list")
        << QStringList { "list" } << 0
        << "ch1\tStudio A\t0\t0\nch2\tStudio-B\t1\t0\nch3\tLobby\t2\t0\n"
           "ch4\tRoof camera\t0\t1\noff\tOff\t1\t1\nt1\tTwin\t2\t1\nt2\tTwin\t3\t1\n";
}

void tst_Tesvarctl::nothingSent()
{
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, out);

    // A new listener for each row, so a connection left from one cannot be taken for one of the
    // next.
    QTcpServer listener;
    QVERIFY(listener.listen(QHostAddress::LocalHost));
    QVERIFY(writeFile(path("listener.cfg"),
        "INCLUDE config.cfg\nVELM_PORT " + QByteArray::number(listener.serverPort()) + '\n'));
    const CtlRun r = runCtl(dir.path(), QStringList { "-c", "listener.cfg" } + args);
    QCOMPARE(r.status, status);
    QCOMPARE(r.out, out);
    // Refusals must say why on standard error; list has nothing to explain.
    if (status == 64)
        QVERIFY(!r.err.isEmpty());
    // The event loop has to turn before the check, as QTcpServer takes in connections only then.
    // Without it a connection could go unseen and the check would pass for nothing.
    QTest::qWait(50);
    QVERIFY(!listener.hasPendingConnections());
}

void tst_Tesvarctl::refusedPortAtOnce()
{
    // A wait of 10 s against the limit of 5 s below, so a run that sat out its wait would be
    // noticed. --port goes before the VELM_PORT of the file.
    const CtlRun r = runCtl(dir.path(),
        { "-c", "config.cfg", "get", "-W", "10", "--port", QString::number(refusingPort()) });
    QCOMPARE(r.status, 3);
    QVERIFY2(r.err.contains(QLatin1String("Connection refused")), qPrintable(r.err));
    // Told by the refusal, not by the end of the wait.
    QVERIFY2(r.ms < 5000, qPrintable(QString::number(r.ms)));

    // In Japanese the system's words too, as Qt has them (configuration's lang English aside).
    const CtlRun ja = runCtl(dir.path(),
        { "-j", "-c", "config.cfg", "get", "-W", "10", "--port", QString::number(refusingPort()) });
    QCOMPARE(ja.status, 3);
    QVERIFY2(ja.err.contains(QString::fromUtf8("バスに接続できません: 接続を拒否されました")),
        qPrintable(ja.err));
}

void tst_Tesvarctl::closedPipe_data()
{
    QTest::addColumn<int>("lines");
    // The reader leaves after the current value and nothing more is printed, so no write can fail:
    // tesvarctl has to notice the closed pipe by itself.
    QTest::newRow("reader gone, the selector quiet") << 1;
    QTest::newRow("reader gone after a change") << 2;
}

void tst_Tesvarctl::closedPipe()
{
    QFETCH(int, lines);
    // A reader that takes so many lines and goes; the status is tesvarctl's.
    QProcess bash;
    prepareCtl(bash, dir.path());
    // Needs bash for PIPESTATUS and the counting loop. $0 is the number of lines, given after the
    // script. exit passes on the status of the first command in the pipe, which is tesvarctl,
    // where the shell would otherwise give that of the loop.
    bash.start(QStringLiteral("bash"),
        { "-c",
            "'" TESVARCTL_BIN "' -c config.cfg watch | for ((i = 0; i < $0; i++)); do read -r l; "
            "echo \"$l\"; done; exit ${PIPESTATUS[0]}",
            QString::number(lines) });
    QVERIFY(QTest::qWaitFor(
        [&bash] { return bash.canReadLine() || bash.state() == QProcess::NotRunning; }, 15000));
    // Sent only after the first line has come, so that it is printed as a change and makes the
    // second line the reader waits for.
    if (lines > 1)
        selector.takeValue(QStringLiteral("ch3"));
    QVERIFY(QTest::qWaitFor([&bash] { return bash.state() == QProcess::NotRunning; }, 15000));
    // A reader that goes is a normal end. Had SIGPIPE killed tesvarctl, bash would give 128 + 13 =
    // 141.
    QCOMPARE(bash.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(bash.readAllStandardOutput()).count(u'\n'), lines);
    QCOMPARE(QString::fromUtf8(bash.readAllStandardError()), QString());
}

void tst_Tesvarctl::interrupted()
{
    for (const int sig : { SIGINT, SIGTERM }) {
        Running ctl(dir.path(), { "-c", "config.cfg", "watch" });
        QVERIFY(ctl.waitForLines(1));
        ::kill(pid_t(ctl.process.processId()), sig);
        QVERIFY(ctl.waitForEnd());
        // The shell's convention, returned as an exit code: 130 for SIGINT, which is 2, and 143
        // for SIGTERM, which is 15.
        QCOMPARE(ctl.status(), 128 + sig);
        QCOMPARE(ctl.err, QString());
        // The link was closed: the name is free for the next run at once.
        QCOMPARE(runCtl(dir.path(), { "-c", "config.cfg", "get" }).status, 0);
    }
}

// Through a drop of the server, with the window's back-off (VELM_RECONNECT 1).
void tst_Tesvarctl::reconnects()
{
    // A server of its own, because this test takes it down: closing the shared one would cut off
    // selector and silent for the tests that follow.
    VelmServer second;
    second.setKeyDir(path("keys"));
    QVERIFY(second.listen());
    // Kept because the configuration file names it: the server has to come back on the same port
    // for tesvarctl to find it.
    const quint16 port = second.serverPort();
    SelectorNode other;
    // The same name as the shared selector is possible here, since a name has to be free only on
    // its own server.
    other.setName(QStringLiteral("chSelector"));
    other.setKeyFile(path("chSelector.key"));
    other.setValue(QStringLiteral("ch1"));
    other.connectToServer(QStringLiteral("127.0.0.1"), port);
    QTRY_VERIFY(other.isReady());
    QVERIFY(writeFile(path("second.cfg"),
        "INCLUDE config.cfg\nVELM_RECONNECT 1\nVELM_PORT " + QByteArray::number(port) + '\n'));

    // The run without --reconnect comes first and puts server and selector back before continue,
    // so the second starts from the same state.
    for (const bool reconnect : { false, true }) {
        QStringList args { "-c", "second.cfg", "watch" };
        if (reconnect)
            args << QStringLiteral("--reconnect");
        Running ctl(dir.path(), args);
        QVERIFY(ctl.waitForLines(1));
        second.close();
        if (!reconnect) {
            QVERIFY(ctl.waitForEnd());
            QCOMPARE(ctl.status(), 3);
            QVERIFY2(ctl.err.contains(QLatin1String("the server closed the connection")),
                qPrintable(ctl.err));
            QVERIFY(second.listen(QHostAddress::LocalHost, port));
            // The selector lost its link with the server as well and is connected again by hand;
            // it still holds ch1.
            other.connectToServer(QStringLiteral("127.0.0.1"), port);
            QTRY_VERIFY(other.isReady());
            continue;
        }
        QVERIFY(ctl.waitForLines(2));
        // Two attempts that fail while the server is away: still one "dropped".
        {
            // Stands in on the server's port, counting each attempt and hanging up. The braces
            // matter: hangUp gives the port free at their end, before the server listens on it
            // again.
            QTcpServer hangUp;
            QVERIFY(hangUp.listen(QHostAddress::LocalHost, port));
            int attempts = 0;
            connect(&hangUp, &QTcpServer::newConnection, &hangUp, [&] {
                while (QTcpSocket *s = hangUp.nextPendingConnection()) {
                    ++attempts;
                    s->abort();
                    s->deleteLater();
                }
            });
            QTRY_VERIFY_WITH_TIMEOUT(attempts >= 2, 15000);
        }
        QVERIFY(second.listen(QHostAddress::LocalHost, port));
        other.connectToServer(QStringLiteral("127.0.0.1"), port);
        QTRY_VERIFY(other.isReady());
        QVERIFY(ctl.waitForLines(4));
        other.takeValue(QStringLiteral("ch4"));
        QVERIFY(ctl.waitForLines(5));
        ::kill(pid_t(ctl.process.processId()), SIGINT);
        QVERIFY(ctl.waitForEnd());
        QCOMPARE(ctl.status(), 130);
        const QStringList lines = ctl.out.split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 5);
        // Compared by their ends, as each line begins with a time stamp. The leading space keeps a
        // longer word with the same ending from passing.
        const QStringList ends { " ch1 current", " dropped", " back", " ch1 current",
            " ch4 set by chSelector" };
        for (int i = 0; i < 5; ++i)
            QVERIFY2(lines.at(i).endsWith(ends.at(i)), qPrintable(lines.at(i)));
    }
}

void tst_Tesvarctl::unusableLink_data()
{
    QTest::addColumn<QByteArray>("config");
    QTest::addColumn<QString>("said");
    // The table comes from unusableLinks(), with the settings to write and the words to expect for
    // each.
    for (const UnusableLink &row : unusableLinks())
        QTest::newRow(row.name) << row.config << QString::fromUtf8(row.said);
}

// As the window: the file and line, and no connection at all; a script stops with 78.
void tst_Tesvarctl::unusableLink()
{
    QFETCH(QByteArray, config);
    QFETCH(QString, said);
    QTcpServer bus;
    QVERIFY(bus.listen(QHostAddress::LocalHost));
    // The row's settings come first, so they keep the line numbers they have on their own when a
    // message names a line.
    QByteArray text = config + "VELM_IP 127.0.0.1\nCTL_KEY_ON_VELM tesvar-ctl.key\n";
    // Added only when the row brings no port. A good port after a bad one would replace it, and
    // the row would test nothing.
    if (!config.contains("VELM_PORT"))
        text += "VELM_PORT " + QByteArray::number(bus.serverPort()) + '\n';
    QVERIFY(writeFile(path("unusable.cfg"), text));
    // The commands that need a link; list makes none and goes on with such settings, as the
    // statuses rows show.
    for (const char *command : { "get", "set", "watch" }) {
        QStringList args { QStringLiteral("-c"), QStringLiteral("unusable.cfg"),
            QLatin1String(command) };
        // The file has no CH lines, so without --any the value would be refused as a usage error
        // with 64 instead of reaching the 78 expected.
        if (qstrcmp(command, "set") == 0)
            args << QStringLiteral("--any") << QStringLiteral("ch2");
        const CtlRun r = runCtl(dir.path(), args);
        QVERIFY(r.finished);
        QCOMPARE(r.status, 78);
        QVERIFY2(r.err.contains(QStringLiteral("unusable.cfg: ") + said), qPrintable(r.err));
        QVERIFY(r.out.isEmpty());
    }
    QVERIFY(!bus.hasPendingConnections());
}

TESVAR_NETNS_TEST_MAIN(tst_Tesvarctl)

#include "tst_tesvarctl.moc"
