// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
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

protected:
    // Tab into the channels lands on the checked one, as in any group of radio buttons, and
    // Tab from a channel leaves them; the arrow keys move among them.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Ch *checkedCh() const;
    bool isChannel(const QObject *o) const;

    QHash<QString, QList<Ch *>> byName;
    QSet<const QObject *> radios;
    // The channels' own focus was left by Tab (+1) or Backtab (-1), 0 otherwise.
    int leftByTab = 0;
    // The focus is being moved on by this filter itself.
    bool redirecting = false;
};
