// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "ctlcommand.h"

#include "ctlconfig.h"
#include "ctloptions.h"
#include "displaytext.h"
#include "linereader.h"
#include "selectorsync.h"
#include "stopsignal.h"
#include "tlsreason.h"
#include "velmlink.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <poll.h>
#include <sys/stat.h>

CtlCommand::CtlCommand(const CtlConfig &config, const CtlOptions &options, QObject *parent)
    : QObject(parent)
    , config(config)
    , options(options)
    , link(new VelmLink(this))
    , deadline(new QTimer(this))
    , closing(new QTimer(this))
{
    link->setNodeName(config.name);
    link->setKeyFile(config.keyFile);
    link->setEncoding(config.encoding);
    link->setTls(config.tls);
    // This node asks the others: answering their answers to Hello could go back and forth.
    link->setBuiltinsForAsksOnly(true);

    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, this, [this] {
        if (!ending)
            timedOut();
    });
    // A peer that never lets the close finish does not keep the program.
    closing->setSingleShot(true);
    closing->setInterval(VelmLink::disconnectGraceMs * 2);
    connect(closing, &QTimer::timeout, this, &CtlCommand::end);

    connect(link, &VelmLink::opened, this, [this] { open = true; });
    connect(link, &VelmLink::velmIsReady, this, &CtlCommand::onReady);
    connect(link, &VelmLink::velmIsNotReady, this, &CtlCommand::onNotReady);
    connect(link, &VelmLink::attemptFailed, this, [this] {
        // The link sets its reason after telling the failure.
        QTimer::singleShot(0, this, [this] {
            if (!ending)
                dropped(reasonText());
        });
    });
    connect(link, &VelmLink::anyAns, this, [this](const AMsg &msg) {
        if (!ending)
            answer(msg);
    });
    connect(link, &VelmLink::anyEvent, this, [this](const AMsg &msg) {
        if (ending)
            return;
        if (msg.fromNode == QLatin1String("System") && msg.cmd == QLatin1String("Gone"))
            gone(msg.firstParam);
        else
            event(msg);
    });
    connect(link, &VelmLink::retryDue, this,
        [this] { link->connectToHost(this->config.host, this->config.port); });

    // A reader of the pipe that has gone ends the run at once, not at the next line: a quiet
    // selector would otherwise keep it for ever. poll() tells it as an error on the pipe.
    struct stat st = {};
    if (::fstat(1, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))) {
        auto *readerGone = new QSocketNotifier(1, QSocketNotifier::Read, this);
        connect(readerGone, &QSocketNotifier::activated, this, [this, readerGone] {
            pollfd p = { 1, 0, 0 };
            if (::poll(&p, 1, 0) == 1 && (p.revents & (POLLERR | POLLHUP))) {
                readerGone->setEnabled(false);
                finish(ExitStatus::Done);
            } else if (p.revents == 0) {
                // Something to read on a socket given as the output: not ours to read.
                readerGone->setEnabled(false);
            }
        });
    }

    if (options.verbose) {
        const auto toErr = [this](const QString &line) { err.write(displayTextWhole(line)); };
        connect(link, &VelmLink::log, this, toErr);
        connect(link, &VelmLink::vlog, this, toErr);
        connect(link, &VelmLink::sentLog, this, toErr);
        link->setLogSendingMsg(true);
    }
}

CtlCommand::~CtlCommand() { link->disconnect(this); }

QString CtlCommand::timeStamp()
{
    // A flood of changes asks for the time 100,000 times a second: the local date, time and
    // offset are worked out once a second, the milliseconds added to them.
    static qint64 second = -1;
    static QString head;
    static QString offsetText;
    const qint64 ms = QDateTime::currentMSecsSinceEpoch();
    if (ms / 1000 != second) {
        second = ms / 1000;
        const QDateTime now = QDateTime::fromMSecsSinceEpoch(second * 1000);
        const int offset = now.offsetFromUtc();
        const int minutes = qAbs(offset) / 60;
        head = now.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss."));
        offsetText = (offset < 0 ? u'-' : u'+')
            + QStringLiteral("%1:%2")
                  .arg(minutes / 60, 2, 10, QLatin1Char('0'))
                  .arg(minutes % 60, 2, 10, QLatin1Char('0'));
    }
    return head + QStringLiteral("%1").arg(ms % 1000, 3, 10, QLatin1Char('0')) + offsetText;
}

