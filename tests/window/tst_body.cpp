// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "body.h"
#include "cfg.h"
#include "firststeps.h"
#include "linkindicator.h"
#include "logcapture.h"
#include "refusingport.h"
#include "selectorbus.h"
#include "startup.h"
#include "unusablelinks.h"
#include "velm.h"
#include "velmlink.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>
#include <QWindow>

#include <algorithm>

// The window's form, its fields from the configuration, the panel toggle, closing,
// the catalogue and the terminal log. The global cfg only grows, so the tests that
// rely on a missing key run first and later ones override with "last value wins".
class tst_Body : public QObject
{
    Q_OBJECT

public:
    explicit tst_Body(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

private slots:
    // Qt Test runs these slots in the order of declaration, and a slot ending in _data fills the
    // rows for the slot it is named after. noChannelsStillAsks() is the first to write to cfg, so
    // the tests of the defaults have to stay above it.
    void initTestCase();
    void defaults();
    void noChannelsLine_data();
    void noChannelsLine();
    void noChannelsStillAsks();
    void form_data();
    void form();
    void formPlaces();
    void formSettings();
    void panelFollowsCheckBox();
    void fieldsFromConfig_data();
    void fieldsFromConfig();
    void lastValueWins();
    void finishingOncePerClose();
    void translation_data();
    void translation();
    void translatedWindow();
    void languageAtStart_data();
    void languageAtStart();
    void verboseLog();
    void encodingFromConfig_data();
    void encodingFromConfig();
    void reconnectFromConfig_data();
    void reconnectFromConfig();
    void unusableLinkNotMade_data();
    void unusableLinkNotMade();

private:
    // Finds a field by its object name, at any depth below the window; null when there is none of
    // that name.
    static QLineEdit *field(Body &b, const char *name)
    {
        return b.findChild<QLineEdit *>(QLatin1String(name));
    }
    void writeKey(const QString &name);

    // Holds the key files and the configurations the tests write, and is the working directory
    // during the run. It is deleted together with this object.
    QTemporaryDir dir;
    // A port that refuses connections, as text for VELM_PORT. Tests that used a live server or an
    // odd value put it back, so that later windows do not try a port left over from them.
    QString deadPort;
    // What the server in verboseLog() has read from all its connections, joined; that test clears
    // it before it listens.
    QByteArray peerReceived;
};

void tst_Body::initTestCase()
{
    QVERIFY(dir.isValid());
    // The client writes its history file into the working directory.
    QVERIFY(QDir::setCurrent(dir.path()));
    deadPort = QString::number(refusingPort());
    QVERIFY(deadPort != QLatin1String("0"));
}

// Three keys, the second with blanks at its start, middle and end. The number the server sends
// chooses among them: 0 gives "k-one", and 4 gives 4 % 3 = 1, which goes out as "k two" with the
// blanks reduced.
void tst_Body::writeKey(const QString &name)
{
    QFile f(dir.filePath(name + QStringLiteral(".key")));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Text));
    f.write("k-one\n  k   two \nk3\n");
}

// Needs cfg without any of the VELM keys, so it has to run before the first test that sets one.
void tst_Body::defaults()
{
    Body b;
    QCOMPARE(field(b, "hostLE")->text(), QStringLiteral("localhost"));
    QCOMPARE(field(b, "portLE")->text(), QStringLiteral("6057"));
    QCOMPARE(field(b, "nameOnVelmLE")->text(), QStringLiteral("tesvar"));
    QCOMPARE(field(b, "keyFileLE")->text(), QStringLiteral("tesvar.key"));
    QVERIFY(b.findChildren<QRadioButton *>().isEmpty());
    // Instead of the channels, one line that says why there are none.
    auto *grid = b.findChild<QGridLayout *>(QStringLiteral("ChangeBLayout"));
    QCOMPARE(grid->count(), 1);
    QCOMPARE(grid->itemAt(0)->widget()->objectName(), QStringLiteral("noChannelsL"));
}

