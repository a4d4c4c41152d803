// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QColor>
#include <QElapsedTimer>
#include <QLabel>
#include <QString>
#include <QStringList>

class QTimer;
class VelmLink;

// The link's state under the channels, whether or not the panel is shown, the urgent words
// first: the state in its colour and what happens next (the countdown, the seconds waited);
// under it the latest reason or note with its time; last the node, the server and the
// selector.
class LinkIndicator : public QLabel
{
    Q_OBJECT
public:
    LinkIndicator(VelmLink *link, const QString &selector, QWidget *parent = nullptr);

    // A note (a click that could not be sent, what the configuration holds), under the link's
    // reason; it stands until the next reason or note. Each line of it is one line of its own.
    void setNote(const QString &text);
    // Takes that note away when it is still the one shown: what it said is no longer true.
    void dropNote(const QString &text);
    // A window locked against switching: the word after the state.
    void setLocked(bool on);
    // The indicator's lines as plain text, one per line; the tooltip shows them as they are.
    QString plainText() const;
    // The state word alone, as painted in the state's colour at the start of the line.
    QString stateWord() const { return word; }
    // What follows the state word on its line: the countdown or the seconds waited.
    QString nextStep() const { return next; }
    // The colour the dot and the state word are drawn in now.
    QColor colour() const;

    // Lines the reason or note may take before it is cut; the tooltip has it whole.
    static constexpr int reasonLines = 3;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // Any of the lines changed.
    void changed();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();
    // The reason's lines at width, at most reasonLines, the last one cut when it needs more.
    QStringList reasonAt(int width) const;
    // The widest the first and last lines get with the state texts and these names.
    int urgentWidth() const;

    VelmLink *link = nullptr;
    QString selector;
    // The link's latest reason and the note after it, and the two as shown.
    QString reasonLine;
    QString note;
    QString latest;
    QString word;
    QString next;
    // Node, server and selector.
    QString names;
    int secondsLeft = 0;
    int shownLines = 0;
    int neededWidth = 0;
    bool locked = false;
    // How long an open connection has waited for the server's first line.
    QTimer *greetingTick = nullptr;
    QElapsedTimer greetingWait;
};
