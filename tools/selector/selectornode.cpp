#include "selectornode.h"

#include "amsg.h"
#include "velmlink.h"
#include "whitespace.h"

#include <QAbstractSocket>
#include <QFileInfo>

namespace {

constexpr int maxAskers = 256;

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
            link->disconnectFromHost();
        }
    });
    connect(link, &VelmLink::velmIsReady, this, [this] {
        emit report(QStringLiteral("connected as %1, value %2").arg(link->name(), current));
        emit ready();
    });
    connect(link, &VelmLink::velmIsNotReady, this, [this] {
        emit report(QStringLiteral("disconnected"));
        emit closed();
    });
    connect(link, &VelmLink::attemptFailed, this, [this](const QString &error) {
        emit report(QStringLiteral("connection error: %1").arg(error));
        emit closed();
    });
    connect(link, &VelmLink::anyAsk, this, &SelectorNode::handleAsk);
    const auto ignore
        = [this](const AMsg &msg) { emit report(QStringLiteral("ignored: %1").arg(msg.line)); };
    connect(link, &VelmLink::anyAns, this, ignore);
    connect(link, &VelmLink::anyEvent, this, ignore);
}

SelectorNode::~SelectorNode() { link->disconnect(this); }

void SelectorNode::setName(const QString &name) { link->setNodeName(name); }

QString SelectorNode::name() const { return link->name(); }

void SelectorNode::setKeyFile(const QString &path) { link->setKeyFile(path); }

void SelectorNode::setValue(const QString &value) { current = value; }

QString SelectorNode::value() const { return current; }

QStringList SelectorNode::askers() const { return askerList; }

bool SelectorNode::isReady() const { return link->isConnected(); }

void SelectorNode::connectToServer(const QString &host, quint16 port)
{
    emit report(QStringLiteral("connecting to %1:%2 as %3").arg(host).arg(port).arg(link->name()));
    link->connectToHost(host, QString::number(port));
}

void SelectorNode::disconnectFromServer() { link->disconnectFromHost(); }

void SelectorNode::takeValue(const QString &value)
{
    current = value;
    emit report(QStringLiteral("value: %1").arg(value));
    emit valueChanged(value);
    if (!link->isConnected() || askerList.isEmpty())
        return;
    for (const QString &asker : std::as_const(askerList)) {
        // A push is an answer to the asker's last GetValue.
        AMsg ask;
        ask.parse(asker + QLatin1Char('>') + link->name() + QLatin1String(" GetValue"));
        link->sendAns(ask, quotedIfSpaced(value));
    }
    emit report(QStringLiteral("pushed to %1").arg(askerList.join(QStringLiteral(", "))));
}

void SelectorNode::handleAsk(const AMsg &msg)
{
    if (msg.cmd == QLatin1String("GetValue")) {
        rememberAsker(msg.from);
        link->sendAns(msg, quotedIfSpaced(current));
        emit report(QStringLiteral("GetValue from %1: %2").arg(msg.from, current));
    } else if (msg.cmd == QLatin1String("SetValue")) {
        if (msg.params.isEmpty()) {
            link->sendAns(msg, QStringLiteral("Er: no channel name"));
            emit report(QStringLiteral("SetValue without a channel name from %1").arg(msg.from));
            return;
        }
        current = msg.firstParam;
        link->sendOk(msg);
        emit report(QStringLiteral("value: %1").arg(current));
        emit valueChanged(current);
    } else {
        emit report(QStringLiteral("ignored: %1").arg(msg.line));
    }
}

void SelectorNode::rememberAsker(const QString &address)
{
    askerList.removeAll(address);
    askerList.append(address);
    if (askerList.size() > maxAskers)
        askerList.removeFirst();
}
