// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "historyoffer.h"

#include "history.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStringListModel>

// Puts a completer over each of two fields, fed from the history file, and opens the whole list on
// Down. refresh() swaps the strings inside the two models, so the completers stay in place. The
// history is read again at each refresh, so it must outlive this object.
HistoryOffer::HistoryOffer(
    const History *history, QLineEdit *host, QLineEdit *port, QObject *parent)
    : QObject(parent)
    , history(history)
    , hosts(new QStringListModel(this))
    , ports(new QStringListModel(this))
{
    makeCompleter(host, hosts);
    makeCompleter(port, ports);
    refresh();
}

QCompleter *HistoryOffer::makeCompleter(QLineEdit *field, QStringListModel *model)
{
    // The completer goes with its field, while the model belongs to this object.
    auto *completer = new QCompleter(model, field);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setFilterMode(Qt::MatchContains);
    // The model's order, newest first, is kept.
    completer->setModelSorting(QCompleter::UnsortedModel);
    field->setCompleter(completer);
    field->installEventFilter(this);
    return completer;
}

void HistoryOffer::refresh()
{
    const History::Offers offers = history->offers();
    hosts->setStringList(offers.hosts);
    ports->setStringList(offers.ports);
}

bool HistoryOffer::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Down) {
        auto *field = qobject_cast<QLineEdit *>(watched);
        QCompleter *completer = field ? field->completer() : nullptr;
        // model() is the full source list, so text that matches nothing does not keep the list
        // from opening. With the popup already open, Down passes through.
        if (completer && !completer->popup()->isVisible() && completer->model()->rowCount() > 0) {
            // An empty prefix matches every row, whatever the field holds.
            completer->setCompletionPrefix(QString());
            completer->complete();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