// The no-channels line names the file that was read, or the places looked up.
void tst_Body::noChannelsLine_data()
{
    QTest::addColumn<bool>("read");
    QTest::addColumn<QStringList>("places");
    QTest::addColumn<QString>("text");

    QTest::newRow("read") << true << QStringList { QStringLiteral("/w/config.cfg") }
                          << "No channels: /w/config.cfg has no CH entries.";
    QTest::newRow("none found")
        << false
        << QStringList { QStringLiteral("/w/config.cfg"),
               QStringLiteral("/h/.config/tesvar/config.cfg") }
        << "No channels: no configuration file at /w/config.cfg or /h/.config/tesvar/config.cfg.\n"
           "Until then tesvar connects to localhost:6057 with the defaults. To start, copy the "
           "example and make a key, then add CH lines and give the server the key:";
    // A single place looked up and not found gives the short text, without the advice for a first
    // start.
    QTest::newRow("named with -c, not there")
        << false << QStringList { QStringLiteral("/w/nosuch.cfg") }
        << "No channels: no configuration file at /w/nosuch.cfg.";
    QTest::newRow("markup and controls in the name")
        << true << QStringList { QStringLiteral("/w/<b>x</b>\u202e\n.cfg") }
        << "No channels: /w/<b>x</b>\\u202e\\x0a.cfg has no CH entries.";
}

void tst_Body::noChannelsLine()
{
    QFETCH(bool, read);
    QFETCH(QStringList, places);
    QFETCH(QString, text);
    WindowSettings settings = WindowSettings::fromConfig(cfg);
    // Only these three members are replaced, so no file has to exist at the paths in the rows;
    // host and port still come from cfg, which has none yet and gives the localhost:6057 in the
    // expected text.
    settings.configFile = places.first();
    settings.configRead = read;
    settings.configPlaces = places;
    Body b(settings);
    auto *line = b.findChild<QLabel *>(QStringLiteral("noChannelsL"));
    // A path may break after each "/", and only there.
    QCOMPARE(QString(line->text()).remove(QChar(0x200b)), text);
    // One zero-width space for each slash in the expected text: the "read" row has 2, and "none
    // found" has 2 + 4 = 6. The slash in "</b>" counts too, which makes 3 in the last row.
    QCOMPARE(line->text().count(QChar(0x200b)), text.count(QLatin1Char('/')));
    // A first start (no -c) tells how to begin, in lines that can be copied whole.
    const auto *steps = b.findChild<QLabel *>(QStringLiteral("firstStepsL"));
    // Of the four rows only "none found" has both no file read and more than one place, so only
    // there is the label expected.
    QCOMPARE(steps != nullptr, !read && places.size() > 1);
    if (steps) {
        // The directory is that of the last place looked up, /h/.config/tesvar. The umask in the
        // brackets keeps the new key file readable by its owner alone and ends with the subshell.
        QCOMPARE(steps->text(),
            QStringLiteral("mkdir -p /h/.config/tesvar && cd /h/.config/tesvar\n"
                           "cp %1 .\n"
                           "(umask 077; head -c 48 /dev/urandom | base64 > tesvar.key)")
                .arg(FirstSteps::examplePath()));
        QVERIFY(!steps->wordWrap());
        QVERIFY(steps->textInteractionFlags() & Qt::TextSelectableByMouse);
    }
    // With automatic detection a path holding <b> could be taken for rich text and lose its tags.
    QCOMPARE(line->textFormat(), Qt::PlainText);
}

void tst_Body::noChannelsStillAsks()
{
    // The bus gets the same directory and logs its nodes in from these files, so they have to be
    // there before start().
    for (const char *name : { "tesvar", "chSelector", "other" })
        writeKey(QLatin1String(name));
    SelectorBus bus(dir.path());
    QVERIFY(bus.start());

    cfg.setValue(QStringLiteral("VELM_IP"), QStringLiteral("127.0.0.1"), QString());
    cfg.setValue(QStringLiteral("VELM_PORT"), QString::number(bus.port()), QString());
    cfg.setValue(
        QStringLiteral("KEY_ON_VELM"), dir.filePath(QStringLiteral("tesvar.key")), QString());
    {
        // The scope closes the window while the bus is still running, and before the port is
        // changed back.
        Body b;
        bus.watch(b.findChild<Velm *>(QStringLiteral("s_")));
        // The selector answers with its value; the window has no channel to check.
        QVERIFY(bus.waitForAnswers(1));
        // wire is complete only after this: a line sent after the GetValue could still be on its
        // way when the answer arrives. With the flush, the comparison also proves that the window
        // sent the selector nothing else.
        QVERIFY(bus.flush());
        QCOMPARE(bus.wire, QStringList { QStringLiteral("tesvar>chSelector GetValue") });
    }
    cfg.setValue(QStringLiteral("VELM_PORT"), deadPort, QString());
}

