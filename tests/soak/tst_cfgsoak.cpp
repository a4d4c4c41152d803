// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

// The configuration reader on hostile files: includes nested 10,000 deep, random bytes as a
// configuration file, files of millions of entries, and key files of millions of lines or of
// one huge line. Only hostFileFlips opens a configuration with its probe: the test runs in a
// network namespace of its own.
#include "cfg.h"
#include "hosttag.h"
#include "keyfile.h"
#include "logcapture.h"
#include "netnstest.h"
#include "procstat.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

class tst_CfgSoak : public QObject
{
    Q_OBJECT

public:
    explicit tst_CfgSoak(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

private slots:
    void deepIncludes();
    void includeFanOut_data();
    void includeFanOut();
    void filesIncludingEachOther_data();
    void filesIncludingEachOther();
    void bytesBound();
    void hostileFilesKeepMemory();
    void randomFile_data();
    void randomFile();
    void millionsOfEntries();
    void hostFileFlips();
    void keyFileOfLineFeeds();
    void keyFileOfOneLine();
};

// The bound each attack's reading keeps to (before: 4.9 to 9.4 s). The sanitizers make every
// reading several times slower, so their build gets a wider one.
static constexpr qint64 attackMs = TESVAR_MEMORY_MEASURABLE ? 1000 : 4000;

// Wall time and resident memory from start() to stop().
struct AttackCost
{
    qint64 beforeKb = 0;
    QElapsedTimer timer;
    qint64 ms = 0;
    qint64 grownKb = 0;

    void start()
    {
        beforeKb = residentKb();
        timer.start();
    }
    void stop()
    {
        ms = timer.elapsed();
        grownKb = residentKb() - beforeKb;
    }
};

// A reading keeps to the time bound and, where memory is measurable, to 64 MiB.
static void checkAttackCost(const AttackCost &cost)
{
    QVERIFY2(cost.ms < attackMs, qPrintable(QString::number(cost.ms)));
#if TESVAR_MEMORY_MEASURABLE
    QVERIFY2(cost.grownKb < 64 * 1024, qPrintable(QString::number(cost.grownKb)));
#endif
}

static bool writeFile(const QString &name, const QByteArray &bytes)
{
    QFile f(name);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

void tst_CfgSoak::deepIncludes()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir::setCurrent(dir.path()));
    constexpr int depth = 10000;
    for (int i = 0; i < depth; ++i) {
        const QByteArray n = QByteArray::number(i);
        const QByteArray next = QByteArray::number(i + 1);
        QVERIFY(writeFile(QStringLiteral("f%1.cfg").arg(i),
            "BEFORE" + n + " " + n + "\nINCLUDE f" + next + ".cfg\nAFTER" + n + " " + n + "\n"));
    }

    LogCapture log;
    Cfg store;
    QVERIFY(store.readFile(QStringLiteral("f0.cfg")));

    // 32 files deep are read, in order, each finishing after its include; the 33rd is skipped.
    QStringList expected;
    for (int i = 0; i < 32; ++i)
        expected << QStringLiteral("BEFORE%1").arg(i);
    for (int i = 31; i >= 0; --i)
        expected << QStringLiteral("AFTER%1").arg(i);
    QCOMPARE(store.keys, expected);
    QCOMPARE(store.value(QStringLiteral("after0"), QString()), QStringLiteral("0"));
    QCOMPARE(log.lines(),
        QStringList {
            QStringLiteral("Config: INCLUDE nested too deep, file skipped : \"f32.cfg\"") });
}

void tst_CfgSoak::includeFanOut_data()
{
    QTest::addColumn<int>("levels");
    QTest::newRow("20 levels") << 20;
    QTest::newRow("30 levels, as deep as includes go") << 30;
}

