#pragma once

#include <QString>

struct CmdEntry
{
    qint32 id = 0;
    QString name;
    QString help;
};
