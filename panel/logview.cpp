// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "logview.h"

#include "displaytext.h"
#include "filereason.h"
#include "linkstatelook.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QGridLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QtGlobal>

namespace {
// The colour the client's log signal gives its sent lines; here it only tells them apart.
const QColor sentSignalColour(0, 200, 120);

// Received and Note lines take the palette's own text colour; only Sent and State have inks of
// their own, picked for the tone of the same palette.
QColor colourOf(LogBook::Direction d, const QPalette &palette)
{
    const LinkStateLook::Tone tone = LinkStateLook::toneOf(palette);
    switch (d) {
    case LogBook::Sent:
        return LinkStateLook::extraInk(LinkStateLook::Extra::SentLine, tone);
    case LogBook::State:
        return LinkStateLook::extraInk(LinkStateLook::Extra::StateLine, tone);
    default:
        return palette.color(QPalette::Text);
    }
}
}

// A book made here is a child of the view and goes with it. A book passed in keeps its owner and
// must stay alive as long as the view is used.
LogView::LogView(QWidget *parent, LogBook *book)
    : QFrame(parent)
    , lines(book ? book : new LogBook(this))
{
    setObjectName(QStringLiteral("logView"));
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(3);

    filterLE = new QLineEdit(this);
    filterLE->setObjectName(QStringLiteral("logFilterLE"));
    filterLE->setPlaceholderText(tr("Filter"));
    filterLE->setAccessibleName(tr("Filter the log"));
    filterLE->setClearButtonEnabled(true);
    connect(filterLE, &QLineEdit::textChanged, this, &LogView::setFilter);
    copyB = new QPushButton(tr("Cop&y"), this);
    copyB->setObjectName(QStringLiteral("logCopyB"));
    connect(copyB, &QPushButton::clicked, this, &LogView::copy);
    saveB = new QPushButton(tr("Sa&ve…"), this);
    saveB->setObjectName(QStringLiteral("logSaveB"));
    connect(saveB, &QPushButton::clicked, this, &LogView::save);

    text = new QPlainTextEdit(this);
    text->setObjectName(QStringLiteral("logText"));
    text->setReadOnly(true);
    text->setMaximumBlockCount(maxLines);
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    text->setUndoRedoEnabled(false);
    text->setAccessibleName(tr("Log"));
    // Room for a handful of lines when it opens.
    text->setMinimumHeight(text->fontMetrics().lineSpacing() * 8 + 2 * text->frameWidth() + 8);

    grid->addWidget(filterLE, 0, 0);
    grid->addWidget(copyB, 0, 1);
    grid->addWidget(saveB, 0, 2);
    grid->addWidget(text, 1, 0, 1, 3);

    drawTimer.setSingleShot(true);
    // A zero interval fires on the next turn of the event loop, so clicks and repaints get in
    // between two slices.
    drawTimer.setInterval(0);
    connect(&drawTimer, &QTimer::timeout, this, &LogView::drawSome);
    // What the book holds is drawn below in full: its pending batch must not come again.
    lines->flush();
    // Connected only after the flush, which keeps that batch out of this view; other listeners of
    // a shared book still receive it.
    connect(lines, &LogBook::batchReady, this, &LogView::show);
    show(lines->entries(), 0);
}

QString LogView::toPlainText() const { return text->toPlainText(); }
int LogView::blockCount() const { return text->blockCount(); }
QTextDocument *LogView::document() const { return text->document(); }

// Only the exact sentSignalColour makes a Sent line; any other colour gives a Note. A valid time
// is taken as today's, and an invalid one leaves msecs at 0, which LogBook::add() replaces with
// the current time.
void LogView::addLine(const QString &msg, const QColor &c, QTime time)
{
    qint64 msecs = 0;
    if (time.isValid())
        msecs = QDateTime(QDate::currentDate(), time).toMSecsSinceEpoch();
    lines->add(c == sentSignalColour ? LogBook::Sent : LogBook::Note, msg, msecs);
}

void LogView::addReceived(const QString &msg) { lines->add(LogBook::Received, msg); }
void LogView::addSent(const QString &msg) { lines->add(LogBook::Sent, msg); }
void LogView::addState(const QString &msg) { lines->add(LogBook::State, msg); }

bool LogView::matches(const LogBook::Entry &e) const
{
    return filter.isEmpty() || e.text.contains(filter, Qt::CaseInsensitive);
}

