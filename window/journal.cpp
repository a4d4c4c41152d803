// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "journal.h"

#include "clientlog.h"
#include "regularfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QTimeZone>

#include <cerrno>
#include <cstdio>

namespace {

// parse() looks these keys up, but format() and write() spell the names out in their literals; a
// key changed on one side only makes lines unreadable or loses fields.
constexpr QLatin1String timeKey("time");
constexpr QLatin1String kindKey("kind");
constexpr QLatin1String valueKey("value");
constexpr QLatin1String originKey("origin");
constexpr QLatin1String hereKey("here");
constexpr QLatin1String outcomeKey("outcome");
constexpr QLatin1String howKey("how");
constexpr QLatin1String textKey("text");
constexpr QLatin1String headerKey("journal");

QString bounded(const QString &text) { return text.left(Journal::maxTextChars); }

// Local time with its offset, to the millisecond: entries of two time zones still sort.
QString timeText(const QDateTime &t)
{
    // parse() takes a line without a valid time for unreadable, so an entry without one gets the
    // present time.
    const QDateTime local = t.isValid() ? t : QDateTime::currentDateTime();
    // A plain local time prints without its offset; converted to a fixed offset it ends in one,
    // such as +01:00.
    return local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

}

// The file is opened at once. If that fails, the object stays usable: refusal() tells why, write()
// returns early, and append() still emits its signal.
Journal::Journal(const QString &path, const QString &node, QObject *parent)
    : QObject(parent)
    , name(path)
    , node(node)
{
    reopen();
}

QString Journal::defaultDirectory()
{
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    // A relative value is to be ignored, as for the other XDG directories.
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::home().filePath(QStringLiteral(".local/state"));
    return QDir(base).filePath(QStringLiteral("tesvar"));
}

QString Journal::fileFor(const QString &dir, const QString &node)
{
    QString safe;
    const QByteArray utf8 = node.toUtf8();
    for (const char c : utf8) {
        // Unsigned, because a plain char may be negative from 0x80 up and would not print as two
        // hex digits.
        const auto u = uchar(c);
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-'
            || u == '_')
            safe += QLatin1Char(c);
        else
            safe += QStringLiteral("%%1").arg(u, 2, 16, QLatin1Char('0')).toUpper();
    }
    // An empty node name would otherwise leave a file called just ".jsonl".
    if (safe.isEmpty())
        safe = QStringLiteral("%00");
    return QDir(dir).filePath(safe + QStringLiteral(".jsonl"));
}

QString Journal::rotated(const QString &path, int n)
{
    return n == 0 ? path : path + QLatin1Char('.') + QString::number(n);
}

bool Journal::reopen()
{
    QString reason;
    if (!file.open(name, &reason)) {
        fail(reason);
        return false;
    }
    // A line torn by a crash stays alone on its line: the next entry starts a line of its own.
    needsLineFeed = !file.endsWithLineFeed();
    return true;
}

// Ends writing for the life of this object: write() stops at a non-empty refused, and nothing
// clears it. Only the first reason is logged.
void Journal::fail(const QString &reason)
{
    file.close();
    if (refused.isEmpty())
        qCDebug(lcClient).noquote() << QStringLiteral("Journal: %1 not written: %2")
                                           .arg(QDir::toNativeSeparators(name), reason);
    refused = reason;
}

void Journal::rotate()
{
    file.close();
    // The oldest goes; each older file moves one up; rename() replaces what is there.
    for (int n = oldFiles; n > 1; --n) {
        const QByteArray from = QFile::encodeName(rotated(name, n - 1));
        const QByteArray to = QFile::encodeName(rotated(name, n));
        // ENOENT only means that this older file does not exist yet. Any other error stops before
        // the current file could replace a .1 that has not moved.
        if (::rename(from.constData(), to.constData()) != 0 && errno != ENOENT) {
            fail(qt_error_string(errno));
            return;
        }
    }
    if (::rename(
            QFile::encodeName(name).constData(), QFile::encodeName(rotated(name, 1)).constData())
            != 0
        && errno != ENOENT) {
        fail(qt_error_string(errno));
        return;
    }
    // The path is free now, so this opens a new file, and write() sees size 0 and puts a header in
    // it.
    reopen();
}

