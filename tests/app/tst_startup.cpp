#include "argv.h"
#include "cfg.h"
#include "logcapture.h"
#include "startup.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>


namespace {

void parse(Cfg &c, const QStringList &args)
{
    Argv a(args);
    c.parseArgs(a.argc(), a.argv());
}

}

class TstStartup : public QObject
{
    Q_OBJECT

private slots:
    void chooseConfigFile_data();
    void chooseConfigFile();
    void wantTranslation_data();
    void wantTranslation();
    void missingCatalogueIsSilent();
};

void TstStartup::chooseConfigFile_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("file");

    QTest::newRow("default") << QStringList { "tesvar" } << "config.cfg";
    QTest::newRow("-c") << QStringList { "tesvar", "-c", "a.cfg" } << "a.cfg";
    QTest::newRow("-config") << QStringList { "tesvar", "-config", "b.cfg" } << "b.cfg";
    QTest::newRow("-c and -config") << QStringList { "tesvar", "-c", "a.cfg", "-config", "b.cfg" }
                                    << "b.cfg";
    QTest::newRow("-config before -c")
        << QStringList { "tesvar", "-config", "b.cfg", "-c", "a.cfg" } << "b.cfg";
    QTest::newRow("upper case") << QStringList { "tesvar", "-C", "a.cfg" } << "a.cfg";
    QTest::newRow("-c last") << QStringList { "tesvar", "-c" } << "";
    QTest::newRow("-c without name, then -config")
        << QStringList { "tesvar", "-c", "-config", "b.cfg" } << "b.cfg";
    QTest::newRow("unknown options ignored") << QStringList { "tesvar", "-x", "y", "-e" }
                                             << "config.cfg";
}

void TstStartup::chooseConfigFile()
{
    QFETCH(QStringList, args);
    QFETCH(QString, file);

    Cfg c;
    parse(c, args);
    QCOMPARE(::chooseConfigFile(c), file);
}

void TstStartup::wantTranslation_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("config");
    QTest::addColumn<bool>("japanese");

    const QString bin = QStringLiteral("/usr/bin/tesvar");
    QTest::newRow("nothing said") << QStringList { bin } << "" << true;
    QTest::newRow("lang English") << QStringList { bin } << "lang English\n" << false;
    QTest::newRow("lang in other case") << QStringList { bin } << "LANG english\n" << false;
    QTest::newRow("lang other value") << QStringList { bin } << "lang Japanese\n" << true;
    QTest::newRow("lang without value") << QStringList { bin } << "lang\n" << true;
    QTest::newRow("last lang wins") << QStringList { bin } << "lang English\nLang x\n" << true;
    QTest::newRow("suffix e") << QStringList { "/opt/tesvar.d/tesvare" } << "" << false;
    QTest::newRow("suffix e before a dot") << QStringList { "tesvare.bin.x" } << "" << false;
    QTest::newRow("suffix e, directory and a dot") << QStringList { "/x.y/tesvare.bin" } << ""
                                                   << false;
    QTest::newRow("suffix e over the configuration")
        << QStringList { "tesvare" } << "lang Japanese\n" << false;
    QTest::newRow("suffix e, -j still loads") << QStringList { "tesvare", "-j" } << "" << true;
    QTest::newRow("suffix j over lang English") << QStringList { "tesvarj" } << "lang English\n"
                                                << true;
    QTest::newRow("suffix j, -e turns it off") << QStringList { "tesvarj", "-e" } << "" << false;
    QTest::newRow("suffix compared with case") << QStringList { "tesvarE" } << "" << true;
    QTest::newRow("other suffix leaves lang") << QStringList { "tesvarx" } << "lang English\n"
                                              << false;
    QTest::newRow("two-letter suffix has no effect")
        << QStringList { "tesvarej" } << "lang English\n" << false;
    QTest::newRow("two-letter suffix, default") << QStringList { "tesvaree" } << "" << true;
    QTest::newRow("stem compared with case") << QStringList { "Tesvare" } << "" << true;
    QTest::newRow("-e") << QStringList { bin, "-e" } << "" << false;
    QTest::newRow("-j over lang English") << QStringList { bin, "-j" } << "lang English\n" << true;
    QTest::newRow("-e and -j together") << QStringList { bin, "-e", "-j" } << "" << true;
    QTest::newRow("options compared with case") << QStringList { bin, "-E" } << "" << true;
    QTest::newRow("-J is not -j") << QStringList { bin, "-J" } << "lang English\n" << false;
    QTest::newRow("configuration line -j") << QStringList { bin } << "lang English\n-j\n" << true;
    QTest::newRow("configuration line -e") << QStringList { bin } << "-e\n" << false;
}

// The configuration lines are read from a real file, as start-up's store gets them.
void TstStartup::wantTranslation()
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
    f.close();
    QVERIFY(c.readFile(path));

    QCOMPARE(::wantTranslation(c, args.first()), japanese);
}

// This test links no catalogue: the load fails without a word.
void TstStartup::missingCatalogueIsSilent()
{
    LogCapture capture;
    QTranslator translator;
    QVERIFY(!loadTranslation(translator));
    QVERIFY(translator.isEmpty());
    QCOMPARE(capture.lines(), QStringList());
}

QTEST_GUILESS_MAIN(TstStartup)
#include "tst_startup.moc"
