// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

// The History window: the journal newest first, its filter on value, origin and text, the
// CSV it saves (parsed back here), lines it cannot read, entries written while it is open,
// and a full journal of three older files. Real files, real widgets on offscreen.
#include "displaytext.h"
#include "historywindow.h"
#include "journal.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

class tst_HistoryWindow : public QObject
{
    Q_OBJECT

public:
    explicit tst_HistoryWindow(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

private slots:
    void init();
    void newestFirst();
    void filter_data();
    void filter();
    void csvParsedBack();
    void repeatedValues();
    void csvFormulaGuard_data();
    void csvFormulaGuard();
    void unreadableLinesShown();
    void followsTheJournal();
    void fullJournal();
    void oneTimeForm();
    void readAsShown();

private:
    void writeSample();
    static QStringList column(const HistoryWindow &w, int c);
    // RFC 4180: fields split on commas, quoted fields with doubled quotes and line ends; outside
    // quotes a bare line feed ends a row as well.
    static QList<QStringList> parseCsv(const QString &text);

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<Journal> journal;
};

void tst_HistoryWindow::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    journal = std::make_unique<Journal>(
        dir->filePath(QStringLiteral("tesvar.jsonl")), QStringLiteral("tesvar"));
    QVERIFY(journal->isWriting());
}

void tst_HistoryWindow::writeSample()
{
    journal->selectorValue(QStringLiteral("ch1"), QString(), false, false);
    journal->click(QStringLiteral("ch2"), QStringLiteral("confirmed"));
    journal->selectorValue(QStringLiteral("ch2"), QStringLiteral("tesvar"), true, true);
    journal->click(
        QStringLiteral("off"), QStringLiteral("refused"), QStringLiteral("off is not available"));
    journal->selectorValue(QStringLiteral("ch4"), QStringLiteral("desk2"), false, true);
    journal->click(QStringLiteral("ch1"), QStringLiteral("locked"));
}

QStringList tst_HistoryWindow::column(const HistoryWindow &w, int c)
{
    const auto *view = w.findChild<QTableView *>(QStringLiteral("historyTV"));
    QStringList texts;
    for (int row = 0; row < view->model()->rowCount(); ++row)
        texts << view->model()->index(row, c).data().toString();
    return texts;
}

void tst_HistoryWindow::newestFirst()
{
    writeSample();
    HistoryWindow w(journal.get());
    QCOMPARE(column(w, JournalModel::ValueColumn),
        (QStringList { "ch1", "ch4", "off", "ch2", "ch2", "ch1" }));
    QCOMPARE(column(w, JournalModel::OriginColumn).mid(0, 4),
        (QStringList { "this window", "desk2", "this window", "tesvar (this window)" }));
    QCOMPARE(column(w, JournalModel::OutcomeColumn).at(2),
        QStringLiteral("refused: off is not available"));
    QCOMPARE(column(w, JournalModel::OutcomeColumn).at(0), QStringLiteral("not sent: locked"));
}

void tst_HistoryWindow::filter_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("origin");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("values");
    QTest::newRow("none") << ""
                          << ""
                          << "" << QStringList { "ch1", "ch4", "off", "ch2", "ch2", "ch1" };
    QTest::newRow("value") << "ch2"
                           << ""
                           << "" << QStringList { "ch2", "ch2" };
    QTest::newRow("value, case aside") << "OFF"
                                       << ""
                                       << "" << QStringList { "off" };
    QTest::newRow("origin") << ""
                            << "desk"
                            << "" << QStringList { "ch4" };
    QTest::newRow("origin: this window") << ""
                                         << "this window"
                                         << "" << QStringList { "ch1", "off", "ch2", "ch2" };
    QTest::newRow("text in the outcome") << ""
                                         << ""
                                         << "not available" << QStringList { "off" };
    QTest::newRow("text in any column") << ""
                                        << ""
                                        << "desk2" << QStringList { "ch4" };
    QTest::newRow("all three") << "ch"
                               << "this"
                               << "confirmed" << QStringList { "ch2" };
    QTest::newRow("nothing matches") << "ch9"
                                     << ""
                                     << "" << QStringList();
    QTest::newRow("spaces around") << "  ch4 "
                                   << ""
                                   << "" << QStringList { "ch4" };
}

