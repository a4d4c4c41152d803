// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "velm.h"
#include "ui_velm.h"

#include "connectstat.h"
#include "displaytext.h"
#include "historyoffer.h"
#include "linkstatelook.h"
#include "logbook.h"
#include "logview.h"
#include "velmlink.h"

#include <QCheckBox>
#include <QEvent>
#include <QFontMetrics>
#include <QMetaMethod>
#include <QTime>

Velm::Velm(QWidget *parent)
    : QFrame(parent, Qt::WindowFlags())
    , ui(new Ui::Velm)
{
    sendLogColour = QColor(0, 200, 120);
    ui->setupUi(this);

    velmLink = new VelmLink(this);
    velmLink->setNodeName(ui->nameOnVelmLE->text());
    velmLink->setKeyFile(ui->keyFileLE->text());
    // The link reads the name and key file when it needs them, so edits apply at once.
    connect(ui->nameOnVelmLE, &QLineEdit::textChanged, velmLink, &VelmLink::setNodeName);
    connect(ui->keyFileLE, &QLineEdit::textChanged, velmLink, &VelmLink::setKeyFile);
    velmLink->setHost(ui->hostLE->text());
    velmLink->setPort(ui->portLE->text());
    connect(ui->hostLE, &QLineEdit::textChanged, velmLink, &VelmLink::setHost);
    connect(ui->portLE, &QLineEdit::textChanged, velmLink, &VelmLink::setPort);

    // A child, so it goes with the panel and nothing waits on the event loop to delete it.
    connectStat = new ConnectStat(this);
    connectStat->attach(ui->statusL, ui->connectB);
    // The label shows the reason as it was given: never as markup.
    ui->statusL->setTextFormat(Qt::PlainText);
    connectStat->setState(ConnectStat::Disconnected);
    connect(connectStat, &ConnectStat::askConnect, this, &Velm::connectToVelm);
    connect(connectStat, &ConnectStat::askDisconnect, this, &Velm::connectToVelm);

    connect(velmLink, &VelmLink::shownStateChanged, connectStat, &ConnectStat::setState);
    connect(velmLink, &VelmLink::velmIsReady, this, &Velm::velmIsReady);
    connect(velmLink, &VelmLink::velmIsNotReady, this, &Velm::disconnectedFromVelm);
    connect(velmLink, &VelmLink::anyAns, this, &Velm::anyAns);
    connect(velmLink, &VelmLink::anyEvent, this, &Velm::anyEvent);
    connect(velmLink, &VelmLink::anyAsk, this, &Velm::anyAsk);
    connect(velmLink, &VelmLink::log, this,
        [this](const QString &msg) { showLog(msg, QColor(0, 0, 0)); });
    connect(velmLink, &VelmLink::sentLog, this,
        [this](const QString &msg) { showLog(msg, sendLogColour); });
    connect(velmLink, &VelmLink::reasonChanged, this, &Velm::showReason);
    // Automatic attempts take the fields as they are then, like a click.
    connect(velmLink, &VelmLink::retryDue, this,
        [this] { velmLink->connectToHost(ui->hostLE->text(), ui->portLE->text()); });

    connect(ui->hostLE, &QLineEdit::editingFinished, this, &Velm::newHost);
    connect(ui->portLE, &QLineEdit::editingFinished, this, &Velm::newPort);
    historyOffer = new HistoryOffer(&history, ui->hostLE, ui->portLE, this);

    addLogRow();
    keepFieldsVisible();

    setBusy(false);
}

