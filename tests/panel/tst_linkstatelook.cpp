// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

// The colours of the state table against the palettes they are drawn on: every text and mark
// at least 4.5:1 against its background, every frame at least 3:1 (the contrast ratio of
// relative luminances), in a light and in dark palettes. A colour added to the table that
// fails is named here with what it is drawn as.
#include "connectstat.h"
#include "linkstatelook.h"
#include "velm.h"
#include "velmlink.h"

#include "contrast.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>

#include <cmath>
#include <memory>

class tst_LinkStateLook : public QObject
{
    Q_OBJECT

public:
    explicit tst_LinkStateLook(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

private slots:
    void ratio();
    void contrast_data();
    void contrast();
    void panelFollowsPalette_data();
    void panelFollowsPalette();
};

namespace {

// Dark palettes as desktops give them: Fusion's greys, and a bluer, a little lighter one.
QPalette darkPalette(QColor window, QColor base)
{
    QPalette p;
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, QColor(255, 255, 255));
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::Text, QColor(255, 255, 255));
    p.setColor(QPalette::Button, window);
    p.setColor(QPalette::ButtonText, QColor(255, 255, 255));
    return p;
}

struct NamedPalette
{
    const char *name;
    QPalette palette;
    LinkStateLook::Tone tone;
};

QList<NamedPalette> palettes()
{
    return {
        { "light", lightPalette(), LinkStateLook::Light },
        { "dark", darkPalette(QColor(53, 53, 53), QColor(42, 42, 42)), LinkStateLook::Dark },
        { "dark blue-grey", darkPalette(QColor(49, 54, 59), QColor(35, 38, 41)),
            LinkStateLook::Dark },
    };
}

constexpr double textRatio = 4.5;
constexpr double frameRatio = 3.0;

}

void tst_LinkStateLook::ratio()
{
    QCOMPARE(qRound(contrastRatio(Qt::black, Qt::white) * 100), 2100);
    QCOMPARE(contrastRatio(QColor(119, 119, 119), QColor(119, 119, 119)), 1.0);
    // Mid grey on white, the usual example just above 4.5:1.
    QCOMPARE(qRound(contrastRatio(QColor(118, 118, 118), Qt::white) * 100), 454);
}

void tst_LinkStateLook::contrast_data()
{
    QTest::addColumn<QColor>("ink");
    QTest::addColumn<QColor>("background");
    QTest::addColumn<double>("least");

    for (const NamedPalette &np : palettes()) {
        const QPalette &p = np.palette;
        const LinkStateLook::Tone t = np.tone;
        QCOMPARE(LinkStateLook::toneOf(p), t);
        const QColor window = p.color(QPalette::Window);
        const QColor base = p.color(QPalette::Base);
        const auto row = [&](const QString &what, QColor ink, QColor background, double least) {
            QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(np.name), what)))
                << ink << background << least;
        };
        for (int s = 0; const LinkStateLook *look = LinkStateLook::of(s); ++s) {
            const QString word = QLatin1String(look->wordSource);
            const LinkStateLook::Shade &shade = look->shades[t];
            row(word + QStringLiteral(" indicator text"), look->ink(t), window, textRatio);
            row(word + QStringLiteral(" channels' frame"), look->ink(t), window, frameRatio);
            row(word + QStringLiteral(" log line"), look->ink(t), base, textRatio);
            const QColor labelText
                = shade.text ? QColor(shade.text) : p.color(QPalette::WindowText);
            const QColor buttonText
                = shade.text ? QColor(shade.text) : p.color(QPalette::ButtonText);
            row(word + QStringLiteral(" status label"), labelText, QColor(shade.label), textRatio);
            row(QLatin1String(look->buttonSource) + QStringLiteral(" button"), buttonText,
                QColor(shade.button), textRatio);
        }
        const QColor warning = LinkStateLook::extraInk(LinkStateLook::Extra::Warning, t);
        row(QStringLiteral("warning text"), warning, window, textRatio);
        row(QStringLiteral("warning frame"), warning, window, frameRatio);
        // The triangle on the button's background, its mark in the window's colour inside.
        row(QStringLiteral("warning triangle"), warning, p.color(QPalette::Button), frameRatio);
        row(QStringLiteral("warning triangle's mark"), window, warning, textRatio);
        row(QStringLiteral("sent log line"),
            LinkStateLook::extraInk(LinkStateLook::Extra::SentLine, t), base, textRatio);
        row(QStringLiteral("state log line"),
            LinkStateLook::extraInk(LinkStateLook::Extra::StateLine, t), base, textRatio);
    }
}

void tst_LinkStateLook::contrast()
{
    QFETCH(QColor, ink);
    QFETCH(QColor, background);
    QFETCH(double, least);
    const double got = contrastRatio(ink, background);
    QVERIFY2(got >= least,
        qPrintable(QStringLiteral("%1 on %2: %3:1, less than %4:1")
                       .arg(ink.name(), background.name())
                       .arg(got, 0, 'f', 2)
                       .arg(least)));
}

void tst_LinkStateLook::panelFollowsPalette_data()
{
    QTest::addColumn<QPalette>("palette");
    QTest::addColumn<int>("tone");
    for (const NamedPalette &np : palettes())
        QTest::newRow(np.name) << np.palette << int(np.tone);
}

// The panel's status label and button take the sheets of the application's palette; the light
// ones are the plain backgrounds.
void tst_LinkStateLook::panelFollowsPalette()
{
    QFETCH(QPalette, palette);
    QFETCH(int, tone);
    const QPalette before = QApplication::palette();
    QApplication::setPalette(palette);
    auto restore = qScopeGuard([&before] { QApplication::setPalette(before); });
    QCOMPARE(int(LinkStateLook::currentTone()), tone);

    Velm v;
    auto *status = v.findChild<QLabel *>(QStringLiteral("statusL"));
    auto *button = v.findChild<QPushButton *>(QStringLiteral("connectB"));
    QVERIFY(status && button);
    const LinkStateLook *look = LinkStateLook::of(VelmLink::Disconnected);
    const auto t = LinkStateLook::Tone(tone);
    QCOMPARE(status->styleSheet(), look->labelStyle(t));
    QCOMPARE(button->styleSheet(), look->buttonStyle(t));
    QCOMPARE(look->ink(), look->ink(t));
    if (t == LinkStateLook::Light)
        QCOMPARE(status->styleSheet(), QStringLiteral("background-color: rgb(176, 192, 192);"));
    else
        QVERIFY(status->styleSheet().contains(QStringLiteral(" color: ")));

    // The desktop changes its palette while the window is open: the status follows.
    const auto other = t == LinkStateLook::Light ? LinkStateLook::Dark : LinkStateLook::Light;
    QApplication::setPalette(palettes().at(other == LinkStateLook::Light ? 0 : 1).palette);
    QCOMPARE(LinkStateLook::currentTone(), other);
    QTRY_COMPARE(status->styleSheet(), look->labelStyle(other));
    QCOMPARE(button->styleSheet(), look->buttonStyle(other));
}

QTEST_MAIN(tst_LinkStateLook)
#include "tst_linkstatelook.moc"
