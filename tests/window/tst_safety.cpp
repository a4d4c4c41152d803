// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

// Operator safety: a window locked against switching (the Lock action, a read-only station),
// the question before chosen switches, and the journal the window keeps of what it learned
// and what it clicked. Real widgets on offscreen, the stand-in server and the selector
// program on loopback, real files in a temporary directory. The global cfg only grows, so
// the read-only station comes last.
#include "body.h"
#include "cfg.h"
#include "ch.h"
#include "journal.h"
#include "linkindicator.h"
#include "logbook.h"
#include "selectorbus.h"
#include "selectorsync.h"
#include "settingskeeper.h"
#include "stationlock.h"
#include "switchconfirm.h"
#include "velm.h"
#include "velmlink.h"
#include "windowactions.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <sys/stat.h>

class tst_Safety : public QObject
{
    Q_OBJECT

public:
    explicit tst_Safety(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void lockedSendsNothing_data();
    void lockedSendsNothing();
    void lockedStillAnswers();
    void oneClickOneLogLine();
    void tabReachesTheCheckedChannel();
    void lockRemembered_data();
    void lockRemembered();
    void confirmRules_data();
    void confirmRules();
    void question_data();
    void question();
    void questionFollowsSelector();
    void questionAnsweredAfterValues();
    void journalOfWindow();
    void answerNotEchoedWhenBound_data();
    void answerNotEchoedWhenBound();
    void arrowsMoveFocusOnly();
    void readOnly_data();
    void readOnly();

private:
    // A window on the bus, shown and active, with the selector's first value taken.
    std::unique_ptr<Body> startWindow();
    QRadioButton *radio(const QString &value) const;
    QString checked() const;
    QStringList setValues();
    void gesture(const QString &how, const QString &value);

    QTemporaryDir dir;
    std::unique_ptr<SelectorBus> bus;
    std::unique_ptr<Body> body;
    QString settings;
};

void tst_Safety::initTestCase()
{
    QVERIFY(dir.isValid());
    QVERIFY(QDir::setCurrent(dir.path()));
    qputenv("XDG_STATE_HOME", dir.filePath(QStringLiteral("state")).toUtf8());
    QVERIFY(SelectorBus::writeKeys(dir.path()));
    bus = std::make_unique<SelectorBus>(dir.path());
    QVERIFY(bus->start());
    cfg.setValue(QStringLiteral("VELM_IP"), QStringLiteral("127.0.0.1"), QString());
    cfg.setValue(QStringLiteral("VELM_PORT"), QString::number(bus->port()), QString());
    // In CH order: Alt+1 ... Alt+4.
    cfg.setValue(QStringLiteral("CH"), QString(), QStringLiteral("Spare ch1 0 0"));
    cfg.setValue(QStringLiteral("CH"), QString(), QStringLiteral("\"Studio 2\" ch2 1 0"));
    cfg.setValue(QStringLiteral("CH"), QString(), QStringLiteral("Off off 2 0"));
    cfg.setValue(QStringLiteral("CH"), QString(), QStringLiteral("\"On air\" ch4 3 0"));
    settings = dir.filePath(QStringLiteral("window.conf"));
}

void tst_Safety::init()
{
    QFile::remove(settings);
    bus->selector.setValue(QStringLiteral("ch1"));
    bus->selector.setRefused({});
}

void tst_Safety::cleanup() { body.reset(); }

std::unique_ptr<Body> tst_Safety::startWindow()
{
    WindowSettings start = WindowSettings::fromConfig(cfg);
    start.settingsFile = settings;
    auto b = std::make_unique<Body>(start);
    auto *panel = b->findChild<Velm *>(QStringLiteral("s_"));
    bus->watch(panel);
    const int before = bus->answers;
    b->show();
    if (!QTest::qWaitForWindowExposed(b.get()))
        return nullptr;
    QApplication::setActiveWindow(b.get());
    if (!QTest::qWaitForWindowActive(b.get()) || !bus->waitForAnswers(before + 1))
        return nullptr;
    return b;
}

QRadioButton *tst_Safety::radio(const QString &value) const
{
    for (Ch *c : body->findChildren<Ch *>()) {
        if (c->ch == value)
            return &c->radio;
    }
    const auto channels = body->findChildren<QRadioButton *>();
    for (QRadioButton *r : channels) {
        if (r->accessibleName().endsWith(QStringLiteral("channel ") + value))
            return r;
    }
    return nullptr;
}

QString tst_Safety::checked() const
{
    const auto channels = body->findChildren<QRadioButton *>();
    for (QRadioButton *r : channels) {
        if (r->isChecked())
            return r->accessibleName().section(QLatin1Char(' '), -1);
    }
    return QString();
}

QStringList tst_Safety::setValues()
{
    if (!bus->flush())
        return { QStringLiteral("(not flushed)") };
    QStringList sent;
    for (const QString &line : std::as_const(bus->wire)) {
        if (line.startsWith(QLatin1String("tesvar>chSelector SetValue")))
            sent << line.mid(int(qstrlen("tesvar>chSelector ")));
    }
    bus->wire.clear();
    return sent;
}

void tst_Safety::gesture(const QString &how, const QString &value)
{
    QRadioButton *r = radio(value);
    QVERIFY(r);
    if (how == QLatin1String("click")) {
        // On the round button itself: a short label leaves the middle of a wide cell empty.
        QTest::mouseClick(r, Qt::LeftButton, {}, QPoint(8, r->height() / 2));
    } else if (how == QLatin1String("space")) {
        r->setFocus();
        QTest::keyClick(r, Qt::Key_Space);
    } else if (how == QLatin1String("alt+digit")) {
        const QStringList order { "ch1", "ch2", "off", "ch4" };
        QTest::keyClick(body.get(), Qt::Key(Qt::Key_1 + order.indexOf(value)), Qt::AltModifier);
    } else if (how == QLatin1String("arrow")) {
        // From the channel left of it, the arrow key moves the focus, and Space switches.
        const QStringList order { "ch1", "ch2", "off", "ch4" };
        QRadioButton *left = radio(order.at(order.indexOf(value) - 1));
        left->setFocus();
        QTest::keyClick(left, Qt::Key_Right);
        QVERIFY(r->hasFocus());
        QTest::keyClick(r, Qt::Key_Space);
    } else if (how == QLatin1String("enter")) {
        r->setFocus();
        QTest::keyClick(r, Qt::Key_Return);
    } else if (how == QLatin1String("accessible toggle")) {
        // What an assistive tool does: the radio button's one action through its interface.
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(r);
        QAccessibleActionInterface *actions = iface ? iface->actionInterface() : nullptr;
        QVERIFY(actions);
        const QString toggle = QAccessibleActionInterface::toggleAction();
        QVERIFY2(
            actions->actionNames().contains(toggle), qPrintable(actions->actionNames().join(u' ')));
        actions->doAction(toggle);
        QCoreApplication::processEvents();
    } else {
        QFAIL("unknown gesture");
    }
}

void tst_Safety::lockedSendsNothing_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("mouse click") << "click";
    QTest::newRow("Space") << "space";
    QTest::newRow("Alt+digit") << "alt+digit";
    QTest::newRow("arrow key, then Space") << "arrow";
    QTest::newRow("Enter") << "enter";
    QTest::newRow("accessibility toggle") << "accessible toggle";
}

