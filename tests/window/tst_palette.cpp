// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

// The window follows the system's palette, light or dark (Fusion with each palette), under a
// real Wayland compositor (tests/window/wayland.sh): its background is the palette's, and the
// indicator and the channels' frame are drawn in the state table's inks for that palette.
// With TESVAR_SHOTS_DIR set, the window's own grabs in the dark palette are written there
// (dark-en.png, dark-ja.png) for the README.
#include "body.h"
#include "cfg.h"
#include "linkindicator.h"
#include "linkstatelook.h"
#include "selectorbus.h"
#include "startup.h"
#include "velm.h"
#include "velmlink.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QRadioButton>
#include <QStyle>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

// Runs one scenario per palette row against a real window and a selector on loopback. initTestCase
// prepares what the rows share: a temporary working directory, the running bus, and the
// configuration that points a Body at it. Each row then sets the application palette, opens its
// own Body, waits until it is connected with the right channel checked, and compares grabbed
// pixels with the palette and with the LinkStateLook inks. It drops the link last, because the
// earlier checks need the connected state.
class tst_Palette : public QObject
{
    Q_OBJECT

public:
    explicit tst_Palette(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

private slots:
    void initTestCase();
    void followsPalette_data();
    void followsPalette();

private:
    QTemporaryDir dir;
    // Null until initTestCase creates it; the rows use it only through the configured address and
    // port.
    SelectorBus *bus = nullptr;
};

namespace {

QPalette darkPalette()
{
    QPalette p;
    const QColor window(53, 53, 53);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, Qt::white);
    p.setColor(QPalette::Base, QColor(42, 42, 42));
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::ToolTipBase, window);
    p.setColor(QPalette::ToolTipText, Qt::white);
    p.setColor(QPalette::Text, Qt::white);
    p.setColor(QPalette::Button, window);
    p.setColor(QPalette::ButtonText, Qt::white);
    p.setColor(QPalette::BrightText, Qt::red);
    p.setColor(QPalette::Highlight, QColor(42, 130, 218));
    p.setColor(QPalette::HighlightedText, Qt::black);
    p.setColor(QPalette::Link, QColor(42, 130, 218));
    p.setColor(QPalette::PlaceholderText, QColor(160, 160, 160));
    // setColor without a group writes all the groups, so the Disabled greys must come after the
    // whites above or they would be overwritten.
    for (const auto role : { QPalette::WindowText, QPalette::Text, QPalette::ButtonText })
        p.setColor(QPalette::Disabled, role, QColor(127, 127, 127));
    return p;
}

// Pixels of image within a small distance of c, text smoothing allowed for.
int countNear(const QImage &image, const QColor &c, int tolerance = 24)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        // Reading a row as QRgb needs a 32-bit image, which is why the callers convert to
        // Format_RGB32 first.
        const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = line[x];
            // The three channel differences are summed: with the default 24, a pixel off by 10, 8
            // and 6 still counts, and one off by 10, 8 and 7 does not.
            if (qAbs(qRed(p) - c.red()) + qAbs(qGreen(p) - c.green()) + qAbs(qBlue(p) - c.blue())
                <= tolerance)
                ++n;
        }
    }
    return n;
}

}

void tst_Palette::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("wayland"));
    QVERIFY(dir.isValid());
    QVERIFY(QDir::setCurrent(dir.path()));
    QVERIFY(SelectorBus::writeKeys(dir.path()));
    bus = new SelectorBus(dir.path(), this);
    QVERIFY(bus->start());
    // Set before a window exists, so ch2 is what each row's window has to show as checked, under
    // its label Studio-B.
    bus->selector.takeValue(QStringLiteral("ch2"));
    cfg.setValue(QStringLiteral("VELM_IP"), QStringLiteral("127.0.0.1"), QString());
    cfg.setValue(QStringLiteral("VELM_PORT"), QString::number(bus->port()), QString());
    cfg.setValue(
        QStringLiteral("KEY_ON_VELM"), dir.filePath(QStringLiteral("tesvar.key")), QString());
    for (const char *ch : { " \"Studio A\" ch1 0 0", " Studio-B ch2 1 0", " Lobby ch3 2 0",
             " \"Roof camera\" ch4 0 1", " Off off 1 1" })
        cfg.setValue(QStringLiteral("CH"), QString(), QString::fromUtf8(ch));
    // Must precede the rows, since the light one takes its palette from this style's
    // standardPalette().
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
}

