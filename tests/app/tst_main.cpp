// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "hosttag.h"
#include "keyspelling.h"
#include "linepeer.h"
#include "netnstest.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

// The built program, started in an empty working directory with a configuration directory of
// its own: the configuration file it chooses and the lines its start-up writes before the window
// is up; the requests it answers without starting at all.
class tst_Main : public QObject
{
    Q_OBJECT

public:
    explicit tst_Main(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

private slots:
    void configFile_data();
    void configFile();
    void earlyExit_data();
    void earlyExit();
    void check_data();
    void check();
    void checkNamesEveryKey();
    void closedBySignal_data();
    void closedBySignal();
};

namespace {

// Gives each file the one line "K v", four bytes with its end. Stops at the first file that fails;
// an empty list makes nothing and succeeds.
bool writeFiles(const QString &dir, const QStringList &names)
{
    for (const QString &name : names) {
        QFile f(QDir(dir).filePath(name));
        if (!f.open(QIODevice::WriteOnly) || f.write("K v\n") != 4)
            return false;
    }
    return true;
}

}

// The expected lines have to come in this order on standard error, with others allowed between
// them. %DIR% and %CONFIG% are filled in by configFile(), once its directories exist; the host
// name is put in here.
void tst_Main::configFile_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("configFiles"); // in $XDG_CONFIG_HOME/tesvar
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("probed");

    // The host file's name is the configuration file's with "-" and the tag before the suffix. On
    // a host called desk the tag is "-desk", and b.cfg leads to b--desk.cfg.
    const QString host = shortHostName();
    // Nothing could be read, so no host file is looked for and no tag is logged. The failure is
    // told twice, by the store with the prefix "Config: " and by start-up without it.
    QTest::newRow("no arguments, no config.cfg")
        << QStringList() << QStringList() << QStringList()
        << QStringList { "Config: Can't open config file :  \"config.cfg\"",
               "Can't open config file \"config.cfg\"" }
        << false;
    // No argument follows -c, and the messages quote an empty name instead of falling back to
    // config.cfg.
    QTest::newRow("-c last") << QStringList { "-c" } << QStringList() << QStringList()
                             << QStringList { "Config: Can't open config file :  \"\"",
                                    "Can't open config file \"\"" }
                             << false;
    // Both files exist, so the line tells which one was read: had -c won, the host file looked for
    // would be the one of a.cfg.
    QTest::newRow("-c and -config: the host file of -config's file is looked for")
        << QStringList { "-c", "a.cfg", "-config", "b.cfg" } << QStringList { "a.cfg", "b.cfg" }
        << QStringList()
        << QStringList { QStringLiteral("WhoWM :: tag \"-%1\"").arg(host),
               QStringLiteral("Config: Can't open config file :  \"%DIR%/b--%1.cfg\"").arg(host) }
        << true;
    // The program's name is argument 0, so -c is 1, a.cfg is 2 and --englsh is 3. The unknown
    // option does not stop the start.
    QTest::newRow("an unknown option is named with its argument")
        << QStringList { "-c", "a.cfg", "--englsh" } << QStringList { "a.cfg" } << QStringList()
        << QStringList { QStringLiteral("WhoWM :: tag \"-%1\"").arg(host),
               "Config: command line: --englsh (argument 3): unknown option" }
        << true;
    // The host file is looked for beside the file read, in the configuration directory.
    QTest::newRow("found in the configuration directory")
        << QStringList() << QStringList() << QStringList { "config.cfg" }
        << QStringList { "Config: reading \"%CONFIG%/config.cfg\"",
               QStringLiteral("WhoWM :: tag \"-%1\"").arg(host),
               QStringLiteral("Config: Can't open config file :  \"%CONFIG%/config--%1.cfg\"")
                   .arg(host) }
        << true;
}

