// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "argv.h"
#include "cfg.h"
#include "configcheck.h"
#include "logcapture.h"
#include "startup.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

namespace {

// The Argv is gone when this returns, while the tests go on asking c, so nothing in c may depend
// on it by then.
void parse(Cfg &c, const QStringList &args)
{
    Argv a(args);
    c.parseArgs(a.argc(), a.argv());
}

// True only if the file opened and every byte was taken. An empty text counts as success (0 == 0),
// which the check test's "default" row uses to get an empty file. The QFile closes on return, so
// the text is on disk when the caller reads it back.
bool writeFile(const QString &path, const QByteArray &text)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

// Points $XDG_CONFIG_HOME at base/xdg while it lives; at its end that variable and the working
// directory are as they were before.
class XdgHome
{
public:
    // Both old values are taken before the body changes anything. Create the object before
    // QDir::setCurrent(), or the test's own directory would be recorded as the one to return to.
    // Create it after the QTemporaryDir, so that it ends first and the process has left the
    // temporary directory when that is removed.
    explicit XdgHome(const QString &base)
        : workBefore(QDir::currentPath())
        , xdgBefore(qgetenv("XDG_CONFIG_HOME"))
    {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(base + QStringLiteral("/xdg")));
    }
    ~XdgHome()
    {
        QDir::setCurrent(workBefore);
        qputenv("XDG_CONFIG_HOME", xdgBefore);
    }
    // A copy would put the old state back a second time, at its own end.
    XdgHome(const XdgHome &) = delete;
    XdgHome &operator=(const XdgHome &) = delete;

private:
    const QString workBefore;
    const QByteArray xdgBefore;
};

}

// No slot keeps state in the object: each builds its own Cfg and its own files. The two look-up
// tests also change the working directory and $XDG_CONFIG_HOME, which belong to the whole process,
// and leave it to XdgHome to put them back for the slots that follow.
class tst_Startup : public QObject
{
    Q_OBJECT

public:
    explicit tst_Startup(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

private slots:
    void chooseConfigFile_data();
    void chooseConfigFile();
    void wantTranslation_data();
    void wantTranslation();
    void missingCatalogueIsSilent();
    void lookUpConfigFile_data();
    void lookUpConfigFile();
    void directoryNamedConfigCfg();
    void earlyRequest_data();
    void earlyRequest();
    void checkNamesValueCheck_data();
    void checkNamesValueCheck();
};

// -config beats -c in either order, config.cfg stands in when neither is given, and an option left
// without its name gives an empty string rather than the default.
void tst_Startup::chooseConfigFile_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("file");

    QTest::newRow("default") << QStringList { "tesvar" } << "config.cfg";
    QTest::newRow("-c") << QStringList { "tesvar", "-c", "a.cfg" } << "a.cfg";
    QTest::newRow("-config") << QStringList { "tesvar", "-config", "b.cfg" } << "b.cfg";
    QTest::newRow("-c and -config")
        << QStringList { "tesvar", "-c", "a.cfg", "-config", "b.cfg" } << "b.cfg";
    QTest::newRow("-config before -c")
        << QStringList { "tesvar", "-config", "b.cfg", "-c", "a.cfg" } << "b.cfg";
    QTest::newRow("upper case") << QStringList { "tesvar", "-C", "a.cfg" } << "a.cfg";
    QTest::newRow("-c last") << QStringList { "tesvar", "-c" } << "";
    // The word after -c is an option itself and is not swallowed as a file name: -config still
    // takes b.cfg.
    QTest::newRow("-c without name, then -config")
        << QStringList { "tesvar", "-c", "-config", "b.cfg" } << "b.cfg";
    QTest::newRow("unknown options ignored")
        << QStringList { "tesvar", "-x", "y", "-e" } << "config.cfg";
}

void tst_Startup::chooseConfigFile()
{
    QFETCH(QStringList, args);
    QFETCH(QString, file);

    Cfg c;
    parse(c, args);
    // The leading :: is needed: the slot has the same name as the function under test and would
    // hide it. The other tests do the same.
    QCOMPARE(::chooseConfigFile(c), file);
}

