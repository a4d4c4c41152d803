// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "velmlink.h"

#include "linkreasons.h"
#include "linksettings.h"
#include "reconnectpolicy.h"
#include "tlsreason.h"
#include "velmtransport.h"

#include <QHostAddress>
#include <QMetaMethod>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTime>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>
#include <utility>

/*
 * Wire protocol with the Velm server, one text line per message, '\n' terminated.
 *
 *   server: <n>                          any integer; selects key line n mod count
 *   node:   <name> <key>
 *   server: System><name> Ok:...         anything else and the node hangs up
 *   then, both ways:
 *           <from>[.<ch>]><to>[.<ch>] <word> [params...]
 *   where <word> is a command (ask), "@"+command (answer) or "_"+event; events go to System.
 *
 * Lines are UTF-8 both ways. With the Latin-1 encoding chosen, a sent line whose characters
 * all fit is written as Latin-1 instead, and a received line that is not UTF-8 is read as
 * Latin-1, for peers that still use it.
 *
 * This file holds the link's phases: attempts, drops, retries and the user's disconnect.
 * The handshake is in velmlinkhandshake.cpp, the lines after it in velmlinklines.cpp, the
 * built-in answers in BuiltinAnswers and the reasons' texts in LinkReasons.
 */

static_assert(VelmLink::Disconnected == 0 && VelmLink::Connecting == 1 && VelmLink::Connected == 2,
    "the states reach listeners of stateChanged as these numbers");

namespace {

// The socket's own buffer: while the reader is held the kernel keeps the rest, so the
// peer feels the back-pressure.
constexpr qint64 socketReadBuffer = 256 * 1024;

} // namespace

VelmLink::VelmLink(QObject *parent)
    : QObject(parent)
    , transport(new VelmTransport(this))
    , busSocket(transport->socket())
    , reader(busSocket)
    , retries(new ReconnectPolicy(this))
{
    watchSocket();
    connect(transport, &VelmTransport::ready, this, &VelmLink::transportReady);
    connect(transport, &VelmTransport::failed, this, &VelmLink::transportFailed);
    // TLS turned on or off: the next attempt has a socket of the other kind.
    connect(transport, &VelmTransport::socketReplaced, this, [this] {
        busSocket = transport->socket();
        reader = LineReader(busSocket);
        watchSocket();
    });

    graceTimer = new QTimer(this);
    graceTimer->setSingleShot(true);
    graceTimer->setInterval(disconnectGraceMs);
    // A peer that never reads would keep a graceful close waiting for ever.
    connect(graceTimer, &QTimer::timeout, this, [this] {
        if (busSocket->state() != QAbstractSocket::UnconnectedState)
            busSocket->abort();
    });

    handshakeTimer = new QTimer(this);
    handshakeTimer->setSingleShot(true);
    handshakeTimer->setInterval(defaultHandshakeTimeoutMs);
    connect(handshakeTimer, &QTimer::timeout, this, &VelmLink::handshakeTimedOut);

    connect(retries, &ReconnectPolicy::countdown, this, &VelmLink::reconnectCountdown);
    connect(retries, &ReconnectPolicy::due, this, &VelmLink::retry);
}

VelmLink::~VelmLink()
{
    // A listener may delete the link from inside one of the socket's own signals, or the
    // transport's, where neither may be deleted.
    const bool inSocketSignal = sender() == busSocket || sender() == transport;
    // Nothing the socket reports from here on may call back into a half-destroyed link.
    busSocket->disconnect(this);
    transport->disconnect(this);
    if (linkState == Connected) {
        // Lines written in this event-loop turn are still in the socket's buffer.
        flushAnswers();
        busSocket->flush();
        busSocket->close();
    }
    endOutput();
    // Otherwise the transport and its socket are children and go with the link.
    if (inSocketSignal) {
        transport->setParent(nullptr);
        transport->deleteLater();
    }
}

void VelmLink::watchSocket()
{
    busSocket->setReadBufferSize(socketReadBuffer);
    connect(busSocket, &QTcpSocket::disconnected, this, &VelmLink::disconnected);
    connect(busSocket, &QTcpSocket::readyRead, this, &VelmLink::receive);
    connect(busSocket, &QTcpSocket::bytesWritten, this, &VelmLink::resumeIfDrained);
    connect(busSocket, &QTcpSocket::errorOccurred, this, &VelmLink::attemptFailedNow);
}

