// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

// The window as it is used day after day: its title while the link is down, the keyboard
// (connect, quit, the first nine channels, mnemonics), names for assistive tools, what it
// remembers from one start to the next, the history offered in the fields, the channels
// that share a cell, the no-channels line whole at the first size, and the language chosen
// by the fonts there are. Offscreen; the global cfg only grows, so the case without
// channels runs first.
#include "body.h"
#include "cfg.h"
#include "channelplan.h"
#include "history.h"
#include "historyoffer.h"
#include "languagefonts.h"
#include "linkindicator.h"
#include "logcapture.h"
#include "logview.h"
#include "refusingport.h"
#include "selectorbus.h"
#include "settingskeeper.h"
#include "startup.h"
#include "velm.h"
#include "velmlink.h"
#include "windowactions.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCompleter>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGlyphRun>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QRadioButton>
#include <QRawFont>
#include <QScopeGuard>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QStringListModel>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTextLayout>
#include <QTranslator>

#include <sys/stat.h>

class tst_Daily : public QObject
{
    Q_OBJECT

public:
    explicit tst_Daily(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

private slots:
    void initTestCase();
    void noChannelsLineWhole_data();
    void noChannelsLineWhole();
    void channelPlan_data();
    void channelPlan();
    void sharedCellsReportedOnce();
    void titleFollowsState();
    void titleTranslated();
    void keyboard();
    void mnemonics();
    void accessibleNames();
    void remembered();
    void rememberedPerNode();
    void opensInsideTheScreen_data();
    void opensInsideTheScreen();
    void sizePerGrid();
    void oldFileIsTheDefaultNodes();
    void historyOffered();
    void historyBounded_data();
    void historyBounded();
    void qtCatalogue();
    void englishWithoutJapaneseFont();
    void japaneseLineOneFont_data();
    void japaneseLineOneFont();

private:
    void showActive(QWidget &w);
    static QRadioButton *channel(Body &b, const QString &label);

    QTemporaryDir dir;
    QString deadPort;
};

void tst_Daily::initTestCase()
{
    QVERIFY(dir.isValid());
    QVERIFY(QDir::setCurrent(dir.path()));
    QVERIFY(SelectorBus::writeKeys(dir.path()));
    deadPort = QString::number(refusingPort());
    QVERIFY(deadPort != QLatin1String("0"));
    cfg.setValue(QStringLiteral("VELM_IP"), QStringLiteral("127.0.0.1"), QString());
    cfg.setValue(QStringLiteral("VELM_PORT"), deadPort, QString());
}

void tst_Daily::showActive(QWidget &w)
{
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QApplication::setActiveWindow(&w);
    QVERIFY(QTest::qWaitForWindowActive(&w));
}

QRadioButton *tst_Daily::channel(Body &b, const QString &label)
{
    const auto buttons = b.findChildren<QRadioButton *>();
    for (QRadioButton *r : buttons) {
        if (QString(r->text()).remove(QLatin1Char('&')) == label)
            return r;
    }
    return nullptr;
}

void tst_Daily::noChannelsLineWhole_data()
{
    QTest::addColumn<bool>("japanese");
    QTest::newRow("English") << false;
    QTest::newRow("Japanese") << true;
}

// At the window's first size the line that says there are no channels is shown whole,
// wrapped, in both languages.
void tst_Daily::noChannelsLineWhole()
{
    QFETCH(bool, japanese);
    QTranslator translator;
    if (japanese) {
        QVERIFY(loadTranslation(translator));
        QCoreApplication::installTranslator(&translator);
    }
    WindowSettings settings = WindowSettings::fromConfig(cfg);
    settings.configFile = dir.filePath(QStringLiteral("a/rather/long/path/to/config.cfg"));
    settings.configPlaces = { dir.filePath(QStringLiteral("config.cfg")),
        QDir::homePath() + QStringLiteral("/.config/tesvar/config.cfg") };
    {
        Body b(settings);
        b.show();
        QVERIFY(QTest::qWaitForWindowExposed(&b));
        auto *line = b.findChild<QLabel *>(QStringLiteral("noChannelsL"));
        QVERIFY(line);
        QVERIFY(line->wordWrap());
        QVERIFY(line->text().size() > 40);
        // Inside the window and as tall as its wrapped text needs.
        QVERIFY(b.rect().contains(line->geometry()));
        QVERIFY2(line->height() >= line->heightForWidth(line->width()),
            qPrintable(QStringLiteral("%1 px for %2 px")
                           .arg(line->height())
                           .arg(line->heightForWidth(line->width()))));
        QVERIFY(line->heightForWidth(line->width()) > line->fontMetrics().lineSpacing());
        // Its lines break between words, after a "/" of a path or between Japanese
        // characters, never inside a name.
        const QString text = line->text();
        QTextLayout layout(text, line->font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine l = layout.createLine(); l.isValid(); l = layout.createLine()) {
            l.setLineWidth(line->contentsRect().width());
            const qsizetype end = l.textStart() + l.textLength();
            if (end >= text.size())
                continue;
            const QChar before = text.at(end - 1);
            const QChar after = text.at(end);
            QVERIFY2(before.isSpace() || before == QChar(0x200b) || before.unicode() >= 0x3000
                    || after.unicode() >= 0x3000,
                qPrintable(text.left(end) + QStringLiteral(" | ") + text.mid(end)));
        }
        layout.endLayout();
        // The indicator's reason line too: it is inside the window.
        auto *indicator = b.findChild<LinkIndicator *>();
        QVERIFY(b.rect().contains(indicator->geometry()));
    }
    QCoreApplication::removeTranslator(&translator);
}

void tst_Daily::channelPlan_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("built");
    QTest::addColumn<int>("leftOut");
    QTest::addColumn<QString>("overlaps");

