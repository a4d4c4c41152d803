#include "regularfile.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}

}

class tst_RegularFile : public QObject
{
    Q_OBJECT

public:
    explicit tst_RegularFile(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

private slots:
    void init();
    void accepted_data();
    void accepted();
    void refused_data();
    void refused();
    void refusalClearsData();
    void sizeNotTrusted();
    void decodeText_data();
    void decodeText();

private:
    std::unique_ptr<QTemporaryDir> dir;
};

void tst_RegularFile::init()
{
    // A fresh directory for every row: the rows create files of the same names.
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
}

void tst_RegularFile::accepted_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<qint64>("maxBytes");
    QTest::addColumn<bool>("viaSymlink");

    QTest::newRow("empty") << QByteArray() << qint64(0) << false;
    QTest::newRow("exactly the bound") << QByteArray("12345") << qint64(5) << false;
    QTest::newRow("binary bytes kept") << QByteArray("a\0\r\n\xff", 5) << qint64(100) << false;
    QTest::newRow("symlink followed") << QByteArray("x\n") << qint64(100) << true;
}

void tst_RegularFile::accepted()
{
    QFETCH(QByteArray, content);
    QFETCH(qint64, maxBytes);
    QFETCH(bool, viaSymlink);

    QString path = dir->filePath(QStringLiteral("f"));
    QVERIFY(writeFile(path, content));
    if (viaSymlink) {
        const QString link = dir->filePath(QStringLiteral("link"));
        QVERIFY(QFile::link(path, link));
        path = link;
    }
    QByteArray data("stale");
    QString reason = QStringLiteral("stale");
    QVERIFY(RegularFile::read(path, maxBytes, &data, &reason));
    QCOMPARE(data, content);
    QVERIFY(reason.isEmpty());
}

void tst_RegularFile::refused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");

    const QString notRegular = QStringLiteral("not a regular file");
    QTest::newRow("one byte over the bound") << "over"
                                             << "larger than 4 bytes";
    QTest::newRow("1 GB sparse file") << "sparse"
                                      << "larger than 16777216 bytes";
    QTest::newRow("directory") << "dir" << notRegular;
    QTest::newRow("FIFO") << "fifo" << notRegular;
    QTest::newRow("symlink to a FIFO") << "fifolink" << notRegular;
    QTest::newRow("/dev/zero") << "/dev/zero" << notRegular;
    QTest::newRow("/dev/urandom") << "/dev/urandom" << notRegular;
    QTest::newRow("/dev/null") << "/dev/null" << notRegular;
    QTest::newRow("missing") << "missing"
                             << "No such file or directory";
    QTest::newRow("unreadable") << "unreadable"
                                << "Permission denied";
}

void tst_RegularFile::refused()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);

    QString path = kind;
    qint64 maxBytes = RegularFile::defaultMaxBytes;
    if (kind == QLatin1String("over")) {
        path = dir->filePath(kind);
        QVERIFY(writeFile(path, "12345"));
        maxBytes = 4;
    } else if (kind == QLatin1String("sparse")) {
        path = dir->filePath(kind);
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.resize(qint64(1) << 30));
    } else if (kind == QLatin1String("dir")) {
        path = dir->path();
    } else if (kind.startsWith(QLatin1String("fifo"))) {
        path = dir->filePath(QStringLiteral("fifo"));
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
        if (kind == QLatin1String("fifolink")) {
            const QString link = dir->filePath(kind);
            QVERIFY(QFile::link(path, link));
            path = link;
        }
    } else if (kind == QLatin1String("missing")) {
        path = dir->filePath(kind);
    } else if (kind == QLatin1String("unreadable")) {
        if (::geteuid() == 0)
            QSKIP("root reads every file");
        path = dir->filePath(kind);
        QVERIFY(writeFile(path, "secret"));
        QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
    }

    // Nothing here may wait for a writer or read the file's length.
    QElapsedTimer timer;
    timer.start();
    QByteArray data;
    QString got;
    QVERIFY(!RegularFile::read(path, maxBytes, &data, &got));
    QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(got, reason);
    QVERIFY(data.isEmpty());
}

void tst_RegularFile::refusalClearsData()
{
    QByteArray data("left over from an earlier read");
    QString reason;
    QVERIFY(!RegularFile::read(dir->path(), 100, &data, &reason));
    QVERIFY(data.isEmpty());
}

// A file of the proc file system tells size 0 and still has content, read to its end.
void tst_RegularFile::sizeNotTrusted()
{
    QByteArray data;
    QString reason;
    QVERIFY(RegularFile::read(QStringLiteral("/proc/self/status"), 1 << 20, &data, &reason));
    QVERIFY(data.startsWith("Name:"));
    QVERIFY(data.contains("\nVmRSS:"));
    QVERIFY(!RegularFile::read(QStringLiteral("/proc/self/status"), 16, &data, &reason));
    QCOMPARE(reason, QStringLiteral("larger than 16 bytes"));
}

void tst_RegularFile::decodeText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");

    QTest::newRow("utf-8") << QByteArray("caf\xc3\xa9\n") << QStringLiteral("caf\u00e9\n");
    QTest::newRow("every carriage return dropped") << QByteArray("a\r\nb\rc\r") << "a\nbc";
    QTest::newRow("byte-order mark skipped") << QByteArray("\xef\xbb\xbfk") << "k";
    QTest::newRow("only the leading mark")
        << QByteArray("k\xef\xbb\xbf") << QStringLiteral("k\ufeff");
    QTest::newRow("invalid bytes replaced") << QByteArray("k\xff") << QStringLiteral("k\ufffd");
}

void tst_RegularFile::decodeText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(RegularFile::decodeText(bytes), text);
}

QTEST_GUILESS_MAIN(tst_RegularFile)
#include "tst_regularfile.moc"