void tst_Body::form_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("parentName");

    QTest::newRow("frame") << "frame"
                           << "QFrame"
                           << "Body";
    QTest::newRow("ShowVELM") << "ShowVELM"
                              << "QCheckBox"
                              << "frame";
    QTest::newRow("s_") << "s_"
                        << "Velm"
                        << "frame";
    // A layout placed in another layout has that layout as its parent, not the widget, hence
    // gridLayout here and not Body.
    QTest::newRow("ChangeBLayout") << "ChangeBLayout"
                                   << "QGridLayout"
                                   << "gridLayout";
}

void tst_Body::form()
{
    QFETCH(QString, name);
    QFETCH(QString, className);
    QFETCH(QString, parentName);

    Body b;
    QCOMPARE(b.objectName(), QStringLiteral("Body"));
    QObject *object = b.findChild<QObject *>(name);
    QVERIFY(object);
    // The exact class is compared, so a subclass fails where a cast or inherits() would let it
    // through. The parent below is the direct one, which catches an object moved to another
    // container.
    QCOMPARE(object->metaObject()->className(), className.toLatin1());
    QCOMPARE(object->parent()->objectName(), parentName);
}

// What the user sees, top to bottom: the channels; the check box with the panel beside it on
// its right; the link's line and the selector's channel under it; each one visible, inside the
// window, none over another.
void tst_Body::formPlaces()
{
    Body b;
    b.show();
    QVERIFY(QTest::qWaitForWindowExposed(&b));
    auto *box = b.findChild<QCheckBox *>(QStringLiteral("ShowVELM"));
    // The panel is hidden until the box is checked, and a hidden widget has no place to compare.
    QTest::mouseClick(box, Qt::LeftButton);
    // As when the selector has told its channel: the line shows only then.
    auto *channel = b.findChild<QLabel *>(QStringLiteral("channelL"));
    channel->setText(QStringLiteral("Channel: one"));
    channel->show();
    // Gives the place in the window's coordinates, since the widgets have different parents and
    // their own geometry() values could not be compared. A missing or hidden widget gives a null
    // rectangle, which the loop below reports as not valid.
    const auto place = [&b](const char *name) {
        auto *w = b.findChild<QWidget *>(QLatin1String(name));
        return w && w->isVisible() ? QRect(w->mapTo(&b, QPoint()), w->size()) : QRect();
    };
    QTRY_VERIFY(place("s_").isValid());
    const QRect boxAt = place("ShowVELM"), panelAt = place("s_"), channelsAt = place("noChannelsL"),
                indicatorAt = place("linkIndicatorL"), channelAt = place("channelL");
    const QList<QRect> all { boxAt, panelAt, channelsAt, indicatorAt, channelAt };
    // The first message is the index in all: 0 the check box, 1 the panel, 2 the no-channels line,
    // 3 the indicator, 4 the selector's channel.
    for (const QRect &r : all) {
        QVERIFY2(r.isValid(), qPrintable(QString::number(all.indexOf(r))));
        QVERIFY2(b.rect().contains(r),
            qPrintable(QStringLiteral("%1,%2 %3x%4")
                           .arg(r.x())
                           .arg(r.y())
                           .arg(r.width())
                           .arg(r.height())));
    }
    // Each pair is checked once, 10 pairs for the 5 rectangles; the message gives both indexes.
    for (int i = 0; i < all.size(); ++i)
        for (int j = i + 1; j < all.size(); ++j)
            QVERIFY2(!all.at(i).intersects(all.at(j)),
                qPrintable(QStringLiteral("%1 %2").arg(i).arg(j)));
    // Beside: left of it, and on the same line.
    QVERIFY(boxAt.right() < panelAt.left());
    // On the same line means that the vertical spans overlap, not that the tops are equal. A box
    // from 40 to 60 beside a panel from 30 to 120 passes, as 40 <= 120 and 30 <= 60.
    QVERIFY(boxAt.top() <= panelAt.bottom() && panelAt.top() <= boxAt.bottom());
    // QRect::bottom() is the last row inside the rectangle, so widgets that touch still pass: a
    // height of 20 from 0 ends at 19, and the next one starts at 20.
    QVERIFY(channelsAt.bottom() < std::min(boxAt.top(), panelAt.top()));
    QVERIFY(std::max(boxAt.bottom(), panelAt.bottom()) < indicatorAt.top());
    QVERIFY(indicatorAt.bottom() < channelAt.top());
}