// The rows fix an order of precedence: -j, then -e, then a one-letter suffix of the program name,
// then the last lang line, then the default, which is to translate. For example "tesvarj" with
// "lang English" translates, but "tesvarj -e" does not.
void tst_Startup::wantTranslation_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("config");
    QTest::addColumn<bool>("japanese");

    const QString bin = QStringLiteral("/usr/bin/tesvar");
    QTest::newRow("nothing said") << QStringList { bin } << "" << true;
    QTest::newRow("lang English") << QStringList { bin } << "lang English\n" << false;
    QTest::newRow("lang in other case") << QStringList { bin } << "LANG english\n" << false;
    // Only the value English, in upper or lower case, turns the translation off; another value or
    // none leaves the default.
    QTest::newRow("lang other value") << QStringList { bin } << "lang Japanese\n" << true;
    QTest::newRow("lang without value") << QStringList { bin } << "lang\n" << true;
    // Were the first line to win, English would give false; the later "Lang x" replaces it, and x
    // is not English.
    QTest::newRow("last lang wins") << QStringList { bin } << "lang English\nLang x\n" << true;
    // The dot in the directory tesvar.d must not cut the path short: the suffix is looked for in
    // "tesvare" alone.
    QTest::newRow("suffix e") << QStringList { "/opt/tesvar.d/tesvare" } << "" << false;
    // The name ends at its first dot. Cutting only at the last one would leave "tesvare.bin", and
    // the e would not be seen.
    QTest::newRow("suffix e before a dot") << QStringList { "tesvare.bin.x" } << "" << false;
    QTest::newRow("suffix e, directory and a dot")
        << QStringList { "/x.y/tesvare.bin" } << "" << false;
    QTest::newRow("suffix e over the configuration")
        << QStringList { "tesvare" } << "lang Japanese\n"
        << false;
    QTest::newRow("suffix e, -j still loads") << QStringList { "tesvare", "-j" } << "" << true;
    QTest::newRow("suffix j over lang English") << QStringList { "tesvarj" } << "lang English\n"
                                                << true;
    QTest::newRow("suffix j, -e turns it off") << QStringList { "tesvarj", "-e" } << "" << false;
    QTest::newRow("suffix compared with case") << QStringList { "tesvarE" } << "" << true;
    QTest::newRow("other suffix leaves lang") << QStringList { "tesvarx" } << "lang English\n"
                                              << false;
    // Were the last letter alone looked at, tesvarej would count as j and give true; instead lang
    // decides. The next row shows the same for e, where the default decides.
    QTest::newRow("two-letter suffix has no effect")
        << QStringList { "tesvarej" } << "lang English\n"
        << false;
    QTest::newRow("two-letter suffix, default") << QStringList { "tesvaree" } << "" << true;
    QTest::newRow("stem compared with case") << QStringList { "Tesvare" } << "" << true;
    QTest::newRow("-e") << QStringList { bin, "-e" } << "" << false;
    QTest::newRow("-j over lang English") << QStringList { bin, "-j" } << "lang English\n" << true;
    QTest::newRow("-e and -j together") << QStringList { bin, "-e", "-j" } << "" << true;
    // Case matters for -e and -j, unlike for -c, which chooseConfigFile also accepts as -C.
    QTest::newRow("options compared with case") << QStringList { bin, "-E" } << "" << true;
    QTest::newRow("-J is not -j") << QStringList { bin, "-J" } << "lang English\n" << false;
    // A line of the file that is an option counts like the same option on the command line, so -j
    // beats the lang line above it.
    QTest::newRow("configuration line -j") << QStringList { bin } << "lang English\n-j\n" << true;
    QTest::newRow("configuration line -e") << QStringList { bin } << "-e\n" << false;
}

