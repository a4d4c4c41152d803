// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "body.h"
#include "ui_body.h"
#include "windowlog.h"

#include "cfg.h"
#include "ch.h"
#include "channelgrid.h"
#include "channelplan.h"
#include "channelstate.h"
#include "displaytext.h"
#include "filereason.h"
#include "firststeps.h"
#include "historywindow.h"
#include "inkicon.h"
#include "journal.h"
#include "linkindicator.h"
#include "linkstatelook.h"
#include "notifier.h"
#include "selectorsync.h"
#include "settingskeeper.h"
#include "stationlock.h"
#include "switchconfirm.h"
#include "switchgate.h"
#include "tlssettings.h"
#include "velm.h"
#include "velmlink.h"
#include "windowactions.h"

#include <QAction>
#include <QCloseEvent>
#include <QDebug>
#include <QFileInfo>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

// A terminal line per message, shown like any outside text: controls escaped, so a received
// line can neither break the line nor drive the terminal, and bounded in length.
static void toDebug(const QString &msg) { qCDebug(lcWire).noquote() << displayText(msg); }

namespace {
// A path shown in a wrapped line breaks after a "/", never inside a name: a zero-width space
// after each one lets the line break there.
QString breakablePath(const QString &path)
{
    QString shown = displayText(path);
    shown.replace(QLatin1Char('/'), QStringLiteral("/\u200b"));
    return shown;
}
}

Body::Body(QWidget *parent)
    : Body(WindowSettings::fromConfig(cfg), parent)
{
}