    QTest::newRow("apart") << QStringList { "A a 0 0", "B b 1 0", "C c 0 1" } << 10 << 3 << 0 << "";
    QTest::newRow("shared") << QStringList { "A a 0 0", "B b 1 0", "C c 0 0" } << 10 << 3 << 0
                            << "3 'C' and 1 'A' (column 0, row 0), 3 shown in column 2";
    // Unusable positions are 0, so they share the first cell.
    QTest::newRow("unusable") << QStringList { "A a 0 0", "B b x -1" } << 10 << 2 << 0
                              << "2 'B' and 1 'A' (column 0, row 0), 2 shown in column 1";
    QTest::newRow("three in one") << QStringList { "A a 2 2", "B b 2 2", "C c 2 2" } << 10 << 3 << 0
                                  << "2 'B' and 1 'A' (column 2, row 2), 2 shown in column 3; "
                                     "3 'C' and 1 'A' (column 2, row 2), 3 shown in column 4";
    // Past the moved entries' cells, and past the cells later entries take.
    QTest::newRow("next free cell")
        << QStringList { "A a 0 0", "B b 0 0", "C c 2 0", "D d 0 0" } << 10 << 4 << 0
        << "2 'B' and 1 'A' (column 0, row 0), 2 shown in column 1; "
           "4 'D' and 1 'A' (column 0, row 0), 4 shown in column 3";
    QTest::newRow("a full row keeps the cell shared") << QStringList { "A a 999 0",
        "B b 999 0" } << 10 << 2 << 0 << "2 'B' and 1 'A' (column 999, row 0)";
    QTest::newRow("bound") << QStringList { "A a 0 0", "B b 1 0", "C c 2 0", "D d 0 0" } << 3 << 3
                           << 1 << "";
}

void tst_Daily::channelPlan()
{
    QFETCH(QStringList, entries);
    QFETCH(int, limit);
    QFETCH(int, built);
    QFETCH(int, leftOut);
    QFETCH(QString, overlaps);
    const ChannelPlan plan(entries, limit);
    QCOMPARE(plan.entries.size(), built);
    QCOMPARE(plan.leftOut, leftOut);
    QCOMPARE(plan.overlapText(),
        overlaps.isEmpty() ? QString() : QStringLiteral("CH: entries share a cell: ") + overlaps);
    QCOMPARE(plan.leftOutText().isEmpty(), leftOut == 0);
}

