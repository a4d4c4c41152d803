// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "velmlink.h"

#include "keyfile.h"
#include "linkreasons.h"
#include "reconnectpolicy.h"
#include "tlsreason.h"
#include "velmtransport.h"

#include <QFileInfo>
#include <QTcpSocket>
#include <QTimer>

/*
 * The key handshake, the server speaking first, one line each:
 *
 *   server: <n>                          any integer; selects key line n mod count
 *   node:   <name> <key>
 *   server: System><name> Ok:...         confirmed: the link is Connected
 *           System><name> Er: <why>      or anything else: refused, and the node hangs up
 *
 * The key file is read again at every challenge. A node with no key to send says nothing
 * and leaves the server to give up. handleLine() also hands the lines after it on.
 */

void VelmLink::handleLine(QString line)
{
    switch (phase) {
    case Phase::Ready:
        dispatch(std::move(line));
        return;
    case Phase::Opening:
    case Phase::AwaitingChallenge: {
        // Never a key before the transport is ready: for TLS, before the handshake is done
        // and the certificate accepted.
        if (!transport->isReady())
            return;
        const Turn turn(this);
        exchangeKey(line);
        // -> Connecting, also when no key could be sent.
        if (!turn.over()) {
            linkState = Connecting;
            emit stateChanged(Connecting);
        }
        if (!turn.over())
            tellShownState();
        return;
    }
    case Phase::AwaitingConfirmation:
    case Phase::Keyless:
        if (isConfirmation(line)) {
            confirm();
            return;
        }
        // Refused: hang up; whatever else arrived on this link is dropped.
        dropConnection();
        setPhase(Phase::Refused);
        {
            const Turn refusal(this);
            setReason(LinkReasons::refused(line, nodeName));
            if (!refusal.gone())
                closeGracefully();
        }
        return;
    case Phase::Refused:
        return; // the hang-up is under way
    case Phase::Closing:
        // The user's disconnect is on its way; a confirmed link answers until it is gone.
        if (linkState == Connected)
            dispatch(std::move(line));
        return;
    case Phase::Idle:
    case Phase::Restarting:
        return;
    }
}

void VelmLink::confirm()
{
    // Connecting -> Connected
    handshakeTimer->stop();
    retries->confirmed();
    setPhase(Phase::Ready);
    linkState = Connected;
    const Turn turn(this);
    emit stateChanged(Connected);
    if (turn.over())
        return;
    tellShownState();
    if (turn.over())
        return;
    const QString protection = transport->isSecure() ? TlsReason::encrypted(transport->protocol())
        : isLocal(lastHost)                          ? QString()
                                                     : TlsReason::notEncrypted();
    setReason(LinkReasons::connected(target, nodeName) + protection);
    if (turn.over())
        return;
    emit velmIsReady();
    if (!turn.over())
        emit log(QStringLiteral("Connected To Velm"));
}

bool VelmLink::loadKeys(qint64 select, KeyFile *keys)
{
    const QString path = QFileInfo(keyFileName).absoluteFilePath();
    const Turn turn(this);
    emit log(QStringLiteral("opening key file [%1]").arg(path));
    if (turn.gone())
        return false;

    if (keys->read(keyFileName, select))
        return true;
    const QString why = keys->reason();
    emit log(QStringLiteral("Can't open key file [%1]").arg(path));
    if (turn.gone())
        return false;
    // A FIFO, a device or a huge file is refused without being read; say which it was.
    if (QFileInfo::exists(keyFileName))
        emit log(QStringLiteral("key file skipped [%1]: %2").arg(path, why));
    if (turn.gone())
        return false;
    keyProblemText = QFileInfo::exists(keyFileName) ? LinkReasons::keyFileSkipped(path, why)
                                                    : LinkReasons::noKeyFile(path, why);
    // Told already when the attempt began, unless something else was said since.
    if (keyProblemText != lastReasonText)
        setReason(keyProblemText);
    return false;
}

QString VelmLink::keyFileProblem() const
{
    KeyFile keys;
    const QString path = QFileInfo(keyFileName).absoluteFilePath();
    if (!keys.read(keyFileName))
        return QFileInfo::exists(keyFileName) ? LinkReasons::keyFileSkipped(path, keys.reason())
                                              : LinkReasons::noKeyFile(path, keys.reason());
    return keys.count() == 0 ? LinkReasons::keyFileEmpty(path) : QString();
}

void VelmLink::exchangeKey(const QString &line)
{
    const Turn turn(this);
    bool ok = false;
    int n = line.trimmed().toInt(&ok, 10);
    if (!ok)
        n = 0;
    // Read at every attempt, keeping only the line this number selects (a negative number
    // selects one too).
    KeyFile keys;
    const bool opened = loadKeys(n, &keys);
    if (turn.over())
        return;
    if (keys.count() == 0) {
        // AwaitingChallenge -> Keyless
        setPhase(Phase::Keyless);
        emit log(QStringLiteral("I have no key to exchange with Velm."));
        if (opened)
            keyProblemText = LinkReasons::keyFileEmpty(QFileInfo(keyFileName).absoluteFilePath());
        if (!turn.over() && opened && keyProblemText != lastReasonText)
            setReason(keyProblemText);
        return;
    }
    keyProblemText.clear();

    const QString key = keys.key();
    const QString name = nodeName;

    const QByteArray keyLine = encodeLine(name + QLatin1Char(' ') + key, encoding);
    // A mask of one length for every key, so the log tells nothing of the key.
    emit log(QStringLiteral("sending key [%1][*****]").arg(name));
    if (turn.over())
        return;
    writeOut(keyLine);
    // AwaitingChallenge -> AwaitingConfirmation
    setPhase(Phase::AwaitingConfirmation);
    setReason(LinkReasons::keySent());
}

bool VelmLink::isConfirmation(const QString &line) const
{
    return line.startsWith(QStringLiteral("System>%1 Ok:").arg(nodeName));
}