// Works on the stored text, which LogBook::add() may have cut. A long line that lost its closing
// bracket that way no longer fits its pattern and is shown as it is.
QString LogView::translated(const LogBook::Entry &e)
{
    const QString &t = e.text;
    if (e.direction == LogBook::Received) {
        static const QLatin1String head("msg from velm[");
        if (t.startsWith(head) && t.endsWith(u']'))
            return tr("msg from velm[%1]").arg(t.mid(head.size(), t.size() - head.size() - 1));
        return t;
    }
    if (e.direction != LogBook::Note)
        return t;
    if (t == QLatin1String("Connected To Velm"))
        return tr("Connected To Velm");
    if (t == QLatin1String("I have no key to exchange with Velm."))
        return tr("I have no key to exchange with Velm.");
    // The lines that name a file, a node or a port in brackets.
    static const QRegularExpression bracketed(
        QStringLiteral(
            "^(opening key file|Can't open key file|key file skipped|sending key|Invalid "
            "port) \\[(.*?)\\](: (.*)|\\[\\*{5}\\])?$"),
        QRegularExpression::DotMatchesEverythingOption);
    // Group 1 is the phrase, 2 the text in brackets, 3 the whole tail and 4 the reason after the
    // colon. "key file skipped [a.key]: empty" gives "a.key" and "empty". The lazy group 2 still
    // grows past an inner bracket when the rest would not match: "opening key file [a]b]" gives
    // "a]b".
    const QRegularExpressionMatch m = bracketed.match(t);
    if (!m.hasMatch())
        return t;
    const QString what = m.captured(1);
    const QString inside = m.captured(2);
    // Each phrase is translated only with the tail that belongs to it; "Invalid port [1]: x"
    // matches the pattern but falls through to the unchanged text.
    if (what == QLatin1String("opening key file") && !m.hasCaptured(3))
        return tr("opening key file [%1]").arg(inside);
    if (what == QLatin1String("Can't open key file") && !m.hasCaptured(3))
        return tr("Can't open key file [%1]").arg(inside);
    if (what == QLatin1String("key file skipped") && m.hasCaptured(4))
        return tr("key file skipped [%1]: %2").arg(inside, FileReason::why(m.captured(4)));
    if (what == QLatin1String("sending key") && m.captured(3).startsWith(u'['))
        return tr("sending key [%1][*****]").arg(inside);
    if (what == QLatin1String("Invalid port") && !m.hasCaptured(3))
        return tr("Invalid port [%1]").arg(inside);
    return t;
}

// Appended to what is shown: the document drops its oldest lines past maxLines in one go.
void LogView::show(const QList<LogBook::Entry> &entries, qsizetype skipped)
{
    qsizetype from = 0;
    if (skipped > 0 && !entries.isEmpty()) {
        // The oldest of the batch makes room for the line that tells of the gap.
        from = entries.size() >= maxLines ? 1 : 0;
        // The gap line skips the filter, since the overwritten texts are gone and cannot be
        // tested. With 1500 lines since the last batch, entries holds 1000 and skipped is 500: the
        // gap becomes 501 and at most 999 lines follow it.
        toDraw.append({ { entries.first().msecs, LogBook::Note, QString() }, skipped + from });
    }
    for (qsizetype i = from; i < entries.size(); ++i) {
        const LogBook::Entry &e = entries.at(i);
        if (matches(e))
            toDraw.append({ e, 0 });
    }
    // More than a view's worth waiting: the oldest would be pushed out unseen. They are
    // counted, with the gaps among them, in one line in place of the oldest kept.
    if (toDraw.size() - drawn > maxLines) {
        const qsizetype kept = toDraw.size() - maxLines;
        qsizetype lost = 0;
        for (qsizetype i = drawn; i < kept; ++i)
            lost += toDraw.at(i).gap > 0 ? toDraw.at(i).gap : 1;
        Pending &first = toDraw[kept];
        if (first.gap > 0)
            first.gap += lost;
        else
            first = { { first.entry.msecs, LogBook::Note, QString() }, lost + 1 };
        toDraw = toDraw.mid(kept);
        drawn = 0;
    }
    // The first slice is drawn at once; only what is left over waits for the timer.
    drawSome();
}

