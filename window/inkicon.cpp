// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "inkicon.h"

#include <QAction>
#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QToolButton>

namespace {

// Without the SVG image plugin: the same shapes, painted.
QPixmap painted(InkIcon::Shape shape, const QColor &ink, const QColor &paper, int size)
{
    // Both drawings use the coordinates of the 16 by 16 viewBox in svg(), so a shape changed here
    // must be changed there too, or the icon depends on whether the SVG plugin is installed.
    QPixmap pixmap(size, size);
    // A new QPixmap holds undefined pixels; without this fill they would show around the strokes.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Pen widths scale as well: at size 32 the factor is 2 and a 1.6 pen paints 3.2 pixels wide.
    p.scale(size / 16.0, size / 16.0);
    if (shape == InkIcon::Shape::Clock) {
        p.setPen(QPen(ink, 1.6));
        p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        p.drawLine(QPointF(8, 8), QPointF(8, 4));
        p.drawLine(QPointF(8, 8), QPointF(11, 9.5));
        return pixmap;
    }
    p.setPen(QPen(ink, 1.8));
    QPainterPath shackle;
    shackle.moveTo(4.5, 8);
    shackle.lineTo(4.5, 5);
    // The box is centred on (8, 5), so the arc starts at (4.5, 5), where the line before it ended,
    // and runs over the top to (11.5, 5).
    shackle.arcTo(QRectF(4.5, 1.5, 7, 7), 180, -180);
    // The closed leg ends at 8, inside the body whose top is at 7.5; the open one turns up to 4
    // and leaves a gap.
    shackle.lineTo(11.5, shape == InkIcon::Shape::PadlockClosed ? 8 : 4);
    p.drawPath(shackle);
    p.fillRect(QRectF(2.5, 7.5, 11, 7.5), ink);
    p.setPen(QPen(paper, 1.6));
    p.drawLine(QPointF(8, 10), QPointF(8, 12.5));
    return pixmap;
}

}

QByteArray InkIcon::svg(Shape shape, const QColor &ink, const QColor &paper, int size)
{
    // name() gives #rrggbb, which needs no escaping in an attribute but drops any alpha.
    const QByteArray i = ink.name().toLatin1();
    const QByteArray k = paper.name().toLatin1();
    const QByteArray side = QByteArray::number(size);
    const QByteArray head = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + side
        + "\" height=\"" + side + "\" viewBox=\"0 0 16 16\">";
    if (shape == Shape::Clock)
        return head + "<g fill=\"none\" stroke=\"" + i
            + "\" stroke-width=\"1.6\" stroke-linecap=\"round\">"
              "<circle cx=\"8\" cy=\"8\" r=\"6.5\"/><path d=\"M8 8V4M8 8l3 1.5\"/></g></svg>";
    // The shackle, open to the right when unlocked.
    const QByteArray shackle = shape == Shape::PadlockClosed ? "M4.5 8V5a3.5 3.5 0 0 1 7 0v3"
                                                             : "M4.5 8V5a3.5 3.5 0 0 1 7 0v-1";
    return head + "<path d=\"" + shackle + "\" fill=\"none\" stroke=\"" + i
        + "\" stroke-width=\"1.8\"/><rect x=\"2.5\" y=\"7.5\" width=\"11\" height=\"7.5\" fill=\""
        + i + "\"/><path d=\"M8 10v2.5\" stroke=\"" + k + "\" stroke-width=\"1.6\"/></svg>";
}

QIcon InkIcon::icon(Shape shape, const QPalette &palette)
{
    // The Active group is named so that the colours do not depend on whether the window has the
    // focus.
    const QColor ink = palette.color(QPalette::Active, QPalette::ButtonText);
    const QColor paper = palette.color(QPalette::Active, QPalette::Button);
    QIcon icon;
    // Sharp at the scale factors in use: one image a size, each drawn at its size.
    for (const int size : { 16, 24, 32, 48 }) {
        QImage image;
        // Loading fails when no plugin reads SVG; the painted shape then takes that size's place.
        if (image.loadFromData(svg(shape, ink, paper, size), "SVG")) {
            icon.addPixmap(QPixmap::fromImage(image));
        } else {
            icon.addPixmap(painted(shape, ink, paper, size));
        }
    }
    return icon;
}

InkIcon::InkIcon(QToolButton *button, Shape shape, QObject *parent)
    : QObject(parent)
    , button(button)
    , shape(shape)
{
    button->installEventFilter(this);
    apply();
}

InkIcon *InkIcon::follow(QToolButton *button, Shape shape)
{
    // The button is also the parent, so it deletes this object and the stored pointer needs no
    // check.
    return new InkIcon(button, shape, button);
}

void InkIcon::setShape(Shape s)
{
    shape = s;
    apply();
}

void InkIcon::apply()
{
    // A button with a default action takes its icon from that action; an icon set on the button
    // alone would be lost when the action next changes.
    const QIcon i = icon(shape, button->palette());
    if (QAction *a = button->defaultAction())
        a->setIcon(i);
    else
        button->setIcon(i);
}

bool InkIcon::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == button && event->type() == QEvent::PaletteChange)
        apply();
    // False lets the button handle the event itself as well.
    return false;
}