// The window is never shown here, so the checks see the size, title and properties the constructor
// leaves.
void tst_Body::formSettings()
{
    Body b;
    // The form's width; the height grows to the two lines of the indicator.
    QCOMPARE(b.width(), 406);
    QVERIFY(b.height() >= 66);
    // Not connected yet: the title says so.
    QCOMPARE(b.windowTitle(), QStringLiteral("Tesvar \u2014 Disconnected"));
    QCOMPARE(b.layout()->objectName(), QStringLiteral("gridLayout"));

    auto *frame = b.findChild<QFrame *>(QStringLiteral("frame"));
    QCOMPARE(frame->sizePolicy().horizontalPolicy(), QSizePolicy::Preferred);
    // Maximum keeps the frame from growing past its size hint, so spare height in the window goes
    // to something else.
    QCOMPARE(frame->sizePolicy().verticalPolicy(), QSizePolicy::Maximum);
    QCOMPARE(frame->frameShape(), QFrame::NoFrame);
    QCOMPARE(frame->frameShadow(), QFrame::Raised);
    QCOMPARE(frame->layout()->objectName(), QStringLiteral("gridLayout_2"));
    QCOMPARE(frame->layout()->contentsMargins(), QMargins(0, 0, 0, 0));

    auto *box = b.findChild<QCheckBox *>(QStringLiteral("ShowVELM"));
    QCOMPARE(box->sizePolicy().horizontalPolicy(), QSizePolicy::Maximum);
    QCOMPARE(box->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    QCOMPARE(box->text(), QStringLiteral("Show &VELM"));
    QVERIFY(!box->isChecked());

    auto *panel = b.findChild<Velm *>(QStringLiteral("s_"));
    QCOMPARE(panel->frameShape(), QFrame::NoFrame);
    QCOMPARE(panel->frameShadow(), QFrame::Raised);
}

void tst_Body::panelFollowsCheckBox()
{
    Body b;
    auto *box = b.findChild<QCheckBox *>(QStringLiteral("ShowVELM"));
    auto *panel = b.findChild<Velm *>(QStringLiteral("s_"));
    b.show();
    QVERIFY(QTest::qWaitForWindowExposed(&b));
    QVERIFY(box->isVisible());
    QVERIFY(!panel->isVisible());

    QTest::mouseClick(box, Qt::LeftButton);
    QVERIFY(box->isChecked());
    QVERIFY(panel->isVisible());
    // Both rectangles are relative to the frame, the parent of the two, so they can be compared
    // directly. The wait leaves the layout time to move the panel after it has become visible.
    QTRY_VERIFY(panel->geometry().left() >= box->geometry().right());

    QTest::mouseClick(box, Qt::LeftButton);
    QVERIFY(!panel->isVisible());
    QVERIFY(box->isVisible());
}

void tst_Body::fieldsFromConfig_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("fieldName");

    QTest::newRow("VELM_IP") << "VELM_IP"
                             << "127.0.0.2"
                             << "hostLE";
    QTest::newRow("velm_ip") << "velm_ip"
                             << "127.0.0.3"
                             << "hostLE";
    QTest::newRow("velm_port") << "velm_port" << deadPort << "portLE";
    // The field shows the value as written, even where it is no number.
    QTest::newRow("port taken as text") << "VELM_PORT"
                                        << "not-a-port"
                                        << "portLE";
    QTest::newRow("NAME_ON_VELM") << "NAME_ON_VELM"
                                  << "node7"
                                  << "nameOnVelmLE";
    QTest::newRow("Name_On_Velm") << "Name_On_Velm"
                                  << "node8"
                                  << "nameOnVelmLE";
    QTest::newRow("KEY_ON_VELM") << "KEY_ON_VELM"
                                 << "seven.key"
                                 << "keyFileLE";
    QTest::newRow("key_on_velm") << "key_on_velm"
                                 << "/no/such/eight.key"
                                 << "keyFileLE";
}

void tst_Body::fieldsFromConfig()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, fieldName);

    cfg.setValue(key, value, QString());
    Body b;
    QCOMPARE(field(b, fieldName.toLatin1())->text(), value);
    // Takes back the "not-a-port" of one row. The other settings keep their last values, such as
    // node8 for the name, until a later test sets them.
    cfg.setValue(QStringLiteral("VELM_PORT"), deadPort, QString());
}

