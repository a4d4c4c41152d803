#pragma once

#include "whowm.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

// The one settings store: command-line options, the configuration file with its
// includes, then the host-specific file, all as (key, value, rest) entries.
class Cfg
{
public:
    Cfg();

    void parseArgs(int argc, char **argv);
    bool open(const QString &path);
    bool readFile(const QString &path);
    void setValue(const QString &key, const QString &value, const QString &rest);
    QString value(const QString &key, const QString &def) const;
    QStringList values(const QString &key) const;
    QString hostFileName(const QString &path);

    QStringList keys;
    QStringList upKeys;
    bool quiet = true;
    WhoWM who;

private:
    QStringList upValues;
    QStringList histUpKeys;
    QStringList histRests;
    // Lookup indexes beside keys and upKeys: a file of many distinct keys stays linear to read.
    QSet<QString> keySet;
    QHash<QString, qsizetype> upIndex;
    // Canonical paths of the files being read, outermost first.
    QStringList reading;
};

extern Cfg cfg;
