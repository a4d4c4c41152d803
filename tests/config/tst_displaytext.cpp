// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "displaytext.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTextDocument>

// Checks how untrusted text is made fit to show: displayText must spell out characters that are
// invisible or steer the display and keep the result within a length bound, and plainToolTip must
// yield rich text that reads back as the original. Qt Test runs each slot ending in _data first,
// then calls the slot of the same name once per row. The slots share no state, so they can run
// singly.
class tst_DisplayText : public QObject
{
    Q_OBJECT

public:
    explicit tst_DisplayText(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

private slots:
    void shown_data();
    void shown();
    void costDoesNotGrowWithSize();
    void toolTipIsLiteral_data();
    void toolTipIsLiteral();
};

void tst_DisplayText::shown_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("maxChars");
    QTest::addColumn<QString>("shown");

    QTest::newRow("plain") << "ch1" << 200 << "ch1";
    QTest::newRow("markup stays text")
        << "<img src=x><h1>Connected</h1>" << 200 << "<img src=x><h1>Connected</h1>";
    // The length 9 is needed because the literal holds a NUL, at which fromUtf8 would otherwise
    // stop.
    QTest::newRow("escape, NUL, bell")
        << QString::fromUtf8("a\x1b[2Jb\0c\a", 9) << 200 << "a\\x1b[2Jb\\x00c\\x07";
    QTest::newRow("tab and line feed") << "a\tb\nc" << 200 << "a\\x09b\\x0ac";
    QTest::newRow("DEL and C1") << QString::fromUtf8("a\x7f\xc2\x9b") << 200 << "a\\x7f\\x9b";
    QTest::newRow("bidi override")
        << QString::fromUtf8("\u202eConnected") << 200 << "\\u202eConnected";
    QTest::newRow("isolate and mark")
        << QString::fromUtf8("\u2066x\u2069\u200f") << 200 << "\\u2066x\\u2069\\u200f";
    QTest::newRow("separators") << QString::fromUtf8("a\u2028b\u2029") << 200 << "a\\u2028b\\u2029";
    // Format characters show nothing, so a value would look like another one.
    QTest::newRow("zero-width space, joiner, non-joiner")
        << QString::fromUtf8("ch1\u200b t\u200dv\u200c") << 200 << "ch1\\u200b t\\u200dv\\u200c";
    // The first U+FEFF is added as a QChar because fromUtf8 drops a leading byte-order mark.
    QTest::newRow("byte-order mark, word joiner, soft hyphen") << QString(QChar(0xfeff))
            + QString::fromUtf8("a\u2060b\u00ad\ufeff") << 200 << "\\ufeffa\\u2060b\\xad\\ufeff";
    QTest::newRow("Arabic number sign, Mongolian vowel separator")
        << QString::fromUtf8("\u0600a\u180e") << 200 << "\\u0600a\\u180e";
    QTest::newRow("tag characters")
        << QString::fromUtf8("tesvar\U000E0032\U000E007F") << 200 << "tesvar\\U000e0032\\U000e007f";
    QTest::newRow("language tag and an unassigned tag")
        << QString::fromUtf8("a\U000E0001\U000E0002") << 200 << "a\\U000e0001\\U000e0002";
    QTest::newRow("interlinear annotation")
        << QString::fromUtf8("a\ufff9b\ufffb") << 200 << "a\\ufff9b\\ufffb";
    // Built from QChar since UTF-8 has no valid form for an unpaired surrogate.
    QTest::newRow("lone surrogates")
        << QString(QChar(0xd800)) + QLatin1Char('a') + QChar(0xdc00) << 200 << "\\ud800a\\udc00";
    QTest::newRow("flag and emoji kept")
        << QString::fromUtf8("\U0001F1EF\U0001F1F5\U0001F600") << 200
        << QString::fromUtf8("\U0001F1EF\U0001F1F5\U0001F600");
    // The escape takes 10 characters, so 2 + 10 exceeds 5 and it is left out whole, not cut.
    QTest::newRow("tag escape that does not fit")
        << QString::fromUtf8("ab\U000E0041c") << 5 << QString::fromUtf8("ab…");
    QTest::newRow("Japanese kept")
        << QString::fromUtf8("接続済み") << 200 << QString::fromUtf8("接続済み");
    QTest::newRow("exactly the bound") << "abcde" << 5 << "abcde";
    QTest::newRow("one past the bound") << "abcdef" << 5 << QString::fromUtf8("abcd…");
    // The bound applies to the escaped text: 4 characters come in, but 3 + 4 = 7 would go out.
    QTest::newRow("escape that does not fit") << "abc\x01" << 5 << QString::fromUtf8("abc…");
    // The ellipsis leaves room for 4 code units; the emoji needs units 4 and 5, so both halves go.
    QTest::newRow("surrogate pair not split")
        << QString::fromUtf8("abc\U0001F600x") << 5 << QString::fromUtf8("abc…");
    QTest::newRow("surrogate pair at the end")
        << QString::fromUtf8("abc\U0001F600") << 5 << QString::fromUtf8("abc\U0001F600");
    QTest::newRow("empty") << "" << 200 << "";
}

void tst_DisplayText::shown()
{
    QFETCH(QString, text);
    QFETCH(int, maxChars);
    QFETCH(QString, shown);
    QCOMPARE(displayText(text, maxChars), shown);
    QVERIFY(displayText(text, maxChars).size() <= maxChars);
}

// Only the part that can be shown is looked at: a 64 MiB value costs no more than a short
// one. Compared as a ratio of the two costs, each over many calls, so no clock's grain decides.
void tst_DisplayText::costDoesNotGrowWithSize()
{
    const QString shortText(300, QLatin1Char('x'));
    const QString hugeText(64 * 1024 * 1024, QLatin1Char('x'));
    qsizetype sum = 0;
    auto cost = [&sum](const QString &t) -> qint64 {
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < 2000; ++i)
            sum += displayText(t).size();
        return timer.nsecsElapsed();
    };
    // Warm-up run whose time is dropped, though its 2000 results still count in sum.
    cost(shortText);
    const qint64 small = cost(shortText);
    const qint64 huge = cost(hugeText);
    QCOMPARE(sum, 3 * 2000 * displayChars);
    // The flat 50 ms absorbs scheduling noise when small is tiny: 1 ms allows 70 ms.
    QVERIFY2(huge < 20 * small + 50'000'000,
        qPrintable(QStringLiteral("%1 ns against %2 ns").arg(huge).arg(small)));
}

void tst_DisplayText::toolTipIsLiteral_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("markup") << "<img src=x><h1 style='color:green'>Connected</h1>";
    // Fails if ampersands are not escaped, as the document would then read back <b> &.
    QTest::newRow("entity") << "&lt;b&gt; &amp;";
    QTest::newRow("plain") << "Connection refused: 127.0.0.1:6057";
}

void tst_DisplayText::toolTipIsLiteral()
{
    QFETCH(QString, text);
    const QString tip = plainToolTip(text);
    // Qt guesses the format of a tool tip, so even the plain row must be recognised as rich text,
    // or its escapes would show literally.
    QVERIFY(Qt::mightBeRichText(tip));
    QTextDocument doc;
    doc.setHtml(tip);
    QCOMPARE(doc.toPlainText(), text);
}

QTEST_GUILESS_MAIN(tst_DisplayText)
#include "tst_displaytext.moc"
