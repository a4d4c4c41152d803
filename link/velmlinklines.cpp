// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "velmlink.h"

#include "linkreasons.h"

#include "displaytext.h"
#include "linebound.h"
#include "outputdrain.h"

#include <QDateTime>
#include <QMetaMethod>
#include <QStringBuilder>
#include <QTcpSocket>

#include <cstring>
#include <unistd.h>
#include <utility>

/*
 * The link's lines once the server has confirmed it, both ways:
 *
 *   <from>[.<ch>]><to>[.<ch>] <word> [params...]
 *
 * where <word> is a command (ask), "@"+command (answer) or "_"+event; events go to System.
 * A node answers an ask to it with "<to>[.<ch>]><from> @<command> <answer>". Lines are
 * taken while what the link has still to write stays under maxPendingOutput, at most
 * linesPerTurn in one turn of the event loop.
 */

namespace {

// Whether simplified() would change the text: white space at either end, a run of it, or any
// but the plain space. Most lines hold none, and are echoed as they are.
bool needsSimplifying(QStringView text)
{
    if (text.isEmpty())
        return false;
    if (text.front().isSpace() || text.back().isSpace())
        return true;
    bool afterSpace = false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u' ') {
            if (afterSpace)
                return true;
            afterSpace = true;
            continue;
        }
        afterSpace = false;
        if (u < 0x80 ? (u >= 0x09 && u <= 0x0d) : c.isSpace())
            return true;
    }
    return false;
}

} // namespace

qint64 VelmLink::lineTime() const
{
    if (!inReceive)
        return QDateTime::currentMSecsSinceEpoch();
    if (batchMsecs == 0)
        batchMsecs = QDateTime::currentMSecsSinceEpoch();
    return batchMsecs;
}

void VelmLink::receive() { receiveLines(false); }

void VelmLink::receiveRest()
{
    reader.hold(false);
    receiveLines(true);
}

void VelmLink::receiveLines(bool rest)
{
    // A listener that spins an event loop must not get later lines ahead of earlier ones:
    // the outer call picks up whatever arrived meanwhile.
    if (inReceive)
        return;
    inReceive = true;
    batchMsecs = 0;

    // Looked at once a batch: a listener that comes or goes within one takes its lines from
    // the next.
    static const QMetaMethod vlogSignal = QMetaMethod::fromSignal(&VelmLink::vlog);
    static const QMetaMethod answerSignal = QMetaMethod::fromSignal(&VelmLink::sendingAnsToVelm);
    const bool echo = isSignalConnected(vlogSignal);
    answerHeard = isSignalConnected(answerSignal);
    const Turn turn(this);
    QByteArrayView bytes;
    int taken = 0;
    for (;;) {
        if (taken++ == linesPerTurn && !rest) {
            // The rest in a later turn, after whatever else is waiting.
            if (!receiveQueued) {
                receiveQueued = true;
                QMetaObject::invokeMethod(
                    this,
                    [this] {
                        receiveQueued = false;
                        receive();
                    },
                    Qt::QueuedConnection);
            }
            break;
        }
        const LineReader::Status status = reader.next(bytes);
        if (status == LineReader::Status::NoLine)
            break;
        if (status == LineReader::Status::TooLong) {
            abortOversized();
            break;
        }
        if (echo) {
            flushAnswers();
            const QString line = LineCodec::decode(bytes, encoding);
            emit vlog(QLatin1String("msg from velm[")
                + (needsSimplifying(line) ? line.simplified() : line) + QLatin1Char(']'));
            if (turn.over())
                break;
        }
        // Read before the answer: a listener of its signals may delete the link.
        const bool told = answerHeard || logSendingMsg;
        if (phase == Phase::Ready && answerAtOnce(bytes)) {
            if (told && turn.over())
                break;
        } else {
            flushAnswers();
            handleLine(LineCodec::decode(bytes, encoding));
            if (turn.over())
                break;
            answerHeard = isSignalConnected(answerSignal);
        }
        // The peer is not reading what we answer: stop taking its lines until it does.
        if (!rest && busSocket->bytesToWrite() + answers.size() > maxPendingOutput)
            reader.hold(true);
    }
    if (turn.gone())
        return;
    if (!turn.over())
        flushAnswers();
    inReceive = false;
    // Answers go to the kernel now; what the socket still holds when it reads the peer's end
    // goes on through the spare descriptor.
    if (!turn.over() && busSocket->bytesToWrite() > 0)
        busSocket->flush();
    trimWritten();
}

