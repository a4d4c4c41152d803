// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "historywindow.h"

#include "displaytext.h"
#include "inkicon.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTableView>

namespace {

// Outcomes are compared exactly, case included. One not listed here is shown in its own words
// through displayText, so that the row still tells it. The translations are looked up under
// JournalModel, as a free function has no tr of its own.
QString outcomeWord(const QString &outcome)
{
    if (outcome == QLatin1String("confirmed"))
        return JournalModel::tr("confirmed");
    if (outcome == QLatin1String("refused"))
        return JournalModel::tr("refused");
    if (outcome == QLatin1String("unconfirmed"))
        return JournalModel::tr("not confirmed");
    if (outcome == QLatin1String("not sent"))
        return JournalModel::tr("not sent: not connected");
    if (outcome == QLatin1String("locked"))
        return JournalModel::tr("not sent: locked");
    if (outcome == QLatin1String("cancelled"))
        return JournalModel::tr("not sent: cancelled");
    if (outcome == QLatin1String("event"))
        return JournalModel::tr("told by the selector");
    if (outcome == QLatin1String("answer"))
        return JournalModel::tr("asked of the selector");
    if (outcome == QLatin1String("check"))
        return JournalModel::tr("found by a check");
    return displayText(outcome);
}

// The reason an outcome stands for when the entry has no text of its own, in the CSV's words.
QString impliedReason(const QString &outcome)
{
    // Only "not sent" needs other words; "locked" and "cancelled" are reasons as they stand, and
    // for the remaining outcomes the result is empty.
    if (outcome == QLatin1String("not sent"))
        return QStringLiteral("not connected");
    if (outcome == QLatin1String("locked") || outcome == QLatin1String("cancelled"))
        return outcome;
    return QString();
}

// Not translated, unlike the texts of the What column, so that a saved CSV reads the same in every
// language.
QString kindWord(JournalEntry::Kind k)
{
    switch (k) {
    case JournalEntry::Kind::Value:
        return QStringLiteral("value");
    case JournalEntry::Kind::Click:
        return QStringLiteral("click");
    case JournalEntry::Kind::Unreadable:
        break;
    }
    return QStringLiteral("unreadable");
}

}

JournalModel::JournalModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

void JournalModel::setEntries(QList<JournalEntry> list)
{
    // The filter and the view hold positions of rows; the reset makes them drop these and read the
    // model anew.
    beginResetModel();
    entries = std::move(list);
    endResetModel();
}

void JournalModel::prepend(const JournalEntry &entry)
{
    // Entries run from the newest to the oldest, so a new one is row 0. The insertion is announced
    // before the list changes, as the filter on top needs to shift its row mapping.
    beginInsertRows(QModelIndex(), 0, 0);
    entries.prepend(entry);
    endInsertRows();
}

QString JournalModel::shownTime(const QDateTime &time)
{
    if (!time.isValid())
        return QString();
    // Read from a file the time carries an offset, made here it is local: both are shown as
    // local time in the locale's words, with the zone, so that rows of either kind read alike.
    const QDateTime local = time.toLocalTime();
    const QLocale locale;
    // Short time formats commonly lack seconds: "HH:mm" becomes "HH:mm:ss" and "h:mm AP" becomes
    // "h:mm:ss AP". A format that already has them is kept.
    QString clock = locale.timeFormat(QLocale::ShortFormat);
    if (!clock.contains(QLatin1String("ss")))
        clock.replace(QLatin1String("mm"), QLatin1String("mm:ss"));
    return QStringLiteral("%1 %2 %3")
        .arg(locale.toString(local.date(), QLocale::ShortFormat),
            locale.toString(local.time(), clock), local.timeZoneAbbreviation());
}

int JournalModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a cell, and cells of a table have no rows below them.
    return parent.isValid() ? 0 : int(entries.size());
}

int JournalModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : Columns;
}