void tst_Body::lastValueWins()
{
    cfg.setValue(QStringLiteral("VELM_IP"), QStringLiteral("127.0.0.4"), QString());
    // Another spelling of the same key, so the two count as one setting and the later value is
    // used.
    cfg.setValue(QStringLiteral("Velm_Ip"), QStringLiteral("127.0.0.5"), QString());
    Body b;
    QCOMPARE(field(b, "hostLE")->text(), QStringLiteral("127.0.0.5"));
}

void tst_Body::finishingOncePerClose()
{
    Body b;
    QWidget other;
    // As start-up joins them: the window's close closes every other window too.
    connect(&b, SIGNAL(finishing()), qApp, SLOT(closeAllWindows()));
    QSignalSpy spy(&b, &Body::finishing);
    b.show();
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&b));

    // The path of the title bar's close button.
    QVERIFY(b.windowHandle()->close());
    // closeAllWindows() runs from the signal, while this window is still closing, and goes over
    // this window too. The count of 1 shows that it does not make the window emit a second time.
    QCOMPARE(spy.count(), 1);
    QVERIFY(!b.isVisible());
    QVERIFY(!other.isVisible());

    b.show();
    QVERIFY(QTest::qWaitForWindowExposed(&b));
    // The second path, through QWidget::close(). The spy is not cleared, so its count goes on to 2
    // here and to 3 below.
    QVERIFY(b.close());
    QCOMPARE(spy.count(), 2);
    QVERIFY(!b.isVisible());

    // The event is left accepted, so the close goes ahead.
    QCloseEvent event;
    // Sent straight to the window, which is already hidden: the signal comes from handling the
    // event, not from a change of visibility. A new event starts out accepted, so the check fails
    // only if the handler ignores it.
    QApplication::sendEvent(&b, &event);
    QVERIFY(event.isAccepted());
    QCOMPARE(spy.count(), 3);
}

// Context and source have to match the catalogue to the letter. The sources hold no mnemonic: the
// row for the box asks for "Show VELM", while the window shows "Show &VELM".
void tst_Body::translation_data()
{
    QTest::addColumn<QString>("context");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("expected");

    QTest::newRow("Body title") << "Body"
                                << "Tesvar"
                                << "Tesvar";
    QTest::newRow("Body box") << "Body"
                              << "Show VELM"
                              << "VELMを表示";
    QTest::newRow("Velm title") << "Velm"
                                << "Velm Settings"
                                << "Velm 設定";
    QTest::newRow("Velm name") << "Velm"
                               << "Name on Velm"
                               << "Velm での名前";
    QTest::newRow("Velm key") << "Velm"
                              << "Key File Name"
                              << "キーファイル名";
    QTest::newRow("Velm host") << "Velm"
                               << "Host"
                               << "ホスト";
    QTest::newRow("Velm port") << "Velm"
                               << "Port"
                               << "ポート";
    QTest::newRow("Velm action") << "Velm"
                                 << "Action"
                                 << "操作";
    QTest::newRow("Velm status") << "Velm"
                                 << "Status"
                                 << "状態";
    QTest::newRow("Velm row") << "Velm"
                              << "Velm:"
                              << "Velm:";
    QTest::newRow("Velm connect") << "Velm"
                                  << "Connect"
                                  << "接続";
    QTest::newRow("Velm disconnected") << "Velm"
                                       << "Disconnected"
                                       << "未接続";
    // "Disconnected" is here again although it is listed under Velm, because an entry is found by
    // its context as well as its text and one does not serve for the other.
    QTest::newRow("state 0") << "ConnectStat"
                             << "Disconnected"
                             << "未接続";
    QTest::newRow("state 1") << "ConnectStat"
                             << "Connecting"
                             << "接続中";
    QTest::newRow("state 2") << "ConnectStat"
                             << "Connected"
                             << "接続済み";
    QTest::newRow("button 0") << "ConnectStat"
                              << "Connect"
                              << "接続";
    QTest::newRow("button 2") << "ConnectStat"
                              << "Disconnect"
                              << "切断";
}

void tst_Body::translation()
{
    QFETCH(QString, context);
    QFETCH(QString, source);
    QFETCH(QString, expected);

    QTranslator translator;
    // The leading colon is a path into the resources built into the program, so no catalogue file
    // has to be on disk.
    QVERIFY(
        translator.load(QStringLiteral(":tesvar_ja_JP"), QCoreApplication::applicationDirPath()));
    // Asks the translator itself instead of tr(), which would fall back to the source text. A
    // missing entry gives an empty string, so even the rows whose translation equals the source,
    // such as "Velm:", prove that the entry exists.
    QCOMPARE(translator.translate(context.toLatin1(), source.toLatin1()), expected);
}

