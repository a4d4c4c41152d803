// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "filereason.h"

#include "displaytext.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {

// Turns the raw reason for a file's refusal into a message for the user. explain() joins the two
// halves, the translated reason from why() and the advice from nextStep(); exposedKeyWarning()
// sends the text made by exposedKey() the same way. Both halves recognise a reason by its English
// wording, so a text changed where it is produced must be changed here too.
QString shownPath(const QString &path) { return displayText(QFileInfo(path).absoluteFilePath()); }

// The modes in the readers' reasons, "(mode 0644)".
QString modeIn(const QString &reason)
{
    static const QRegularExpression mode(QStringLiteral("\\(mode ([0-7]+)\\)"));
    return mode.match(reason).captured(1);
}

}

QString FileReason::exposedKey(const QString &path)
{
#ifdef Q_OS_UNIX
    // stat() follows links, so the mode judged is the target's; a path that cannot be examined
    // gives no warning.
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode)
        || (st.st_mode & (S_IRGRP | S_IROTH)) == 0)
        return QString();
    // The mask drops the file type: 0100644 becomes 644, then "0644" after padding. The text stays
    // untranslated because why() and nextStep() match on it.
    return QStringLiteral("readable by others (mode %1)")
        .arg(QString::number(st.st_mode & 07777, 8).rightJustified(4, u'0'));
#else
    Q_UNUSED(path);
    return QString();
#endif
}

QString FileReason::why(const QString &reason)
{
    if (reason == QLatin1String("a symbolic link"))
        return tr("a symbolic link");
    if (reason == QLatin1String("not a regular file"))
        return tr("not a regular file");
    const QString mode = modeIn(reason);
    if (reason.startsWith(QLatin1String("readable by others")))
        return tr("readable by others (mode %1)").arg(mode);
    if (reason.startsWith(QLatin1String("writable by others")))
        return tr("writable by others (mode %1)").arg(mode);
    // "owned by bob, writable by others (mode 0664)" yields "bob" and "0664". "owned by bob, not
    // by you or root" does not match and is returned untranslated.
    static const QRegularExpression owned(
        QStringLiteral("^owned by (.+), writable by others \\(mode [0-7]+\\)$"));
    const QRegularExpressionMatch m = owned.match(reason);
    if (m.hasMatch())
        return tr("owned by %1, writable by others (mode %2)").arg(m.captured(1), mode);
    return reason;
}

QString FileReason::nextStep(const QString &path, const QString &reason, NamedBy namedBy)
{
    const QString file = shownPath(path);
    const bool key = namedBy == NamedBy::Key;
    if (reason == QLatin1String("a symbolic link")) {
        const QString target = QFileInfo(path).canonicalFilePath();
        if (key)
            return target.isEmpty()
                ? tr("name the file itself in KEY_ON_VELM")
                : tr("name the file itself in KEY_ON_VELM: %1").arg(displayText(target));
        return target.isEmpty() ? tr("give the file itself with -c")
                                : tr("give the file itself with -c %1").arg(displayText(target));
    }
    if (reason.startsWith(QLatin1String("readable by others")))
        return tr("chmod 600 %1").arg(file);
    // Tested before "owned by ", because a reason can hold both phrases; where the mode is the
    // trouble, a chmod is the advice.
    if (reason.contains(QLatin1String("writable by others")))
        return key ? tr("chmod 600 %1").arg(file) : tr("chmod go-w %1").arg(file);
    if (reason.startsWith(QLatin1String("owned by "))
        || reason.contains(QLatin1String("a directory")))
        return tr("use a copy of your own in a directory only you can write");
    if (reason == QLatin1String("not a regular file"))
        return key ? tr("name a regular file in KEY_ON_VELM") : tr("give a regular file with -c");
    // Error texts come from the system, so the comparison is with what qt_error_string() gives for
    // the same code, not with a fixed wording.
    if (reason == qt_error_string(EACCES))
        return key ? tr("chmod 600 %1").arg(file) : tr("chmod u+r %1").arg(file);
    if (reason == qt_error_string(ENOENT))
        return key ? tr("make it with umask 077 (see tesvar(1), FILES)")
                   : tr("check the name given with -c");
    return QString();
}

QString FileReason::explain(const QString &path, const QString &reason, NamedBy namedBy)
{
    // nextStep() needs the raw reason; the translated one would match none of its tests.
    const QString step = nextStep(path, reason, namedBy);
    const QString shown = why(reason);
    //: A file's reason, then what to do about it.
    return step.isEmpty() ? shown : tr("%1; %2").arg(shown, step);
}

QString FileReason::exposedKeyWarning(const QString &path)
{
    const QString exposed = exposedKey(path);
    if (exposed.isEmpty())
        return QString();
    //: A key file that others may read: the file, then why and the chmod to run.
    return tr("key file %1: %2").arg(shownPath(path), explain(path, exposed, NamedBy::Key));
}
