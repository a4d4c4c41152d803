// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "keycache.h"

#include "keyfile.h"
#include "regularfile.h"

#include <QFile>
#include <QStringDecoder>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace {

// What tells one version of a file from the next without reading it.
QByteArray stampOf(const struct stat &info)
{
    // The colon after each number keeps neighbouring fields apart: 1 then 23 gives "1:23:", while
    // 12 then 3 gives "12:3:".
    QByteArray stamp;
    for (const qint64 n : { qint64(info.st_dev), qint64(info.st_ino), qint64(info.st_size),
             qint64(info.st_mtim.tv_sec), qint64(info.st_mtim.tv_nsec), qint64(info.st_ctim.tv_sec),
             qint64(info.st_ctim.tv_nsec) })
        stamp += QByteArray::number(n) + ':';
    return stamp;
}

// One line as the whole file's text would read it: carriage returns dropped, a byte-order
// mark skipped only at the start of the file; simplified.
QString keyOf(const char *from, const char *to, bool firstLine)
{
    QByteArray line(from, to - from);
    if (firstLine)
        return RegularFile::decodeText(std::move(line)).simplified();
    line.removeIf([](char c) { return c == '\r'; });
    // By default the decoder would swallow a byte-order mark at the start of its input; with this
    // flag one that opens a later line stays in the key as a character.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return QString(decoder.decode(line)).simplified();
}

// Splits the file into its keys in one pass; false with a reason for a line too long.
bool parse(const QByteArray &data, KeyCache::Keys *keys, QString *reason)
{
    const char *const begin = data.constData();
    const char *const end = begin + data.size();
    for (const char *from = begin; from < end;) {
        const char *feed = static_cast<const char *>(std::memchr(from, '\n', size_t(end - from)));
        const char *const lineEnd = feed ? feed : end; // a last line without a line feed counts
        // Counts raw bytes, before carriage returns and spaces are dropped; a line of exactly
        // maxKeyBytes passes.
        if (lineEnd - from > KeyFile::maxKeyBytes) {
            *reason = QStringLiteral("line %1 is longer than %2 bytes")
                          .arg(keys->ends.size() + 1)
                          .arg(KeyFile::maxKeyBytes);
            return false;
        }
        const QString key = keyOf(from, lineEnd, from == begin);
        // A blank line still gets its entry in ends, so key indexes follow line numbers: "ab", an
        // empty line and "cd" give the text "abcd", ends 2, 2, 4 and blank 1.
        if (key.isEmpty())
            ++keys->blank;
        keys->text += key.toUtf8();
        keys->ends.append(quint32(keys->text.size()));
        // After a final line feed this equals end, so no extra empty key is added.
        from = lineEnd + 1;
    }
    return true;
}

}

qint64 KeyCache::cost(const Keys &keys)
{
    return keys.text.size() + keys.ends.size() * qint64(sizeof(quint32)) + 256;
}

const KeyCache::Keys *KeyCache::keys(const QString &path, bool *missing, QString *reason)
{
    *missing = false;
    reason->clear();
    struct stat info
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        *missing = errno == ENOENT || errno == ENOTDIR;
        if (!*missing)
            *reason = qt_error_string(errno);
        return nullptr;
    }
    // Taken before the read: if the file changes in between, the entry carries the older stamp and
    // the next call reads again.
    const QByteArray stamp = stampOf(info);
    const auto found = entries.find(path);
    if (found != entries.end()) {
        if (found->stamp == stamp) {
            found->lastUse = ++uses;
            return &found->keys;
        }
        // The old entry goes before the read, so when that fails no stale keys remain and the next
        // call tries again.
        keptBytes -= cost(found->keys);
        entries.remove(path);
    }

    ++fileReads;
    QByteArray data;
    Keys keys;
    if (!RegularFile::read(path, RegularFile::defaultMaxBytes, &data, reason, FileTrust::Rule::Key)
        || !parse(data, &keys, reason))
        return nullptr;
    const qint64 bytes = cost(keys);
    // Keys that exceed the whole limit by themselves would evict every entry and still not fit, so
    // they stay outside entries and keptBytes.
    if (bytes > maxBytes) {
        uncached = std::move(keys);
        return &uncached;
    }
    makeRoom(bytes);
    keptBytes += bytes;
    Entry &entry = entries[path];
    entry.stamp = stamp;
    entry.keys = std::move(keys);
    entry.lastUse = ++uses;
    return &entry.keys;
}

void KeyCache::makeRoom(qint64 bytes)
{
    // With a limit of 100, 90 kept and 30 coming, the least recently used entries go until at most
    // 70 remain.
    while (!entries.isEmpty() && keptBytes + bytes > maxBytes) {
        auto oldest = entries.cbegin();
        for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
            if (it->lastUse < oldest->lastUse)
                oldest = it;
        }
        keptBytes -= cost(oldest->keys);
        entries.remove(oldest.key());
    }
}
