// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "channelstate.h"
#include "patternmatch.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

// The window's record of the selector's channel, step by step: each row a sequence of what
// the window sent and what the selector answered or told, and what is shown afterwards.
//   ready / lost                     the link became ready / went away
//   click:CH / offline:CH / echo:CH  a click sent, a click not sent, an answer echoed
//   ok / er:WHY                      the answer to the oldest SetValue waiting
//   answer:CH / event:CH:ORIGIN      a GetValue answer / a change, CH with a button
//   nobutton:V                       a change to a value no button has
//   timeout                          the wait for a confirmation runs out
//   gone                             the server says the selector is not on the bus
//   check:CH / checknb:V / late      a periodic GetValue's answer (followed: a change found),
//                                    one for a value no button has, one left unanswered
// Channel ch4's button reads "Channel 4".
class tst_ChannelState : public QObject
{
    Q_OBJECT

public:
    explicit tst_ChannelState(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

private slots:
    // Qt Test finds test functions among the private slots and pairs steps_data with steps by the
    // _data suffix, so renaming one without the other would leave steps without its rows.
    void steps_data();
    void steps();
    void boundedWaiting();
    void checkSaidOnce();
};

// Each row is replayed by steps() on a fresh ChannelState. The line column is a regular
// expression, not plain text: most patterns stop after "at " because the time that follows differs
// on each run, and a closing $ marks the rows where nothing more may be shown.
void tst_ChannelState::steps_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("warning");
    QTest::addColumn<QString>("pending");
    QTest::addColumn<QString>("unconfirmed");
    // Holds what the last step that reports back returned, which need not be the row's last step.
    // A row without such a step expects true, the value steps() starts from.
    QTest::addColumn<bool>("followed");

