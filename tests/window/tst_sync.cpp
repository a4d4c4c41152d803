#include "body.h"
#include "cfg.h"
#include "rawnode.h"
#include "selectorbus.h"
#include "velm.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// Keeping the buttons and the selector in step over a real server, with the selector
// program's node as the selector: what the window sends on each ready state, for each
// answer and for each click, and what it leaves alone.
class tst_Sync : public QObject
{
    Q_OBJECT

public:
    explicit tst_Sync(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void answer_data();
    void answer();
    void linesNoSelectorSends_data();
    void linesNoSelectorSends();
    void switching();
    void askEveryReadyState();
    void clickWhileDisconnected();
    void selectorWithChannel();

private:
    QRadioButton *button(const QString &label) const;
    QRadioButton *checked() const;
    Velm *panel() const { return body->findChild<Velm *>(QStringLiteral("s_")); }
    void startBody();
    void disconnectBody();

    QTemporaryDir dir;
    SelectorBus *bus = nullptr;
    Body *body = nullptr;
};

static constexpr QLatin1String getValue("tesvar>chSelector GetValue");
static constexpr QLatin1String setValue1("tesvar>chSelector SetValue ch1");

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
    bus = new SelectorBus(dir.path());
    QVERIFY(bus->start());
    cfg.setValue(QStringLiteral("VELM_PORT"), QString::number(bus->port()), QString());
}

void tst_Sync::cleanup()
{
    delete body;
    body = nullptr;
    delete bus;
}

// The window asks, the selector answers with its value "ch1", and the window echoes it.
void tst_Sync::startBody()
{
    body = new Body;
    bus->watch(panel());
    QVERIFY(bus->waitForAnswers(1));
    QVERIFY(bus->flush());
    QCOMPARE(bus->wire, QStringList({ getValue, setValue1 }));
    QCOMPARE(checked(), button(QStringLiteral("Left")));
    bus->wire.clear();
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
    // The window asks from its own channel fromCh to the address to; the node there
    // answers with value, back to the address that asked.
    QTest::addColumn<QString>("fromCh");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("checkedLabel");
    QTest::addColumn<QStringList>("sent");

    QTest::newRow("value") << ""
                           << "chSelector"
                           << "ch2"
                           << "Right" << QStringList { "tesvar>chSelector SetValue ch2" };
    QTest::newRow("from a channel of the selector")
        << ""
        << "chSelector.panel"
        << "ch3"
        << "Third" << QStringList { "tesvar>chSelector SetValue ch3" };
    QTest::newRow("to a channel of this node")
        << "x"
        << "chSelector"
        << "ch3"
        << "Third" << QStringList { "tesvar>chSelector SetValue ch3" };
    QTest::newRow("first of a shared name")
        << ""
        << "chSelector"
        << "dup"
        << "Dup one" << QStringList { "tesvar>chSelector SetValue dup" };
    QTest::newRow("no parameter checks the empty name")
        << ""
        << "chSelector"
        << ""
        << "Nameless" << QStringList { "tesvar>chSelector SetValue " };
    QTest::newRow("names are case-sensitive") << ""
                                              << "chSelector"
                                              << "CH2"
                                              << "Left" << QStringList();
    QTest::newRow("unknown channel") << ""
                                     << "chSelector"
                                     << "ch9"
                                     << "Left" << QStringList();
    QTest::newRow("the channel already checked") << ""
                                                 << "chSelector"
                                                 << "ch1"
                                                 << "Left" << QStringList();
    QTest::newRow("another node") << ""
                                  << "other"
                                  << "ch2"
                                  << "Left" << QStringList();
    QTest::newRow("another node's channel") << ""
                                            << "other.chSelector"
                                            << "ch2"
                                            << "Left" << QStringList();
}

void tst_Sync::answer()
{
    QFETCH(QString, fromCh);
    QFETCH(QString, to);
    QFETCH(QString, value);
    QFETCH(QString, checkedLabel);
    QFETCH(QStringList, sent);

    startBody();
    if (QTest::currentTestFailed())
        return;
    bus->selector.setValue(value);
    bus->other.setValue(value);
    const int seen = bus->answers;
    panel()->sendCmd(fromCh, to, QStringLiteral("GetValue"));
    QVERIFY(bus->waitForAnswers(seen + 1));
    QVERIFY(bus->flush());
    // An ask to the selector's node is on its wire too, ahead of what the answer caused.
    if (to.startsWith(QLatin1String("chSelector"))) {
        const QString from = fromCh.isEmpty() ? QStringLiteral("tesvar") : "tesvar." + fromCh;
        sent.prepend(QStringLiteral("%1>%2 GetValue").arg(from, to));
    }
    QCOMPARE(bus->wire, sent);
    QCOMPARE(checked(), button(checkedLabel));
}

void tst_Sync::linesNoSelectorSends_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("checkedLabel");
    QTest::addColumn<QList<QByteArray>>("sent");

    QTest::newRow("parameters after the channel")
        << QByteArray("chSelector>tesvar @GetValue ch3 since 10:00") << "Third"
        << QList<QByteArray> { "tesvar>chSelector SetValue ch3\n" };
    QTest::newRow("answer to another command")
        << QByteArray("chSelector>tesvar @SetValue ch2") << "" << QList<QByteArray>();
    QTest::newRow("an ask, not an answer")
        << QByteArray("chSelector>tesvar GetValue ch2") << "" << QList<QByteArray>();
    QTest::newRow("an event") << QByteArray("chSelector>tesvar _GetValue ch2") << ""
                              << QList<QByteArray>();
}

