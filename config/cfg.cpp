// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "cfg.h"
#include "configlog.h"

#include "hosttag.h"
#include "itemsplitter.h"
#include "keyspelling.h"
#include "linksettings.h"
#include "regularfile.h"
#include "tlspins.h"
#include "valuecheck.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

Cfg cfg;

namespace {
// Deep enough for any real layout of included files, shallow enough for the stack.
constexpr int maxIncludeDepth = 32;

bool startsWithDash(const char *arg) { return arg && arg[0] == '-'; }

// "-5" or "-.5" after an option is that option's value, stored as an option of its own too.
bool isNumberOption(const QString &key)
{
    return key.size() > 1 && (key.at(1).isNumber() || key.at(1) == QLatin1Char('.'));
}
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
        current = Origin { Origin::From::CommandLine, -1, i };
        setValue(key, value, rest.join(QLatin1Char(' ')));
        current = Origin();
        i = j;
    }
}

bool Cfg::open(const QString &path, HostProbe probe)
{
    opening = true;
    startReading();
    const bool opened = readFile(path);
    if (opened && (probe == HostProbe::Always || hostFileCanExist(path, shortHostName()))) {
        quiet = false;
        readingHost = true;
        readFile(hostFileName(path));
        readingHost = false;
    }
    changeLimiter.flush();
    review();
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
    full = false;
    filesAsked = 0;
    bytesRead = 0;
    entriesKept = 0;
    skipsReported.clear();
}

int Cfg::record(const QString &path, FileRecord::Status status, const QString &reason)
{
    FileRecord r;
    r.path = path;
    r.depth = int(reading.size());
    r.host = readingHost && reading.isEmpty();
    r.status = status;
    r.reason = reason;
    fileRecords.append(r);
    return int(fileRecords.size() - 1);
}

// One line when the first bound is passed; afterwards nothing more is read, silently.
void Cfg::stop(const QString &path, const QString &why)
{
    stopped = true;
    record(path, FileRecord::Status::Stopped, why);
    qCDebug(lcConfig) << "Config: config reading stopped at :" << path << qPrintable(why);
}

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
    stop(path, why);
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
                record(path, FileRecord::Status::Loop);
                qCDebug(lcConfig) << "Config: INCLUDE loop, file skipped :" << path;
            }
            return true;
        }
        if (reading.size() >= maxIncludeDepth) {
            if (!skipsReported.contains(u'D' + canonical)) {
                skipsReported.insert(u'D' + canonical);
                record(path, FileRecord::Status::TooDeep);
                qCDebug(lcConfig) << "Config: INCLUDE nested too deep, file skipped :" << path;
            }
            return true;
        }
    }

    QByteArray data;
    QString reason;
    RegularFile::Refusal refusal = RegularFile::Refusal::None;
    if (!RegularFile::read(
            path, RegularFile::defaultMaxBytes, &data, &reason, FileTrust::Rule::Owned, &refusal)) {
        // Devices, FIFOs, directories, oversized files and files that belong to someone else
        // are named with the reason; a file that is missing or cannot be opened keeps its
        // usual line.
        if (refusal != RegularFile::Refusal::CannotOpen) {
            record(path, FileRecord::Status::Skipped, reason);
            qCDebug(lcConfig) << "Config: config file skipped :" << path
                              << qPrintable(u'(' + reason + u')');
        } else {
            record(path, FileRecord::Status::Missing, reason);
            // Most hosts have no host file: its absence is no trouble, and said only when asked.
            if (readingHost && reading.isEmpty() && !QFileInfo::exists(path)
                && !QFileInfo(path).isSymLink())
                qCDebug(lcConfigHost) << "Config: Can't open config file : " << path;
            else
                qCDebug(lcConfig) << "Config: Can't open config file : " << path;
        }
        return false;
    }
    if (!withinBudget(path, 0, data.size()))
        return false;

    const int file = record(path, FileRecord::Status::Read);
    reading.append(canonical);
    bool commentBlock = false;
    const QString content = RegularFile::decodeText(std::move(data));
    qsizetype from = 0;
    int lineNumber = 0;
    while (from < content.size() && !full) {
        qsizetype end = content.indexOf(QLatin1Char('\n'), from);
        if (end < 0)
            end = content.size(); // a last line without a line feed counts
        const QString line = content.sliced(from, end - from);
        from = end + 1;
        ++lineNumber;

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
        if (up == QLatin1String("INCLUDE")) {
            readOne(value);
            continue;
        }
        // One file of millions of short lines would otherwise keep gigabytes.
        if (entriesKept >= maxEntriesPerOpen) {
            stop(path, QStringLiteral("(more than %1 entries)").arg(maxEntriesPerOpen));
            full = true;
            break;
        }
        ++entriesKept;
        ++fileRecords[file].entries;
        current = Origin { Origin::From::File, file, lineNumber };
        setValue(key, value, rest);
        current = Origin();
    }
    reading.removeLast();
    return true;
}

