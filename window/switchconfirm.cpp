// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "switchconfirm.h"

#include "ch.h"
#include "displaytext.h"
#include "itemsplitter.h"

#include <QMessageBox>
#include <QPushButton>

// Sorts the configured entries into what to ask about when going to a channel and when leaving
// one, then puts the question in a message box that does not block. needs() decides from those
// lists, ask() opens the box, moved() keeps it in step with the selector, and finished() turns the
// answer into confirmed or cancelled. Source and target are held only while a question is pending.
// The closing flag marks a close made by the code itself, which emits neither signal.
SwitchConfirm::SwitchConfirm(QWidget *window, const QStringList &entries)
    : QObject(window)
    , window(window)
{
    for (const QString &entry : entries) {
        // Reset for each entry: "ch4 from ch5" asks on switching to ch4 and on leaving ch5, and
        // the next entry starts with targets again.
        bool from = false;
        QString rest = entry;
        while (!rest.trimmed().isEmpty()) {
            QString item;
            rest = takeItem(rest, item);
            if (item == QLatin1String("from")) {
                from = true;
                continue;
            }
            if (item == QLatin1String("all"))
                (from ? allFrom : allTo) = true;
            else
                (from ? fromValues : toValues).append(item);
        }
    }
}

bool SwitchConfirm::needs(const Ch *from, const Ch *to) const
{
    if (!to || from == to)
        return false;
    if (allTo || toValues.contains(to->ch))
        return true;
    // With nothing checked there is no channel to leave, so only the target rules above can ask.
    return from && (allFrom || fromValues.contains(from->ch));
}

// Value ch4 with label "On air" gives "On air (ch4)".
QString SwitchConfirm::named(const Ch *c)
{
    const QString value = displayText(c->ch);
    const QString label = displayText(c->label());
    if (label.isEmpty() || label == value)
        return value;
    // As the button reads first; the selector's value after it.
    //: A channel: its label, then its value.
    return tr("%1 (%2)").arg(label, value);
}

QString SwitchConfirm::questionText(const Ch *from, const Ch *to) const
{
    if (!from)
        return tr("Switch to %1?").arg(named(to));
    return tr("Switch from %1 to %2?").arg(named(from), named(to));
}

void SwitchConfirm::ask(Ch *from, Ch *to)
{
    if (box) {
        closing = true;
        box->done(QMessageBox::Cancel);
        closing = false;
    }
    // Set only after the old box is done, because its finished() clears both.
    source = from;
    target = to;
    box = new QMessageBox(QMessageBox::Question, tr("Switch channel"), questionText(from, to),
        QMessageBox::Yes | QMessageBox::Cancel, window);
    box->setObjectName(QStringLiteral("switchConfirmMB"));
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    // Enter and Escape both cancel; only an explicit Yes switches.
    box->setDefaultButton(QMessageBox::Cancel);
    box->setEscapeButton(QMessageBox::Cancel);
    if (QAbstractButton *yes = box->button(QMessageBox::Yes)) {
        yes->setObjectName(QStringLiteral("yesB"));
        // An auto-default Yes would become the default button on getting the focus, and Enter
        // would then switch.
        if (auto *push = qobject_cast<QPushButton *>(yes))
            push->setAutoDefault(false);
    }
    connect(box, &QMessageBox::finished, this, &SwitchConfirm::finished);
    box->open();
}

void SwitchConfirm::moved(Ch *now)
{
    if (!box || closing || !target)
        return;
    if (now == target) {
        // Already there: nothing to ask, nothing to send.
        closing = true;
        target = nullptr;
        box->done(QMessageBox::Cancel);
        closing = false;
        return;
    }
    source = now;
    box->setText(questionText(source, target));
}

void SwitchConfirm::finished(int result)
{
    // Cleared before emitting, so a receiver that leads back into moved() finds no question
    // pending.
    Ch *to = target;
    target = nullptr;
    source = nullptr;
    if (closing || !to)
        return;
    if (result == QMessageBox::Yes)
        emit confirmed(to);
    else
        emit cancelled(to);
}