void tst_Sync::linesNoSelectorSends()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, checkedLabel);
    QFETCH(QList<QByteArray>, sent);

    // A bare node takes the selector's name, to send lines the selector program never does.
    QSignalSpy serverLog(&bus->server, &VelmServer::logLine);
    bus->selector.disconnectFromServer();
    QTRY_VERIFY(std::any_of(serverLog.cbegin(), serverLog.cend(), [](const QVariantList &args) {
        return args.at(0).toString().endsWith(QLatin1String(": disconnected"));
    }));
    RawNode raw;
    QVERIFY(raw.login(bus->port(), "chSelector", { "one", "two", "three", "four" }));
    body = new Body;
    QCOMPARE(raw.nextLine(), QString(getValue).toUtf8() + '\n');

    raw.send(line + '\n');
    // Hello is answered in order, so its answer follows whatever the line made the window send.
    raw.send("chSelector>tesvar Hello\n");
    QList<QByteArray> got;
    for (QByteArray next = raw.nextLine(); !next.contains("@Hello"); next = raw.nextLine()) {
        QVERIFY(!next.isEmpty());
        got.append(next);
    }
    QCOMPARE(got, sent);
    QCOMPARE(checked(), checkedLabel.isEmpty() ? nullptr : button(checkedLabel));
}

void tst_Sync::switching()
{
    startBody();
    if (QTest::currentTestFailed())
        return;
    // Values typed at the selector, pushed to the window because it asked.
    bus->selector.takeValue(QStringLiteral("ch3"));
    bus->selector.takeValue(QStringLiteral("ch2"));
    QVERIFY(bus->waitForAnswers(3));
    QVERIFY(bus->flush());
    QCOMPARE(bus->wire,
        QStringList({ QStringLiteral("tesvar>chSelector SetValue ch3"),
            QStringLiteral("tesvar>chSelector SetValue ch2") }));
    QCOMPARE(checked(), button(QStringLiteral("Right")));
    bus->wire.clear();

    button(QStringLiteral("Right"))->click();
    button(QStringLiteral("Third"))->click();
    button(QStringLiteral("Third"))->click();
    button(QStringLiteral("Dup two"))->click();
    QVERIFY(bus->flush());
    QCOMPARE(bus->wire,
        QStringList({ QStringLiteral("tesvar>chSelector SetValue ch3"),
            QStringLiteral("tesvar>chSelector SetValue dup") }));
    QCOMPARE(checked(), button(QStringLiteral("Dup two")));
    QCOMPARE(bus->selector.value(), QStringLiteral("dup"));
}

void tst_Sync::disconnectBody()
{
    auto *connectB = body->findChild<QPushButton *>(QStringLiteral("connectB"));
    auto *statusL = body->findChild<QLabel *>(QStringLiteral("statusL"));
    connectB->click();
    QTRY_COMPARE(statusL->text(), QStringLiteral("Disconnected"));
}

void tst_Sync::askEveryReadyState()
{
    startBody();
    if (QTest::currentTestFailed())
        return;
    auto *connectB = body->findChild<QPushButton *>(QStringLiteral("connectB"));
    for (int round = 0; round < 3; ++round) {
        disconnectBody();
        if (QTest::currentTestFailed())
            return;
        // The selector holds a new value each time the window is away.
        const QString value = round % 2 ? QStringLiteral("ch1") : QStringLiteral("ch3");
        bus->selector.setValue(value);
        const int seen = bus->answers;
        connectB->click();
        QVERIFY(bus->waitForAnswers(seen + 1));
        QVERIFY(bus->flush());
        QCOMPARE(bus->wire,
            QStringList({ getValue, QStringLiteral("tesvar>chSelector SetValue ") + value }));
        bus->wire.clear();
    }
}

void tst_Sync::clickWhileDisconnected()
{
    startBody();
    if (QTest::currentTestFailed())
        return;
    disconnectBody();
    if (QTest::currentTestFailed())
        return;
    button(QStringLiteral("Right"))->click();
    QVERIFY(button(QStringLiteral("Right"))->isChecked());

    // Not delivered, nor repeated later: the window follows the selector's ch1 again.
    const int seen = bus->answers;
    body->findChild<QPushButton *>(QStringLiteral("connectB"))->click();
    QVERIFY(bus->waitForAnswers(seen + 1));
    QVERIFY(bus->flush());
    QCOMPARE(bus->wire, QStringList({ getValue, setValue1 }));
    QCOMPARE(checked(), button(QStringLiteral("Left")));
    QCOMPARE(bus->selector.value(), QStringLiteral("ch1"));
}

void tst_Sync::selectorWithChannel()
{
    cfg.setValue(QStringLiteral("selector"), QStringLiteral("chSelector.dial"), QString());
    bus->selector.setValue(QStringLiteral("ch3"));
    body = new Body;
    bus->watch(panel());
    QVERIFY(bus->waitForAnswers(1));
    QVERIFY(bus->flush());
    QCOMPARE(bus->wire,
        QStringList({ QStringLiteral("tesvar>chSelector.dial GetValue"),
            QStringLiteral("tesvar>chSelector.dial SetValue ch3") }));
    QCOMPARE(checked(), button(QStringLiteral("Third")));
}

QTEST_MAIN(tst_Sync)
#include "tst_sync.moc"
