#pragma once

#include <QByteArray>
#include <QString>

// The local host name with every ".local" removed.
QString shortHostName();
// "reply-host"; a reply holding a slash or backslash counts as no reply.
QString hostTag(const QByteArray &reply, const QString &host);
// <dir of path>/<completeBaseName>-<tag>.<suffix>, absolute.
QString hostFileNameFor(const QString &path, const QString &tag);
