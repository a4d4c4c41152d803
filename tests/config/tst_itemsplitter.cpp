// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "itemsplitter.h"
#include "logcapture.h"

#include <QElapsedTimer>
#include <QtTest>

namespace {
// The two quoting reports as the debug stream shows a string value.
QString notEnded(const QString &quotedText)
{
    // The argument goes in as the log shows it, so callers escape it themselves: the text "abc is
    // passed with a backslash before its quote, and a backslash in the text is passed doubled.
    return QStringLiteral("\"In a line [%1] item is started from quote but not ended by quote\"")
        .arg(quotedText);
}
QString endedByQuote(const QString &quotedText)
{
    return QStringLiteral("\"In a line [%1] item is started from not quote but ended by quote\"")
        .arg(quotedText);
}
}

// Drives the free functions that take a line apart: takeItem row by row and in a chain,
// splitComment with stripComment, and isBlankLine. Rows of takeItem also compare the captured log,
// since a wrongly quoted item is reported as well as returned. The limiter behind quoteReports()
// is shared by the whole run, so a test that depends on its count flushes it first, and the one
// that changes its window sets it back.
class tst_ItemSplitter : public QObject
{
    Q_OBJECT

public:
    explicit tst_ItemSplitter(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

private slots:
    // Qt Test runs the private slots in the order of declaration and feeds each function from the
    // slot of the same name with _data.
    void takeItem_data();
    void takeItem();
    void takeItemChain();
    void longLine();
    void splitComment_data();
    void splitComment();
    void isBlankLine_data();
    void isBlankLine();
    // Last: they use up the reports of a second, which the rows above must not meet.
    void reportShowsTheLineStart_data();
    void reportShowsTheLineStart();
    void reportsBoundedPerWindow();
};

// Columns are the text, the item taken, the rest handed back and the log lines expected. Six rows
// expect a report and takeItem() reads each row twice, which makes 12; with the one of
// takeItemChain() that is 13, below the 20 that one window lets through.
void tst_ItemSplitter::takeItem_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("rest");
    QTest::addColumn<QStringList>("log");

    const QStringList none;
    QTest::newRow("empty") << ""
                           << ""
                           << "" << none;
    QTest::newRow("six white spaces only") << " \t\n\v\f\r"
                                           << ""
                                           << "" << none;
    QTest::newRow("leading spaces") << "   abc"
                                    << "abc"
                                    << "" << none;
    // The separator stays at the head of the rest; the next call skips it as leading white space.
    QTest::newRow("rest keeps its white space") << "abc  def"
                                                << "abc"
                                                << "  def" << none;
    QTest::newRow("every white space ends an item") << "\v\fabc\rdef"
                                                    << "abc"
                                                    << "\rdef" << none;
    QTest::newRow("no-break space is not white space")
        << QString::fromUtf8("a\u00a0b c") << QString::fromUtf8("a\u00a0b") << " c" << none;
    // Both quotes are consumed: neither is in the item, and the rest begins right behind the
    // closing one.
    QTest::newRow("quoted item with a space") << "\"a b\" c"
                                              << "a b"
                                              << " c" << none;
    QTest::newRow("quoted after white space") << " \t\"x y\""
                                              << "x y"
                                              << "" << none;
    // Item and rest are the same as for an empty text, so a caller can't tell the two apart by the
    // result alone.
    QTest::newRow("empty quoted item") << "\"\""
                                       << ""
                                       << "" << none;
    // The closing quote ends the item without any white space after it, so a further call on the
    // rest would give b.
    QTest::newRow("text right after the closing quote") << "\"a\"b c"
                                                        << "a"
                                                        << "b c" << none;
    // A quote in the middle of an unquoted item is an ordinary character and gives no report; only
    // one at the item's end does, as in the rows further down.
    QTest::newRow("quote inside an unquoted item") << "a\"b c"
                                                   << "a\"b"
                                                   << " c" << none;
    QTest::newRow("quote never closed") << "\"abc"
                                        << "abc"
                                        << "" << QStringList { notEnded("\\\"abc") };
    // The item starts after the quote and runs to the end of the text, while the report shows the
    // text from its very start, leading spaces included.
    QTest::newRow("unclosed quote swallows the rest")
        << "  \"a b c"
        << "a b c"
        << "" << QStringList { notEnded("  \\\"a b c") };
    QTest::newRow("backslash escaped in the report")
        << "\"C:\\dir x"
        << "C:\\dir x"
        << "" << QStringList { notEnded("\\\"C:\\\\dir x") };
    // The quote stays part of the item, and the report names the whole text passed in, not only
    // the item.
    QTest::newRow("item ends with a quote")
        << "abc\" def"
        << "abc\""
        << " def" << QStringList { endedByQuote("abc\\\" def") };
    QTest::newRow("text ends with a quote") << "abc\""
                                            << "abc\""
                                            << "" << QStringList { endedByQuote("abc\\\"") };
    // A single quote counts as an opening one with nothing behind it, so the report is the one for
    // a missing end, not the one for a missing start.
    QTest::newRow("lone quote") << " \""
                                << ""
                                << "" << QStringList { notEnded(" \\\"") };
}