// Locked with Ctrl+L, every way of switching (mouse, keys, an assistive tool's toggle) sends
// nothing and leaves the check where the selector has it; the window still follows the
// selector and says it is locked everywhere.
void tst_Safety::lockedSendsNothing()
{
    QFETCH(QString, how);
    body = startWindow();
    QVERIFY(body);
    QTRY_COMPARE(checked(), QStringLiteral("ch1"));
    // The answer's echo.
    QCOMPARE(setValues(), QStringList { "SetValue ch1" });

    QTest::keyClick(body.get(), Qt::Key_L, Qt::ControlModifier);
    QVERIFY(body->stationLock()->isLocked());
    QVERIFY(body->windowTitle().contains(QStringLiteral("locked")));
    auto *indicator = body->findChild<LinkIndicator *>();
    QVERIFY(indicator->plainText().contains(QStringLiteral("locked")));
    QVERIFY(indicator->accessibleName().contains(QStringLiteral("locked")));
    QVERIFY(body->accessibleDescription().contains(QStringLiteral("locked")));
    QVERIFY(
        radio(QStringLiteral("ch4"))->accessibleDescription().startsWith(QLatin1String("Locked")));
    // Told in words beside a padlock, not by a colour.
    auto *mark = body->findChild<QLabel *>(QStringLiteral("lockedL"));
    QVERIFY(mark && mark->isVisible());
    QVERIFY(mark->text().startsWith(QStringLiteral("Locked")));

    const QStringList values { "ch2", "ch4" };
    for (const QString &value : values) {
        gesture(how, value);
        QCOMPARE(checked(), QStringLiteral("ch1"));
    }
    QCOMPARE(setValues(), QStringList());
    QVERIFY(indicator->plainText().contains(
        QStringLiteral("Locked: %1 was not switched to").arg(values.last())));

    // Following goes on: a change at the selector moves the check, and nothing is echoed.
    bus->selector.takeValue(QStringLiteral("off"));
    QTRY_COMPARE(checked(), QStringLiteral("off"));
    QCOMPARE(setValues(), QStringList());

    // Unlocked, the same gesture switches.
    QTest::keyClick(body.get(), Qt::Key_L, Qt::ControlModifier);
    QVERIFY(!body->stationLock()->isLocked());
    QVERIFY(!body->windowTitle().contains(QStringLiteral("locked")));
    QVERIFY(!mark->isVisible());
    QVERIFY(!body->accessibleDescription().contains(QStringLiteral("locked")));
    // The refusal went with the lock.
    QVERIFY2(!indicator->plainText().contains(QStringLiteral("was not switched to")),
        qPrintable(indicator->plainText()));
    gesture(how, QStringLiteral("ch4"));
    QCOMPARE(checked(), QStringLiteral("ch4"));
    QCOMPARE(setValues(), QStringList { "SetValue ch4" });
}

