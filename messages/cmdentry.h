// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QString>

struct CmdEntry
{
    qint32 id = 0;
    QString name;
    QString help;
};
