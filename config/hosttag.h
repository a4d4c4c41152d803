// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QByteArray>
#include <QString>

// The local host name, through stripLocal().
QString shortHostName();
// host with every ".local" removed, case-sensitive.
QString stripLocal(QString host);
// "reply-host"; a reply holding a slash or backslash counts as no reply.
QString hostTag(const QByteArray &reply, const QString &host);
// <dir of path>/<completeBaseName>-<tag>.<suffix>, absolute.
QString hostFileNameFor(const QString &path, const QString &tag);
// Whether the directory of path holds a file that hostFileNameFor() could name for host, with
// any reply or none; true as well when the directory cannot be listed.
bool hostFileCanExist(const QString &path, const QString &host);