// A click confirmed by the selector's answer and its change is one line in the log view.
void tst_Safety::oneClickOneLogLine()
{
    body = startWindow();
    QVERIFY(body);
    QTRY_COMPARE(checked(), QStringLiteral("ch1"));
    body->findChild<QCheckBox *>(QStringLiteral("ShowVELM"))->setChecked(true);
    body->findChild<QCheckBox *>(QStringLiteral("showLogCB"))->setChecked(true);
    const auto *book = body->findChild<LogBook *>();
    QVERIFY(book);
    QCOMPARE(setValues(), QStringList { "SetValue ch1" });
    QSignalSpy changes(body->findChild<Velm *>(QStringLiteral("s_"))->link(), &VelmLink::anyEvent);
    gesture(QStringLiteral("space"), QStringLiteral("ch2"));
    QCOMPARE(setValues(), QStringList { "SetValue ch2" });
    // The selector answers, then tells its change: both have come back.
    QTRY_VERIFY(changes.count() >= 1);
    QStringList notes;
    for (const LogBook::Entry &e : book->entries()) {
        if (e.direction == LogBook::Note && e.text.contains(QLatin1String("Studio 2")))
            notes << e.text;
    }
    QVERIFY2(notes.size() == 1, qPrintable(notes.join(u'\n')));
}

