// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "cfg.h"
#include "hosttag.h"
#include "logcapture.h"
#include "netns.h"
#include "whowm.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QUdpSocket>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Built before main, as the process-wide store's prober is.
WhoWM beforeMain; // clazy:exclude=non-pod-global-static

// Holds the network namespace this test was started in; set for the run inside its own.
const char *const outerNetns = "TST_WHOWM_OUTER_NETNS";
const char *const hostName = "pc7.local";

std::string netnsOfSelf()
{
    char buf[128] = {};
    const ssize_t n = readlink("/proc/self/ns/net", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, size_t(n)) : std::string();
}

// True when this run is inside the namespaces reexecInOwnNamespaces() made.
bool inOwnNamespaces()
{
    const char *outer = getenv(outerNetns);
    const std::string self = netnsOfSelf();
    return outer && *outer && !self.empty() && self != outer;
}

// Runs this test once more in network and host-name namespaces of its own: the veth pairs it
// adds and the probe times it measures must not meet another test's, even inside a runner's
// shared namespace. Returns true when the caller must exit with *exitCode.
bool reexecInOwnNamespaces(int argc, char **argv, int *exitCode)
{
    if (getenv(outerNetns)) {
        if (inOwnNamespaces())
            runShell("ip link set lo up");
        return false;
    }
    const std::string outer = netnsOfSelf();
    const std::string unshare = geteuid() == 0 ? "unshare -nu" : "unshare -rnu";
    if (outer.empty() || runShell((unshare + " true 2>/dev/null").c_str()) != 0) {
        setenv(outerNetns, "", 1);
        return false;
    }
    setenv(outerNetns, outer.c_str(), 1);
    std::string cmd = unshare;
    cmd += shellWords(argc, argv);
    const int rc = system(cmd.c_str());
    *exitCode = rc != -1 && WIFEXITED(rc) ? WEXITSTATUS(rc) : 1;
    return true;
}

// A whowithme process answering on loopback and the veth pair.
class ResponderProcess
{
public:
    ~ResponderProcess()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }

    bool start(const QString &name, quint16 onPort = 0, int delayMs = 0)
    {
        process.start(QStringLiteral(WHOWITHME_BIN),
            { QStringLiteral("--port"), QString::number(onPort), QStringLiteral("--name"), name,
                QStringLiteral("--delay"), QString::number(delayMs) });
        if (!process.waitForStarted(5000))
            return false;
        while (!process.canReadLine()) {
            if (!process.waitForReadyRead(5000))
                return false;
        }
        const QByteArray line = process.readLine().trimmed();
        port = quint16(line.mid(line.lastIndexOf(':') + 1).toUInt());
        return line.startsWith("listening on") && port != 0;
    }

    quint16 port = 0;
    QProcess process;
};

QStringList linesStartingWith(const QStringList &lines, const QStringList &prefixes)
{
    QStringList found;
    for (const QString &line : lines) {
        for (const QString &prefix : prefixes) {
            if (line.startsWith(prefix)) {
                found.append(line);
                break;
            }
        }
    }
    return found;
}

int ipv4EntryCount()
{
    int count = 0;
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &interface : interfaces) {
        const QList<QNetworkAddressEntry> entries = interface.addressEntries();
        for (const QNetworkAddressEntry &entry : entries)
            count += entry.ip().protocol() == QAbstractSocket::IPv4Protocol;
    }
    return count;
}

bool writeFile(const QString &path, const QByteArray &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Text) && file.write(text) == text.size();
}

} // namespace

#define REQUIRE_NETWORK()                                                                          \
    do {                                                                                           \
        if (!netReason.isEmpty())                                                                  \
            QSKIP(qPrintable(netReason));                                                          \
    } while (false)

