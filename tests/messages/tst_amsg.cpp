#include "amsg.h"

#include <QMetaType>
#include <QVariant>
#include <QtTest>

class TstAMsg : public QObject
{
    Q_OBJECT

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

void TstAMsg::defaults()
{
    const AMsg m;
    QVERIFY(!m.valid);
    QCOMPARE(m.kind, 3);
    QVERIFY(m.line.isEmpty() && m.cmd.isEmpty() && m.params.isEmpty());
}

void TstAMsg::registeredByName()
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
void TstAMsg::parse_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("fromNode");
    QTest::addColumn<QString>("fromCh");
    QTest::addColumn<QString>("fromFull");
    QTest::addColumn<QString>("toNode");
    QTest::addColumn<QString>("toCh");
    QTest::addColumn<QString>("toFull");
    QTest::addColumn<QString>("cmd");

    QTest::newRow("ask with channel") << "user.c1>tesvar Help IsBusy" << true << 2 << "user.c1"
                                      << "tesvar"
                                      << "user"
                                      << "c1"
                                      << "user.c1"
                                      << "tesvar"
                                      << ""
                                      << "tesvar"
                                      << "Help";
    QTest::newRow("answer") << "chSelector>tesvar @GetValue ch2" << true << 0 << "chSelector"
                            << "tesvar"
                            << "chSelector"
                            << ""
                            << "chSelector"
                            << "tesvar"
                            << ""
                            << "tesvar"
                            << "GetValue";
    QTest::newRow("event") << "tesvar>System _ChangedIsBusy 1" << true << 1 << "tesvar"
                           << "System"
                           << "tesvar"
                           << ""
                           << "tesvar"
                           << "System"
                           << ""
                           << "System"
                           << "ChangedIsBusy";
    QTest::newRow("no command word") << "user>tesvar" << false << 3 << ""
                                     << ""
                                     << ""
                                     << ""
                                     << ""
                                     << ""
                                     << ""
                                     << ""
                                     << "";
    QTest::newRow("no > in address") << "user tesvar Help" << false << 3 << ""
                                     << ""
                                     << ""
                                     << ""
                                     << ""
                                     << ""
                                     << ""
                                     << ""
                                     << "";
    QTest::newRow("empty") << "" << false << 3 << "" << "" << "" << "" << "" << "" << "" << ""
                           << "";
    QTest::newRow("white space only") << " \t " << false << 3 << "" << "" << "" << "" << ""
                                      << "" << "" << "" << "";
    QTest::newRow("quoted empty address") << "\"\" X" << false << 3 << "" << "" << "" << ""
                                          << "" << "" << "" << "" << "";
    QTest::newRow("empty command word") << "a>b " << true << 2 << "a"
                                        << "b"
                                        << "a"
                                        << ""
                                        << "a"
                                        << "b"
                                        << ""
                                        << "b"
                                        << "";
    QTest::newRow("empty from") << ">b X" << true << 2 << ""
                                << "b"
                                << ""
                                << ""
                                << ""
                                << "b"
                                << ""
                                << "b"
                                << "X";
    QTest::newRow("empty to") << "a> X" << true << 2 << "a"
                              << ""
                              << "a"
                              << ""
                              << "a"
                              << ""
                              << ""
                              << ""
                              << "X";
    QTest::newRow("second >") << "a>b>c X" << true << 2 << "a"
                              << "b>c"
                              << "a"
                              << ""
                              << "a"
                              << "b>c"
                              << ""
                              << "b>c"
                              << "X";
    QTest::newRow("dotted channel") << "n.c1.c2>m X" << true << 2 << "n.c1.c2"
                                    << "m"
                                    << "n"
                                    << "c1.c2"
                                    << "n.c1.c2"
                                    << "m"
                                    << ""
                                    << "m"
                                    << "X";
    QTest::newRow("trailing dot") << "n.>m X" << true << 2 << "n."
                                  << "m"
                                  << "n"
                                  << ""
                                  << "n"
                                  << "m"
                                  << ""
                                  << "m"
                                  << "X";
    QTest::newRow("bare @") << "a>b @" << true << 0 << "a"
                            << "b"
                            << "a"
                            << ""
                            << "a"
                            << "b"
                            << ""
                            << "b"
                            << "";
    QTest::newRow("one prefix removed") << "a>b @@x" << true << 0 << "a"
                                        << "b"
                                        << "a"
                                        << ""
                                        << "a"
                                        << "b"
                                        << ""
                                        << "b"
                                        << "@x";
    QTest::newRow("event of @x") << "a>b _@x" << true << 1 << "a"
                                 << "b"
                                 << "a"
                                 << ""
                                 << "a"
                                 << "b"
                                 << ""
                                 << "b"
                                 << "@x";
    QTest::newRow("quoted answer word") << "a>b \"@x y\"" << true << 0 << "a"
                                        << "b"
                                        << "a"
                                        << ""
                                        << "a"
                                        << "b"
                                        << ""
                                        << "b"
                                        << "x y";
    QTest::newRow("lower-case hello") << "a>b hello" << true << 2 << "a"
                                      << "b"
                                      << "a"
                                      << ""
                                      << "a"
                                      << "b"
                                      << ""
                                      << "b"
                                      << "hello";
}

