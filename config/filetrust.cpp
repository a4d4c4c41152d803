#include "filetrust.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <cstring>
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
bool othersMayWrite(uid_t ownerId, gid_t groupId, mode_t mode)
{
    if (mode & S_IWOTH)
        return true;
    return (mode & S_IWGRP) && !privateGroupOf(groupId, ownerId);
}

bool trustedOwner(uid_t ownerId) { return ownerId == 0 || ownerId == ::geteuid(); }

// A directory others can write: by its mode, or because another user (not root) owns it.
bool othersMayWriteDirectory(const QString &dir)
{
    struct stat st;
    if (::stat(QFile::encodeName(dir).constData(), &st) != 0)
        return true; // cannot be looked at: not taken as safe
    return !trustedOwner(st.st_uid) || othersMayWrite(st.st_uid, st.st_gid, st.st_mode);
}

QString placedBy(const QString &what, uid_t ownerId, const QString &dir)
{
    return QStringLiteral("%1owned by %2 in %3, a directory others can write")
        .arg(what, FileTrust::userName(ownerId), QDir::toNativeSeparators(dir));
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

QString FileTrust::refusal(const QString &path, uint ownerId, uint groupId, uint mode, Rule rule)
{
#ifdef Q_OS_UNIX
    if (rule == Rule::None)
        return QString();
    const QFileInfo named(path);
    // A link planted in a shared directory may point into a directory nobody else can write.
    struct stat link;
    if (::lstat(QFile::encodeName(path).constData(), &link) == 0 && S_ISLNK(link.st_mode)
        && !trustedOwner(link.st_uid) && othersMayWriteDirectory(named.absolutePath()))
        return placedBy(QStringLiteral("a link "), link.st_uid, named.absolutePath());
    if (!trustedOwner(uid_t(ownerId))) {
        // Where the name was found, and where the file really is.
        QStringList dirs { named.absolutePath() };
        const QString canonical = named.canonicalFilePath();
        if (!canonical.isEmpty()) {
            const QString real = QFileInfo(canonical).absolutePath();
            if (real != dirs.first())
                dirs.append(real);
        }
        for (const QString &dir : std::as_const(dirs)) {
            if (othersMayWriteDirectory(dir))
                return placedBy(QString(), uid_t(ownerId), dir);
        }
    }
    if (rule == Rule::Key && othersMayWrite(uid_t(ownerId), gid_t(groupId), mode_t(mode)))
        return QStringLiteral("owned by %1, writable by others (mode %2)")
            .arg(userName(ownerId))
            .arg(mode & 07777, 4, 8, QLatin1Char('0'));
#else
    Q_UNUSED(path);
    Q_UNUSED(ownerId);
    Q_UNUSED(groupId);
    Q_UNUSED(mode);
    Q_UNUSED(rule);
#endif
    return QString();
}
