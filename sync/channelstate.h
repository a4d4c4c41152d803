// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTime>

class QTimer;

// What the window knows of the selector's channel: the value it shows and who set it
// when, the user's click that waits for the selector's confirmation, a click the selector
// refused or never confirmed, and a value that has no button. No widgets: the window shows
// line() under its buttons and marks the buttons from pendingChannel() and
// unconfirmedChannel().
//
// The selector answers each SetValue in order, "@SetValue Ok:" or "@SetValue Er: why",
// and tells each change as "_ChangedValue VALUE ORIGIN". A click is confirmed by the answer
// to its own SetValue or by a change to its channel. A selector that answers no SetValue
// at all must not make every click a warning: the unconfirmed mark is given only once the
// selector has answered something on this link.
class ChannelState : public QObject
{
    Q_OBJECT
public:
    static constexpr int defaultConfirmMs = 2000;
    // SetValue lines waiting for their answers; a selector that never answers leaves them all.
    static constexpr int maxOutstanding = 256;

    explicit ChannelState(QObject *parent = nullptr);

    // How long a click waits for its confirmation before it is marked.
    void setConfirmTimeoutMs(int ms);
    int confirmTimeoutMs() const;
    // This node's name, for "set here" when a change comes back with it as origin.
    void setNodeName(const QString &name) { nodeName = name; }
    // The buttons' labels by channel name, so that a note names a channel as its button does.
    void setLabels(const QHash<QString, QString> &byName) { labels = byName; }
    // A channel as the user sees it: "Label (name)", or the name alone when the label is it.
    QString named(const QString &ch) const;

    // A new link: nothing is known to be answered on it yet.
    void linkReady();
    // The link is gone: no answer can come for what was sent on it.
    void linkLost();
    // Every click still waiting is settled as unconfirmed, with why (the window closes).
    void settleAll(const QString &why);
    // The user checked ch. sent: its SetValue went out (the link was ready). A click that was
    // not sent changes nothing of the record: the window puts the check back.
    void clicked(const QString &ch, bool sent);
    // A SetValue that repeats the selector's own answer back to it: no click of the user's.
    void echoed(const QString &ch);
    // The selector's answer to the oldest SetValue still waiting: its text after "@SetValue".
    // Returns true when it was a refusal, after which the window asks for the value again.
    bool answered(const QString &text);
    // A value from the selector: an answer to GetValue (event false, no origin) or a change
    // it told (event true; origin empty when it gave none). hasButton: a channel has it.
    // Returns whether the window checks that channel: a change told while the latest click
    // waits for its answer is older than the click, when the selector answers in order.
    bool value(const QString &value, const QString &origin, bool hasButton, bool event);
    // What a periodic check of the selector's value found.
    enum class Check {
        Same, // what is shown: nothing to show or record anew
        Changed, // another value: the window follows it and records it once
        Held, // a click waits for its answer, which is newer than this
    };
    // The answer to a periodic GetValue (hasButton: a channel has it). Never echoed.
    Check checked(const QString &value, bool hasButton);
    // A periodic GetValue got no answer within the confirmation wait: the value shown is
    // unconfirmed until the selector answers anything.
    void checkUnanswered();
    bool checkLate() const { return lateSince.isValid(); }

    // The server says the selector is not on the bus: nothing sent to it is answered, the
    // value shown is only the last known, and a click cannot be confirmed until it is back.
    void selectorGone();
    // The selector answered or told a change: it is on the bus again.
    void selectorBack();
    bool selectorAway() const { return goneSince.isValid(); }

    // The line under the buttons, empty when nothing is known; warning() when it needs the
    // user's attention.
    QString line() const;
    bool warning() const;
    QString pendingChannel() const { return pending; }
    QString unconfirmedChannel() const { return unconfirmed; }
    // The selector's value when no channel has it; empty otherwise.
    bool hasNoButton() const { return noButton; }
    QString noButtonValue() const { return noButtonText; }
    bool selectorAnswers() const { return answeredOnLink; }
    // The selector's value as last heard from it (an answer, a change, a check, a click it
    // confirmed), kept through drops of the link; knowsValue() false before any.
    bool knowsValue() const { return known; }
    QString knownValue() const { return knownText; }
    // SetValue lines sent on this link and not answered yet.
    int waiting() const { return int(outstanding.size()); }

signals:
    void changed();
    // One line for the log view per change of the selector's value, with its origin.
    void logLine(const QString &text);
    // What became of a click that was sent, once: "confirmed", "refused" (with the selector's
    // text) or "unconfirmed" (no answer in time, or the link went first). at: when it was made.
    void clickSettled(
        const QString &ch, const QString &outcome, const QString &text, const QDateTime &at);

private:
    void confirmTimedOut();
    void setValueText(const QString &text);
    void heardValue(const QString &value);
    QString lateLine() const;
    QString noButtonLine(const QString &value) const;

    struct Sent
    {
        QString ch;
        bool click = false;
        QDateTime at = QDateTime();
        bool settled = false;
    };
    void settle(Sent &sent, const QString &outcome, const QString &text = QString());
    // The latest click on ch still waiting for its outcome.
    Sent *unsettledClick(const QString &ch);
    QList<Sent> outstanding;
    QTimer *confirmTimer = nullptr;
    QString nodeName;
    // The channel checked by the latest click or value.
    QString current;
    QString pending;
    QTime pendingSince;
    QString unconfirmed;
    QString valueText;
    QString refusal;
    bool noButton = false;
    QString noButtonText;
    bool answeredOnLink = false;
    QHash<QString, QString> labels;
    QTime goneSince;
    // Since when a check waits for its answer beyond the confirmation wait.
    QTime lateSince;
    bool known = false;
    QString knownText;
};