void Cfg::setValue(const QString &key, const QString &value, const QString &rest)
{
    if (!keySet.contains(key)) {
        keySet.insert(key);
        keys.append(key);
        firstSeen.append({ key, current });
    }
    const QString up = key.toUpper();
    const auto found = upIndex.constFind(up);
    if (found != upIndex.constEnd()) {
        const qsizetype i = found.value();
        // Bounded like the splitter's reports: a host file can change one key on every line.
        if (upValues.at(i) != value && !quiet && changeLimiter.admit())
            qCDebug(lcConfig) << "Cfg::" << up << ":" << upValues.at(i) << "=>" << value;
        upValues[i] = value;
        upOrigins[i] = current;
    } else {
        upIndex.insert(up, upKeys.size());
        upKeys.append(up);
        upValues.append(value);
        upOrigins.append(current);
    }
    histUpKeys.append(up);
    histRests.append(rest);
    histOrigins.append(current);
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

Cfg::Origin Cfg::origin(const QString &key) const
{
    const auto found = upIndex.constFind(key.toUpper());
    return found != upIndex.constEnd() ? upOrigins.at(found.value()) : Origin();
}

QList<Cfg::Origin> Cfg::origins(const QString &key) const
{
    const QString up = key.toUpper();
    QList<Origin> result;
    for (qsizetype i = 0; i < histUpKeys.size(); ++i) {
        if (histUpKeys.at(i) == up)
            result.append(histOrigins.at(i));
    }
    return result;
}

QList<QPair<QString, Cfg::Origin>> Cfg::unknownKeys() const
{
    QList<QPair<QString, Origin>> result;
    for (const auto &entry : firstSeen) {
        if (entry.second.from == Origin::From::File && !KeySpelling::isKey(entry.first))
            result.append(entry);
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

CfgWarning Cfg::warningAt(CfgWarning::Kind kind, const QString &key) const
{
    CfgWarning w;
    const Origin o = origin(key);
    w.commandLine = o.from == Origin::From::CommandLine;
    w.line = o.line;
    if (o.from == Origin::From::File && o.file >= 0 && o.file < fileRecords.size())
        w.file = fileRecords.at(o.file).path;
    w.kind = kind;
    w.key = key;
    w.value = value(key, QString());
    return w;
}

void Cfg::warn(CfgWarning w)
{
    if (found.size() >= maxWarnings) {
        ++foundLeftOut;
        return;
    }
    qCDebug(lcConfig).noquote() << QStringLiteral("Config: ") + w.located();
    found.append(std::move(w));
}

// What tesvar would silently do differently from what the file says: keys close to a known
// key, unusable values of the keys it reads, and options it does not know. Keys far from every
// known key stay silent: a configuration file may be shared with other programs.
void Cfg::review()
{
    found.clear();
    foundLeftOut = 0;
    const auto place = [this](CfgWarning &w, Origin o) {
        w.commandLine = o.from == Origin::From::CommandLine;
        w.line = o.line;
        if (o.from == Origin::From::File)
            w.file = fileRecords.at(o.file).path;
    };

    for (const auto &[key, o] : std::as_const(firstSeen)) {
        CfgWarning w;
        place(w, o);
        if (o.from == Origin::From::CommandLine) {
            if (isNumberOption(key) || KeySpelling::isOption(key))
                continue;
            w.kind = CfgWarning::Kind::UnknownOption;
            w.value = KeySpelling::nearestOption(key);
        } else if (o.from == Origin::From::File) {
            if (KeySpelling::isKey(key))
                continue;
            w.kind = CfgWarning::Kind::NearKey;
            w.value = KeySpelling::nearestKey(key);
            if (w.value.isEmpty())
                continue;
        } else {
            continue;
        }
        w.key = key;
        warn(w);
    }

    // The values tesvar uses, each judged the way its reader takes it.
    struct Check
    {
        const char *key;
        CfgWarning::Kind kind;
        bool (*usable)(const QString &);
    };
    // The link's rules, as the window and tesvarctl apply them.
    static const Check checks[] = {
        { "VELM_PORT", CfgWarning::Kind::BadPort, &LinkSettings::usablePort },
        { "VELM_RECONNECT", CfgWarning::Kind::BadReconnect, &LinkSettings::usableReconnect },
        { "VALUE_CHECK", CfgWarning::Kind::BadValueCheck, &ValueCheck::usable },
        { "VELM_ENCODING", CfgWarning::Kind::BadEncoding, &LinkSettings::usableEncoding },
        { "VELM_TLS", CfgWarning::Kind::BadTlsSwitch, &LinkSettings::usableTlsSwitch },
        // Not the link's, but a switch by the same rule.
        { "READ_ONLY", CfgWarning::Kind::BadReadOnly, &LinkSettings::usableSwitch },
    };
    for (const Check &c : checks) {
        const auto at = upIndex.constFind(QString::fromLatin1(c.key));
        if (at == upIndex.constEnd() || c.usable(upValues.at(at.value())))
            continue;
        CfgWarning w;
        place(w, upOrigins.at(at.value()));
        w.kind = c.kind;
        w.key = QString::fromLatin1(c.key);
        w.value = upValues.at(at.value());
        warn(w);
    }
    // Pins are the whole rest of the line: "AB:..., CD:..." may hold spaces.
    const auto pinAt = upIndex.constFind(QStringLiteral("VELM_TLS_PIN"));
    if (pinAt != upIndex.constEnd()) {
        const QString pinText = values(QStringLiteral("VELM_TLS_PIN")).constLast().trimmed();
        QList<QByteArray> pins;
        if (!TlsPins::parse(pinText, &pins)) {
            CfgWarning w;
            place(w, upOrigins.at(pinAt.value()));
            w.kind = CfgWarning::Kind::BadPin;
            w.key = QStringLiteral("VELM_TLS_PIN");
            w.value = pinText;
            warn(w);
        }
    }
    if (foundLeftOut > 0)
        qCDebug(lcConfig).noquote()
            << QStringLiteral("Config: %1 more warnings not shown").arg(foundLeftOut);
}