// The configuration lines are read from a real file, as start-up's store gets them.
void tst_Startup::wantTranslation()
{
    QFETCH(QStringList, args);
    QFETCH(QString, config);
    QFETCH(bool, japanese);

    Cfg c;
    parse(c, args);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("config.cfg"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(config.toUtf8());
    // Closing writes out the buffered text; without it readFile() could find the file still empty.
    f.close();
    QVERIFY(c.readFile(path));

    // The first argument is the path the program was started by, the source of the suffix.
    QCOMPARE(::wantTranslation(c, args.first()), japanese);
}

// This test links no catalogue: the load fails without a word.
void tst_Startup::missingCatalogueIsSilent()
{
    // In place before the load, so that a message from it would be caught.
    LogCapture capture;
    QTranslator translator;
    QVERIFY(!loadTranslation(translator));
    QVERIFY(translator.isEmpty());
    QCOMPARE(capture.lines(), QStringList());
}

// The working directory moves only when the file is found in the configuration directory, so moved
// is true just where readFrom is "config".
void tst_Startup::lookUpConfigFile_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("inWorkDir");
    QTest::addColumn<bool>("inConfigDir");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("readFrom"); // whose included file was read, empty: none
    QTest::addColumn<bool>("moved");

    const QStringList none { "tesvar" };
    QTest::newRow("working directory first") << none << true << true << "config.cfg"
                                             << "work" << false;
    QTest::newRow("working directory only") << none << true << false << "config.cfg"
                                            << "work" << false;
    QTest::newRow("configuration directory next") << none << false << true << "config.cfg"
                                                  << "config" << true;
    QTest::newRow("neither: defaults") << none << false << false << "config.cfg"
                                       << "" << false;
    // The name equals the default and the file exists in the configuration directory, yet it is
    // not found there: giving a name at all switches the look-up off.
    QTest::newRow("-c is never looked up")
        << QStringList { "tesvar", "-c", "config.cfg" } << false << true << "config.cfg"
        << "" << false;
    QTest::newRow("-config is never looked up")
        << QStringList { "tesvar", "-config", "other.cfg" } << false << true << "other.cfg"
        << "" << false;
    QTest::newRow("-c without a name") << QStringList { "tesvar", "-c" } << false << true << ""
                                       << "" << false;
    QTest::newRow("other options still look up")
        << QStringList { "tesvar", "-e", "-v" } << false << true << "config.cfg"
        << "config" << true;
}

// Real directories: a working directory and $XDG_CONFIG_HOME/tesvar, each config.cfg including
// a relative file that names its place, read as start-up reads it.
void tst_Startup::lookUpConfigFile()
{
    QFETCH(QStringList, args);
    QFETCH(bool, inWorkDir);
    QFETCH(bool, inConfigDir);
    QFETCH(QString, file);
    QFETCH(QString, readFrom);
    QFETCH(bool, moved);

    QTemporaryDir root;
    QVERIFY(root.isValid());
    // QDir::currentPath() reports a path with symbolic links resolved. Where the temporary
    // directory lies behind a link, the comparisons below would fail without the same form here.
    const QString base = QDir(root.path()).canonicalPath();
    const QString work = base + QStringLiteral("/work");
    const QString config = base + QStringLiteral("/xdg/tesvar");
    QVERIFY(QDir().mkpath(work));
    QVERIFY(QDir().mkpath(config));
    const QByteArray include = "INCLUDE place.cfg\n";
    if (inWorkDir)
        QVERIFY(writeFile(work + QStringLiteral("/config.cfg"), include));
    if (inConfigDir)
        QVERIFY(writeFile(config + QStringLiteral("/config.cfg"), include));
    // Both places hold the included file: only the working directory decides which is read.
    QVERIFY(writeFile(work + QStringLiteral("/place.cfg"), "PLACE work\n"));
    QVERIFY(writeFile(config + QStringLiteral("/place.cfg"), "PLACE config\n"));

    const XdgHome xdg(base);
    QVERIFY(QDir::setCurrent(work));

    setApplicationIdentity();
    Cfg c;
    parse(c, args);
    // Started after the parsing, so only lines from the look-up itself are compared.
    LogCapture capture;
    QCOMPARE(::lookUpConfigFile(c), file);
    QCOMPARE(QDir::currentPath(), moved ? config : work);
    // The look-up logs one line, and only when it moves; a file in the working directory, or none
    // at all, is passed over in silence.
    const QStringList said { QStringLiteral("Config: reading \"%1/config.cfg\"").arg(config) };
    QCOMPARE(capture.lines(), moved ? said : QStringList());

    // The places the window names stay the same after the move.
    QCOMPARE(configPlaces(),
        QStringList(
            { work + QStringLiteral("/config.cfg"), config + QStringLiteral("/config.cfg") }));

    // The result of readFile() is not checked, since some rows name a file that does not exist:
    // PLACE then keeps the empty fallback. In "configuration directory next" the look-up has
    // moved, so config.cfg and its place.cfg both come from there and PLACE is "config".
    if (!file.isEmpty())
        c.readFile(file);
    QCOMPARE(c.value(QStringLiteral("PLACE"), QString()), readFrom);
}

