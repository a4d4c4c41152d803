// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

class Ch;

// All channels of the window; funnels every channel's change into one signal, and finds a
// channel by its name through a table, so a value costs the same with thousands of buttons.
class Chs : public QObject
{
    Q_OBJECT
public:
    explicit Chs(QObject *parent = nullptr);
    ~Chs() override;

    Chs *addCh(Ch *c);
    // The same channels in another order, which find and named follow: that of the
    // configuration, for channels added out of it.
    void setOrder(const QList<Ch *> &order);

    // The channel named ch: of channels sharing the name, the checked one, else the first;
    // nullptr when none has it.
    Ch *find(const QString &ch) const;
    // Every channel named ch, in the order they were added.
    QList<Ch *> named(const QString &ch) const { return byName.value(ch); }

    QList<Ch *> chList;

signals:
    void changed(QString ch, bool f);

private:
    QHash<QString, QList<Ch *>> byName;
};
