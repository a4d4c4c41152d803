// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

// The window on a light and on dark themes, as a user sees it: the padlock and the History
// icon, and the check of a channel button, stand out from what is around them by at least
// 3:1 (the contrast asked of graphics), and follow a change of theme while the window is open.
#include "body.h"
#include "inkicon.h"

#include "contrast.h"

#include <QApplication>
#include <QImage>
#include <QRadioButton>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>
#include <QToolButton>

#include <cmath>
#include <memory>

class tst_DarkTheme : public QObject
{
    Q_OBJECT
public:
    explicit tst_DarkTheme(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

private slots:
    void initTestCase();
    void cleanup();
    void iconsStandOut_data();
    void iconsStandOut();
    void checkStandsOut_data();
    void checkStandsOut();
    void iconsFollowTheTheme();
};

namespace {

// Dark palettes as desktops give them.
QPalette darkPalette(QColor window, QColor base, QColor text)
{
    QPalette p;
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, window);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::Highlight, QColor(53, 132, 228));
    p.setColor(QPalette::HighlightedText, Qt::white);
    return p;
}

void addPalettes()
{
    QTest::addColumn<QPalette>("palette");
    QTest::newRow("light") << lightPalette();
    QTest::newRow("dark grey") << darkPalette(QColor(53, 53, 53), QColor(42, 42, 42), Qt::white);
    QTest::newRow("dark, GTK-like")
        << darkPalette(QColor(36, 36, 36), QColor(30, 30, 30), QColor(238, 238, 238));
    QTest::newRow("dark blue-grey")
        << darkPalette(QColor(49, 54, 59), QColor(35, 38, 41), QColor(239, 240, 241));
}

// The strongest contrast of a pixel of after against the same pixel of before, over the pixels
// that differ: how well what was drawn stands out from what was there.
double strongest(const QImage &before, const QImage &after)
{
    double best = 1;
    const QImage b = before.convertToFormat(QImage::Format_ARGB32);
    const QImage a = after.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < qMin(a.height(), b.height()); ++y) {
        for (int x = 0; x < qMin(a.width(), b.width()); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y))
                best = qMax(best, contrastRatio(a.pixelColor(x, y), b.pixelColor(x, y)));
        }
    }
    return best;
}

// A button's icon against the button as drawn without it.
double iconContrast(QToolButton *button)
{
    const QImage with = button->grab().toImage();
    button->setIcon(QIcon());
    if (QAction *a = button->defaultAction())
        a->setIcon(QIcon());
    const QImage without = button->grab().toImage();
    return strongest(without, with);
}

}

void tst_DarkTheme::initTestCase() { QApplication::setStyle(QStringLiteral("Fusion")); }

void tst_DarkTheme::cleanup() { QApplication::setPalette(lightPalette()); }

void tst_DarkTheme::iconsStandOut_data() { addPalettes(); }

void tst_DarkTheme::iconsStandOut()
{
    QFETCH(QPalette, palette);
    QApplication::setPalette(palette);
    Body body;
    body.show();
    QVERIFY(QTest::qWaitForWindowExposed(&body));
    for (const char *name : { "lockTB", "historyTB" }) {
        auto *b = body.findChild<QToolButton *>(QLatin1String(name));
        QVERIFY(b);
        const double ratio = iconContrast(b);
        QVERIFY2(
            ratio >= 3, qPrintable(QStringLiteral("%1: %2:1").arg(QLatin1String(name)).arg(ratio)));
    }
}

void tst_DarkTheme::checkStandsOut_data() { addPalettes(); }

void tst_DarkTheme::checkStandsOut()
{
    QFETCH(QPalette, palette);
    QApplication::setPalette(palette);
    Body body;
    body.show();
    QVERIFY(QTest::qWaitForWindowExposed(&body));
    // A channel button as the window makes it, checked and not.
    QRadioButton radio(QStringLiteral("Studio 2"), &body);
    radio.setPalette(body.palette());
    radio.resize(radio.sizeHint());
    const QImage unchecked = radio.grab().toImage();
    radio.setChecked(true);
    const QImage checked = radio.grab().toImage();
    const double ratio = strongest(unchecked, checked);
    QVERIFY2(ratio >= 3, qPrintable(QStringLiteral("%1:1").arg(ratio)));
}

// A theme changed while the window is open: the icons are drawn again in its colours.
void tst_DarkTheme::iconsFollowTheTheme()
{
    Body body;
    body.show();
    QVERIFY(QTest::qWaitForWindowExposed(&body));
    auto *lock = body.findChild<QToolButton *>(QStringLiteral("lockTB"));
    QVERIFY(lock);
    const qint64 light = lock->icon().cacheKey();
    QApplication::setPalette(darkPalette(QColor(53, 53, 53), QColor(42, 42, 42), Qt::white));
    QTRY_VERIFY(lock->icon().cacheKey() != light);
    const double ratio = iconContrast(lock);
    QVERIFY2(ratio >= 3, qPrintable(QStringLiteral("%1:1").arg(ratio)));
}

QTEST_MAIN(tst_DarkTheme)
#include "tst_darktheme.moc"
