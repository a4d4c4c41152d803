// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "filetrust.h"

#include <QDir>
#include <QFile>
#include <QList>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#ifdef Q_OS_UNIX
namespace {

// The group is the private group of user: named after the user, and no other member listed.
bool privateGroupOf(gid_t groupId, uid_t userId)
{
    const struct passwd *pw = ::getpwuid(userId);
    if (!pw || pw->pw_gid != groupId)
        return false;
    const QByteArray user(pw->pw_name);
    const struct group *gr = ::getgrgid(groupId);
    if (!gr || user != gr->gr_name)
        return false;
    for (char **member = gr->gr_mem; member && *member; ++member) {
        if (user != *member)
            return false;
    }
    return true;
}

// Someone besides the owner may write it: everybody, or a group that is not the owner's own.
bool othersMayWrite(const struct stat &st)
{
    if (st.st_mode & S_IWOTH)
        return true;
    return (st.st_mode & S_IWGRP) && !privateGroupOf(st.st_gid, st.st_uid);
}

bool trustedOwner(uid_t ownerId) { return ownerId == 0 || ownerId == ::geteuid(); }

QString shown(const QByteArray &native)
{
    return QDir::toNativeSeparators(QFile::decodeName(native));
}

QByteArray joined(const QByteArray &dir, const QByteArray &name)
{
    return dir == "/" ? dir + name : dir + '/' + name;
}

// Follows path the way the kernel resolves it, one entry at a time, and judges every
// directory it passes and every link it follows. Ends with the real path and the lstat of
// the last entry; a last entry that is a link is followed only when followLast is set.
class PathWalk
{
public:
    QString why;
    QByteArray real;
    struct stat last
    {
    };

    bool walk(const QByteArray &path, bool followLast, int depth = 0)
    {
        if (depth > 40) {
            why = qt_error_string(ELOOP);
            return false;
        }
        QByteArray dir("/");
        struct stat dirSt
        {
        };
        if (::stat("/", &dirSt) != 0) {
            why = qt_error_string(errno);
            return false;
        }
        QList<QByteArray> names = path.split('/');
        names.removeIf([](const QByteArray &n) { return n.isEmpty() || n == "."; });
        if (names.isEmpty()) {
            real = dir;
            last = dirSt;
            return true;
        }
        for (qsizetype i = 0; i < names.size(); ++i) {
            const QByteArray &name = names.at(i);
            const bool isLast = i + 1 == names.size();
            QByteArray entry;
            struct stat st
            {
            };
            if (name == "..") {
                // dir is a real path: its parent is its text up to the last slash.
                const qsizetype slash = dir.lastIndexOf('/');
                entry = slash <= 0 ? QByteArray("/") : dir.left(slash);
                if (::stat(entry.constData(), &st) != 0) {
                    why = qt_error_string(errno);
                    return false;
                }
            } else {
                const QByteArray next = joined(dir, name);
                if (::lstat(next.constData(), &st) != 0) {
                    why = qt_error_string(errno);
                    return false;
                }
                if (S_ISLNK(st.st_mode) && !trustedOwner(st.st_uid)) {
                    why = QStringLiteral("through %1, a link owned by %2")
                              .arg(shown(next), FileTrust::userName(st.st_uid));
                    return false;
                }
                // Whoever may write the directory may swap the entry, unless the directory is
                // sticky and the entry is the user's or root's.
                if (othersMayWrite(dirSt)
                    && !((dirSt.st_mode & S_ISVTX) && trustedOwner(st.st_uid))) {
                    why = QStringLiteral("in %1, a directory others can write").arg(shown(dir));
                    return false;
                }
                if (S_ISLNK(st.st_mode)) {
                    if (isLast && !followLast) {
                        why = QStringLiteral("a symbolic link");
                        return false;
                    }
                    QByteArray target(PATH_MAX + 1, Qt::Uninitialized);
                    const ssize_t n = ::readlink(next.constData(), target.data(), PATH_MAX);
                    if (n < 0) {
                        why = qt_error_string(errno);
                        return false;
                    }
                    target.truncate(n);
                    if (!target.startsWith('/'))
                        target = joined(dir, target);
                    PathWalk inner;
                    if (!inner.walk(target, true, depth + 1)) {
                        why = inner.why;
                        return false;
                    }
                    entry = inner.real;
                    st = inner.last;
                } else {
                    entry = next;
                }
            }
            if (isLast) {
                real = entry;
                last = st;
                return true;
            }
            if (!S_ISDIR(st.st_mode)) {
                why = qt_error_string(ENOTDIR);
                return false;
            }
            if (!trustedOwner(st.st_uid)) {
                why = QStringLiteral("in %1, a directory owned by %2")
                          .arg(shown(entry), FileTrust::userName(st.st_uid));
                return false;
            }
            dir = entry;
            dirSt = st;
        }
        return true;
    }
};

// The path as the kernel reads it: a relative one from the working directory, nothing
// shortened (a ".." after a link is not the same as the text before the link).
QByteArray absoluteNative(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    if (native.startsWith('/'))
        return native;
    return joined(QFile::encodeName(QDir::currentPath()), native);
}

}
#endif

QString FileTrust::userName(uint userId)
{
#ifdef Q_OS_UNIX
    if (const struct passwd *pw = ::getpwuid(uid_t(userId)))
        return QString::fromLocal8Bit(pw->pw_name);
#endif
    return QStringLiteral("uid %1").arg(userId);
}

QString FileTrust::refusal(const QString &path, quint64 device, quint64 inode, uint ownerId,
    uint groupId, uint mode, Rule rule)
{
#ifdef Q_OS_UNIX
    if (rule == Rule::None)
        return QString();
    if (!trustedOwner(uid_t(ownerId)))
        return QStringLiteral("owned by %1, not by you or root").arg(userName(ownerId));
    struct stat file
    {
    };
    file.st_uid = uid_t(ownerId);
    file.st_gid = gid_t(groupId);
    file.st_mode = mode_t(mode);
    if (othersMayWrite(file))
        return QStringLiteral("owned by %1, writable by others (mode %2)")
            .arg(userName(ownerId))
            .arg(mode & 07777, 4, 8, QLatin1Char('0'));
    PathWalk walk;
    if (!walk.walk(absoluteNative(path), false))
        return walk.why;
    if (quint64(walk.last.st_dev) != device || quint64(walk.last.st_ino) != inode)
        return QStringLiteral("replaced while it was opened");
#else
    Q_UNUSED(path);
    Q_UNUSED(device);
    Q_UNUSED(inode);
    Q_UNUSED(ownerId);
    Q_UNUSED(groupId);
    Q_UNUSED(mode);
    Q_UNUSED(rule);
#endif
    return QString();
}

QString FileTrust::directoryRefusal(const QString &path)
{
#ifdef Q_OS_UNIX
    QByteArray native = absoluteNative(path);
    const qsizetype slash = native.lastIndexOf('/');
    native.truncate(qMax<qsizetype>(slash, 1));
    PathWalk walk;
    if (!walk.walk(native, true))
        return walk.why;
    if (!S_ISDIR(walk.last.st_mode))
        return qt_error_string(ENOTDIR);
    if (!trustedOwner(walk.last.st_uid))
        return QStringLiteral("in %1, a directory owned by %2")
            .arg(shown(walk.real), userName(walk.last.st_uid));
    // The new file is the user's: a sticky directory keeps it so.
    if (othersMayWrite(walk.last) && !(walk.last.st_mode & S_ISVTX))
        return QStringLiteral("in %1, a directory others can write").arg(shown(walk.real));
#else
    Q_UNUSED(path);
#endif
    return QString();
}