Body::Body(const WindowSettings &settings, QWidget *parent)
    : QFrame(parent)
    , ui(new Ui::Body)
    , settings(settings)
{
    ui->setupUi(this);
    gridLayout = ui->gridLayout;
    frame = ui->frame;
    ShowVELM = ui->ShowVELM;
    s_ = ui->s_;
    ChangeBLayout = ui->ChangeBLayout;

    QStringList notes;
    channelGrid = new ChannelGrid(this, gridLayout, ChangeBLayout, chs, group);
    connect(channelGrid, &ChannelGrid::built, this, &Body::channelBuilt);
    channelGrid->build(cfg.values(QStringLiteral("CH")), notes);

    s_->setVisible(ShowVELM->isChecked());
    connect(ShowVELM, &QCheckBox::toggled, s_, &QWidget::setVisible);

    // -v asks for the wire lines; QT_LOGGING_RULES can ask for them too.
    if (cfg.upKeys.contains(QStringLiteral("-V")))
        QLoggingCategory::setFilterRules(QStringLiteral("tesvar.wire.debug=true"));
    if (lcWire().isDebugEnabled()) {
        connect(s_, &Velm::log, this, &toDebug);
        connect(s_, &Velm::vlog, this, &toDebug);
    }

    const LinkSettings &link = settings.link;
    const QString &name = link.name;
    selector = link.selector;
    s_->setHost(link.host);
    s_->setPort(link.port);
    s_->setNodeName(name);
    s_->setKeyFile(link.keyFile);
    if (link.latin1)
        s_->link()->setEncoding(VelmLink::Encoding::Latin1);
    // Automatic reconnection is off unless the key gives a number of seconds.
    if (link.reconnectSeconds > 0)
        s_->link()->setReconnectDelay(link.reconnectSeconds);
    // TLS when VELM_TLS is 1; plain TCP when it is 0 or absent; no connection at all
    // otherwise.
    s_->link()->setTls(settings.tls);

    // Under the window's own rows: the link's state, shown whether or not the panel is.
    indicator = new LinkIndicator(s_->link(), selector, this);
    gridLayout->addWidget(indicator, 2, 0);
    connect(s_->link(), &VelmLink::stateChanged, this,
        [this](int state) { markLive(state == VelmLink::Connected); });

    // Under the link's line: the selector's channel, who set it and when, and what waits.
    channel = new ChannelState(this);
    channel->setObjectName(QStringLiteral("channelState"));
    channelL = new QLabel(this);
    channelL->setObjectName(QStringLiteral("channelL"));
    channelL->setTextFormat(Qt::PlainText);
    channelL->setWordWrap(true);
    gridLayout->addWidget(channelL, 3, 0);
    // A name that two buttons share is told by the name alone.
    QHash<QString, QString> labels;
    for (const ChannelPlan::Entry &e : channelGrid->entries()) {
        const auto at = labels.constFind(e.name);
        if (at == labels.constEnd())
            labels.insert(e.name, e.label);
        else if (*at != e.label)
            labels.insert(e.name, QString());
    }
    channel->setLabels(labels);
    // Shown at the end of the turn: a flood of changes is shown once, with the last.
    connect(channel, &ChannelState::changed, this, &Body::scheduleShow);
    connect(channel, &ChannelState::logLine, s_, &Velm::addNote);
    sync = new SelectorSync(s_->link(), selector, this);
    // Every SetValue of this window goes through the gate.
    gate = new SwitchGate(
        sync, channel, &group, [this] { return checkedChannel(); }, this);
    gate->setIndicator(indicator);
    gate->setChannelFinder([this](const QString &value) { return channelGrid->channelFor(value); });
    for (Ch *c : std::as_const(chs.chList))
        gate->addChannel(c);
    connect(gate, &SwitchGate::shown, this, [this] {
        showChannel();
        scheduleShow();
    });
    connect(sync, &SelectorSync::ready, this, &Body::velmIsReady);
    connect(sync, &SelectorSync::linkLost, channel, &ChannelState::linkLost);
    connect(sync, &SelectorSync::answered, this, &Body::ansGetValue);
    connect(sync, &SelectorSync::setAnswered, this, [this](const QString &, const QString &text) {
        // A refusal: the check is not the selector's value; ask for the real one.
        if (channel->answered(text))
            sync->askAgain();
    });
    connect(sync, &SelectorSync::changed, this, &Body::selectorChanged);
    connect(sync, &SelectorSync::gone, channel, &ChannelState::selectorGone);
    // While connected and idle the selector is asked again, so a value it changed without
    // telling this window (a restart, a change it told to others only) is seen in time.
    sync->setCheckPeriod(link.valueCheckMs);
    sync->setCheckAnswerWait(channel->confirmTimeoutMs());
    connect(sync, &SelectorSync::checked, this, &Body::selectorChecked);
    connect(sync, &SelectorSync::checkUnanswered, channel, &ChannelState::checkUnanswered);

    if (chs.chList.isEmpty()) {
        QString text;
        QString steps;
        // File names are outside text: shown plain, controls visible, bounded.
        const QString &file = settings.configFile;
        if (settings.configRead) {
            text = tr("No channels: %1 has no CH entries.").arg(breakablePath(file));
        } else if (!settings.configReason.isEmpty()) {
            text = tr("No channels: cannot read %1: %2.")
                       .arg(breakablePath(file),
                           FileReason::explain(
                               file, settings.configReason, FileReason::NamedBy::Option));
        } else if (!settings.configPlaces.isEmpty()) {
            QStringList places;
            for (const QString &place : settings.configPlaces)
                places.append(breakablePath(place));
            text = tr("No channels: no configuration file at %1.").arg(places.join(tr(" or ")));
            // Not given with -c: the places of a first start, the last the configuration's own.
            if (settings.configPlaces.size() > 1) {
                text += u'\n' + FirstSteps::note(link.host, link.port);
                steps = FirstSteps::commands(QFileInfo(settings.configPlaces.constLast()).path());
            }
        } else {
            text = tr("No channels: the configuration has no CH entries.");
        }
        noChannelsL = new QLabel(text, this);
        noChannelsL->setTextFormat(Qt::PlainText);
        noChannelsL->setObjectName(QStringLiteral("noChannelsL"));
        noChannelsL->setWordWrap(true);
        ChangeBLayout->addWidget(noChannelsL, 0, 0);
        if (!steps.isEmpty()) {
            // Shell lines: never broken, and they can be copied.
            auto *stepsL = new QLabel(steps, this);
            stepsL->setObjectName(QStringLiteral("firstStepsL"));
            stepsL->setTextFormat(Qt::PlainText);
            stepsL->setTextInteractionFlags(Qt::TextSelectableByMouse);
            ChangeBLayout->addWidget(stepsL, 1, 0);
        }
    }
    markLive(false);
    showChannel();

    // Two windows of two nodes are told apart in the task bar.
    if (name != QLatin1String("tesvar"))
        //: The window's title and the node name, when it is not the default one.
        setWindowTitle(tr("%1 (%2)").arg(windowTitle(), displayText(name, 64)));
    windowActions = new WindowActions(this, s_, chs.chList);
    ui->gridLayout_2->addWidget(windowActions->makeConnectButton(frame), 0, 2);
    // The one reader and writer of window.conf: what the parts keep is read before they are
    // made.
    if (!settings.settingsFile.isEmpty()) {
        settingsKeeper
            = new SettingsKeeper(settings.settingsFile, this, ShowVELM, s_->showLogBox());
        settingsKeeper->setNodeName(name);
        // Sizes are kept per grid: another configuration's grid starts at its own size.
        QStringList cells;
        for (const ChannelPlan::Entry &e : channelGrid->entries())
            cells << QStringLiteral("%1 %2 %3").arg(e.name).arg(e.column).arg(e.row);
        settingsKeeper->setGrid(SettingsKeeper::gridKey(cells));
        settingsKeeper->load();
    }
    addOwnActions();
    // The indicator is read out with its state and reason, the window with its state and
    // what happens next: both from the state the title and the button show.
    const auto tellState = [this] {
        indicator->setAccessibleName(indicator->plainText());
        // An attempt that cannot succeed is told with its why, the key file's path in it.
        const QString ahead = s_->link()->refusalAhead();
        const QString next = ahead.isEmpty() ? indicator->nextStep() : displayText(ahead);
        setAccessibleDescription(next.isEmpty() ? indicator->stateWord()
                                                : tr("%1: %2").arg(indicator->stateWord(), next));
    };
    connect(indicator, &LinkIndicator::changed, this, tellState);
    connect(indicator, &LinkIndicator::changed, this, &Body::holdLines, Qt::QueuedConnection);
    connect(s_->link(), &VelmLink::shownStateChanged, this, qOverload<>(&QWidget::update));
    // A link that failed waits for no button either.
    connect(s_->link(), &VelmLink::attemptFailed, channelGrid, &ChannelGrid::buildRest);
    connect(s_->link(), &VelmLink::velmIsNotReady, channelGrid, &ChannelGrid::buildRest);
    notes << settings.startNotes;
    tellState();
    showStartNotes(notes);

    channelGrid->scrollIfLarge();
    // Spare height goes under everything: a line that grows or shrinks moves no button.
    gridLayout->setRowStretch(5, 1);
    // The first size takes the whole of the wrapped lines (the no-channels line, the reason)
    // at the form's width.
    if (gridLayout->hasHeightForWidth())
        resize(width(), qMax(height(), gridLayout->totalHeightForWidth(width())));
    else
        resize(width(), qMax(height(), gridLayout->totalSizeHint().height()));

    if (settingsKeeper)
        settingsKeeper->restore();

    s_->connectToVelm();
    // What the configuration holds that tesvar cannot use, each named with its file and line.
    const QStringList &warnings = settings.configNotes;
    // After the attempt has begun: its first reason (a key file with no key) stays above.
    if (!notes.isEmpty() || !warnings.isEmpty())
        indicator->setNote((notes + warnings).join(QLatin1Char('\n')));
}