void tst_Main::configFile()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, files);
    QFETCH(QStringList, configFiles);
    QFETCH(QStringList, expected);
    QFETCH(bool, probed);

    // Two separate directories: a file found in the working directory cannot pass for one from the
    // configuration directory.
    QTemporaryDir dir;
    QTemporaryDir xdg;
    QVERIFY(dir.isValid());
    QVERIFY(xdg.isValid());
    // The directories as the program sees them, symbolic links resolved.
    const QString where = QDir(dir.path()).canonicalPath();
    // canonicalPath() gives an empty string for a path that does not exist, so the directory that
    // exists is resolved first and "tesvar" added after it.
    const QString config = QDir(xdg.path()).canonicalPath() + QStringLiteral("/tesvar");
    QVERIFY(QDir().mkpath(config));
    QVERIFY(writeFiles(where, files));
    QVERIFY(writeFiles(config, configFiles));
    for (QString &line : expected) {
        line.replace(QStringLiteral("%DIR%"), where);
        line.replace(QStringLiteral("%CONFIG%"), config);
    }

    QProcess program;
    program.setWorkingDirectory(where);
    program.setProcessChannelMode(QProcess::SeparateChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Never the configuration directory of whoever runs the tests.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), QFileInfo(config).path());
    // The host file's absence too, which is said only when asked for.
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("tesvar.config.host.debug=true"));
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(TESVAR_BIN), args);
    QVERIFY2(program.waitForStarted(), qPrintable(program.errorString()));
    // Runs on each way out, a failed check included. The program is asked to close first and
    // killed if it is still there after five seconds.
    auto stop = qScopeGuard([&program] {
        program.terminate();
        if (!program.waitForFinished(5000))
            program.kill();
        program.waitForFinished(5000);
    });

    QString err;
    // Called again and again until it is true. The output comes in pieces, so each call adds what
    // is new to err and searches the whole text from its start.
    const auto seen = [&] {
        err += QString::fromUtf8(program.readAllStandardError());
        if (program.state() == QProcess::NotRunning)
            return true; // ended early: the checks below say what was missing
        const QStringList lines = err.split(QLatin1Char('\n'));
        // Where the search for the next line begins. With the first expected line found at index
        // 2, the second is looked for from index 3 on, which holds the lines to their order and
        // lets one line of output serve for one expected line.
        qsizetype at = 0;
        for (const QString &want : expected) {
            at = lines.indexOf(want, at);
            if (at < 0)
                return false;
            ++at;
        }
        return true;
    };
    QTRY_VERIFY2_WITH_TIMEOUT(seen(), qPrintable(err), 15000);
    // Without a readable configuration the window still comes up: a program that ended by itself
    // fails here, though seen() let the wait end.
    QVERIFY2(program.state() == QProcess::Running, qPrintable(err));
    // Start-up's own line comes after the open, so by now a probe would have been logged.
    QCOMPARE(err.contains(QStringLiteral("WhoWM :: tag")), probed);
}

// The rows list lines that have to be there, in whatever order. An empty "whole" leaves the rest
// of the output open, as for the long usage text; --version gives it, so that a single extra line
// fails.
void tst_Main::earlyExit_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("output"); // lines that must appear on standard output
    QTest::addColumn<QString>("whole"); // the whole standard output, when given

    // Adjacent literals without a comma join into one string: this list holds three lines, the
    // first and the last of them written in two parts.
    const QStringList usage { "Usage: tesvar [-c FILE | -config FILE] [-e | -j] [-v] [OPTION "
                              "[VALUE ...]] ...",
        "  -config FILE   the same; wins over -c",
        "  -v             print the client's log and received lines on "
        "the terminal" };
    QTest::newRow("--help") << QStringList { "--help" } << usage << QString();
    // Help is given although options that would start the program come before it: the whole
    // command line counts, not its first argument.
    QTest::newRow("-h among other options")
        << QStringList { "-c", "config.cfg", "-e", "-h" } << usage << QString();
    QTest::newRow("--version") << QStringList { "--version" }
                               << QStringList { QStringLiteral("tesvar " TESVAR_VERSION) }
                               << QStringLiteral("tesvar " TESVAR_VERSION "\n");
}

