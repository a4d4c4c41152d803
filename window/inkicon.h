// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QIcon>
#include <QObject>
#include <QPalette>

class QToolButton;

// The window's own icons (the padlock, the History clock), drawn from their SVG at run time in
// the palette's button text colour, so that they read on a light and on a dark theme alike,
// and drawn again when the palette changes.
class InkIcon : public QObject
{
    Q_OBJECT
public:
    enum class Shape { PadlockOpen, PadlockClosed, Clock };

    // The drawing, its strokes in ink and the padlock's keyhole in paper.
    static QByteArray svg(Shape shape, const QColor &ink, const QColor &paper, int size = 16);
    // The icon for a button of that palette.
    static QIcon icon(Shape shape, const QPalette &palette);

    // Keeps the icon of button's action in its palette's colours; it lives as long as the
    // button.
    static InkIcon *follow(QToolButton *button, Shape shape);
    void setShape(Shape s);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    InkIcon(QToolButton *button, Shape shape, QObject *parent);
    void apply();

    QToolButton *button;
    Shape shape;
};