class tst_WhoWM : public QObject
{
    Q_OBJECT

public:
    explicit tst_WhoWM(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

private slots:
    void initTestCase();

    void stripLocal_data();
    void stripLocal();
    void shortHostName();
    void hostFileNameFor_data();
    void hostFileNameFor();
    void hostFileCanExist_data();
    void hostFileCanExist();

    void responderAnswersOnlyTheRequest();
    void hostFileName_data();
    void hostFileName();
    void noResponderWaitsPerEntry();
    void lastReplyReadWins();
    void workWhileWaiting();
    void lateReplyAfterProbe_data();
    void lateReplyAfterProbe();

    void openReadsHostFileAfterMainFile();
    void openWithoutMainFileDoesNotProbe();
    void openWithMissingHostFile();
    void openProbesOnlyForAHostFile_data();
    void openProbesOnlyForAHostFile();

private:
    QString netReason;
    QString host;
};

void tst_WhoWM::initTestCase()
{
    host = ::shortHostName();
    if (!inOwnNamespaces()) {
        netReason = QStringLiteral("cannot create a private network namespace");
        return;
    }
    // tv0 loops its broadcasts back to responders bound here; tv2 stays down, so its entry
    // reaches nobody and costs a full wait.
    const int rc = runShell("ip link add tv0 type veth peer name tv1"
                            " && ip addr add 10.99.0.1/24 broadcast 10.99.0.255 dev tv0"
                            " && ip link set tv0 up && ip link set tv1 up"
                            " && ip link add tv2 type veth peer name tv3"
                            " && ip addr add 10.98.0.1/24 broadcast 10.98.0.255 dev tv2");
    if (rc != 0) {
        netReason = QStringLiteral("cannot create veth pairs in the private network namespace");
        return;
    }
    if (sethostname(hostName, strlen(hostName)) == 0)
        host = ::shortHostName();
}

void tst_WhoWM::stripLocal_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");

    QTest::newRow("plain") << "pc7"
                           << "pc7";
    QTest::newRow("suffix") << "pc7.local"
                            << "pc7";
    QTest::newRow("every occurrence") << "a.local.b.local"
                                      << "a.b";
    QTest::newRow("inside a word") << "pc7.localdomain"
                                   << "pc7domain";
    QTest::newRow("case-sensitive") << "pc7.LOCAL"
                                    << "pc7.LOCAL";
    QTest::newRow("empty") << ""
                           << "";
}

void tst_WhoWM::stripLocal()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(::stripLocal(name), expected);
}

void tst_WhoWM::shortHostName()
{
    REQUIRE_NETWORK();
    char name[256] = {};
    QCOMPARE(gethostname(name, sizeof name - 1), 0);
    if (strcmp(name, hostName) != 0)
        QSKIP("cannot set the host name in a namespace of its own");
    QCOMPARE(::shortHostName(), QStringLiteral("pc7"));
}

void tst_WhoWM::hostFileNameFor_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("expected");

    QTest::newRow("suffix") << "config.cfg"
                            << "lab2-pc7"
                            << "config-lab2-pc7.cfg";
    QTest::newRow("no reply") << "config.cfg"
                              << "-pc7"
                              << "config--pc7.cfg";
    QTest::newRow("no suffix") << "settings"
                               << "lab2-pc7"
                               << "settings-lab2-pc7.";
    QTest::newRow("two suffixes") << "site.conf.cfg"
                                  << "lab2-pc7"
                                  << "site.conf-lab2-pc7.cfg";
}

void tst_WhoWM::hostFileNameFor()
{
    QFETCH(QString, file);
    QFETCH(QString, tag);
    QFETCH(QString, expected);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QCOMPARE(::hostFileNameFor(dir.filePath(file), tag), dir.filePath(expected));

    // A relative main file gives a host file beside it, as an absolute path.
    const QString cwd = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    const QString relative = ::hostFileNameFor(QStringLiteral("sub/") + file, tag);
    QVERIFY(QDir::setCurrent(cwd));
    QCOMPARE(relative, QDir(dir.path()).absoluteFilePath(QStringLiteral("sub/") + expected));
}

void tst_WhoWM::hostFileCanExist_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("present");
    QTest::addColumn<bool>("expected");

    QTest::newRow("nothing beside") << "config.cfg"
                                    << "" << false;
    QTest::newRow("this site") << "config.cfg"
                               << "config-lab2-pc7.cfg" << true;
    QTest::newRow("no reply") << "config.cfg"
                              << "config--pc7.cfg" << true;
    QTest::newRow("site with dashes") << "config.cfg"
                                      << "config-a-b-pc7.cfg" << true;
    QTest::newRow("other host") << "config.cfg"
                                << "config-lab2-pc8.cfg" << false;
    QTest::newRow("one dash short") << "config.cfg"
                                    << "config-pc7.cfg" << false;
    QTest::newRow("other suffix") << "config.cfg"
                                  << "config-lab2-pc7.conf" << false;
    QTest::newRow("other main file") << "config.cfg"
                                     << "site-lab2-pc7.cfg" << false;
    QTest::newRow("no suffix") << "settings"
                               << "settings-lab2-pc7." << true;
    QTest::newRow("two suffixes") << "site.conf.cfg"
                                  << "site.conf-lab2-pc7.cfg" << true;
}