    // Stands for no channel in the pending and unconfirmed columns.
    const QString none;
    // The opening "echo:ch1", "ok" pair, used in many rows, gives the link one answered SetValue
    // before the click under test. Without it the state treats the selector as one that never
    // answers, and both timeouts and foreign changes come out differently.
    QTest::newRow("click confirmed by its answer")
        << QStringList { "ready", "echo:ch1", "ok", "click:ch2", "ok" } << "^ch2, set here at "
        << false << none << none << true;
    // The origin equals the node name given in steps(), so the text is "set here" and not "set by
    // tesvar". The next row's tesvar2 shows that the whole name has to match, not just its
    // beginning.
    QTest::newRow("click confirmed by its change")
        << QStringList { "ready", "echo:ch1", "ok", "click:ch2", "event:ch2:tesvar" }
        << "^ch2, set here at " << false << none << none << true;
    QTest::newRow("confirmed by another's change to the same channel")
        << QStringList { "ready", "click:ch2", "event:ch2:tesvar2" } << "^ch2, set by tesvar2 at "
        << false << none << none << true;
    QTest::newRow("pending until then")
        << QStringList { "ready", "echo:ch1", "ok", "click:ch2" }
        << "^ch2 pending: waiting for the selector$" << false << "ch2" << none << true;
    // Answers are matched to clicks in the order sent: the single "ok" belongs to ch2, so ch3 goes
    // on waiting. The next row adds the second "ok", which is the one for ch3.
    QTest::newRow("only the latest click's answer ends the wait")
        << QStringList { "ready", "click:ch2", "click:ch3", "ok" }
        << "^ch3 pending: waiting for the selector$" << false << "ch3" << none << true;
    QTest::newRow("the latest click's answer")
        << QStringList { "ready", "click:ch2", "click:ch3", "ok", "ok" } << "^ch3, set here at "
        << false << none << none << true;
    // The selector answers on this link, so an answer to ch2 is still to come and will supersede
    // the foreign ch1. value() returns false here, and the pending text stays.
    QTest::newRow("a change told before the click's answer is older: not followed")
        << QStringList { "ready", "echo:ch1", "ok", "click:ch2", "event:ch1:tesvar2" }
        << "^ch2 pending: waiting for the selector$" << false << "ch2" << none << false;
    QTest::newRow("after the answer, changes are followed")
        << QStringList { "ready", "echo:ch1", "ok", "click:ch2", "ok", "event:ch1:tesvar2" }
        << "^ch1, set by tesvar2 at " << false << none << none << true;
    // Same click and same foreign change as two rows above, but with no earlier answer on the
    // link. Waiting for one could mean ignoring changes for good, so value() returns true while
    // the line still shows the click as pending.
    QTest::newRow("a selector that never answered: every change followed")
        << QStringList { "ready", "click:ch2", "event:ch1:tesvar2" }
        << "^ch2 pending: waiting for the selector$" << false << "ch2" << none << true;
    QTest::newRow("refused") << QStringList { "ready", "echo:ch1", "ok", "click:ch2",
        "er:ch2 is off air" } << "^the selector refused ch2; the selector says: ch2 is off air$"
                             << true << none << none << true;
    // The answer to a GetValue adds the current channel below the refusal but does not remove it,
    // so the warning stays on. The two rows after this one show what does remove it: a change, or
    // a new click.
    QTest::newRow("refused, then the value asked again")
        << QStringList { "ready", "echo:ch1", "ok", "click:ch2", "er:off", "answer:ch1" }
        << "^the selector refused ch2; the selector says: off\nch1, from the selector at " << true
        << none << none << true;
    QTest::newRow("the refusal's note ends with a change") << QStringList {
        "ready", "echo:ch1", "ok", "click:ch2", "er:off", "answer:ch1", "event:ch3:x"
    } << "^ch3, set by x at " << false << none << none << true;
    QTest::newRow("the refusal's note ends with a click")
        << QStringList { "ready", "echo:ch1", "ok", "click:ch2", "er:off", "click:ch3" }
        << "^ch3 pending: waiting for the selector$" << false << "ch3" << none << true;
    QTest::newRow("not confirmed in time")
        << QStringList { "ready", "echo:ch1", "ok", "click:ch2", "timeout" }
        << "^the selector has not confirmed ch2$" << true << none << "ch2" << true;
    QTest::newRow("not confirmed, until a value arrives")
        << QStringList { "ready", "echo:ch1", "ok", "click:ch2", "timeout", "event:ch1:x" }
        << "^ch1, set by x at " << false << none << none << true;
    // Running out of time moves ch2 from pending to unconfirmed but does not forget the SetValue,
    // so an answer that comes later still finds its click and confirms it.
    QTest::newRow("not confirmed, until a late answer")
        << QStringList { "ready", "echo:ch1", "ok", "click:ch2", "timeout", "ok" }
        << "^ch2, set here at " << false << none << none << true;
    // An unconfirmed mark needs a selector known to answer on the current link. Otherwise the
    // timeout only ends the wait, and the line says "sent from here" with no warning. The next two
    // rows show that neither an answer from before a lost link nor an "ok" with nothing waiting
    // counts as such proof.
    QTest::newRow("no answer yet on this link: no mark")
        << QStringList { "ready", "click:ch2", "timeout" } << "^ch2, sent from here at " << false
        << none << none << true;
    QTest::newRow("answers on an earlier link do not count")
        << QStringList { "ready", "echo:ch1", "ok", "lost", "ready", "click:ch2", "timeout" }
        << "^ch2, sent from here at " << false << none << none << true;
    QTest::newRow("an answer to nothing sent")
        << QStringList { "ready", "ok", "click:ch2", "timeout" } << "^ch2, sent from here at "
        << false << none << none << true;
    QTest::newRow("a value without a button")
        << QStringList { "ready", "answer:ch1", "nobutton:xyz" }
        << "^the selector is on 'xyz', which has no button$" << true << none << none << false;
    QTest::newRow("the mark ends with a value with a button")
        << QStringList { "ready", "nobutton:xyz", "event:ch2:x" } << "^ch2, set by x at " << false
        << none << none << true;
    // The false in the last column comes from the nobutton step, since clicks and their answers do
    // not touch the followed result. The same holds for the next row.
    QTest::newRow("the mark ends with a confirmed click")
        << QStringList { "ready", "echo:ch1", "ok", "nobutton:xyz", "click:ch2", "ok" }
        << "^ch2, set here at " << false << none << none << false;
    QTest::newRow("the mark stays while the click waits")
        << QStringList { "ready", "echo:ch1", "ok", "nobutton:xyz", "click:ch2" }
        << "^the selector is on 'xyz', which has no button\nch2 pending: waiting for the "
           "selector$"
        << true << "ch2" << none << false;
    // The four backslashes in the pattern become two in the string and match one real backslash,
    // so the window must show the characters \x1b as text and not the escape byte itself. The
    // bracket is escaped once, for the regular expression only.
    QTest::newRow("outside text shown escaped")
        << QStringList { "ready", "nobutton:a\x1b[2J\u202e" }
        << "^the selector is on 'a\\\\x1b\\[2J\\\\u202e', which has no button$" << true << none
        << none << false;
    // Format characters show nothing: "ch1\u200b" would read as ch1, "tesvar\u200b2" as tesvar2.
    QTest::newRow("format characters in a value shown escaped")
        << QStringList { "ready", "nobutton:ch1\u200b" }
        << "^the selector is on 'ch1\\\\u200b', which has no button$" << true << none << none
        << false;
    QTest::newRow("format and tag characters in an origin shown escaped")
        << QStringList { "ready", "event:ch2:tesvar\u200b2\U000E0032" }
        << "^ch2, set by tesvar\\\\u200b2\\\\U000e0032 at " << false << none << none << true;
    // With the click's wait and the no-button mark both gone, the line falls back to ch1, the last
    // value that had a button.
    QTest::newRow("a lost link ends every wait and mark")
        << QStringList { "ready", "answer:ch1", "nobutton:xyz", "click:ch2", "lost" }
        << "^ch1, from the selector at " << false << none << none << false;
    QTest::newRow("a click not sent changes nothing known")
        << QStringList { "answer:ch1", "offline:ch2" } << "^ch1, from the selector at " << false
        << none << none << true;
    // A label that differs from its value is shown with the value in brackets, as in "Channel 4
    // (ch4)"; ch1, whose label is the same, appears once. The selector's own words are quoted
    // without replacing the ch4 in them.
    QTest::newRow("channels named by their labels")
        << QStringList { "ready", "click:ch4", "er:ch4 is not available", "answer:ch4" }
        << "^the selector refused Channel 4 \\(ch4\\); the selector says: ch4 is not "
           "available\nChannel 4 \\(ch4\\), from the selector at "
        << true << none << none << true;
    QTest::newRow("the selector gone: the value is the last known")
        << QStringList { "ready", "answer:ch1", "gone" }
        << "^the selector is not on the bus since \\d\\d:\\d\\d:\\d\\d\nlast known: ch1, "
           "from the selector at \\d\\d:\\d\\d:\\d\\d$"
        << true << none << none << true;
    // With the selector known to be away there is nothing to wait for: the click goes straight to
    // unconfirmed and pendingChannel() stays empty. The next row reaches the same end from a click
    // already waiting.
    QTest::newRow("gone: a click cannot be confirmed, at once")
        << QStringList { "ready", "answer:ch1", "gone", "click:ch2" }
        << "^the selector is not on the bus since \\d\\d:\\d\\d:\\d\\d\nch2 cannot be "
           "confirmed while the selector is away$"
        << true << none << "ch2" << true;
    QTest::newRow("gone: the click that waited cannot be confirmed")
        << QStringList { "ready", "answer:ch1", "click:ch2", "gone" }
        << "^the selector is not on the bus since .*\nch2 cannot be confirmed" << true << none
        << "ch2" << true;
    QTest::newRow("back: its answer is the value, live")
        << QStringList { "ready", "answer:ch1", "gone", "click:ch2", "gone", "answer:ch1" }
        << "^ch1, from the selector at \\d\\d:\\d\\d:\\d\\d$" << false << none << none << true;
    QTest::newRow("a new link forgets that it was gone")
        << QStringList { "ready", "answer:ch1", "gone", "lost" } << "^ch1, from the selector at "
        << false << none << none << true;
    QTest::newRow("a check finds another value")
        << QStringList { "ready", "answer:ch1", "check:ch4" }
        << "^Channel 4 \\(ch4\\), found by a check at \\d\\d:\\d\\d:\\d\\d$" << false << none
        << none << true;
    // A check that finds the known value must leave the line alone, or "set by tesvar2" would be
    // lost and replaced by a less telling "found by a check".
    QTest::newRow("a check finds the value shown: nothing new")
        << QStringList { "ready", "event:ch2:tesvar2", "check:ch2" } << "^ch2, set by tesvar2 at "
        << false << none << none << false;
    QTest::newRow("a check asked before a click was answered is older")
        << QStringList { "ready", "echo:ch1", "ok", "click:ch2", "check:ch1" }
        << "^ch2 pending: waiting for the selector$" << false << "ch2" << none << false;
    // Unlike a nobutton change, where value() returns false, a check that finds such a value
    // reports Changed, hence true in the last column.
    QTest::newRow("a check finds a value no button has")
        << QStringList { "ready", "answer:ch1", "checknb:zz" }
        << "^the selector is on 'zz', which has no button$" << true << none << none << true;
    QTest::newRow("a check unanswered: the value is unconfirmed")
        << QStringList { "ready", "answer:ch1", "late" }
        << "^unconfirmed: the selector has not answered since \\d\\d:\\d\\d:\\d\\d\nlast known: "
           "ch1, from the selector at "
        << true << none << none << true;
    QTest::newRow("its answer ends the mark")
        << QStringList { "ready", "answer:ch1", "late", "check:ch1" }
        << "^ch1, from the selector at \\d\\d:\\d\\d:\\d\\d$" << false << none << none << false;
    // The value is the one already known, so the check does not report Changed, yet it still has
    // to lift the "not on the bus" mark.
    QTest::newRow("a check after the selector left: back, live")
        << QStringList { "ready", "answer:ch1", "gone", "check:ch1" }
        << "^ch1, from the selector at \\d\\d:\\d\\d:\\d\\d$" << false << none << none << false;
    QTest::newRow("a change without origin")
        << QStringList { "ready", "event:ch2:" }
        << "^ch2, from the selector at \\d\\d:\\d\\d:\\d\\d$" << false << none << none << true;
}