// Channels drawn on top of each other are told once, on the debug stream and in the
// indicator, naming the lines.
void tst_Daily::sharedCellsReportedOnce()
{
    cfg.setValue(QStringLiteral("CH"), QString(), QStringLiteral(" One ch1 0 0"));
    cfg.setValue(QStringLiteral("CH"), QString(), QStringLiteral(" Two ch2 1 0"));
    cfg.setValue(QStringLiteral("CH"), QString(), QStringLiteral(" Three ch3 0 0"));
    for (int i = 4; i <= 11; ++i)
        cfg.setValue(
            QStringLiteral("CH"), QString(), QStringLiteral(" C%1 ch%1 %2 1").arg(i).arg(i));
    LogCapture debug;
    Body b;
    const QString line = QStringLiteral("CH: entries share a cell: 3 'Three' and 1 'One' "
                                        "(column 0, row 0), 3 shown in column 2");
    QCOMPARE(debug.lines().count(line), 1);
    const QString shown = b.findChild<LinkIndicator *>()->plainText();
    QVERIFY2(shown.contains(QStringLiteral("3 'Three' and 1 'One'")), qPrintable(shown));
    // Both are seen: the later one in the next free cell of its row.
    b.show();
    QVERIFY(QTest::qWaitForWindowExposed(&b));
    QRadioButton *one = channel(b, QStringLiteral("One"));
    QRadioButton *three = channel(b, QStringLiteral("Three"));
    QVERIFY(one->isVisible() && three->isVisible());
    QVERIFY(!one->geometry().intersects(three->geometry()));
    QVERIFY(!channel(b, QStringLiteral("Two"))->geometry().intersects(three->geometry()));
    QCOMPARE(three->y(), one->y());
    // And in the log, as tesvar --check tells it.
    const QString log = b.findChild<Velm *>(QStringLiteral("s_"))->logView()->toPlainText();
    QVERIFY2(log.contains(QStringLiteral("CH entries share a cell: 3 'Three' and 1 'One'")),
        qPrintable(log));
}

// Two nodes' windows share one settings file, each with its own group: each comes back at its
// own size, with the other's left as it was; the title names a node that is not the default.
void tst_Daily::rememberedPerNode()
{
    const QString file = dir.filePath(QStringLiteral("pernode/window.conf"));
    const auto withFile = [&file] {
        WindowSettings s = WindowSettings::fromConfig(cfg);
        s.settingsFile = file;
        return s;
    };
    const struct
    {
        const char *name;
        QSize size;
        bool panel;
        const char *title;
    } nodes[] = {
        { "tesvar", QSize(700, 400), false, "Tesvar \u2014 Disconnected" },
        { "tesvar2", QSize(780, 460), true, "Tesvar (tesvar2) \u2014 Disconnected" },
    };
    for (const auto &n : nodes) {
        cfg.setValue(QStringLiteral("NAME_ON_VELM"), QLatin1String(n.name), QString());
        Body b(withFile());
        showActive(b);
        QCOMPARE(b.windowTitle(), QString::fromUtf8(n.title));
        b.findChild<QCheckBox *>(QStringLiteral("ShowVELM"))->setChecked(n.panel);
        b.resize(n.size);
        QTRY_COMPARE(b.size(), n.size);
        b.close();
    }
    for (const auto &n : nodes) {
        cfg.setValue(QStringLiteral("NAME_ON_VELM"), QLatin1String(n.name), QString());
        Body b(withFile());
        QCOMPARE(b.findChild<QCheckBox *>(QStringLiteral("ShowVELM"))->isChecked(), n.panel);
        b.show();
        QVERIFY(QTest::qWaitForWindowExposed(&b));
        QCOMPARE(b.size(), n.size);
    }
    // A node with no group yet starts as new.
    cfg.setValue(QStringLiteral("NAME_ON_VELM"), QStringLiteral("tesvar3"), QString());
    {
        Body b(withFile());
        QVERIFY(!b.findChild<QCheckBox *>(QStringLiteral("ShowVELM"))->isChecked());
    }
    cfg.setValue(QStringLiteral("NAME_ON_VELM"), QStringLiteral("tesvar"), QString());
}