void Body::holdLines()
{
    const int need = gridLayout->hasHeightForWidth()
        ? gridLayout->totalMinimumHeightForWidth(width())
        : gridLayout->totalMinimumSize().height();
    if (need > height())
        resize(width(), need);
}

// The lock, the question before a switch, the journal and its History window.
void Body::addOwnActions()
{
    const bool wasLocked = settingsKeeper
        && settingsKeeper->kept(QLatin1String(StationLock::lockedKey), false).toBool();
    lock = new StationLock(
        this, StationLock::readOnlyWanted(cfg), wasLocked, windowActions, indicator, chs.chList);
    if (settingsKeeper)
        connect(lock, &StationLock::lockedChanged, settingsKeeper,
            [this](bool on) { settingsKeeper->keep(QLatin1String(StationLock::lockedKey), on); });
    ui->gridLayout_2->addWidget(lock->makeButton(frame), 0, 3);
    if (!chs.chList.isEmpty())
        lock->setGrid(ChangeBLayout);

    confirm = new SwitchConfirm(this, cfg.values(QStringLiteral("CONFIRM_SWITCH")));
    gate->setLock(lock);
    gate->setConfirm(confirm);

    if (cfg.value(QStringLiteral("JOURNAL"), QString()).trimmed() != QLatin1String("0")) {
        const QString node = s_->nodeName();
        journalFile = new Journal(Journal::fileFor(Journal::defaultDirectory(), node), node, this);
        connect(channel, &ChannelState::clickSettled, journalFile, &Journal::click);
        gate->setJournal(journalFile);
        connect(confirm, &SwitchConfirm::cancelled, journalFile,
            [this](Ch *to) { journalFile->click(to->ch, QStringLiteral("cancelled")); });
    }
    if (cfg.value(QStringLiteral("NOTIFY"), QString()).trimmed() != QLatin1String("0"))
        notifications = new Notifier(this, s_->link());

    auto *historyA = new QAction(HistoryWindow::icon(), tr("History"), this);
    historyA->setObjectName(QStringLiteral("historyA"));
    historyA->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    historyA->setToolTip(tr("What was switched, by whom and when (%1)")
                             .arg(historyA->shortcut().toString(QKeySequence::NativeText)));
    connect(historyA, &QAction::triggered, this, &Body::showHistory);
    addAction(historyA);
    auto *historyB = new QToolButton(frame);
    historyB->setObjectName(QStringLiteral("historyTB"));
    historyB->setDefaultAction(historyA);
    InkIcon::follow(historyB, InkIcon::Shape::Clock);
    historyB->setToolButtonStyle(Qt::ToolButtonIconOnly);
    historyB->setAccessibleName(tr("History"));
    historyB->setFocusPolicy(Qt::StrongFocus);
    historyB->setEnabled(journalFile != nullptr);
    historyA->setEnabled(journalFile != nullptr);
    ui->gridLayout_2->addWidget(historyB, 0, 4);
}