void tst_WhoWM::hostFileCanExist()
{
    QFETCH(QString, file);
    QFETCH(QString, present);
    QFETCH(bool, expected);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeFile(dir.filePath(file), "A 1\n"));
    if (!present.isEmpty())
        QVERIFY(writeFile(dir.filePath(present), "A 2\n"));
    QCOMPARE(::hostFileCanExist(dir.filePath(file), QStringLiteral("pc7")), expected);
}

void tst_WhoWM::responderAnswersOnlyTheRequest()
{
    REQUIRE_NETWORK();
    ResponderProcess responder;
    QVERIFY(responder.start(QStringLiteral("lab2")));

    QUdpSocket client;
    QVERIFY(client.bind(QHostAddress::LocalHost, 0));
    for (const QByteArray &other : { QByteArray("whowithme"), QByteArray("WhoWithMe\n"),
             QByteArray("WhoWith"), QByteArray() }) {
        client.writeDatagram(other, QHostAddress::LocalHost, responder.port);
    }
    client.writeDatagram("WhoWithMe", QHostAddress::LocalHost, responder.port);

    QTRY_VERIFY(client.hasPendingDatagrams());
    const QNetworkDatagram reply = client.receiveDatagram();
    QCOMPARE(reply.data(), QByteArray("lab2"));
    QCOMPARE(reply.senderPort(), int(responder.port));
    QTest::qWait(100);
    QVERIFY(!client.hasPendingDatagrams());
}

void tst_WhoWM::hostFileName_data()
{
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("site");

    QTest::newRow("one responder") << true << "lab2"
                                   << "lab2";
    QTest::newRow("no responder") << false << ""
                                  << "";
    QTest::newRow("slash") << true << "lab/2"
                           << "";
    QTest::newRow("backslash") << true << "lab\\2"
                               << "";
    QTest::newRow("utf-8") << true << QStringLiteral("läb2") << QStringLiteral("läb2");
}

void tst_WhoWM::hostFileName()
{
    REQUIRE_NETWORK();
    QFETCH(bool, answer);
    QFETCH(QString, reply);
    QFETCH(QString, site);

    ResponderProcess responder;
    if (answer)
        QVERIFY(responder.start(reply));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());

    Cfg store;
    if (answer)
        store.who.port = responder.port;
    LogCapture log;
    const QString file = store.hostFileName(dir.filePath(QStringLiteral("config.cfg")));

    const QString tag = site + QLatin1Char('-') + host;
    QCOMPARE(file, dir.filePath(QStringLiteral("config-") + tag + QStringLiteral(".cfg")));
    QCOMPARE(linesStartingWith(log.lines(), { QStringLiteral("WhoWM") }),
        QStringList { QStringLiteral("WhoWM :: tag \"%1\"").arg(tag) });
}

void tst_WhoWM::noResponderWaitsPerEntry()
{
    REQUIRE_NETWORK();
    const int entries = ipv4EntryCount();
    QCOMPARE(entries, 3); // lo, tv0 and tv2

    WhoWM who;
    QSignalSpy spy(&who, &WhoWM::withMe);
    QElapsedTimer timer;
    timer.start();
    who.probe();
    const qint64 elapsed = timer.elapsed();
    qInfo("probe without a responder: %lld ms for %d IPv4 entries", elapsed, entries);

    QVERIFY2(elapsed >= entries * 100 - 5 && elapsed <= entries * 100 + 250,
        qPrintable(QStringLiteral("%1 ms").arg(elapsed)));
    QCOMPARE(spy.count(), 0);
    QVERIFY(who.datagram.isEmpty());
}

void tst_WhoWM::lastReplyReadWins()
{
    REQUIRE_NETWORK();
    // Both answer the lo and the tv0 requests; the late one's replies land in the wait that
    // follows the unreachable tv2 entry, so they are read last.
    ResponderProcess early;
    QVERIFY(early.start(QStringLiteral("first")));
    ResponderProcess late;
    QVERIFY(late.start(QStringLiteral("second"), early.port, 50));

    WhoWM who(early.port);
    QList<QByteArray> read;
    connect(&who, &WhoWM::withMe, this, [&] { read.append(who.datagram); });
    who.probe();

    QVERIFY2(read.size() >= 3, read.join(' ').constData());
    QCOMPARE(read.first(), QByteArray("first"));
    QCOMPARE(read.last(), QByteArray("second"));
    QCOMPARE(who.datagram, QByteArray("second"));
    QCOMPARE(hostTag(who.datagram, host), QStringLiteral("second-") + host);
}

