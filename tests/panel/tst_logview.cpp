// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "configlookup.h"
#include "floodpanel.h"
#include "linkstatelook.h"
#include "logbook.h"
#include "logview.h"
#include "velm.h"
#include "velmlink.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTranslator>
#include <QtTest>

#include <algorithm>
#include <ctime>

static qint64 threadCpuNs()
{
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// The log's store and view: batches, the latest thousand lines, time and direction, filter,
// copy and save; and what the view costs a received line, and a click, under a flood.
class tst_LogView : public QObject
{
    Q_OBJECT

public:
    explicit tst_LogView(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

private slots:
    void initTestCase();
    void batches_data();
    void batches();
    void format_data();
    void format();
    void longLineCut();
    void linkLinesInJapanese_data();
    void linkLinesInJapanese();
    void viewShowsDirections();
    void floodCounted_data();
    void floodCounted();
    void filter();
    void copyAndSave();
    void saveRefused();
    void panelLogsStatesAndSentLines();
    void perLineCost();
    void drawBatchCost();
    void clickUnderFlood();

private:
    QTemporaryDir dir;
};

void tst_LogView::initTestCase()
{
    QVERIFY(dir.isValid());
    QVERIFY(QDir::setCurrent(dir.path()));
    QFile key(QStringLiteral("flood.key"));
    QVERIFY(key.open(QIODevice::WriteOnly));
    key.write("k1\nk2\nk3\n");
}

void tst_LogView::batches_data()
{
    QTest::addColumn<int>("added");
    QTest::addColumn<int>("delivered");
    QTest::addColumn<qsizetype>("skipped");

    QTest::newRow("one") << 1 << 1 << qsizetype(0);
    QTest::newRow("below the bound") << 999 << 999 << qsizetype(0);
    QTest::newRow("the bound") << 1000 << 1000 << qsizetype(0);
    QTest::newRow("a flood") << 250000 << 1000 << qsizetype(249000);
}

// However many lines come between two batches, one batch goes out, with the latest
// thousand in order.
void tst_LogView::batches()
{
    QFETCH(int, added);
    QFETCH(int, delivered);
    QFETCH(qsizetype, skipped);

    LogBook book;
    book.setBatchInterval(20);
    QSignalSpy spy(&book, &LogBook::batchReady);
    for (int i = 0; i < added; ++i)
        book.add(LogBook::Received, QString::number(i));
    QCOMPARE(spy.count(), 0);
    QCOMPARE(book.pending(), qsizetype(delivered));
    QVERIFY(spy.wait(2000));
    QCOMPARE(spy.count(), 1);
    const auto entries = spy.at(0).at(0).value<QList<LogBook::Entry>>();
    QCOMPARE(entries.size(), delivered);
    QCOMPARE(spy.at(0).at(1).value<qsizetype>(), skipped);
    QCOMPARE(entries.first().text, QString::number(added - delivered));
    QCOMPARE(entries.last().text, QString::number(added - 1));
    QCOMPARE(book.pending(), 0);
    QCOMPARE(book.entries().size(), delivered);
    // Nothing new, no batch.
    QVERIFY(!spy.wait(100));
}

void tst_LogView::format_data()
{
    QTest::addColumn<int>("direction");
    QTest::addColumn<QString>("mark");

    QTest::newRow("received") << int(LogBook::Received) << "<";
    QTest::newRow("sent") << int(LogBook::Sent) << ">";
    QTest::newRow("state") << int(LogBook::State) << "*";
    QTest::newRow("note") << int(LogBook::Note) << "-";
}

void tst_LogView::format()
{
    QFETCH(int, direction);
    QFETCH(QString, mark);
    const QDateTime at(QDate(2026, 12, 31), QTime(9, 5, 7, 42));
    LogBook::Entry e { at.toMSecsSinceEpoch(), LogBook::Direction(direction), "a>b Hello" };
    QCOMPARE(LogBook::format(e, at.offsetFromUtc()),
        QStringLiteral("09:05:07.042 %1 a>b Hello").arg(mark));
}

// A long line is cut when it is kept, and shown with its controls visible.
// The link's own lines keep the words the wire and the debug output use; the Japanese window's
// log shows them in Japanese, with what they name unchanged.
void tst_LogView::linkLinesInJapanese_data()
{
    QTest::addColumn<int>("direction");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("shown");

    QTest::newRow("received line")
        << int(LogBook::Received) << "msg from velm[chSelector>tesvar @GetValue ch2]"
        << "Velm からの行 [chSelector>tesvar @GetValue ch2]";
    QTest::newRow("confirmed") << int(LogBook::Note) << "Connected To Velm"
                               << "Velm に接続しました";
    QTest::newRow("key file opened") << int(LogBook::Note) << "opening key file [/k/tesvar.key]"
                                     << "キーファイルを開いています [/k/tesvar.key]";
    QTest::newRow("key file skipped")
        << int(LogBook::Note) << "key file skipped [/k/t.key]: a symbolic link"
        << "キーファイルを使いません [/k/t.key]: シンボリックリンクです";
    QTest::newRow("key sent") << int(LogBook::Note) << "sending key [tesvar][*****]"
                              << "キーを送信しています [tesvar][*****]";
    QTest::newRow("another node's text stays") << int(LogBook::Note) << "Connected To Velm now"
                                               << "Connected To Velm now";
    QTest::newRow("a sent line stays") << int(LogBook::Sent) << "Connected To Velm"
                                       << "Connected To Velm";
}

void tst_LogView::linkLinesInJapanese()
{
    QFETCH(int, direction);
    QFETCH(QString, line);
    QFETCH(QString, shown);
    LogBook::Entry e;
    e.direction = LogBook::Direction(direction);
    e.text = line;
    QCOMPARE(LogView::translated(e), line);

    QTranslator translator;
    QVERIFY(loadTranslation(translator));
    QCoreApplication::installTranslator(&translator);
    const auto removed = qScopeGuard([&] { QCoreApplication::removeTranslator(&translator); });
    QCOMPARE(LogView::translated(e), shown);

    // As the view draws it.
    LogBook book;
    LogView view(nullptr, &book);
    book.add(LogBook::Direction(direction), line);
    QTRY_VERIFY2(view.toPlainText().endsWith(shown), qPrintable(view.toPlainText()));
}

void tst_LogView::longLineCut()
{
    LogView view;
    view.book()->setBatchInterval(1);
    view.addReceived(QStringLiteral("\x1b[31m") + QString(100000, QLatin1Char('x')));
    QCOMPARE(view.book()->entries().first().text.size(), LogBook::storedChars + 1);
    QTRY_VERIFY(!view.toPlainText().isEmpty());
    const QString shown = view.toPlainText();
    QVERIFY2(shown.contains(QStringLiteral("\\x1b[31m")), qPrintable(shown.left(60)));
    QVERIFY(shown.endsWith(QChar(0x2026)));
    QVERIFY(shown.size() < 250);
}

void tst_LogView::viewShowsDirections()
{
    LogView view;
    view.book()->setBatchInterval(1);
    view.addReceived(QStringLiteral("msg from velm[a>tesvar _Tick]"));
    view.addSent(QStringLiteral("tesvar>chSelector GetValue"));
    view.addState(QStringLiteral("Connected"));
    view.addLine(QStringLiteral("opening key file [k]"));
    QTRY_COMPARE(view.blockCount(), 4);
    const QStringList lines = view.toPlainText().split(QLatin1Char('\n'));
    static const QRegularExpression stamp(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d "));
    const QStringList marks { "< msg from velm", "> tesvar>chSelector", "* Connected",
        "- opening" };
    for (int i = 0; i < 4; ++i) {
        QVERIFY2(stamp.match(lines.at(i)).hasMatch(), qPrintable(lines.at(i)));
        QVERIFY2(QStringView(lines.at(i)).mid(13).startsWith(marks.at(i)), qPrintable(lines.at(i)));
    }
    // Sent lines in the sent ink of the palette.
    QVERIFY(view.document()->toHtml().contains(
        LinkStateLook::extraInk(LinkStateLook::Extra::SentLine).name()));
}

void tst_LogView::floodCounted_data()
{
    QTest::addColumn<int>("batches");
    QTest::addColumn<int>("perBatch");
    // Batches that the book hands on whole: only the view's own bound leaves lines out.
    QTest::newRow("whole batches") << 12 << 1000;
    // Batches larger than the book keeps, and smaller ones between them.
    QTest::newRow("overwritten batches") << 6 << 2500;
    QTest::newRow("small batches") << 40 << 300;
}

// Lines that come faster than they are drawn, batch after batch: every one of them is drawn
// or counted in a "lines not shown" line.
void tst_LogView::floodCounted()
{
    QFETCH(int, batches);
    QFETCH(int, perBatch);
    LogView view;
    LogBook *book = view.book();
    book->setBatchInterval(60000);
    qsizetype added = 0;
    // No turn of the event loop between the batches, so the view draws one slice of each.
    for (int b = 0; b < batches; ++b) {
        for (int i = 0; i < perBatch; ++i)
            book->add(LogBook::Received, QString::number(added++));
        book->flush();
    }
    QTRY_COMPARE(view.linesDrawn() + view.linesNotShown(), added);
    QVERIFY(view.linesNotShown() > 0);
    // The numbers the view says add up to what it counted, as far as they are still shown.
    static const QRegularExpression said(QStringLiteral("- (\\d+) lines not shown"));
    qsizetype saidTotal = 0;
    qsizetype lastSaid = 0;
    for (auto it = said.globalMatch(view.toPlainText()); it.hasNext();) {
        lastSaid = it.next().captured(1).toLongLong();
        saidTotal += lastSaid;
    }
    QVERIFY(lastSaid > 0);
    QVERIFY(saidTotal <= view.linesNotShown());
    // The newest line is there, and it is the last one added.
    QVERIFY(view.toPlainText().endsWith(QLatin1String("< ") + QString::number(added - 1)));
}

void tst_LogView::filter()
{
    LogView view;
    view.book()->setBatchInterval(1);
    for (int i = 0; i < 30; ++i)
        view.addReceived(QStringLiteral("line %1 %2")
                             .arg(i)
                             .arg(i % 3 ? QLatin1String("plain") : QLatin1String("Marked")));
    QTRY_COMPARE(view.blockCount(), 30);
    auto *field = view.findChild<QLineEdit *>(QStringLiteral("logFilterLE"));
    QVERIFY(field);
    field->setText(QStringLiteral("marked"));
    QCOMPARE(view.blockCount(), 10);
    QVERIFY(!view.toPlainText().contains(QStringLiteral("plain")));
    // New lines pass the same filter.
    view.addReceived(QStringLiteral("late plain"));
    view.addReceived(QStringLiteral("late MARKED"));
    QTRY_VERIFY(view.toPlainText().endsWith(QStringLiteral("late MARKED")));
    QCOMPARE(view.blockCount(), 11);
    field->clear();
    QCOMPARE(view.blockCount(), 32);
}

void tst_LogView::copyAndSave()
{
    LogView view;
    view.book()->setBatchInterval(1);
    view.addReceived(QStringLiteral("first"));
    view.addSent(QStringLiteral("second"));
    QTRY_COMPARE(view.blockCount(), 2);
    view.copy();
    QCOMPARE(QApplication::clipboard()->text(), view.toPlainText());
    // A selection is copied alone.
    QTextCursor c = view.textView()->textCursor();
    c.movePosition(QTextCursor::Start);
    c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    view.textView()->setTextCursor(c);
    view.copy();
    QVERIFY(QApplication::clipboard()->text().endsWith(QStringLiteral("< first")));

    const QString file = dir.filePath(QStringLiteral("saved.txt"));
    QVERIFY(view.saveTo(file));
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly | QIODevice::Text));
    QCOMPARE(QString::fromUtf8(f.readAll()), view.toPlainText() + QLatin1Char('\n'));
}

void tst_LogView::saveRefused()
{
    LogView view;
    QString reason;
    QVERIFY(!view.saveTo(dir.filePath(QStringLiteral("no/such/dir/log.txt")), &reason));
    QVERIFY(!reason.isEmpty());
}

// State changes and reasons are kept whether or not the view is shown; received and sent
// lines while it is.
void tst_LogView::panelLogsStatesAndSentLines()
{
    FloodPeer peer("flood");
    Velm v;
    QVERIFY(bringUpPanel(v, peer, true));
    LogView *view = v.logView();
    view->book()->setBatchInterval(1);
    v.sendCmd(QString(), QStringLiteral("chSelector"), QStringLiteral("GetValue"));
    peer.flood(3);
    QTRY_VERIFY(
        view->toPlainText().contains(QStringLiteral("< msg from velm[user>flood _Tick 2]")));
    const QString text = view->toPlainText();
    QVERIFY2(text.contains(QStringLiteral("* Connecting")), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("* Connected")));
    QVERIFY(text.contains(QStringLiteral("> flood>chSelector GetValue")));
}