void Body::showHistory()
{
    if (!journalFile)
        return;
    if (!historyWindow)
        historyWindow = new HistoryWindow(journalFile, this);
    historyWindow->show();
    historyWindow->raise();
    historyWindow->activateWindow();
}

void Body::showStartNotes(const QStringList &notes)
{
    QStringList lines = notes + settings.configNotes;
    if (lines.isEmpty())
        return;
    // All of them in the log, as tesvar --check tells them.
    for (const QString &l : std::as_const(lines))
        s_->addNote(l);
    // A handful is told here; a file with many more is for tesvar --check.
    constexpr int shownNotes = 4;
    const qsizetype more = lines.size() - shownNotes;
    if (more > 0) {
        lines.resize(shownNotes);
        lines << tr("%n more: run tesvar --check", nullptr, int(more));
    }
    for (QString &l : lines)
        l = displayText(l);
    startNotesL = new QLabel(lines.join(QLatin1Char('\n')), this);
    startNotesL->setObjectName(QStringLiteral("startNotesL"));
    startNotesL->setTextFormat(Qt::PlainText);
    startNotesL->setWordWrap(true);
    QPalette pal = startNotesL->palette();
    pal.setColor(QPalette::WindowText, Ch::warningColour());
    startNotesL->setPalette(pal);
    gridLayout->addWidget(startNotesL, 4, 0);
}

