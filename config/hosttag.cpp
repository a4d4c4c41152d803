// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "hosttag.h"

#include <QDir>
#include <QFileInfo>
#include <QHostInfo>

#include <algorithm>

// Builds and recognises the names of per-host files that lie beside a main file. hostTag() joins a
// reply and a host name, and hostFileNameFor() puts that tag before the suffix. hostFileCanExist()
// tests for the same pattern without knowing the reply, so the two must change together.
QString shortHostName() { return stripLocal(QHostInfo::localHostName()); }

QString stripLocal(QString host) { return host.remove(QStringLiteral(".local")); }

QString hostTag(const QByteArray &reply, const QString &host)
{
    QString who = QString::fromUtf8(reply);
    // The tag becomes part of a file name: it must not leave the main file's directory.
    if (who.contains(QLatin1Char('/')) || who.contains(QLatin1Char('\\')))
        who.clear();
    // A refused or empty reply still leaves the dash: host "box" gives "-box".
    return QStringLiteral("%1-%2").arg(who, host);
}

QString hostFileNameFor(const QString &path, const QString &tag)
{
    const QFileInfo info(path);
    const QString name
        = info.completeBaseName() + QLatin1Char('-') + tag + QLatin1Char('.') + info.suffix();
    return QFileInfo(QDir(info.absolutePath()), name).absoluteFilePath();
}

bool hostFileCanExist(const QString &path, const QString &host)
{
    const QFileInfo info(path);
    const QString head = info.completeBaseName() + QLatin1Char('-');
    const QString tail = QLatin1Char('-') + host + QLatin1Char('.') + info.suffix();
    const QDir dir(info.absolutePath());
    if (!dir.isReadable())
        return true;
    const QStringList names = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System);
    return std::any_of(names.cbegin(), names.cend(), [&](const QString &name) {
        // The length test keeps head and tail from sharing a dash: for "main.cfg" and "box",
        // "main-box.cfg" has 12 characters, below 5 + 8, while "main--box.cfg" fits.
        return name.size() >= head.size() + tail.size() && name.startsWith(head)
            && name.endsWith(tail);
    });
}