void tst_Body::translatedWindow()
{
    QTranslator translator;
    QVERIFY(
        translator.load(QStringLiteral(":tesvar_ja_JP"), QCoreApplication::applicationDirPath()));
    // Installed before the window is built, because the constructor takes the texts from the
    // translator.
    QVERIFY(QCoreApplication::installTranslator(&translator));
    {
        Body b;
        QCOMPARE(b.findChild<QCheckBox *>(QStringLiteral("ShowVELM"))->text(),
            QStringLiteral("&VELMを表示"));
        // The Japanese word has no Latin letter to underline, so the mnemonic follows it in
        // brackets; in the box's text the V of VELM can carry it.
        QCOMPARE(
            b.findChild<QLabel *>(QStringLiteral("L03"))->text(), QStringLiteral("ホスト(&H)"));
        QCOMPARE(
            b.findChild<QLabel *>(QStringLiteral("statusL"))->text(), QStringLiteral("未接続"));
        QCOMPARE(
            b.findChild<QPushButton *>(QStringLiteral("connectB"))->text(), QStringLiteral("接続"));
    }
    QCoreApplication::removeTranslator(&translator);
    // A window built after the removal is in English again, which the later tests count on.
    Body b;
    QCOMPARE(
        b.findChild<QCheckBox *>(QStringLiteral("ShowVELM"))->text(), QStringLiteral("Show &VELM"));
}

void tst_Body::languageAtStart_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("boxText");

    // With the window's mnemonic on the V.
    QTest::newRow("default") << QStringList { "tesvar" } << "&VELMを表示";
    QTest::newRow("-e") << QStringList { "tesvar", "-e" } << "Show &VELM";
    // With both flags the result is the same as with none.
    QTest::newRow("-e -j") << QStringList { "tesvar", "-e", "-j" } << "&VELMを表示";
}

void tst_Body::languageAtStart()
{
    QFETCH(QStringList, args);
    QFETCH(QString, boxText);

    QList<QByteArray> bytes;
    QList<char *> argv;
    for (const QString &a : args)
        bytes.append(a.toUtf8());
    // argv holds bare pointers into these arrays, so the list is filled completely first and not
    // changed while argv is in use.
    for (QByteArray &b : bytes)
        argv.append(b.data());
    // A configuration of its own: a flag put into the global cfg would stay there for all later
    // tests.
    Cfg options;
    options.parseArgs(int(argv.size()), argv.data());

    // As start-up does it, before the window is built.
    QTranslator translator;
    // The catalogue is loaded only if the arguments ask for it; with -e nothing is installed and
    // the window keeps its source texts.
    if (wantTranslation(options, args.first()) && loadTranslation(translator))
        QCoreApplication::installTranslator(&translator);
    Body b;
    QCOMPARE(b.findChild<QCheckBox *>(QStringLiteral("ShowVELM"))->text(), boxText);
    QCoreApplication::removeTranslator(&translator);
}

