#include "hosttag.h"
#include "netnstest.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// The built program, started in an empty working directory: the configuration file it
// chooses and the lines its start-up writes before the window is up.
class TstMain : public QObject
{
    Q_OBJECT

private slots:
    void configFile_data();
    void configFile();
};

void TstMain::configFile_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("probed");

    const QString host = shortHostName();
    QTest::newRow("no arguments, no config.cfg")
        << QStringList() << QStringList()
        << QStringList { "Config: Can't open config file :  \"config.cfg\"",
                         "Can't open config file \"config.cfg\"" }
        << false;
    QTest::newRow("-c last")
        << QStringList { "-c" } << QStringList()
        << QStringList { "Config: Can't open config file :  \"\"", "Can't open config file \"\"" }
        << false;
    QTest::newRow("-c and -config: the host file of -config's file is looked for")
        << QStringList { "-c", "a.cfg", "-config", "b.cfg" } << QStringList { "a.cfg", "b.cfg" }
        << QStringList { QStringLiteral("WhoWM :: tag \"-%1\"").arg(host),
                         QStringLiteral("Config: Can't open config file :  \"%DIR%/b--%1.cfg\"")
                             .arg(host) }
        << true;
}

void TstMain::configFile()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, files);
    QFETCH(QStringList, expected);
    QFETCH(bool, probed);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The directory as the program sees it, symbolic links resolved.
    const QString where = QDir(dir.path()).canonicalPath();
    for (const QString &name : files) {
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("K v\n");
    }
    for (QString &line : expected)
        line.replace(QStringLiteral("%DIR%"), where);

    QProcess program;
    program.setWorkingDirectory(where);
    program.setProcessChannelMode(QProcess::SeparateChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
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

// The program broadcasts its probe at start: it and this test run in a private namespace.
TESVAR_NETNS_TEST_MAIN(TstMain)

#include "tst_main.moc"
