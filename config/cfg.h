// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include "cfgwarning.h"
#include "reportlimiter.h"
#include "whowm.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// The one settings store: command-line options, the configuration file with its
// includes, then the host-specific file, all as (key, value, rest) entries.
class Cfg
{
public:
    // Where an entry came from: a line of one of the files read (an index into files()), an
    // argument of the command line, or nowhere known (setValue called from outside).
    struct Origin
    {
        enum class From { Nowhere, CommandLine, File };
        From from = From::Nowhere;
        int file = -1;
        int line = 0; // the line in the file, or the index of the argument
    };

    // One file asked for by one open(), in reading order; depth 0 is the main or host file.
    struct FileRecord
    {
        enum class Status { Read, Missing, Skipped, Loop, TooDeep, Stopped };
        QString path; // as named
        int depth = 0;
        bool host = false;
        Status status = Status::Read;
        QString reason;
        int entries = 0;
    };

    // Bounds of one reading: far beyond any real configuration, small enough to read in well
    // under a second.
    static constexpr int maxFilesPerOpen = 4096;
    static constexpr qint64 maxBytesPerOpen = 64 * 1024 * 1024;
    static constexpr int maxEntriesPerOpen = 100000;
    // Warnings kept by one open(); the count of the others is still told.
    static constexpr int maxWarnings = 100;

    // When open() asks the network for the host tag: always, or only when the main file's
    // directory holds a file the answer could name (then no answer can change what is read).
    enum class HostProbe { Always, WhenHostFileCanExist };

    Cfg();

    void parseArgs(int argc, char **argv);
    bool open(const QString &path, HostProbe probe = HostProbe::Always);
    bool readFile(const QString &path);
    void setValue(const QString &key, const QString &value, const QString &rest);
    QString value(const QString &key, const QString &def) const;
    QStringList values(const QString &key) const;
    QString hostFileName(const QString &path);

    // Where the latest value of key came from, and where each of values(key) came from.
    Origin origin(const QString &key) const;
    QList<Origin> origins(const QString &key) const;
    // The files asked for by the last open() (or outside readFile()).
    const QList<FileRecord> &files() const { return fileRecords; }
    // What the last open() found that tesvar cannot use: each also told on the debug output.
    const QList<CfgWarning> &warnings() const { return found; }
    // A warning of this kind about the latest value of key, placed where that value stands.
    CfgWarning warningAt(CfgWarning::Kind kind, const QString &key) const;
    int warningsLeftOut() const { return foundLeftOut; }
    // Every key of the files that tesvar does not read, as first written, with the origin of
    // its first entry.
    QList<QPair<QString, Origin>> unknownKeys() const;
    // The bound on the "Cfg::" change lines, 20 a second.
    ReportLimiter &changeReports() { return changeLimiter; }

    QStringList keys;
    QStringList upKeys;
    bool quiet = true;
    WhoWM who;

private:
    void startReading();
    bool readOne(const QString &path);
    bool withinBudget(const QString &path, int moreFiles, qint64 moreBytes);
    void stop(const QString &path, const QString &why);
    int record(const QString &path, FileRecord::Status status, const QString &reason = {});
    void review();
    void warn(CfgWarning w);

    QStringList upValues;
    QList<Origin> upOrigins;
    QStringList histUpKeys;
    QStringList histRests;
    QList<Origin> histOrigins;
    // Lookup indexes beside keys and upKeys: a file of many distinct keys stays linear to read.
    QSet<QString> keySet;
    QHash<QString, qsizetype> upIndex;
    // Canonical paths of the files being read, outermost first.
    QStringList reading;
    // The work of one open() (or of one outside readFile()): files asked for, bytes read and
    // entries kept, so that includes fanning out or looping cannot run for hours.
    bool opening = false;
    bool readingHost = false;
    bool stopped = false;
    bool full = false;
    int filesAsked = 0;
    qint64 bytesRead = 0;
    int entriesKept = 0;
    QSet<QString> skipsReported;
    Origin current;
    // Each key as first written, with where: the keys and options to review.
    QList<QPair<QString, Origin>> firstSeen;
    QList<FileRecord> fileRecords;
    QList<CfgWarning> found;
    int foundLeftOut = 0;
    ReportLimiter changeLimiter;
};

extern Cfg cfg;