void tst_Body::verboseLog()
{
    writeKey(QStringLiteral("tesvar"));
    QTcpServer peer;
    QVERIFY(peer.listen(QHostAddress::LocalHost, 0));
    peerReceived.clear();
    QTcpServer *server = &peer;
    // Plays the server: on each connection it sends the number 4 and, without waiting for the key
    // or confirming it, one more line. Both windows below connect here and get the same two lines.
    connect(server, &QTcpServer::newConnection, this, [this, server] {
        QTcpSocket *s = server->nextPendingConnection();
        s->setParent(server);
        connect(s, &QTcpSocket::readyRead, this, [this, s] { peerReceived += s->readAll(); });
        // A received line with a terminal escape in it.
        s->write("4\nab\x1b[2Jcd\n");
    });
    cfg.setValue(QStringLiteral("VELM_IP"), QStringLiteral("127.0.0.1"), QString());
    cfg.setValue(QStringLiteral("VELM_PORT"), QString::number(peer.serverPort()), QString());
    cfg.setValue(QStringLiteral("NAME_ON_VELM"), QStringLiteral("tesvar"), QString());
    cfg.setValue(
        QStringLiteral("KEY_ON_VELM"), dir.filePath(QStringLiteral("tesvar.key")), QString());
    const QString opening
        = QStringLiteral("opening key file [%1]").arg(dir.filePath(QStringLiteral("tesvar.key")));

    LogCapture log;
    {
        // cfg cannot drop a key, so the window without -v has to come first, and -v stays set for
        // the tests after this one.
        Body quiet;
        // Its key line has come back, so it has read the key file and both lines by now.
        QTRY_VERIFY(peerReceived.contains("tesvar k two\n"));
        QVERIFY(!log.contains(opening));
        QVERIFY(!log.contains(QStringLiteral("msg from velm[4]")));
    }
    cfg.setValue(QStringLiteral("-v"), QString(), QString());
    // Drops what the first window logged, so the matches below can come only from after -v was
    // set.
    log.clear();
    Body b;
    // The escape byte has to appear as the four characters \x1b, so that a line from the network
    // cannot control the terminal the log is shown on.
    QTRY_VERIFY(log.contains(QStringLiteral("msg from velm[ab\\x1b[2Jcd]")));
    QVERIFY(log.contains(opening));
    QVERIFY(log.contains(QStringLiteral("msg from velm[4]")));
    // The name is logged in full, the key only as asterisks.
    QVERIFY(log.contains(QStringLiteral("sending key [tesvar][*****]")));
    // No entry may contain a line break, so that received text cannot pass for a log line of its
    // own.
    QCOMPARE(log.lines().filter(QStringLiteral("\n")), QStringList());
}

void tst_Body::encodingFromConfig_data()
{
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<QByteArray>("keyLine");

    // The letter ä shows the encoding: two bytes, c3 a4, in UTF-8 and the single byte e4 in
    // Latin-1. An unknown encoding name is expected to give the UTF-8 bytes.
    QTest::newRow("UTF-8") << "UTF-8" << QByteArray("tesv\xc3\xa4r k-one\n");
    QTest::newRow("Latin-1") << "Latin-1" << QByteArray("tesv\xe4r k-one\n");
    QTest::newRow("latin-1, any case") << "latin-1" << QByteArray("tesv\xe4r k-one\n");
    QTest::newRow("unknown name") << "EBCDIC" << QByteArray("tesv\xc3\xa4r k-one\n");
}

// The window gives the link the configuration's encoding: the key line is the first line it
// writes, and the node's name has a letter outside ASCII.
void tst_Body::encodingFromConfig()
{
    QFETCH(QString, encoding);
    QFETCH(QByteArray, keyLine);

    writeKey(QStringLiteral("tesvar"));
    QTcpServer peer;
    QVERIFY(peer.listen(QHostAddress::LocalHost, 0));
    cfg.setValue(QStringLiteral("VELM_IP"), QStringLiteral("127.0.0.1"), QString());
    cfg.setValue(QStringLiteral("VELM_PORT"), QString::number(peer.serverPort()), QString());
    cfg.setValue(QStringLiteral("NAME_ON_VELM"), QStringLiteral("tesv\u00e4r"), QString());
    cfg.setValue(
        QStringLiteral("KEY_ON_VELM"), dir.filePath(QStringLiteral("tesvar.key")), QString());
    cfg.setValue(QStringLiteral("VELM_ENCODING"), encoding, QString());

    Body b;
    QVERIFY(peer.waitForNewConnection(5000));
    QTcpSocket *s = peer.nextPendingConnection();
    // 0 picks the first key, as 0 % 3 = 0, hence the k-one in each row.
    s->write("0\n");
    QByteArray received;
    // The condition is evaluated again and again and adds what has arrived each time, so a line
    // that comes in pieces is still put together. The bytes are then compared undecoded.
    QTRY_VERIFY((received += s->readAll()).contains('\n'));
    QCOMPARE(received, keyLine);
    // Both settings go back to plain values, as the name with the ä and the last row's encoding
    // would otherwise stay in cfg.
    cfg.setValue(QStringLiteral("NAME_ON_VELM"), QStringLiteral("tesvar"), QString());
    cfg.setValue(QStringLiteral("VELM_ENCODING"), QStringLiteral("UTF-8"), QString());
}

void tst_Body::reconnectFromConfig_data()
{
    QTest::addColumn<QString>("seconds");
    QTest::addColumn<bool>("retries");

    QTest::newRow("7") << "7" << true;
    QTest::newRow("with blanks") << " 3 " << true;
    QTest::newRow("0 is off") << "0" << false;
    // Text that is no number counts as off, the same as 0.
    QTest::newRow("not a number") << "soon" << false;
}

