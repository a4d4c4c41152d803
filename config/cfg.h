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
    void startReading();
    bool readOne(const QString &path);
    bool withinBudget(const QString &path, int moreFiles, qint64 moreBytes);

    QStringList upValues;
    QStringList histUpKeys;
    QStringList histRests;
    // Lookup indexes beside keys and upKeys: a file of many distinct keys stays linear to read.
    QSet<QString> keySet;
    QHash<QString, qsizetype> upIndex;
    // Canonical paths of the files being read, outermost first.
    QStringList reading;
    // The work of one open() (or of one outside readFile()): files asked for and bytes read,
    // so that includes fanning out or looping cannot run for hours.
    bool opening = false;
    bool stopped = false;
    int filesAsked = 0;
    qint64 bytesRead = 0;
    QSet<QString> skipsReported;
};

extern Cfg cfg;