void Velm::addLogRow()
{
    showLogCB = new QCheckBox(tr("Show log"), this);
    showLogCB->setObjectName(QStringLiteral("showLogCB"));
    ui->gridLayout->addWidget(showLogCB, 3, 0, 1, 2);
    logBook = new LogBook(this);
    connect(velmLink, &VelmLink::log, logBook,
        [this](const QString &msg) { logBook->add(LogBook::Note, msg); });
    connect(velmLink, &VelmLink::sentLog, logBook,
        [this](const QString &msg) { logBook->add(LogBook::Sent, msg); });
    connect(velmLink, &VelmLink::shownStateChanged, this, &Velm::logState);
    // The log stamps each line with its own time.
    connect(velmLink, &VelmLink::reasonChanged, logBook,
        [this] { logBook->add(LogBook::State, velmLink->reasonText()); });
    connect(showLogCB, &QCheckBox::toggled, this, [this](bool on) {
        if (on && !logLines)
            createLogView();
        if (logLines)
            logLines->setVisible(on);
        // Received and sent lines go in only while the view is shown: keeping them costs
        // time on every line.
        if (on && logViewEcho.isEmpty()) {
            const auto received = [this](const QString &msg) {
                logBook->add(LogBook::Received, msg, velmLink->lineTime());
            };
            const auto sent = [this](const QString &msg) {
                logBook->add(LogBook::Sent, msg, velmLink->lineTime());
            };
            logViewEcho = { connect(velmLink, &VelmLink::vlog, logBook, received),
                connect(velmLink, &VelmLink::sendingAskToVelm, logBook, sent),
                connect(velmLink, &VelmLink::sendingAnsToVelm, logBook, sent),
                connect(velmLink, &VelmLink::sendingEventToVelm, logBook, sent) };
        } else if (!on) {
            for (const QMetaObject::Connection &c : std::as_const(logViewEcho))
                disconnect(c);
            logViewEcho.clear();
        }
    });
}

// Each change of state in the log, in the words of the state table.
void Velm::logState(int state)
{
    const LinkStateLook *look = LinkStateLook::of(state);
    if (!look || state == loggedState)
        return;
    loggedState = state;
    logBook->add(LogBook::State, look->word());
}

// A note of the window's (a value the selector pushed), in the log and to listeners.
void Velm::addNote(const QString &msg)
{
    logBook->add(LogBook::Note, msg);
    emit log(msg, QColor(0, 0, 0));
}

void Velm::createLogView()
{
    logLines = new LogView(this, logBook);
    logLines->setVisible(showLogCB->isChecked());
    ui->gridLayout->addWidget(logLines, 4, 0, 1, 5);
}

LogView *Velm::logView()
{
    if (!logLines)
        createLogView();
    return logLines;
}

// The fields show the longest usual values whole, and the status cells keep one width
// whatever the state says, so the window does not change its size with the state.
void Velm::keepFieldsVisible()
{
    const QFontMetrics fm(ui->hostLE->font());
    // Room for the line edit's frame and text margins.
    const int pad = 16;
    ui->hostLE->setMinimumWidth(fm.horizontalAdvance(QStringLiteral("255.255.255.255")) + pad);
    ui->portLE->setMinimumWidth(fm.horizontalAdvance(QStringLiteral("65535")) + pad);
    ui->nameOnVelmLE->setMinimumWidth(fm.horizontalAdvance(QStringLiteral("tesvar")) + pad);
    ui->keyFileLE->setMinimumWidth(fm.horizontalAdvance(QStringLiteral("tesvar.key")) + pad);

    // Measured on the texts alone: asking the widgets for their size would polish them with
    // every state's style sheet, which a hidden panel never needs.
    int label = 0;
    int button = 0;
    for (int s = 0; const LinkStateLook *look = LinkStateLook::of(s); ++s) {
        label = qMax(label, fm.horizontalAdvance(look->word()));
        button = qMax(button, fm.horizontalAdvance(look->buttonText()));
    }
    ui->statusL->setMinimumWidth(label + 2 * ui->statusL->frameWidth() + 8);
    ui->connectB->setMinimumWidth(button + 32);
}

void Velm::changeEvent(QEvent *event)
{
    QFrame::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && connectStat)
        connectStat->setState(connectStat->state);
}

Velm::~Velm()
{
    // Nothing the link reports from here on may call back into a half-destroyed panel;
    // the link itself goes with the panel and closes a confirmed connection.
    velmLink->disconnect(this);
    velmLink->disconnect(connectStat);
    delete ui;
}

QString Velm::host() const { return ui->hostLE->text(); }
void Velm::setHost(const QString &host) { ui->hostLE->setText(host); }
QString Velm::port() const { return ui->portLE->text(); }
void Velm::setPort(const QString &port) { ui->portLE->setText(port); }
QString Velm::nodeName() const { return ui->nameOnVelmLE->text(); }
void Velm::setNodeName(const QString &name) { ui->nameOnVelmLE->setText(name); }
QString Velm::keyFile() const { return ui->keyFileLE->text(); }
void Velm::setKeyFile(const QString &fileName) { ui->keyFileLE->setText(fileName); }

void Velm::connectedToVelm() { }

void Velm::disconnectedFromVelm() { emit velmIsNotReady(); }

void Velm::closeConnection() { velmLink->disconnectFromHost(); }

// The link reads its own socket; this slot has nothing left to do.
void Velm::receive() { }