// The window gives the link the configuration's reconnection delay: after a refused attempt the
// indicator counts down from it at once, or says nothing of reconnecting when it is off.
void tst_Body::reconnectFromConfig()
{
    QFETCH(QString, seconds);
    QFETCH(bool, retries);

    cfg.setValue(QStringLiteral("VELM_IP"), QStringLiteral("127.0.0.1"), QString());
    cfg.setValue(QStringLiteral("VELM_PORT"), deadPort, QString());
    cfg.setValue(QStringLiteral("VELM_RECONNECT"), seconds, QString());
    Body b;
    auto *indicator = b.findChild<LinkIndicator *>();
    QVERIFY(indicator);
    // The refusal has to be on show first: before it, the missing countdown of the "off" rows
    // would prove nothing.
    QTRY_VERIFY2(indicator->plainText().contains(QStringLiteral("Connection refused")),
        qPrintable(indicator->plainText()));
    // Trimmed like the setting, so " 3 " is expected as "reconnecting in 3 s".
    const QString countdown = QStringLiteral("reconnecting in %1 s").arg(seconds.trimmed());
    if (retries)
        QTRY_VERIFY2(
            indicator->plainText().contains(countdown), qPrintable(indicator->plainText()));
    else
        QVERIFY2(!indicator->plainText().contains(QStringLiteral("reconnecting")),
            qPrintable(indicator->plainText()));
    // Switches the retries off again for the windows of later tests.
    cfg.setValue(QStringLiteral("VELM_RECONNECT"), QStringLiteral("0"), QString());
}

void tst_Body::unusableLinkNotMade_data()
{
    QTest::addColumn<QByteArray>("config");
    QTest::addColumn<QString>("said");
    // config is the beginning of a configuration file and said the words the window has to show
    // for it.
    for (const UnusableLink &row : unusableLinks())
        QTest::newRow(row.name) << row.config << QString::fromUtf8(row.said);
}

// Settings the link cannot be made with: the window says why with the file and line, and
// makes no connection, neither secure nor plain (its key line would go out in clear).
void tst_Body::unusableLinkNotMade()
{
    QFETCH(QByteArray, config);
    QFETCH(QString, said);
    // Listens only to notice an attempt: any connection that arrives here is a failure.
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    // The row's own lines come first, so they keep their line numbers whatever is added after
    // them.
    QByteArray text = config + "VELM_IP 127.0.0.1\n";
    // Added only if the row has no port of its own: the last value wins, so a second VELM_PORT
    // would replace the one under test.
    if (!config.contains("VELM_PORT"))
        text += "VELM_PORT " + QByteArray::number(server.serverPort()) + '\n';
    const QString path = dir.filePath(QStringLiteral("unusable.cfg"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
    f.close();
    // Read into a separate object, so the unusable settings never enter the global cfg.
    Cfg c;
    QVERIFY(c.open(path));
    Body b(WindowSettings::fromConfig(c));
    auto *panel = b.findChild<Velm *>(QStringLiteral("s_"));
    // Joins the indicator's text and that of every label, so the test does not depend on which of
    // them gives the reason. The zero-width spaces are taken out because they would split the path
    // being searched for.
    const auto shown = [&b] {
        QString all = b.findChild<LinkIndicator *>()->plainText();
        for (const QLabel *l : b.findChildren<QLabel *>())
            all += u'\n' + l->text();
        return all.remove(QChar(0x200b));
    };
    QTRY_VERIFY2(shown().contains(said), qPrintable(shown()));
    QVERIFY(shown().contains(QStringLiteral("unusable.cfg")));
    // The attempt was refused before any socket: nothing reached the server, now or on a
    // click of Connect.
    panel->connectToVelm();
    QTRY_VERIFY(!panel->link()->reason().isEmpty());
    // Gives a late connection 200 ms to arrive. The check after it covers one that was already
    // taken in while the waits above ran the event loop.
    QVERIFY(!server.waitForNewConnection(200));
    QVERIFY(!server.hasPendingConnections());
    QCOMPARE(panel->link()->state(), VelmLink::Disconnected);
}

// Creates the QApplication the widgets need and runs the slots. The include after it is required
// because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(tst_Body)
#include "tst_body.moc"