// A window.conf from before the groups per node holds the default node's settings at its
// top: the default node's window takes them, another node's starts as new. Its size was kept
// for no grid in particular: every grid starts at its own size.
void tst_Daily::oldFileIsTheDefaultNodes()
{
    const QString file = dir.filePath(QStringLiteral("old/window.conf"));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("old"))));
    const QSize size(760, 450);
    QByteArray geometry;
    {
        Body b;
        showActive(b);
        b.resize(size);
        QTRY_COMPARE(b.size(), size);
        geometry = b.saveGeometry();
    }
    {
        QSettings old(file, QSettings::IniFormat);
        old.setValue(QStringLiteral("window/geometry"), geometry);
        old.setValue(QStringLiteral("window/size"), size);
        old.setValue(QStringLiteral("window/showPanel"), true);
    }
    QVERIFY(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    const auto withFile = [&file] {
        WindowSettings s = WindowSettings::fromConfig(cfg);
        s.settingsFile = file;
        return s;
    };
    for (const char *name : { "tesvar2", "tesvar" }) {
        const bool heir = qstrcmp(name, "tesvar") == 0;
        cfg.setValue(QStringLiteral("NAME_ON_VELM"), QLatin1String(name), QString());
        Body b(withFile());
        QCOMPARE(b.findChild<QCheckBox *>(QStringLiteral("ShowVELM"))->isChecked(), heir);
        b.show();
        QVERIFY(QTest::qWaitForWindowExposed(&b));
        QVERIFY2(b.size() != size,
            qPrintable(QStringLiteral("%1: %2x%3")
                           .arg(QLatin1String(name))
                           .arg(b.width())
                           .arg(b.height())));
    }
    cfg.setValue(QStringLiteral("NAME_ON_VELM"), QStringLiteral("tesvar"), QString());
}

void tst_Daily::titleFollowsState()
{
    SelectorBus bus(dir.path());
    QVERIFY(bus.start());
    cfg.setValue(QStringLiteral("VELM_PORT"), QString::number(bus.port()), QString());
    Body b;
    auto *panel = b.findChild<Velm *>(QStringLiteral("s_"));
    QVERIFY(b.windowTitle() != QStringLiteral("Tesvar"));
    QTRY_VERIFY(panel->isConnected());
    QCOMPARE(b.windowTitle(), QStringLiteral("Tesvar"));
    bus.server.close();
    QTRY_VERIFY(!panel->isConnected());
    QCOMPARE(b.windowTitle(), QStringLiteral("Tesvar \u2014 Disconnected"));
    cfg.setValue(QStringLiteral("VELM_PORT"), deadPort, QString());
}

void tst_Daily::titleTranslated()
{
    QTranslator translator;
    QVERIFY(loadTranslation(translator));
    QCoreApplication::installTranslator(&translator);
    {
        Body b;
        QTRY_COMPARE(b.windowTitle(), QStringLiteral("Tesvar \u2014 未接続"));
    }
    QCoreApplication::removeTranslator(&translator);
}

