// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "linkreasons.h"

namespace {

// A server's line may be long; the reason is read at a glance.
constexpr int shownChars = 200;

} // namespace

QString LinkReasons::portOutOfRange(const QString &portText)
{
    // The port comes in as text, so an entry that fits no port type, such as "70000", is quoted
    // unchanged.
    return tr("port '%1' is out of range").arg(portText);
}

QString LinkReasons::portNotNumber(const QString &portText)
{
    return tr("port '%1' is not a port number").arg(portText);
}

QString LinkReasons::attemptFailed(const QString &error, const QString &target)
{
    // Both values go in with one arg() call: a "%2" inside the error text stays as it is, where
    // chained calls would replace it.
    return tr("%1: %2").arg(error, target);
}

// No key line can be sent: the server waits for one and gives up.
QString LinkReasons::noKeyFile(const QString &path, const QString &why)
{
    return tr("no key file %1 (%2): the server will refuse this node").arg(path, why);
}

QString LinkReasons::keyFileSkipped(const QString &path, const QString &why)
{
    return tr("key file %1 skipped (%2): the server will refuse this node").arg(path, why);
}

QString LinkReasons::keyFileEmpty(const QString &path)
{
    return tr("key file %1 is empty: the server will refuse this node").arg(path);
}

QString LinkReasons::keySent() { return tr("key sent; waiting for the server's confirmation"); }

QString LinkReasons::noConfirmationWithin(int ms)
{
    // Dividing by 1000.0 keeps fractions: 2500 ms reads as "2.5 s", while 3000 ms reads as "3 s"
    // without trailing zeros.
    return tr("no confirmation from the server within %1 s").arg(QString::number(ms / 1000.0));
}

QString LinkReasons::refused(const QString &line, const QString &nodeName)
{
    // For a node "pump" the prefix is "System>pump Er: ", 16 characters, so "System>pump Er: wrong
    // key" yields "wrong key". A line that carries another name does not match and takes the
    // general form below.
    const QString told = QStringLiteral("System>%1 Er: ").arg(nodeName);
    if (line.startsWith(told))
        return line.mid(told.size()).trimmed().left(shownChars);
    // Trimming comes before the cut, so leading blanks and the line end use up none of the
    // shownChars characters.
    return tr("the server refused the key: %1").arg(line.trimmed().left(shownChars));
}

QString LinkReasons::connected(const QString &target, const QString &nodeName)
{
    return tr("connected to %1 as %2").arg(target, nodeName);
}

QString LinkReasons::disconnectedByUser() { return tr("disconnected by the user"); }

QString LinkReasons::serverClosed() { return tr("the server closed the connection"); }

QString LinkReasons::closedBeforeConfirming()
{
    return tr("the server closed the connection before confirming: wrong name or key?");
}

QString LinkReasons::lineTooLong(qsizetype bound)
{
    return tr("the line from the server is longer than the bus allows (%1 bytes); closed here")
        .arg(bound);
}

QString LinkReasons::closedBeforeFirstLine()
{
    return tr("the server closed the connection before its first line");
}
