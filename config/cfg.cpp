#include "cfg.h"
#include "configlog.h"

#include "hosttag.h"
#include "itemsplitter.h"
#include "regularfile.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

Cfg cfg;

namespace {
// Deep enough for any real layout of included files, shallow enough for the stack.
constexpr int maxIncludeDepth = 32;
// Far beyond any real configuration, small enough to read in well under a second.
constexpr int maxFilesPerOpen = 4096;
constexpr qint64 maxBytesPerOpen = 64 * 1024 * 1024;

bool startsWithDash(const char *arg) { return arg && arg[0] == '-'; }
}

Cfg::Cfg() = default;

void Cfg::parseArgs(int argc, char **argv)
{
    int i = 0;
    while (i < argc) {
        if (!startsWithDash(argv[i])) {
            ++i;
            continue;
        }
        const QString key = QString::fromUtf8(argv[i]);
        QString value;
        if (i + 1 < argc) {
            const QString next = QString::fromUtf8(argv[i + 1]);
            if (!next.startsWith(QLatin1Char('-')))
                value = next;
            else if (next.size() > 1 && (next.at(1).isNumber() || next.at(1) == QLatin1Char('.')))
                value = next; // a negative number is a value
        }
        QStringList rest;
        int j = i + 1;
        while (j < argc && !startsWithDash(argv[j]))
            rest.append(QString::fromUtf8(argv[j++]));
        setValue(key, value, rest.join(QLatin1Char(' ')));
        i = j;
    }
}

bool Cfg::open(const QString &path)
{
    opening = true;
    startReading();
    const bool opened = readFile(path);
    if (opened) {
        quiet = false;
        readFile(hostFileName(path));
    }
    opening = false;
    return opened;
}

bool Cfg::readFile(const QString &path)
{
    // Called from outside open(), this is one whole reading of its own.
    if (!opening && reading.isEmpty())
        startReading();
    return readOne(path);
}

void Cfg::startReading()
{
    stopped = false;
    filesAsked = 0;
    bytesRead = 0;
    skipsReported.clear();
}

// One line when the first bound is passed; afterwards nothing more is read, silently.
bool Cfg::withinBudget(const QString &path, int moreFiles, qint64 moreBytes)
{
    if (stopped)
        return false;
    filesAsked += moreFiles;
    bytesRead += moreBytes;
    QString why;
    if (filesAsked > maxFilesPerOpen)
        why = QStringLiteral("(more than %1 files)").arg(maxFilesPerOpen);
    else if (bytesRead > maxBytesPerOpen)
        why = QStringLiteral("(more than %1 bytes)").arg(maxBytesPerOpen);
    if (why.isEmpty())
        return true;
    stopped = true;
    qCDebug(lcConfig) << "Config: config reading stopped at :" << path << qPrintable(why);
    return false;
}

bool Cfg::readOne(const QString &path)
{
    if (!withinBudget(path, 1, 0))
        return false;

    // Looked at before reading: a file already being read would include itself for ever. A
    // missing file has no canonical path and is reported as missing below.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (!canonical.isEmpty()) {
        // Each told once per file: n files including each other would otherwise repeat them
        // for every path through the files.
        if (reading.contains(canonical)) {
            if (!skipsReported.contains(u'L' + canonical)) {
                skipsReported.insert(u'L' + canonical);
                qCDebug(lcConfig) << "Config: INCLUDE loop, file skipped :" << path;
            }
            return true;
        }
        if (reading.size() >= maxIncludeDepth) {
            if (!skipsReported.contains(u'D' + canonical)) {
                skipsReported.insert(u'D' + canonical);
                qCDebug(lcConfig) << "Config: INCLUDE nested too deep, file skipped :" << path;
            }
            return true;
        }
    }

    QByteArray data;
    QString reason;
    if (!RegularFile::read(path, RegularFile::defaultMaxBytes, &data, &reason)) {
        const QFileInfo info(path);
        // Devices, FIFOs, directories and oversized files are named with the reason; a file
        // that is missing or cannot be opened keeps its usual line.
        if (info.exists() && (!info.isFile() || info.size() > RegularFile::defaultMaxBytes))
            qCDebug(lcConfig) << "Config: config file skipped :" << path
                              << qPrintable(u'(' + reason + u')');
        else
            qCDebug(lcConfig) << "Config: Can't open config file : " << path;
        return false;
    }
    if (!withinBudget(path, 0, data.size()))
        return false;

    reading.append(canonical);
    bool commentBlock = false;
    const QString content = RegularFile::decodeText(std::move(data));
    qsizetype from = 0;
    while (from < content.size()) {
        qsizetype end = content.indexOf(QLatin1Char('\n'), from);
        if (end < 0)
            end = content.size(); // a last line without a line feed counts
        const QString line = content.sliced(from, end - from);
        from = end + 1;

        const QString text = stripComment(line);
        if (isBlankLine(text))
            continue;
        QString key;
        QString value;
        const QString rest = takeItem(text, key);
        takeItem(rest, value);
        const QString up = key.toUpper();
        if (up == QLatin1String("%COMMENT")) {
            commentBlock = value.toInt() == 1;
            if (commentBlock)
                continue;
        } else if (commentBlock) {
            continue;
        }
        if (up == QLatin1String("INCLUDE"))
            readOne(value);
        else
            setValue(key, value, rest);
    }
    reading.removeLast();
    return true;
}

void Cfg::setValue(const QString &key, const QString &value, const QString &rest)
{
    if (!keySet.contains(key)) {
        keySet.insert(key);
        keys.append(key);
    }
    const QString up = key.toUpper();
    const auto found = upIndex.constFind(up);
    if (found != upIndex.constEnd()) {
        const qsizetype i = found.value();
        if (upValues.at(i) != value && !quiet)
            qCDebug(lcConfig) << "Cfg::" << up << ":" << upValues.at(i) << "=>" << value;
        upValues[i] = value;
    } else {
        upIndex.insert(up, upKeys.size());
        upKeys.append(up);
        upValues.append(value);
    }
    histUpKeys.append(up);
    histRests.append(rest);
}

QString Cfg::value(const QString &key, const QString &def) const
{
    const auto found = upIndex.constFind(key.toUpper());
    return found != upIndex.constEnd() ? upValues.at(found.value()) : def;
}

QStringList Cfg::values(const QString &key) const
{
    const QString up = key.toUpper();
    QStringList result;
    for (qsizetype i = 0; i < histUpKeys.size(); ++i) {
        if (histUpKeys.at(i) == up)
            result.append(histRests.at(i));
    }
    return result;
}

QString Cfg::hostFileName(const QString &path)
{
    who.probe();
    const QString tag = hostTag(who.datagram, shortHostName());
    qCDebug(lcConfig) << "WhoWM :: tag" << tag;
    return hostFileNameFor(path, tag);
}