// Each file includes the next one twice: 2^levels reads unless the work of one reading is bounded.
void tst_CfgSoak::includeFanOut()
{
    QFETCH(int, levels);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir::setCurrent(dir.path()));
    for (int i = 0; i <= levels; ++i) {
        QByteArray content = "K" + QByteArray::number(i) + " v\n";
        if (i < levels) {
            const QByteArray include = "INCLUDE f" + QByteArray::number(i + 1) + ".cfg\n";
            content += include + include;
        }
        QVERIFY(writeFile(QStringLiteral("f%1.cfg").arg(i), content));
    }
    QVERIFY(
        writeFile(QStringLiteral("f0.cfg"), "FIRST 1\nINCLUDE f1.cfg\nINCLUDE f1.cfg\nLAST 1\n"));

    QElapsedTimer timer;
    timer.start();
    LogCapture log;
    Cfg store;
    QVERIFY(store.readFile(QStringLiteral("f0.cfg")));
    const qint64 elapsed = timer.elapsed();

    // The first path down reaches every level; the bound stops the reading once, and the lines
    // of the files already read still count.
    const QStringList lines = log.lines();
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().startsWith(QLatin1String("Config: config reading stopped at : \"f")),
        qPrintable(lines.first()));
    QVERIFY(lines.first().endsWith(QLatin1String(".cfg\" (more than 4096 files)")));
    QCOMPARE(store.value(QStringLiteral("K%1").arg(levels), QString()), QStringLiteral("v"));
    QCOMPARE(store.value(QStringLiteral("LAST"), QString()), QStringLiteral("1"));
    QVERIFY2(elapsed < 3000, qPrintable(QString::number(elapsed)));
}

void tst_CfgSoak::filesIncludingEachOther_data()
{
    QTest::addColumn<int>("files");
    QTest::newRow("9 files") << 9;
    QTest::newRow("200 files") << 200;
}

// Every file includes every file: each loop is told once, and the reading stays bounded.
void tst_CfgSoak::filesIncludingEachOther()
{
    QFETCH(int, files);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir::setCurrent(dir.path()));
    QByteArray includes;
    for (int i = 0; i < files; ++i)
        includes += "INCLUDE m" + QByteArray::number(i) + ".cfg\n";
    for (int i = 0; i < files; ++i)
        QVERIFY(writeFile(
            QStringLiteral("m%1.cfg").arg(i), "K" + QByteArray::number(i) + " v\n" + includes));

    QElapsedTimer timer;
    timer.start();
    LogCapture log;
    Cfg store;
    QVERIFY(store.readFile(QStringLiteral("m0.cfg")));
    const qint64 elapsed = timer.elapsed();

    // Loop and depth skips are told once per file, the bound's stop once.
    const QStringList lines = log.lines();
    const QSet<QString> distinct(lines.cbegin(), lines.cend());
    QCOMPARE(distinct.size(), lines.size());
    int stops = 0;
    for (const QString &line : lines) {
        if (line.startsWith(QLatin1String("Config: config reading stopped at : ")))
            ++stops;
        else
            QVERIFY2(line.startsWith(QLatin1String("Config: INCLUDE loop, file skipped : \"m"))
                    || line.startsWith(
                        QLatin1String("Config: INCLUDE nested too deep, file skipped : \"m")),
                qPrintable(line));
    }
    QCOMPARE(stops, 1);
    QVERIFY(log.contains(QStringLiteral("Config: INCLUDE loop, file skipped : \"m0.cfg\"")));
    QCOMPARE(store.value(QStringLiteral("K1"), QString()), QStringLiteral("v"));
    QVERIFY2(elapsed < 3000, qPrintable(QString::number(elapsed)));
}