// Ctrl+R connects and disconnects, Alt+1 ... Alt+9 click the first nine channels in the
// order of their lines, Ctrl+Q closes the window.
void tst_Daily::keyboard()
{
    SelectorBus bus(dir.path());
    QVERIFY(bus.start());
    cfg.setValue(QStringLiteral("VELM_PORT"), QString::number(bus.port()), QString());
    Body b;
    auto *panel = b.findChild<Velm *>(QStringLiteral("s_"));
    bus.watch(panel);
    showActive(b);
    QTRY_VERIFY(panel->isConnected());
    QAction *connectA = b.actions()->connectAction();
    QCOMPARE(connectA->text(), QStringLiteral("&Disconnect"));
    QVERIFY(bus.waitForAnswers(1));

    // The lines in order: One, Two, Three, C4 ... C11.
    const QStringList labels { "One", "Two", "Three", "C4", "C5", "C6", "C7", "C8", "C9" };
    for (int i = 0; i < labels.size(); ++i) {
        QTest::keyClick(&b, Qt::Key(Qt::Key_1 + i), Qt::AltModifier);
        QVERIFY2(channel(b, labels.at(i))->isChecked(), qPrintable(labels.at(i)));
    }
    QVERIFY(bus.flush());
    QVERIFY(bus.wire.contains(QStringLiteral("tesvar>chSelector SetValue ch9")));
    // No tenth shortcut.
    QTest::keyClick(&b, Qt::Key_0, Qt::AltModifier);
    QVERIFY(channel(b, QStringLiteral("C9"))->isChecked());

    QTest::keyClick(&b, Qt::Key_R, Qt::ControlModifier);
    QTRY_VERIFY(!panel->isConnected());
    QCOMPARE(connectA->text(), QStringLiteral("&Connect"));
    QTest::keyClick(&b, Qt::Key_R, Qt::ControlModifier);
    QTRY_VERIFY(panel->isConnected());

    QSignalSpy finishing(&b, &Body::finishing);
    QTest::keyClick(&b, Qt::Key_Q, Qt::ControlModifier);
    QCOMPARE(finishing.count(), 1);
    QVERIFY(!b.isVisible());
    cfg.setValue(QStringLiteral("VELM_PORT"), deadPort, QString());
}

// Each label's mnemonic moves the focus to its field; the window's box and button have theirs.
void tst_Daily::mnemonics()
{
    Body b;
    showActive(b);
    auto *box = b.findChild<QCheckBox *>(QStringLiteral("ShowVELM"));
    QTest::keyClick(&b, Qt::Key_V, Qt::AltModifier);
    QTRY_VERIFY(box->isChecked());
    const struct
    {
        Qt::Key key;
        const char *field;
    } fields[] = { { Qt::Key_H, "hostLE" }, { Qt::Key_P, "portLE" }, { Qt::Key_N, "nameOnVelmLE" },
        { Qt::Key_K, "keyFileLE" } };
    for (const auto &f : fields) {
        QTest::keyClick(&b, f.key, Qt::AltModifier);
        QCOMPARE(QApplication::focusWidget(), b.findChild<QLineEdit *>(QLatin1String(f.field)));
    }
    // Every control takes the focus from the keyboard, so the focus can be seen moving.
    const auto controls = b.findChildren<QWidget *>();
    for (QWidget *w : controls) {
        if (qobject_cast<QAbstractButton *>(w) || qobject_cast<QLineEdit *>(w))
            QVERIFY2(w->focusPolicy() & Qt::TabFocus, qPrintable(w->objectName()));
    }
}

void tst_Daily::accessibleNames()
{
    Body b;
    QCOMPARE(
        channel(b, QStringLiteral("Two"))->accessibleName(), QStringLiteral("Two, channel ch2"));
    auto *indicator = b.findChild<LinkIndicator *>();
    QVERIFY(indicator->accessibleName().startsWith(QStringLiteral("Disconnected")));
    auto *panel = b.findChild<Velm *>(QStringLiteral("s_"));
    QTRY_VERIFY(!panel->link()->reason().isEmpty());
    QTRY_VERIFY2(indicator->accessibleName().contains(panel->link()->reason()),
        qPrintable(indicator->accessibleName()));
}

// Geometry and the two boxes come back at the next start, from a settings file of the
// window's own; the configuration file is left as it is.
// Whatever the last run left (a window larger than this screen, or placed off it), the window
// opens inside the room its screen has.
void tst_Daily::opensInsideTheScreen_data()
{
    QTest::addColumn<QRect>("left");
    QTest::newRow("wider and taller than the screen") << QRect(393, 321, 1176, 893);
    QTest::newRow("off to the right and below") << QRect(700, 500, 400, 300);
    QTest::newRow("above and left of it") << QRect(-300, -200, 400, 300);
}

