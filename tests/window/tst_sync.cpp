#include "body.h"
#include "cfg.h"
#include "testnode.h"
#include "velmserver.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

// Keeping the buttons and the selector in step over a real server, with the selector
// played by the test: what the window sends on each ready state, for each answer and
// for each click, and what it leaves alone.
class tst_Sync : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void answer_data();
    void answer();
    void sameAnswerTwice();
    void switching();
    void askEveryReadyState();
    void clickWhileDisconnected();
    void selectorWithChannel();

private:
    QRadioButton *button(const QString &label) const;
    QRadioButton *checked() const;
    void startBody();
    void reconnect();

    QTemporaryDir dir;
    VelmServer *server = nullptr;
    TestNode *selector = nullptr;
    TestNode *other = nullptr;
    Body *body = nullptr;
};

static const QString getValue = QStringLiteral("tesvar>chSelector GetValue");

void tst_Sync::initTestCase()
{
    QVERIFY(dir.isValid());
    QVERIFY(QDir::setCurrent(dir.path()));
    for (const char *name : { "tesvar", "chSelector", "other" }) {
        QFile key(dir.filePath(QLatin1String(name) + QLatin1String(".key")));
        QVERIFY(key.open(QIODevice::WriteOnly | QIODevice::Text));
        key.write("one\ntwo\nthree\nfour\n");
    }
    cfg.setValue(QStringLiteral("VELM_IP"), QStringLiteral("127.0.0.1"), QString());
    cfg.setValue(
        QStringLiteral("KEY_ON_VELM"), dir.filePath(QStringLiteral("tesvar.key")), QString());
    const char *channels[] = { " Left ch1 0 0", " Right ch2 1 0", " Third ch3 2 0",
        " \"Dup one\" dup 0 1", " \"Dup two\" dup 1 1", " Nameless \"\" 2 1" };
    for (const char *rest : channels)
        cfg.setValue(QStringLiteral("CH"), QString(), QLatin1String(rest));
}

void tst_Sync::init()
{
    cfg.setValue(QStringLiteral("Selector"), QStringLiteral("chSelector"), QString());
    server = new VelmServer;
    server->setKeyDir(dir.path());
    QVERIFY(server->listen());
    cfg.setValue(QStringLiteral("VELM_PORT"), QString::number(server->serverPort()), QString());
    selector = new TestNode(
        QStringLiteral("chSelector"), dir.filePath(QStringLiteral("chSelector.key")));
    other = new TestNode(QStringLiteral("other"), dir.filePath(QStringLiteral("other.key")));
    selector->connectTo(server->serverPort());
    other->connectTo(server->serverPort());
    QTRY_VERIFY(selector->ready && other->ready);
}

void tst_Sync::cleanup()
{
    delete body;
    body = nullptr;
    delete selector;
    delete other;
    delete server;
}

void tst_Sync::startBody()
{
    body = new Body;
    QTRY_COMPARE(selector->lines, QStringList { getValue });
    selector->lines.clear();
}

QRadioButton *tst_Sync::button(const QString &label) const
{
    for (QRadioButton *b : body->findChildren<QRadioButton *>()) {
        if (b->text() == label)
            return b;
    }
    return nullptr;
}

QRadioButton *tst_Sync::checked() const
{
    for (QRadioButton *b : body->findChildren<QRadioButton *>()) {
        if (b->isChecked())
            return b;
    }
    return nullptr;
}

void tst_Sync::answer_data()
{
    QTest::addColumn<bool>("fromSelector");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("checkedLabel");
    QTest::addColumn<QStringList>("sent");

    QTest::newRow("value") << true << "chSelector>tesvar @GetValue ch2"
                           << "Right" << QStringList { "tesvar>chSelector SetValue ch2" };
    QTest::newRow("more parameters") << true << "chSelector>tesvar @GetValue ch3 since 10:00"
                                     << "Third" << QStringList { "tesvar>chSelector SetValue ch3" };
    QTest::newRow("from a channel of the selector")
        << true << "chSelector.panel>tesvar @GetValue ch1"
        << "Left" << QStringList { "tesvar>chSelector SetValue ch1" };
    QTest::newRow("to a channel of this node")
        << true << "chSelector>tesvar.x @GetValue ch1"
        << "Left" << QStringList { "tesvar>chSelector SetValue ch1" };
    QTest::newRow("first of a shared name")
        << true << "chSelector>tesvar @GetValue dup"
        << "Dup one" << QStringList { "tesvar>chSelector SetValue dup" };
    QTest::newRow("no parameter checks the empty name")
        << true << "chSelector>tesvar @GetValue"
        << "Nameless" << QStringList { "tesvar>chSelector SetValue " };
    QTest::newRow("names are case-sensitive") << true << "chSelector>tesvar @GetValue CH2"
                                              << "" << QStringList();
    QTest::newRow("unknown channel") << true << "chSelector>tesvar @GetValue ch9"
                                     << "" << QStringList();
    QTest::newRow("answer to another command") << true << "chSelector>tesvar @SetValue ch2"
                                               << "" << QStringList();
    QTest::newRow("an ask, not an answer") << true << "chSelector>tesvar GetValue ch2"
                                           << "" << QStringList();
    QTest::newRow("an event") << true << "chSelector>tesvar _GetValue ch2"
                              << "" << QStringList();
    QTest::newRow("another node") << false << "other>tesvar @GetValue ch2"
                                  << "" << QStringList();
    QTest::newRow("another node's channel") << false << "other.chSelector>tesvar @GetValue ch2"
                                            << "" << QStringList();
}

