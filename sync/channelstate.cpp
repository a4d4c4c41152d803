// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "channelstate.h"

#include "displaytext.h"

#include <QTimer>

namespace {

QString now() { return QTime::currentTime().toString(QStringLiteral("HH:mm:ss")); }

}

ChannelState::ChannelState(QObject *parent)
    : QObject(parent)
    , confirmTimer(new QTimer(this))
{
    confirmTimer->setSingleShot(true);
    confirmTimer->setInterval(defaultConfirmMs);
    connect(confirmTimer, &QTimer::timeout, this, &ChannelState::confirmTimedOut);
}

void ChannelState::setConfirmTimeoutMs(int ms) { confirmTimer->setInterval(qMax(ms, 0)); }

int ChannelState::confirmTimeoutMs() const { return confirmTimer->interval(); }

void ChannelState::linkReady()
{
    outstanding.clear();
    answeredOnLink = false;
    lateSince = QTime();
}

void ChannelState::settleAll(const QString &why)
{
    for (Sent &sent : outstanding)
        settle(sent, QStringLiteral("unconfirmed"), why);
}

void ChannelState::linkLost()
{
    settleAll(QStringLiteral("the link was lost"));
    // What the selector holds is unknown until the next link asks; the record of who set
    // the last value known stays.
    outstanding.clear();
    answeredOnLink = false;
    confirmTimer->stop();
    pending.clear();
    unconfirmed.clear();
    refusal.clear();
    noButton = false;
    noButtonText.clear();
    goneSince = QTime();
    lateSince = QTime();
    emit changed();
}

void ChannelState::clicked(const QString &ch, bool sent)
{
    if (!sent) {
        // Nothing went out: what the selector holds, and what is known of it, stays.
        emit changed();
        return;
    }
    refusal.clear();
    unconfirmed.clear();
    if (selectorAway()) {
        // Sent, but nobody is there to take it.
        pending.clear();
        confirmTimer->stop();
        unconfirmed = ch;
        current = ch;
        emit clickSettled(ch, QStringLiteral("unconfirmed"),
            QStringLiteral("the selector is not on the bus"), QDateTime::currentDateTime());
        emit changed();
        return;
    }
    if (outstanding.size() >= maxOutstanding) {
        settle(outstanding.first(), QStringLiteral("unconfirmed"));
        outstanding.removeFirst();
    }
    outstanding.append({ ch, true, QDateTime::currentDateTime() });
    pending = ch;
    current = ch;
    pendingSince = QTime::currentTime();
    confirmTimer->start();
    emit changed();
}

void ChannelState::echoed(const QString &ch)
{
    if (outstanding.size() >= maxOutstanding) {
        settle(outstanding.first(), QStringLiteral("unconfirmed"));
        outstanding.removeFirst();
    }
    outstanding.append({ ch, false });
}

bool ChannelState::answered(const QString &answer)
{
    const QStringView text = QStringView(answer).trimmed();
    selectorBack();
    // An answer to nothing this link sent (or sent before the bound dropped it) tells
    // nothing about a click.
    if (outstanding.isEmpty())
        return false;
    Sent sent = outstanding.takeFirst();
    answeredOnLink = true;
    const bool refused = text.startsWith(QLatin1String("Er:"));
    if (refused)
        settle(sent, QStringLiteral("refused"), text.sliced(3).trimmed().toString());
    else
        settle(sent, QStringLiteral("confirmed"));
    // Only the answer to the latest click ends its wait: an earlier click's answer does not.
    const bool latestClick = sent.click && sent.ch == pending
        && std::none_of(outstanding.cbegin(), outstanding.cend(),
            [](const Sent &later) { return later.click; });
    if (refused) {
        //: The selector's own words follow "says:", in its language.
        refusal = tr("the selector refused %1; the selector says: %2")
                      .arg(named(sent.ch), displayText(text.sliced(3).trimmed()));
        if (latestClick) {
            pending.clear();
            confirmTimer->stop();
        }
        emit logLine(refusal);
        emit changed();
        return true;
    }
    if (latestClick) {
        pending.clear();
        confirmTimer->stop();
        noButton = false;
        noButtonText.clear();
        heardValue(sent.ch);
        // A change told before this answer is older than the click: the selector's change to
        // the clicked channel follows, and says who set it.
        if (current == sent.ch)
            setValueText(tr("%1, set here at %2").arg(named(sent.ch), now()));
        emit changed();
    } else if (sent.click && sent.ch == unconfirmed) {
        // Late, but the selector took it.
        heardValue(sent.ch);
        unconfirmed.clear();
        if (current == sent.ch)
            setValueText(tr("%1, set here at %2").arg(named(sent.ch), now()));
        emit changed();
    }
    return false;
}

