// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "body.h"
#include "cfg.h"
#include "configlookup.h"
#include "netns.h"

#include "argv.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

// A configuration file that cannot be used is named with the same reason and next step by the
// window, by tesvarctl and by tesvar --check: the file is made as a user would have it, the
// two programs are the built ones, the window is built as start-up builds it.
class tst_FileReasons : public QObject
{
    Q_OBJECT

public:
    explicit tst_FileReasons(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

private slots:
    // Qt Test calls a _data slot before the slot of the same name, which then runs once for each
    // row, with a directory of its own here.
    void configFile_data();
    void configFile();
    void exposedKey_data();
    void exposedKey();
};

namespace {

// The caller's environment with what would change the output taken out: display, logging rules and
// language. LC_ALL=C keeps system error texts such as "Permission denied" in the wording the rows
// expect. The configuration directory points below the test directory, where nothing is made, so a
// file of whoever runs the tests cannot be found instead.
QProcessEnvironment plainEnvironment(const QString &dir)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : { "QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "QT_LOGGING_RULES",
             "LANG", "LANGUAGE", "LC_ALL", "LC_MESSAGES" })
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir + QStringLiteral("/xdg"));
    return env;
}

// The program's standard output and error together, and its exit status.
QString run(const QString &program, const QString &dir, const QStringList &args, int *status)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.setProcessEnvironment(plainEnvironment(dir));
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    // False also when the program could not be started. The status -1 then matches no status the
    // tests expect, so the caller fails even where an empty output would pass.
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        *status = -1;
        return QString();
    }
    *status = p.exitCode();
    return QString::fromUtf8(p.readAll());
}

// Makes the file with exactly this mode: the mode of a new file is cut by the umask, that of chmod
// is not.
bool writeFile(const QString &path, const QByteArray &data, mode_t mode)
{
    QFile f(path);
    // The comma gives close(), which returns nothing, a true value, so the file is closed before
    // the chmod and the chain goes on. A failed open or a short write ends it before either.
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size() && (f.close(), true)
        && ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

}

// The directory and the user are not known yet when the rows are made: %DIR% and %ME% stand in the
// reason until configFile() fills them in. The row "missing" has no branch there, so c.cfg is
// simply not made.
void tst_FileReasons::configFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");

    QTest::newRow("a symbolic link")
        << "link"
        << "a symbolic link; give the file itself with -c %DIR%/real.cfg";
    QTest::newRow("missing") << "missing"
                             << "No such file or directory; check the name given with -c";
    QTest::newRow("writable by others")
        << "writable"
        << "owned by %ME%, writable by others (mode 0666); chmod go-w %DIR%/c.cfg";
    QTest::newRow("a directory") << "directory"
                                 << "not a regular file; give a regular file with -c";
    QTest::newRow("unreadable") << "unreadable"
                                << "Permission denied; chmod u+r %DIR%/c.cfg";
}