void Journal::write(const QByteArray &line)
{
    if (!refused.isEmpty())
        return;
    // Another window of the same node may have rotated the file.
    if (file.movedAway() && !reopen())
        return;
    // One look at the size: each entry is a write on the window's following of a change.
    qint64 size = file.size();
    // The 1 is the closing line feed. At size 1048500 a line of 75 bytes reaches exactly maxBytes
    // and still fits; one of 76 rotates. An empty file is not rotated, so a long line cannot push
    // out older files for nothing.
    if (size > 0 && size + line.size() + 1 > maxBytes) {
        rotate();
        // rotate() returns nothing; a failure shows in the file that fail() closed.
        if (!file.isOpen())
            return;
        size = file.size();
    }
    QByteArray data;
    if (needsLineFeed)
        data += '\n';
    if (size == 0) {
        // This local name is the node's JSON text and hides the member that holds the path.
        const QByteArray name
            = QJsonDocument(QJsonArray { bounded(node) }).toJson(QJsonDocument::Compact);
        data += R"({"journal":"tesvar","version":1,"node":)" + name.mid(1, name.size() - 2) + "}\n";
    }
    data += line;
    data += '\n';
    QString reason;
    if (!file.append(data, &reason)) {
        fail(reason);
        return;
    }
    // Cleared only after a successful append, since until then the torn line still ends the file.
    needsLineFeed = false;
}

QByteArray Journal::format(const JournalEntry &e)
{
    // Written by hand for a fixed order that reads well, time first; each string escaped by
    // the JSON writer.
    const auto text = [](const QString &t) {
        // QJsonDocument takes only an array or an object at the top, so the string is wrapped in
        // an array and the brackets are cut off again: ["ch2"] gives "ch2" with its quotes.
        const QByteArray array
            = QJsonDocument(QJsonArray { bounded(t) }).toJson(QJsonDocument::Compact);
        return array.mid(1, array.size() - 2);
    };
    QByteArray line = "{\"time\":" + text(timeText(e.time));
    // The outcome field has two keys: "how" for a value, "outcome" for a click. parse() maps both
    // back.
    if (e.kind == JournalEntry::Kind::Value) {
        line += ",\"kind\":\"value\",\"value\":" + text(e.value) + ",\"origin\":" + text(e.origin)
            + ",\"here\":" + (e.here ? "true" : "false") + ",\"how\":" + text(e.outcome);
    } else {
        line
            += ",\"kind\":\"click\",\"value\":" + text(e.value) + ",\"outcome\":" + text(e.outcome);
        // Left out when empty; parse() reads a missing key as an empty string, so nothing is lost.
        if (!e.text.isEmpty())
            line += ",\"text\":" + text(e.text);
    }
    return line + '}';
}

bool Journal::parse(QByteArrayView line, JournalEntry *e)
{
    *e = JournalEntry();
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(line.toByteArray(), &error);
    // A line that failed to parse gives an empty object here, so the lookups below return empty
    // values and the checks further down sort it out.
    const QJsonObject o = doc.object();
    if (error.error == QJsonParseError::NoError && o.contains(headerKey))
        return false;
    const QString kind = o.value(kindKey).toString();
    e->time = QDateTime::fromString(o.value(timeKey).toString(), Qt::ISODateWithMs);
    const bool known = kind == QLatin1String("value") || kind == QLatin1String("click");
    if (error.error != QJsonParseError::NoError || !doc.isObject() || !known
        || !e->time.isValid()) {
        e->kind = JournalEntry::Kind::Unreadable;
        // The time may have been valid when only the kind was unknown; an unreadable entry carries
        // none.
        e->time = QDateTime();
        // The limit counts bytes here, not characters as in bounded().
        e->text = QString::fromUtf8(line.first(qMin(line.size(), maxTextChars)));
        return true;
    }
    // Whatever a planted line holds, only strings are taken, and only so much of each.
    e->value = bounded(o.value(valueKey).toString());
    if (kind == QLatin1String("value")) {
        e->kind = JournalEntry::Kind::Value;
        e->origin = bounded(o.value(originKey).toString());
        e->here = o.value(hereKey).toBool();
        e->outcome = bounded(o.value(howKey).toString());
    } else {
        e->kind = JournalEntry::Kind::Click;
        // format() writes no "here" for a click, because a click is this window's own.
        e->here = true;
        e->outcome = bounded(o.value(outcomeKey).toString());
        e->text = bounded(o.value(textKey).toString());
    }
    return true;
}

