// The configuration reader on hostile files: includes nested 10,000 deep, and random
// bytes as a configuration file. Only Cfg::readFile is called (no probe).
#include "cfg.h"
#include "logcapture.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

class TstCfgSoak : public QObject
{
    Q_OBJECT

private slots:
    void deepIncludes();
    void randomFile_data();
    void randomFile();
};

static bool writeFile(const QString &name, const QByteArray &bytes)
{
    QFile f(name);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

void TstCfgSoak::deepIncludes()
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
    QCOMPARE(log.lines(), QStringList { QStringLiteral("Config: INCLUDE nested too deep, file skipped : \"f32.cfg\"") });
}

void TstCfgSoak::randomFile_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("textLike");
    QTest::newRow("64 KiB of bytes") << 11u << 65536 << false;
    QTest::newRow("1 MiB of bytes") << 12u << (1 << 20) << false;
    QTest::newRow("64 KiB of printable text, quotes and line feeds") << 13u << 65536 << true;
}

void TstCfgSoak::randomFile()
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
        c = textLike ? alphabet[random.bounded(int(sizeof alphabet - 1))] : char(random.bounded(256));
    QVERIFY(writeFile(QStringLiteral("random.cfg"), bytes));

    LogCapture log;
    Cfg store;
    QVERIFY(store.readFile(QStringLiteral("random.cfg")));
    // An entry per stored line at most, and every stored key can be looked up.
    QVERIFY(store.keys.size() <= bytes.count('\n') + 1);
    for (const QString &key : store.keys)
        QVERIFY(!store.values(key).isEmpty());
}

QTEST_GUILESS_MAIN(TstCfgSoak)
#include "tst_cfgsoak.moc"
