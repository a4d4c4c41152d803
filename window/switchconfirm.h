// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class Ch;

class QWidget;

// Channels that ask before they are taken, from the CONFIRM_SWITCH entries: "all", or the
// values to ask for when switching to them, and after the word "from" the values to ask for
// when switching away from them (CONFIRM_SWITCH off ch4, CONFIRM_SWITCH from ch4). The
// question has Cancel as its default and escape button, so Enter and Escape cancel and only
// Yes switches; it follows the selector while it is open.
class SwitchConfirm : public QObject
{
    Q_OBJECT
public:
    SwitchConfirm(QWidget *window, const QStringList &entries);

    bool isOn() const { return allTo || allFrom || !toValues.isEmpty() || !fromValues.isEmpty(); }
    // Whether switching from from (none checked: nullptr) to to asks first.
    bool needs(const Ch *from, const Ch *to) const;

    // Opens the question, window-modal; it does not wait.
    void ask(Ch *from, Ch *to);
    // The channel checked now, after the selector moved: the question names it as where the
    // switch goes from, or closes, sending nothing, when the selector is on the target already.
    void moved(Ch *now);
    QMessageBox *question() const { return box; }
    // "ch4 (On air)": the value, and the label when it says something else.
    static QString named(const Ch *c);
    QString questionText(const Ch *from, const Ch *to) const;

signals:
    void confirmed(Ch *to);
    void cancelled(Ch *to);

private:
    void finished(int result);

    QWidget *window = nullptr;
    bool allTo = false;
    bool allFrom = false;
    QStringList toValues;
    QStringList fromValues;
    QPointer<QMessageBox> box;
    Ch *target = nullptr;
    Ch *source = nullptr;
    bool closing = false;
};
