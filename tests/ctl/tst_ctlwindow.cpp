// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "body.h"
#include "cfg.h"
#include "ctlrun.h"
#include "netns.h"
#include "selectornode.h"
#include "velmserver.h"

#include <QApplication>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>

// tesvarctl watch beside a tesvar window on the same bus: a click in the window is printed
// with the window's node as who set it, and the two nodes' names do not collide.
class tst_CtlWindow : public QObject
{
    Q_OBJECT

public:
    explicit tst_CtlWindow(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

private slots:
    void clickSeenWithOrigin();
};

void tst_CtlWindow::clickSeenWithOrigin()
{
    // Declared first, so it is destroyed last: the server, the nodes and the tesvarctl process are
    // gone before the directory with their key files is removed.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("keys")));
    // Every key file is written twice with the same two lines: the copy under keys/ is for the
    // server's key directory, the one beside config.cfg for the node that logs in with it.
    for (const char *node : { "tesvar", "tesvar-ctl", "chSelector" }) {
        for (const QString &place : { QStringLiteral("keys/"), QString() })
            QVERIFY(writeFile(
                dir.filePath(place + QLatin1String(node) + QLatin1String(".key")), "one\ntwo\n"));
    }
    VelmServer server;
    server.setKeyDir(dir.filePath(QStringLiteral("keys")));
    QVERIFY(server.listen());
    SelectorNode selector;
    selector.setKeyFile(dir.filePath(QStringLiteral("chSelector.key")));
    // Set before connecting, so that ch2 is the value the first watch line below has to report as
    // current.
    selector.setValue(QStringLiteral("ch2"));
    selector.connectToServer(QStringLiteral("127.0.0.1"), server.serverPort());
    QTRY_VERIFY(selector.isReady());

    // Built only after listen(), because it carries the server's port. KEY_ON_VELM is a full path
    // since the window lives in this process, whose working directory is not dir; tesvarctl is
    // started in dir.
    const QByteArray config = "lang English\nVELM_IP 127.0.0.1\nVELM_PORT "
        + QByteArray::number(server.serverPort()) + "\nKEY_ON_VELM "
        + dir.filePath(QStringLiteral("tesvar.key")).toUtf8()
        + "\nCTL_KEY_ON_VELM tesvar-ctl.key\n"
          "CH Studio ch1 0 0\nCH Foyer ch2 1 0\nCH Lobby ch3 2 0\n";
    QVERIFY(writeFile(dir.filePath(QStringLiteral("config.cfg")), config));
    QVERIFY(cfg.readFile(dir.filePath(QStringLiteral("config.cfg"))));

    Body body;
    QTRY_VERIFY(selector.askers().contains(QStringLiteral("tesvar")));
    // The button is found by its label; the CH line for Lobby ties it to ch3, which is what the
    // watch must print after the click.
    QRadioButton *lobby = nullptr;
    for (QRadioButton *b : body.findChildren<QRadioButton *>()) {
        if (b->text() == QLatin1String("Lobby"))
            lobby = b;
    }
    QVERIFY(lobby);

    QProcess ctl;
    prepareCtl(ctl, dir.path());
    ctl.start(QStringLiteral(TESVARCTL_BIN), { "-c", "config.cfg", "watch", "-C", "1" });
    // Waiting for the first line before the click keeps ch3 from being read as the current value.
    // An early exit ends the wait too, so a failed start shows at the next check and not after 15
    // s.
    QVERIFY(QTest::qWaitFor(
        [&ctl] { return ctl.canReadLine() || ctl.state() == QProcess::NotRunning; }, 15000));
    QVERIFY(QString::fromUtf8(ctl.readLine()).endsWith(QLatin1String(" ch2 current\n")));

    lobby->click();
    QVERIFY(QTest::qWaitFor([&ctl] { return ctl.state() == QProcess::NotRunning; }, 15000));
    QCOMPARE(ctl.exitCode(), 0);
    // The first line was already taken by readLine, so this holds what came after the click; a
    // second change line would fail the match.
    const QString line = QString::fromUtf8(ctl.readAllStandardOutput());
    static const QRegularExpression change(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}[+-]\\d\\d:\\d\\d ch3 "
                       "set by tesvar\n$"));
    QVERIFY2(change.match(line).hasMatch(), qPrintable(line));
    QCOMPARE(QString::fromUtf8(ctl.readAllStandardError()), QString());
    // The window kept its place on the bus.
    QVERIFY(body.findChild<QObject *>(QStringLiteral("s_")));
    QVERIFY(selector.askers().contains(QStringLiteral("tesvar")));
}

int main(int argc, char **argv)
{
    int rc = 0;
    // On true, rc is already the result to return, and no application or test is built in this
    // process.
    if (reexecInPrivateNetns(argc, argv, &rc))
        return rc;
    QApplication app(argc, argv);
    tst_CtlWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ctlwindow.moc"