void tst_WhoWM::workWhileWaiting()
{
    REQUIRE_NETWORK();
    ResponderProcess responder;
    QVERIFY(responder.start(QStringLiteral("lab2")));

    // The work runs once, after the first request went out: the reply that arrives meanwhile
    // is read, and later waits run as before.
    WhoWM who(responder.port);
    QSignalSpy spy(&who, &WhoWM::withMe);
    int runs = 0;
    who.whileWaiting = [&] {
        ++runs;
        QCOMPARE(spy.count(), 0);
        QThread::msleep(150);
    };
    who.probe();
    QCOMPARE(runs, 1);
    QVERIFY(!who.whileWaiting);
    QVERIFY2(spy.count() >= 2, qPrintable(QString::number(spy.count())));
    QCOMPARE(who.datagram, QByteArray("lab2"));

    who.probe();
    QCOMPARE(runs, 1);
}

void tst_WhoWM::lateReplyAfterProbe_data()
{
    QTest::addColumn<bool>("boundBeforeMain");
    QTest::addColumn<bool>("failedSend");

    // The first row must stay the only probe of the socket bound before main.
    QTest::newRow("socket bound before main") << true << false;
    QTest::newRow("after a failed send") << false << true;
}

void tst_WhoWM::lateReplyAfterProbe()
{
    REQUIRE_NETWORK();
    QFETCH(bool, boundBeforeMain);
    QFETCH(bool, failedSend);

    // Without tv2's address every send of the probe succeeds.
    if (!failedSend)
        QCOMPARE(runShell("ip addr del 10.98.0.1/24 dev tv2"), 0);
    const auto restore = qScopeGuard([failedSend] {
        if (!failedSend)
            runShell("ip addr add 10.98.0.1/24 broadcast 10.98.0.255 dev tv2");
    });

    // The replies come after the last wait: only the event loop can deliver them.
    ResponderProcess responder;
    QVERIFY(responder.start(QStringLiteral("late"), 0, 500));
    std::unique_ptr<WhoWM> own;
    if (!boundBeforeMain)
        own = std::make_unique<WhoWM>();
    WhoWM &who = boundBeforeMain ? beforeMain : *own;
    const quint16 boundPort = who.socket.localPort();
    QVERIFY(boundPort != 0);

    who.port = responder.port;
    QSignalSpy spy(&who, &WhoWM::withMe);
    who.probe();
    QCOMPARE(spy.count(), 0);
    QCOMPARE(who.socket.state(), QAbstractSocket::BoundState);
    QCOMPARE(who.socket.localPort(), boundPort);

    QVERIFY(spy.wait(2000));
    QCOMPARE(who.datagram, QByteArray("late"));
}

void tst_WhoWM::openReadsHostFileAfterMainFile()
{
    REQUIRE_NETWORK();
    ResponderProcess responder;
    QVERIFY(responder.start(QStringLiteral("lab2")));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString tag = QStringLiteral("lab2-") + host;
    const QString include = dir.filePath(QStringLiteral("inc.cfg"));
    QVERIFY(writeFile(dir.filePath(QStringLiteral("config.cfg")), "A 1\nB 2\nD main\n"));
    QVERIFY(writeFile(dir.filePath(QStringLiteral("config-") + tag + QStringLiteral(".cfg")),
        "A 3\nB 2\nC new\nINCLUDE \"" + include.toUtf8() + "\"\n"));
    QVERIFY(writeFile(include, "D inc\n"));

    Cfg store;
    store.who.port = responder.port;
    LogCapture log;
    QVERIFY(store.open(dir.filePath(QStringLiteral("config.cfg"))));

    // Main file lines are never logged; host file lines that change a value are, and so are
    // those of a file the host file includes. Equal and new values are not.
    const QStringList expected {
        QStringLiteral("WhoWM :: tag \"%1\"").arg(tag),
        QStringLiteral("Cfg:: \"A\" : \"1\" => \"3\""),
        QStringLiteral("Cfg:: \"D\" : \"main\" => \"inc\""),
    };
    QCOMPARE(linesStartingWith(log.lines(), { QStringLiteral("WhoWM"), QStringLiteral("Cfg::") }),
        expected);
    QCOMPARE(store.value(QStringLiteral("A"), QString()), QStringLiteral("3"));
    QCOMPARE(store.value(QStringLiteral("C"), QString()), QStringLiteral("new"));
    QCOMPARE(store.value(QStringLiteral("D"), QString()), QStringLiteral("inc"));
    QCOMPARE(store.values(QStringLiteral("A")),
        QStringList({ QStringLiteral(" 1"), QStringLiteral(" 3") }));
}

