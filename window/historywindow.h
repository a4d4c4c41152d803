// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include "journal.h"

#include <QAbstractTableModel>
#include <QIcon>
#include <QList>
#include <QSortFilterProxyModel>
#include <QWidget>

class QLabel;
class QLineEdit;
class QTableView;

// The journal's entries, newest first, as rows; every text from the bus or a file is shown
// through the one display rule.
class JournalModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { TimeColumn, WhatColumn, ValueColumn, OriginColumn, OutcomeColumn, Columns };

    explicit JournalModel(QObject *parent = nullptr);
    void setEntries(QList<JournalEntry> entries);
    void prepend(const JournalEntry &entry);
    const JournalEntry &entry(int row) const { return entries.at(row); }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(
        int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The cell's text as shown.
    QString text(const JournalEntry &e, int column) const;
    // A time as the Time column shows it: local, in the locale's form, with the zone.
    static QString shownTime(const QDateTime &time);

private:
    QList<JournalEntry> entries;
};

// The rows whose value, origin and text hold what the three filter fields say (case aside).
class JournalFilter : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit JournalFilter(QObject *parent = nullptr);
    void setFilters(const QString &value, const QString &origin, const QString &text);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    QString valueFilter;
    QString originFilter;
    QString textFilter;
};

// The History window (Ctrl+H): the journal across restarts, newest first, filtered on value,
// origin and text, and "Save as CSV…" of the rows shown. Entries written while it is open
// appear at the top.
class HistoryWindow : public QWidget
{
    Q_OBJECT
public:
    explicit HistoryWindow(Journal *journal, QWidget *parent = nullptr);

    // Reads the journal's files again.
    void reload();
    // Writes the rows shown as CSV (RFC 4180) to path, whole or not at all.
    bool saveCsv(const QString &path, QString *error) const;
    qint64 loadMilliseconds() const { return loadMs; }
    int shownRows() const;

    // One CSV field: quoted when it holds a comma, a quote or a line end; a text a spreadsheet
    // would take for a formula (=, +, -, @, a tab or a carriage return first, after any white
    // space and invisible format characters) starts with an apostrophe.
    static QString csvField(const QString &text);
    // Where Save as CSV proposes to write: the folder used last, else the documents folder.
    static QString proposedCsvPath();
    // Rows measured to size the columns.
    static constexpr int sizedRows = 200;
    // A clock face, for the button that opens the window.
    static QIcon icon();

private:
    void saveAs();
    void refilter();
    void showSummary();
    void fitColumns();
    static QString &lastCsvDirectory();

    Journal *journal = nullptr;
    JournalModel *model = nullptr;
    JournalFilter *filter = nullptr;
    QTableView *view = nullptr;
    QLineEdit *valueLE = nullptr;
    QLineEdit *originLE = nullptr;
    QLineEdit *textLE = nullptr;
    QLabel *summaryL = nullptr;
    QStringList notes;
    qint64 loadMs = 0;
};