int VelmLink::portNumber(const QString &portText) { return LinkSettings::portNumber(portText); }

void VelmLink::setReconnectDelay(int seconds)
{
    retries->setFirstDelay(qBound(0, seconds, maxReconnectDelay) * 1000);
    if (!retries->isEnabled())
        handshakeTimer->stop();
}

int VelmLink::reconnectDelay() const { return retries->firstDelay() / 1000; }

void VelmLink::setHandshakeTimeout(int ms) { handshakeTimer->setInterval(qMax(1, ms)); }

int VelmLink::handshakeTimeout() const { return handshakeTimer->interval(); }

void VelmLink::setTls(const TlsSettings &settings) { transport->setTls(settings); }

const TlsSettings &VelmLink::tls() const { return transport->tlsSettings(); }

bool VelmLink::isEncrypted() const { return transport->isSecure(); }

QString VelmLink::security() const { return transport->security(); }

bool VelmLink::isLocal(const QString &host)
{
    const QString h = host.trimmed();
    if (h.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0
        || h.endsWith(QLatin1String(".localhost"), Qt::CaseInsensitive))
        return true;
    const QHostAddress address(h);
    return !address.isNull() && address.isLoopback();
}

bool VelmLink::keySent() const
{
    return phase == Phase::AwaitingConfirmation || phase == Phase::Refused || phase == Phase::Ready;
}

QString VelmLink::reason() const { return lastReason; }

void VelmLink::setReason(const QString &text)
{
    lastReasonText = text;
    lastReason
        = QTime::currentTime().toString(QStringLiteral("HH:mm:ss")) + QLatin1Char(' ') + text;
    emit reasonChanged(lastReason);
}

void VelmLink::setPhase(Phase p) { phase = p; }

QString VelmLink::refusalAhead() const
{
    switch (phase) {
    case Phase::Opening:
    case Phase::AwaitingChallenge:
    case Phase::Keyless:
        return keyProblemText;
    default:
        return QString();
    }
}

void VelmLink::tellShownState()
{
    const State shown = shownState();
    if (shown == lastShown)
        return;
    lastShown = shown;
    emit shownStateChanged(shown);
}

void VelmLink::scheduleRetry() { retries->schedule(); }

void VelmLink::retry()
{
    if (isSignalConnected(QMetaMethod::fromSignal(&VelmLink::retryDue)))
        emit retryDue();
    else
        connectToHost(lastHost, lastPortText);
}

void VelmLink::dropConnection()
{
    ++connection;
    reader.clear();
    answers.clear();
    endOutput();
    tooLongLogged = false;
    closedHere.clear();
}

void VelmLink::setHost(const QString &host)
{
    if (host == lastHost)
        return;
    lastHost = host;
    emit hostChanged(lastHost);
}

void VelmLink::setPort(const QString &portText)
{
    if (portText == lastPortText)
        return;
    lastPortText = portText;
    emit portChanged(lastPortText);
}

void VelmLink::connectToHost(const QString &host, const QString &portText)
{
    const Turn turn(this);
    graceTimer->stop();
    // One attempt at a time: a wait for an automatic one ends here.
    retries->cancel();
    if (turn.gone())
        return;
    // Drops an open connection at once; disconnected() runs inside abort().
    setPhase(Phase::Restarting);
    busSocket->abort();
    if (turn.gone())
        return;
    dropConnection();
    setHost(host);
    setPort(portText);
    if (turn.gone())
        return;

    const int port = portNumber(portText);
    if (port < 0) {
        setPhase(Phase::Idle);
        emit log(QStringLiteral("Invalid port [%1]").arg(portText));
        // An integer too large for int is out of range as well.
        static const QRegularExpression integer(QStringLiteral("^\\s*[+-]?[0-9]+\\s*$"));
        if (!turn.gone())
            setReason(integer.match(portText).hasMatch() ? LinkReasons::portOutOfRange(portText)
                                                         : LinkReasons::portNotNumber(portText));
        return;
    }
    target = host + QLatin1Char(':') + QString::number(port);
    // Idle -> Opening
    setPhase(Phase::Opening);
    toldFailure.clear();
    // A key file that can give no key is told now, not once the server has spoken: a server
    // that is slow to speak, or not there, would hide it for as long. The attempt is still
    // made: the file may come before the server speaks.
    keyProblemText = keyFileProblem();
    if (!keyProblemText.isEmpty()) {
        const Turn told(this);
        setReason(keyProblemText);
        // A listener that started another attempt, or dropped this one, has the link.
        if (told.over() || phase != Phase::Opening)
            return;
    }
    if (retries->isEnabled())
        handshakeTimer->start();
    QString why;
    if (!transport->connectToHost(host, quint16(port), handshakeTimer->interval(), &why)) {
        // TLS settings that cannot be used: no attempt at all, and never one in plain TCP.
        setPhase(Phase::Idle);
        handshakeTimer->stop();
        emit log(why);
        if (turn.gone())
            return;
        setReason(why);
        if (!turn.gone())
            scheduleRetry();
    }
}

