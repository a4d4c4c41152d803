// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QList>
#include <QObject>
#include <QString>

class Ch;
class QAction;
class QAbstractButton;
class QLabel;
class QToolButton;
class QWidget;
class Velm;

// What the window offers from the keyboard: connect or disconnect (Ctrl+R), quit (Ctrl+Q),
// the first nine channels (Alt+1 ... Alt+9), mnemonics on the window's own controls; and the
// title, which names the link's state while it is not connected, so a taskbar shows it.
class WindowActions : public QObject
{
    Q_OBJECT
public:
    WindowActions(QWidget *window, Velm *panel, const QList<Ch *> &channels);

    QAction *connectAction() const { return connectA; }
    QAction *quitAction() const { return quitA; }
    // A locked window says so in its title.
    void setLocked(bool on);
    // The name assistive tools read for a channel's button; for a channel built after the
    // window was made.
    static void nameChannel(Ch *c);
    // A button for the connect action, for the window's own row.
    QToolButton *makeConnectButton(QWidget *parent) const;

    // The title in state s: the window's own while connected, with the state otherwise.
    static QString titleFor(const QString &title, int state);
    // text with a mnemonic on letter: on its first occurrence, else "(&X)" after it, the way
    // texts without that letter (Japanese ones) carry theirs. Text with one already is kept.
    static QString withMnemonic(const QString &text, QChar letter);

    static constexpr int shortcutChannels = 9;

private:
    void follow(int state);
    void addMnemonics();

    QWidget *window = nullptr;
    Velm *panel = nullptr;
    QString title;
    bool locked = false;
    int shown = 0;
    QAction *connectA = nullptr;
    QAction *quitA = nullptr;
};
