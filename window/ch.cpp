// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "ch.h"

#include "displaytext.h"
#include "linkstatelook.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// An hourglass for a click on its way, a warning triangle for one not confirmed, drawn in the
// button's own text and background colours and at the screen's scale, so it stays sharp.
QIcon markIcon(Ch::Mark m, const QPalette &palette, qreal scale)
{
    constexpr int size = 16;
    const QColor ink = palette.color(QPalette::WindowText);
    QPixmap pixmap(QSize(size, size) * scale);
    pixmap.setDevicePixelRatio(scale);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    if (m == Ch::Mark::Pending) {
        p.setPen(QPen(ink, 1.5));
        p.drawLine(QPointF(3, 1.5), QPointF(13, 1.5));
        p.drawLine(QPointF(3, 14.5), QPointF(13, 14.5));
        QPainterPath glass;
        glass.moveTo(4, 2);
        glass.lineTo(12, 2);
        glass.lineTo(4, 14);
        glass.lineTo(12, 14);
        glass.closeSubpath();
        p.drawPath(glass);
    } else {
        QPainterPath triangle;
        triangle.moveTo(8, 1);
        triangle.lineTo(15, 15);
        triangle.lineTo(1, 15);
        triangle.closeSubpath();
        p.fillPath(triangle, Ch::warningColour());
        p.setPen(QPen(palette.color(QPalette::Window), 2));
        p.drawLine(QPointF(8, 5.5), QPointF(8, 10));
        p.drawPoint(QPointF(8, 12.8));
    }
    return QIcon(pixmap);
}

}

Ch::Ch(const QString &text, const QString &ch, QObject *parent)
    : QObject(parent)
    , ch(ch)
    , labelText(text)
{
    radio.setText(shownText(text));
    connect(&radio, &QRadioButton::toggled, this, &Ch::toggled);
}

QString Ch::shownText(const QString &label)
{
    // A label comes from the configuration: shown as text, so "R&D" is not a mnemonic and a
    // control character cannot reorder or break the row.
    QString shown = displayText(label);
    shown.replace(QLatin1Char('&'), QLatin1String("&&"));
    return shown;
}

void Ch::setMark(Mark m)
{
    if (m == shownMark)
        return;
    shownMark = m;
    radio.setIcon(
        m == Mark::None ? QIcon() : markIcon(m, radio.palette(), radio.devicePixelRatioF()));
}

void Ch::toggled(bool f) { emit changed(ch, f); }

QColor Ch::warningColour() { return LinkStateLook::extraInk(LinkStateLook::Extra::Warning); }
