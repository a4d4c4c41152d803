// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

// The retry timing alone, on its own clock: steps of a few milliseconds set by the test.
#include "reconnectpolicy.h"

#include <QSignalSpy>
#include <QThread>
#include <QtTest>

class tst_ReconnectPolicy : public QObject
{
    Q_OBJECT

public:
    explicit tst_ReconnectPolicy(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

private slots:
    void countdown_data();
    void countdown();
    void lateStepsMissNoNumber();
    void doublingAndCap_data();
    void doublingAndCap();
    void oneWaitAtATime();
    void cancelled();
    void off();
};

void tst_ReconnectPolicy::countdown_data()
{
    QTest::addColumn<int>("firstMs");
    QTest::addColumn<int>("stepMs");
    QTest::addColumn<QStringList>("events");

    QTest::newRow("three whole steps") << 30 << 10 << QStringList { "3", "2", "1", "0", "due" };
    QTest::newRow("a short last step") << 25 << 10 << QStringList { "3", "2", "1", "0", "due" };
    QTest::newRow("shorter than a step") << 4 << 10 << QStringList { "1", "0", "due" };
    QTest::newRow("one step") << 10 << 10 << QStringList { "1", "0", "due" };
}

// Counted down one step at a time, never 0 while the wait runs, 0 just before it is due.
void tst_ReconnectPolicy::countdown()
{
    QFETCH(int, firstMs);
    QFETCH(int, stepMs);
    QFETCH(QStringList, events);

    ReconnectPolicy policy;
    policy.setFirstDelay(firstMs);
    policy.setStep(stepMs);
    QStringList got;
    connect(&policy, &ReconnectPolicy::countdown, this,
        [&](int steps) { got << QString::number(steps); });
    connect(&policy, &ReconnectPolicy::due, this, [&] { got << QStringLiteral("due"); });
    QSignalSpy due(&policy, &ReconnectPolicy::due);

    policy.schedule();
    QVERIFY(policy.isPending());
    QVERIFY(due.wait(5000));
    QCOMPARE(got, events);
    QVERIFY(!policy.isPending());
}

// A step whose timer fires late still counts one: the user sees every number.
void tst_ReconnectPolicy::lateStepsMissNoNumber()
{
    ReconnectPolicy policy;
    policy.setFirstDelay(60);
    policy.setStep(5);
    QList<int> got;
    connect(&policy, &ReconnectPolicy::countdown, this, [&](int steps) {
        got << steps;
        // Every other step, the thread is busy for several steps' time.
        if (steps % 2 == 0)
            QThread::msleep(20);
    });
    QSignalSpy due(&policy, &ReconnectPolicy::due);
    policy.schedule();
    QVERIFY(due.wait(10000));
    QList<int> expected;
    for (int n = 12; n >= 0; --n)
        expected << n;
    QCOMPARE(got, expected);
}

void tst_ReconnectPolicy::doublingAndCap_data()
{
    QTest::addColumn<int>("firstMs");
    QTest::addColumn<QList<int>>("waits"); // in seconds, as the countdown starts them

    QTest::newRow("1 s") << 1000 << QList<int> { 1, 2, 4, 8, 16, 32, 60, 60 };
    QTest::newRow("40 s") << 40000 << QList<int> { 40, 60, 60 };
    QTest::newRow("60 s") << 60000 << QList<int> { 60, 60 };
    QTest::newRow("90 s, taken as 60") << 90000 << QList<int> { 60, 60 };
    QTest::newRow("1.5 s") << 1500 << QList<int> { 2, 3, 6 };
}

// Each wait doubles the one before, up to 60 s; a confirmed connection starts again.
void tst_ReconnectPolicy::doublingAndCap()
{
    QFETCH(int, firstMs);
    QFETCH(QList<int>, waits);

    ReconnectPolicy policy;
    policy.setFirstDelay(firstMs);
    QCOMPARE(policy.firstDelay(), qMin(firstMs, ReconnectPolicy::maxDelayMs));
    QSignalSpy countdown(&policy, &ReconnectPolicy::countdown);
    for (int round = 0; round < 2; ++round) {
        QList<int> got;
        for (qsizetype i = 0; i < waits.size(); ++i) {
            countdown.clear();
            policy.schedule();
            QCOMPARE(countdown.count(), 1);
            got << countdown.at(0).at(0).toInt();
            policy.cancel();
        }
        QCOMPARE(got, waits);
        policy.confirmed();
    }
}

// A wait that runs is not started again, nor stretched.
void tst_ReconnectPolicy::oneWaitAtATime()
{
    ReconnectPolicy policy;
    policy.setFirstDelay(40);
    policy.setStep(10);
    QSignalSpy countdown(&policy, &ReconnectPolicy::countdown);
    QSignalSpy due(&policy, &ReconnectPolicy::due);
    policy.schedule();
    policy.schedule();
    QCOMPARE(countdown.count(), 1);
    QVERIFY(due.wait(5000));
    QCOMPARE(due.count(), 1);
    // 4, 3, 2, 1, 0: one wait of four steps.
    QCOMPARE(countdown.count(), 5);
    // The next wait is the doubled one.
    countdown.clear();
    policy.schedule();
    QCOMPARE(countdown.at(0).at(0).toInt(), 8);
    policy.cancel();
}

void tst_ReconnectPolicy::cancelled()
{
    ReconnectPolicy policy;
    policy.setFirstDelay(30);
    policy.setStep(10);
    QSignalSpy countdown(&policy, &ReconnectPolicy::countdown);
    QSignalSpy due(&policy, &ReconnectPolicy::due);
    policy.schedule();
    policy.cancel();
    QVERIFY(!policy.isPending());
    QCOMPARE(countdown.count(), 2);
    QCOMPARE(countdown.at(1).at(0).toInt(), 0);
    // Nothing follows: not within ten times the wait.
    QTest::qWait(300);
    QCOMPARE(due.count(), 0);
    QCOMPARE(countdown.count(), 2);
    // Cancelling with nothing pending says nothing.
    policy.cancel();
    QCOMPARE(countdown.count(), 2);
}

void tst_ReconnectPolicy::off()
{
    ReconnectPolicy policy;
    QVERIFY(!policy.isEnabled());
    QSignalSpy countdown(&policy, &ReconnectPolicy::countdown);
    policy.schedule();
    QVERIFY(!policy.isPending());
    QCOMPARE(countdown.count(), 0);

    // Turned off while a wait runs: the wait ends.
    policy.setFirstDelay(50);
    policy.schedule();
    QVERIFY(policy.isPending());
    policy.setFirstDelay(0);
    QVERIFY(!policy.isPending());
    QCOMPARE(countdown.last().at(0).toInt(), 0);
    policy.setFirstDelay(-5);
    QVERIFY(!policy.isEnabled());
}

QTEST_GUILESS_MAIN(tst_ReconnectPolicy)
#include "tst_reconnectpolicy.moc"