void tst_ItemSplitter::takeItem()
{
    QFETCH(QString, text);
    QFETCH(QString, item);
    QFETCH(QString, rest);
    QFETCH(QStringList, log);

    LogCapture capture;
    // A value that no row expects: it shows that the item is assigned even when the result is
    // empty.
    QString got = QStringLiteral("stale");
    // The leading :: is needed in these tests, because inside the class the slot of the same name
    // hides the free function.
    QCOMPARE(::takeItem(text, got), rest);
    QCOMPARE(got, item);
    QCOMPARE(capture.lines(), log);

    // The view form points into the text and says the same.
    capture.clear();
    QStringView view;
    const QStringView viewRest = ::takeItem(QStringView(text), view);
    QCOMPARE(viewRest.toString(), rest);
    QCOMPARE(view.toString(), item);
    QCOMPARE(capture.lines(), log);
}

// A caller takes a line apart by calling again on the rest; the report names the rest it got.
void tst_ItemSplitter::takeItemChain()
{
    LogCapture capture;
    QStringList items;
    QString rest = QStringLiteral("CH \"Chan 1\"ch1 \"\" 2 x\"");
    // Each call shortens the rest, so the loop ends. A line with trailing white space would add
    // one empty item, since a rest of spaces gives an empty item and an empty rest.
    while (!rest.isEmpty()) {
        QString item;
        rest = ::takeItem(rest, item);
        items.append(item);
    }
    // The empty quoted item is kept in its place, and ch1 starts directly behind the closing quote
    // of Chan 1.
    QCOMPARE(items, (QStringList { "CH", "Chan 1", "ch1", "", "2", "x\"" }));
    // The report begins with a space because the last call got the rest with the separator still
    // in front of x.
    QCOMPARE(capture.lines(), QStringList { endedByQuote(" x\\\"") });
}

// One scan per call: a line of several megabytes splits at once.
void tst_ItemSplitter::longLine()
{
    const QString word(4 * 1024 * 1024, QLatin1Char('w'));
    QElapsedTimer timer;
    timer.start();
    QString item;
    const QString rest = ::takeItem(QStringLiteral("  ") + word + QStringLiteral(" tail"), item);
    QCOMPARE(item.size(), word.size());
    QCOMPARE(rest, QStringLiteral(" tail"));
    QCOMPARE(::stripComment(word + QStringLiteral("#c")).size(), word.size());
    // The limit covers both calls and the building of their strings. One pass over about 4 million
    // characters fits easily; work that grew with the square of the length would need some 10^13
    // steps.
    QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));
}