// Replays one row's steps in order, then compares the whole visible state once at the end; a wrong
// state in between shows up only if it lasts or if a step checks its own result.
void tst_ChannelState::steps()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, line);
    QFETCH(bool, warning);
    QFETCH(QString, pending);
    QFETCH(QString, unconfirmed);
    QFETCH(bool, followed);

    ChannelState state;
    state.setNodeName(QStringLiteral("tesvar"));
    // ch2 and ch3 get no label here, so rows that use them expect the bare value in the text.
    state.setLabels({ { QStringLiteral("ch1"), QStringLiteral("ch1") },
        { QStringLiteral("ch4"), QStringLiteral("Channel 4") } });
    // No step waits for the clock but "timeout".
    state.setConfirmTimeoutMs(60000);
    bool lastFollowed = true;
    for (const QString &step : std::as_const(steps)) {
        // For "event:ch2:tesvar2" this gives event, ch2 and tesvar2. The er and nobutton steps
        // take everything after the first colon instead, so their text may itself contain colons.
        const QString op = step.section(QLatin1Char(':'), 0, 0);
        const QString arg = step.section(QLatin1Char(':'), 1, 1);
        const QString origin = step.section(QLatin1Char(':'), 2);
        // answered() returns true for a refusal and false for a confirmation, and must accept "
        // Ok:" with its leading space. The last two arguments of value() tell whether the value
        // has a button and whether it is a change rather than an answer.
        if (op == QLatin1String("ready"))
            state.linkReady();
        else if (op == QLatin1String("lost"))
            state.linkLost();
        else if (op == QLatin1String("click"))
            state.clicked(arg, true);
        else if (op == QLatin1String("offline"))
            state.clicked(arg, false);
        else if (op == QLatin1String("echo"))
            state.echoed(arg);
        else if (op == QLatin1String("ok"))
            QVERIFY(!state.answered(QStringLiteral(" Ok:")));
        else if (op == QLatin1String("er"))
            QVERIFY(state.answered(QStringLiteral("Er: ") + step.section(QLatin1Char(':'), 1)));
        else if (op == QLatin1String("answer"))
            lastFollowed = state.value(arg, QString(), true, false);
        else if (op == QLatin1String("event"))
            lastFollowed = state.value(arg, origin, true, true);
        else if (op == QLatin1String("nobutton"))
            lastFollowed = state.value(step.section(QLatin1Char(':'), 1), QString(), false, true);
        else if (op == QLatin1String("check"))
            lastFollowed = state.checked(arg, true) == ChannelState::Check::Changed;
        else if (op == QLatin1String("checknb"))
            lastFollowed = state.checked(arg, false) == ChannelState::Check::Changed;
        else if (op == QLatin1String("late"))
            state.checkUnanswered();
        else if (op == QLatin1String("gone"))
            state.selectorGone();
        else if (op == QLatin1String("timeout")) {
            // Without a click waiting, the wait below would succeed at once and the step would
            // test nothing.
            QVERIFY(!state.pendingChannel().isEmpty());
            // The new limit has to apply to the wait already running, which began with 60000 ms;
            // QTRY_VERIFY then runs the event loop so that it can expire. The 1 ms stays in force
            // for the rest of the row.
            state.setConfirmTimeoutMs(1);
            QTRY_VERIFY(state.pendingChannel().isEmpty());
        } else
            QFAIL(qPrintable(step));
    }
    QVERIFY2(matchesPattern(line, state.line()), qPrintable(state.line()));
    QCOMPARE(state.warning(), warning);
    QCOMPARE(state.pendingChannel(), pending);
    QCOMPARE(state.unconfirmedChannel(), unconfirmed);
    QCOMPARE(lastFollowed, followed);
}