void VelmLink::writeOut(const QByteArray &bytes)
{
    if (peerClosed) {
        owed.append(bytes);
        return;
    }
    busSocket->write(bytes);
    if (spareFd >= 0)
        written.wrote(bytes);
}

void VelmLink::trimWritten()
{
    if (!written.isEmpty())
        written.trim(busSocket->bytesToWrite());
}

void VelmLink::keepUnwritten()
{
    if (peerClosed || spareFd < 0)
        return;
    // The socket still holds these last bytes; it drops them as it closes.
    owed = written.take(busSocket->bytesToWrite());
    peerClosed = true;
}

void VelmLink::endOutput()
{
    if (spareFd < 0)
        return;
    const int fd = std::exchange(spareFd, -1);
    if (peerClosed && !owed.isEmpty()) {
        auto *drain = new OutputDrain(fd, std::exchange(owed, QList<QByteArray>()), this);
        connect(drain, &OutputDrain::done, drain, &QObject::deleteLater);
    } else {
        ::close(fd);
    }
    owed.clear();
    written.clear();
    peerClosed = false;
}

void VelmLink::resumeIfDrained()
{
    trimWritten();
    if (!reader.isHeld() || busSocket->bytesToWrite() > maxPendingOutput / 2)
        return;
    reader.hold(false);
    receive();
}

void VelmLink::abortOversized()
{
    const Turn turn(this);
    emit log(
        QStringLiteral("Line from Velm exceeds %1 bytes without a line feed; connection aborted")
            .arg(maxPendingLine));
    if (turn.gone())
        return;
    closedHere = LinkReasons::lineTooLong(maxPendingLine);
    abort();
}

namespace {

// Answers are handed to the socket in pieces of about this size, and at the end of a batch.
constexpr qsizetype answerBatchBytes = 64 * 1024;

bool isAsciiSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Whether the word is the text, both plain ASCII.
bool isWord(QByteArrayView word, QLatin1StringView text)
{
    return word.size() == text.size()
        && std::memcmp(word.data(), text.data(), size_t(word.size())) == 0;
}

} // namespace

