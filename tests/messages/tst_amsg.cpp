// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "amsg.h"

#include <QMetaType>
#include <QVariant>
#include <QtTest>

class tst_AMsg : public QObject
{
    Q_OBJECT

public:
    explicit tst_AMsg(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

private slots:
    void defaults();
    void registeredByName();
    void parse_data();
    void parse();
    void params_data();
    void params();
    void lineEndsRemoved_data();
    void lineEndsRemoved();
};

void tst_AMsg::defaults()
{
    const AMsg m;
    QVERIFY(!m.valid);
    QCOMPARE(m.kind, AMsg::NotParsed);
    QVERIFY(m.line.isEmpty() && m.cmd.isEmpty() && m.params.isEmpty());
}

void tst_AMsg::registeredByName()
{
    const QMetaType type = QMetaType::fromName("AMsg");
    QVERIFY(type.isValid());
    QCOMPARE(type, QMetaType::fromType<AMsg>());

    AMsg m;
    m.parse(QStringLiteral("a>b X p\n"));
    const QVariant v = QVariant::fromValue(m);
    QCOMPARE(v.value<AMsg>().firstParam, QStringLiteral("p"));
}

// Address splitting, kind and command word; the fields not listed must be empty.
void tst_AMsg::parse_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("kind");
    // from, to, fromNode, fromCh, fromFull, toNode, toCh, toFull, cmd
    QTest::addColumn<QStringList>("fields");

    const auto row = [](const char *name, const char *line, int kind, const QStringList &fields) {
        QTest::newRow(name) << QString::fromUtf8(line) << (kind != AMsg::NotParsed) << kind
                            << fields;
    };
    // A line that does not fit leaves every field empty.
    const QStringList none(9, QString());

    row("ask with channel", "user.c1>tesvar Help IsBusy", AMsg::Ask,
        { "user.c1", "tesvar", "user", "c1", "user.c1", "tesvar", "", "tesvar", "Help" });
    row("answer", "chSelector>tesvar @GetValue ch2", AMsg::Answer,
        { "chSelector", "tesvar", "chSelector", "", "chSelector", "tesvar", "", "tesvar",
            "GetValue" });
    row("event", "tesvar>System _ChangedIsBusy 1", AMsg::Event,
        { "tesvar", "System", "tesvar", "", "tesvar", "System", "", "System", "ChangedIsBusy" });
    row("no command word", "user>tesvar", AMsg::NotParsed, none);
    row("no > in address", "user tesvar Help", AMsg::NotParsed, none);
    row("empty", "", AMsg::NotParsed, none);
    row("white space only", " \t ", AMsg::NotParsed, none);
    row("quoted empty address", "\"\" X", AMsg::NotParsed, none);
    row("empty command word", "a>b ", AMsg::Ask, { "a", "b", "a", "", "a", "b", "", "b", "" });
    row("empty from", ">b X", AMsg::Ask, { "", "b", "", "", "", "b", "", "b", "X" });
    row("empty to", "a> X", AMsg::Ask, { "a", "", "a", "", "a", "", "", "", "X" });
    row("second >", "a>b>c X", AMsg::Ask, { "a", "b>c", "a", "", "a", "b>c", "", "b>c", "X" });
    row("dotted channel", "n.c1.c2>m X", AMsg::Ask,
        { "n.c1.c2", "m", "n", "c1.c2", "n.c1.c2", "m", "", "m", "X" });
    row("trailing dot", "n.>m X", AMsg::Ask, { "n.", "m", "n", "", "n", "m", "", "m", "X" });
    row("bare @", "a>b @", AMsg::Answer, { "a", "b", "a", "", "a", "b", "", "b", "" });
    row("one prefix removed", "a>b @@x", AMsg::Answer,
        { "a", "b", "a", "", "a", "b", "", "b", "@x" });
    row("event of @x", "a>b _@x", AMsg::Event, { "a", "b", "a", "", "a", "b", "", "b", "@x" });
    row("quoted answer word", "a>b \"@x y\"", AMsg::Answer,
        { "a", "b", "a", "", "a", "b", "", "b", "x y" });
    row("lower-case hello", "a>b hello", AMsg::Ask,
        { "a", "b", "a", "", "a", "b", "", "b", "hello" });
}

void tst_AMsg::parse()
{
    QFETCH(QString, line);
    QFETCH(bool, valid);
    QFETCH(QStringList, fields);

    AMsg m;
    QCOMPARE(m.parse(line + QLatin1Char('\n')), valid);
    QCOMPARE(m.valid, valid);
    QCOMPARE(m.line, line);
    QTEST(m.kind, "kind");
    const QStringList got { m.from, m.to, m.fromNode, m.fromCh, m.fromFull, m.toNode, m.toCh,
        m.toFull, m.cmd };
    QCOMPARE(got, fields);
}

void tst_AMsg::params_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("params");
    QTest::addColumn<QString>("paramText");

    QTest::newRow("none") << "a>b X" << QStringList() << "";
    QTest::newRow("trailing space") << "a>b X " << QStringList { "" } << " ";
    QTest::newRow("param then space") << "a>b X p " << QStringList { "p", "" } << " p ";
    QTest::newRow("quoted empty") << "a>b X \"\"" << QStringList { "" } << " \"\"";
    QTest::newRow("quoted with space")
        << "a>b X \"p q\" r" << QStringList { "p q", "r" } << " \"p q\" r";
    QTest::newRow("glued after quote") << "a>b X \"p\"q" << QStringList { "p", "q" } << " \"p\"q";
    QTest::newRow("unclosed quote") << "a>b X \"p q" << QStringList { "p q" } << " \"p q";
    QTest::newRow("help with param")
        << "user.c1>tesvar Help IsBusy" << QStringList { "IsBusy" } << " IsBusy";
}

void tst_AMsg::params()
{
    QFETCH(QString, line);
    QFETCH(QStringList, params);

    AMsg m;
    QVERIFY(m.parse(line));
    QCOMPARE(m.params, params);
    QCOMPARE(m.firstParam, params.isEmpty() ? QString() : params.first());
    QTEST(m.paramText, "paramText");
}

void tst_AMsg::lineEndsRemoved_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("cmd");

    QTest::newRow("LF") << "a>b X\n"
                        << "a>b X"
                        << "X";
    QTest::newRow("CRLF") << "a>b X\r\n"
                          << "a>b X"
                          << "X";
    QTest::newRow("inner CR and LF join") << "a>b X\rY\nZ\r\n"
                                          << "a>b XYZ"
                                          << "XYZ";
    QTest::newRow("leading white space kept") << "  a>b X\n"
                                              << "  a>b X"
                                              << "X";
}

void tst_AMsg::lineEndsRemoved()
{
    QFETCH(QString, text);
    AMsg m;
    QVERIFY(m.parse(text));
    QTEST(m.line, "line");
    QTEST(m.cmd, "cmd");
    QCOMPARE(m.address, QStringLiteral("a>b"));
}

QTEST_GUILESS_MAIN(tst_AMsg)
#include "tst_amsg.moc"