void tst_Palette::followsPalette_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<bool>("japanese");
    QTest::newRow("light") << false << false;
    QTest::newRow("dark") << true << false;
    QTest::newRow("dark, Japanese") << true << true;
}

void tst_Palette::followsPalette()
{
    QFETCH(bool, dark);
    QFETCH(bool, japanese);
    const QPalette palette = dark ? darkPalette() : QApplication::style()->standardPalette();
    QApplication::setPalette(palette);
    const LinkStateLook::Tone tone = dark ? LinkStateLook::Dark : LinkStateLook::Light;
    // Checks that the tone is derived from the palette just set, before any ink is compared in it.
    QCOMPARE(LinkStateLook::currentTone(), tone);
    QTranslator translator;
    if (japanese) {
        QVERIFY(loadTranslation(translator));
        QCoreApplication::installTranslator(&translator);
    }
    // A failed check returns from the function at once, so a guard removes the translator on every
    // way out; for rows that installed none the call does nothing.
    auto undo = qScopeGuard([&translator] { QCoreApplication::removeTranslator(&translator); });

    Body b;
    b.show();
    QVERIFY(QTest::qWaitForWindowExposed(&b));
    auto *panel = b.findChild<Velm *>(QStringLiteral("s_"));
    QVERIFY(panel);
    QTRY_COMPARE_WITH_TIMEOUT(panel->link()->state(), int(VelmLink::Connected), 10000);
    const auto buttons = b.findChildren<QRadioButton *>();
    // Being connected does not yet mean the selector's value has arrived, so this waits for the
    // button too. The label comes from the configuration and is the same in the Japanese row.
    QTRY_VERIFY(std::any_of(buttons.begin(), buttons.end(),
        [](QRadioButton *r) { return r->isChecked() && r->text() == QLatin1String("Studio-B"); }));
    auto *indicator = b.findChild<LinkIndicator *>();
    QVERIFY(indicator);
    const QColor connected = LinkStateLook::of(VelmLink::Connected)->ink(tone);
    QCOMPARE(indicator->colour(), connected);
    QTest::qWait(200);

    const QImage shot = b.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The window's own background, then the state's ink in the indicator.
    QCOMPARE(
        QColor(shot.pixel(shot.width() - 2, shot.height() - 2)), palette.color(QPalette::Window));
    // Grabbed by itself, so that similar pixels elsewhere in the window cannot satisfy the count.
    const QImage line = indicator->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QVERIFY2(countNear(line, connected) > 20, qPrintable(connected.name()));

    const QString shots = qEnvironmentVariable("TESVAR_SHOTS_DIR");
    // The directory must exist and be given as an absolute path, because initTestCase changed the
    // current directory.
    if (dark && !shots.isEmpty()) {
        const QString name = QDir(shots).filePath(
            japanese ? QStringLiteral("dark-ja.png") : QStringLiteral("dark-en.png"));
        QVERIFY(shot.save(name));
        qInfo().noquote() << "wrote" << name;
    }

    // Down: the channels' frame dashed in the Disconnected ink of the palette.
    panel->link()->disconnectFromHost();
    QTRY_COMPARE(panel->link()->state(), int(VelmLink::Disconnected));
    QTest::qWait(100);
    const QColor down = LinkStateLook::of(VelmLink::Disconnected)->ink(tone);
    const QImage after = b.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The whole window is searched here, hence the tighter tolerance: 2 off in each channel still
    // counts, 3 off in each does not.
    QVERIFY2(countNear(after, down, 6) > 100, qPrintable(down.name()));
}

QTEST_MAIN(tst_Palette)
#include "tst_palette.moc"
