// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "connectstat.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

// A value that is none of the link's states.
constexpr int unknownState = 5;

// Checks that ConnectStat keeps a link state, shows it on an attached label and button, and turns
// a click on that button into a request. setState() stores the number and repaints both widgets
// when the state is a known one. A click then emits askConnect or askDisconnect, depending on the
// stored state. Painting needs attach() to come before setState(), and one test reverses that
// order on purpose.
class tst_ConnectStat : public QObject
{
    Q_OBJECT

public:
    explicit tst_ConnectStat(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

private slots:
    void paints_data();
    void paints();
    void unknownStateKeepsPainting();
    void setStateBeforeAttach();
    void click_data();
    void click();
};

// The label names the state and the button names what a click does, so Connected pairs with
// "Disconnect"; Connecting shows the same word on both.
void tst_ConnectStat::paints_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("labelText");
    QTest::addColumn<QString>("labelStyle");
    QTest::addColumn<QString>("buttonText");
    QTest::addColumn<QString>("buttonStyle");

    QTest::newRow("Disconnected") << int(ConnectStat::Disconnected) << "Disconnected"
                                  << "background-color: rgb(176, 192, 192);"
                                  << "Connect"
                                  << "background-color: rgb(96, 255, 181);";
    QTest::newRow("Connecting") << int(ConnectStat::Connecting) << "Connecting"
                                << "background-color: rgb(255, 243, 162);"
                                << "Connecting"
                                << "background-color: rgb(240, 240, 240);";
    QTest::newRow("Connected") << int(ConnectStat::Connected) << "Connected"
                               << "background-color: rgb(211, 255, 241);"
                               << "Disconnect"
                               << "background-color: rgb(255, 255, 128);";
}

void tst_ConnectStat::paints()
{
    QFETCH(int, state);

    QLabel label;
    QPushButton button;
    // The sheets are compared whole, so this one must be replaced, not added to.
    label.setStyleSheet(QStringLiteral("color: red;"));
    ConnectStat stat;
    stat.attach(&label, &button);
    // Start from another row so every field visibly changes.
    stat.setState(
        state == ConnectStat::Connected ? ConnectStat::Disconnected : ConnectStat::Connected);
    stat.setState(state);

    QCOMPARE(stat.state, state);
    QTEST(label.text(), "labelText");
    QTEST(label.styleSheet(), "labelStyle");
    QTEST(button.text(), "buttonText");
    QTEST(button.styleSheet(), "buttonStyle");
}

// A state outside the table is stored but paints nothing: after Connected and then 5, state reads
// 5 while both widgets still show the Connected row.
void tst_ConnectStat::unknownStateKeepsPainting()
{
    QLabel label;
    QPushButton button;
    ConnectStat stat;
    stat.attach(&label, &button);
    stat.setState(ConnectStat::Connected);
    stat.setState(unknownState);

    QCOMPARE(stat.state, unknownState);
    QCOMPARE(label.text(), QStringLiteral("Connected"));
    QCOMPARE(label.styleSheet(), QStringLiteral("background-color: rgb(211, 255, 241);"));
    QCOMPARE(button.text(), QStringLiteral("Disconnect"));
    QCOMPARE(button.styleSheet(), QStringLiteral("background-color: rgb(255, 255, 128);"));
}

void tst_ConnectStat::setStateBeforeAttach()
{
    ConnectStat stat;
    QCOMPARE(stat.state, int(ConnectStat::Disconnected));
    // With no widgets attached, setState() must still work and just store the value.
    stat.setState(ConnectStat::Connecting);
    QCOMPARE(stat.state, int(ConnectStat::Connecting));

    QLabel label(QStringLiteral("untouched"));
    QPushButton button(QStringLiteral("untouched"));
    // attach() does not paint the state set earlier, so the widgets keep their own text and style.
    stat.attach(&label, &button);
    QCOMPARE(label.text(), QStringLiteral("untouched"));
    QCOMPARE(button.text(), QStringLiteral("untouched"));
    QVERIFY(label.styleSheet().isEmpty());
}

// Disconnected is the one state that asks to connect. Connecting, Connected and the unknown 5 all
// ask to disconnect, so a click can also end an attempt that is still under way.
void tst_ConnectStat::click_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("asksConnect");

    QTest::newRow("Disconnected") << int(ConnectStat::Disconnected) << true;
    QTest::newRow("Connecting") << int(ConnectStat::Connecting) << false;
    QTest::newRow("Connected") << int(ConnectStat::Connected) << false;
    QTest::newRow("unknown") << unknownState << false;
}

void tst_ConnectStat::click()
{
    QFETCH(int, state);
    QFETCH(bool, asksConnect);

    QLabel label;
    QPushButton button;
    ConnectStat stat;
    stat.attach(&label, &button);
    // A second attach must not make one click count twice.
    stat.attach(&label, &button);
    stat.setState(state);

    // The spies start after setState(), so they count the signals of the click alone.
    QSignalSpy connectSpy(&stat, &ConnectStat::askConnect);
    QSignalSpy disconnectSpy(&stat, &ConnectStat::askDisconnect);
    QTest::mouseClick(&button, Qt::LeftButton);

    // Both counts are checked in each row: one request goes out exactly once and the other not at
    // all.
    QCOMPARE(connectSpy.count(), asksConnect ? 1 : 0);
    QCOMPARE(disconnectSpy.count(), asksConnect ? 0 : 1);
}

QTEST_MAIN(tst_ConnectStat)
#include "tst_connectstat.moc"