// One edit per slice, a run of lines of one colour inserted at once.
void LogView::drawSome()
{
    const qsizetype end = qMin(toDraw.size(), drawn + linesPerSlice);
    QTextCursor cursor(text->document());
    cursor.movePosition(QTextCursor::End);
    cursor.beginEditBlock();
    const QPalette palette = text->palette();
    // One offset serves the whole slice, so old entries are also shown with the offset in force
    // now.
    const int offset = LogBook::utcOffset();
    QString run;
    LogBook::Direction runDirection = LogBook::Note;
    // An empty document already has one block, so its first line gets no newline. Later lines each
    // bring their own in front, which leaves no empty block at the end.
    bool first = text->document()->isEmpty();
    // Untranslated, every line is shown as it is, with no look at it.
    const bool japanese = tr("Connected To Velm") != QLatin1String("Connected To Velm");
    // Inserts the collected run in the colour of runDirection, so it has to be called before
    // runDirection changes. An empty run does nothing, which makes the closing call after the loop
    // harmless when no line was drawn.
    const auto put = [&] {
        if (run.isEmpty())
            return;
        QTextCharFormat format;
        format.setForeground(colourOf(runDirection, palette));
        cursor.insertText(run, format);
        run.clear();
    };
    for (; drawn < end; ++drawn) {
        const Pending &p = toDraw.at(drawn);
        LogBook::Entry e = p.entry;
        if (p.gap > 0) {
            notShownTotal += p.gap;
            // The plural form takes an int, so a larger gap is capped for the text; notShownTotal
            // has the full number.
            e.text = tr("%n lines not shown: they came faster than they can be drawn", nullptr,
                int(qMin<qsizetype>(p.gap, INT_MAX)));
        } else {
            ++drawnTotal;
        }
        if (e.direction != runDirection && !run.isEmpty())
            put();
        runDirection = e.direction;
        if (!first)
            run += QLatin1Char('\n');
        first = false;
        if (japanese)
            e.text = translated(e);
        // Has to follow translated(), which compares with the text as it was stored.
        e.text = displayText(e.text);
        run += LogBook::format(e, offset);
    }
    put();
    cursor.endEditBlock();
    // toDraw and drawn stay as they are between slices: the next one resumes at drawn, and show()
    // may append behind it meanwhile.
    if (drawn < toDraw.size()) {
        drawTimer.start();
        return;
    }
    toDraw.clear();
    drawn = 0;
    // The view follows the newest line.
    text->moveCursor(QTextCursor::End);
    text->ensureCursorVisible();
}

void LogView::setFilter(const QString &f)
{
    if (f == filter)
        return;
    // Set before the line edit is touched: setText() emits textChanged, which calls this slot
    // again, and that inner call must find the filter unchanged and return, so the log is redrawn
    // once.
    filter = f;
    if (filterLE->text() != f)
        filterLE->setText(f);
    redraw();
}

void LogView::redraw()
{
    // Flushed while the old content is still there: the rows this draws or queues are cleared
    // next, and entries() brings them back. Left pending, they would be drawn a second time by the
    // next batch.
    lines->flush();
    text->clear();
    toDraw.clear();
    drawn = 0;
    show(lines->entries(), 0);
}

void LogView::copy() const
{
    // selectedText() separates blocks with U+2029 instead of a newline, so it is turned back into
    // one for other programs.
    const QTextCursor selection = text->textCursor();
    QApplication::clipboard()->setText(selection.hasSelection()
            ? selection.selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n'))
            : toPlainText());
}

bool LogView::saveTo(const QString &fileName, QString *reason) const
{
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so a failed
    // save leaves an existing file as it was.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        if (reason)
            *reason = file.errorString();
        return false;
    }
    QString all = toPlainText();
    if (!all.isEmpty())
        all += QLatin1Char('\n');
    // The result needs no test here: QSaveFile remembers a write error and commit() then returns
    // false.
    file.write(all.toUtf8());
    if (!file.commit()) {
        if (reason)
            *reason = file.errorString();
        return false;
    }
    return true;
}

void LogView::save()
{
    // saveTo() writes the text of the document, not the book's entries, so the pending batch is
    // handed to the view first.
    lines->flush();
    const QString name = QFileDialog::getSaveFileName(this, tr("Save the log"),
        QStringLiteral("tesvar-log.txt"), tr("Text files (*.txt);;All files (*)"));
    // The name is empty when the dialog was cancelled.
    if (name.isEmpty())
        return;
    QString reason;
    if (!saveTo(name, &reason))
        addState(tr("log not saved to %1: %2").arg(name, reason));
}
