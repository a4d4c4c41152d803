// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "configlookup.h"
#include "applog.h"

#include "cfg.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTranslator>

namespace {

// Decides which configuration file to open and whether the Japanese texts are wanted, both from
// the keys held in a Cfg. lookUpConfigFile() records the starting directory before it may change
// the working directory, and configPlaces() uses that record later to name the places searched.
// After an open, configFileReason() goes through the Cfg's file records to tell why the main file
// failed.
const char *const configName = "config.cfg";

// Where tesvar was started, kept when the look-up moves into the configuration directory.
QString &startDirectory()
{
    static QString dir;
    return dir;
}

QString configDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
}

}

void setConfigIdentity()
{
    QCoreApplication::setApplicationName(QStringLiteral("tesvar"));
    QCoreApplication::setOrganizationName(QString());
    QCoreApplication::setApplicationVersion(QStringLiteral(TESVAR_VERSION));
}

QString chooseConfigFile(const Cfg &c)
{
    QString file = QString::fromLatin1(configName);
    // With both given, "-config" wins: the value found for "-c" is only the default of the second
    // look-up.
    file = c.value(QStringLiteral("-c"), file);
    file = c.value(QStringLiteral("-config"), file);
    return file;
}

QString lookUpConfigFile(const Cfg &c)
{
    startDirectory() = QDir::currentPath();
    const QString name = QString::fromLatin1(configName);
    if (configFileNamed(c))
        return chooseConfigFile(c);
    // A link or a file that cannot be read is still the one meant: it is named with its reason.
    if (QFileInfo::exists(name) || QFileInfo(name).isSymLink())
        return name;

    const QString dir = configDirectory();
    const QString path = QDir(dir).filePath(name);
    // An empty dir would make path a bare "config.cfg", which is relative to the working
    // directory.
    if (dir.isEmpty() || !QFileInfo(path).isFile())
        return name;
    // Once inside dir the bare name finds the file; when the change fails, only the full path
    // does.
    if (!QDir::setCurrent(dir)) {
        qCDebug(lcApp) << "Config: can't change to" << dir;
        return path;
    }
    qCDebug(lcApp) << "Config: reading" << path;
    return name;
}

QStringList configPlaces()
{
    const QString start = startDirectory().isEmpty() ? QDir::currentPath() : startDirectory();
    const QString name = QString::fromLatin1(configName);
    return { QDir(start).filePath(name), QDir(configDirectory()).filePath(name) };
}

bool configFileNamed(const Cfg &c)
{
    return c.upKeys.contains(QStringLiteral("-C")) || c.upKeys.contains(QStringLiteral("-CONFIG"));
}

QString configFileReason(const Cfg &c)
{
    for (const Cfg::FileRecord &f : c.files()) {
        if (f.depth != 0 || f.host)
            continue;
        if (f.status == Cfg::FileRecord::Status::Read)
            return QString();
        // exists() follows a link and is false for a dangling one, so links are tested separately
        // and still get their reason reported.
        if (f.status == Cfg::FileRecord::Status::Missing && !configFileNamed(c)
            && !QFileInfo(f.path).isSymLink() && !QFileInfo::exists(f.path))
            return QString();
        return f.reason;
    }
    return QString();
}

bool wantTranslation(const Cfg &c, const QString &programPath)
{
    bool japanese = true;
    if (c.upKeys.contains(QStringLiteral("LANG")))
        japanese = c.value(QStringLiteral("lang"), QString()).toUpper() != QLatin1String("ENGLISH");

    // "/usr/bin/tesvare" gives "tesvare", seven characters against six plus one, so its last
    // letter decides; "tesvarctl" has nine and changes nothing.
    const QString base = QFileInfo(programPath).baseName();
    const QString stem = QStringLiteral("tesvar");
    if (base.startsWith(stem) && base.size() == stem.size() + 1) {
        if (base.back() == QLatin1Char('e'))
            japanese = false;
        else if (base.back() == QLatin1Char('j'))
            japanese = true;
    }

    const bool hasJ = c.keys.contains(QStringLiteral("-j"));
    const bool hasE = c.keys.contains(QStringLiteral("-e"));
    // "-j" beats "-e" when both are given.
    return hasJ || (!hasE && japanese);
}

bool loadTranslation(QTranslator &translator)
{
    return translator.load(QStringLiteral(":tesvar_ja_JP"), QCoreApplication::applicationDirPath());
}