// The keyboard user's way in: Tab goes to the checked channel, not the first one, and on
// to every control, Show VELM too.
void tst_Safety::tabReachesTheCheckedChannel()
{
    bus->selector.takeValue(QStringLiteral("off"));
    body = startWindow();
    QVERIFY(body);
    QTRY_COMPARE(checked(), QStringLiteral("off"));
    // The answer's echo.
    setValues();
    const auto name = [](QWidget *w) {
        const auto *b = qobject_cast<QAbstractButton *>(w);
        return b ? QString(b->text()).remove(u'&') : QStringLiteral("(other)");
    };
    body->findChild<QCheckBox *>(QStringLiteral("ShowVELM"))->setFocus(Qt::OtherFocusReason);
    QStringList forward;
    for (int i = 0; i < 6; ++i) {
        forward << name(QApplication::focusWidget());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    QCOMPARE(forward,
        (QStringList { "Show VELM", "Off", "Disconnect", "Lock", "History", "Show VELM" }));
    QCOMPARE(name(QApplication::focusWidget()), QStringLiteral("Off"));
    QStringList back;
    for (int i = 0; i < 5; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        back << name(QApplication::focusWidget());
    }
    QCOMPARE(back, (QStringList { "Show VELM", "History", "Lock", "Disconnect", "Off" }));
    // The arrow keys still move among the channels.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    QCOMPARE(name(QApplication::focusWidget()), QStringLiteral("Studio 2"));
    QCOMPARE(setValues(), QStringList());
}

// Locked, the window is still a node: it answers the built-in commands another node asks.
void tst_Safety::lockedStillAnswers()
{
    body = startWindow();
    QVERIFY(body);
    QTRY_COMPARE(checked(), QStringLiteral("ch1"));
    // The answer's echo.
    QCOMPARE(setValues(), QStringList { "SetValue ch1" });
    QTest::keyClick(body.get(), Qt::Key_L, Qt::ControlModifier);
    QVERIFY(body->stationLock()->isLocked());

    QFile key(dir.filePath(QStringLiteral("probe.key")));
    QVERIFY(key.open(QIODevice::WriteOnly | QIODevice::Text));
    key.write("alpha\nbeta gamma\ndelta\n");
    key.close();
    VelmLink probe;
    probe.setNodeName(QStringLiteral("probe"));
    probe.setKeyFile(key.fileName());
    probe.setBuiltinsForAsksOnly(true);
    QSignalSpy answers(&probe, &VelmLink::anyAns);
    probe.connectToHost(QStringLiteral("127.0.0.1"), QString::number(bus->port()));
    QTRY_VERIFY(probe.isConnected());
    probe.sendCmd(QString(), QStringLiteral("tesvar"), QStringLiteral("IsBusy"));
    probe.sendCmd(QString(), QStringLiteral("tesvar"), QStringLiteral("Hello"));
    QTRY_COMPARE(answers.count(), 2);
    QStringList words;
    for (const QList<QVariant> &args : std::as_const(answers))
        words << args.at(0).value<AMsg>().cmd;
    QCOMPARE(words, (QStringList { "IsBusy", "Hello" }));
    QVERIFY(body->stationLock()->isLocked());
    QCOMPARE(setValues(), QStringList());
}

void tst_Safety::lockRemembered_data()
{
    QTest::addColumn<bool>("quit");
    QTest::addColumn<bool>("fifo");
    QTest::newRow("window gone without a close") << false << false;
    QTest::newRow("Ctrl+Q") << true << false;
    QTest::newRow("window.conf a FIFO, then Ctrl+Q") << true << true;
}

// The Lock action's state is kept from one start to the next, at once and through a clean
// close; a window.conf that is a FIFO neither blocks the start nor loses the lock.
void tst_Safety::lockRemembered()
{
    QFETCH(bool, quit);
    QFETCH(bool, fifo);
    const auto end = [this, quit] {
        if (quit)
            QTest::keyClick(body.get(), Qt::Key_Q, Qt::ControlModifier);
        body.reset();
    };
    if (fifo) {
        QFile::remove(SettingsKeeper::setAsideName(settings));
        QVERIFY(::mkfifo(QFile::encodeName(settings).constData(), 0600) == 0);
    }
    body = startWindow();
    QVERIFY(body);
    QTest::keyClick(body.get(), Qt::Key_L, Qt::ControlModifier);
    QVERIFY(body->stationLock()->isLocked());
    QVERIFY(QSettings(settings, QSettings::IniFormat).value("node-tesvar/window/locked").toBool());
    end();
    body = startWindow();
    QVERIFY(body);
    QVERIFY(body->stationLock()->isLocked());
    QVERIFY(body->stationLock()->action()->isChecked());
    QVERIFY(body->windowTitle().endsWith(QStringLiteral("locked")));
    QTRY_COMPARE(checked(), QStringLiteral("ch1"));
    setValues();
    gesture(QStringLiteral("alt+digit"), QStringLiteral("off"));
    QCOMPARE(setValues(), QStringList());
    QTest::keyClick(body.get(), Qt::Key_L, Qt::ControlModifier);
    end();
    body = startWindow();
    QVERIFY(body);
    QVERIFY(!body->stationLock()->isLocked());
}

void tst_Safety::confirmRules_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<bool>("asks");
    const QStringList toOff { "off ch4" };
    QTest::newRow("to a listed value") << toOff << "ch1"
                                       << "ch4" << true;
    QTest::newRow("to another listed value") << toOff << "ch1"
                                             << "off" << true;
    QTest::newRow("to a value not listed") << toOff << "ch4"
                                           << "ch2" << false;
    QTest::newRow("nothing checked yet") << toOff << ""
                                         << "off" << true;
    QTest::newRow("values compared with case") << QStringList { "OFF" } << "ch1"
                                               << "off" << false;
    const QStringList away { "from ch4" };
    QTest::newRow("away from a listed value") << away << "ch4"
                                              << "ch2" << true;
    QTest::newRow("to a value listed for away") << away << "ch1"
                                                << "ch4" << false;
    QTest::newRow("nothing to leave") << away << ""
                                      << "ch2" << false;
    QTest::newRow("all") << QStringList { "all" } << "ch1"
                         << "ch2" << true;
    QTest::newRow("from all") << QStringList { "from all" } << "ch1"
                              << "ch2" << true;
    QTest::newRow("both in one entry") << QStringList { "off from ch4" } << "ch4"
                                       << "ch1" << true;
    QTest::newRow("entries add up") << QStringList { "off", "from ch2" } << "ch2"
                                    << "ch1" << true;
    QTest::newRow("quoted value") << QStringList { "\"on air\"" } << "ch1"
                                  << "on air" << true;
    QTest::newRow("none") << QStringList() << "ch1"
                          << "ch4" << false;
}