// No display and a configuration that would be read and probed: the program answers and ends
// with nothing on standard error, so it made no application object, read no file and sent no
// probe (each of those writes there).
void tst_Main::earlyExit()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, output);
    QFETCH(QString, whole);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeFiles(dir.path(), { QStringLiteral("config.cfg") }));

    QProcess program;
    program.setWorkingDirectory(dir.path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : { "QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY" })
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.path());
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(TESVAR_BIN), args);
    // waitForFinished() waits for the start as well, so no waitForStarted() is needed; if the
    // program cannot be started, errorString() says why.
    QVERIFY2(program.waitForFinished(10000), qPrintable(program.errorString()));

    const QString err = QString::fromLocal8Bit(program.readAllStandardError());
    const QString out = QString::fromLocal8Bit(program.readAllStandardOutput());
    const QStringList lines = out.split('\n');
    // Checked before the exit code, which means nothing after a crash.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QCOMPARE(err, QString());
    for (const QString &want : output)
        QVERIFY2(lines.contains(want), qPrintable(lines.join('\n')));
    if (!whole.isEmpty())
        QCOMPARE(out, whole);
}

// One row is one run of check(). Each line of "output" must be a whole line of the report, spaces
// included, but the order is free. The statuses are 0 for nothing to report, 1 for warnings and 2
// for a configuration that was not read.
void tst_Main::check_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("config"); // config.cfg in the working directory, if any
    // Files l1.cfg, l2.cfg, ... each including the next, the first included by config.cfg.
    QTest::addColumn<int>("chain");
    // With an owner, config.cfg goes to the subdirectory shared/, so such a row also needs -c
    // shared/config.cfg among its arguments.
    QTest::addColumn<QString>("owner"); // the owner given to config.cfg, in a shared directory
    QTest::addColumn<QString>("runAs"); // the user the check runs as; empty: this one
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("output");

    const QByteArray clean = "VELM_IP 127.0.0.1\nVELM_PORT 6057\nCH a ch1 0 0\nCH b ch2 1 0\n";
    QTest::newRow("nothing to report")
        << QStringList() << clean << 0 << QString() << QString() << 0
        << QStringList { "  config.cfg: read, 4 entries",
               "  VELM_IP         \"127.0.0.1\"  "
               "(config.cfg, line 1)",
               "  label \"b\", name \"ch2\", column 1, row 0  (config.cfg, line 4)",
               "  NAME_ON_VELM    tesvar  (default)", "Nothing to report." };
    // The language that start-up would choose, and what chose it.
    QTest::newRow("language by default")
        << QStringList() << clean << 0 << QString() << QString() << 0
        << QStringList { "  lang            Japanese  (default)" };
    // check() puts --check first, so a row's own first argument is argument 2.
    QTest::newRow("language by -e")
        << QStringList { "-e" } << clean << 0 << QString() << QString() << 0
        << QStringList { "  lang            English  (-e, command line, argument 2)" };
    // The command line wins over the file: the lang line is read, yet -j is named as what chose
    // the language.
    QTest::newRow("language by -j over lang English")
        << QStringList { "-j" } << clean + "lang English\n"
        << 0 << QString() << QString() << 0
        << QStringList { "  lang            Japanese  (-j, command line, argument 2)" };
    // The report gives the language as understood, and after the line number the value as it was
    // spelled.
    QTest::newRow("language by the lang key")
        << QStringList() << clean + "lang english\n"
        << 0 << QString() << QString() << 0
        << QStringList { "  lang            English  (config.cfg, line 5 \"english\")" };
    // Every key tesvar reads has its line, given or not.
    QTest::newRow("the window's own keys")
        << QStringList { "--read-only" }
        << clean + "CONFIRM_SWITCH all\nCONFIRM_SWITCH from ch2\nJOURNAL 0\n"
        << 0 << QString() << QString() << 0
        << QStringList { "  READ_ONLY       0  (default)", "  NOTIFY          1  (default)",
               "  JOURNAL         \"0\"  (config.cfg, line 7)",
               "  CONFIRM_SWITCH  \"all\"  (config.cfg, line 5)",
               "  CONFIRM_SWITCH  \"from ch2\"  (config.cfg, line 6)",
               "  --read-only     \"\"  (command line, argument 2)",
               "  CTL_NAME_ON_VELM tesvar-ctl  (tesvarctl's, default)" };
    QTest::newRow("typos, values, options and a shared cell")
        << QStringList { "--englsh" }
        << QByteArray("VELM_RECONECT 2\nVELM_PROT 1234\nSelecter chSel\nVELM_RECONNECT two\n"
                      "CH a ch1 0 0\nCH b ch2 0 0\nOTHER 1\n")
        << 0 << QString() << QString() << 1
        << QStringList { "  command line: --englsh (argument 2): unknown option",
               "  config.cfg: VELM_RECONECT (line 1): did you mean VELM_RECONNECT?",
               "  config.cfg: VELM_PROT (line 2): did you mean VELM_PORT?",
               "  config.cfg: Selecter (line 3): did you mean Selector?",
               "  config.cfg: VELM_RECONNECT (line 4): \"two\" is not a whole number of seconds",
               "  column 0, row 0 is shared by config.cfg, line 5; config.cfg, line 6",
               "  OTHER  (config.cfg, line 7)", "6 warnings." };
    QTest::newRow("TLS settings that cannot work")
        << QStringList()
        << clean
            + "VELM_TLS 1\nVELM_TLS_CA config.cfg\nVELM_TLS_CERT tesvar.key\nVELM_TLS_PIN AB:CD\n"
        << 0 << QString() << QString() << 1
        << QStringList { "  VELM_TLS        \"1\"  (config.cfg, line 5)",
               "  config.cfg: VELM_TLS_PIN (line 8): \"AB:CD\" is not a list of SHA-256 "
               "fingerprints (64 hexadecimal digits each, colons optional)",
               "  config.cfg, line 6: CA file %DIR%/config.cfg holds no certificate (PEM or DER "
               "expected)",
               "  config.cfg, line 7: VELM_TLS_CERT is set without VELM_TLS_KEY",
               "  config.cfg, line 7: certificate file %DIR%/tesvar.key holds no certificate",
               "4 warnings." };
    // The key has no effect while TLS is off, but whoever set it may count on TLS, so it is a
    // warning and the status is 1.
    QTest::newRow("TLS keys while TLS is off")
        << QStringList() << clean + "VELM_TLS_NAME bus.example\n"
        << 0 << QString() << QString() << 1
        << QStringList { "  VELM_TLS        off, plain TCP  (default)",
               "  config.cfg, line 5: VELM_TLS_NAME is set, but VELM_TLS is not 1: the link is "
               "plain TCP",
               "1 warning." };
    // config.cfg includes l1.cfg, which is one level deep, and so on: l31.cfg is still read, and
    // l32.cfg, at level 32, is skipped. The rest of the configuration stands, so the status is 1
    // and not 2.
    QTest::newRow("an INCLUDE chain too deep")
        << QStringList() << clean + "INCLUDE l1.cfg\n"
        << 32 << QString() << QString() << 1
        << QStringList { "  l32.cfg: skipped: INCLUDE nested too deep", "1 warning." };
    // An empty config makes check() write no file at all, not an empty one.
    QTest::newRow("no configuration file")
        << QStringList() << QByteArray() << 0 << QString() << QString() << 2
        << QStringList { "The configuration file \"config.cfg\" cannot be read." };
    // The check runs as root here, and root could read the file: it is refused for its owner, not
    // for its permissions.
    QTest::newRow("planted by another user in a shared directory")
        << QStringList { "-c", "shared/config.cfg" } << clean << 0 << "nobody" << QString() << 2
        << QStringList {
               "  shared/config.cfg: skipped: owned by nobody, not by you or root; use a copy of "
               "your own in a directory only you can write"
           };
    // The counterpart of the row before: in the same shared directory a file of root is accepted,
    // whoever runs the check.
    QTest::newRow("root's file in a shared directory, read by another user")
        << QStringList { "-c", "shared/config.cfg" } << clean << 0 << "root"
        << "nobody" << 0
        << QStringList { "  shared/config.cfg: read, 4 entries", "Nothing to report." };
    // The check runs as nobody and the file belongs to daemon: neither the user nor root, so it is
    // refused as in the first of these rows.
    QTest::newRow("a third user's file, read by another user")
        << QStringList { "-c", "shared/config.cfg" } << clean << 0 << "daemon"
        << "nobody" << 2
        << QStringList {
               "  shared/config.cfg: skipped: owned by daemon, not by you or root; use a copy of "
               "your own in a directory only you can write"
           };
}