// The cells, the tooltip and the filter all take their text from here, so a filter matches what
// the user sees, translated words included. A change of wording therefore changes what the filters
// find.
QString JournalModel::text(const JournalEntry &e, int column) const
{
    switch (column) {
    case TimeColumn:
        return shownTime(e.time);
    case WhatColumn:
        switch (e.kind) {
        case JournalEntry::Kind::Value:
            return tr("selector's value");
        case JournalEntry::Kind::Click:
            return tr("click here");
        case JournalEntry::Kind::Unreadable:
            break;
        }
        return tr("unreadable line");
    case ValueColumn:
        return displayText(e.value);
    case OriginColumn:
        // A click counts as this window's whatever its here flag says, a value only when the flag
        // is set. An origin of "desk" then shows as "desk (this window)".
        if (e.kind == JournalEntry::Kind::Click || (e.here && e.kind == JournalEntry::Kind::Value))
            return e.origin.isEmpty() ? tr("this window")
                                      : tr("%1 (this window)").arg(displayText(e.origin));
        return displayText(e.origin);
    case OutcomeColumn:
        // For an unreadable line the outcome is passed over and the entry's text stands alone in
        // the column.
        if (e.kind == JournalEntry::Kind::Unreadable)
            return displayText(e.text);
        if (e.text.isEmpty())
            return outcomeWord(e.outcome);
        // An outcome of "refused" with the text "busy" reads "refused: busy" when untranslated.
        return tr("%1: %2").arg(outcomeWord(e.outcome), displayText(e.text));
    default:
        return QString();
    }
}

QVariant JournalModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= entries.size())
        return QVariant();
    const JournalEntry &e = entries.at(index.row());
    if (role == Qt::DisplayRole)
        return text(e, index.column());
    // The view does not wrap words, so a long outcome can be cut off in its cell; the tooltip
    // gives it in full.
    if (role == Qt::ToolTipRole && index.column() == OutcomeColumn)
        return plainToolTip(text(e, index.column()));
    return QVariant();
}

QVariant JournalModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case TimeColumn:
        return tr("Time");
    case WhatColumn:
        return tr("What");
    case ValueColumn:
        return tr("Value");
    case OriginColumn:
        return tr("Origin");
    case OutcomeColumn:
        return tr("Outcome");
    default:
        return QVariant();
    }
}

JournalFilter::JournalFilter(QObject *parent)
    : QSortFilterProxyModel(parent)
{
}

void JournalFilter::setFilters(const QString &value, const QString &origin, const QString &text)
{
    // Trimmed, so that a field holding only spaces filters nothing.
    valueFilter = value.trimmed();
    originFilter = origin.trimmed();
    textFilter = text.trimmed();
    // Makes the proxy ask filterAcceptsRow again with the new texts; without it the old choice of
    // rows would stay.
    invalidateFilter();
}

bool JournalFilter::filterAcceptsRow(int sourceRow, const QModelIndex &) const
{
    // The cast is unchecked: the source model has to be a JournalModel, as HistoryWindow sets it.
    const auto *m = static_cast<const JournalModel *>(sourceModel());
    const JournalEntry &e = m->entry(sourceRow);
    // An empty part holds for any text, so an empty field lets every row pass. A row must satisfy
    // all three fields to be shown.
    const auto holds = [](const QString &text, const QString &part) {
        return part.isEmpty() || text.contains(part, Qt::CaseInsensitive);
    };
    if (!holds(m->text(e, JournalModel::ValueColumn), valueFilter))
        return false;
    if (!holds(m->text(e, JournalModel::OriginColumn), originFilter))
        return false;
    if (textFilter.isEmpty())
        return true;
    // Unlike the other two, this filter looks through all columns, so a part of a date, of a value
    // or of an outcome is enough.
    for (int c = 0; c < JournalModel::Columns; ++c) {
        if (holds(m->text(e, c), textFilter))
            return true;
    }
    return false;
}