void VelmLink::transportReady()
{
    // Opening -> AwaitingChallenge: the server speaks first.
    if (phase == Phase::Opening)
        phase = Phase::AwaitingChallenge;
    if (phase != Phase::AwaitingChallenge)
        return;
    openedAt.start();
    // A plain connection outlives its socket by this descriptor until the answers owed to a
    // peer that closed its sending side are out.
    if (!transport->isSecure() && spareFd < 0)
        spareFd = fcntl(int(busSocket->socketDescriptor()), F_DUPFD_CLOEXEC, 0);
    const Turn turn(this);
    // Once per connection: what protects it, or that nothing does on the way to another host.
    tellShownState();
    if (turn.over())
        return;
    if (transport->isSecure())
        emit log(transport->security());
    else if (!isLocal(lastHost))
        emit log(TlsReason::plainOnNetwork(lastHost));
    if (turn.over())
        return;
    emit opened();
}

void VelmLink::transportFailed(const QString &why)
{
    if (phase != Phase::Opening)
        return;
    const Turn turn(this);
    emit log(why);
    if (turn.over())
        return;
    setReason(LinkReasons::attemptFailed(why, target));
    if (turn.over())
        return;
    restartLater(turn);
}

void VelmLink::disconnectFromHost()
{
    const Turn turn(this);
    handshakeTimer->stop();
    retries->cancel();
    if (turn.gone())
        return;
    // any -> Closing: the drop that follows is the user's.
    if (phase != Phase::Idle)
        setPhase(Phase::Closing);
    closeGracefully();
}

void VelmLink::closeGracefully()
{
    const Turn turn(this);
    flushAnswers();
    busSocket->disconnectFromHost();
    if (!turn.gone() && busSocket->state() != QAbstractSocket::UnconnectedState)
        graceTimer->start();
}

void VelmLink::abort()
{
    graceTimer->stop();
    busSocket->abort();
}

// Errors of an open link end in disconnected(); only failed attempts are told.
void VelmLink::attemptFailedNow()
{
    // The peer's end of input: the socket closes and drops what it has not written yet.
    if (busSocket->error() == QAbstractSocket::RemoteHostClosedError && linkState == Connected)
        keepUnwritten();
    // A user's disconnect during the attempt stays Closing until the next attempt.
    if (phase != Phase::Opening)
        return;
    const bool over = busSocket->state() == QAbstractSocket::UnconnectedState;
    if (over) {
        // Opening -> Idle
        setPhase(Phase::Idle);
        handshakeTimer->stop();
    }
    // A TLS failure says what was wrong with the handshake, not only the socket's words.
    const QString failure = transport->failure();
    const QString error = failure.isEmpty() ? busSocket->errorString() : failure;
    toldFailure = failure;
    const Turn turn(this);
    emit log(error);
    if (turn.gone())
        return;
    emit attemptFailed(error);
    if (turn.gone())
        return;
    setReason(LinkReasons::attemptFailed(error, target));
    if (!turn.gone() && over && phase == Phase::Idle)
        scheduleRetry();
}

void VelmLink::handshakeTimedOut()
{
    if (!retries->isEnabled() || phase == Phase::Ready || phase == Phase::Idle
        || phase == Phase::Closing)
        return;
    const Turn turn(this);
    setReason(LinkReasons::noConfirmationWithin(handshakeTimer->interval()));
    if (turn.over())
        return;
    restartLater(turn);
}