// Which switches ask, from the CONFIRM_SWITCH entries.
void tst_Safety::confirmRules()
{
    QFETCH(QStringList, entries);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(bool, asks);
    QWidget window;
    SwitchConfirm confirm(&window, entries);
    Ch a(QStringLiteral("A"), from);
    Ch b(QStringLiteral("B"), to);
    QCOMPARE(confirm.needs(from.isEmpty() ? nullptr : &a, &b), asks);
    QCOMPARE(confirm.isOn(), !entries.isEmpty());
}

void tst_Safety::question_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("switches");
    const int none = Qt::NoModifier;
    QTest::newRow("click, Enter") << "click" << int(Qt::Key_Return) << none << false;
    QTest::newRow("click, keypad Enter") << "click" << int(Qt::Key_Enter) << none << false;
    QTest::newRow("click, Escape") << "click" << int(Qt::Key_Escape) << none << false;
    QTest::newRow("click, Space on the focused button")
        << "click" << int(Qt::Key_Space) << none << false;
    QTest::newRow("click, Alt+Y") << "click" << int(Qt::Key_Y) << int(Qt::AltModifier) << true;
    QTest::newRow("click, Yes clicked") << "click" << 0 << none << true;
    QTest::newRow("Alt+digit, Escape") << "alt+digit" << int(Qt::Key_Escape) << none << false;
    QTest::newRow("Alt+digit, Alt+Y")
        << "alt+digit" << int(Qt::Key_Y) << int(Qt::AltModifier) << true;
    QTest::newRow("Space, Enter") << "space" << int(Qt::Key_Return) << none << false;
}

