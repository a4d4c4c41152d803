// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "appendfile.h"

#include "filetrust.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Opens, checks and grows one file through a descriptor that stays -1 until the checks in open()
// have passed, so a failed open leaves the object closed. The directories are judged before the
// file is opened; its type, owner and mode are judged after, on the descriptor. The other methods
// work on that descriptor and give a fixed answer when it is closed; movedAway() also looks the
// name up again.
AppendFile::~AppendFile() { close(); }

bool AppendFile::open(const QString &path, QString *reason)
{
    close();
    name = path;
    const QString dir = QFileInfo(path).absolutePath();
    if (!QFileInfo::exists(dir)) {
        const QByteArray native = QFile::encodeName(dir);
        // The parents as mkpath makes them; the directory itself for this user alone.
        QDir().mkpath(QFileInfo(dir).absolutePath());
        // EEXIST is no failure: another process may have made the directory since the check above.
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
            *reason = qt_error_string(errno);
            return false;
        }
    }
    // A directory on the way that others can write lets them swap the file under its name.
    if (const QString refusal = FileTrust::directoryRefusal(path); !refusal.isEmpty()) {
        *reason = refusal;
        return false;
    }
    const QByteArray native = QFile::encodeName(path);
    const int opened = ::open(native.constData(),
        O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (opened < 0) {
        *reason = errno == ELOOP ? QStringLiteral("a symbolic link") : qt_error_string(errno);
        return false;
    }
    struct stat st;
    QString why;
    if (::fstat(opened, &st) != 0)
        why = qt_error_string(errno);
    else if (!S_ISREG(st.st_mode))
        why = QStringLiteral("not a regular file");
    else if (st.st_uid != ::geteuid())
        why = QStringLiteral("owned by %1").arg(FileTrust::userName(st.st_uid));
    else if (st.st_mode & (S_IWGRP | S_IWOTH))
        why = QStringLiteral("writable by others (mode %1)")
                  .arg(st.st_mode & 07777, 4, 8, QLatin1Char('0'));
    if (!why.isEmpty()) {
        ::close(opened);
        *reason = why;
        return false;
    }
    // Writes may block from here on like those of any regular file.
    ::fcntl(opened, F_SETFL, O_APPEND);
    fd = opened;
    reason->clear();
    return true;
}

void AppendFile::close()
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

qint64 AppendFile::size() const
{
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return -1;
    return st.st_size;
}

bool AppendFile::endsWithLineFeed() const
{
    const qint64 n = size();
    // Covers both an empty file and the -1 that size() gives for a closed one.
    if (n <= 0)
        return true;
    char last = 0;
    return ::pread(fd, &last, 1, off_t(n - 1)) == 1 && last == '\n';
}

bool AppendFile::append(const QByteArray &data, QString *reason)
{
    if (fd < 0) {
        *reason = QStringLiteral("not open");
        return false;
    }
    const char *p = data.constData();
    qsizetype left = data.size();
    // write() may take fewer bytes than asked: if 4 of 10 go out, the next round sends the other
    // 6. A failure part way leaves what was already written in the file.
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            *reason = qt_error_string(errno);
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

bool AppendFile::movedAway() const
{
    struct stat opened;
    struct stat named;
    if (fd < 0 || ::fstat(fd, &opened) != 0)
        return true;
    if (::lstat(QFile::encodeName(name).constData(), &named) != 0)
        return true;
    // An inode number is unique only within its device, so both must match. lstat() does not
    // follow links, so a symbolic link put under the name counts as moved away.
    return opened.st_ino != named.st_ino || opened.st_dev != named.st_dev;
}