bool VelmLink::answerAtOnce(QByteArrayView bytes)
{
    const char *p = bytes.data();
    qsizetype n = bytes.size();
    while (n > 0 && (p[n - 1] == '\n' || p[n - 1] == '\r'))
        --n;
    // Plain ASCII without quotes or inner line ends: its bytes are its characters, and the
    // items split as the full parse splits them.
    for (qsizetype i = 0; i < n; ++i) {
        const char c = p[i];
        if ((c & 0x80) || c == '"' || c == '\n' || c == '\r')
            return false;
    }
    qsizetype i = 0;
    while (i < n && isAsciiSpace(p[i]))
        ++i;
    const qsizetype addressAt = i;
    while (i < n && !isAsciiSpace(p[i]))
        ++i;
    const QByteArrayView address(p + addressAt, i - addressAt);
    while (i < n && isAsciiSpace(p[i]))
        ++i;
    const qsizetype cmdAt = i;
    while (i < n && !isAsciiSpace(p[i]))
        ++i;
    QByteArrayView cmd(p + cmdAt, i - cmdAt);
    const qsizetype gt = address.indexOf('>');
    if (gt < 0 || cmd.isEmpty())
        return false;
    const bool ask = cmd.front() != '@' && cmd.front() != '_';
    if (!ask) {
        if (builtinsForAsksOnly)
            return false;
        cmd = cmd.sliced(1);
    }
    const bool hello = isWord(cmd, QLatin1StringView("Hello"));
    if (!hello && !isWord(cmd, QLatin1StringView("IsBusy")))
        return false;

    if (hello && (helloName != nodeName || helloEncoding != encoding || helloText.isNull())) {
        helloName = nodeName;
        helloEncoding = encoding;
        helloText = builtins.hello(nodeName);
        helloBytes = LineCodec::encode(helloText, encoding);
        helloBytes.chop(1);
    }
    const QByteArrayView answer = hello ? QByteArrayView(helloBytes)
        : busyFlag                      ? QByteArrayView("1", 1)
                                        : QByteArrayView("0", 1);
    // Every part of the answer line but its text comes from the line: only a line that is
    // near the bound is counted exactly, by the full parse.
    if (n + answer.size() + 8 > busLineBound)
        return false;

    const QByteArrayView from = address.first(gt);
    QByteArrayView to = address.sliced(gt + 1);
    // "node." names the node alone.
    const qsizetype dot = to.indexOf('.');
    if (dot >= 0 && dot == to.size() - 1)
        to = to.first(dot);
    const qsizetype at = answers.size();
    // Room for a batch at once, not a line at a time.
    if (answers.capacity() == 0)
        answers.reserve(answerBatchBytes + 1024);
    answers.append(to).append('>').append(from).append(" @", 2).append(cmd).append(' ');
    answers.append(answer).append('\n');

    if (logSendingMsg || answerHeard) {
        const QString line
            = QLatin1StringView(answers.constData() + at, to.size() + from.size() + cmd.size() + 4)
            + (hello ? helloText : QString::fromLatin1(answer));
        const Turn turn(this);
        if (logSendingMsg)
            emit sentLog(QStringLiteral("---- Snd ") + line);
        if (!turn.over() && answerHeard)
            emit sendingAnsToVelm(line);
        if (turn.over())
            return true;
    }
    if (answers.size() >= answerBatchBytes)
        flushAnswers();
    return true;
}

void VelmLink::flushAnswers()
{
    if (answers.isEmpty())
        return;
    if (answers.size() >= answerBatchBytes) {
        // A full batch is handed over whole: the socket keeps the bytes without copying them.
        writeOut(std::exchange(answers, QByteArray()));
        return;
    }
    // A short one is copied and its room kept for the next: handed over, all of its room would
    // wait in the socket as long as its few bytes.
    writeOut(QByteArray(answers.constData(), answers.size()));
    answers.resize(0);
}

void VelmLink::dispatch(QString line)
{
    AMsg msg;
    if (!msg.parse(std::move(line)))
        return;
    msg.id = builtins.idOf(msg.cmd);

    // Built-ins are known by their word alone, whatever the kind, unless only asks are
    // to be answered.
    if (!builtinsForAsksOnly || msg.kind == AMsg::Ask) {
        // Only Help repeats outside text into its answer, and needs the room for it.
        const qsizetype room = msg.id == CmdTable::Help ? answerRoom(msg) : busLineBound;
        const QString answer = builtins.answer(msg, nodeName, busyFlag, room);
        if (!answer.isNull()) {
            sendAnsWithin(msg, answer, msg.id == CmdTable::Help ? room : -1);
            return;
        }
    }

    switch (AMsg::Kind(msg.kind)) {
    case AMsg::Ask:
        emit anyAsk(std::move(msg));
        break;
    case AMsg::Event:
        emit anyEvent(std::move(msg));
        break;
    case AMsg::Answer:
        emit anyAns(std::move(msg));
        break;
    case AMsg::NotParsed:
        break;
    }
}

void VelmLink::setBusy(bool f)
{
    if (f != busyFlag)
        sendEvent(
            QString(), QStringLiteral("%1 %2").arg(QStringLiteral("ChangedIsBusy")).arg(f ? 1 : 0));
    busyFlag = f;
}