// The three fields narrow the rows together, and the summary counts what is shown.
void tst_HistoryWindow::filter()
{
    QFETCH(QString, value);
    QFETCH(QString, origin);
    QFETCH(QString, text);
    QFETCH(QStringList, values);
    writeSample();
    HistoryWindow w(journal.get());
    w.findChild<QLineEdit *>(QStringLiteral("valueFilterLE"))->setText(value);
    w.findChild<QLineEdit *>(QStringLiteral("originFilterLE"))->setText(origin);
    w.findChild<QLineEdit *>(QStringLiteral("textFilterLE"))->setText(text);
    QCOMPARE(column(w, JournalModel::ValueColumn), values);
    QCOMPARE(w.shownRows(), values.size());
    QVERIFY(w.findChild<QLabel *>(QStringLiteral("historySummaryL"))
                ->text()
                .startsWith(QStringLiteral("%1 of 6 entries shown").arg(values.size())));
}

QList<QStringList> tst_HistoryWindow::parseCsv(const QString &text)
{
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == QLatin1Char('"') && i + 1 < text.size()
                && text.at(i + 1) == QLatin1Char('"')) {
                field += c;
                ++i;
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char(',')) {
            row << field;
            field.clear();
        } else if (c == QLatin1Char('\n')
            || (c == QLatin1Char('\r') && i + 1 < text.size()
                && text.at(i + 1) == QLatin1Char('\n'))) {
            // A bare line feed ends a row too, as spreadsheets read it.
            row << field;
            field.clear();
            rows << row;
            row.clear();
            if (c == QLatin1Char('\r'))
                ++i;
        } else {
            field += c;
        }
    }
    return rows;
}

// The rows shown, saved as CSV, read back field for field: commas, quotes, line ends and
// text a spreadsheet would run as a formula.
void tst_HistoryWindow::csvParsedBack()
{
    journal->click(
        QStringLiteral("a,b"), QStringLiteral("refused"), QStringLiteral("say \"no\"\nnow"));
    journal->selectorValue(
        QStringLiteral("=HYPERLINK(\"x\")"), QStringLiteral("+desk"), false, true);
    journal->selectorValue(QString::fromUtf8("スタジオ"), QStringLiteral("desk2"), false, true);
    journal->click(QStringLiteral("ch4"), QStringLiteral("confirmed"));
    // A line feed alone makes a quoted field too; a leading "-" or "@" is guarded.
    journal->click(QStringLiteral("-2+3"), QStringLiteral("refused"), QStringLiteral("one\ntwo"));
    journal->click(QStringLiteral("@SUM(A1)"), QStringLiteral("refused"), QStringLiteral("x\ry"));
    HistoryWindow w(journal.get());
    w.findChild<QLineEdit *>(QStringLiteral("textFilterLE"))->setText(QStringLiteral("desk"));
    const QString csv = dir->filePath(QStringLiteral("history.csv"));
    QString error;
    QVERIFY2(w.saveCsv(csv, &error), qPrintable(error));
    QFile f(csv);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QList<QStringList> rows = parseCsv(QString::fromUtf8(f.readAll()));
    QCOMPARE(rows.size(), 3);
    QCOMPARE(
        rows.at(0), (QStringList { "time", "kind", "value", "origin", "here", "outcome", "text" }));
    QCOMPARE(rows.at(1).mid(1),
        (QStringList { "value", QString::fromUtf8("スタジオ"), "desk2", "no", "event", "" }));
    QCOMPARE(rows.at(2).mid(1),
        (QStringList { "value", "'=HYPERLINK(\"x\")", "'+desk", "no", "event", "" }));
    QVERIFY(QDateTime::fromString(rows.at(1).at(0), Qt::ISODateWithMs).isValid());

    w.findChild<QLineEdit *>(QStringLiteral("textFilterLE"))->clear();
    QVERIFY(w.saveCsv(csv, &error));
    QVERIFY(f.seek(0));
    f.close();
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QList<QStringList> all = parseCsv(QString::fromUtf8(f.readAll()));
    QCOMPARE(all.size(), 7);
    QCOMPARE(
        all.at(1).mid(1), (QStringList { "click", "'@SUM(A1)", "", "yes", "refused", "x\ry" }));
    QCOMPARE(
        all.at(2).mid(1), (QStringList { "click", "'-2+3", "", "yes", "refused", "one\ntwo" }));
    QCOMPARE(all.at(6).mid(1),
        (QStringList { "click", "a,b", "", "yes", "refused", "say \"no\"\nnow" }));

    // A click that was not sent keeps why, as the window shows it.
    journal->click(QStringLiteral("ch2"), QStringLiteral("not sent"));
    journal->click(QStringLiteral("ch3"), QStringLiteral("locked"));
    QVERIFY(w.saveCsv(csv, &error));
    f.close();
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QList<QStringList> later = parseCsv(QString::fromUtf8(f.readAll()));
    QCOMPARE(later.at(1).mid(1), (QStringList { "click", "ch3", "", "yes", "locked", "locked" }));
    QCOMPARE(later.at(2).mid(1),
        (QStringList { "click", "ch2", "", "yes", "not sent", "not connected" }));
    // A place that cannot be written says why and leaves nothing.
    QVERIFY(!w.saveCsv(dir->filePath(QStringLiteral("no/such/dir/h.csv")), &error));
    QVERIFY(!error.isEmpty());
}

