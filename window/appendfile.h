// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QByteArray>
#include <QString>

// A file of the user's that only grows, such as the journal: opened without following a
// symbolic link, judged on the opened descriptor (a regular file this user owns that nobody
// else may write), and written line by line with no buffer of its own, so each line is on
// its way to the disk once write() returns.
class AppendFile
{
public:
    AppendFile() = default;
    ~AppendFile();
    AppendFile(const AppendFile &) = delete;
    AppendFile &operator=(const AppendFile &) = delete;

    // Creates the file (mode 0600) and its directory (mode 0700) when missing. False, with
    // the reason, for a file that is not the user's own.
    bool open(const QString &path, QString *reason);
    void close();
    bool isOpen() const { return fd >= 0; }
    QString path() const { return name; }

    // Bytes in the file now; -1 when closed.
    qint64 size() const;
    // Whether the file ends with a line feed (an empty file does).
    bool endsWithLineFeed() const;
    // Appends data whole; false, with the reason, when the disk refused it.
    bool append(const QByteArray &data, QString *reason);
    // Whether the name no longer leads to the opened file (another window renamed it away).
    bool movedAway() const;

private:
    QString name;
    int fd = -1;
};
