// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "selectornode.h"

#include "amsg.h"
#include "displaytext.h"
#include "linebound.h"
#include "velmlink.h"
#include "whitespace.h"

#include <QAbstractSocket>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringBuilder>

#include <algorithm>

namespace {

constexpr int maxAskers = 256;
// An address in the askers file longer than this is not one the server delivered.
constexpr qsizetype maxAddressBytes = 4096;

QStringView nodeOf(const QString &address)
{
    return QStringView(address).left(address.indexOf(QLatin1Char('.')));
}

bool isAddress(const QString &text)
{
    if (text.isEmpty() || wireBytes(text) > maxAddressBytes || text.startsWith(QLatin1Char('.')))
        return false;
    return std::none_of(text.cbegin(), text.cend(), [](QChar c) {
        return isItemSpace(c) || c == QLatin1Char('>') || c.category() == QChar::Other_Control;
    });
}

// A value goes out as one item of the event, quoted when it holds white space: a double quote
// in it would end the item early, and what follows would read as the event's origin.
bool forgesItems(const QString &value)
{
    return std::any_of(value.cbegin(), value.cend(),
        [](QChar c) { return c == QLatin1Char('"') || c.category() == QChar::Other_Control; });
}

QString quotedIfSpaced(const QString &value)
{
    for (const QChar c : value) {
        if (isItemSpace(c))
            return QLatin1Char('"') + value + QLatin1Char('"');
    }
    return value;
}

}

SelectorNode::SelectorNode(QObject *parent)
    : QObject(parent)
    , link(new VelmLink(this))
{
    link->setNodeName(QStringLiteral("chSelector"));
    link->setKeyFile(QStringLiteral("chSelector.key"));
    // tesvar answers an answer named Hello like the ask; answering it back would never end.
    link->setBuiltinsForAsksOnly(true);

    connect(link, &VelmLink::log, this, &SelectorNode::report);
    connect(link, &VelmLink::stateChanged, this, [this](int state) {
        // The link waits for the server when it had no key to send; the selector gives up.
        if (state == VelmLink::Connecting && !link->keySent()) {
            emit report(QStringLiteral("no key in key file [%1], disconnecting")
                            .arg(QFileInfo(link->keyFile()).absoluteFilePath()));
            givingUp = true;
            link->disconnectFromHost();
        }
    });
    connect(link, &VelmLink::velmIsReady, this, [this] {
        emit report(QStringLiteral("connected as %1, value %2").arg(link->name(), current));
        tellIfBehind();
        emit ready();
    });
    connect(link, &VelmLink::velmIsNotReady, this, [this] {
        emit report(QStringLiteral("disconnected"));
        linkDown();
    });
    connect(link, &VelmLink::attemptFailed, this, [this](const QString &error) {
        emit report(QStringLiteral("connection error: %1").arg(error));
        linkDown();
    });
    // The windows keep their selector: after a drop or a server restart it comes back.
    connect(link, &VelmLink::reconnectCountdown, this, [this](int seconds) {
        if (seconds > 0 && !waiting)
            emit report(QStringLiteral("reconnecting in %1 s").arg(seconds));
        waiting = seconds > 0;
    });
    connect(link, &VelmLink::retryDue, this, [this] { connectToServer(serverHost, serverPort); });
    connect(link, &VelmLink::anyAsk, this, &SelectorNode::handleAsk);
    const auto ignore
        = [this](const AMsg &msg) { emit report(QStringLiteral("ignored: %1").arg(msg.line)); };
    connect(link, &VelmLink::anyAns, this, ignore);
    connect(link, &VelmLink::anyEvent, this, [this, ignore](const AMsg &msg) {
        // The server tells a sender that the node it wrote to is not connected.
        if (msg.fromNode == QLatin1String("System") && msg.cmd == QLatin1String("Gone")
            && !msg.firstParam.isEmpty())
            forgetNode(msg.firstParam);
        else
            ignore(msg);
    });
}

SelectorNode::~SelectorNode() { link->disconnect(this); }

void SelectorNode::setName(const QString &name) { link->setNodeName(name); }

QString SelectorNode::name() const { return link->name(); }

void SelectorNode::setKeyFile(const QString &path) { link->setKeyFile(path); }

void SelectorNode::setValue(const QString &value) { current = value; }