void tst_ItemSplitter::splitComment_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("comment");

    // Marks a line without a comment: the out-parameter must keep the value it had, which an empty
    // comment could not be told from.
    const QString untouched = QStringLiteral("<untouched>");
    // The hash itself goes into neither part, and the space before it stays with the value.
    QTest::newRow("comment after a value") << "key value # c"
                                           << "key value "
                                           << " c";
    QTest::newRow("no comment") << "key value"
                                << "key value" << untouched;
    QTest::newRow("only a comment") << "#all"
                                    << ""
                                    << "all";
    QTest::newRow("first hash wins") << "a#b#c"
                                     << "a"
                                     << "b#c";
    QTest::newRow("hash inside double quotes") << "k \"a#b\" c"
                                               << "k \"a#b\" c" << untouched;
    QTest::newRow("hash after closed quotes") << "k \"a\" #c"
                                              << "k \"a\" "
                                              << "c";
    // An apostrophe in a word opens quoting like any other quote. Nothing closes it here, so the
    // hash is still inside quotes and the whole line is kept.
    QTest::newRow("apostrophe opens quoting") << "name O'Brien # x"
                                              << "name O'Brien # x" << untouched;
    QTest::newRow("apostrophes closed") << "k 'x' # c"
                                        << "k 'x' "
                                        << " c";
    // Either kind of quote closes what the other opened, so the hash after the double quote starts
    // a comment.
    QTest::newRow("apostrophe closed by double quote") << "k 'x\" # c"
                                                       << "k 'x\" "
                                                       << " c";
    QTest::newRow("quote never closed") << "k \"open # c"
                                        << "k \"open # c" << untouched;
}

void tst_ItemSplitter::splitComment()
{
    QFETCH(QString, line);
    QFETCH(QString, before);
    QFETCH(QString, comment);

    QString got = QStringLiteral("<untouched>");
    QCOMPARE(::splitComment(line, got), before);
    QCOMPARE(got, comment);
    QCOMPARE(::stripComment(line), before);
}

void tst_ItemSplitter::isBlankLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("blank");

    QTest::newRow("empty") << "" << true;
    QTest::newRow("spaces and tabs") << " \t \t" << true;
    QTest::newRow("comment only") << "#c" << true;
    QTest::newRow("indented comment") << "  \t# c" << true;
    QTest::newRow("vertical tab, form feed, return") << "\v\f\r" << true;
    // Only the white space that separates items makes a line blank: a line of a wider Unicode
    // space holds one item, so it must not be dropped as blank.
    QTest::newRow("ideographic space") << QString::fromUtf8("\u3000") << false;
    // The same no-break space that takeItem keeps inside an item: it is content, so the line is
    // not blank even with a comment behind it.
    QTest::newRow("no-break space before a comment") << QString::fromUtf8("\u00a0# c") << false;
    QTest::newRow("a word") << "x" << false;
    QTest::newRow("word before a comment") << "x # c" << false;
    QTest::newRow("hash in quotes") << "\"#\"" << false;
    QTest::newRow("hash after an apostrophe") << "'#" << false;
}

void tst_ItemSplitter::isBlankLine()
{
    QFETCH(QString, line);
    QFETCH(bool, blank);
    QCOMPARE(::isBlankLine(line), blank);
}

void tst_ItemSplitter::reportShowsTheLineStart_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");

    // With mid(1) there are 199 letters, with mid(2) 198. In the last row the quote and 198
    // letters make 199 units, so the pair would lie across the bound of 200 and the cut falls
    // before it.
    const QString a200(200, QLatin1Char('a'));
    // The opening quote counts as a character: 1 + 199 is exactly 200. In the expected text it
    // takes two characters, as the log escapes it.
    QTest::newRow("200 characters shown whole") << "\"" + a200.mid(1) << "\\\"" + a200.mid(1);
    // 1 + 200 is one too many: the quote and 199 letters remain, and the ellipsis is added on top
    // of the 200.
    QTest::newRow("201 characters cut to 200")
        << "\"" + a200 << "\\\"" + a200.mid(1) + QChar(0x2026);
    QTest::newRow("a line of 1 MB") << "\"" + QString(1 << 20, QLatin1Char('b'))
                                    << "\\\"" + QString(199, QLatin1Char('b')) + QChar(0x2026);
    // A character outside the basic plane is never split into its two halves.
    QTest::newRow("cut before a surrogate pair")
        << "\"" + a200.mid(2) + QString::fromUtf8("\U0001F600") + "tail"
        << "\\\"" + a200.mid(2) + QChar(0x2026);
}