// tesvar --check in a working directory with a key file of two lines: the report on standard
// output, nothing on standard error, and the exit status.
void tst_Main::check()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, config);
    QFETCH(int, chain);
    QFETCH(QString, owner);
    QFETCH(QString, runAs);
    QFETCH(int, status);
    QFETCH(QStringList, output);
    // Giving a file away and running as another user both need root. The other rows run as whoever
    // runs the tests.
    if ((!owner.isEmpty() || !runAs.isEmpty()) && ::geteuid() != 0)
        QSKIP("needs root to give files to other users");

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString where = QDir(dir.path()).canonicalPath();
    // Another user must be able to come in.
    QVERIFY(QFile::setPermissions(
        where, QFile::permissions(where) | QFileDevice::ExeOther | QFileDevice::ReadOther));
    QString configPath = where + QStringLiteral("/config.cfg");
    if (!owner.isEmpty()) {
        const QString shared = where + QStringLiteral("/shared");
        QVERIFY(QDir().mkdir(shared));
        // World-writable with the sticky bit, as /tmp is. Set by chmod, since the umask would take
        // bits away from a mode given when the directory is made.
        QVERIFY(::chmod(QFile::encodeName(shared).constData(), 01777) == 0);
        configPath = shared + QStringLiteral("/config.cfg");
    }
    if (!config.isEmpty()) {
        QFile f(configPath);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(config) == config.size());
    }
    if (!owner.isEmpty()) {
        // getpwnam() returns a record that its next call may overwrite, so here and below the ids
        // are used before another name is looked up.
        const struct passwd *pw = ::getpwnam(owner.toLocal8Bit().constData());
        if (!pw)
            QSKIP("no such user");
        // After the block above has closed the file, so that its content is written before it
        // changes hands.
        QVERIFY(::chown(QFile::encodeName(configPath).constData(), pw->pw_uid, pw->pw_gid) == 0);
    }
    // For a chain of 2, l1.cfg holds "L1 x" and the INCLUDE of l2.cfg, and l2.cfg holds "L2 x"
    // alone. A chain of 0 writes no file.
    for (int i = 1; i <= chain; ++i) {
        QFile f(where + QStringLiteral("/l%1.cfg").arg(i));
        const QByteArray next = i < chain ? "INCLUDE l" + QByteArray::number(i + 1) + ".cfg\n" : "";
        QVERIFY(f.open(QIODevice::WriteOnly)
            && f.write("L" + QByteArray::number(i) + " x\n" + next) > 0);
    }
    {
        QFile key(where + QStringLiteral("/tesvar.key"));
        QVERIFY(key.open(QIODevice::WriteOnly) && key.write("k1\nk2\n") == 6);
        // As the documents make a key: for the user alone.
        QVERIFY(key.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    }
    if (!runAs.isEmpty()) {
        // The key of the user who runs it.
        const struct passwd *pw = ::getpwnam(runAs.toLocal8Bit().constData());
        if (!pw)
            QSKIP("no such user");
        // The key is readable by its owner alone. Left with root, it could not be read by the user
        // the check runs as.
        QVERIFY(::chown(QFile::encodeName(where + QStringLiteral("/tesvar.key")).constData(),
                    pw->pw_uid, pw->pw_gid)
            == 0);
    }

    QProcess program;
    program.setWorkingDirectory(where);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Without a display the report has to come all the same. Logging rules from outside could
    // write to standard error, which has to stay empty.
    for (const char *name : { "QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "QT_LOGGING_RULES" })
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), where + QStringLiteral("/xdg"));
    program.setProcessEnvironment(env);
    QStringList all = QStringList { QStringLiteral("--check") } + args;
    if (runAs.isEmpty()) {
        program.start(QStringLiteral(TESVAR_BIN), all);
    } else {
        const struct passwd *pw = ::getpwnam(runAs.toLocal8Bit().constData());
        if (!pw)
            QSKIP("no such user");
        // setpriv sets the real and effective ids and drops the supplementary groups, then runs
        // the program in its own place, so the exit status read below is the program's. Its
        // options have to come before the program's path, and the program's own arguments after
        // it.
        all = QStringList { QStringLiteral("--reuid=%1").arg(pw->pw_uid),
            QStringLiteral("--regid=%1").arg(pw->pw_gid), QStringLiteral("--clear-groups"),
            QStringLiteral(TESVAR_BIN) }
            + all;
        program.start(QStringLiteral("setpriv"), all);
    }
    QVERIFY2(program.waitForFinished(10000), qPrintable(program.errorString()));

    const QString err = QString::fromLocal8Bit(program.readAllStandardError());
    const QString out = QString::fromLocal8Bit(program.readAllStandardOutput());
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(err, QString());
    const QStringList lines = out.split(QLatin1Char('\n'));
    // A copy, since %DIR% is replaced in it. Lines without the placeholder stay as they are.
    for (QString want : output) {
        want.replace(QStringLiteral("%DIR%"), where);
        QVERIFY2(lines.contains(want), qPrintable(want + QStringLiteral("\n---\n") + out));
    }
    // Compared last: when the report is wrong, the check above has failed first, with the whole
    // report in its message.
    QCOMPARE(program.exitCode(), status);
}

