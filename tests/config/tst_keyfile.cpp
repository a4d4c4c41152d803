#include "keyfile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtTest>

namespace {

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}

// How a key file was read before there was one reader: a text-mode stream, line by line.
QStringList streamKeys(const QString &path)
{
    QStringList keys;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return keys;
    QTextStream in(&file);
    while (!in.atEnd())
        keys.append(in.readLine().simplified());
    return keys;
}

}

class TstKeyFile : public QObject
{
    Q_OBJECT

public:
    explicit TstKeyFile(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

private slots:
    void keys_data();
    void keys();
    void refused_data();
    void refused();
};

void TstKeyFile::keys_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("empty file") << QByteArray() << QStringList();
    QTest::newRow("one line") << QByteArray("k1\n") << QStringList { "k1" };
    QTest::newRow("no final line feed") << QByteArray("k1\nk2") << QStringList { "k1", "k2" };
    QTest::newRow("a lone line feed is one empty key") << QByteArray("\n") << QStringList { "" };
    QTest::newRow("blank lines are keys")
        << QByteArray("a\n\n \t\nb\n") << QStringList { "a", "", "", "b" };
    QTest::newRow("inner runs of white space")
        << QByteArray("  a   b  \n\tc\t\vd\f\n") << QStringList { "a b", "c d" };
    QTest::newRow("CRLF") << QByteArray("k1\r\nk2\r\n\r\n") << QStringList { "k1", "k2", "" };
    QTest::newRow("CRLF without a final line feed")
        << QByteArray("k1\r\nk2") << QStringList { "k1", "k2" };
    QTest::newRow("carriage return inside a line dropped")
        << QByteArray("a\rb\n") << QStringList { "ab" };
    QTest::newRow("utf-8 and a byte-order mark") << QByteArray("\xef\xbb\xbf"
                                                               "caf\xc3\xa9\n")
                                                 << QStringList { QStringLiteral("caf\u00e9") };
    QTest::newRow("wide spaces inside a key are white space for simplified") << QByteArray(
        "a\xe3\x80\x80"
        "b\n") << QStringList { "a b" };
}

void TstKeyFile::keys()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, expected);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("node.key"));
    QVERIFY(writeFile(path, content));

    QStringList keys { QStringLiteral("stale") };
    QString reason = QStringLiteral("stale");
    QVERIFY(KeyFile::read(path, &keys, &reason));
    QCOMPARE(keys, expected);
    QVERIFY(reason.isEmpty());
    QCOMPARE(keys, streamKeys(path));
}

void TstKeyFile::refused_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("reason");

    QTest::newRow("missing") << "missing.key"
                             << "No such file or directory";
    QTest::newRow("directory") << "."
                               << "not a regular file";
    QTest::newRow("device") << "/dev/zero"
                            << "not a regular file";
    QTest::newRow("too large") << "huge.key"
                               << "larger than 16777216 bytes";
}

void TstKeyFile::refused()
{
    QFETCH(QString, path);
    QFETCH(QString, reason);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    if (!path.startsWith(QLatin1Char('/')))
        path = dir.filePath(path);
    if (path.endsWith(QLatin1String("huge.key"))) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.resize(16 * 1024 * 1024 + 1));
    }

    QStringList keys { QStringLiteral("stale") };
    QString got;
    QVERIFY(!KeyFile::read(path, &keys, &got));
    QCOMPARE(got, reason);
    QVERIFY(keys.isEmpty());
}

QTEST_GUILESS_MAIN(TstKeyFile)
#include "tst_keyfile.moc"
