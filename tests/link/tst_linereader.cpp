// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

// The line reader on the receiving end of a real loopback connection: whole lines only, in
// order, however the bytes are cut into segments; the longest line exactly; holding.
#include "linereader.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <memory>

namespace {

constexpr qsizetype cap = LineReader::maxLine;

// Both ends of one loopback connection; the reader reads the client end.
struct Pair
{
    Pair()
    {
        ok = server.listen(QHostAddress::LocalHost, 0);
        client.connectToHost(QHostAddress::LocalHost, server.serverPort());
        ok = ok && client.waitForConnected(5000) && server.waitForNewConnection(5000);
        if (ok)
            peer.reset(server.nextPendingConnection());
    }

    // Sends one segment and waits until all of it has arrived, so the reader sees it whole.
    bool send(const QByteArray &bytes)
    {
        const qint64 before = client.bytesAvailable();
        peer->write(bytes);
        peer->flush();
        return QTest::qWaitFor(
            [&] { return client.bytesAvailable() >= before + bytes.size(); }, 10000);
    }

    QTcpServer server;
    QTcpSocket client;
    std::unique_ptr<QTcpSocket> peer;
    bool ok = false;
};

// Every line the reader has now, and what it said last.
QList<QByteArray> take(LineReader &reader, LineReader::Status *last)
{
    QList<QByteArray> lines;
    QByteArrayView line;
    LineReader::Status status;
    while ((status = reader.next(line)) == LineReader::Status::Line)
        lines << line.toByteArray();
    *last = status;
    return lines;
}

} // namespace