Body::~Body()
{
    // A child leaving the middle of its parent's child list moves the rest of the list,
    // so the buttons, added after the form, would cost a move of every later button each.
    // With the form gone first, each button leaves from the front of the list.
    delete layout();
    delete frame;
    delete ui;
}

// While the link is not ready the buttons stay usable but say that they may not show the
// selector's value; the frame around them is painted by paintEvent.
void Body::markLive(bool live)
{
    // A link without the selector on it is no more live than no link.
    channelsLive = live && !channel->selectorAway();
    showChannel();
    // The frame's colour follows the link's state.
    update();
}

void Body::showChannel()
{
    const QString line = channel ? channel->line() : QString();
    const bool warn = channel && channel->warning();
    if (channelL) {
        channelL->setText(line);
        channelL->setVisible(!line.isEmpty());
        QPalette pal = channelL->palette();
        pal.setColor(QPalette::WindowText,
            warn ? Ch::warningColour() : palette().color(QPalette::WindowText));
        channelL->setPalette(pal);
    }
    const QString offTip = channel && channel->selectorAway() && s_->isConnected()
        ? tr("The selector is not on the bus: the value shown is the last known, and a click "
             "cannot be confirmed.")
        : tr("Not connected: the selector's value is unknown, and a click is not sent.");
    const QString pending = channel ? channel->pendingChannel() : QString();
    const QString unconfirmed = channel ? channel->unconfirmedChannel() : QString();
    // Only the buttons that carry or may take a mark or a tooltip are looked at, unless the
    // tooltip every button has changes with the link: with thousands of buttons a change
    // then costs what it costs with four.
    QList<Ch *> touched;
    const bool all = !tipsShown || tipsLive != channelsLive || tipsOff != offTip;
    if (all) {
        touched = chs.chList;
        decorated.clear();
    } else {
        QSet<Ch *> some = decorated;
        if (Ch *checked = checkedChannel())
            some.insert(checked);
        for (Ch *c : chs.named(pending))
            some.insert(c);
        for (Ch *c : chs.named(unconfirmed))
            some.insert(c);
        touched = some.values();
    }
    tipsShown = true;
    tipsLive = channelsLive;
    tipsOff = offTip;
    for (Ch *c : std::as_const(touched))
        decorate(c, line, pending, unconfirmed);
    // The frame around the grid tells these two; a repaint of the whole window for each
    // change would cost a paint of every button shown.
    const bool noButton = channel && channel->hasNoButton();
    if (all || noButton != framedNoButton)
        update();
    framedNoButton = noButton;
}

void Body::decorate(Ch *c, const QString &line, const QString &pending, const QString &unconfirmed)
{
    Ch::Mark mark = Ch::Mark::None;
    if (!pending.isNull() && c->ch == pending)
        mark = Ch::Mark::Pending;
    else if (!unconfirmed.isNull() && c->ch == unconfirmed)
        mark = Ch::Mark::Unconfirmed;
    c->setMark(mark);
    // The checked button and a marked one tell what the line under them says.
    QString tip;
    if (!channelsLive)
        tip = tipsOff;
    else if (!line.isEmpty() && (c->radio.isChecked() || mark != Ch::Mark::None))
        tip = plainToolTip(line);
    if (c->radio.toolTip() != tip)
        c->radio.setToolTip(tip);
    if (mark != Ch::Mark::None || (channelsLive && !tip.isEmpty()))
        decorated.insert(c);
    else
        decorated.remove(c);
}