// A switch to a confirmed channel asks first; Enter, Escape and Space on the default button
// cancel and send nothing, and only Yes switches, with one SetValue.
void tst_Safety::question()
{
    QFETCH(QString, how);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, switches);
    static bool once = false;
    if (!once) {
        cfg.setValue(QStringLiteral("CONFIRM_SWITCH"), QString(), QStringLiteral("ch4"));
        once = true;
    }
    body = startWindow();
    QVERIFY(body);
    QTRY_COMPARE(checked(), QStringLiteral("ch1"));
    setValues();
    // A channel that does not ask switches at once.
    gesture(how, QStringLiteral("ch2"));
    QCOMPARE(checked(), QStringLiteral("ch2"));
    QVERIFY(!body->switchConfirm()->question());
    QCOMPARE(setValues(), QStringList { "SetValue ch2" });

    gesture(how, QStringLiteral("ch4"));
    QPointer<QMessageBox> box = body->switchConfirm()->question();
    QVERIFY(box);
    QVERIFY(QTest::qWaitForWindowExposed(box));
    QCOMPARE(box->text(), QStringLiteral("Switch from Studio 2 (ch2) to On air (ch4)?"));
    QCOMPARE(box->defaultButton(), box->button(QMessageBox::Cancel));
    QCOMPARE(box->escapeButton(), box->button(QMessageBox::Cancel));
    QCOMPARE(checked(), QStringLiteral("ch2"));
    QCOMPARE(setValues(), QStringList());

    QWidget *focus = QApplication::focusWidget();
    if (key == 0)
        QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
    else
        QTest::keyClick(focus ? focus : box.data(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QTRY_VERIFY(box.isNull() || !box->isVisible());
    QTRY_COMPARE(checked(), switches ? QStringLiteral("ch4") : QStringLiteral("ch2"));
    QCOMPARE(setValues(), switches ? QStringList { "SetValue ch4" } : QStringList());
}

// While the question is open, a change at the selector becomes its "from"; once the selector
// is on the target, the question closes and nothing is sent.
void tst_Safety::questionFollowsSelector()
{
    body = startWindow();
    QVERIFY(body);
    QTRY_COMPARE(checked(), QStringLiteral("ch1"));
    setValues();
    gesture(QStringLiteral("click"), QStringLiteral("ch4"));
    QPointer<QMessageBox> box = body->switchConfirm()->question();
    QVERIFY(box);
    QCOMPARE(box->text(), QStringLiteral("Switch from Spare (ch1) to On air (ch4)?"));
    bus->selector.takeValue(QStringLiteral("ch2"));
    QTRY_COMPARE(box->text(), QStringLiteral("Switch from Studio 2 (ch2) to On air (ch4)?"));
    QCOMPARE(checked(), QStringLiteral("ch2"));
    bus->selector.takeValue(QStringLiteral("ch4"));
    QTRY_VERIFY(box.isNull() || !box->isVisible());
    QCOMPARE(checked(), QStringLiteral("ch4"));
    QCOMPARE(setValues(), QStringList());
}

// The switch asked for by an assistive tool's toggle, then values arriving while the question
// is open, one with no button among them, then Yes: the target is sent once, from wherever
// the selector was last, and nothing else.
void tst_Safety::questionAnsweredAfterValues()
{
    body = startWindow();
    QVERIFY(body);
    QTRY_COMPARE(checked(), QStringLiteral("ch1"));
    setValues();
    gesture(QStringLiteral("accessible toggle"), QStringLiteral("ch4"));
    QPointer<QMessageBox> box = body->switchConfirm()->question();
    QVERIFY(box);
    QCOMPARE(checked(), QStringLiteral("ch1"));
    bus->selector.takeValue(QStringLiteral("nowhere"));
    QTRY_COMPARE(box->text(), QStringLiteral("Switch to On air (ch4)?"));
    QCOMPARE(checked(), QString());
    bus->selector.takeValue(QStringLiteral("ch2"));
    QTRY_COMPARE(box->text(), QStringLiteral("Switch from Studio 2 (ch2) to On air (ch4)?"));
    QCOMPARE(setValues(), QStringList());
    box->button(QMessageBox::Yes)->click();
    QTRY_VERIFY(box.isNull() || !box->isVisible());
    QTRY_COMPARE(checked(), QStringLiteral("ch4"));
    QCOMPARE(setValues(), QStringList { "SetValue ch4" });
    // A later change at the selector is followed, and nothing is sent for it.
    bus->selector.takeValue(QStringLiteral("ch2"));
    QTRY_COMPARE(checked(), QStringLiteral("ch2"));
    QCOMPARE(setValues(), QStringList());
}

// What the window learns and clicks lands in its journal, across a restart: values with
// their origin, clicks with their outcome (confirmed, refused with the selector's words,
// locked, cancelled).
void tst_Safety::journalOfWindow()
{
    const QString path
        = Journal::fileFor(dir.filePath(QStringLiteral("state/tesvar")), QStringLiteral("tesvar"));
    for (int n = 0; n <= Journal::oldFiles; ++n)
        QFile::remove(Journal::rotated(path, n));
    bus->selector.setRefused({ QStringLiteral("off") });
    body = startWindow();
    QVERIFY(body);
    QVERIFY(body->journal());
    QCOMPARE(body->journal()->path(), path);
    QTRY_COMPARE(checked(), QStringLiteral("ch1"));
    gesture(QStringLiteral("click"), QStringLiteral("ch2"));
    gesture(QStringLiteral("click"), QStringLiteral("off"));
    QTRY_VERIFY(body->findChild<QLabel *>(QStringLiteral("channelL"))
                    ->text()
                    .contains(QLatin1String("refused")));
    QTRY_COMPARE(checked(), QStringLiteral("ch2"));
    bus->selector.takeValue(QStringLiteral("ch1"));
    QTRY_COMPARE(checked(), QStringLiteral("ch1"));
    // ch4 asks: cancelled.
    gesture(QStringLiteral("click"), QStringLiteral("ch4"));
    QTRY_VERIFY(body->switchConfirm()->question());
    QTest::keyClick(body->switchConfirm()->question(), Qt::Key_Escape);
    body->stationLock()->action()->trigger();
    gesture(QStringLiteral("click"), QStringLiteral("ch2"));
    body->stationLock()->action()->trigger();
    body.reset();

    QStringList notes;
    QStringList seen;
    const QList<JournalEntry> entries = Journal::load(path, &notes);
    QVERIFY2(notes.isEmpty(), qPrintable(notes.join('\n')));
    for (auto it = entries.crbegin(); it != entries.crend(); ++it)
        seen << (it->kind == JournalEntry::Kind::Click ? QStringLiteral("click ")
                                                       : QStringLiteral("value "))
                + it->value + QLatin1Char(' ') + it->outcome + QLatin1Char(' ') + it->origin
                + QLatin1Char(' ') + it->text;
    const QStringList expected {
        "value ch1 answer  ",
        "click ch2 confirmed  ",
        "value ch2 event tesvar ",
        "click off refused  off is not available",
        "value ch1 event chSelector ",
        "click ch4 cancelled  ",
        "click ch2 locked  ",
    };
    QCOMPARE(seen.join(QLatin1Char('\n')), expected.join(QLatin1Char('\n')));
    // Newest first: the selector's own change, and the one this window made.
    QVERIFY(!entries.at(2).here);
    QVERIFY(entries.at(4).here);
    // Each line a JSON object with the time and its offset, under one header line.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    QCOMPARE(lines.size(), expected.size() + 2);
    QVERIFY(lines.first().startsWith(R"({"journal":"tesvar")"));
    QVERIFY(lines.last().isEmpty());
    static const QRegularExpression stamp(QStringLiteral(
        R"re(^\{"time":"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(Z|[+-]\d\d:\d\d)",)re"));
    for (qsizetype i = 1; i + 1 < lines.size(); ++i)
        QVERIFY2(stamp.match(QString::fromUtf8(lines.at(i))).hasMatch(), lines.at(i).constData());

    // A second run adds to the same file; an answer repeating the last value known to this run
    // is not a change, the first one of a run is.
    body = startWindow();
    QVERIFY(body);
    body.reset();
    QCOMPARE(Journal::load(path, &notes).size(), entries.size() + 1);
}

void tst_Safety::answerNotEchoedWhenBound_data()
{
    QTest::addColumn<QString>("station");
    QTest::addColumn<bool>("echoes");
    QTest::newRow("free") << "free" << true;
    QTest::newRow("locked") << "locked" << false;
    QTest::newRow("read-only") << "read-only" << false;
    QTest::newRow("asks before ch1") << "confirm" << false;
}

// The answer of the ready state is sent back only by a station free to switch to it. Another
// operator switches the selector right after this window asked: a locked, read-only or
// asking station never puts the selector back with an echo of the older answer.
void tst_Safety::answerNotEchoedWhenBound()
{
    QFETCH(QString, station);
    QFETCH(bool, echoes);
    if (station == QLatin1String("read-only"))
        cfg.setValue(QStringLiteral("READ_ONLY"), QStringLiteral("1"), QString());
    if (station == QLatin1String("confirm"))
        cfg.setValue(QStringLiteral("CONFIRM_SWITCH"), QString(), QStringLiteral("ch1"));
    QFile key(dir.filePath(QStringLiteral("operator2.key")));
    QVERIFY(key.open(QIODevice::WriteOnly | QIODevice::Text));
    key.write("alpha\nbeta gamma\ndelta\n");
    key.close();
    VelmLink other;
    other.setNodeName(QStringLiteral("operator2"));
    other.setKeyFile(key.fileName());
    SelectorSync otherSync(&other, QStringLiteral("chSelector"));
    QSignalSpy otherReady(&otherSync, &SelectorSync::ready);
    other.connectToHost(QStringLiteral("127.0.0.1"), QString::number(bus->port()));
    QVERIFY(otherReady.wait(10000));

    WindowSettings start = WindowSettings::fromConfig(cfg);
    body = std::make_unique<Body>(start);
    if (station == QLatin1String("locked"))
        body->stationLock()->action()->setChecked(true);
    auto *panel = body->findChild<Velm *>(QStringLiteral("s_"));
    bus->watch(panel);
    bus->wire.clear();
    const int before = bus->answers;
    // The selector has answered this window ch1; the other operator switches to ch2 before
    // the answer is in.
    bool switched = false;
    connect(&bus->selector, &SelectorNode::report, &otherSync,
        [&otherSync, &switched](const QString &line) {
            if (switched || !line.startsWith(QLatin1String("GetValue from tesvar:")))
                return;
            switched = true;
            otherSync.setValue(QStringLiteral("ch2"));
        });
    QVERIFY(bus->waitForAnswers(before + 1));
    QTRY_COMPARE_WITH_TIMEOUT(otherSync.waiting(), 0, 10000);
    const QStringList sent = setValues();
    if (echoes) {
        // A free station echoes the answer of the ready state, older here than the switch.
        QCOMPARE(sent, QStringList { "SetValue ch1" });
    } else {
        QCOMPARE(sent, QStringList());
        QCOMPARE(bus->selector.value(), QStringLiteral("ch2"));
        // The window follows the other operator's switch.
        QTRY_COMPARE(checked(), QStringLiteral("ch2"));
    }
    body.reset();
    cfg.setValue(QStringLiteral("READ_ONLY"), QStringLiteral("0"), QString());
}

// The arrow keys move the focus among the channels and switch nothing; Space or Enter switches
// the focused one.
void tst_Safety::arrowsMoveFocusOnly()
{
    body = startWindow();
    QVERIFY(body);
    QTRY_COMPARE(checked(), QStringLiteral("ch1"));
    setValues();
    QRadioButton *first = radio(QStringLiteral("ch1"));
    first->setFocus();
    for (const char *next : { "ch2", "off", "ch4" }) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        QCOMPARE(QApplication::focusWidget(), radio(QLatin1String(next)));
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    QCOMPARE(QApplication::focusWidget(), radio(QStringLiteral("off")));
    QCOMPARE(checked(), QStringLiteral("ch1"));
    QCOMPARE(setValues(), QStringList());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QCOMPARE(checked(), QStringLiteral("off"));
    QCOMPARE(setValues(), QStringList { "SetValue off" });
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(checked(), QStringLiteral("ch2"));
    QCOMPARE(setValues(), QStringList { "SetValue ch2" });
}

void tst_Safety::readOnly_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::newRow("READ_ONLY 1") << "READ_ONLY"
                                 << "1";
    // A value that is neither 0 nor 1 is warned of, and the lock takes its safe side.
    for (const char *v : { "yes", "true", "on", "off", "no", "2", "" })
        QTest::newRow(qPrintable(QStringLiteral("READ_ONLY \"%1\"").arg(QLatin1String(v))))
            << "READ_ONLY" << QString::fromLatin1(v);
    // Last: the option stays in the configuration once given.
    QTest::newRow("--read-only") << "--read-only"
                                 << "";
}

