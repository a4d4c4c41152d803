// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "cmdtable.h"
#include "logcapture.h"

#include <QtTest>

// Checks how a CmdTable stores and looks up commands. Each test starts from the four entries of
// builtinTable(), or from an empty table, and reads it back through idOf(), helpOf() and names().
// The duplicate tests add a fifth entry that clashes and expect one debug line and an unchanged
// table.
class tst_CmdTable : public QObject
{
    Q_OBJECT

public:
    explicit tst_CmdTable(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

private slots:
    void builtins_data();
    void builtins();
    void duplicates_data();
    void duplicates();
    void namesSkipsPrefixed();
    void emptyTable();

private:
    static CmdTable builtinTable();
};

CmdTable tst_CmdTable::builtinTable()
{
    CmdTable t;
    t.add(0, QStringLiteral("Hello"), QStringLiteral("Answer greeting message"));
    t.add(1, QStringLiteral("Help"), QStringLiteral("Show help message"));
    t.add(2, QStringLiteral("IsBusy"), QStringLiteral("Answer if Dorlan is busy"));
    // Ids 0 to 3 are taken here, so the data rows can use 5 as the "not found" answer without
    // meeting a real entry.
    t.add(3, QStringLiteral("GetValue"), QString());
    return t;
}

void tst_CmdTable::builtins_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("help");

    QTest::newRow("Hello") << "Hello" << 0 << "Answer greeting message";
    QTest::newRow("IsBusy") << "IsBusy" << 2 << "Answer if Dorlan is busy";
    QTest::newRow("GetValue") << "GetValue" << 3 << "";
    // Names match exactly, with no case folding and no trimming: "hello" and " Hello" both give 5,
    // while "Hello" gives 0.
    QTest::newRow("lower case") << "hello" << 5 << "";
    QTest::newRow("upper case") << "HELLO" << 5 << "";
    QTest::newRow("leading space") << " Hello" << 5 << "";
    QTest::newRow("empty") << "" << 5 << "";
    QTest::newRow("unknown") << "SetValue" << 5 << "";
}

void tst_CmdTable::builtins()
{
    QFETCH(QString, name);
    const CmdTable t = builtinTable();
    QTEST(t.idOf(name), "id");
    QTEST(t.helpOf(name), "help");
    QCOMPARE(t.names(), QStringLiteral("Hello Help IsBusy GetValue"));
}

void tst_CmdTable::duplicates_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("debugLine");

    // Id 2 belongs to IsBusy and no entry is called "Other", so the line reports the id; in the
    // next row 7 is free and the name is reported.
    QTest::newRow("same id") << 2 << "Other"
                             << "Duplicated id 2 \"Other\" \"h\"";
    QTest::newRow("same name") << 7 << "Help"
                               << "Duplicated msg 7 \"Help\" \"h\"";
    // The Hello entry comes first, so the name decides although id 1 is taken too.
    QTest::newRow("first entry decides") << 1 << "Hello"
                                         << "Duplicated msg 1 \"Hello\" \"h\"";
}

void tst_CmdTable::duplicates()
{
    QFETCH(int, id);
    QFETCH(QString, name);
    QFETCH(QString, debugLine);

    CmdTable t = builtinTable();
    // Created after the table is filled, so the comparison covers just the add() below.
    LogCapture log;
    t.add(id, name, QStringLiteral("h"));
    QCOMPARE(log.lines(), QStringList { debugLine });
    QCOMPARE(t.entries.size(), 4);
    QCOMPARE(t.names(), QStringLiteral("Hello Help IsBusy GetValue"));
}

void tst_CmdTable::namesSkipsPrefixed()
{
    CmdTable t = builtinTable();
    t.add(6, QStringLiteral("@Quiet"), QString());
    t.add(7, QStringLiteral("_Hidden"), QStringLiteral("h"));
    t.add(8, QString(), QString());
    t.add(9, QStringLiteral("Last"), QString());
    // Being left out of names() does not hide an entry: idOf() still finds the prefixed and the
    // empty name.
    QCOMPARE(t.idOf(QStringLiteral("_Hidden")), 7);
    QCOMPARE(t.idOf(QString()), 8);
    QCOMPARE(t.names(), QStringLiteral("Hello Help IsBusy GetValue Last"));
}

void tst_CmdTable::emptyTable()
{
    const CmdTable t;
    QCOMPARE(t.idOf(QStringLiteral("Hello")), 5);
    QCOMPARE(t.names(), QString());
}

QTEST_GUILESS_MAIN(tst_CmdTable)
#include "tst_cmdtable.moc"
