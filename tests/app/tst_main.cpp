#include "hosttag.h"
#include "netnstest.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// The built program, started in an empty working directory with a configuration directory of
// its own: the configuration file it chooses and the lines its start-up writes before the window
// is up; the requests it answers without starting at all.
class TstMain : public QObject
{
    Q_OBJECT

public:
    explicit TstMain(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

private slots:
    void configFile_data();
    void configFile();
    void earlyExit_data();
    void earlyExit();
};

namespace {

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

void TstMain::configFile_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("configFiles"); // in $XDG_CONFIG_HOME/tesvar
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("probed");

    const QString host = shortHostName();
    QTest::newRow("no arguments, no config.cfg")
        << QStringList() << QStringList() << QStringList()
        << QStringList { "Config: Can't open config file :  \"config.cfg\"",
               "Can't open config file \"config.cfg\"" }
        << false;
    QTest::newRow("-c last") << QStringList { "-c" } << QStringList() << QStringList()
                             << QStringList { "Config: Can't open config file :  \"\"",
                                    "Can't open config file \"\"" }
                             << false;
    QTest::newRow("-c and -config: the host file of -config's file is looked for")
        << QStringList { "-c", "a.cfg", "-config", "b.cfg" } << QStringList { "a.cfg", "b.cfg" }
        << QStringList()
        << QStringList { QStringLiteral("WhoWM :: tag \"-%1\"").arg(host),
               QStringLiteral("Config: Can't open config file :  \"%DIR%/b--%1.cfg\"").arg(host) }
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

void TstMain::configFile()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, files);
    QFETCH(QStringList, configFiles);
    QFETCH(QStringList, expected);
    QFETCH(bool, probed);

    QTemporaryDir dir;
    QTemporaryDir xdg;
    QVERIFY(dir.isValid());
    QVERIFY(xdg.isValid());
    // The directories as the program sees them, symbolic links resolved.
    const QString where = QDir(dir.path()).canonicalPath();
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
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(TESVAR_BIN), args);
    QVERIFY2(program.waitForStarted(), qPrintable(program.errorString()));
    auto stop = qScopeGuard([&program] {
        program.terminate();
        if (!program.waitForFinished(5000))
            program.kill();
        program.waitForFinished(5000);
    });

    QString err;
    const auto seen = [&] {
        err += QString::fromUtf8(program.readAllStandardError());
        if (program.state() == QProcess::NotRunning)
            return true; // ended early: the checks below say what was missing
        const QStringList lines = err.split(QLatin1Char('\n'));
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
    QVERIFY2(program.state() == QProcess::Running, qPrintable(err));
    // Start-up's own line comes after the open, so by now a probe would have been logged.
    QCOMPARE(err.contains(QStringLiteral("WhoWM :: tag")), probed);
}

void TstMain::earlyExit_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("output"); // lines that must appear on standard output

    const QStringList usage { "Usage: tesvar [-c FILE | -config FILE] [-e | -j] [-v] [OPTION "
                              "[VALUE ...]] ...",
        "  -config FILE   the same; wins over -c",
        "  -v             print the client's log and received lines on "
        "the terminal" };
    QTest::newRow("--help") << QStringList { "--help" } << usage;
    QTest::newRow("-h among other options")
        << QStringList { "-c", "config.cfg", "-e", "-h" } << usage;
    QTest::newRow("--version") << QStringList { "--version" }
                               << QStringList { QStringLiteral("tesvar " TESVAR_VERSION) };
}

// No display and a configuration that would be read and probed: the program answers and ends
// with nothing on standard error, so it made no application object, read no file and sent no
// probe (each of those writes there).
void TstMain::earlyExit()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, output);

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
    QVERIFY2(program.waitForFinished(10000), qPrintable(program.errorString()));

    const QString err = QString::fromLocal8Bit(program.readAllStandardError());
    const QStringList lines = QString::fromLocal8Bit(program.readAllStandardOutput()).split('\n');
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QCOMPARE(err, QString());
    for (const QString &want : output)
        QVERIFY2(lines.contains(want), qPrintable(lines.join('\n')));
}

// The program broadcasts its probe at start: it and this test run in a private namespace.
TESVAR_NETNS_TEST_MAIN(TstMain)

#include "tst_main.moc"
