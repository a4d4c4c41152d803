// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "rawnode.h"
#include "selectornode.h"
#include "selectorsync.h"
#include "velmlink.h"
#include "velmserver.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

// The selector link on a real bus: the stand-in server, the selector program's node and a
// second node that switches it.
class tst_SelectorSync : public QObject
{
    Q_OBJECT

public:
    explicit tst_SelectorSync(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

private slots:
    void init();
    void cleanup();
    void asksAtReady();
    void setConfirmedOrRefused_data();
    void setConfirmedOrRefused();
    void changeByAnotherNode();
    void goneThenAskedAgain();
    void nothingSentWhileNotReady();
    void checkWhileQuiet();
    void checkAfterSwitchIsOld();
    void noCheckAtZero();
    void checkFindsSelectorGone();
    void checkUnanswered();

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

// A quiet link asks again once a period, measured from the last line from the selector: one
// GetValue and its answer a period, nothing else; a value the selector changed without
// telling is found by the next check.
void tst_SelectorSync::checkWhileQuiet()
{
    constexpr int period = 300;
    VelmLink link;
    SelectorSync sync(&link, QStringLiteral("chSelector"));
    sync.setCheckPeriod(period);
    QSignalSpy answered(&sync, &SelectorSync::answered);
    QSignalSpy checked(&sync, &SelectorSync::checked);
    QSignalSpy asked(&link, &VelmLink::sendingAskToVelm);
    QSignalSpy received(&link, &VelmLink::vlog);
    QElapsedTimer clock;
    QList<qint64> askedAt;
    connect(&link, &VelmLink::sendingAskToVelm, this, [&] { askedAt.append(clock.elapsed()); });
    clock.start();
    QVERIFY(connectLink(link, QStringLiteral("tesvar")));
    QVERIFY(answered.wait(10000));
    QTRY_VERIFY_WITH_TIMEOUT(checked.size() >= 4, 20 * period);
    for (const QList<QVariant> &args : std::as_const(checked))
        QCOMPARE(args.at(0).toString(), QStringLiteral("ch2"));
    // Every line sent a GetValue, every line received after the handshake its answer.
    for (const QList<QVariant> &args : std::as_const(asked))
        QVERIFY2(args.at(0).toString().endsWith(QLatin1String(" GetValue")),
            qPrintable(args.at(0).toString()));
    QTRY_COMPARE(received.size() - 2, int(asked.size()));
    for (qsizetype i = 1; i < askedAt.size(); ++i)
        QVERIFY2(askedAt.at(i) - askedAt.at(i - 1) >= period * 9 / 10,
            qPrintable(QStringLiteral("%1 ms").arg(askedAt.at(i) - askedAt.at(i - 1))));
    QCOMPARE(answered.size(), 1);

    // Moved without telling anyone.
    selector->setValue(QStringLiteral("ch4"));
    checked.clear();
    QVERIFY(checked.wait(20 * period));
    QCOMPARE(checked.first().at(0).toString(), QStringLiteral("ch4"));
}

// The answer to a check asked before a switch went out is older than the switch: not told.
void tst_SelectorSync::checkAfterSwitchIsOld()
{
    VelmLink link;
    SelectorSync sync(&link, QStringLiteral("chSelector"));
    sync.setCheckPeriod(200);
    QSignalSpy answered(&sync, &SelectorSync::answered);
    QSignalSpy checked(&sync, &SelectorSync::checked);
    QSignalSpy confirmed(&sync, &SelectorSync::confirmed);
    QVERIFY(connectLink(link, QStringLiteral("tesvar")));
    QVERIFY(answered.wait(10000));
    bool switched = false;
    connect(&link, &VelmLink::sendingAskToVelm, this, [&](const QString &line) {
        if (!switched && line.endsWith(QLatin1String(" GetValue"))) {
            switched = true;
            QVERIFY(sync.setValue(QStringLiteral("ch3")));
        }
    });
    QVERIFY(confirmed.wait(10000));
    QTRY_VERIFY_WITH_TIMEOUT(!checked.isEmpty(), 10000);
    for (const QList<QVariant> &args : std::as_const(checked))
        QCOMPARE(args.at(0).toString(), QStringLiteral("ch3"));
}

// VALUE_CHECK 0: after the ready state's ask, a quiet link asks nothing.
void tst_SelectorSync::noCheckAtZero()
{
    VelmLink link;
    SelectorSync sync(&link, QStringLiteral("chSelector"));
    sync.setCheckPeriod(0);
    QSignalSpy answered(&sync, &SelectorSync::answered);
    QSignalSpy asked(&link, &VelmLink::sendingAskToVelm);
    QVERIFY(connectLink(link, QStringLiteral("tesvar")));
    QVERIFY(answered.wait(10000));
    // Absence takes a wait: ten periods of the shortest check above.
    QTest::qWait(2000);
    QCOMPARE(asked.size(), 1);
    auto *timer = sync.findChild<QTimer *>(QStringLiteral("valueCheck"));
    QVERIFY(timer && !timer->isActive());
}

// The selector leaves; a link that sends it nothing learns it from the check's _Gone, and
// while it is away it is asked no less often than the check would.
void tst_SelectorSync::checkFindsSelectorGone()
{
    // Uncapped, the third wait would be 4 s: beyond the period with the margin below.
    constexpr int period = 1000;
    constexpr int margin = 2000;
    VelmLink link;
    SelectorSync sync(&link, QStringLiteral("chSelector"));
    sync.setCheckPeriod(period);
    QSignalSpy answered(&sync, &SelectorSync::answered);
    QSignalSpy gone(&sync, &SelectorSync::gone);
    QVERIFY(connectLink(link, QStringLiteral("tesvar")));
    QVERIFY(answered.wait(10000));
    selector->disconnectFromServer();
    QTRY_VERIFY(!selector->isReady());
    QElapsedTimer away;
    away.start();
    QVERIFY(gone.wait(period + 5000));
    QVERIFY2(away.elapsed() < period + margin, qPrintable(QString::number(away.elapsed())));
    // Gone again and again, the waits double but never pass the period.
    QElapsedTimer between;
    between.start();
    for (int i = 0; i < 3; ++i) {
        QVERIFY(gone.wait(period + 5000));
        QVERIFY2(
            between.elapsed() < period + margin, qPrintable(QString::number(between.elapsed())));
        between.restart();
    }
    selector->connectToServer(QStringLiteral("127.0.0.1"), server->serverPort());
    QVERIFY(answered.wait(period + 5000));
    QCOMPARE(answered.last().at(1).toBool(), true);
}

// A selector node that takes the ask and never answers: the check is unanswered once the wait
// has run out, and said again only after an answer came in between.
void tst_SelectorSync::checkUnanswered()
{
    delete selector;
    selector = nullptr;
    RawNode mute;
    QVERIFY(mute.login(server->serverPort(), "chSelector", { "alpha", "beta gamma", "delta" }));
    VelmLink link;
    SelectorSync sync(&link, QStringLiteral("chSelector"));
    sync.setCheckPeriod(300);
    sync.setCheckAnswerWait(200);
    QSignalSpy unanswered(&sync, &SelectorSync::checkUnanswered);
    QSignalSpy checked(&sync, &SelectorSync::checked);
    QVERIFY(connectLink(link, QStringLiteral("tesvar")));
    QCOMPARE(mute.nextLine(), QByteArray("tesvar>chSelector GetValue\n"));
    QCOMPARE(mute.nextLine(), QByteArray("tesvar>chSelector GetValue\n"));
    QVERIFY(unanswered.wait(5000));
    QCOMPARE(unanswered.size(), 1);
    // The two asks answered at last, in order: the first is the ready state's.
    mute.send("chSelector>tesvar @GetValue ch1\nchSelector>tesvar @GetValue ch1\n");
    QVERIFY(checked.wait(5000));
    QCOMPARE(checked.first().at(0).toString(), QStringLiteral("ch1"));
}

QTEST_GUILESS_MAIN(tst_SelectorSync)
#include "tst_selectorsync.moc"