QString SelectorNode::value() const { return current; }

QStringList SelectorNode::askers() const { return askerList; }

bool SelectorNode::isReady() const { return link->isConnected(); }

void SelectorNode::setAskersFile(const QString &path)
{
    askersPath = path;
    saveFailed = false;
    loadAskers();
}

void SelectorNode::loadAskers()
{
    if (askersPath.isEmpty())
        return;
    askerList.clear();
    QFile file(askersPath);
    if (!file.open(QIODevice::ReadOnly)) {
        if (file.exists())
            emit report(QStringLiteral("cannot read askers file [%1]: %2")
                            .arg(QFileInfo(file).absoluteFilePath(), file.errorString()));
        return;
    }
    if (file.size() > 4 * maxAskers * (maxAddressBytes + 2)) {
        emit report(QStringLiteral("askers file [%1] is too large to be one, not read")
                        .arg(QFileInfo(file).absoluteFilePath()));
        return;
    }
    // Read as written, one address a line, and never more than the list holds.
    int lines = 0;
    while (!file.atEnd() && lines < 4 * maxAskers) {
        ++lines;
        const QByteArray line = file.readLine(maxAddressBytes + 2);
        if (!line.endsWith('\n') && !file.atEnd()) {
            // Too long for an address: the rest of it is not one either.
            char c = 0;
            while (file.getChar(&c) && c != '\n') { }
            continue;
        }
        const QString address = QString::fromUtf8(line).trimmed();
        if (!isAddress(address))
            continue;
        const QStringView node = nodeOf(address);
        askerList.removeIf([node](const QString &asker) { return nodeOf(asker) == node; });
        askerList.append(address);
        if (askerList.size() > maxAskers)
            askerList.removeFirst();
    }
    askersBehind = !askerList.isEmpty();
    emit report(QStringLiteral("%1 nodes to tell from [%2]")
                    .arg(askerList.size())
                    .arg(QFileInfo(file).absoluteFilePath()));
}

void SelectorNode::saveAskers()
{
    if (askersPath.isEmpty())
        return;
    QSaveFile file(askersPath);
    bool ok = file.open(QIODevice::WriteOnly);
    for (const QString &asker : std::as_const(askerList)) {
        if (!ok)
            break;
        ok = file.write(asker.toUtf8() + '\n') >= 0;
    }
    ok = ok && file.commit();
    // Said once, and again only after it worked in between.
    if (!ok && !saveFailed)
        emit report(QStringLiteral("cannot write askers file [%1]: %2")
                        .arg(QFileInfo(askersPath).absoluteFilePath(), file.errorString()));
    saveFailed = !ok;
}

void SelectorNode::tellIfBehind()
{
    if (!askersBehind || askerList.isEmpty())
        return;
    askersBehind = false;
    const QString event = QLatin1String("_ChangedValue ") % quotedIfSpaced(current)
        % QLatin1Char(' ') % link->name();
    for (const QString &asker : std::as_const(askerList))
        link->sendCmd(QString(), asker, event);
    emit report(
        QStringLiteral("back: told %1 of %2").arg(askerList.join(QStringLiteral(", ")), current));
}

void SelectorNode::setTls(const TlsSettings &settings) { link->setTls(settings); }

void SelectorNode::setReconnectDelay(int seconds) { link->setReconnectDelay(seconds); }

void SelectorNode::linkDown()
{
    if (givingUp || link->reconnectDelay() == 0)
        emit closed();
}

void SelectorNode::connectToServer(const QString &host, quint16 port)
{
    serverHost = host;
    serverPort = port;
    givingUp = false;
    emit report(QStringLiteral("connecting to %1:%2 as %3").arg(host).arg(port).arg(link->name()));
    link->connectToHost(host, QString::number(port));
}

void SelectorNode::disconnectFromServer()
{
    givingUp = true;
    link->disconnectFromHost();
}

void SelectorNode::takeValue(const QString &value)
{
    if (forgesItems(value)) {
        emit report(QStringLiteral("value refused: %1").arg(refusalText()));
        return;
    }
    change(value, link->name());
}

QString SelectorNode::refusalText()
{
    return QStringLiteral("a channel name may not hold a double quote or a control character");
}

