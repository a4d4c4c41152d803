// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QtGlobal>

// The nodes' key files, each read once in one pass and kept as its simplified keys, read again
// only when the file changes (size, modification or status-change time, inode). A handshake
// then costs the same whatever the size of the file.
class KeyCache
{
public:
    // The keys of one file, all of them, since each challenge may select any line.
    struct Keys
    {
        // Every key as UTF-8, one after the other; key i ends at ends[i].
        QByteArray text;
        QList<quint32> ends;
        qsizetype blank = 0;

        qsizetype count() const { return ends.size(); }
        QByteArray key(qsizetype i) const
        {
            const quint32 from = i == 0 ? 0 : ends.at(i - 1);
            return text.mid(from, ends.at(i) - from);
        }
    };

    // Bytes of keys kept at most, over all files; a file read beyond it is used once.
    void setMaxBytes(qint64 bytes) { maxBytes = bytes; }

    // The keys of path, from memory while the file is unchanged. Null when the file is
    // missing (*missing set) or refused (*reason set). Valid until the next call.
    const Keys *keys(const QString &path, bool *missing, QString *reason);
    // How many times a file was read, for tests.
    int reads() const { return fileReads; }

private:
    struct Entry
    {
        QByteArray stamp;
        Keys keys;
        quint64 lastUse = 0;
    };

    void makeRoom(qint64 bytes);
    static qint64 cost(const Keys &keys);

    QHash<QString, Entry> entries;
    Keys uncached;
    qint64 maxBytes = 64 << 20;
    qint64 keptBytes = 0;
    quint64 uses = 0;
    int fileReads = 0;
};