// A directory named config.cfg in the configuration directory is no configuration file: the
// look-up stays in the working directory and reports the file missing there.
void tst_Startup::directoryNamedConfigCfg()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString base = QDir(root.path()).canonicalPath();
    const QString work = base + QStringLiteral("/work");
    QVERIFY(QDir().mkpath(work));
    // The last part of the path becomes a directory too, so a check for mere existence would take
    // it for the file.
    QVERIFY(QDir().mkpath(base + QStringLiteral("/xdg/tesvar/config.cfg")));

    const XdgHome xdg(base);
    QVERIFY(QDir::setCurrent(work));

    setApplicationIdentity();
    Cfg c;
    parse(c, { "tesvar" });
    LogCapture capture;
    QCOMPARE(::lookUpConfigFile(c), QStringLiteral("config.cfg"));
    QCOMPARE(QDir::currentPath(), work);
    QCOMPARE(capture.lines(), QStringList());
}

// The requests travel as int, a column type QtTest already knows. The first request on the command
// line wins, wherever it stands among other options.
void tst_Startup::earlyRequest_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("request");

    const int none = int(EarlyRequest::None);
    const int help = int(EarlyRequest::Help);
    const int version = int(EarlyRequest::Version);
    const int check = int(EarlyRequest::Check);
    QTest::newRow("nothing") << QStringList { "tesvar" } << none;
    QTest::newRow("-h") << QStringList { "tesvar", "-h" } << help;
    // The scan does not stop at -c or at its value.
    QTest::newRow("--help after options")
        << QStringList { "tesvar", "-c", "a.cfg", "--help" } << help;
    QTest::newRow("--version") << QStringList { "tesvar", "-e", "--version" } << version;
    QTest::newRow("first request wins") << QStringList { "tesvar", "--version", "-h" } << version;
    QTest::newRow("--check with options")
        << QStringList { "tesvar", "-c", "a.cfg", "--check" } << check;
    QTest::newRow("--check before --help")
        << QStringList { "tesvar", "--check", "--help" } << check;
    // The scan starts after the first entry, so a program called "--help" asks for nothing.
    QTest::newRow("the program name is not an argument") << QStringList { "--help" } << none;
    QTest::newRow("written exactly") << QStringList { "tesvar", "-H", "--HELP", "-help" } << none;
    QTest::newRow("not a prefix") << QStringList { "tesvar", "--versions", "-hx", "--checks",
        "-check" } << none;
}

void tst_Startup::earlyRequest()
{
    QFETCH(QStringList, args);
    QFETCH(int, request);

    Argv a(args);
    QCOMPARE(int(::earlyRequest(a.argc(), a.argv())), request);
}

// --check names the period of the value's check, given or by default, and a value it cannot use.
void tst_Startup::checkNamesValueCheck_data()
{
    QTest::addColumn<QByteArray>("config");
    QTest::addColumn<QString>("line"); // %1: the file
    // This line holds no %1, and arg() leaves such a text as it is.
    QTest::newRow("default") << QByteArray() << "  VALUE_CHECK     10  (default)";
    // 0 is the lowest value accepted and is shown in quotes with its place in the file; the -2 of
    // the next row falls below the range and gives a complaint instead.
    QTest::newRow("never") << QByteArray("VALUE_CHECK 0\n")
                           << "  VALUE_CHECK     \"0\"  (%1, line 1)";
    QTest::newRow("unusable") << QByteArray("VALUE_CHECK -2\n")
                              << "  %1: VALUE_CHECK (line 1): \"-2\" is not a number of seconds "
                                 "from 0 to 86400";
}

void tst_Startup::checkNamesValueCheck()
{
    QFETCH(QByteArray, config);
    QFETCH(QString, line);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("check.cfg"));
    QVERIFY(writeFile(file, config));
    Cfg c;
    // The arguments go to ConfigCheck::run() together with a fresh Cfg, without parse() first.
    Argv args({ QStringLiteral("tesvar"), QStringLiteral("-c"), file, QStringLiteral("--check") });
    QString report;
    ConfigCheck::run(c, args.argc(), args.argv(), &report);
    // The report is split so that a whole line must match: the indent and the spaces that align
    // the columns count too.
    QVERIFY2(report.split(QLatin1Char('\n')).contains(line.arg(file)), qPrintable(report));
}

QTEST_GUILESS_MAIN(tst_Startup)
#include "tst_startup.moc"