void tst_Daily::opensInsideTheScreen()
{
    QFETCH(QRect, left);
    const QString file = dir.filePath(QStringLiteral("inside/window.conf"));
    QFile::remove(file);
    const auto withFile = [&file] {
        WindowSettings s = WindowSettings::fromConfig(cfg);
        s.settingsFile = file;
        return s;
    };
    {
        Body b(withFile());
        showActive(b);
        b.setGeometry(left);
        // Where the window system took it (a frame may shift it a little, the window's least
        // size widen it).
        QTRY_VERIFY(qAbs(b.x() - left.x()) <= 8 && qAbs(b.y() - left.y()) <= 8);
        b.close();
    }
    Body b(withFile());
    b.show();
    QVERIFY(QTest::qWaitForWindowExposed(&b));
    const QRect room = b.screen()->availableGeometry();
    QVERIFY2(room.contains(b.frameGeometry()),
        qPrintable(QStringLiteral("%1,%2 %3x%4 in %5x%6")
                       .arg(b.frameGeometry().x())
                       .arg(b.frameGeometry().y())
                       .arg(b.frameGeometry().width())
                       .arg(b.frameGeometry().height())
                       .arg(room.width())
                       .arg(room.height())));
}

// The size is the grid's as well as the node's: another grid starts at its own size, and the
// grid that was resized keeps its size.
void tst_Daily::sizePerGrid()
{
    const QString file = dir.filePath(QStringLiteral("grids/window.conf"));
    const auto withFile = [&file] {
        WindowSettings s = WindowSettings::fromConfig(cfg);
        s.settingsFile = file;
        return s;
    };
    QSize natural;
    const QSize chosen(640, 520);
    {
        Body b(withFile());
        showActive(b);
        natural = b.size();
        QVERIFY(natural != chosen);
        b.resize(chosen);
        QTRY_COMPARE(b.size(), chosen);
        b.close();
    }
    {
        Body b(withFile());
        b.show();
        QVERIFY(QTest::qWaitForWindowExposed(&b));
        QCOMPARE(b.size(), chosen);
    }
    // A channel more: another grid.
    cfg.setValue(QStringLiteral("CH"), QString(), QStringLiteral("Extra extra 5 4"));
    Body b(withFile());
    b.show();
    QVERIFY(QTest::qWaitForWindowExposed(&b));
    QVERIFY2(
        b.size() != chosen, qPrintable(QStringLiteral("%1x%2").arg(b.width()).arg(b.height())));
}

void tst_Daily::remembered()
{
    const QString file = dir.filePath(QStringLiteral("settings/window.conf"));
    const auto withFile = [&file] {
        WindowSettings s = WindowSettings::fromConfig(cfg);
        s.settingsFile = file;
        return s;
    };
    QFile config(dir.filePath(QStringLiteral("config.cfg")));
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write("CH Keep keep 0 0\n");
    config.close();
    QRect geometry;
    {
        Body b(withFile());
        showActive(b);
        // Inside the offscreen screen (800 by 600), as a window always is.
        b.resize(760, 420);
        b.move(40, 50);
        b.findChild<QCheckBox *>(QStringLiteral("ShowVELM"))->setChecked(true);
        b.findChild<QCheckBox *>(QStringLiteral("showLogCB"))->setChecked(true);
        QTRY_COMPARE(b.size(), QSize(760, 420));
        geometry = b.geometry();
        b.close();
    }
    QVERIFY(QFile::exists(file));
    {
        Body b(withFile());
        QVERIFY(b.findChild<QCheckBox *>(QStringLiteral("ShowVELM"))->isChecked());
        QVERIFY(b.findChild<QCheckBox *>(QStringLiteral("showLogCB"))->isChecked());
        b.show();
        QVERIFY(QTest::qWaitForWindowExposed(&b));
        QCOMPARE(b.size(), geometry.size());
        b.findChild<QCheckBox *>(QStringLiteral("showLogCB"))->setChecked(false);
        b.close();
    }
    {
        Body b(withFile());
        QVERIFY(!b.findChild<QCheckBox *>(QStringLiteral("showLogCB"))->isChecked());
    }
    QVERIFY(config.open(QIODevice::ReadOnly));
    QCOMPARE(config.readAll(), QByteArray("CH Keep keep 0 0\n"));
    config.close();
    // A settings file that is not one leaves the form as it is, and is set aside.
    QFile::remove(file);
    QVERIFY(QDir().mkpath(file));
    {
        Body b(withFile());
        QVERIFY(!b.findChild<QCheckBox *>(QStringLiteral("ShowVELM"))->isChecked());
    }
    QVERIFY(QDir().rmdir(SettingsKeeper::setAsideName(file)));
    // Under the program's configuration directory, beside its configuration file.
    const QString name = QCoreApplication::applicationName();
    setApplicationIdentity();
    QCOMPARE(SettingsKeeper::defaultFileName(),
        QFileInfo(configPlaces().constLast()).dir().filePath(QStringLiteral("window.conf")));
    QCoreApplication::setApplicationName(name);
}