// Five files of 15 MiB: the fifth passes 64 MiB for one reading and is not taken in.
void tst_CfgSoak::bytesBound()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir::setCurrent(dir.path()));
    QByteArray main;
    for (int i = 0; i < 5; ++i) {
        const QString name = QStringLiteral("b%1.cfg").arg(i);
        QVERIFY(writeFile(name, "K" + QByteArray::number(i) + " v\n#"));
        QFile f(name);
        QVERIFY(f.resize(15 * 1024 * 1024)); // the rest is one comment
        main += "INCLUDE " + name.toUtf8() + "\n";
    }
    QVERIFY(writeFile(QStringLiteral("main.cfg"), main + "AFTER 1\nINCLUDE small.cfg\n"));
    QVERIFY(writeFile(QStringLiteral("small.cfg"), "SMALL 1\n"));

    LogCapture log;
    Cfg store;
    QVERIFY(store.readFile(QStringLiteral("main.cfg")));
    QCOMPARE(log.lines(),
        QStringList {
            "Config: config reading stopped at : \"b4.cfg\" (more than 67108864 bytes)" });
    for (int i = 0; i < 4; ++i)
        QCOMPARE(store.value(QStringLiteral("K%1").arg(i), QString()), QStringLiteral("v"));
    QCOMPARE(store.value(QStringLiteral("K4"), QStringLiteral("none")), QStringLiteral("none"));
    QCOMPARE(store.value(QStringLiteral("AFTER"), QString()), QStringLiteral("1"));
    QCOMPARE(store.value(QStringLiteral("SMALL"), QStringLiteral("none")), QStringLiteral("none"));

    // The next reading starts afresh.
    log.clear();
    QVERIFY(store.readFile(QStringLiteral("small.cfg")));
    QVERIFY(log.lines().isEmpty());
    QCOMPARE(store.value(QStringLiteral("SMALL"), QString()), QStringLiteral("1"));
}

// Devices, a FIFO and a 1 GB sparse file, included over and over: no memory taken, no wait.
void tst_CfgSoak::hostileFilesKeepMemory()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir::setCurrent(dir.path()));
    QVERIFY(::mkfifo("fifo", 0600) == 0);
    {
        QFile f(QStringLiteral("sparse.cfg"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.resize(qint64(1) << 30));
    }
    QByteArray main;
    for (int i = 0; i < 100; ++i)
        main += "INCLUDE /dev/zero\nINCLUDE /dev/urandom\nINCLUDE fifo\nINCLUDE sparse.cfg\n";
    QVERIFY(writeFile(QStringLiteral("main.cfg"), main + "K v\n"));

    const qint64 before = residentKb();
    QElapsedTimer timer;
    timer.start();
    LogCapture log;
    Cfg store;
    QVERIFY(store.readFile(QStringLiteral("main.cfg")));
    const qint64 elapsed = timer.elapsed();
    const qint64 grownKb = residentKb() - before;
    qInfo("400 hostile INCLUDEs: %lld ms, resident memory grew by %lld kB", elapsed, grownKb);

    QCOMPARE(log.lines().size(), 400);
    QCOMPARE(store.value(QStringLiteral("K"), QString()), QStringLiteral("v"));
    QVERIFY2(elapsed < 2000, qPrintable(QString::number(elapsed)));
#if TESVAR_MEMORY_MEASURABLE
    QVERIFY2(grownKb < 32 * 1024, qPrintable(QString::number(grownKb)));
#endif
}

void tst_CfgSoak::randomFile_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("textLike");
    QTest::newRow("64 KiB of bytes") << 11u << 65536 << false;
    QTest::newRow("1 MiB of bytes") << 12u << (1 << 20) << false;
    QTest::newRow("64 KiB of printable text, quotes and line feeds") << 13u << 65536 << true;
}

void tst_CfgSoak::randomFile()
{
    QFETCH(quint32, seed);
    QFETCH(int, size);
    QFETCH(bool, textLike);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir::setCurrent(dir.path()));
    QRandomGenerator random(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    static const char alphabet[] = "ab#\"' \t\n%INCLUDE random.cfg COMMENT 1 0";
    for (char &c : bytes)
        c = textLike ? alphabet[random.bounded(int(sizeof alphabet - 1))]
                     : char(random.bounded(256));
    QVERIFY(writeFile(QStringLiteral("random.cfg"), bytes));

    LogCapture log;
    Cfg store;
    QVERIFY(store.readFile(QStringLiteral("random.cfg")));
    // An entry per stored line at most, and every stored key can be looked up.
    QVERIFY(store.keys.size() <= bytes.count('\n') + 1);
    for (const QString &key : store.keys)
        QVERIFY(!store.values(key).isEmpty());
}