class tst_LineReader : public QObject
{
    Q_OBJECT

public:
    explicit tst_LineReader(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

private slots:
    void lines_data();
    void lines();
    void longestLine_data();
    void longestLine();
    void holding();
    void clearing();
};

void tst_LineReader::lines_data()
{
    QTest::addColumn<QList<QByteArray>>("segments");
    QTest::addColumn<QList<QByteArray>>("expected");
    QTest::addColumn<int>("leftOver");

    using L = QList<QByteArray>;
    QTest::newRow("one line") << L { "a>b Hello\n" } << L { "a>b Hello\n" } << 0;
    QTest::newRow("two in one segment") << L { "a\nb\n" } << L { "a\n", "b\n" } << 0;
    QTest::newRow("split") << L { "ab", "c\n" } << L { "abc\n" } << 0;
    QTest::newRow("split three ways, two lines")
        << L { "a", "b\nc", "d\n" } << L { "ab\n", "cd\n" } << 0;
    QTest::newRow("line end kept") << L { "x\r\n" } << L { "x\r\n" } << 0;
    QTest::newRow("empty lines") << L { "\n\n" } << L { "\n", "\n" } << 0;
    QTest::newRow("tail waits") << L { "a\nbc" } << L { "a\n" } << 2;
    QTest::newRow("no line yet") << L { "abc", "def" } << L {} << 6;
}

void tst_LineReader::lines()
{
    QFETCH(QList<QByteArray>, segments);
    QFETCH(QList<QByteArray>, expected);
    QFETCH(int, leftOver);

    Pair pair;
    QVERIFY(pair.ok);
    LineReader reader(&pair.client);
    QList<QByteArray> got;
    LineReader::Status last = LineReader::Status::NoLine;
    for (const QByteArray &segment : segments) {
        QVERIFY(pair.send(segment));
        got += take(reader, &last);
        QCOMPARE(last, LineReader::Status::NoLine);
    }
    QCOMPARE(got, expected);
    QCOMPARE(reader.buffered(), qsizetype(leftOver));
}

// The longest line is counted from the line's own start, its line feed not counted,
// whether it comes whole or in pieces, and whatever came before it in the segment.
void tst_LineReader::longestLine_data()
{
    QTest::addColumn<qsizetype>("before"); // a short complete line ahead of it, or 0
    QTest::addColumn<qsizetype>("length");
    QTest::addColumn<int>("pieces");
    QTest::addColumn<bool>("lineFeed");
    QTest::addColumn<bool>("accepted");

    for (int pieces : { 1, 2, 7 }) {
        QTest::addRow("1 MiB in %d", pieces) << qsizetype(0) << cap << pieces << true << true;
        QTest::addRow("1 MiB + 1 in %d", pieces)
            << qsizetype(0) << cap + 1 << pieces << true << false;
        QTest::addRow("1 MiB + 1, no line feed, in %d", pieces)
            << qsizetype(0) << cap + 1 << pieces << false << false;
        QTest::addRow("1 MiB, no line feed yet, in %d", pieces)
            << qsizetype(0) << cap << pieces << false << true;
    }
    QTest::newRow("1 MiB + 100000") << qsizetype(0) << cap + 100000 << 1 << true << false;
    QTest::newRow("1 MiB after a short line") << qsizetype(100) << cap << 1 << true << true;
    QTest::newRow("1 MiB + 1 after a short line")
        << qsizetype(100) << cap + 1 << 1 << true << false;
}

void tst_LineReader::longestLine()
{
    QFETCH(qsizetype, before);
    QFETCH(qsizetype, length);
    QFETCH(int, pieces);
    QFETCH(bool, lineFeed);
    QFETCH(bool, accepted);

    Pair pair;
    QVERIFY(pair.ok);
    LineReader reader(&pair.client);
    QByteArray bytes;
    if (before > 0)
        bytes = QByteArray(before - 1, 's') + '\n';
    bytes += QByteArray(length, 'x');
    if (lineFeed)
        bytes += '\n';

    QList<QByteArray> got;
    LineReader::Status last = LineReader::Status::NoLine;
    const qsizetype piece = bytes.size() / pieces + 1;
    for (qsizetype at = 0; at < bytes.size() && last != LineReader::Status::TooLong; at += piece) {
        QVERIFY(pair.send(bytes.mid(at, piece)));
        got += take(reader, &last);
    }

    const QList<QByteArray> shortLine = before > 0
        ? QList<QByteArray> { QByteArray(before - 1, 's') + '\n' }
        : QList<QByteArray>();
    if (!accepted) {
        QCOMPARE(last, LineReader::Status::TooLong);
        QCOMPARE(got, shortLine);
        QCOMPARE(reader.buffered(), qsizetype(0));
        return;
    }
    QCOMPARE(last, LineReader::Status::NoLine);
    if (lineFeed) {
        QCOMPARE(got.size(), shortLine.size() + 1);
        QCOMPARE(got.constLast().size(), length + 1);
        QCOMPARE(reader.buffered(), qsizetype(0));
    } else {
        QCOMPARE(got, shortLine);
        QCOMPARE(reader.buffered(), length);
        // The line feed completes it.
        QVERIFY(pair.send("\n"));
        got = take(reader, &last);
        QCOMPARE(got.size(), 1);
        QCOMPARE(got.constFirst().size(), length + 1);
    }
}

// Held, the reader hands out nothing and leaves the bytes in the device.
void tst_LineReader::holding()
{
    Pair pair;
    QVERIFY(pair.ok);
    LineReader reader(&pair.client);
    QVERIFY(pair.send("a\nb\n"));
    QByteArrayView line;
    QCOMPARE(reader.next(line), LineReader::Status::Line);
    QCOMPARE(line, QByteArrayView("a\n"));

    reader.hold(true);
    QVERIFY(pair.send("c\n"));
    QCOMPARE(reader.next(line), LineReader::Status::NoLine);
    QCOMPARE(pair.client.bytesAvailable(), qint64(2));

    reader.hold(false);
    LineReader::Status last;
    QCOMPARE(take(reader, &last), QList<QByteArray>({ "b\n", "c\n" }));
    QCOMPARE(pair.client.bytesAvailable(), qint64(0));
}

// Cleared, the start of a line is forgotten, and a hold is let go.
void tst_LineReader::clearing()
{
    Pair pair;
    QVERIFY(pair.ok);
    LineReader reader(&pair.client);
    QVERIFY(pair.send("part of a line"));
    LineReader::Status last;
    QVERIFY(take(reader, &last).isEmpty());
    reader.hold(true);
    reader.clear();
    QVERIFY(!reader.isHeld());
    QCOMPARE(reader.buffered(), qsizetype(0));
    QVERIFY(pair.send("new\n"));
    QCOMPARE(take(reader, &last), QList<QByteArray>({ "new\n" }));
}

QTEST_GUILESS_MAIN(tst_LineReader)
#include "tst_linereader.moc"