void tst_WhoWM::openWithoutMainFileDoesNotProbe()
{
    REQUIRE_NETWORK();
    ResponderProcess responder;
    QVERIFY(responder.start(QStringLiteral("lab2")));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());

    Cfg store;
    store.who.port = responder.port;
    LogCapture log;
    QVERIFY(!store.open(dir.filePath(QStringLiteral("missing.cfg"))));

    QVERIFY(linesStartingWith(log.lines(), { QStringLiteral("WhoWM") }).isEmpty());
    QTest::qWait(100);
    QVERIFY(store.who.datagram.isEmpty());
    QVERIFY(!responder.process.readAllStandardOutput().contains("answered"));
}

void tst_WhoWM::openWithMissingHostFile()
{
    REQUIRE_NETWORK();
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeFile(dir.filePath(QStringLiteral("config.cfg")), "A 1\n"));

    // Quiet by default: most hosts have none.
    {
        Cfg store;
        LogCapture log;
        QVERIFY(store.open(dir.filePath(QStringLiteral("config.cfg"))));
        QVERIFY2(linesStartingWith(log.lines(), { QStringLiteral("Config: Can't open") }).isEmpty(),
            qPrintable(log.lines().join(u'\n')));
    }

    // Told under its own category when asked for.
    QLoggingCategory::setFilterRules(QStringLiteral("tesvar.config.host.debug=true"));
    const auto quietAgain = qScopeGuard([] { QLoggingCategory::setFilterRules(QString()); });
    Cfg store;
    LogCapture log;
    QVERIFY(store.open(dir.filePath(QStringLiteral("config.cfg"))));

    const QString hostFile
        = dir.filePath(QStringLiteral("config--") + host + QStringLiteral(".cfg"));
    const QStringList cantOpen
        = linesStartingWith(log.lines(), { QStringLiteral("Config: Can't open config file : ") });
    QCOMPARE(cantOpen.size(), 1);
    QVERIFY2(cantOpen.first().endsWith(QLatin1Char('"') + hostFile + QLatin1Char('"')),
        qPrintable(cantOpen.first()));
    QCOMPARE(store.value(QStringLiteral("A"), QString()), QStringLiteral("1"));
}

void tst_WhoWM::openProbesOnlyForAHostFile_data()
{
    QTest::addColumn<QString>("site");
    QTest::addColumn<bool>("probed");
    QTest::addColumn<QString>("value");

    QTest::newRow("no host file") << "" << false << "1";
    QTest::newRow("host file of this site") << "lab2" << true << "3";
    QTest::newRow("host file of another site") << "lab9" << true << "1";
}

void tst_WhoWM::openProbesOnlyForAHostFile()
{
    REQUIRE_NETWORK();
    QFETCH(QString, site);
    QFETCH(bool, probed);
    QFETCH(QString, value);

    ResponderProcess responder;
    QVERIFY(responder.start(QStringLiteral("lab2")));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeFile(dir.filePath(QStringLiteral("config.cfg")), "A 1\n"));
    if (!site.isEmpty()) {
        const QString name = QStringLiteral("config-%1-%2.cfg").arg(site, host);
        QVERIFY(writeFile(dir.filePath(name), "A 3\n"));
    }

    Cfg store;
    store.who.port = responder.port;
    LogCapture log;
    QVERIFY(store.open(
        dir.filePath(QStringLiteral("config.cfg")), Cfg::HostProbe::WhenHostFileCanExist));

    QCOMPARE(store.value(QStringLiteral("A"), QString()), value);
    QCOMPARE(linesStartingWith(log.lines(), { QStringLiteral("WhoWM") }).size(), probed ? 1 : 0);
    QTest::qWait(100);
    QCOMPARE(store.who.datagram, probed ? QByteArray("lab2") : QByteArray());
    QCOMPARE(responder.process.readAllStandardOutput().contains("answered"), probed);
}

int main(int argc, char *argv[])
{
    int rc = 0;
    if (reexecInOwnNamespaces(argc, argv, &rc))
        return rc;
    QCoreApplication app(argc, argv);
    tst_WhoWM test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_whowm.moc"