// A configuration that sets every key tesvar and tesvarctl read: --check names each with its
// value, so a key added to the program and left out of the report fails here.
void tst_Main::checkNamesEveryKey()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QByteArray config;
    QStringList keys;
    // The list comes from the program's own code, so a key added there is tested here without a
    // change to this test.
    for (const QString &key : KeySpelling::keys()) {
        // Lines that are no setting of their own: channels, includes, comment blocks, and the
        // options a line may carry.
        if (key == QLatin1String("CH") || key == QLatin1String("INCLUDE") || key.startsWith(u'%')
            || key.startsWith(u'-'))
            continue;
        // Added before its value is made, so the first key gets v1, the second v2. The loop over
        // the report counts the same way, with i + 1.
        keys << key;
        config += key.toUtf8() + " v" + QByteArray::number(keys.size()) + '\n';
    }
    QVERIFY(writeFiles(dir.path(), {}));
    {
        QFile f(dir.filePath(QStringLiteral("config.cfg")));
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(config) == config.size());
    }
    QProcess program;
    program.setWorkingDirectory(dir.path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("xdg")));
    program.setProcessEnvironment(env);
    // The exit status is not looked at: v1, v2 and so on are made up and do not suit keys that
    // take a number, so warnings may come with the report.
    program.start(QStringLiteral(TESVAR_BIN), { QStringLiteral("--check") });
    QVERIFY2(program.waitForFinished(10000), qPrintable(program.errorString()));
    const QStringList lines = QString::fromLocal8Bit(program.readAllStandardOutput()).split(u'\n');
    for (qsizetype i = 0; i < keys.size(); ++i) {
        // The report pads a name to 15 characters and puts a space after it: READ_ONLY gets six
        // spaces of padding. A name of 16 such as CTL_NAME_ON_VELM is not cut. The space added in
        // the comparison keeps a key from matching a longer one that begins with it.
        const QString start = QStringLiteral("  %1").arg(keys.at(i), -15);
        const QString value = QStringLiteral("v%1").arg(i + 1);
        bool found = false;
        // Name, value and place have to be on the same line. A line that gives the key's default,
        // or the value told in a warning elsewhere, does not count.
        for (const QString &line : lines)
            found = found
                || (line.startsWith(start + u' ') && line.contains(value)
                    && line.contains(QLatin1String("config.cfg, line")));
        QVERIFY2(found, qPrintable(keys.at(i) + QStringLiteral("\n") + lines.join(u'\n')));
    }
}

