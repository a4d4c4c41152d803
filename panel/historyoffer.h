// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QObject>

class History;
class QCompleter;
class QLineEdit;
class QStringListModel;

// Offers the hosts and ports of the history file in the panel's fields, newest first: as
// completions while typing, and the whole list with the Down key.
class HistoryOffer : public QObject
{
    Q_OBJECT
public:
    HistoryOffer(const History *history, QLineEdit *host, QLineEdit *port, QObject *parent);

    // Reads the file again; called when a field has recorded a new value.
    void refresh();

    QStringListModel *hostModel() const { return hosts; }
    QStringListModel *portModel() const { return ports; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QCompleter *makeCompleter(QLineEdit *field, QStringListModel *model);

    const History *history = nullptr;
    QStringListModel *hosts = nullptr;
    QStringListModel *ports = nullptr;
};