bool ChannelState::value(const QString &value, const QString &origin, bool hasButton, bool event)
{
    heardValue(value);
    // The selector answers each SetValue before it tells a later change, so a change told
    // while the latest click is unanswered was made before the click took effect. One to the
    // clicked channel still confirms it, unless a click to another channel is yet to come
    // (A, B, A clicked: the first A's change is followed by B's).
    if (event && !pending.isEmpty() && answeredOnLink
        && std::any_of(outstanding.cbegin(), outstanding.cend(), [&](const Sent &sent) {
               return sent.click && (value != pending || sent.ch != pending);
           }))
        return false;
    const bool wasAway = selectorAway() || checkLate();
    goneSince = QTime();
    lateSince = QTime();
    // The same answer again while nothing waits: nothing to record, nothing to show anew.
    if (!event && !wasAway && hasButton && value == current && !valueText.isEmpty()
        && pending.isEmpty() && unconfirmed.isEmpty() && !noButton)
        return true;
    if (event)
        refusal.clear();
    unconfirmed.clear();
    if (!hasButton) {
        noButton = true;
        noButtonText = noButtonLine(value);
        emit logLine(noButtonText);
        emit changed();
        return false;
    }
    noButton = false;
    noButtonText.clear();
    current = value;
    if (value == pending) {
        // The selector holds the clicked channel: whoever's answer comes later, it is confirmed.
        if (Sent *sent = unsettledClick(value))
            settle(*sent, QStringLiteral("confirmed"));
        pending.clear();
        confirmTimer->stop();
        if (event)
            answeredOnLink = true;
    }
    QString text;
    if (origin.isEmpty())
        text = tr("%1, from the selector at %2").arg(named(value), now());
    else if (origin == nodeName)
        text = tr("%1, set here at %2").arg(named(value), now());
    else
        text = tr("%1, set by %2 at %3").arg(named(value), displayText(origin), now());
    setValueText(text);
    emit changed();
    return true;
}

ChannelState::Check ChannelState::checked(const QString &value, bool hasButton)
{
    heardValue(value);
    const bool wasMarked = selectorAway() || checkLate();
    goneSince = QTime();
    lateSince = QTime();
    // Asked before the click's SetValue was answered: older than the click.
    if (!pending.isEmpty()) {
        if (wasMarked)
            emit changed();
        return Check::Held;
    }
    const bool same = hasButton
        ? !noButton && value == current && !valueText.isEmpty() && unconfirmed.isEmpty()
        : noButton && noButtonText == noButtonLine(value);
    if (same) {
        if (wasMarked)
            emit changed();
        return Check::Same;
    }
    refusal.clear();
    unconfirmed.clear();
    if (!hasButton) {
        noButton = true;
        noButtonText = noButtonLine(value);
        emit logLine(noButtonText);
        emit changed();
        return Check::Changed;
    }
    noButton = false;
    noButtonText.clear();
    current = value;
    setValueText(tr("%1, found by a check at %2").arg(named(value), now()));
    emit changed();
    return Check::Changed;
}

void ChannelState::checkUnanswered()
{
    if (checkLate() || selectorAway())
        return;
    lateSince = QTime::currentTime();
    emit logLine(lateLine());
    emit changed();
}

QString ChannelState::lateLine() const
{
    return tr("unconfirmed: the selector has not answered since %1")
        .arg(lateSince.toString(QStringLiteral("HH:mm:ss")));
}