// A selector that never answers: what waits for an answer stays bounded, and answers that
// come at last match the latest clicks.
void tst_ChannelState::boundedWaiting()
{
    ChannelState state;
    state.linkReady();
    // The event loop does not run between these clicks, so no confirmation timeout can interfere
    // with the count.
    for (int i = 0; i < ChannelState::maxOutstanding * 4; ++i)
        state.clicked(QStringLiteral("ch%1").arg(i % 3), true);
    QCOMPARE(state.waiting(), ChannelState::maxOutstanding);
    QSignalSpy changed(&state, &ChannelState::changed);
    // Only the last of these answers belongs to the latest click, so it is the one that ends the
    // pending state.
    for (int i = 0; i < ChannelState::maxOutstanding; ++i)
        QVERIFY(!state.answered(QStringLiteral("Ok:")));
    QCOMPARE(state.waiting(), 0);
    QVERIFY(state.pendingChannel().isEmpty());
    // The last click has i = 4 * maxOutstanding - 1, which gives ch0 only if maxOutstanding leaves
    // remainder 1 when divided by 3. With 16 it would be 63 % 3 = 0; with 8, 31 % 3 = 1 and so
    // ch1. Changing the constant may require changing this expectation.
    QVERIFY2(state.line().startsWith(QLatin1String("ch0, set here at ")), qPrintable(state.line()));
    state.linkLost();
    QCOMPARE(state.waiting(), 0);
}

