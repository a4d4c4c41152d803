// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

// The window on a desktop: a virtual X display with a window manager (tests/window/desktop.sh).
// The title the manager shows while the link is down, the first size holding the whole of the
// indicator and the no-channels line in both languages, and a focus that can be seen on every
// control the keyboard reaches.
#include "body.h"
#include "cfg.h"
#include "linkindicator.h"
#include "startup.h"
#include "velm.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

class tst_Desktop : public QObject
{
    Q_OBJECT

public:
    explicit tst_Desktop(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

private slots:
    void initTestCase();
    void titleInTheFrame();
    void firstSizeHoldsTheLines_data();
    void firstSizeHoldsTheLines();
    void focusVisible();

private:
    static QString managerTitle(QWidget &w);

    QTemporaryDir dir;
};

void tst_Desktop::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QVERIFY(dir.isValid());
    QVERIFY(QDir::setCurrent(dir.path()));
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
    cfg.setValue(QStringLiteral("VELM_IP"), QStringLiteral("127.0.0.1"), QString());
    cfg.setValue(QStringLiteral("VELM_PORT"), QString::number(probe.serverPort()), QString());
    // The manager is up once it names itself on the root window, and puts a frame around a
    // window.
    const auto managerUp = [] {
        QProcess xprop;
        xprop.start(QStringLiteral("xprop"),
            { QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK") });
        return xprop.waitForFinished(5000) && xprop.readAllStandardOutput().contains("window id");
    };
    QTRY_VERIFY_WITH_TIMEOUT(managerUp(), 20000);
    QWidget w;
    w.resize(100, 50);
    // A window mapped while the manager is still starting may be left unmapped: map it again.
    bool exposed = false;
    for (int attempt = 0; attempt < 10 && !exposed; ++attempt) {
        w.show();
        exposed = QTest::qWaitForWindowExposed(&w, 2000);
        if (!exposed)
            w.hide();
    }
    QVERIFY(exposed);
    QTRY_VERIFY_WITH_TIMEOUT(w.frameGeometry() != w.geometry(), 10000);
}

// What the window manager holds as the window's name: what a taskbar shows.
QString tst_Desktop::managerTitle(QWidget &w)
{
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"),
        { QStringLiteral("-id"), QString::number(w.winId()), QStringLiteral("_NET_WM_NAME") });
    if (!xprop.waitForFinished(5000))
        return QString();
    const QString out = QString::fromUtf8(xprop.readAllStandardOutput()).trimmed();
    const qsizetype quote = out.indexOf(QLatin1Char('"'));
    return quote < 0 ? out : out.mid(quote + 1).chopped(1);
}

void tst_Desktop::titleInTheFrame()
{
    Body b;
    b.show();
    QVERIFY(QTest::qWaitForWindowExposed(&b));
    QTRY_COMPARE(managerTitle(b), QStringLiteral("Tesvar \u2014 Disconnected"));
}

void tst_Desktop::firstSizeHoldsTheLines_data()
{
    QTest::addColumn<bool>("japanese");
    QTest::newRow("English") << false;
    QTest::newRow("Japanese") << true;
}

// Without channels, at the first size: the no-channels line and the indicator's lines are
// inside the window and as tall as their wrapped text needs.
void tst_Desktop::firstSizeHoldsTheLines()
{
    QFETCH(bool, japanese);
    QTranslator translator;
    if (japanese) {
        QVERIFY(loadTranslation(translator));
        QCoreApplication::installTranslator(&translator);
    }
    WindowSettings settings = WindowSettings::fromConfig(cfg);
    settings.configFile = QDir::homePath() + QStringLiteral("/.config/tesvar/config.cfg");
    settings.configPlaces = { dir.filePath(QStringLiteral("config.cfg")),
        QDir::homePath() + QStringLiteral("/.config/tesvar/config.cfg") };
    {
        Body b(settings);
        b.show();
        QVERIFY(QTest::qWaitForWindowExposed(&b));
        auto *panel = b.findChild<Velm *>(QStringLiteral("s_"));
        // The refused attempt's reason is in.
        QTRY_VERIFY(b.findChild<LinkIndicator *>()->plainText().contains(QLatin1Char(':')));
        Q_UNUSED(panel);
        QApplication::processEvents();
        // The reason is drawn on the indicator's second line, at the first width.
        auto *indicator = b.findChild<LinkIndicator *>();
        const QImage shot = indicator->grab().toImage();
        const int line = indicator->fontMetrics().lineSpacing();
        const QRgb background = shot.pixel(shot.width() - 1, 0);
        int inked = 0;
        for (int y = line; y < 2 * line && y < shot.height(); ++y)
            for (int x = 0; x < shot.width() / 2; ++x)
                inked += shot.pixel(x, y) != background;
        QVERIFY2(inked > 50, qPrintable(QString::number(inked)));
        for (const char *name : { "noChannelsL", "linkIndicatorL" }) {
            auto *label = b.findChild<QLabel *>(QLatin1String(name));
            QVERIFY2(label, name);
            QVERIFY2(b.rect().contains(label->geometry()), name);
            // The reason came in after the first layout: the next one follows it.
            if (label->hasHeightForWidth())
                QTRY_VERIFY2(label->height() >= label->heightForWidth(label->width()),
                    qPrintable(QStringLiteral("%1: %2 px for %3 px")
                                   .arg(QLatin1String(name))
                                   .arg(label->height())
                                   .arg(label->heightForWidth(label->width()))));
        }
    }
    QCoreApplication::removeTranslator(&translator);
}

// Every control the keyboard reaches looks different with the focus on it.
void tst_Desktop::focusVisible()
{
    cfg.setValue(QStringLiteral("CH"), QString(), QStringLiteral(" One ch1 0 0"));
    cfg.setValue(QStringLiteral("CH"), QString(), QStringLiteral(" Two ch2 1 0"));
    Body b;
    b.findChild<QCheckBox *>(QStringLiteral("ShowVELM"))->setChecked(true);
    b.show();
    QVERIFY(QTest::qWaitForWindowActive(&b));
    // As once the keyboard has moved the focus: styles draw it from then on.
    QTest::keyClick(&b, Qt::Key_Tab);
    QVERIFY(b.testAttribute(Qt::WA_KeyboardFocusChange));
    const auto widgets = b.findChildren<QWidget *>();
    int seen = 0;
    for (QWidget *w : widgets) {
        if (!w->isVisible() || !(w->focusPolicy() & Qt::TabFocus)
            || !(qobject_cast<QAbstractButton *>(w) || qobject_cast<QLineEdit *>(w)))
            continue;
        b.setFocus();
        QTRY_VERIFY(!w->hasFocus());
        const QImage without = w->grab().toImage();
        w->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(w->hasFocus());
        const QImage with = w->grab().toImage();
        QVERIFY2(with != without,
            qPrintable(w->objectName() + QLatin1Char(' ') + w->metaObject()->className()));
        ++seen;
    }
    QVERIFY(seen >= 8);
}

QTEST_MAIN(tst_Desktop)
#include "tst_desktop.moc"
