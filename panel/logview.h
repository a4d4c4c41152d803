// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include "logbook.h"

#include <QColor>
#include <QFrame>
#include <QTime>
#include <QTimer>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTextDocument;

// The panel's log: the latest lines received and sent, the state changes and reasons, each
// with its time and direction ("<" received, ">" sent, "*" state, "-" the link's own log).
// Lines are kept in a LogBook and drawn in batches, so a line costs little however fast
// they come. The shown lines can be filtered by text, copied and saved to a file.
class LogView : public QFrame
{
    Q_OBJECT
public:
    static constexpr int maxLines = LogBook::maxLines;
    // Lines drawn per turn of the event loop.
    static constexpr int linesPerSlice = 100;

    // Shows book's lines, or those of a book of its own when none is given.
    explicit LogView(QWidget *parent = nullptr, LogBook *book = nullptr);

    LogBook *book() const { return lines; }
    QPlainTextEdit *textView() const { return text; }
    // What the view shows now, as plain text.
    QString toPlainText() const;
    int blockCount() const;
    QTextDocument *document() const;

    // Shows only the lines that hold filter (case-insensitive); empty shows all.
    void setFilter(const QString &filter);
    // Writes the shown lines to a file; false and a reason when it cannot.
    bool saveTo(const QString &fileName, QString *reason = nullptr) const;

    // Every line that reached the view since it was made is either drawn or counted in a
    // "lines not shown" line that was drawn.
    qsizetype linesDrawn() const { return drawnTotal; }
    qsizetype linesNotShown() const { return notShownTotal; }

public slots:
    // A line of the link's own log; c tells a sent line (the sending colour) from the rest.
    void addLine(const QString &msg, const QColor &c = QColor(0, 0, 0), QTime time = QTime());
    void addReceived(const QString &msg);
    void addSent(const QString &msg);
    void addState(const QString &msg);
    // The shown lines, or the selection when there is one, to the clipboard.
    void copy() const;
    void save();

    // The link's own log lines, which keep their words on the wire and the debug output, in
    // the language of the installed translation; other lines as they are.
    static QString translated(const LogBook::Entry &e);

private:
    void show(const QList<LogBook::Entry> &entries, qsizetype skipped);
    // Draws the kept lines again, as the filter lets them through.
    void redraw();
    void drawSome();
    bool matches(const LogBook::Entry &e) const;

    LogBook *lines = nullptr;
    QLineEdit *filterLE = nullptr;
    QPushButton *copyB = nullptr;
    QPushButton *saveB = nullptr;
    QPlainTextEdit *text = nullptr;
    QString filter;
    // Lines still to draw, taken a slice per turn of the event loop so that a batch never
    // holds up a click for long.
    // gap > 0: in place of so many lines that were not shown.
    struct Pending
    {
        LogBook::Entry entry;
        qsizetype gap = 0;
    };
    QList<Pending> toDraw;
    qsizetype drawn = 0;
    qsizetype drawnTotal = 0;
    qsizetype notShownTotal = 0;
    QTimer drawTimer;
};