// Answers that repeat the value are the window's own asks and kept once; every change the
// selector tells is kept, the same value again too.
void tst_HistoryWindow::repeatedValues()
{
    journal->selectorValue(QStringLiteral("ch1"), QString(), false, false);
    journal->selectorValue(QStringLiteral("ch1"), QString(), false, false);
    journal->selectorValue(QStringLiteral("ch1"), QStringLiteral("desk2"), false, true);
    journal->selectorValue(QStringLiteral("ch1"), QStringLiteral("desk3"), false, true);
    journal->selectorValue(QStringLiteral("ch1"), QString(), false, false);
    HistoryWindow w(journal.get());
    QCOMPARE(column(w, JournalModel::OriginColumn), (QStringList { "desk3", "desk2", QString() }));
    QCOMPARE(column(w, JournalModel::ValueColumn), (QStringList { "ch1", "ch1", "ch1" }));
}

void tst_HistoryWindow::csvFormulaGuard_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("guarded");
    QTest::newRow("= first") << QStringLiteral("=1+1") << true;
    QTest::newRow("space, =") << QStringLiteral(" =1+1") << true;
    QTest::newRow("spaces, -") << QStringLiteral("   -2+3") << true;
    QTest::newRow("no-break space, =") << QStringLiteral("\u00a0=HYPERLINK(\"x\")") << true;
    QTest::newRow("ideographic space, +") << QStringLiteral("\u3000+1") << true;
    QTest::newRow("zero-width space, @") << QStringLiteral("\u200b@SUM(A1)") << true;
    QTest::newRow("invisible times, =") << QStringLiteral("\u2062=1") << true;
    QTest::newRow("joiners, -") << QStringLiteral("\u200d\u2060-x") << true;
    QTest::newRow("tab first") << QStringLiteral("\t1") << true;
    QTest::newRow("space, tab") << QStringLiteral(" \tx") << true;
    QTest::newRow("space, carriage return") << QStringLiteral(" \rx") << true;
    QTest::newRow("sign inside") << QStringLiteral("a=1") << false;
    QTest::newRow("space, letter") << QStringLiteral(" ch2") << false;
    QTest::newRow("invisible alone") << QStringLiteral("\u200b") << false;
    QTest::newRow("Japanese") << QStringLiteral("スタジオ=1") << false;
}

// One cell a row, saved and read back by Python's csv module: a formula's sign after white
// space or invisible characters is guarded like one in first place, and nothing else is.
void tst_HistoryWindow::csvFormulaGuard()
{
    QFETCH(QString, value);
    QFETCH(bool, guarded);
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        QSKIP("python3 is not installed");
    journal->selectorValue(value, QStringLiteral("desk"), false, true);
    HistoryWindow w(journal.get());
    const QString csv = dir->filePath(QStringLiteral("cells.csv"));
    QString error;
    QVERIFY2(w.saveCsv(csv, &error), qPrintable(error));
    QProcess p;
    p.start(python,
        { QStringLiteral("-c"),
            QStringLiteral("import csv, json, sys\n"
                           "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                           "    print(json.dumps(list(csv.reader(f))))\n"),
            csv });
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), 0);
    const QJsonArray rows = QJsonDocument::fromJson(p.readAllStandardOutput()).array();
    QCOMPARE(rows.size(), 2);
    const QJsonArray row = rows.at(1).toArray();
    QCOMPARE(row.size(), 7);
    QCOMPARE(row.at(2).toString(), guarded ? u'\'' + value : value);
    QCOMPARE(row.at(3).toString(), QStringLiteral("desk"));
}

// A torn line, a binary line and a line with terminal controls: each one row, its text made
// visible by the display rule, and the rows around them intact.
void tst_HistoryWindow::unreadableLinesShown()
{
    journal->click(QStringLiteral("ch1"), QStringLiteral("confirmed"));
    {
        QFile f(journal->path());
        QVERIFY(f.open(QIODevice::Append));
        f.write(QByteArray("\x1b]0;owned\x07\xff\xfe\n", 13));
        f.write("{\"time\":\"2026-12-31T18:00:00.000Z\",\"kind\":\"value\",\"value\":\"\\u001b["
                "2J\\u202e\"}\n");
        f.write("{\"time\":\"2026");
    }
    Journal reader(journal->path(), QStringLiteral("tesvar"));
    HistoryWindow shown(&reader);
    const QStringList what = column(shown, JournalModel::WhatColumn);
    QCOMPARE(what,
        (QStringList { "unreadable line", "selector's value", "unreadable line", "click here" }));
    QCOMPARE(column(shown, JournalModel::ValueColumn).at(1), QStringLiteral("\\x1b[2J\\u202e"));
    const QString binary = column(shown, JournalModel::OutcomeColumn).at(2);
    QVERIFY2(binary.startsWith(QStringLiteral("\\x1b]0;owned\\x07")), qPrintable(binary));
    QCOMPARE(column(shown, JournalModel::OutcomeColumn).at(0), QStringLiteral("{\"time\":\"2026"));
}