// The history's hosts and ports, newest first and each once, are offered in the fields.
void tst_Daily::historyOffered()
{
    QFile f(QStringLiteral("VSVHistory.dat"));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Text));
    f.write("A: alpha\nP: 6057\nA: beta\nA: alpha\nP: 7000\na: gamma extra\nA:bad\n");
    f.close();
    Velm v;
    auto *host = v.findChild<QLineEdit *>(QStringLiteral("hostLE"));
    auto *port = v.findChild<QLineEdit *>(QStringLiteral("portLE"));
    QVERIFY(host->completer() && port->completer());
    const auto listOf = [](QLineEdit *e) {
        return qobject_cast<QStringListModel *>(e->completer()->model())->stringList();
    };
    QCOMPARE(listOf(host), QStringList({ "gamma", "alpha", "beta" }));
    QCOMPARE(listOf(port), QStringList({ "7000", "6057" }));
    // A new value goes to the front once the edit is recorded.
    host->setText(QStringLiteral("delta"));
    emit host->editingFinished();
    QCOMPARE(listOf(host), QStringList({ "delta", "gamma", "alpha", "beta" }));
    // The Down key offers the whole list.
    v.show();
    QVERIFY(QTest::qWaitForWindowExposed(&v));
    host->setFocus();
    host->clear();
    QTest::keyClick(host, Qt::Key_Down);
    QTRY_VERIFY(host->completer()->popup()->isVisible());
    QCOMPARE(host->completer()->completionCount(), 4);
    QFile::remove(QStringLiteral("VSVHistory.dat"));
}

void tst_Daily::historyBounded_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("FIFO") << "fifo";
    QTest::newRow("larger than the bound") << "large";
}

// A FIFO or a huge file in the history's place is refused at once, with the read's message.
void tst_Daily::historyBounded()
{
    QFETCH(QString, kind);
    const QString name = dir.filePath(QStringLiteral("history-") + kind);
    if (kind == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(QFile::encodeName(name).constData(), 0600), 0);
    } else {
        QFile f(name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.resize(History::maxBytes + 1));
    }
    const History history(name);
    QString host = QStringLiteral("kept"), port = QStringLiteral("kept");
    LogCapture debug;
    QElapsedTimer t;
    t.start();
    history.read(host, port);
    const History::Offers offers = history.offers();
    QVERIFY(t.elapsed() < 2000);
    QCOMPARE(host, QStringLiteral("kept"));
    QCOMPARE(port, QStringLiteral("kept"));
    QVERIFY(offers.hosts.isEmpty());
    QCOMPARE(debug.lines(),
        QStringList { QStringLiteral("Can't open VSV_HISTORY file to get records %1").arg(name) });
    // Appending to a FIFO would wait for a reader too.
    if (kind == QLatin1String("fifo")) {
        debug.clear();
        QVERIFY(!history.append(QStringLiteral("A: x\n")));
        QCOMPARE(debug.lines().size(), 1);
    }
    QFile::remove(name);
}