QList<JournalEntry> Journal::load(const QString &path, QStringList *notes)
{
    QList<JournalEntry> entries;
    // A file is at most maxBytes and one entry; more is not a journal this program wrote.
    constexpr qint64 readLimit = 2 * maxBytes;
    // From the current file to the oldest, each read backwards, which gives newest first without
    // sorting.
    for (int n = 0; n <= oldFiles; ++n) {
        const QString each = rotated(path, n);
        if (!QFileInfo::exists(each))
            continue;
        QByteArray data;
        QString reason;
        if (!RegularFile::read(each, readLimit, &data, &reason, FileTrust::Rule::Key)) {
            if (notes)
                notes->append(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(each), reason));
            // A file that cannot be read costs only its own entries; the others are still loaded.
            continue;
        }
        // Newest first: the file's lines from its end.
        qsizetype end = data.size();
        while (end > 0) {
            // For "a\nb\n" end goes 4, 3, 1, 0 and the lines come out as empty, "b", "a". The loop
            // needs end above 0, because lastIndexOf() takes a start of -1 as the last byte and
            // would begin again.
            qsizetype start = data.lastIndexOf('\n', end - 1);
            const QByteArrayView line = QByteArrayView(data).sliced(start + 1, end - start - 1);
            end = start < 0 ? 0 : start;
            if (line.trimmed().isEmpty())
                continue;
            JournalEntry e;
            // Only a header returns false; unreadable lines are kept in the list.
            if (parse(line, &e))
                entries.append(e);
        }
    }
    return entries;
}

void Journal::selectorValue(const QString &value, const QString &origin, bool here, bool event)
{
    // knowsValue tells a value not yet learned from an empty one, so the first answer is written
    // even when it is empty. Events are written even when they repeat the value.
    if (!event && knowsValue && value == lastValue)
        return;
    knowsValue = true;
    lastValue = value;
    JournalEntry e;
    e.kind = JournalEntry::Kind::Value;
    e.time = QDateTime::currentDateTime();
    e.value = value;
    e.origin = origin;
    e.here = here;
    e.outcome = event ? QStringLiteral("event") : QStringLiteral("answer");
    append(e);
}

void Journal::checkedValue(const QString &value)
{
    // Remembered so that the next answer with this value is not written again. There is no test
    // for a repeat here: two calls write two lines.
    knowsValue = true;
    lastValue = value;
    JournalEntry e;
    e.kind = JournalEntry::Kind::Value;
    e.time = QDateTime::currentDateTime();
    e.value = value;
    e.outcome = QStringLiteral("check");
    append(e);
}

void Journal::click(
    const QString &value, const QString &outcome, const QString &text, const QDateTime &at)
{
    JournalEntry e;
    e.kind = JournalEntry::Kind::Click;
    e.time = at.isValid() ? at : QDateTime::currentDateTime();
    e.value = value;
    e.here = true;
    e.outcome = outcome;
    e.text = text;
    append(e);
}

void Journal::append(const JournalEntry &entry)
{
    write(format(entry));
    // Emitted whether or not the line reached the file, and with the texts at full length, since
    // only format() shortens them.
    emit appended(entry);
}
