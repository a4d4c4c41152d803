// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include "channelplan.h"

#include <QString>

// The JSON objects of get, watch and list, one line each: a value with its channel's button
// (label and position), or null fields when no channel has it.
class ChannelJson
{
public:
    static QString value(const QString &value, const ChannelPlan::Entry *channel);
    static QString entry(const ChannelPlan::Entry &channel);
    // {"time": ..., "value": ..., "origin": ..., "button": ...}; origin null for the
    // current value.
    static QString change(const QString &time, const QString &value, const QString &origin,
        const ChannelPlan::Entry *channel);
    // {"time": ..., "link": "dropped" | "back", "reason": ...}
    static QString link(const QString &time, const QString &state, const QString &reason);
};
