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
#include <QFile>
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
    void csvFormulaGuard_data();
    void csvFormulaGuard();
    void unreadableLinesShown();
    void followsTheJournal();
    void fullJournal();

private:
    void writeSample();
    static QStringList column(const HistoryWindow &w, int c);
    // RFC 4180: fields split on commas, quoted fields with doubled quotes and line ends.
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
        } else if (c == QLatin1Char('\r') && i + 1 < text.size()
            && text.at(i + 1) == QLatin1Char('\n')) {
            row << field;
            field.clear();
            rows << row;
            row.clear();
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
    QCOMPARE(all.size(), 5);
    QCOMPARE(all.at(4).mid(1),
        (QStringList { "click", "a,b", "", "yes", "refused", "say \"no\"\nnow" }));
    // A place that cannot be written says why and leaves nothing.
    QVERIFY(!w.saveCsv(dir->filePath(QStringLiteral("no/such/dir/h.csv")), &error));
    QVERIFY(!error.isEmpty());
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
