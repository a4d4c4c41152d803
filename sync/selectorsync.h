// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include "amsg.h"

#include <QList>
#include <QObject>
#include <QString>

class QTimer;
class ReconnectPolicy;
class VelmLink;

// The selector as every face of tesvar talks to it, over one link:
//
//   tesvar>chSelector GetValue            asked at each ready state, and again after _Gone
//   chSelector>tesvar @GetValue ch2       its value
//   tesvar>chSelector SetValue ch3        a switch
//   chSelector>tesvar @SetValue Ok:       its answers, one per SetValue and in order ...
//   chSelector>tesvar @SetValue Er: why   ... or a refusal
//   chSelector>tesvar _ChangedValue ch3 tesvar2   every change, with the node that made it
//   System>tesvar _Gone chSelector        the server has no such node
//
// A SetValue is confirmed by its own answer or by a change to its value, whichever comes
// first; refused by an answer "Er:". While the selector is away it is asked again after
// firstRetryMs, then twice as long each time up to maxRetryMs. No widgets: the window and
// tesvarctl use the same object.
//
// With a check period, a link that has been quiet (no line from the selector, no ask or switch
// sent) for that long asks GetValue again: a selector that restarted or moved without telling
// this node is seen within the period, and one that left is heard of through the server's
// _Gone. A quiet bus costs one GetValue and its answer a period, and no wake-up between.
class SelectorSync : public QObject
{
    Q_OBJECT
public:
    static constexpr int firstRetryMs = 1000;
    static constexpr int maxRetryMs = 30000;
    // Asks and SetValue lines waiting for their answers; a selector that never answers
    // leaves them all.
    static constexpr int maxOutstanding = 256;

    // selector: the node name, optionally with ".channel"; answers and changes come from its
    // node part.
    SelectorSync(VelmLink *link, const QString &selector, QObject *parent = nullptr);

    VelmLink *link() const { return velm; }
    const QString &selector() const { return address; }
    const QString &selectorNode() const { return node; }
    bool isConnected() const;

    // GetValue again (its answer is not the first of the link); false when not connected.
    bool askAgain();
    // SetValue value; false when not connected, and then nothing is sent or kept.
    bool setValue(const QString &value);
    // SetValue lines not yet confirmed or refused.
    int waiting() const { return int(sent.size()); }

    // How long the link stays quiet before the selector is asked again; 0 (the default):
    // never. While the selector is away it is asked at least this often.
    void setCheckPeriod(int ms);
    int checkPeriod() const { return periodMs; }
    // How long a check waits for its answer before checkUnanswered.
    void setCheckAnswerWait(int ms);

signals:
    // The link became ready and the GetValue went out.
    void ready();
    // The link is not ready (any state but Connected): nothing sent on it is answered.
    void linkLost();
    // The selector's value in answer to a GetValue; again: to one this object asked again
    // (askAgain, or while the selector was away), not to the ask of the ready state.
    void answered(const QString &value, bool again);
    // The selector's answer to a SetValue: value is the one sent, text what followed
    // "@SetValue" (for "Er: why" a refusal).
    void setAnswered(const QString &value, const QString &text);
    void confirmed(const QString &value);
    void refused(const QString &value, const QString &why);
    // A change the selector told; origin empty when it gave none.
    void changed(const QString &value, const QString &origin);
    // The server says the selector is not on the bus.
    void gone();
    // The selector's value in answer to a periodic check, never to be sent back. An answer
    // that comes after a SetValue sent since the check went out is older than that switch,
    // and is not told.
    void checked(const QString &value);
    // A check got no answer in time; whatever the selector answers next ends it.
    void checkUnanswered();

private:
    void linkReady();
    void stateChanged(int state);
    void takeAnswer(const AMsg &msg);
    void takeEvent(const AMsg &msg);
    void heard();
    // Something went to the selector or came from it: the quiet is counted from now.
    void active();
    void check();

    enum class Ask { Ready, Again, Check };
    struct Asked
    {
        Ask why = Ask::Ready;
        // SetValue lines sent on the link before it.
        quint64 setsBefore = 0;
    };

    struct Sent
    {
        QString value;
        bool settled = false;
    };

    VelmLink *velm = nullptr;
    QString address;
    QString node;
    ReconnectPolicy *retry = nullptr;
    // Each GetValue on this link not answered yet, oldest first.
    QList<Asked> asks;
    QList<Sent> sent;
    quint64 setsSent = 0;
    int periodMs = 0;
    QTimer *checkTimer = nullptr;
    QTimer *answerTimer = nullptr;
};