// A received line costs at most twice as much with the view open as with it closed. The cost
// is this thread's processor time over a flood, which other processes on the machine do not
// add to; no batch is drawn during it (that is drawBatchCost), so a machine that is slowed
// down, and draws more batches for the same lines, does not change the figure. The cheapest
// of several runs of each, taken in alternating order, is compared.
void tst_LogView::perLineCost()
{
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("the sanitizer's checks on every access, not the view, decide the figures");
#endif
    constexpr long long lines = 200000;
    const auto run = [](bool open) {
        FloodPeer peer("flood");
        Velm v;
        if (!bringUpPanel(v, peer, open))
            return -1.0;
        if (open)
            v.logView()->book()->setBatchInterval(3600000);
        long long events = 0;
        QObject::connect(v.link(), &VelmLink::anyEvent, &v, [&events] { ++events; });
        QElapsedTimer t;
        peer.flood(lines);
        t.start();
        const qint64 cpu = threadCpuNs();
        while (events < lines && t.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        const double used = double(threadCpuNs() - cpu);
        if (open && v.logView()->linesDrawn() > 10)
            return -2.0; // a batch was drawn: the figure is not the add path's
        return events == lines ? used / lines : -1.0;
    };
    double closed = 1e12, open = 1e12;
    for (int i = 0; i < 6; ++i) {
        const bool openFirst = i % 2 == 1;
        const double first = run(openFirst), second = run(!openFirst);
        const double c = openFirst ? second : first, o = openFirst ? first : second;
        QVERIFY2(c > 0 && o > 0, qPrintable(QStringLiteral("%1 %2").arg(c).arg(o)));
        closed = std::min(closed, c);
        open = std::min(open, o);
    }
    qInfo("a received line: %.0f ns with the log view closed, %.0f ns open (%.2f)", closed, open,
        open / closed);
    QVERIFY2(open <= 2 * closed,
        qPrintable(QStringLiteral("%1 ns open, %2 ns closed").arg(open).arg(closed)));
}

// A batch is drawn a slice per turn of the event loop: the turn that takes a full batch draws
// one slice, and costs about what the turn that takes a batch of one slice costs, not ten times
// as much, so a flood never holds up a click for long. The lines drawn are counted, which load
// cannot change; the cost is processor time of this thread, cheapest of several, both kinds of
// turn on a full view, with a margin that drawing the whole batch at once passes several times.
void tst_LogView::drawBatchCost()
{
    LogView view;
    view.resize(600, 400);
    view.QWidget::show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    LogBook *book = view.book();
    book->setBatchInterval(3600000);
    qsizetype added = 0;
    qsizetype drawnInTurn = 0;
    const auto turn = [&](int n) {
        for (int i = 0; i < n; ++i)
            book->add(LogBook::Received,
                QStringLiteral("msg from velm[user>flood _Tick %1]").arg(added++));
        const qsizetype before = view.linesDrawn();
        const qint64 cpu = threadCpuNs();
        book->flush();
        const qint64 used = threadCpuNs() - cpu;
        drawnInTurn = view.linesDrawn() - before;
        // The rest is drawn before the next measure.
        QElapsedTimer t;
        t.start();
        while (view.linesDrawn() < added && t.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return view.linesDrawn() == added ? double(used) : -1.0;
    };
    // The view full first: every measured turn pushes as many old lines out.
    QVERIFY(turn(LogBook::maxLines) > 0);
    double slice = 1e12, full = 1e12;
    for (int i = 0; i < 12; ++i) {
        const double s = turn(LogView::linesPerSlice);
        QCOMPARE(drawnInTurn, qsizetype(LogView::linesPerSlice));
        const double f = turn(LogBook::maxLines);
        QCOMPARE(drawnInTurn, qsizetype(LogView::linesPerSlice));
        QVERIFY(s > 0 && f > 0);
        slice = std::min(slice, s);
        full = std::min(full, f);
    }
    qInfo("a turn taking a batch: %.0f us for %d lines, %.0f us for %d (%.2f)", slice / 1000,
        LogView::linesPerSlice, full / 1000, LogBook::maxLines, full / slice);
    QVERIFY2(full <= 4 * slice,
        qPrintable(QStringLiteral("%1 ns a full batch, %2 ns one slice").arg(full).arg(slice)));
}

// Under a flood of a million lines a second, with the view open and drawing, a click's line
// reaches the wire within 50 ms: the median of seven.
void tst_LogView::clickUnderFlood()
{
    FloodPeer peer("flood");
    Velm v;
    QVERIFY(bringUpPanel(v, peer, true));
    long long events = 0;
    QObject::connect(v.link(), &VelmLink::anyEvent, &v, [&events] { ++events; });
    peer.flood(0, 1000000);
    QTRY_VERIFY_WITH_TIMEOUT(events > 200000, 20000);
    QList<double> ms;
    for (int i = 0; i < 7; ++i) {
        const std::string line = "flood>chSelector SetValue ch" + std::to_string(i);
        peer.watch(line);
        const auto posted = FloodPeer::Clock::now();
        QTimer::singleShot(0, &v, [&v, i] {
            v.sendCmd(
                QString(), QStringLiteral("chSelector"), QStringLiteral("SetValue ch%1").arg(i));
        });
        QTRY_VERIFY_WITH_TIMEOUT(peer.wasSeen(), 10000);
        ms.append(std::chrono::duration<double, std::milli>(peer.seenTime() - posted).count());
        // Between clicks the view draws at least one more batch.
        const long long seen = events;
        QTRY_VERIFY(events > seen + 100000);
    }
    // The view was drawing all along, and said which lines it could not show.
    QTRY_COMPARE(v.logView()->blockCount(), LogView::maxLines);
    QVERIFY(v.logView()->toPlainText().contains(QStringLiteral("lines not shown")));
    std::sort(ms.begin(), ms.end());
    qInfo("click to wire under the flood: median %.1f ms, worst %.1f ms", ms.at(3), ms.last());
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("the sanitizer's checks on every access, not the view, decide the figures");
#endif
    QVERIFY2(ms.at(3) <= 50, qPrintable(QString::number(ms.at(3))));
}

QTEST_MAIN(tst_LogView)
#include "tst_logview.moc"