// Four INCLUDE files of 16 MiB of one-letter entries (8 million each): one reading keeps
// 100,000 entries and stops, so it costs neither seconds nor gigabytes.
void tst_CfgSoak::millionsOfEntries()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir::setCurrent(dir.path()));
    QByteArray main;
    {
        const QByteArray big = QByteArray("a\n").repeated(8 * 1024 * 1024);
        for (int i = 0; i < 4; ++i) {
            const QString name = QStringLiteral("e%1.cfg").arg(i);
            QVERIFY(writeFile(name, big));
            main += "INCLUDE " + name.toUtf8() + "\n";
        }
    }
    QVERIFY(writeFile(QStringLiteral("main.cfg"), main));

    AttackCost cost;
    cost.start();
    LogCapture log;
    Cfg store;
    QVERIFY(store.readFile(QStringLiteral("main.cfg")));
    cost.stop();
    qInfo("4 x 16 MiB of entries: %lld ms, resident memory grew by %lld kB", cost.ms, cost.grownKb);

    QCOMPARE(log.lines(),
        QStringList {
            "Config: config reading stopped at : \"e0.cfg\" (more than 100000 entries)" });
    QCOMPARE(store.values(QStringLiteral("a")).size(), Cfg::maxEntriesPerOpen);
    checkAttackCost(cost);
}

// A 16 MiB host file of alternating "k 0" and "k 1" lines: 20 change lines, one count of the
// others and the bound's stop, not four million lines.
void tst_CfgSoak::hostFileFlips()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir::setCurrent(dir.path()));
    QVERIFY(writeFile(QStringLiteral("config.cfg"), "k 1\n"));
    const QString host
        = QDir::current().absoluteFilePath(QStringLiteral("config--%1.cfg").arg(shortHostName()));
    QVERIFY(writeFile(host, QByteArray("k 0\nk 1\n").repeated(2 * 1024 * 1024)));

    AttackCost cost;
    cost.start();
    LogCapture log;
    Cfg store;
    // A window longer than any run: the count is told when the reading ends.
    store.changeReports().setWindowMs(3600 * 1000);
    QVERIFY(store.open(QStringLiteral("config.cfg")));
    cost.stop();
    qInfo("16 MiB host file of changes: %lld ms, %lld lines, resident memory grew by %lld kB",
        cost.ms, qint64(log.lines().size()), cost.grownKb);

    const QStringList lines = log.lines();
    QCOMPARE(lines.size(), 1 + 20 + 1 + 1);
    QCOMPARE(lines.at(21),
        QStringLiteral("Config: config reading stopped at : \"%1\" (more than 100000 entries)")
            .arg(host));
    QCOMPARE(lines.at(22), QStringLiteral("... %1 more such messages left out").arg(99999 - 20));
    checkAttackCost(cost);
}

// 16 MiB of bare line feeds: 16 million empty keys counted, one kept.
void tst_CfgSoak::keyFileOfLineFeeds()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("node.key"));
    QVERIFY(writeFile(path, QByteArray(16 * 1024 * 1024, '\n')));

    AttackCost cost;
    cost.start();
    KeyFile keys;
    QVERIFY(keys.read(path, 7));
    cost.stop();
    qInfo("16 MiB of line feeds as a key file: %lld ms, %lld kB kept", cost.ms, cost.grownKb);

    QCOMPARE(keys.count(), 16 * 1024 * 1024);
    QCOMPARE(keys.blankCount(), keys.count());
    QVERIFY(keys.key().isEmpty());
    checkAttackCost(cost);
}

// One line of 16 MiB: longer than any line the server takes, so refused before anything is sent.
void tst_CfgSoak::keyFileOfOneLine()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("node.key"));
    QVERIFY(writeFile(path, QByteArray(16 * 1024 * 1024 - 1, 'k') + '\n'));

    const qint64 before = residentKb();
    KeyFile keys;
    QVERIFY(!keys.read(path, 0));
    const qint64 keptKb = residentKb() - before;
    qInfo("one line of 16 MiB as a key file: %lld kB kept", keptKb);
    QCOMPARE(keys.reason(), QStringLiteral("line 1 is longer than 1048576 bytes"));
    QVERIFY(keys.key().isEmpty());
#if TESVAR_MEMORY_MEASURABLE
    QVERIFY2(keptKb < 64 * 1024, qPrintable(QString::number(keptKb)));
#endif
}

TESVAR_NETNS_TEST_MAIN(tst_CfgSoak)
#include "tst_cfgsoak.moc"
