// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QColor>
#include <QObject>
#include <QRadioButton>
#include <QString>

// One channel: the name exchanged with the selector and its radio button.
class Ch : public QObject
{
    Q_OBJECT
public:
    // What the button shows besides its check: a click waiting for the selector, or one
    // the selector did not confirm. A shape beside the label, so it is not told by colour
    // alone.
    enum class Mark { None, Pending, Unconfirmed };

    explicit Ch(
        const QString &text = QString(), const QString &ch = QString(), QObject *parent = nullptr);

    // The text the button shows for label.
    static QString shownText(const QString &label);
    // The ink of what needs the user's attention: the marks, the notes, the grid's frame.
    static QColor warningColour();

    void setMark(Mark m);
    Mark mark() const { return shownMark; }
    // The label as the configuration wrote it; the button shows it plain, its "&" as itself.
    QString label() const { return labelText; }

    QString ch;
    QRadioButton radio;

signals:
    void changed(QString ch, bool f);

private slots:
    void toggled(bool f);

private:
    Mark shownMark = Mark::None;
    QString labelText;
};