void Body::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    if (chs.chList.isEmpty())
        return;
    const QRect grid
        = (channelGrid->area() ? channelGrid->area()->geometry() : ChangeBLayout->geometry())
              .adjusted(-3, -3, 2, 2);
    if (!channelsLive) {
        QPainter p(this);
        const LinkStateLook *look = LinkStateLook::of(s_->link()->shownState());
        QColor ink = look ? look->ink() : palette().color(QPalette::WindowText);
        // Connected, but the selector is away: not the colour of a good link.
        if (s_->isConnected())
            ink = Ch::warningColour();
        QPen pen(ink, 2, Qt::DashLine);
        p.setPen(pen);
        p.drawRect(grid);
    } else if (channel->hasNoButton()) {
        // The checked button is not the selector's value.
        QPainter p(this);
        p.setPen(QPen(Ch::warningColour(), 3));
        p.drawRect(grid);
    }
}

void Body::velmIsReady()
{
    channel->setNodeName(s_->nodeName());
    channel->linkReady();
    channelGrid->buildRest();
}

void Body::selectorChanged(const QString &value, const QString &origin)
{
    // Only the selector's own changes are followed, never echoed: two windows that echoed
    // each other's changes could swap values back and forth for ever.
    if (journalFile)
        journalFile->selectorValue(
            value, origin, !origin.isEmpty() && origin == s_->nodeName(), true);
    if (notifications)
        notifications->changedBy(value, origin);
    follow(value, origin, true);
}

void Body::selectorChecked(const QString &value)
{
    Ch *c = channelGrid->channelFor(value);
    if (channel->checked(value, c != nullptr) != ChannelState::Check::Changed)
        return;
    if (journalFile)
        journalFile->checkedValue(value);
    // Followed as a change is, never sent back: the value may be stale by the time an echo
    // reached the selector.
    gate->followLater(c);
    scheduleShow();
}

void Body::ansGetValue(const QString &value, bool again)
{
    if (journalFile)
        journalFile->selectorValue(value, QString(), false, false);
    // The answer to the ask of the ready state is echoed; the later ones (after a refusal,
    // after the selector was away) are followed.
    if (again) {
        follow(value, QString(), false);
        return;
    }
    Ch *c = channelGrid->channelFor(value);
    channel->value(value, QString(), c != nullptr, false);
    gate->takeAnswer(c);
}

void Body::follow(const QString &value, const QString &origin, bool event)
{
    // Of channels sharing the name, the one checked stays checked.
    Ch *c = channelGrid->channelFor(value);
    // Every change is recorded (and logged) as it comes; the buttons follow the last one at
    // the end of this turn of the event loop, so a flood costs one check, not one each.
    const bool followed = channel->value(value, origin, c != nullptr, event);
    if (!c || followed) {
        gate->followLater(c);
        scheduleShow();
    }
}

void Body::scheduleShow()
{
    if (showQueued)
        return;
    showQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            showQueued = false;
            gate->applyFollow();
            // A link without the selector on it is no more live than no link.
            channelsLive = s_->isConnected() && !channel->selectorAway();
            showChannel();
            holdLines();
        },
        Qt::QueuedConnection);
}

Ch *Body::checkedChannel() const { return channelGrid->checked(); }

void Body::channelBuilt(Ch *c)
{
    if (gate)
        gate->addChannel(c);
    // The first buttons are named, described and decorated with the window; later ones here.
    if (!windowActions)
        return;
    WindowActions::nameChannel(c);
    if (lock)
        lock->addChannel(c);
    if (tipsShown)
        decorate(c, channel->line(), channel->pendingChannel(), channel->unconfirmedChannel());
}

void Body::closeEvent(QCloseEvent *event)
{
    Q_UNUSED(event);
    channel->settleAll(QStringLiteral("the window was closed"));
    if (settingsKeeper)
        settingsKeeper->save();
    emit finishing();
}