void tst_Main::closedBySignal_data()
{
    // The number is what is sent, and the name is what the program has to write after "Closing on
    // ".
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<QString>("name");
    QTest::newRow("SIGTERM, as a session at logout") << int(SIGTERM) << "SIGTERM";
    QTest::newRow("SIGHUP, as a closed terminal") << int(SIGHUP) << "SIGHUP";
}

// With the link up, a signal closes the window as Ctrl+Q does: what it remembers is written,
// the link is closed and the status is 0.
void tst_Main::closedBySignal()
{
    QFETCH(int, signalNumber);
    QFETCH(QString, name);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Plays the server. Its port goes into the configuration below, so it has to exist before that
    // is written.
    LinePeer peer;
    {
        // The inner block ends before the program starts: both files are closed there, and their
        // content is on disk when it is read.
        QFile config(dir.filePath(QStringLiteral("config.cfg")));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write(QStringLiteral("VELM_IP 127.0.0.1\nVELM_PORT %1\nCH One ch1 0 0\n")
                         .arg(peer.port())
                         .toUtf8());
        QFile key(dir.filePath(QStringLiteral("tesvar.key")));
        QVERIFY(key.open(QIODevice::WriteOnly) && key.write("k1\n") == 3);
    }
    // Where the window keeps its settings under the configuration directory given to the program
    // below.
    const QString settings = dir.filePath(QStringLiteral("xdg/tesvar/window.conf"));

    QProcess program;
    program.setWorkingDirectory(dir.path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("xdg")));
    program.setProcessEnvironment(env);
    program.start(
        QStringLiteral(TESVAR_BIN), { QStringLiteral("-c"), QStringLiteral("config.cfg") });
    QVERIFY2(program.waitForStarted(), qPrintable(program.errorString()));
    // Kills at once, unlike the guard in configFile(): closing in good order is what is tested
    // here, and a program that has ended is not touched.
    auto stop = qScopeGuard([&program] {
        program.kill();
        program.waitForFinished(5000);
    });

    // Up: the handshake done and the selector asked.
    QVERIFY(peer.waitForClient(15000));
    // The peer speaks first, and the program answers with its name and the line of the key file.
    // Ok: makes the link ready, upon which the selector is asked. waitForLines() counts from the
    // connection on, so 2 means one line more.
    peer.send("7\n");
    QVERIFY(peer.waitForLines(1));
    QCOMPARE(peer.lines().at(0), QByteArray("tesvar k1"));
    peer.send("System>tesvar Ok:\n");
    QVERIFY(peer.waitForLines(2));
    QCOMPARE(peer.lines().at(1), QByteArray("tesvar>chSelector GetValue"));
    // Nothing is saved while the window is merely up, so what is found in the file later was
    // written by the closing.
    QVERIFY(!QFile::exists(settings));

    // Sent once the link is up: during a step of the start that blocks, the same signal ends the
    // program at once, as tst_blockedstart.cpp tests.
    QCOMPARE(::kill(pid_t(program.processId()), signalNumber), 0);
    QVERIFY(program.waitForFinished(10000));
    const QString err = QString::fromLocal8Bit(program.readAllStandardError());
    // Tells a signal that was handled from one that was not: the default action of SIGTERM and
    // SIGHUP ends the process, which QProcess reports as CrashExit.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QVERIFY2(program.exitCode() == 0, qPrintable(err));
    QVERIFY2(err.split(QLatin1Char('\n')).contains(QStringLiteral("Closing on ") + name),
        qPrintable(err));
    // The peer has to see the connection end.
    QVERIFY(peer.waitForDisconnect());
    // Opened after the program has ended, so the file is complete. The format has to be given,
    // since the default for a path is not the INI format.
    const QSettings saved(settings, QSettings::IniFormat);
    // The geometry is kept for the configuration's grid.
    bool geometry = false;
    // The part between "grid-" and "/geometry" depends on the grid, so the key is matched by its
    // two ends. An empty value does not count as a saved geometry.
    for (const QString &key : saved.allKeys())
        geometry = geometry
            || (key.startsWith(QLatin1String("node-tesvar/window/grid-"))
                && key.endsWith(QLatin1String("/geometry"))
                && !saved.value(key).toByteArray().isEmpty());
    QVERIFY2(geometry, qPrintable(saved.allKeys().join(u' ')));
    QVERIFY(saved.contains(QStringLiteral("node-tesvar/window/showPanel")));
}

// The program broadcasts its probe at start: it and this test run in a private namespace.
TESVAR_NETNS_TEST_MAIN(tst_Main)

#include "tst_main.moc"