QString VelmLink::sendOk(const AMsg &aMsg) { return sendAns(aMsg, QStringLiteral("Ok:")); }

qsizetype VelmLink::answerRoom(const AMsg &aMsg)
{
    const qsizetype head = wireBytes(aMsg.toNode) + (aMsg.toCh.isEmpty() ? 0 : 1)
        + wireBytes(aMsg.toCh) + 1 + wireBytes(aMsg.from) + 2 + wireBytes(aMsg.cmd) + 1;
    return busLineBound - head;
}

QString VelmLink::sendAns(const AMsg &aMsg, const QString &ans)
{
    return sendAnsWithin(aMsg, ans, -1);
}

QString VelmLink::sendAnsWithin(const AMsg &aMsg, const QString &ans, qsizetype room)
{
    // No character takes more than three bytes for each of its UTF-16 units: counted exactly
    // only when the line could come near the bound.
    const qsizetype units
        = ans.size() + aMsg.toNode.size() + aMsg.toCh.size() + aMsg.from.size() + aMsg.cmd.size();
    const bool fits
        = 3 * units + 6 <= busLineBound || wireBytes(ans) <= (room >= 0 ? room : answerRoom(aMsg));
    const QString text = QLatin1Char('@') % aMsg.cmd % QLatin1Char(' ')
        % (fits ? ans : QStringLiteral("Er: the answer does not fit in a line"));
    const QString result = sendLine(aMsg.toNode, aMsg.toCh, aMsg.from, text);
    static const QMetaMethod answerSignal = QMetaMethod::fromSignal(&VelmLink::sendingAnsToVelm);
    if (isSignalConnected(answerSignal))
        emit sendingAnsToVelm(result);
    return result;
}

QString VelmLink::sendEvent(const QString &fromCh, const QString &event)
{
    const QString result
        = sendLine(nodeName, fromCh, QStringLiteral("System"), QLatin1Char('_') + event);
    emit sendingEventToVelm(result);
    return result;
}

QString VelmLink::sendCmd(const QString &fromCh, const QString &to, const QString &cmd)
{
    return sendCmdV(fromCh, to, cmd, QString());
}

QString VelmLink::sendCmdV(
    const QString &fromCh, const QString &to, const QString &cmd, const QString &val)
{
    const QString text = val.isEmpty() ? cmd : cmd + QLatin1Char(' ') + val;
    const QString result = sendLine(nodeName, fromCh, to, text);
    emit sendingAskToVelm(result);
    return result;
}

QString VelmLink::sendLine(
    const QString &name, const QString &fromCh, const QString &to, const QString &msg)
{
    const QString sender = fromCh.isEmpty() ? name : name % QLatin1Char('.') % fromCh;
    const QString line = sender % QLatin1Char('>') % to % QLatin1Char(' ') % msg;
    if (linkState != Connected)
        return QStringLiteral("Velm is not ready (") + line + QLatin1Char(')');

    const QByteArray bytes = encodeLine(line, encoding);
    if (bytes.size() - 1 > busLineBound)
        return tooLong(to, bytes.size() - 1);
    flushAnswers();
    writeOut(bytes);
    if (logSendingMsg)
        emit sentLog(QStringLiteral("---- Snd ") + line);
    return line;
}

QString VelmLink::tooLong(const QString &to, qsizetype bytes)
{
    const QString text
        = QStringLiteral("Line to [%1] not sent: %2 bytes, longer than the bus takes "
                         "(%3)")
              .arg(displayText(to, 80))
              .arg(bytes)
              .arg(busLineBound);
    // Once a connection: a peer that provokes such lines must not flood the log too.
    if (!tooLongLogged) {
        tooLongLogged = true;
        emit log(text + QStringLiteral("; further ones on this connection are not logged"));
    }
    return text;
}
