// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "body.h"
#include "cfg.h"
#include "ch.h"
#include "channelstate.h"
#include "logview.h"
#include "patternmatch.h"
#include "rawnode.h"
#include "selectorbus.h"
#include "velm.h"
#include "velmlink.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>
#include <vector>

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
    void changeFromAnotherNode();
    void askEveryReadyState();
    void clickWhileDisconnected();
    void selectorWithChannel();
    void confirmation_data();
    void confirmation();
    void clickedBackBeforeAnswers();
    void clickBeforeFirstAnswer();
    void valueWithoutButton();
    void nameWithSpace();
    void originShown();
    void convergence();
    void floodShownOnce();

private:
    QRadioButton *button(const QString &label, Body *in = nullptr) const;
    QRadioButton *checked(Body *in = nullptr) const;
    Velm *panel(Body *in = nullptr) const
    {
        return (in ? in : body)->findChild<Velm *>(QStringLiteral("s_"));
    }
    ChannelState *channelState(Body *in = nullptr) const
    {
        return (in ? in : body)->findChild<ChannelState *>(QStringLiteral("channelState"));
    }
    QString channelLine(Body *in = nullptr) const
    {
        return (in ? in : body)->findChild<QLabel *>(QStringLiteral("channelL"))->text();
    }
    void startBody();
    Body *startSecond();
    void disconnectBody();
    bool settled(const QList<Body *> &bodies);
    std::unique_ptr<RawNode> rawSelector();

    QTemporaryDir dir;
    SelectorBus *bus = nullptr;
    Body *body = nullptr;
    Body *second = nullptr;
};

static constexpr QLatin1String getValue("tesvar>chSelector GetValue");
static constexpr QLatin1String setValue1("tesvar>chSelector SetValue ch1");