void CtlCommand::start() { link->connectToHost(config.host, config.port); }

void CtlCommand::stopBySignal(int signal)
{
    finish(signal == SIGINT ? ExitStatus::Interrupted : ExitStatus::Terminated);
}

void CtlCommand::onReady()
{
    if (ending)
        return;
    open = true;
    ready();
    readyOnce = true;
}

void CtlCommand::onNotReady()
{
    open = false;
    if (ending) {
        QTimer::singleShot(0, this, &CtlCommand::end);
        return;
    }
    // The link gives the reason of the drop after telling it.
    QTimer::singleShot(0, this, [this] {
        if (!ending)
            dropped(reasonText());
    });
}

void CtlCommand::timedOut()
{
    if (link->isConnected()) {
        finish(ExitStatus::NoAnswer);
        return;
    }
    QString why = reasonText();
    // A TLS port waits for the node to speak first: the hint the window gives after 2 s.
    if (link->awaitingChallenge() && !link->isEncrypted())
        why = why.isEmpty() ? TlsReason::portMayExpectTls() : why + TlsReason::mayExpectTls();
    const QString within = QString::number(options.waitMs / 1000.0);
    say(why.isEmpty() ? tr("the bus was not reached within %1 s").arg(within)
                      : tr("the bus was not reached within %1 s: %2").arg(within, why));
    finish(ExitStatus::Unreachable);
}

void CtlCommand::dropped(const QString &reason)
{
    say(readyOnce ? tr("the connection to the bus ended: %1").arg(reason)
                  : tr("cannot reach the bus: %1").arg(reason));
    finish(ExitStatus::Unreachable);
}

void CtlCommand::finish(ExitStatus status)
{
    if (ending)
        return;
    ending = true;
    result = status;
    deadline->stop();
    if (!open) {
        link->abort();
        QTimer::singleShot(0, this, &CtlCommand::end);
        return;
    }
    // Lines still queued go out before the close.
    closing->start();
    link->disconnectFromHost();
}

void CtlCommand::end()
{
    if (ended)
        return;
    ended = true;
    closing->stop();
    emit finished(exitCode(result));
}

void CtlCommand::say(const QString &text)
{
    // Outside parts are shown already; the rule once more over the whole changes none of them.
    err.write(QStringLiteral("tesvarctl: ") + displayTextWhole(text));
}

bool CtlCommand::print(const QString &line)
{
    if (out.write(line))
        return true;
    // A closed pipe ends quietly; a stop signal says how it ended.
    if (StopSignal::requested())
        stopBySignal(StopSignal::number());
    else
        finish(ExitStatus::Done);
    return false;
}

void CtlCommand::startDeadline(int ms) { deadline->start(ms); }

void CtlCommand::stopDeadline() { deadline->stop(); }

bool CtlCommand::fits(const QString &to, const QString &message) const
{
    const QString line = config.name + u'>' + to + u' ' + message;
    // The bound is of the line without its line feed, which encodeLine() appends.
    return VelmLink::encodeLine(line, config.encoding).size() - 1 <= LineReader::maxLine;
}

QString CtlCommand::reasonText() const
{
    static const QRegularExpression time(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d "));
    QString text = link->reason();
    return text.remove(time);
}

bool CtlCommand::send(const QString &to, const QString &message)
{
    if (!link->isConnected())
        return false;
    link->sendCmd(QString(), to, message);
    return true;
}

SelectorSync *CtlCommand::useSelector()
{
    if (!sync)
        sync = new SelectorSync(link, config.selector, this);
    return sync;
}
