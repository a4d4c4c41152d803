// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QObject>
#include <QString>

#include <functional>

class Ch;
class ChannelState;
class Journal;
class LinkIndicator;
class QAbstractButton;
class QButtonGroup;
class SelectorSync;
class StationLock;
class SwitchConfirm;

// The one way from the channel buttons to SetValue. Every check of a button passes here:
// a click, Space, Enter, Alt+digit, an assistive tool's action, a button built late, and the
// checks the window makes itself to follow the selector or take its answer. The gate knows
// which of them come from the selector (followed, never sent back, except the answer of the
// ready state when the station may switch), and holds back a user's switch that the lock,
// a read-only station or the question before a switch stops. The arrow keys move the focus
// among the channels and switch nothing; Space or Enter switches the focused one.
class SwitchGate : public QObject
{
    Q_OBJECT
public:
    SwitchGate(SelectorSync *sync, ChannelState *state, QButtonGroup *group,
        std::function<Ch *()> checkedChannel, QObject *parent = nullptr);

    void setLock(StationLock *l) { lock = l; }
    void setConfirm(SwitchConfirm *c);
    void setJournal(Journal *j) { journal = j; }
    void setIndicator(LinkIndicator *i) { indicator = i; }
    // The channel of a value (built first when it is not yet), for the check a switch that was
    // not sent goes back to.
    void setChannelFinder(std::function<Ch *(const QString &)> f) { channelFor = std::move(f); }
    // A button of the group: its keys are the gate's.
    void addChannel(Ch *c);

    // The selector's value, to be checked at the end of this turn of the event loop (c null:
    // no button has it); the last one of the turn is checked, once.
    void followLater(Ch *c);
    void applyFollow();
    // The answer of the ready state: checked now, and sent back when the station may switch
    // to it without asking (not locked, not read-only, no question due).
    void takeAnswer(Ch *c);

    // Whether the station may send a switch from one channel to another without a question.
    bool maySwitch(const Ch *from, const Ch *to) const;

signals:
    // A check changed: the marks and the line under the buttons are shown anew.
    void shown();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // What the check now under way is, set only while the gate checks a button itself.
    enum class Making { Nothing, Follow, Answer, Confirmed };

    void toggled(const QString &ch, bool f);
    void check(Ch *c, Making how);
    void uncheckAll();
    // A user's switch the lock or the question stops: the check goes back, nothing is sent.
    bool hold(Ch *to);
    void send(const QString &ch, bool click);
    void backToKnown();
    bool moveFocus(QAbstractButton *from, int key);

    SelectorSync *sync = nullptr;
    ChannelState *state = nullptr;
    QButtonGroup *group = nullptr;
    std::function<Ch *()> checkedChannel;
    std::function<Ch *(const QString &)> channelFor;
    StationLock *lock = nullptr;
    SwitchConfirm *confirm = nullptr;
    Journal *journal = nullptr;
    LinkIndicator *indicator = nullptr;
    Making making = Making::Nothing;
    // The channel checked before the user's switch now under way, which a held switch puts
    // back.
    Ch *shownCh = nullptr;
    bool followQueued = false;
    Ch *followTarget = nullptr;
};