// An entry written while the window is open appears at the top, under the filter.
void tst_HistoryWindow::followsTheJournal()
{
    writeSample();
    HistoryWindow w(journal.get());
    w.findChild<QLineEdit *>(QStringLiteral("valueFilterLE"))->setText(QStringLiteral("ch"));
    const int before = w.shownRows();
    journal->click(QStringLiteral("ch9"), QStringLiteral("unconfirmed"));
    journal->click(QStringLiteral("zz"), QStringLiteral("unconfirmed"));
    QCOMPARE(w.shownRows(), before + 1);
    QCOMPARE(column(w, JournalModel::ValueColumn).constFirst(), QStringLiteral("ch9"));
}

// A moment read back from the file (with its offset) and the same moment made here (local) are
// shown alike: local time with its zone.
void tst_HistoryWindow::oneTimeForm()
{
    const QDateTime utc(QDate(2027, 1, 2), QTime(23, 38, 23), Qt::UTC);
    JournalEntry fromFile;
    fromFile.time
        = QDateTime::fromString(QStringLiteral("2027-01-03T00:38:23.000+01:00"), Qt::ISODateWithMs);
    JournalEntry madeHere;
    madeHere.time = utc.toLocalTime();
    JournalEntry inUtc;
    inUtc.time = utc;
    JournalModel model;
    model.setEntries({ fromFile, inUtc });
    model.prepend(madeHere);
    const QString shown = model.text(madeHere, JournalModel::TimeColumn);
    QCOMPARE(model.text(fromFile, JournalModel::TimeColumn), shown);
    QCOMPARE(model.text(inUtc, JournalModel::TimeColumn), shown);
    QVERIFY2(shown.endsWith(u' ' + utc.toLocalTime().timeZoneAbbreviation()), qPrintable(shown));
    QVERIFY2(shown.contains(QStringLiteral(":23 ")), qPrintable(shown));
}

// As a user reads it: columns wide enough for what they hold, Escape closes, and Save proposes
// a folder of the user's, not the working directory.
void tst_HistoryWindow::readAsShown()
{
    writeSample();
    HistoryWindow w(journal.get());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const auto *view = w.findChild<QTableView *>(QStringLiteral("historyTV"));
    for (int c = 0; c < JournalModel::OutcomeColumn; ++c) {
        for (const QString &text : column(w, c))
            QVERIFY2(view->columnWidth(c) >= view->fontMetrics().horizontalAdvance(text),
                qPrintable(QStringLiteral("column %1: %2").arg(c).arg(text)));
    }

    const QString proposed = HistoryWindow::proposedCsvPath();
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QCOMPARE(QFileInfo(proposed).fileName(), QStringLiteral("tesvar-history.csv"));
    QCOMPARE(QFileInfo(proposed).absolutePath(),
        QFileInfo(documents).isDir() ? documents : QDir::homePath());

    QTest::keyClick(&w, Qt::Key_Escape);
    QVERIFY(!w.isVisible());
}

// Four full files: every entry shown, newest first. The time it takes is printed; the
// benchmark measures it.
void tst_HistoryWindow::fullJournal()
{
    JournalEntry e;
    e.kind = JournalEntry::Kind::Value;
    e.origin = QStringLiteral("desk2");
    e.outcome = QStringLiteral("event");
    int written = 0;
    while (!QFileInfo::exists(Journal::rotated(journal->path(), Journal::oldFiles))
        || QFileInfo(journal->path()).size() < Journal::maxBytes - 200) {
        e.time = QDateTime::currentDateTime();
        e.value = QStringLiteral("ch%1").arg(written++);
        journal->append(e);
    }
    HistoryWindow w(journal.get());
    const QStringList values = column(w, JournalModel::ValueColumn);
    QCOMPARE(values.first(), QStringLiteral("ch%1").arg(written - 1));
    QCOMPARE(values.size(), w.shownRows());
    QVERIFY(values.size() > 4 * Journal::maxBytes / 200);
    qInfo("%lld entries in %lld ms", qlonglong(values.size()), w.loadMilliseconds());
}

QTEST_MAIN(tst_HistoryWindow)
#include "tst_historywindow.moc"