QString ChannelState::noButtonLine(const QString &value) const
{
    return tr("the selector is on '%1', which has no button").arg(displayText(value));
}

void ChannelState::heardValue(const QString &value)
{
    known = true;
    knownText = value;
}

void ChannelState::setValueText(const QString &text)
{
    // The answer to a click and the change the selector tells after it say the same: one line.
    if (text == valueText)
        return;
    valueText = text;
    emit logLine(text);
}

void ChannelState::confirmTimedOut()
{
    if (pending.isEmpty())
        return;
    if (Sent *sent = unsettledClick(pending))
        settle(*sent, QStringLiteral("unconfirmed"),
            answeredOnLink ? QString() : QStringLiteral("the selector answers no SetValue"));
    if (answeredOnLink) {
        unconfirmed = pending;
    } else if (current == pending) {
        // This selector may never answer a SetValue: the click stands as sent, unmarked.
        valueText = tr("%1, sent from here at %2")
                        .arg(named(pending), pendingSince.toString(QStringLiteral("HH:mm:ss")));
    }
    pending.clear();
    emit changed();
}

QString ChannelState::line() const
{
    // One thing per line: the most urgent first.
    QStringList parts;
    if (selectorAway())
        parts.append(tr("the selector is not on the bus since %1")
                         .arg(goneSince.toString(QStringLiteral("HH:mm:ss"))));
    if (noButton)
        parts.append(noButtonText);
    if (checkLate() && !selectorAway())
        parts.append(lateLine());
    if (!refusal.isEmpty())
        parts.append(refusal);
    if (!pending.isEmpty())
        parts.append(tr("%1 pending: waiting for the selector").arg(named(pending)));
    else if (!unconfirmed.isEmpty() && selectorAway())
        parts.append(
            tr("%1 cannot be confirmed while the selector is away").arg(named(unconfirmed)));
    else if (!unconfirmed.isEmpty())
        parts.append(tr("the selector has not confirmed %1").arg(named(unconfirmed)));
    else if (!valueText.isEmpty() && !noButton && (selectorAway() || checkLate()))
        parts.append(tr("last known: %1").arg(valueText));
    else if (!valueText.isEmpty() && !noButton)
        parts.append(valueText);
    return parts.join(QLatin1Char('\n'));
}

bool ChannelState::warning() const
{
    return selectorAway() || checkLate() || noButton || !refusal.isEmpty()
        || !unconfirmed.isEmpty();
}

QString ChannelState::named(const QString &ch) const
{
    const QString label = labels.value(ch);
    if (label.isEmpty() || label == ch)
        return displayText(ch);
    //: A channel: its button's label, then the name the selector knows it by.
    return tr("%1 (%2)").arg(displayText(label, 60), displayText(ch));
}

void ChannelState::selectorGone()
{
    // Nothing sent to it can be answered now.
    settleAll(QStringLiteral("the selector left the bus"));
    outstanding.clear();
    confirmTimer->stop();
    if (!pending.isEmpty()) {
        unconfirmed = pending;
        pending.clear();
    }
    lateSince = QTime();
    if (!selectorAway()) {
        goneSince = QTime::currentTime();
        emit logLine(tr("the selector is not on the bus since %1")
                         .arg(goneSince.toString(QStringLiteral("HH:mm:ss"))));
    }
    emit changed();
}

void ChannelState::selectorBack()
{
    if (!selectorAway() && !checkLate())
        return;
    goneSince = QTime();
    lateSince = QTime();
    emit changed();
}

void ChannelState::settle(Sent &sent, const QString &outcome, const QString &text)
{
    if (!sent.click || sent.settled)
        return;
    sent.settled = true;
    emit clickSettled(sent.ch, outcome, text, sent.at);
}

ChannelState::Sent *ChannelState::unsettledClick(const QString &ch)
{
    for (auto it = outstanding.rbegin(); it != outstanding.rend(); ++it) {
        if (it->click && !it->settled && it->ch == ch)
            return &*it;
    }
    return nullptr;
}