void SelectorNode::change(const QString &value, const QString &origin)
{
    // Only a change is told: a SetValue of the value held, such as a window's echo of its
    // answer, leaves the others' record of who set it as it is.
    if (value == current)
        return;
    current = value;
    emit report(QStringLiteral("value: %1").arg(value));
    emit valueChanged(value);
    if (!link->isConnected()) {
        askersBehind = true;
        return;
    }
    if (askerList.isEmpty())
        return;
    const QString event
        = QLatin1String("_ChangedValue ") % quotedIfSpaced(value) % QLatin1Char(' ') % origin;
    for (const QString &asker : std::as_const(askerList))
        link->sendCmd(QString(), asker, event);
    emit report(QStringLiteral("told %1").arg(askerList.join(QStringLiteral(", "))));
}

void SelectorNode::handleAsk(const AMsg &msg)
{
    if (msg.cmd == QLatin1String("GetValue")) {
        const QString answer = quotedIfSpaced(current);
        // An address too long for the answer beside it could never be told of a change.
        if (wireBytes(answer) > VelmLink::answerRoom(msg)) {
            link->sendAns(msg, answer);
            emit report(QStringLiteral("GetValue from %1: the answer does not fit in a line")
                            .arg(displayText(msg.from, 80)));
            return;
        }
        rememberAsker(msg.from);
        link->sendAns(msg, answer);
        emit report(QStringLiteral("GetValue from %1: %2").arg(msg.from, current));
    } else if (msg.cmd == QLatin1String("SetValue")) {
        if (msg.params.isEmpty()) {
            link->sendAns(msg, QStringLiteral("Er: no channel name"));
            emit report(QStringLiteral("SetValue without a channel name from %1").arg(msg.from));
            return;
        }
        // The whole parameter text is the value, so a name with a space needs no quotes;
        // one quoted item is taken without its quotes.
        const QString value = msg.params.size() == 1 ? msg.firstParam : msg.paramText.trimmed();
        if (forgesItems(value)) {
            link->sendAns(msg, QStringLiteral("Er: ") + refusalText());
            emit report(
                QStringLiteral("SetValue from %1 refused: %2").arg(msg.from, refusalText()));
            return;
        }
        // Every change goes out again in an event: a value that would not fit in the one to
        // the node that set it changes nothing.
        const qsizetype room = busLineBound
            - wireBytes(QString(link->name() % QLatin1Char('>') % msg.from
                % QLatin1String(" _ChangedValue \"\" ") % msg.fromNode));
        if (wireBytes(value) > room) {
            const QString why
                = QStringLiteral("a value longer than %1 bytes does not fit in a line").arg(room);
            link->sendAns(msg, QStringLiteral("Er: ") + why);
            emit report(QStringLiteral("SetValue of %1 bytes from %2 refused: %3")
                            .arg(wireBytes(value))
                            .arg(displayText(msg.from, 80), why));
            return;
        }
        if (unanswered.contains(value)) {
            emit report(QStringLiteral("SetValue %1 from %2 left unanswered").arg(value, msg.from));
            return;
        }
        if (refused.contains(value)) {
            link->sendAns(msg, QStringLiteral("Er: %1 is not available").arg(value));
            emit report(QStringLiteral("SetValue %1 from %2 refused").arg(value, msg.from));
            return;
        }
        link->sendOk(msg);
        change(value, msg.fromNode);
    } else {
        emit report(QStringLiteral("ignored: %1").arg(msg.line));
    }
}

void SelectorNode::forgetNode(const QString &node)
{
    const qsizetype before = askerList.size();
    askerList.removeIf([&node](const QString &address) { return nodeOf(address) == node; });
    if (askerList.size() != before) {
        emit report(QStringLiteral("%1 has gone").arg(node));
        saveAskers();
    }
}

void SelectorNode::rememberAsker(const QString &address)
{
    // One place per node, at its latest address: a node asking from many channels moves its
    // own place and never pushes another node out.
    const QStringView node = nodeOf(address);
    // A node asking again from where it asked last changes nothing to keep: the file is
    // written when an address comes or goes, not at every ask.
    const bool known = askerList.contains(address);
    askerList.removeIf([node](const QString &asker) { return nodeOf(asker) == node; });
    askerList.append(address);
    if (askerList.size() > maxAskers)
        askerList.removeFirst();
    if (!known)
        saveAskers();
}
