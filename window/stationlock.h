// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QList>
#include <QObject>
#include <QString>

class Cfg;
class Ch;
class InkIcon;
class LinkIndicator;
class QAbstractButton;
class QAction;
class QGridLayout;
class QIcon;
class QLabel;
class QToolButton;
class QWidget;
class WindowActions;

// A window locked against switching: it shows the selector's channel and follows it, and a
// click, a key or a shortcut on a channel sends nothing. A read-only station (--read-only,
// READ_ONLY 1) is locked for good; otherwise the Lock action (Ctrl+L) locks and unlocks, and
// the window keeps its state from one start to the next (lockedChanged, lockedKey). While locked
// the title, the indicator, the descriptions for assistive tools and a padlock with the word in the
// channel grid say so.
class StationLock : public QObject
{
    Q_OBJECT
public:
    // The key of the window's settings that holds the Lock action's state.
    static constexpr const char *lockedKey = "window/locked";

    // locked: the Lock action's state the last run left.
    StationLock(QWidget *window, bool readOnly, bool locked, WindowActions *actions,
        LinkIndicator *indicator, const QList<Ch *> &channels);

    bool isLocked() const;
    bool isReadOnly() const { return readOnly; }
    QAction *action() const { return lockA; }
    QToolButton *makeButton(QWidget *parent) const;
    // The channel grid, which gets a row with the padlock and the word while locked (made at
    // the first lock, so an unlocked grid holds only its buttons).
    void setGrid(QGridLayout *grid);

    // A channel built after the lock was made: its description says the lock as the others do.
    void addChannel(Ch *c);

    // Says at button, for a moment, and on the indicator, that label was not switched to.
    void refuse(QAbstractButton *button, const QString &label);

    // --read-only, or READ_ONLY other than 0 (1; any other value is warned of at load).
    static bool readOnlyWanted(const Cfg &c);
    static QIcon padlock(bool closed);

signals:
    // The Lock action was toggled (never on a read-only station).
    void lockedChanged(bool locked);

private:
    void show(bool locked);
    void makeGridMark();

    QWidget *window = nullptr;
    bool readOnly = false;
    WindowActions *actions = nullptr;
    LinkIndicator *indicator = nullptr;
    QList<Ch *> channels;
    QString description;
    // The last refusal told on the indicator, taken back when the lock goes.
    QString refusal;
    QAction *lockA = nullptr;
    // The lock button's padlock, made with the button.
    mutable InkIcon *lockInk = nullptr;
    QGridLayout *grid = nullptr;
    QWidget *gridMark = nullptr;
    QLabel *gridText = nullptr;
};