void Velm::connectToVelm()
{
    if (velmLink->isConnected()) {
        // Connected stays until the socket reports the disconnection.
        closeConnection();
        return;
    }
    velmLink->connectToHost(ui->hostLE->text(), ui->portLE->text());
}

bool Velm::isConnected() { return velmLink->isConnected(); }

void Velm::setBusy(bool f) { velmLink->setBusy(f); }

bool Velm::busy() { return velmLink->busy(); }

void Velm::setLogSendingMsg(bool f) { velmLink->setLogSendingMsg(f); }

void Velm::sendOk(AMsg aMsg) { velmLink->sendOk(aMsg); }

void Velm::sendAns(AMsg aMsg, QString ans) { velmLink->sendAns(aMsg, ans); }

void Velm::sendEvent(QString fromCh, QString event) { velmLink->sendEvent(fromCh, event); }

void Velm::sendCmd(QString fromCh, QString to, QString cmd) { velmLink->sendCmd(fromCh, to, cmd); }

void Velm::sendCmdV(QString fromCh, QString to, QString cmd, QString val)
{
    velmLink->sendCmdV(fromCh, to, cmd, val);
}

// The signals of every line are passed on from the link only while someone listens to them
// here: the link makes the text of its received-line echo only when it is listened to, and on
// the answer path each forwarding costs a second emission. A forward is made when the first
// listener connects and dropped at the first line after the last one has gone. It is not dropped
// from disconnectNotify: that can run while a listener's destructor holds the lock that
// isSignalConnected takes.
void Velm::connectNotify(const QMetaMethod &signal)
{
    static const QMetaMethod heard[] = {
        QMetaMethod::fromSignal(&Velm::vlog),
        QMetaMethod::fromSignal(&Velm::sendingAnsToVelm),
        QMetaMethod::fromSignal(&Velm::sendingEventToVelm),
        QMetaMethod::fromSignal(&Velm::sendingAskToVelm),
    };
    if (signal == heard[0] && !forwards[0]) {
        forwards[0] = connect(velmLink, &VelmLink::vlog, this, [this](const QString &msg) {
            if (stillHeard(0, heard[0]))
                emit vlog(msg, QColor(0, 0, 0));
        });
    } else if (signal == heard[1] && !forwards[1]) {
        forwards[1]
            = connect(velmLink, &VelmLink::sendingAnsToVelm, this, [this](const QString &l) {
                  if (stillHeard(1, heard[1]))
                      emit sendingAnsToVelm(l);
              });
    } else if (signal == heard[2] && !forwards[2]) {
        forwards[2]
            = connect(velmLink, &VelmLink::sendingEventToVelm, this, [this](const QString &l) {
                  if (stillHeard(2, heard[2]))
                      emit sendingEventToVelm(l);
              });
    } else if (signal == heard[3] && !forwards[3]) {
        forwards[3]
            = connect(velmLink, &VelmLink::sendingAskToVelm, this, [this](const QString &l) {
                  if (stillHeard(3, heard[3]))
                      emit sendingAskToVelm(l);
              });
    }
}

bool Velm::stillHeard(int forward, QMetaMethod signal)
{
    if (isSignalConnected(signal))
        return true;
    disconnect(forwards[forward]);
    return false;
}

void Velm::showLog(const QString &msg, const QColor &c) { emit log(msg, c); }

void Velm::showReason(const QString &reason)
{
    // The latest reason with its time, so the tooltip never tells of an older state. A server's
    // refusal line is in it: shown as text, whatever it looks like.
    const QString security = velmLink->security();
    ui->statusL->setToolTip(
        plainToolTip(displayText(reason) + (security.isEmpty() ? QString() : u'\n' + security)));
}

void Velm::newHost()
{
    QString lastHost;
    QString lastPort;
    readHistory(lastHost, lastPort);
    const QString host = ui->hostLE->text();
    if (host != lastHost) {
        appendHistory(QStringLiteral("A: %1\n").arg(host));
        historyOffer->refresh();
    }
}

void Velm::newPort()
{
    QString lastHost;
    QString lastPort;
    readHistory(lastHost, lastPort);
    const QString port = ui->portLE->text();
    if (port != lastPort) {
        appendHistory(QStringLiteral("P: %1\n").arg(port));
        historyOffer->refresh();
    }
}

void Velm::readHistory(QString &address, QString &port) { history.read(address, port); }

void Velm::appendHistory(QString record) { history.append(record); }