void tst_FileReasons::configFile()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    if (kind == QLatin1String("unreadable") && ::geteuid() == 0)
        QSKIP("root reads any file");

    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    // The programs report paths below their working directory with symbolic links resolved; a
    // temporary directory reached through a link would otherwise not compare equal.
    const QString dir = QDir(tmp.path()).canonicalPath();
    const QString file = dir + QStringLiteral("/c.cfg");
    const QByteArray content("CH Lobby ch3 0 0\n");
    QVERIFY(writeFile(dir + QStringLiteral("/real.cfg"), content, 0644));
    // Mode 0600, so that the key gives no warning of its own; see exposedKey().
    QVERIFY(writeFile(dir + QStringLiteral("/tesvar.key"), "k\n", 0600));
    // The link's target is relative and is resolved beside the link, while the reason has to name
    // it by its full path, %DIR%/real.cfg.
    if (kind == QLatin1String("link"))
        QVERIFY(QFile::link(QStringLiteral("real.cfg"), file));
    else if (kind == QLatin1String("writable"))
        QVERIFY(writeFile(file, content, 0666));
    else if (kind == QLatin1String("directory"))
        QVERIFY(QDir().mkdir(file));
    else if (kind == QLatin1String("unreadable"))
        QVERIFY(writeFile(file, content, 0000));
    reason.replace(QLatin1String("%DIR%"), dir);
    // The file was made by this process, so its owner is the effective user.
    const struct passwd *me = ::getpwuid(::geteuid());
    QVERIFY(me);
    reason.replace(QLatin1String("%ME%"), QString::fromLocal8Bit(me->pw_name));
    // Both arguments go in at one pass: a "%" followed by a digit in the path or the reason is not
    // taken for a place to fill.
    const QString said
        = QStringLiteral("cannot read the configuration file \"%1\": %2").arg(file, reason);

    int status = 0;
    const QString ctl = run(QStringLiteral(TESVARCTL_BIN), dir,
        { QStringLiteral("-e"), QStringLiteral("-c"), QStringLiteral("c.cfg"),
            QStringLiteral("list") },
        &status);
    QVERIFY2(ctl.contains(QStringLiteral("tesvarctl: ") + said + u'\n'), qPrintable(ctl));
    QCOMPARE(status, 78);

    const QString check = run(QStringLiteral(TESVAR_BIN), dir,
        { QStringLiteral("--check"), QStringLiteral("-c"), QStringLiteral("c.cfg") }, &status);
    QVERIFY2(check.contains(QStringLiteral("The configuration file \"%1\" cannot be read: %2.\n")
                                .arg(file, reason)),
        qPrintable(check));
    // The reason also ends a line of the report itself, apart from the sentence above.
    QVERIFY2(check.contains(QStringLiteral(": %1\n").arg(reason)), qPrintable(check));
    QCOMPARE(status, 2);

    // The window, with the file start-up found and the reason it was given.
    const QString here = QDir::currentPath();
    // "c.cfg" is a relative name, so the look-up, the open and absoluteFilePath() below have to
    // run in this directory. The old one is set again before the window is built.
    QVERIFY(QDir::setCurrent(dir));
    Cfg c;
    Argv args({ QStringLiteral("tesvar"), QStringLiteral("-c"), QStringLiteral("c.cfg") });
    c.parseArgs(args.argc(), args.argv());
    const QString looked = lookUpConfigFile(c);
    QVERIFY(!c.open(looked));
    // From the global store, in which this test opens no file: the settings hold no channels, and
    // the window shows noChannelsL. The file and the reason come from the local store c, which
    // refused to open it.
    WindowSettings settings = WindowSettings::fromConfig(cfg);
    settings.configFile = QFileInfo(looked).absoluteFilePath();
    settings.configPlaces = { settings.configFile };
    settings.configReason = configFileReason(c);
    QVERIFY(QDir::setCurrent(here));
    Body body(settings);
    const QLabel *line = body.findChild<QLabel *>(QStringLiteral("noChannelsL"));
    QVERIFY(line);
    // The label's text holds zero-width spaces, which are taken out of a copy before it is
    // compared.
    QCOMPARE(QString(line->text()).remove(QChar(0x200b)),
        QStringLiteral("No channels: cannot read %1: %2.").arg(file, reason));
}

// A key that the group or others may read works, and is named with the chmod to run.
void tst_FileReasons::exposedKey_data()
{
    // Told is true where the mode has a read bit for the group or others: 0640 has 040 and 0604
    // has 004, while 0600 and 0400 have neither.
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("told");

    QTest::newRow("0644, as a plain redirection makes it") << 0644 << true;
    QTest::newRow("0640, readable by the group") << 0640 << true;
    QTest::newRow("0604, readable by others") << 0604 << true;
    QTest::newRow("0600, made under umask 077") << 0600 << false;
    QTest::newRow("0400") << 0400 << false;
}

void tst_FileReasons::exposedKey()
{
    QFETCH(int, mode);
    QFETCH(bool, told);
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString dir = QDir(tmp.path()).canonicalPath();
    const QString key = dir + QStringLiteral("/tesvar.key");
    QVERIFY(writeFile(dir + QStringLiteral("/config.cfg"), "CH Lobby ch3 0 0\n", 0644));
    QVERIFY(writeFile(key, "k\n", mode_t(mode)));
    // The mode is written in octal with four digits: 0640 is turned into "640", then padded to
    // "0640". Both places of %1 take the key's path.
    const QString warning = QStringLiteral("%1: readable by others (mode %2); chmod 600 %1")
                                .arg(key, QString::number(mode, 8).rightJustified(4, u'0'));

    int status = 0;
    const QString check
        = run(QStringLiteral(TESVAR_BIN), dir, { QStringLiteral("--check") }, &status);
    QCOMPARE(check.contains(QStringLiteral("  ") + warning + u'\n'), told);
    // An exposed key is a warning and not a failure: the status is 1, against 2 for a
    // configuration file that cannot be read.
    QCOMPARE(status, told ? 1 : 0);
    QCOMPARE(check.contains(QStringLiteral("Nothing to report.")), !told);
}

int main(int argc, char **argv)
{
    int rc = 0;
    // True when the tests have run in the private namespace already, with their status in rc. This
    // comes before the application object, so the outer process makes none.
    if (reexecInPrivateNetns(argc, argv, &rc))
        return rc;
    QApplication app(argc, argv);
    tst_FileReasons test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_filereasons.moc"
