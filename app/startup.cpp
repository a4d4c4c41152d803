// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "startup.h"
#include "applog.h"

#include "cfg.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QStandardPaths>
#include <QTranslator>

#include <cstring>

namespace {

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

EarlyRequest earlyRequest(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        if (!arg)
            continue;
        if (std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "--help") == 0)
            return EarlyRequest::Help;
        if (std::strcmp(arg, "--version") == 0)
            return EarlyRequest::Version;
        if (std::strcmp(arg, "--check") == 0)
            return EarlyRequest::Check;
    }
    return EarlyRequest::None;
}

QString usageText()
{
    // Plain English: the terminal gets this before any translation could be chosen.
    return QStringLiteral(
        R"(Usage: tesvar [-c FILE | -config FILE] [-e | -j] [-v] [OPTION [VALUE ...]] ...
       tesvar --check [-c FILE | -config FILE] [OPTION ...]
       tesvar -h | --help | --version

A node on the Velm message bus: keeps a row of channel buttons in step with a
selector node.

Options:
  -c FILE        read FILE instead of config.cfg in the working directory
  -config FILE   the same; wins over -c
  -e             English (no Japanese translation), unless -j is also given
  -j             Japanese; wins over -e
  -v             print the client's log and received lines on the terminal
                 (standard error)
  --read-only    a station that shows the channel and never switches it
  --check        read the configuration as start-up does (files, probe, host
                 file), open no window and no connection, and report: the files
                 read or skipped, each key tesvar uses with its value and where
                 it came from, the channels, the key file, keys tesvar does not
                 read and warnings; exit 0 with nothing to report, 1 with
                 warnings, 2 when the configuration file cannot be read
  -h, --help     print this help and exit
  --version      print the version and exit
Every option is also stored as a configuration entry under its own name: the
argument after it is its value, the arguments up to the next option its rest.

Configuration file: FILE of -c or -config; else config.cfg in the working
directory; else config.cfg in $XDG_CONFIG_HOME/tesvar (~/.config/tesvar), and
tesvar then works in that directory; else defaults.

Keys tesvar reads (case-insensitive):
  VELM_IP         Velm server host (default localhost)
  VELM_PORT       Velm server port (default 6057)
  NAME_ON_VELM    this node's name on the bus (default tesvar)
  KEY_ON_VELM     key file, one key per line, relative to the working directory
                  (default tesvar.key)
  Selector        node name of the selector (default chSelector)
  CH              one channel: CH label name column row (repeatable)
  lang            English for the English texts (default Japanese)
  VELM_RECONNECT  seconds before the first automatic reconnection, doubling up
                  to 60 s; absent, 0 or not a number: off
  VELM_ENCODING   Latin-1 writes lines as Latin-1 for old peers (default UTF-8)
  READ_ONLY       1: as --read-only (default 0; the Lock action, Ctrl+L, locks
                  an ordinary window and unlocks it again)
  CONFIRM_SWITCH  all, or channel values, that ask before the switch to them;
                  after the word from, values that ask before the switch away
  JOURNAL         0: no journal (default 1: every value learned and every
                  click, in $XDG_STATE_HOME/tesvar/NODE.jsonl, 1 MiB and three
                  older files; Ctrl+H shows it)
  NOTIFY          0: no desktop notifications (default 1)
  INCLUDE FILE    reads FILE at this point

A key close to one of these (VELM_RECONECT), a value tesvar cannot use and an
option it does not know are named on the debug output and in the window, with
the file and line. A configuration, INCLUDE, host or key file that another
user (not root) owns in a directory others can write is not read, nor a key
file that others can write.
)");
}

QString versionText() { return QStringLiteral("tesvar " TESVAR_VERSION); }

void setApplicationIdentity()
{
    QCoreApplication::setApplicationName(QStringLiteral("tesvar"));
    QCoreApplication::setOrganizationName(QString());
    QCoreApplication::setApplicationVersion(QStringLiteral(TESVAR_VERSION));
    // What a Wayland compositor is told as the window's application: it finds tesvar.desktop,
    // shows its icon and groups the windows by it.
    QGuiApplication::setDesktopFileName(QStringLiteral("tesvar"));
}

QIcon applicationIcon()
{
    // The scalable drawing, sharp at any scale factor; it is also what the desktop file names.
    return QIcon(QStringLiteral(":/tesvar/tesvar.svg"));
}

QString chooseConfigFile(const Cfg &c)
{
    QString file = QString::fromLatin1(configName);
    file = c.value(QStringLiteral("-c"), file);
    file = c.value(QStringLiteral("-config"), file);
    return file;
}

QString lookUpConfigFile(const Cfg &c)
{
    startDirectory() = QDir::currentPath();
    const QString name = QString::fromLatin1(configName);
    if (c.upKeys.contains(QStringLiteral("-C")) || c.upKeys.contains(QStringLiteral("-CONFIG")))
        return chooseConfigFile(c);
    if (QFileInfo::exists(name))
        return name;

    const QString dir = configDirectory();
    const QString path = QDir(dir).filePath(name);
    if (dir.isEmpty() || !QFileInfo(path).isFile())
        return name;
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

bool wantTranslation(const Cfg &c, const QString &programPath)
{
    bool japanese = true;
    if (c.upKeys.contains(QStringLiteral("LANG")))
        japanese = c.value(QStringLiteral("lang"), QString()).toUpper() != QLatin1String("ENGLISH");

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
    return hasJ || (!hasE && japanese);
}

bool loadTranslation(QTranslator &translator)
{
    return translator.load(QStringLiteral(":tesvar_ja_JP"), QCoreApplication::applicationDirPath());
}
