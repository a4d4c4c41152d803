// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "linebound.h"

#include <QTest>

// Checks cutToBytes(), which shortens a text to a bound counted in UTF-8 bytes, not characters,
// and ends a cut text with an ellipsis that itself takes 3 bytes. No character may be split, so a
// result can be shorter than the bound, and wireBytes() must agree with the size of the encoded
// text.
class tst_LineBound : public QObject
{
    Q_OBJECT

public:
    explicit tst_LineBound(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

private slots:
    void cut_data();
    void cut();
    void wholeBound();
};

void tst_LineBound::cut_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("maxBytes");
    QTest::addColumn<QString>("cut");

    const QString e = QString(QChar(0x2026));
    QTest::newRow("fits") << "topic" << 5 << "topic";
    // 6 bytes against 5: less the 3 of the ellipsis there is room for 2 letters.
    QTest::newRow("one byte over") << "topics" << 5 << QString("to" + e);
    QTest::newRow("empty") << "" << 0 << "";
    QTest::newRow("no room for the ellipsis") << "ab" << 1 << "";
    QTest::newRow("room for the ellipsis alone") << "abcd" << 3 << e;
    // é is two bytes: it is not split.
    QTest::newRow("two-byte character kept whole")
        << QString::fromUtf8("aéé") << 4 << QString("a" + e);
    // 1 + 4 + 1 bytes against 5: the ellipsis leaves 2, too few for the pair, so only the a stays.
    QTest::newRow("surrogate pair kept whole")
        << QString::fromUtf8("a\U0001F600b") << 5 << QString("a" + e);
    QTest::newRow("surrogate pair fits")
        << QString::fromUtf8("a\U0001F600") << 5 << QString::fromUtf8("a\U0001F600");
}

void tst_LineBound::cut()
{
    QFETCH(QString, text);
    QFETCH(int, maxBytes);
    QFETCH(QString, cut);

    const QString got = cutToBytes(text, maxBytes);
    QCOMPARE(got, cut);
    QVERIFY(got.toUtf8().size() <= qMax(0, maxBytes));
    QCOMPARE(wireBytes(got), got.toUtf8().size());
}

// A text of the whole bound, cut to leave room for a line's head: exactly what is left.
void tst_LineBound::wholeBound()
{
    const QString text(busLineBound, QLatin1Char('t'));
    const qsizetype room = busLineBound - 40;
    const QString got = cutToBytes(text, room);
    // One-byte letters leave no gap before the ellipsis, so the size is met exactly.
    QCOMPARE(got.toUtf8().size(), room);
    QVERIFY(got.endsWith(QChar(0x2026)));
}

QTEST_APPLESS_MAIN(tst_LineBound)
#include "tst_linebound.moc"