void TstAMsg::parse()
{
    QFETCH(QString, line);
    QFETCH(bool, valid);

    AMsg m;
    QCOMPARE(m.parse(line + QLatin1Char('\n')), valid);
    QCOMPARE(m.valid, valid);
    QCOMPARE(m.line, line);
    QTEST(m.kind, "kind");
    QTEST(m.from, "from");
    QTEST(m.to, "to");
    QTEST(m.fromNode, "fromNode");
    QTEST(m.fromCh, "fromCh");
    QTEST(m.fromFull, "fromFull");
    QTEST(m.toNode, "toNode");
    QTEST(m.toCh, "toCh");
    QTEST(m.toFull, "toFull");
    QTEST(m.cmd, "cmd");
}

void TstAMsg::params_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("params");
    QTest::addColumn<QString>("paramText");

    QTest::newRow("none") << "a>b X" << QStringList() << "";
    QTest::newRow("trailing space") << "a>b X " << QStringList { "" } << " ";
    QTest::newRow("param then space") << "a>b X p " << QStringList { "p", "" } << " p ";
    QTest::newRow("quoted empty") << "a>b X \"\"" << QStringList { "" } << " \"\"";
    QTest::newRow("quoted with space") << "a>b X \"p q\" r" << QStringList { "p q", "r" }
                                       << " \"p q\" r";
    QTest::newRow("glued after quote") << "a>b X \"p\"q" << QStringList { "p", "q" }
                                       << " \"p\"q";
    QTest::newRow("unclosed quote") << "a>b X \"p q" << QStringList { "p q" } << " \"p q";
    QTest::newRow("help with param") << "user.c1>tesvar Help IsBusy" << QStringList { "IsBusy" }
                                     << " IsBusy";
}

void TstAMsg::params()
{
    QFETCH(QString, line);
    QFETCH(QStringList, params);

    AMsg m;
    QVERIFY(m.parse(line));
    QCOMPARE(m.params, params);
    QCOMPARE(m.firstParam, params.isEmpty() ? QString() : params.first());
    QTEST(m.paramText, "paramText");
}

void TstAMsg::lineEndsRemoved_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("cmd");

    QTest::newRow("LF") << "a>b X\n" << "a>b X" << "X";
    QTest::newRow("CRLF") << "a>b X\r\n" << "a>b X" << "X";
    QTest::newRow("inner CR and LF join") << "a>b X\rY\nZ\r\n" << "a>b XYZ" << "XYZ";
    QTest::newRow("leading white space kept") << "  a>b X\n" << "  a>b X" << "X";
}

void TstAMsg::lineEndsRemoved()
{
    QFETCH(QString, text);
    AMsg m;
    QVERIFY(m.parse(text));
    QTEST(m.line, "line");
    QTEST(m.cmd, "cmd");
    QCOMPARE(m.address, QStringLiteral("a>b"));
}

QTEST_GUILESS_MAIN(TstAMsg)
#include "tst_amsg.moc"