// Qt's own texts in the window's language: the socket's errors read in Japanese.
void tst_Daily::qtCatalogue()
{
    QTranslator qt;
    QVERIFY(LanguageFonts::loadQtCatalogue(qt));
    QVERIFY(!qt.translate("QNativeSocketEngine", "Connection refused").isEmpty());
    QCoreApplication::installTranslator(&qt);
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(deadPort.toUInt()));
    QVERIFY(!socket.waitForConnected(5000));
    QVERIFY2(
        socket.errorString().contains(QStringLiteral("拒否")), qPrintable(socket.errorString()));
    QCoreApplication::removeTranslator(&qt);
}

// With no font that covers Japanese the program starts in English and says why, once on the
// debug stream and in the indicator; "-j" asks for Japanese anyway.
// In the Japanese window a line of kana, digits and an address is drawn in one font, the
// Japanese font's own Latin glyphs, not a narrower second font for the digits.
void tst_Daily::japaneseLineOneFont_data()
{
    QTest::addColumn<QString>("line");
    QTest::newRow("address") << QString::fromUtf8("接続しました: 127.0.0.1:6057");
    QTest::newRow("channel and time")
        << QString::fromUtf8("Studio 2 (ch2)、10:42:13 にここから送信");
    QTest::newRow("path") << QString::fromUtf8("キーファイル /home/op/.config/tesvar/tesvar.key");
}

void tst_Daily::japaneseLineOneFont()
{
    QFETCH(QString, line);
    const QString family = LanguageFonts::japaneseFamily();
    if (family.isEmpty())
        QSKIP("no Japanese font installed");
    const QFont before = QApplication::font();
    const auto restore = qScopeGuard([&before] { QApplication::setFont(before); });
    LanguageFonts::useJapaneseFont();
    QLabel label(line);
    QTextLayout layout(line, label.font());
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QStringList fonts;
    for (const QGlyphRun &run : layout.glyphRuns()) {
        const QString name = run.rawFont().familyName();
        if (!fonts.contains(name))
            fonts << name;
    }
    QCOMPARE(fonts, QStringList { family });
}

void tst_Daily::englishWithoutJapaneseFont()
{
    QString note;
    QVERIFY(!LanguageFonts::keepJapanese(false, false, &note));
    QVERIFY(note.isEmpty());
    QCOMPARE(LanguageFonts::keepJapanese(true, true, &note), true);
    QVERIFY(note.isEmpty());

    // The program itself, with a font configuration that knows only Latin fonts.
    QFile fonts(dir.filePath(QStringLiteral("fonts.conf")));
    QVERIFY(fonts.open(QIODevice::WriteOnly));
    fonts.write("<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
                "<fontconfig><dir>/usr/share/fonts/truetype/dejavu</dir>"
                "<cachedir>"
        + QFile::encodeName(dir.filePath(QStringLiteral("fc-cache")))
        + "</cachedir></fontconfig>\n");
    fonts.close();
    const QString line = QStringLiteral(
        "No installed font covers Japanese: starting in English (-j starts in Japanese)");
    for (const bool forced : { false, true }) {
        QProcess tesvar;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("FONTCONFIG_FILE"), fonts.fileName());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        tesvar.setProcessEnvironment(env);
        tesvar.setProcessChannelMode(QProcess::MergedChannels);
        // -v echoes the link's log: the refused attempt comes after the language is chosen.
        QStringList args { QStringLiteral("-c"), dir.filePath(QStringLiteral("none.cfg")),
            QStringLiteral("-v") };
        if (forced)
            args << QStringLiteral("-j");
        tesvar.start(QStringLiteral(TESVAR_BIN), args);
        QVERIFY(tesvar.waitForStarted());
        // Refused, in the language chosen: Qt's own text.
        const QString refused = forced ? QStringLiteral("接続を拒否されました")
                                       : QStringLiteral("Connection refused");
        QString out;
        QTRY_VERIFY_WITH_TIMEOUT(
            (out += QString::fromUtf8(tesvar.readAll())).contains(refused), 20000);
        tesvar.kill();
        tesvar.waitForFinished();
        QCOMPARE(out.split(QLatin1Char('\n')).count(line), forced ? 0 : 1);
    }
}

QTEST_MAIN(tst_Daily)
#include "tst_daily.moc"