HistoryWindow::HistoryWindow(Journal *journal, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , journal(journal)
{
    setObjectName(QStringLiteral("historyW"));
    setWindowTitle(tr("Tesvar history"));
    resize(760, 420);
    model = new JournalModel(this);
    filter = new JournalFilter(this);
    // The view works on the filter, so its row numbers are the filter's and must go through
    // mapToSource before they index the model.
    filter->setSourceModel(model);

    auto *grid = new QGridLayout(this);
    auto *fields = new QFormLayout;
    // refilter reads all three fields, so it must not run until all of them exist; creating a
    // field changes no text and so does not trigger it.
    const auto field = [this, fields](const char *name, const QString &label) {
        auto *le = new QLineEdit(this);
        le->setObjectName(QLatin1String(name));
        le->setClearButtonEnabled(true);
        fields->addRow(label, le);
        connect(le, &QLineEdit::textChanged, this, &HistoryWindow::refilter);
        return le;
    };
    valueLE = field("valueFilterLE", tr("&Value:"));
    originLE = field("originFilterLE", tr("&Origin:"));
    textLE = field("textFilterLE", tr("&Text:"));
    grid->addLayout(fields, 0, 0);

    auto *saveB = new QPushButton(tr("&Save as CSV\u2026"), this);
    saveB->setObjectName(QStringLiteral("saveCsvB"));
    connect(saveB, &QPushButton::clicked, this, &HistoryWindow::saveAs);
    grid->addWidget(saveB, 0, 1, Qt::AlignTop);

    view = new QTableView(this);
    view->setObjectName(QStringLiteral("historyTV"));
    view->setModel(filter);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setWordWrap(false);
    view->verticalHeader()->hide();
    // Rows of one height, columns sized by their headers: a long journal costs no measuring.
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    view->horizontalHeader()->setStretchLastSection(true);
    // Columns sized to what they hold, measured on the newest rows only: a long journal costs
    // no more than a short one.
    view->horizontalHeader()->setResizeContentsPrecision(sizedRows);
    grid->addWidget(view, 1, 0, 1, 2);

    summaryL = new QLabel(this);
    summaryL->setObjectName(QStringLiteral("historySummaryL"));
    summaryL->setTextFormat(Qt::PlainText);
    summaryL->setWordWrap(true);
    grid->addWidget(summaryL, 2, 0, 1, 2);

    // Added to the window itself, the action closes it whichever of its widgets has the focus.
    auto *closeA = new QAction(this);
    closeA->setShortcuts({ QKeySequence(QKeySequence::Close), QKeySequence(Qt::Key_Escape) });
    connect(closeA, &QAction::triggered, this, &QWidget::close);
    addAction(closeA);

    // A new entry goes straight into the model without reading the files again. With this as the
    // context object, the connection ends when the window is destroyed.
    if (journal)
        connect(journal, &Journal::appended, this, [this](const JournalEntry &e) {
            model->prepend(e);
            fitColumns();
            showSummary();
        });
    // Comes last, because it fills the model, sizes the view's columns and writes to the summary
    // label made above.
    reload();
}

void HistoryWindow::reload()
{
    QElapsedTimer timer;
    timer.start();
    // The notes belong to one reading; those of the previous one must not show again.
    notes.clear();
    model->setEntries(journal ? Journal::load(journal->path(), &notes) : QList<JournalEntry>());
    fitColumns();
    // The time covers sizing the columns as well as reading the files.
    loadMs = timer.elapsed();
    // Put before the notes from loading, so that it stands directly below the count of entries.
    if (journal && !journal->refusal().isEmpty())
        notes.prepend(tr("%1 is not written: %2")
                          .arg(displayText(journal->path()), displayText(journal->refusal())));
    showSummary();
}

// Runs after each load and each new entry, since a new row may hold a wider text than those
// measured before.
void HistoryWindow::fitColumns()
{
    // The last column takes the rest of the width.
    for (int c = 0; c < JournalModel::OutcomeColumn; ++c)
        view->resizeColumnToContents(c);
}

void HistoryWindow::showSummary()
{
    QStringList lines;
    // tr itself fills %n with the number of all entries and picks the plural by it; arg then puts
    // in the rows left by the filter, as in "3 of 120 entries shown".
    lines << tr("%1 of %n entries shown", nullptr, model->rowCount()).arg(shownRows());
    for (const QString &n : std::as_const(notes))
        lines << displayText(n);
    summaryL->setText(lines.join(QLatin1Char('\n')));
}

void HistoryWindow::refilter()
{
    filter->setFilters(valueLE->text(), originLE->text(), textLE->text());
    // Only after the filter has run, because the summary counts its rows.
    showSummary();
}

int HistoryWindow::shownRows() const { return filter->rowCount(); }

QIcon HistoryWindow::icon()
{
    return InkIcon::icon(InkIcon::Shape::Clock, QApplication::palette());
}

// One value for all history windows of the process, lost when it ends. It is returned by reference
// so that saveAs can set it.
QString &HistoryWindow::lastCsvDirectory()
{
    static QString dir;
    return dir;
}

QString HistoryWindow::proposedCsvPath()
{
    // Not the working directory, which may be a demo's or a temporary one: the folder used
    // last, else the documents folder.
    QString dir = lastCsvDirectory();
    // The folder is checked each time, as it may have been removed since it was last used. The
    // home directory is the last resort when there is no documents folder either.
    if (dir.isEmpty() || !QFileInfo(dir).isDir())
        dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (dir.isEmpty() || !QFileInfo(dir).isDir())
        dir = QDir::homePath();
    return QDir(dir).filePath(QStringLiteral("tesvar-history.csv"));
}

QString HistoryWindow::csvField(const QString &text)
{
    QString field = text;
    // A spreadsheet skips white space and invisible characters before a formula's sign, and
    // a tab or carriage return among them starts one too.
    for (const QChar c : text) {
        // Tested before the white space below, because a tab and a carriage return are white space
        // too and would be skipped. The apostrophe goes before the whole text, so "  =1" becomes
        // "'  =1". The loop runs over text, which the change to field leaves alone.
        if (c == u'\t' || c == u'\r' || QStringView(u"=+-@").contains(c)) {
            field.prepend(QLatin1Char('\''));
            break;
        }
        // The first visible character decides: "a=b" ends the search at "a" and gets no
        // apostrophe.
        if (!c.isSpace() && c.category() != QChar::Other_Format)
            break;
    }
    if (field.contains(QLatin1Char(',')) || field.contains(QLatin1Char('"'))
        || field.contains(QLatin1Char('\n')) || field.contains(QLatin1Char('\r'))) {
        // Inner quotes are doubled before the outer ones are added, or those would be doubled too.
        // The apostrophe is already in place and ends up inside: =A,"B" becomes "'=A,""B""".
        field.replace(QLatin1Char('"'), QLatin1String("\"\""));
        field = QLatin1Char('"') + field + QLatin1Char('"');
    }
    return field;
}

// QSaveFile writes to a temporary file and puts it in place of path only on commit, so a failure
// leaves an existing file as it was. The error pointer must not be null; it is written only when
// the result is false.
bool HistoryWindow::saveCsv(const QString &path, QString *error) const
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = file.errorString();
        return false;
    }
    QByteArray data("time,kind,value,origin,here,outcome,text\r\n");
    // Goes by the filter's rows, so the file holds just what the window shows, in the same order.
    for (int row = 0; row < filter->rowCount(); ++row) {
        const JournalEntry &e = model->entry(filter->mapToSource(filter->index(row, 0)).row());
        // The order must match the header line above. The fields are the entry's own words, not
        // the display texts, and the time has a fixed ISO form instead of the locale's.
        const QStringList fields {
            e.time.isValid() ? e.time.toString(Qt::ISODateWithMs) : QString(), kindWord(e.kind),
            e.value, e.origin, e.here ? QStringLiteral("yes") : QStringLiteral("no"), e.outcome,
            e.text.isEmpty() ? impliedReason(e.outcome) : e.text
        };
        QStringList quoted;
        for (const QString &f : fields)
            quoted << csvField(f);
        data += quoted.join(QLatin1Char(',')).toUtf8() + "\r\n";
    }
    // After a short write commit is not called, and the temporary file is discarded when file goes
    // out of scope.
    if (file.write(data) != data.size() || !file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

void HistoryWindow::saveAs()
{
    const QString path = QFileDialog::getSaveFileName(
        this, tr("Save as CSV"), proposedCsvPath(), tr("CSV files (*.csv)"));
    // The path is empty when the user cancels the dialog.
    if (path.isEmpty())
        return;
    // Kept before the save is tried, so the next proposal names this folder even if writing fails.
    lastCsvDirectory() = QFileInfo(path).absolutePath();
    QString error;
    if (!saveCsv(path, &error))
        QMessageBox::warning(this, tr("Save as CSV"),
            tr("%1 was not saved: %2").arg(displayText(path), displayText(error)));
}
