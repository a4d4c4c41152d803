// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "channeljson.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

// A null c still writes all four keys, button false and the rest null, so a reader finds the same
// fields whether or not a channel matches.
void addChannel(QJsonObject &o, const ChannelPlan::Entry *c)
{
    o.insert(QStringLiteral("button"), c != nullptr);
    o.insert(QStringLiteral("label"), c ? QJsonValue(c->label) : QJsonValue());
    o.insert(QStringLiteral("column"), c ? QJsonValue(c->column) : QJsonValue());
    o.insert(QStringLiteral("row"), c ? QJsonValue(c->row) : QJsonValue());
}

// Compact output has no line breaks, and one inside a string is escaped, so each object stays on
// one line. QJsonObject sorts its keys: the order of the inserts does not show.
QString line(const QJsonObject &o)
{
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

}

QString ChannelJson::value(const QString &value, const ChannelPlan::Entry *channel)
{
    QJsonObject o;
    o.insert(QStringLiteral("value"), value);
    addChannel(o, channel);
    return line(o);
}

QString ChannelJson::entry(const ChannelPlan::Entry &channel)
{
    QJsonObject o;
    o.insert(QStringLiteral("value"), channel.name);
    o.insert(QStringLiteral("label"), channel.label);
    o.insert(QStringLiteral("column"), channel.column);
    o.insert(QStringLiteral("row"), channel.row);
    return line(o);
}

QString ChannelJson::change(const QString &time, const QString &value, const QString &origin,
    const ChannelPlan::Entry *channel)
{
    QJsonObject o;
    o.insert(QStringLiteral("time"), time);
    o.insert(QStringLiteral("value"), value);
    // Tests for null, not empty: a null origin becomes JSON null, an empty one stays "".
    o.insert(QStringLiteral("origin"), origin.isNull() ? QJsonValue() : QJsonValue(origin));
    addChannel(o, channel);
    return line(o);
}

QString ChannelJson::link(const QString &time, const QString &state, const QString &reason)
{
    QJsonObject o;
    o.insert(QStringLiteral("time"), time);
    o.insert(QStringLiteral("link"), state);
    // Unlike origin, an empty reason leaves its key out altogether.
    if (!reason.isEmpty())
        o.insert(QStringLiteral("reason"), reason);
    return line(o);
}
