// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "body.h"
#include "cfg.h"
#include "selectorbus.h"
#include "velm.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QPointer>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

// The channel table: one button per CH line of a real configuration file, its label,
// its place in the grid and the name it sends, seen by the selector program's node on a
// real server.
class tst_Channels : public QObject
{
    Q_OBJECT

public:
    explicit tst_Channels(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

private slots:
    void initTestCase();
    void buttons();
    void channel_data();
    void channel();
    void destroyedWithWindow();

private:
    QRadioButton *button(int index) const
    {
        return qobject_cast<QRadioButton *>(grid->itemAt(index)->widget());
    }

    QTemporaryDir dir;
    SelectorBus *bus = nullptr;
    Body *body = nullptr;
    QGridLayout *grid = nullptr;
};

static const char configText[] = "VELM_IP 127.0.0.1\n"
                                 "CH Left ch1 0 0\n"
                                 "CH Right ch2 1 0\n"
                                 "CH Spare spare 0 1\n"
                                 "CH Off\n"
                                 "CH \"Two words\" two 2 0   # a comment\n"
                                 "ch lower low 3 1\n"
                                 "CH First shared 4 2\n"
                                 "CH Second shared2 4 2\n"
                                 "CH Letters letters x y\n"
                                 "CH Huge huge 99999999999 1\n"
                                 "CH Negative neg -1 2\n"
                                 "CH Plenty plenty 1 1 extra \"more items\"\n"
                                 "CH \"\" unlabelled 5 0\n"
                                 "CH Hex hex 0x2 1\n"
                                 "CH Spaced \"a b\" 6 0\n"
                                 "CH\tTabbed\ttab\t7\t3\n"
                                 "CH \"Quoted num\" qn \"8\" \"2\"\n";

void tst_Channels::initTestCase()
{
    QVERIFY(dir.isValid());
    QVERIFY(QDir::setCurrent(dir.path()));
    QVERIFY(SelectorBus::writeKeys(dir.path()));
    QFile file(dir.filePath(QStringLiteral("config.cfg")));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Text));
    file.write(configText);
    file.close();
    QVERIFY(cfg.readFile(file.fileName()));

    bus = new SelectorBus(dir.path(), this);
    QVERIFY(bus->start());
    cfg.setValue(QStringLiteral("VELM_PORT"), QString::number(bus->port()), QString());
    cfg.setValue(
        QStringLiteral("KEY_ON_VELM"), dir.filePath(QStringLiteral("tesvar.key")), QString());

    // A value no channel has, so the buttons start unchecked.
    bus->selector.setValue(QStringLiteral("none"));
    body = new Body;
    grid = body->findChild<QGridLayout *>(QStringLiteral("ChangeBLayout"));
    QVERIFY(grid);
    bus->watch(body->findChild<Velm *>(QStringLiteral("s_")));
    QVERIFY(bus->waitForAnswers(1));
    QVERIFY(bus->flush());
    QCOMPARE(bus->wire, QStringList { QStringLiteral("tesvar>chSelector GetValue") });
    bus->wire.clear();
}

void tst_Channels::buttons()
{
    QCOMPARE(grid->count(), 17);
    QButtonGroup *group = button(0)->group();
    QVERIFY(group);
    QVERIFY(group->exclusive());
    for (int i = 0; i < grid->count(); ++i) {
        QRadioButton *b = button(i);
        QVERIFY(b);
        QCOMPARE(b->parentWidget(), body);
        QCOMPARE(b->group(), group);
        QVERIFY(!b->isChecked());
    }
}

void tst_Channels::channel_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("sent");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("row");

    QTest::newRow("plain") << 0 << "Left"
                           << "SetValue ch1" << 0 << 0;
    QTest::newRow("second column") << 1 << "Right"
                                   << "SetValue ch2" << 1 << 0;
    QTest::newRow("second row") << 2 << "Spare"
                                << "SetValue spare" << 0 << 1;
    // A cell taken: the next free one in its row.
    QTest::newRow("label only") << 3 << "Off"
                                << "SetValue " << 3 << 0;
    QTest::newRow("quoted label") << 4 << "Two words"
                                  << "SetValue two" << 2 << 0;
    QTest::newRow("lower-case key") << 5 << "lower"
                                    << "SetValue low" << 3 << 1;
    QTest::newRow("shared cell 1") << 6 << "First"
                                   << "SetValue shared" << 4 << 2;
    QTest::newRow("shared cell 2") << 7 << "Second"
                                   << "SetValue shared2" << 5 << 2;
    QTest::newRow("not a number") << 8 << "Letters"
                                  << "SetValue letters" << 4 << 0;
    QTest::newRow("beyond 32 bits") << 9 << "Huge"
                                    << "SetValue huge" << 2 << 1;
    QTest::newRow("negative") << 10 << "Negative"
                              << "SetValue neg" << 0 << 2;
    QTest::newRow("items after the fourth") << 11 << "Plenty"
                                            << "SetValue plenty" << 1 << 1;
    QTest::newRow("empty label") << 12 << ""
                                 << "SetValue unlabelled" << 5 << 0;
    QTest::newRow("hexadecimal") << 13 << "Hex"
                                 << "SetValue hex" << 4 << 1;
    QTest::newRow("name with a space, unquoted") << 14 << "Spaced"
                                                 << "SetValue a b" << 6 << 0;
    QTest::newRow("tabs") << 15 << "Tabbed"
                          << "SetValue tab" << 7 << 3;
    QTest::newRow("quoted numbers") << 16 << "Quoted num"
                                    << "SetValue qn" << 8 << 2;
}

void tst_Channels::channel()
{
    QFETCH(int, index);
    QFETCH(QString, label);
    QFETCH(QString, sent);
    QFETCH(int, column);
    QFETCH(int, row);

    QRadioButton *b = button(index);
    QCOMPARE(b->text(), label);
    int r = -1, c = -1, rs = 0, cs = 0;
    grid->getItemPosition(index, &r, &c, &rs, &cs);
    QCOMPARE(c, column);
    QCOMPARE(r, row);
    QCOMPARE(rs, 1);
    QCOMPARE(cs, 1);

    bus->wire.clear();
    b->click();
    QVERIFY(b->isChecked());
    QVERIFY(bus->flush());
    QCOMPARE(bus->wire, QStringList { QStringLiteral("tesvar>chSelector ") + sent });
}

void tst_Channels::destroyedWithWindow()
{
    QList<QPointer<QRadioButton>> buttons;
    for (int i = 0; i < grid->count(); ++i)
        buttons.append(button(i));
    QVERIFY(buttons.last()->isChecked());
    QPointer<QObject> group = buttons.first()->group();
    delete body;
    body = nullptr;
    for (const QPointer<QRadioButton> &b : buttons)
        QVERIFY(b.isNull());
    QVERIFY(group.isNull());
}

QTEST_MAIN(tst_Channels)
#include "tst_channels.moc"
