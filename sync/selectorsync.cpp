// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "selectorsync.h"

#include "channelstate.h"
#include "cmdtable.h"
#include "reconnectpolicy.h"
#include "velmlink.h"

#include <QTimer>

// Pairs one selector's answers with the GetValue and SetValue commands sent to it, and watches
// whether it still answers. Answers are matched by order: sending appends to asks or sent,
// takeAnswer takes the oldest entry, and a lost link or a departed selector empties both queues.
// While the selector is there, a periodic check asks for its value after a quiet period; once it
// has gone, the retry policy asks instead until something is heard from it.
SelectorSync::SelectorSync(VelmLink *link, const QString &selector, QObject *parent)
    : QObject(parent)
    , velm(link)
    , address(selector)
    , node(selector.section(QLatin1Char('.'), 0, 0))
    , retry(new ReconnectPolicy(this))
    , checkTimer(new QTimer(this))
    , answerTimer(new QTimer(this))
{
    checkTimer->setObjectName(QStringLiteral("valueCheck"));
    checkTimer->setSingleShot(true);
    connect(checkTimer, &QTimer::timeout, this, &SelectorSync::check);
    answerTimer->setSingleShot(true);
    answerTimer->setInterval(ChannelState::defaultConfirmMs);
    connect(answerTimer, &QTimer::timeout, this, &SelectorSync::checkUnanswered);
    retry->setObjectName(QStringLiteral("selectorRetry"));
    retry->setMaxDelay(maxRetryMs);
    retry->setFirstDelay(firstRetryMs);
    connect(retry, &ReconnectPolicy::due, this, &SelectorSync::askAgain);
    connect(velm, &VelmLink::velmIsReady, this, &SelectorSync::linkReady);
    connect(velm, &VelmLink::stateChanged, this, &SelectorSync::stateChanged);
    connect(velm, &VelmLink::anyAns, this, &SelectorSync::takeAnswer);
    connect(velm, &VelmLink::anyEvent, this, &SelectorSync::takeEvent);
}

bool SelectorSync::isConnected() const { return velm->isConnected(); }

void SelectorSync::setCheckPeriod(int ms)
{
    periodMs = qMax(ms, 0);
    checkTimer->setInterval(periodMs);
    // Away, the selector is asked no less often than it is checked while here.
    retry->setMaxDelay(periodMs > 0 ? qBound(firstRetryMs, periodMs, maxRetryMs) : maxRetryMs);
    if (periodMs == 0)
        checkTimer->stop();
    else if (velm->isConnected())
        checkTimer->start();
}

void SelectorSync::setCheckAnswerWait(int ms) { answerTimer->setInterval(qMax(ms, 0)); }

// Starting a running timer begins its period anew, so a check falls due only after a full quiet
// period: with 5000 ms, a SetValue sent 4000 ms in moves the check to 9000 ms.
void SelectorSync::active()
{
    if (periodMs > 0 && velm->isConnected())
        checkTimer->start();
}

void SelectorSync::check()
{
    // Away, the retries ask; the check comes back with the selector.
    if (!velm->isConnected() || retry->isPending())
        return;
    if (asks.size() < maxOutstanding)
        asks.append({ Ask::Check, setsSent });
    velm->sendCmd(QString(), address, QStringLiteral("GetValue"));
    // Left alone when already running, so the wait counts from the first unanswered check. With a
    // 1000 ms period and a 2000 ms wait, restarting it here would put the timeout off for ever.
    if (!answerTimer->isActive())
        answerTimer->start();
    active();
}

void SelectorSync::linkReady()
{
    // The queues and the counter start afresh before GetValue goes out, so that its answer meets
    // this entry and not one left from an earlier link.
    asks = { { Ask::Ready, 0 } };
    sent.clear();
    setsSent = 0;
    velm->sendCmd(QString(), address, QStringLiteral("GetValue"));
    active();
    emit ready();
}

void SelectorSync::stateChanged(int state)
{
    if (state == VelmLink::Connected)
        return;
    asks.clear();
    sent.clear();
    retry->cancel();
    retry->confirmed();
    checkTimer->stop();
    answerTimer->stop();
    emit linkLost();
}

bool SelectorSync::askAgain()
{
    if (!velm->isConnected())
        return false;
    if (asks.size() < maxOutstanding)
        asks.append({ Ask::Again, setsSent });
    velm->sendCmd(QString(), address, QStringLiteral("GetValue"));
    active();
    return true;
}

bool SelectorSync::setValue(const QString &value)
{
    if (!velm->isConnected())
        return false;
    if (sent.size() >= maxOutstanding)
        sent.removeFirst();
    sent.append({ value });
    // A check sent earlier now carries a lower count, so takeAnswer drops its answer: recorded at
    // 3, it no longer equals 4, and may tell the value from before this SetValue.
    ++setsSent;
    velm->sendCmd(QString(), address, QStringLiteral("SetValue %1").arg(value));
    active();
    return true;
}

void SelectorSync::takeAnswer(const AMsg &msg)
{
    if (msg.fromNode != node)
        return;
    heard();
    if (msg.id == CmdTable::GetValue) {
        const Asked asked = asks.isEmpty() ? Asked {} : asks.takeFirst();
        if (asked.why != Ask::Check)
            emit answered(msg.firstParam, asked.why == Ask::Again);
        else if (asked.setsBefore == setsSent)
            emit checked(msg.firstParam);
    } else if (msg.cmd == QLatin1String("SetValue")) {
        // An answer to nothing this link sent (or sent before the bound dropped it) is told
        // with no value, and confirms nothing.
        if (sent.isEmpty()) {
            emit setAnswered(QString(), msg.paramText);
            return;
        }
        const Sent s = sent.takeFirst();
        emit setAnswered(s.value, msg.paramText);
        // takeEvent has already emitted confirmed for this entry, so its answer is passed on
        // through setAnswered alone, even when it is a refusal.
        if (s.settled)
            return;
        const QStringView text = QStringView(msg.paramText).trimmed();
        if (text.startsWith(QLatin1String("Er:")))
            emit refused(s.value, text.sliced(3).trimmed().toString());
        else
            emit confirmed(s.value);
    }
}

void SelectorSync::takeEvent(const AMsg &msg)
{
    if (msg.cmd == QLatin1String("ChangedValue") && msg.fromNode == node) {
        heard();
        // The oldest SetValue of this value still waiting is taken.
        for (Sent &s : sent) {
            if (!s.settled && s.value == msg.firstParam) {
                // Marked and not removed, because its own answer is still to come and must find it
                // in its place in the queue. With A, B, A sent, a change to A settles just the
                // first A.
                s.settled = true;
                emit confirmed(s.value);
                break;
            }
        }
        emit changed(msg.firstParam, msg.params.value(1));
    } else if (msg.fromNode == QLatin1String("System") && msg.cmd == QLatin1String("Gone")
        && msg.firstParam == node) {
        // Nothing asked of it can be answered: the next answer is to a later ask.
        asks.clear();
        sent.clear();
        answerTimer->stop();
        emit gone();
        // Runs only when none is running: every _Gone after an ask doubles the wait.
        retry->schedule();
    }
}

// An answer to SetValue or a told change ends the retries and the wait of a check just as an
// answer to GetValue does.
void SelectorSync::heard()
{
    retry->cancel();
    retry->confirmed();
    answerTimer->stop();
    active();
}