void tst_Sync::answer()
{
    QFETCH(bool, fromSelector);
    QFETCH(QString, line);
    QFETCH(QString, checkedLabel);
    QFETCH(QStringList, sent);

    startBody();
    TestNode *sender = fromSelector ? selector : other;
    sender->send(line);
    // Whatever the answer made the window send has reached the selector after these.
    QVERIFY(sender->roundTrip());
    QVERIFY(selector->roundTrip());
    QCOMPARE(selector->lines, sent);
    if (checkedLabel.isEmpty())
        QCOMPARE(checked(), nullptr);
    else
        QCOMPARE(checked(), button(checkedLabel));
}

void tst_Sync::sameAnswerTwice()
{
    startBody();
    selector->send(QStringLiteral("chSelector>tesvar @GetValue ch2"));
    selector->send(QStringLiteral("chSelector>tesvar @GetValue ch2"));
    QVERIFY(selector->roundTrip());
    QCOMPARE(selector->lines, QStringList { QStringLiteral("tesvar>chSelector SetValue ch2") });
    QVERIFY(button(QStringLiteral("Right"))->isChecked());
}

void tst_Sync::switching()
{
    startBody();
    selector->send(QStringLiteral("chSelector>tesvar @GetValue ch1"));
    selector->send(QStringLiteral("chSelector>tesvar @GetValue ch3"));
    QVERIFY(selector->roundTrip());
    QCOMPARE(selector->lines,
        QStringList({ QStringLiteral("tesvar>chSelector SetValue ch1"),
            QStringLiteral("tesvar>chSelector SetValue ch3") }));
    QCOMPARE(checked(), button(QStringLiteral("Third")));
    selector->lines.clear();

    button(QStringLiteral("Right"))->click();
    button(QStringLiteral("Right"))->click();
    button(QStringLiteral("Dup two"))->click();
    QVERIFY(selector->roundTrip());
    QCOMPARE(selector->lines,
        QStringList({ QStringLiteral("tesvar>chSelector SetValue ch2"),
            QStringLiteral("tesvar>chSelector SetValue dup") }));
    QCOMPARE(checked(), button(QStringLiteral("Dup two")));
}

void tst_Sync::reconnect()
{
    auto *connectB = body->findChild<QPushButton *>(QStringLiteral("connectB"));
    auto *statusL = body->findChild<QLabel *>(QStringLiteral("statusL"));
    connectB->click();
    QTRY_COMPARE(statusL->text(), QStringLiteral("Disconnected"));
}

void tst_Sync::askEveryReadyState()
{
    startBody();
    auto *connectB = body->findChild<QPushButton *>(QStringLiteral("connectB"));
    for (int round = 0; round < 3; ++round) {
        reconnect();
        connectB->click();
        QTRY_COMPARE(selector->lines, QStringList { getValue });
        selector->lines.clear();
    }
}

void tst_Sync::clickWhileDisconnected()
{
    startBody();
    selector->send(QStringLiteral("chSelector>tesvar @GetValue ch1"));
    QVERIFY(selector->roundTrip());
    selector->lines.clear();

    reconnect();
    button(QStringLiteral("Right"))->click();
    QVERIFY(button(QStringLiteral("Right"))->isChecked());

    body->findChild<QPushButton *>(QStringLiteral("connectB"))->click();
    QTRY_COMPARE(selector->lines, QStringList { getValue });
    selector->send(QStringLiteral("chSelector>tesvar @GetValue ch1"));
    QVERIFY(selector->roundTrip());
    QCOMPARE(selector->lines,
        QStringList({ getValue, QStringLiteral("tesvar>chSelector SetValue ch1") }));
    QCOMPARE(checked(), button(QStringLiteral("Left")));
}

void tst_Sync::selectorWithChannel()
{
    cfg.setValue(QStringLiteral("selector"), QStringLiteral("chSelector.dial"), QString());
    body = new Body;
    QTRY_COMPARE(
        selector->lines, QStringList { QStringLiteral("tesvar>chSelector.dial GetValue") });
    selector->lines.clear();
    selector->send(QStringLiteral("chSelector>tesvar @GetValue ch3"));
    QVERIFY(selector->roundTrip());
    QCOMPARE(
        selector->lines, QStringList { QStringLiteral("tesvar>chSelector.dial SetValue ch3") });
}

QTEST_MAIN(tst_Sync)
#include "tst_sync.moc"
