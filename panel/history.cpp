// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "history.h"
#include "clientlog.h"

#include "regularfile.h"

#include <QDebug>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

History::History(const QString &fileName)
    : fileName(fileName)
{
}

bool History::records(Records &out, bool quiet) const
{
    // Through the regular-file reader: a FIFO named like the file would block the window, and
    // a huge file would cost memory several times its size.
    QByteArray data;
    QString reason;
    if (!RegularFile::read(fileName, maxBytes, &data, &reason, FileTrust::Rule::User)) {
        if (quiet)
            return false;
        qCDebug(lcClient) << "Can't open VSV_HISTORY file to get records"
                          << fileName.toUtf8().constData();
        return false;
    }
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"));
    const QString text = RegularFile::decodeText(std::move(data));
    for (const QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        const QStringList parts = line.toString().simplified().split(whiteSpace);
        if (parts.size() < 2)
            continue;
        const QString tag = parts.at(0).toUpper();
        if (tag == QLatin1String("A:"))
            out.hosts.append(parts.at(1));
        else if (tag == QLatin1String("P:"))
            out.ports.append(parts.at(1));
    }
    return true;
}

void History::read(QString &address, QString &port) const
{
    Records all;
    if (!records(all))
        return;
    address = all.hosts.isEmpty() ? QString() : all.hosts.constLast();
    port = all.ports.isEmpty() ? QString() : all.ports.constLast();
}

History::Offers History::offers(qsizetype limit) const
{
    Records all;
    Offers out;
    if (!records(all, true))
        return out;
    const auto newestFirst = [limit](const QStringList &values) {
        QStringList list;
        QSet<QString> seen;
        for (auto it = values.crbegin(); it != values.crend() && list.size() < limit; ++it) {
            if (!seen.contains(*it)) {
                seen.insert(*it);
                list.append(*it);
            }
        }
        return list;
    };
    out.hosts = newestFirst(all.hosts);
    out.ports = newestFirst(all.ports);
    return out;
}

bool History::append(const QString &record) const
{
    // The records so far and the new one, written beside the file and renamed over it: never
    // through a link planted at its name, and never a half-written file. A file that exists
    // and cannot be read under the file rule is left as it is.
    QByteArray data;
    QString reason;
    RegularFile::Refusal refusal = RegularFile::Refusal::None;
    if (!RegularFile::read(fileName, maxBytes, &data, &reason, FileTrust::Rule::User, &refusal)
        && (refusal != RegularFile::Refusal::CannotOpen || QFileInfo::exists(fileName))) {
        qCDebug(lcClient) << "Can't open VSV_HISTORY file to record"
                          << fileName.toUtf8().constData();
        return false;
    }
    data += record.toUtf8();
    // The oldest records give way, whole lines, so the file stays readable.
    if (data.size() > maxBytes) {
        const qsizetype cut = data.indexOf('\n', data.size() - maxBytes);
        data.remove(0, cut < 0 ? data.size() : cut + 1);
    }
    if (!RegularFile::write(fileName, data, &reason)) {
        qCDebug(lcClient) << "Can't open VSV_HISTORY file to record"
                          << fileName.toUtf8().constData();
        return false;
    }
    return true;
}