bool VelmLink::peerMayExpectTls() const
{
    // A TLS record begins with its type (20 to 23: cipher change, alert, handshake, data) and
    // the major version 3; a number does not.
    QByteArray head = reader.unread().first(qMin<qsizetype>(2, reader.buffered())).toByteArray();
    if (head.isEmpty() && busSocket->isOpen())
        head = busSocket->peek(2);
    if (!head.isEmpty()) {
        const uchar type = uchar(head.at(0));
        return type >= 20 && type <= 23 && (head.size() < 2 || head.at(1) == '\x03');
    }
    return openedAt.isValid() && openedAt.elapsed() >= tlsHintAfterMs;
}

void VelmLink::disconnected()
{
    // Lines that came before the peer's close are still handled, in order, then the close.
    // Not those of a connection the link drops itself (the socket is closed then) or that
    // was refused, nor inside the reader's own loop, which goes on by itself.
    if (busSocket->isOpen() && !inReceive && phase != Phase::Idle && phase != Phase::Restarting
        && phase != Phase::Refused) {
        const Turn turn(this);
        receiveRest();
        if (turn.gone())
            return;
        if (turn.over()) {
            // A listener dropped or restarted the link meanwhile; the old link's end is
            // still told.
            if (linkState != Disconnected) {
                linkState = Disconnected;
                emit stateChanged(Disconnected);
                if (!turn.gone())
                    tellShownState();
                if (!turn.gone())
                    emit velmIsNotReady();
            }
            return;
        }
    }
    graceTimer->stop();
    handshakeTimer->stop();
    const bool tlsLike = phase == Phase::AwaitingChallenge && peerMayExpectTls();
    const QString ownReason = std::exchange(closedHere, QString());
    dropConnection();
    busSocket->close();
    const Phase was = phase;
    // any -> Idle
    setPhase(Phase::Idle);
    const Turn turn(this);
    linkState = Disconnected;
    emit stateChanged(Disconnected);
    if (turn.gone())
        return;
    tellShownState();
    if (turn.gone())
        return;
    emit velmIsNotReady();
    if (turn.gone())
        return;
    // A listener that started a new attempt meanwhile has the last word: no retry then.
    const bool restarted = turn.over();
    if (!ownReason.isEmpty() && was != Phase::Closing && was != Phase::Restarting) {
        setReason(ownReason);
    } else {
        switch (was) {
        case Phase::Closing:
            setReason(LinkReasons::disconnectedByUser());
            return;
        case Phase::Ready:
            setReason(LinkReasons::serverClosed());
            break;
        case Phase::AwaitingConfirmation:
            setReason(LinkReasons::closedBeforeConfirming());
            break;
        case Phase::Keyless:
            // Without a key sent, the key file's reason stays: it is why the server gave up.
        case Phase::Refused:
            // So does the server's refusal.
            break;
        case Phase::Opening:
            if (transport->isSecure()) {
                // Ended in the TLS handshake: say why, unless the socket's error said it already.
                QString failure = transport->failure();
                if (failure.isEmpty())
                    failure = TlsReason::closedDuringHandshake(!tls().certFile.isEmpty());
                if (failure != toldFailure)
                    setReason(LinkReasons::attemptFailed(failure, target));
                break;
            }
            setReason(LinkReasons::closedBeforeFirstLine());
            break;
        case Phase::Idle:
            setReason(LinkReasons::closedBeforeFirstLine());
            break;
        case Phase::AwaitingChallenge:
            // Over TLS 1.3 a server that refuses the client's certificate (or its absence) says so
            // only after the node's side of the handshake is done, and the alert is lost in the
            // close. A plain node at a TLS port waits for a number while the server waits for a
            // hello, until the server gives up; a plain server that is full closes at once.
            setReason(transport->isSecure()
                    ? TlsReason::closedAfterHandshake(!tls().certFile.isEmpty())
                    : LinkReasons::closedBeforeFirstLine()
                        + (tlsLike ? TlsReason::mayExpectTls() : QString()));
            break;
        case Phase::Restarting:
            return;
        }
    }
    if (!turn.gone() && !restarted)
        scheduleRetry();
}

// A failed attempt or an unconfirmed handshake: the connection goes, and the next attempt
// waits for the back-off.
void VelmLink::restartLater(const Turn &turn)
{
    setPhase(Phase::Restarting);
    busSocket->abort();
    if (turn.gone())
        return;
    dropConnection();
    setPhase(Phase::Idle);
    handshakeTimer->stop();
    scheduleRetry();
}