// A check says a change once, in the log too, and says nothing for the value it had; an
// unanswered check is said once however many follow.
void tst_ChannelState::checkSaidOnce()
{
    ChannelState state;
    QSignalSpy log(&state, &ChannelState::logLine);
    QSignalSpy shown(&state, &ChannelState::changed);
    state.linkReady();
    state.value(QStringLiteral("ch1"), QString(), true, false);
    // Setting up the link and the first value may emit signals too; clearing both spies makes the
    // counts below cover the checks alone.
    log.clear();
    shown.clear();
    for (int i = 0; i < 3; ++i)
        QCOMPARE(state.checked(QStringLiteral("ch1"), true), ChannelState::Check::Same);
    QCOMPARE(log.count(), 0);
    QCOMPARE(shown.count(), 0);
    QCOMPARE(state.checked(QStringLiteral("ch2"), true), ChannelState::Check::Changed);
    // The first check made ch2 the known value, so the same answer again is no longer a change and
    // adds no log line.
    QCOMPARE(state.checked(QStringLiteral("ch2"), true), ChannelState::Check::Same);
    QCOMPARE(log.count(), 1);
    QVERIFY(log.at(0).at(0).toString().startsWith(QLatin1String("ch2, found by a check at ")));
    state.checkUnanswered();
    state.checkUnanswered();
    // One line for the change to ch2 and one for the two unanswered checks together.
    QCOMPARE(log.count(), 2);
    QVERIFY(state.checkLate());
    // An answer with the known value clears the late mark and the warning but still returns Same,
    // and the log stays at two lines: recovery is not logged.
    QCOMPARE(state.checked(QStringLiteral("ch2"), true), ChannelState::Check::Same);
    QVERIFY(!state.checkLate());
    QVERIFY(!state.warning());
    QCOMPARE(log.count(), 2);
}

// Runs without a GUI but still creates a QCoreApplication, whose event loop the timeout step
// depends on.
QTEST_GUILESS_MAIN(tst_ChannelState)
#include "tst_channelstate.moc"
