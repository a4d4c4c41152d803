// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "ctlrun.h"
#include "hosttag.h"
#include "netns.h"
#include "refusingport.h"

#include <QNetworkDatagram>
#include <QTemporaryDir>
#include <QUdpSocket>

#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

// Which runs of tesvarctl ask the network for the host tag: only those that read the
// configuration and find a host file the answer could choose. The test answers the probe as a
// site's responder would, on a veth pair of a network namespace of its own (a listener on the
// probe's port must not hear, nor answer, the probes of other tests).
class tst_CtlProbe : public QObject
{
    Q_OBJECT

public:
    explicit tst_CtlProbe(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

private slots:
    void initTestCase();
    void probes_data();
    void probes();

private:
    QUdpSocket responder;
    int requests = 0;
};

void tst_CtlProbe::initTestCase()
{
    QVERIFY(runShell("ip link add tv0 type veth peer name tv1"
                     " && ip addr add 10.99.0.1/24 broadcast 10.99.0.255 dev tv0"
                     " && ip link set tv0 up && ip link set tv1 up")
        == 0);
    QVERIFY(responder.bind(QHostAddress::AnyIPv4, 6059, QAbstractSocket::ShareAddress));
    connect(&responder, &QUdpSocket::readyRead, this, [this] {
        while (responder.hasPendingDatagrams()) {
            const QNetworkDatagram d = responder.receiveDatagram();
            if (d.data() != "WhoWithMe")
                continue;
            ++requests;
            responder.writeDatagram(d.makeReply("lab2"));
        }
    });
}

void tst_CtlProbe::probes_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("hostFile");
    QTest::addColumn<bool>("probed");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out"); // null: not compared

    const QString mainOnly = QStringLiteral("ch1\tA\t0\t0\n");
    const QStringList list { "-c", "config.cfg", "list" };
    const QStringList get { "-c", "config.cfg", "get", "--port", QString::number(refusingPort()) };
    QTest::newRow("list") << list << false << false << 0 << mainOnly;
    QTest::newRow("list, host file") << list << true << true << 0 << mainOnly + "ch9\tH\t1\t0\n";
    QTest::newRow("get") << get << false << false << 3 << "";
    QTest::newRow("get, host file") << get << true << true << 3 << "";
    QTest::newRow("--help, host file")
        << QStringList { "--help" } << true << false << 0 << QString();
    QTest::newRow("--version, host file")
        << QStringList { "--version" } << true << false << 0 << QString();
    QTest::newRow("usage error, host file")
        << QStringList { "-c", "config.cfg", "bogus" } << true << false << 64 << "";
}

void tst_CtlProbe::probes()
{
    QFETCH(QStringList, args);
    QFETCH(bool, hostFile);
    QFETCH(bool, probed);
    QFETCH(int, status);
    QFETCH(QString, out);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("xdg")));
    QVERIFY(writeFile(dir.filePath(QStringLiteral("tesvar-ctl.key")), "k\n"));
    QVERIFY(writeFile(dir.filePath(QStringLiteral("config.cfg")),
        "lang English\nVELM_IP 127.0.0.1\nCTL_KEY_ON_VELM tesvar-ctl.key\nCH A ch1 0 0\n"));
    if (hostFile) {
        const QString name = QStringLiteral("config-lab2-%1.cfg").arg(shortHostName());
        QVERIFY(writeFile(dir.filePath(name), "CH H ch9 1 0\n"));
    }

    requests = 0;
    const CtlRun r = runCtl(dir.path(), args);
    QVERIFY(r.finished);
    QCOMPARE(r.status, status);
    if (!out.isNull())
        QCOMPARE(r.out, out);
    // A probe still on its way would be counted by now.
    QTest::qWait(50);
    QCOMPARE(requests > 0, probed);
}

// Always in a network namespace of its own, even under a runner's shared one.
int main(int argc, char **argv)
{
    const char *const mark = "TST_CTLPROBE_OWN_NETNS";
    if (!getenv(mark)) {
        setenv(mark, "1", 1);
        std::string cmd = geteuid() == 0 ? "unshare -n" : "unshare -rn";
        cmd += " /bin/sh -c 'ip link set lo up && TESVAR_NETNS=1 exec \"$0\" \"$@\"'";
        cmd += shellWords(argc, argv);
        const int rc = system(cmd.c_str());
        return rc != -1 && WIFEXITED(rc) ? WEXITSTATUS(rc) : 1;
    }
    QCoreApplication app(argc, argv);
    tst_CtlProbe test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ctlprobe.moc"