void tst_Sync::initTestCase()
{
    QVERIFY(dir.isValid());
    QVERIFY(QDir::setCurrent(dir.path()));
    for (const char *name : { "tesvar", "tesvar2", "chSelector", "other" }) {
        QFile key(dir.filePath(QLatin1String(name) + QLatin1String(".key")));
        QVERIFY(key.open(QIODevice::WriteOnly | QIODevice::Text));
        key.write("one\ntwo\nthree\nfour\n");
    }
    cfg.setValue(QStringLiteral("VELM_IP"), QStringLiteral("127.0.0.1"), QString());
    cfg.setValue(
        QStringLiteral("KEY_ON_VELM"), dir.filePath(QStringLiteral("tesvar.key")), QString());
    const char *channels[]
        = { " Left ch1 0 0", " Right ch2 1 0", " Third ch3 2 0", " \"Dup one\" dup 0 1",
              " \"Dup two\" dup 1 1", " Nameless \"\" 2 1", " \"Studio 1\" \"ch 1\" 3 0" };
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
    delete second;
    second = nullptr;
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

QRadioButton *tst_Sync::button(const QString &label, Body *in) const
{
    for (QRadioButton *b : (in ? in : body)->findChildren<QRadioButton *>()) {
        if (b->text() == label)
            return b;
    }
    return nullptr;
}

QRadioButton *tst_Sync::checked(Body *in) const
{
    for (QRadioButton *b : (in ? in : body)->findChildren<QRadioButton *>()) {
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
    // A value without a button leaves no button checked: a check would name a channel the
    // selector is not on.
    QTest::newRow("names are case-sensitive") << ""
                                              << "chSelector"
                                              << "CH2"
                                              << "" << QStringList();
    QTest::newRow("unknown channel") << ""
                                     << "chSelector"
                                     << "ch9"
                                     << "" << QStringList();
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
    QCOMPARE(checked(), checkedLabel.isEmpty() ? nullptr : button(checkedLabel));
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
    // Changes are followed, never sent back; the selector's channel passes the node test.
    QTest::newRow("a change") << QByteArray("chSelector>tesvar _ChangedValue ch3 tesvar2")
                              << "Third" << QList<QByteArray>();
    QTest::newRow("a change without origin")
        << QByteArray("chSelector>tesvar _ChangedValue ch2") << "Right" << QList<QByteArray>();
    QTest::newRow("a change from a channel of the selector")
        << QByteArray("chSelector.panel>tesvar _ChangedValue ch2 x") << "Right"
        << QList<QByteArray>();
    QTest::newRow("a change to no button")
        << QByteArray("chSelector>tesvar _ChangedValue ch9 x") << "" << QList<QByteArray>();
    QTest::newRow("a changed value asked, not told")
        << QByteArray("chSelector>tesvar ChangedValue ch2 x") << "" << QList<QByteArray>();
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
    // Values typed at the selector: told to the window because it asked, followed, and not
    // sent back.
    bus->selector.takeValue(QStringLiteral("ch3"));
    QTRY_COMPARE(checked(), button(QStringLiteral("Third")));
    bus->selector.takeValue(QStringLiteral("ch2"));
    QTRY_COMPARE(checked(), button(QStringLiteral("Right")));
    QVERIFY(bus->flush());
    QCOMPARE(bus->wire, QStringList());
    QVERIFY2(channelLine().startsWith(QLatin1String("Right (ch2), set by chSelector at ")),
        qPrintable(channelLine()));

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
    // The changes the clicks made come back and are only followed.
    QTRY_VERIFY2(
        channelLine().startsWith(QLatin1String("dup, set here at ")), qPrintable(channelLine()));
    QVERIFY(bus->flush());
    QCOMPARE(bus->wire.size(), 2);
    QCOMPARE(checked(), button(QStringLiteral("Dup two")));
}

// A change told by any node but the selector is not the selector's value.
void tst_Sync::changeFromAnotherNode()
{
    startBody();
    if (QTest::currentTestFailed())
        return;
    QSignalSpy serverLog(&bus->server, &VelmServer::logLine);
    bus->other.disconnectFromServer();
    QTRY_VERIFY(std::any_of(serverLog.cbegin(), serverLog.cend(), [](const QVariantList &args) {
        return args.at(0).toString().endsWith(QLatin1String(" other: disconnected"));
    }));
    RawNode raw;
    QVERIFY(raw.login(bus->port(), "other", { "one", "two", "three", "four" }));
    const QString before = channelLine();
    raw.send("other>tesvar _ChangedValue ch3 other\n");
    raw.send("other.chSelector>tesvar _ChangedValue ch2 chSelector\n");
    raw.send("other>tesvar Hello\n");
    QVERIFY(raw.nextLine().contains("@Hello"));
    QCOMPARE(checked(), button(QStringLiteral("Left")));
    QCOMPARE(bus->wire, QStringList());
    QCOMPARE(channelLine(), before);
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
    // Not sent: the check goes back to the selector's value as last known.
    QVERIFY(!button(QStringLiteral("Right"))->isChecked());
    QCOMPARE(checked(), button(QStringLiteral("Left")));

    // Not delivered, nor repeated later: the window follows the selector's ch1 again.
    const int seen = bus->answers;
    body->findChild<QPushButton *>(QStringLiteral("connectB"))->click();
    QVERIFY(bus->waitForAnswers(seen + 1));
    QVERIFY(bus->flush());
    // Left is checked already: nothing to echo.
    QCOMPARE(bus->wire, QStringList({ getValue }));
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

std::unique_ptr<RawNode> tst_Sync::rawSelector()
{
    // A bare node takes the selector's name, to answer as the selector program never does.
    QSignalSpy serverLog(&bus->server, &VelmServer::logLine);
    bus->selector.disconnectFromServer();
    if (!QTest::qWaitFor([&] {
            return std::any_of(serverLog.cbegin(), serverLog.cend(), [](const QVariantList &a) {
                return a.at(0).toString().endsWith(QLatin1String(" chSelector: disconnected"));
            });
        }))
        return nullptr;
    auto raw = std::make_unique<RawNode>();
    if (!raw->login(bus->port(), "chSelector", { "one", "two", "three", "four" }))
        return nullptr;
    return raw;
}

// A click waits for the selector: confirmed by its answer or by its change, refused (the
// window asks again and shows the real value), or never confirmed, which is marked only
// when this selector has answered something on the link.
void tst_Sync::confirmation_data()
{
    QTest::addColumn<bool>("echoAnswered");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("warning");
    QTest::addColumn<int>("mark");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QString>("endLabel");

    const int none = int(Ch::Mark::None);
    QTest::newRow("confirmed by the answer")
        << true << QByteArray("chSelector>tesvar @SetValue Ok:")
        << "^Right \\(ch2\\), set here at \\d\\d:" << false << none << QByteArray() << "Right";
    QTest::newRow("confirmed by the change")
        << true << QByteArray("chSelector>tesvar _ChangedValue ch2 tesvar")
        << "^Right \\(ch2\\), set here at \\d\\d:" << false << none << QByteArray() << "Right";
    QTest::newRow("refused") << true
                             << QByteArray("chSelector>tesvar @SetValue Er: ch2 is <b>off</b> air")
                             << "^the selector refused Right \\(ch2\\); the selector says: ch2 is "
                                "<b>off</b> air\nLeft \\(ch1\\), from the selector at \\d\\d:"
                             << true << none << QByteArray() << "Left";
    QTest::newRow("not confirmed")
        << true << QByteArray() << "^the selector has not confirmed Right \\(ch2\\)$" << true
        << int(Ch::Mark::Unconfirmed) << QByteArray("chSelector>tesvar _ChangedValue ch1 other")
        << "Left";
    QTest::newRow("a selector that answers no SetValue")
        << false << QByteArray() << "^Right \\(ch2\\), sent from here at \\d\\d:" << false << none
        << QByteArray() << "Right";
}

void tst_Sync::confirmation()
{
    QFETCH(bool, echoAnswered);
    QFETCH(QByteArray, answer);
    QFETCH(QString, shown);
    QFETCH(bool, warning);
    QFETCH(int, mark);
    QFETCH(QByteArray, after);
    QFETCH(QString, endLabel);

    auto raw = rawSelector();
    QVERIFY(raw);
    body = new Body;
    // Long enough not to run out before the pending state is looked at.
    channelState()->setConfirmTimeoutMs(60000);
    QCOMPARE(raw->nextLine(), QByteArray("tesvar>chSelector GetValue\n"));
    raw->send("chSelector>tesvar @GetValue ch1\n");
    QCOMPARE(raw->nextLine(), QByteArray("tesvar>chSelector SetValue ch1\n"));
    if (echoAnswered)
        raw->send("chSelector>tesvar @SetValue Ok:\n");
    // The echo's answer has been taken once the window answers an ask sent after it.
    raw->send("chSelector>tesvar Hello\n");
    QVERIFY(raw->nextLine().contains("@Hello"));
    QCOMPARE(channelState()->selectorAnswers(), echoAnswered);

    QRadioButton *rightB = button(QStringLiteral("Right"));
    rightB->click();
    QCOMPARE(raw->nextLine(), QByteArray("tesvar>chSelector SetValue ch2\n"));
    QCOMPARE(channelLine(), QStringLiteral("Right (ch2) pending: waiting for the selector"));
    QCOMPARE(channelState()->pendingChannel(), QStringLiteral("ch2"));
    QVERIFY(!rightB->icon().isNull());
    QVERIFY(rightB->toolTip().contains(QStringLiteral("pending")));
    // Now the wait runs out soon; an answer that comes later still counts.
    channelState()->setConfirmTimeoutMs(20);

    if (!answer.isEmpty())
        raw->send(answer + '\n');
    if (answer.contains("Er:")) {
        QCOMPARE(raw->nextLine(), QByteArray("tesvar>chSelector GetValue\n"));
        raw->send("chSelector>tesvar @GetValue ch1\n");
    }
    QTRY_VERIFY2(matchesPattern(shown, channelLine()), qPrintable(channelLine()));
    QCOMPARE(channelState()->warning(), warning);
    QCOMPARE(rightB->icon().isNull(), mark == int(Ch::Mark::None));
    QCOMPARE(channelState()->unconfirmedChannel().isEmpty(), mark != int(Ch::Mark::Unconfirmed));

    if (!after.isEmpty())
        raw->send(after + '\n');
    // Nothing more is sent: the answer to this ask is the next line.
    raw->send("chSelector>tesvar Hello\n");
    QVERIFY(raw->nextLine().contains("@Hello"));
    QCOMPARE(checked(), button(endLabel));
    if (!after.isEmpty()) {
        QVERIFY2(channelLine().startsWith(QLatin1String("Left (ch1), set by other at ")),
            qPrintable(channelLine()));
        QVERIFY(!channelState()->warning());
        QVERIFY(rightB->icon().isNull());
    }
}

// A, then B, then A again, clicked before the selector answers any: the selector works
// through them in order, answering each and telling each change, and only the answer to the
// last click ends the wait. What it tells on the way is older than that click: the buttons
// stay on A, and "set here" comes only at the end.
void tst_Sync::clickedBackBeforeAnswers()
{
    auto raw = rawSelector();
    QVERIFY(raw);
    body = new Body;
    channelState()->setConfirmTimeoutMs(60000);
    QCOMPARE(raw->nextLine(), QByteArray("tesvar>chSelector GetValue\n"));
    raw->send("chSelector>tesvar @GetValue ch1\n");
    QCOMPARE(raw->nextLine(), QByteArray("tesvar>chSelector SetValue ch1\n"));
    raw->send("chSelector>tesvar @SetValue Ok:\n");

    QRadioButton *rightB = button(QStringLiteral("Right"));
    rightB->click();
    button(QStringLiteral("Third"))->click();
    rightB->click();
    QCOMPARE(raw->nextLine(), QByteArray("tesvar>chSelector SetValue ch2\n"));
    QCOMPARE(raw->nextLine(), QByteArray("tesvar>chSelector SetValue ch3\n"));
    QCOMPARE(raw->nextLine(), QByteArray("tesvar>chSelector SetValue ch2\n"));

    // One step at a time, each taken before the next: the window has taken everything sent
    // before an ask once it answers that ask.
    const auto step = [&](const QByteArray &lines) {
        raw->send(lines + "chSelector>tesvar Hello\n");
        return raw->nextLine().contains("@Hello");
    };
    const QString waiting = QStringLiteral("Right (ch2) pending: waiting for the selector");
    QVERIFY(step("chSelector>tesvar @SetValue Ok:\n"));
    QCOMPARE(channelLine(), waiting);
    QVERIFY(step("chSelector>tesvar _ChangedValue ch2 tesvar\n"));
    QCOMPARE(channelLine(), waiting);
    QVERIFY(step("chSelector>tesvar @SetValue Ok:\n"));
    QVERIFY(step("chSelector>tesvar _ChangedValue ch3 tesvar\n"));
    QCOMPARE(checked(), rightB);
    QCOMPARE(channelLine(), waiting);

    QVERIFY(step("chSelector>tesvar @SetValue Ok:\n"));
    QVERIFY(step("chSelector>tesvar _ChangedValue ch2 tesvar\n"));
    QTRY_VERIFY2(channelLine().startsWith(QLatin1String("Right (ch2), set here at ")),
        qPrintable(channelLine()));
    QCOMPARE(checked(), rightB);
    QVERIFY(!channelState()->warning());
}

// A click between the ready state's GetValue and its answer: the answer is older than the
// switch, so it neither checks the old button nor goes back to the selector as an echo.
void tst_Sync::clickBeforeFirstAnswer()
{
    body = new Body;
    bus->watch(panel());
    QSignalSpy ready(panel()->link(), &VelmLink::velmIsReady);
    // Runs after the window's own slot has sent GetValue.
    connect(panel()->link(), &VelmLink::velmIsReady, body,
        [this] { button(QStringLiteral("Right"))->click(); });
    QTRY_COMPARE(ready.size(), 1);
    QTRY_COMPARE(bus->selector.value(), QStringLiteral("ch2"));
    QTRY_VERIFY2(channelLine().startsWith(QLatin1String("Right (ch2), set here at ")),
        qPrintable(channelLine()));
    QVERIFY(bus->flush());
    QCOMPARE(
        bus->wire, QStringList({ getValue, QStringLiteral("tesvar>chSelector SetValue ch2") }));
    QCOMPARE(checked(), button(QStringLiteral("Right")));
    QCOMPARE(bus->selector.value(), QStringLiteral("ch2"));
}

// A value that no button has: the grid is marked and the line says so, whatever the check
// shows, until a value with a button arrives.
void tst_Sync::valueWithoutButton()
{
    bus->selector.setValue(QStringLiteral("xyz"));
    body = new Body;
    bus->watch(panel());
    QVERIFY(bus->waitForAnswers(1));
    // Shown at the end of the turn that took the answer.
    QTRY_COMPARE(channelLine(), QStringLiteral("the selector is on 'xyz', which has no button"));
    QCOMPARE(checked(), nullptr);
    QVERIFY(channelState()->hasNoButton());
    QVERIFY(channelState()->warning());

    bus->selector.takeValue(QStringLiteral("ch2"));
    QTRY_COMPARE(checked(), button(QStringLiteral("Right")));
    QVERIFY(!channelState()->hasNoButton());
    QVERIFY(!channelState()->warning());
    QVERIFY2(channelLine().startsWith(QLatin1String("Right (ch2), set by chSelector at ")),
        qPrintable(channelLine()));

    // A value shown raw could pretend to be anything: format characters are shown escaped.
    bus->selector.takeValue(QStringLiteral("ch2\u200b\u202e"));
    QTRY_COMPARE(channelLine(),
        QStringLiteral("the selector is on 'ch2\\u200b\\u202e', which has no button"));
    // No check names a channel the selector is not on.
    QCOMPARE(checked(), nullptr);

    // The user's own click, once confirmed, puts the selector on a value with a button.
    button(QStringLiteral("Third"))->click();
    QTRY_VERIFY(!channelState()->hasNoButton());
    QTRY_VERIFY2(channelLine().startsWith(QLatin1String("Third (ch3), set here at ")),
        qPrintable(channelLine()));
    QCOMPARE(bus->selector.value(), QStringLiteral("ch3"));
}

// A channel named with a space goes out unquoted, is taken whole by the selector, and comes
// back quoted in its answers and changes.
void tst_Sync::nameWithSpace()
{
    startBody();
    if (QTest::currentTestFailed())
        return;
    button(QStringLiteral("Studio 1"))->click();
    QVERIFY(bus->flush());
    QCOMPARE(bus->wire, QStringList { QStringLiteral("tesvar>chSelector SetValue ch 1") });
    QCOMPARE(bus->selector.value(), QStringLiteral("ch 1"));
    QTRY_VERIFY2(channelLine().startsWith(QLatin1String("Studio 1 (ch 1), set here at ")),
        qPrintable(channelLine()));

    bus->selector.takeValue(QStringLiteral("ch2"));
    QTRY_COMPARE(checked(), button(QStringLiteral("Right")));
    bus->selector.takeValue(QStringLiteral("ch 1"));
    QTRY_COMPARE(checked(), button(QStringLiteral("Studio 1")));

    // And through a GetValue answer at the next ready state.
    bus->selector.takeValue(QStringLiteral("ch2"));
    QTRY_COMPARE(checked(), button(QStringLiteral("Right")));
    disconnectBody();
    bus->selector.setValue(QStringLiteral("ch 1"));
    bus->wire.clear();
    const int seen = bus->answers;
    body->findChild<QPushButton *>(QStringLiteral("connectB"))->click();
    QVERIFY(bus->waitForAnswers(seen + 1));
    QCOMPARE(checked(), button(QStringLiteral("Studio 1")));
}

Body *tst_Sync::startSecond()
{
    cfg.setValue(QStringLiteral("NAME_ON_VELM"), QStringLiteral("tesvar2"), QString());
    cfg.setValue(
        QStringLiteral("KEY_ON_VELM"), dir.filePath(QStringLiteral("tesvar2.key")), QString());
    second = new Body;
    cfg.setValue(QStringLiteral("NAME_ON_VELM"), QStringLiteral("tesvar"), QString());
    cfg.setValue(
        QStringLiteral("KEY_ON_VELM"), dir.filePath(QStringLiteral("tesvar.key")), QString());
    return QTest::qWaitFor([this] { return checked(second) != nullptr; }) ? second : nullptr;
}

// Who switched it: the other window's click shows its node, this window's own "set here";
// the log view keeps each change with its origin; the checked button's tooltip says it too.
void tst_Sync::originShown()
{
    startBody();
    if (QTest::currentTestFailed())
        return;
    QVERIFY(startSecond());
    button(QStringLiteral("Third"), second)->click();
    QTRY_COMPARE(checked(), button(QStringLiteral("Third")));
    static const QRegularExpression bySecond(
        QStringLiteral("^Third \\(ch3\\), set by tesvar2 at \\d\\d:\\d\\d:\\d\\d$"));
    QVERIFY2(bySecond.match(channelLine()).hasMatch(), qPrintable(channelLine()));
    QTRY_VERIFY2(channelLine(second).startsWith(QLatin1String("Third (ch3), set here at ")),
        qPrintable(channelLine(second)));
    QVERIFY(button(QStringLiteral("Third"))->toolTip().contains(QStringLiteral("set by tesvar2")));
    QVERIFY(button(QStringLiteral("Left"))->toolTip().isEmpty());

    button(QStringLiteral("Right"))->click();
    QTRY_COMPARE(checked(second), button(QStringLiteral("Right"), second));
    QTRY_VERIFY(channelLine(second).startsWith(QLatin1String("Right (ch2), set by tesvar at ")));
    const QString log = panel()->logView()->toPlainText();
    QVERIFY2(log.contains(QLatin1String("Third (ch3), set by tesvar2 at ")), qPrintable(log));
    QVERIFY2(log.contains(QLatin1String("Right (ch2), set here at ")), qPrintable(log));
}

// True once every SetValue of the windows has been answered, and then no line has moved on
// the bus for a second, so every change made by any click has reached every window.
bool tst_Sync::settled(const QList<Body *> &bodies)
{
    QElapsedTimer quiet;
    quiet.start();
    QList<QMetaObject::Connection> watching;
    const auto moved = [&quiet] { quiet.restart(); };
    watching.append(connect(&bus->server, &VelmServer::logLine, this, moved));
    for (Body *b : bodies)
        watching.append(connect(panel(b)->link(), &VelmLink::vlog, this, moved));
    const bool calm = QTest::qWaitFor(
        [&] {
            for (Body *b : bodies) {
                if (channelState(b)->waiting() > 0)
                    return false;
            }
            return quiet.elapsed() >= 1000;
        },
        20000);
    for (const auto &c : std::as_const(watching))
        disconnect(c);
    return calm;
}

// Two windows on one selector, clicked at random moments: afterwards both show the
// selector's value, and no click was answered by another SetValue.
void tst_Sync::convergence()
{
    startBody();
    if (QTest::currentTestFailed())
        return;
    QVERIFY(startSecond());
    QVERIFY(settled({ body, second }));
    const int readyEchoes = int(bus->wire.filter(QStringLiteral(" SetValue ")).size());
    QCOMPARE(readyEchoes, 1);
    bus->wire.clear();

    const quint32 seed = QRandomGenerator::global()->generate();
    qInfo("seed %u", seed);
    QRandomGenerator random(seed);
    const QStringList labels = { QStringLiteral("Left"), QStringLiteral("Right"),
        QStringLiteral("Third"), QStringLiteral("Dup one") };
    constexpr int clicks = 200;
    int fired = 0;
    int sending = 0;
    QElapsedTimer clock;
    clock.start();
    qint64 lastClick = 0;
    for (int i = 0; i < clicks; ++i) {
        Body *target = random.bounded(2) ? body : second;
        const QString label = labels.at(random.bounded(int(labels.size())));
        QTimer::singleShot(int(random.bounded(1000)), this, [&, target, label] {
            QRadioButton *b = button(label, target);
            // A click on the checked button sends nothing; every other click sends one line.
            if (!b->isChecked())
                ++sending;
            b->click();
            ++fired;
            lastClick = clock.elapsed();
        });
    }
    QTRY_COMPARE_WITH_TIMEOUT(fired, clicks, 10000);
    const auto same = [&] {
        const QRadioButton *a = checked(body);
        const QRadioButton *b = checked(second);
        return a && b && a->text() == b->text()
            && bus->selector.value()
            == (a == button(QStringLiteral("Left"))        ? QStringLiteral("ch1")
                    : a == button(QStringLiteral("Right")) ? QStringLiteral("ch2")
                    : a == button(QStringLiteral("Third")) ? QStringLiteral("ch3")
                                                           : QStringLiteral("dup"));
    };
    QVERIFY(QTest::qWaitFor(same, 10000));
    const qint64 converged = clock.elapsed() - lastClick;
    QVERIFY(settled({ body, second }));
    QVERIFY(same());
    const auto setValues = bus->wire.filter(QStringLiteral(" SetValue ")).size();
    qInfo("%d clicks (%d on a button not checked), %d SetValue lines, converged %lld ms after "
          "the last click",
        clicks, sending, int(setValues), converged);
    // Nothing but the clicks: no window sent back a change it followed.
    QCOMPARE(int(setValues), sending);
    // Both windows ended calm: nothing waits, nothing is marked.
    for (Body *b : { body, second }) {
        QTRY_VERIFY(channelState(b)->pendingChannel().isEmpty());
        QVERIFY(!channelState(b)->warning());
    }
}

// A selector made to broadcast thousands of changes at once: every change goes to the log,
// the buttons follow only the last of each turn of the event loop, and end on the last one.
void tst_Sync::floodShownOnce()
{
    auto raw = rawSelector();
    QVERIFY(raw);
    body = new Body;
    QCOMPARE(raw->nextLine(), QByteArray("tesvar>chSelector GetValue\n"));
    raw->send("chSelector>tesvar @GetValue ch1\n");
    QCOMPARE(raw->nextLine(), QByteArray("tesvar>chSelector SetValue ch1\n"));
    raw->send("chSelector>tesvar @SetValue Ok:\n");
    QTRY_COMPARE(checked(), button(QStringLiteral("Left")));

    std::vector<std::unique_ptr<QSignalSpy>> spies;
    for (QRadioButton *b : body->findChildren<QRadioButton *>())
        spies.push_back(std::make_unique<QSignalSpy>(b, &QRadioButton::toggled));
    const auto toggles = [&spies] {
        qsizetype n = 0;
        for (const auto &spy : spies)
            n += spy->count();
        return n;
    };
    QSignalSpy log(panel(), &Velm::log);
    constexpr int changes = 3000;
    QByteArray flood;
    for (int i = 0; i < changes; ++i)
        flood += "chSelector>tesvar _ChangedValue ch" + QByteArray::number(i % 3 + 1) + " other\n";
    flood += "chSelector>tesvar _ChangedValue ch2 other\n";
    raw->send(flood);
    QTRY_COMPARE(log.count(), changes + 1);
    QTRY_COMPARE(checked(), button(QStringLiteral("Right")));
    QTRY_VERIFY2(channelLine().startsWith(QLatin1String("Right (ch2), set by other at ")),
        qPrintable(channelLine()));
    for (const QList<QVariant> &line : std::as_const(log))
        QVERIFY2(line.at(0).toString().contains(QLatin1String(", set by other at ")),
            qPrintable(line.at(0).toString()));
    // Two toggles (one button off, one on) for each turn that took lines: a read of the
    // socket takes many lines at once, so far fewer than two for each change.
    QVERIFY2(toggles() < changes / 5, qPrintable(QString::number(toggles())));
    // Nothing was echoed: the next line is the answer to a fresh ask.
    raw->send("chSelector>tesvar Hello\n");
    QVERIFY(raw->nextLine().contains("@Hello"));
}

QTEST_MAIN(tst_Sync)
#include "tst_sync.moc"