void tst_ItemSplitter::reportShowsTheLineStart()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);

    // A fresh window of reports for each row.
    quoteReports().flush();
    LogCapture capture;
    QString item;
    ::takeItem(text, item);
    // Only the report is cut; the item is still the full text behind the quote.
    QCOMPARE(item, text.mid(1));
    QCOMPARE(capture.lines(), QStringList { notEnded(shown) });

    capture.clear();
    // Moving the quote from the start to the end gives the other report for the same text.
    const QString unquoted = text.mid(1) + QLatin1Char('"');
    ::takeItem(unquoted, item);
    const QStringList lines = capture.lines();
    QCOMPARE(lines.size(), 1);
    // mid(2, 150) steps over the escaped opening quote, which this text lacks. Without it the cut
    // falls one character later, so only a start well inside the bound is compared.
    QVERIFY2(lines.first().startsWith(QLatin1String("\"In a line [") + shown.mid(2, 150)),
        qPrintable(lines.first().left(300)));
    QVERIFY(lines.first().endsWith(
        QLatin1String("] item is started from not quote but ended by quote\"")));
}

// 20 reports a window; the rest are counted and the count is told before the next report of a
// later window. The window is the limiter's own setting: an hour stays in one, 0 begins the next.
void tst_ItemSplitter::reportsBoundedPerWindow()
{
    ReportLimiter &limiter = quoteReports();
    // Besides the default, this shows that no earlier test left another window behind.
    QCOMPARE(limiter.windowMs(), 1000);
    // Reports of the tests before would otherwise use up part of the 20 counted below.
    limiter.flush();
    limiter.setWindowMs(3600 * 1000);
    LogCapture capture;
    QString item;
    // These 50 and the one after the loop make 51 reports. Both kinds share one count, so 20 are
    // shown and 31 left out.
    for (int i = 0; i < 50; ++i)
        ::takeItem(QStringLiteral("\"open %1").arg(i), item);
    ::takeItem(QStringLiteral("end\" x"), item);
    QStringList expected;
    for (int i = 0; i < 20; ++i)
        expected << notEnded(QStringLiteral("\\\"open %1").arg(i));
    QCOMPARE(capture.lines(), expected);

    limiter.setWindowMs(0);
    capture.clear();
    ::takeItem(QStringLiteral("\"late"), item);
    QCOMPARE(capture.lines(),
        (QStringList { QStringLiteral("... 31 more such messages left out"),
            notEnded(QStringLiteral("\\\"late")) }));

    // Nothing left out in that window: no count line before the next report.
    capture.clear();
    ::takeItem(QStringLiteral("\"again"), item);
    QCOMPARE(capture.lines(), QStringList { notEnded(QStringLiteral("\\\"again")) });

    // flush() tells what was left out at once.
    limiter.setWindowMs(3600 * 1000);
    limiter.flush();
    // The flush before the loop began a fresh window: of 25 reports 20 are shown and 5 are held
    // back for the next flush to tell.
    for (int i = 0; i < 25; ++i)
        ::takeItem(QStringLiteral("\"x"), item);
    capture.clear();
    limiter.flush();
    QCOMPARE(capture.lines(), QStringList { QStringLiteral("... 5 more such messages left out") });
    capture.clear();
    // The first flush set the count back to zero, so a second one has nothing to say.
    limiter.flush();
    QVERIFY(capture.lines().isEmpty());
    // The limiter outlives this test, so its default window is put back.
    limiter.setWindowMs(1000);
}

// The main function made here sets up a core application only, so the test runs without a display.
// The moc file is included below because the class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(tst_ItemSplitter)
#include "tst_itemsplitter.moc"