// A read-only station starts locked, and nothing in the window unlocks it; its state is not
// kept as the Lock action's.
void tst_Safety::readOnly()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    cfg.setValue(key, value, QString());
    body = startWindow();
    QVERIFY(body);
    StationLock *lock = body->stationLock();
    QVERIFY(lock->isReadOnly());
    QVERIFY(lock->isLocked());
    QVERIFY(!lock->action()->isEnabled());
    QTest::keyClick(body.get(), Qt::Key_L, Qt::ControlModifier);
    lock->action()->trigger();
    lock->action()->setChecked(false);
    QVERIFY(lock->isLocked());
    QTRY_COMPARE(checked(), QStringLiteral("ch1"));
    setValues();
    gesture(QStringLiteral("click"), QStringLiteral("ch2"));
    gesture(QStringLiteral("alt+digit"), QStringLiteral("ch4"));
    QCOMPARE(checked(), QStringLiteral("ch1"));
    QCOMPARE(setValues(), QStringList());
    QVERIFY(body->findChild<QLabel *>(QStringLiteral("lockedL"))
                ->text()
                .startsWith(QLatin1String("Read-only")));
    QVERIFY(!QSettings(settings, QSettings::IniFormat).value("node-tesvar/window/locked").toBool());
    cfg.setValue(QStringLiteral("READ_ONLY"), QStringLiteral("0"), QString());
}

QTEST_MAIN(tst_Safety)
#include "tst_safety.moc"
