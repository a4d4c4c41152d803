// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "selectornode.h"
#include "selectorsync.h"
#include "velmlink.h"
#include "velmserver.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// The selector link on a real bus: the stand-in server, the selector program's node and a
// second node that switches it.
class tst_SelectorSync : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void asksAtReady();
    void setConfirmedOrRefused_data();
    void setConfirmedOrRefused();
    void changeByAnotherNode();
    void goneThenAskedAgain();
    void nothingSentWhileNotReady();

private:
    QString key(const QString &name) const { return QDir(dir.path()).filePath(name + ".key"); }
    bool connectLink(VelmLink &link, const QString &name);

    QTemporaryDir dir;
    VelmServer *server = nullptr;
    SelectorNode *selector = nullptr;
};

void tst_SelectorSync::init()
{
    QVERIFY(dir.isValid());
    for (const char *name : { "tesvar", "chSelector", "other" }) {
        QFile f(key(QLatin1String(name)));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("alpha\nbeta gamma\ndelta\n");
    }
    server = new VelmServer;
    server->setKeyDir(dir.path());
    QVERIFY(server->listen());
    selector = new SelectorNode;
    selector->setName(QStringLiteral("chSelector"));
    selector->setKeyFile(key(QStringLiteral("chSelector")));
    selector->setValue(QStringLiteral("ch2"));
    selector->connectToServer(QStringLiteral("127.0.0.1"), server->serverPort());
    QTRY_VERIFY_WITH_TIMEOUT(selector->isReady(), 10000);
}

void tst_SelectorSync::cleanup()
{
    delete selector;
    selector = nullptr;
    delete server;
    server = nullptr;
}

bool tst_SelectorSync::connectLink(VelmLink &link, const QString &name)
{
    link.setNodeName(name);
    link.setKeyFile(key(name));
    QSignalSpy ready(&link, &VelmLink::velmIsReady);
    link.connectToHost(QStringLiteral("127.0.0.1"), QString::number(server->serverPort()));
    return ready.wait(10000);
}

void tst_SelectorSync::asksAtReady()
{
    VelmLink link;
    SelectorSync sync(&link, QStringLiteral("chSelector.panel"));
    QCOMPARE(sync.selectorNode(), QStringLiteral("chSelector"));
    QSignalSpy ready(&sync, &SelectorSync::ready);
    QSignalSpy answered(&sync, &SelectorSync::answered);
    QVERIFY(connectLink(link, QStringLiteral("tesvar")));
    QCOMPARE(ready.size(), 1);
    QVERIFY(answered.wait(10000));
    QCOMPARE(answered.first().at(0).toString(), QStringLiteral("ch2"));
    // The ready state's ask, which the window echoes.
    QCOMPARE(answered.first().at(1).toBool(), false);
    QVERIFY(sync.askAgain());
    QVERIFY(answered.wait(10000));
    QCOMPARE(answered.last().at(1).toBool(), true);
}

void tst_SelectorSync::setConfirmedOrRefused_data()
{
    QTest::addColumn<bool>("refuse");
    QTest::newRow("taken") << false;
    QTest::newRow("refused") << true;
}

void tst_SelectorSync::setConfirmedOrRefused()
{
    QFETCH(bool, refuse);
    if (refuse)
        selector->setRefused({ QStringLiteral("ch3") });
    VelmLink link;
    SelectorSync sync(&link, QStringLiteral("chSelector"));
    QSignalSpy confirmed(&sync, &SelectorSync::confirmed);
    QSignalSpy refused(&sync, &SelectorSync::refused);
    QSignalSpy answered(&sync, &SelectorSync::answered);
    QVERIFY(connectLink(link, QStringLiteral("tesvar")));
    QVERIFY(answered.wait(10000));
    QVERIFY(sync.setValue(QStringLiteral("ch3")));
    QTRY_COMPARE_WITH_TIMEOUT(confirmed.size() + refused.size(), 1, 10000);
    if (refuse) {
        QCOMPARE(refused.first().at(0).toString(), QStringLiteral("ch3"));
        QVERIFY(!refused.first().at(1).toString().isEmpty());
        QCOMPARE(selector->value(), QStringLiteral("ch2"));
    } else {
        QCOMPARE(confirmed.first().at(0).toString(), QStringLiteral("ch3"));
        QCOMPARE(selector->value(), QStringLiteral("ch3"));
    }
    // Its answer and its change do not settle it twice.
    QTRY_COMPARE_WITH_TIMEOUT(sync.waiting(), 0, 10000);
    QTest::qWait(0);
    QCOMPARE(confirmed.size() + refused.size(), 1);
}

void tst_SelectorSync::changeByAnotherNode()
{
    VelmLink link;
    SelectorSync sync(&link, QStringLiteral("chSelector"));
    QSignalSpy answered(&sync, &SelectorSync::answered);
    QSignalSpy changed(&sync, &SelectorSync::changed);
    QVERIFY(connectLink(link, QStringLiteral("tesvar")));
    QVERIFY(answered.wait(10000));

    VelmLink otherLink;
    SelectorSync other(&otherLink, QStringLiteral("chSelector"));
    QVERIFY(connectLink(otherLink, QStringLiteral("other")));
    QVERIFY(other.setValue(QStringLiteral("ch4")));
    QTRY_VERIFY_WITH_TIMEOUT(!changed.isEmpty(), 10000);
    QCOMPARE(changed.first().at(0).toString(), QStringLiteral("ch4"));
    QCOMPARE(changed.first().at(1).toString(), QStringLiteral("other"));
}

void tst_SelectorSync::goneThenAskedAgain()
{
    selector->disconnectFromServer();
    QTRY_VERIFY(!selector->isReady());
    VelmLink link;
    SelectorSync sync(&link, QStringLiteral("chSelector"));
    QSignalSpy gone(&sync, &SelectorSync::gone);
    QSignalSpy answered(&sync, &SelectorSync::answered);
    QVERIFY(connectLink(link, QStringLiteral("tesvar")));
    QVERIFY(gone.wait(10000));
    QCOMPARE(gone.size(), 1);
    // Back on the bus: the next ask, SelectorSync::firstRetryMs on, is answered.
    selector->connectToServer(QStringLiteral("127.0.0.1"), server->serverPort());
    QVERIFY(answered.wait(SelectorSync::maxRetryMs + 10000));
    QCOMPARE(answered.first().at(0).toString(), QStringLiteral("ch2"));
    QCOMPARE(answered.first().at(1).toBool(), true);
}

void tst_SelectorSync::nothingSentWhileNotReady()
{
    VelmLink link;
    SelectorSync sync(&link, QStringLiteral("chSelector"));
    QVERIFY(!sync.setValue(QStringLiteral("ch3")));
    QVERIFY(!sync.askAgain());
    QCOMPARE(sync.waiting(), 0);
}

QTEST_GUILESS_MAIN(tst_SelectorSync)
#include "tst_selectorsync.moc"
