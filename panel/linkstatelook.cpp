// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "linkstatelook.h"

#include "velmlink.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPalette>

namespace {
// In the order of the link's state numbers. The light sheets are the label's pale backgrounds
// under the palette's dark text; the dark ones are deep under a light text of their own. An ink
// is read as text on the window's and the log's own background of its tone.
constexpr LinkStateLook looks[] = {
    { QT_TRANSLATE_NOOP("ConnectStat", "Disconnected"), QT_TRANSLATE_NOOP("ConnectStat", "Connect"),
        { { qRgb(176, 192, 192), qRgb(96, 255, 181), 0, qRgb(200, 40, 40) },
            { qRgb(60, 74, 74), qRgb(24, 110, 78), qRgb(240, 240, 240), qRgb(255, 130, 130) } } },
    { QT_TRANSLATE_NOOP("ConnectStat", "Connecting"),
        QT_TRANSLATE_NOOP("ConnectStat", "Connecting"),
        { { qRgb(255, 243, 162), qRgb(240, 240, 240), 0, qRgb(140, 85, 0) },
            { qRgb(92, 80, 20), qRgb(70, 70, 70), qRgb(240, 240, 240), qRgb(240, 190, 60) } } },
    { QT_TRANSLATE_NOOP("ConnectStat", "Connected"), QT_TRANSLATE_NOOP("ConnectStat", "Disconnect"),
        { { qRgb(211, 255, 241), qRgb(255, 255, 128), 0, qRgb(0, 115, 60) },
            { qRgb(20, 84, 66), qRgb(100, 100, 30), qRgb(240, 240, 240), qRgb(80, 220, 140) } } },
};
static_assert(VelmLink::Disconnected == 0 && VelmLink::Connecting == 1 && VelmLink::Connected == 2,
    "the looks are indexed by the link's state numbers");

// Warning, sent line, state line; light then dark.
constexpr QRgb extras[][2] = {
    { qRgb(165, 70, 0), qRgb(255, 160, 60) },
    { qRgb(0, 120, 70), qRgb(90, 220, 150) },
    { qRgb(40, 80, 200), qRgb(130, 170, 255) },
};
}

LinkStateLook::Tone LinkStateLook::toneOf(const QPalette &palette)
{
    return palette.color(QPalette::Window).lightness()
            >= palette.color(QPalette::WindowText).lightness()
        ? Light
        : Dark;
}

LinkStateLook::Tone LinkStateLook::currentTone() { return toneOf(QGuiApplication::palette()); }

const LinkStateLook *LinkStateLook::of(int s)
{
    return s >= 0 && s < int(std::size(looks)) ? &looks[s] : nullptr;
}

QString LinkStateLook::word() const
{
    return QCoreApplication::translate("ConnectStat", wordSource);
}

QString LinkStateLook::buttonText() const
{
    return QCoreApplication::translate("ConnectStat", buttonSource);
}

QColor LinkStateLook::extraInk(Extra e, Tone t) { return QColor(extras[int(e)][t]); }

QString LinkStateLook::sheet(QRgb background, QRgb text)
{
    QString s = QStringLiteral("background-color: rgb(%1, %2, %3);")
                    .arg(qRed(background))
                    .arg(qGreen(background))
                    .arg(qBlue(background));
    if (text)
        s += QStringLiteral(" color: rgb(%1, %2, %3);")
                 .arg(qRed(text))
                 .arg(qGreen(text))
                 .arg(qBlue(text));
    return s;
}
