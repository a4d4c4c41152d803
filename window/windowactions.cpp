// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "windowactions.h"

#include "ch.h"
#include "displaytext.h"
#include "linkstatelook.h"
#include "velm.h"
#include "velmlink.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QWidget>

WindowActions::WindowActions(QWidget *window, Velm *panel, const QList<Ch *> &channels)
    : QObject(window)
    , window(window)
    , panel(panel)
    , title(window->windowTitle())
{
    connectA = new QAction(this);
    connectA->setObjectName(QStringLiteral("connectA"));
    connectA->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    connect(connectA, &QAction::triggered, panel, &Velm::connectToVelm);
    window->addAction(connectA);

    quitA = new QAction(tr("&Quit"), this);
    quitA->setObjectName(QStringLiteral("quitA"));
    quitA->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    // Closing runs the window's own close, which ends the program.
    connect(quitA, &QAction::triggered, window, &QWidget::close);
    window->addAction(quitA);

    // Alt+1 ... Alt+9 click the first nine channels in the order of their CH lines.
    for (int i = 0; i < channels.size(); ++i) {
        Ch *c = channels.at(i);
        nameChannel(c);
        if (i >= shortcutChannels)
            continue;
        auto *a = new QAction(this);
        a->setObjectName(QStringLiteral("channelA%1").arg(i + 1));
        a->setShortcut(QKeySequence(Qt::ALT | (Qt::Key_1 + i)));
        QRadioButton *radio = &c->radio;
        connect(a, &QAction::triggered, radio, [radio] {
            radio->setFocus(Qt::ShortcutFocusReason);
            radio->click();
        });
        window->addAction(a);
    }

    addMnemonics();
    connect(panel->link(), &VelmLink::shownStateChanged, this, &WindowActions::follow);
    // The key file is read as an attempt begins and again when the server speaks: the title
    // follows what it gave, which comes with a reason.
    connect(panel->link(), &VelmLink::reasonChanged, this, [this] { follow(shown); });
    follow(panel->link()->shownState());
}

void WindowActions::nameChannel(Ch *c)
{
    c->radio.setAccessibleName(
        tr("%1, channel %2").arg(displayText(c->label()), displayText(c->ch)));
}

QToolButton *WindowActions::makeConnectButton(QWidget *parent) const
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QStringLiteral("connectTB"));
    b->setDefaultAction(connectA);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setFocusPolicy(Qt::StrongFocus);
    // One width whatever the state says, so the window keeps its size.
    int widest = 0;
    for (const QString &text : { tr("&Connect"), tr("&Reconnect"), tr("&Disconnect") })
        widest = qMax(widest, b->fontMetrics().horizontalAdvance(QString(text).remove('&')));
    b->setMinimumWidth(widest + 16);
    // The panel has a connect button of its own.
    if (auto *box = window->findChild<QCheckBox *>(QStringLiteral("ShowVELM"))) {
        b->setVisible(!box->isChecked());
        connect(box, &QCheckBox::toggled, b, [b](bool on) { b->setVisible(!on); });
    }
    return b;
}

QString WindowActions::titleFor(const QString &title, int state)
{
    if (state == VelmLink::Connected)
        return title;
    //: The window's title while the link is not connected: the title, then the state.
    const LinkStateLook *look = LinkStateLook::of(state);
    return look ? tr("%1 \u2014 %2").arg(title, look->word()) : title;
}

QString WindowActions::withMnemonic(const QString &text, QChar letter)
{
    if (text.isEmpty() || text.contains(QLatin1Char('&')))
        return text;
    const qsizetype at = text.indexOf(letter, 0, Qt::CaseInsensitive);
    if (at >= 0)
        return text.left(at) + QLatin1Char('&') + text.mid(at);
    return text + QStringLiteral("(&") + letter.toUpper() + QLatin1Char(')');
}

void WindowActions::follow(int state)
{
    // The state as last told: a reason may come in the middle of a change of state.
    shown = state;
    switch (state) {
    case VelmLink::Connected:
        connectA->setText(tr("&Disconnect"));
        break;
    case VelmLink::Connecting:
        //: Restarts an attempt that is under way.
        connectA->setText(tr("&Reconnect"));
        break;
    default:
        connectA->setText(tr("&Connect"));
        break;
    }
    connectA->setToolTip(tr("%1 (%2)").arg(QString(connectA->text()).remove(QLatin1Char('&')),
        connectA->shortcut().toString(QKeySequence::NativeText)));
    // An attempt that cannot succeed says so, not that it is connecting.
    const QString ahead = panel->link()->refusalAhead();
    const QString now = ahead.isEmpty() ? titleFor(title, state)
                                        : tr("%1 \u2014 %2").arg(title, displayText(ahead));
    //: The title of a window locked against switching.
    window->setWindowTitle(locked ? tr("%1 \u2014 locked").arg(now) : now);
}

void WindowActions::setLocked(bool on)
{
    locked = on;
    follow(shown);
}

// The window's check box and the panel's fields: a label's mnemonic moves the focus to its
// field.
void WindowActions::addMnemonics()
{
    if (auto *box = window->findChild<QCheckBox *>(QStringLiteral("ShowVELM")))
        box->setText(withMnemonic(box->text(), QLatin1Char('V')));
    if (QCheckBox *box = panel->showLogBox())
        box->setText(withMnemonic(box->text(), QLatin1Char('L')));
    const struct
    {
        const char *label;
        const char *field;
        char letter;
    } fields[] = {
        { "L01", "nameOnVelmLE", 'N' },
        { "L02", "keyFileLE", 'K' },
        { "L03", "hostLE", 'H' },
        { "L04", "portLE", 'P' },
    };
    for (const auto &f : fields) {
        auto *label = panel->findChild<QLabel *>(QLatin1String(f.label));
        auto *field = panel->findChild<QLineEdit *>(QLatin1String(f.field));
        if (!label || !field)
            continue;
        label->setText(withMnemonic(label->text(), QLatin1Char(f.letter)));
        label->setBuddy(field);
    }
}
