// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include "channelplan.h"
#include "chs.h"
#include "windowsettings.h"

#include <QButtonGroup>
#include <QFrame>
#include <QSet>
#include <QString>

class ChannelGrid;
class ChannelState;
class Journal;
class Notifier;
class StationLock;
class SwitchConfirm;
class SwitchGate;
class LinkIndicator;
class QCheckBox;
class QCloseEvent;
class QGridLayout;
class QLabel;
class QTimer;
class SelectorSync;
class SettingsKeeper;
class WindowActions;
class Velm;
namespace Ui {
class Body;
}

// The main window: channel buttons kept in step with the selector node, and the bus panel.
class Body : public QFrame
{
    Q_OBJECT
public:
    // A window of the configuration's settings, keeping none of its own.
    explicit Body(QWidget *parent = nullptr);
    explicit Body(const WindowSettings &settings, QWidget *parent = nullptr);
    ~Body() override;

    WindowActions *actions() const { return windowActions; }
    StationLock *stationLock() const { return lock; }
    SwitchConfirm *switchConfirm() const { return confirm; }
    // Null when JOURNAL 0 turns it off.
    Journal *journal() const { return journalFile; }
    // Null when NOTIFY 0 turns them off.
    Notifier *notifier() const { return notifications; }
    // Opens the History window (Ctrl+H).
    void showHistory();

signals:
    void finishing();

private slots:
    void velmIsReady();
    void ansGetValue(const QString &value, bool again);
    void selectorChanged(const QString &value, const QString &origin);
    // The answer to a periodic check: followed when it differs from what is shown.
    void selectorChecked(const QString &value);

protected:
    void closeEvent(QCloseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void markLive(bool live);
    void showStartNotes(const QStringList &notes);
    // A button's mark and tooltip after what showChannel found.
    void decorate(Ch *c, const QString &line, const QString &pending, const QString &unconfirmed);
    // Checks the channel of a value the selector holds, without sending it back.
    void follow(const QString &value, const QString &origin, bool event);
    void showChannel();
    // showChannel, and the check of the last change followed, at the end of this turn of the
    // event loop, once however many changes came in it.
    void scheduleShow();
    Ch *checkedChannel() const;
    void addOwnActions();
    // A button just made: named, described and decorated as the others.
    void channelBuilt(Ch *c);
    // Grows the window when its lines need more height than it has: a window does not grow
    // on its own for lines that wrap.
    void holdLines();

    // The form, held by pointer so that users of the window never need its generated header,
    // and the parts of it the window works with.
    Ui::Body *ui = nullptr;
    QGridLayout *gridLayout = nullptr;
    QFrame *frame = nullptr;
    QCheckBox *ShowVELM = nullptr;
    Velm *s_ = nullptr;
    QGridLayout *ChangeBLayout = nullptr;

    const WindowSettings settings;
    QString selector;
    Chs chs;
    // The buttons, built into ChangeBLayout.
    ChannelGrid *channelGrid = nullptr;

    // After chs, so it goes first: a button leaving its group costs a search of the group.
    QButtonGroup group;
    LinkIndicator *indicator = nullptr;
    QLabel *noChannelsL = nullptr;
    ChannelState *channel = nullptr;
    QLabel *channelL = nullptr;
    // What start-up found wrong (configuration warnings, channels left out or sharing a
    // cell, the font): it stays, where the indicator's note gives way to the next reason.
    QLabel *startNotesL = nullptr;
    bool channelsLive = false;
    // The selector's protocol: GetValue at ready, its answers and changes, SetValue.
    SelectorSync *sync = nullptr;
    WindowActions *windowActions = nullptr;
    SettingsKeeper *settingsKeeper = nullptr;
    // Every check of a button, and every SetValue.
    SwitchGate *gate = nullptr;
    bool showQueued = false;
    // What showChannel last gave every button, and the buttons with a mark or a tooltip of
    // their own.
    bool tipsShown = false;
    bool tipsLive = false;
    QString tipsOff;
    QSet<Ch *> decorated;
    bool framedNoButton = false;
    StationLock *lock = nullptr;
    SwitchConfirm *confirm = nullptr;
    Journal *journalFile = nullptr;
    Notifier *notifications = nullptr;
    QWidget *historyWindow = nullptr;
};
