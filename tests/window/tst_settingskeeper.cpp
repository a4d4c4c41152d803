// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "settingskeeper.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>

#include <memory>
#include <sys/stat.h>

// The remembered settings against a window.conf that is not one: the window must start, with
// its defaults, and the file is set aside once.
class tst_SettingsKeeper : public QObject
{
    Q_OBJECT

public:
    explicit tst_SettingsKeeper(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

private slots:
    // Qt Test runs this before every data row, so a file set aside by one row cannot satisfy the
    // checks of the next.
    void init();
    void setAside_data();
    void setAside();

private:
    // Replaced for each row; dropping the old object also removes its directory from disk.
    std::unique_ptr<QTemporaryDir> dir;
};

void tst_SettingsKeeper::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
}

void tst_SettingsKeeper::setAside_data()
{
    // setAside() branches on this string, and its last branch takes whatever is left, here "0666":
    // a new kind needs a branch of its own.
    QTest::addColumn<QString>("kind");

    QTest::newRow("FIFO") << "fifo";
    QTest::newRow("one byte over 1 MiB") << "large";
    QTest::newRow("300 MB sparse file") << "sparse";
    QTest::newRow("directory") << "dir";
    QTest::newRow("symbolic link to a good file") << "link";
    QTest::newRow("writable by others") << "0666";
}

void tst_SettingsKeeper::setAside()
{
    QFETCH(QString, kind);

    const QString file = dir->filePath(QStringLiteral("window.conf"));
    const QByteArray name = QFile::encodeName(file);
    // Valid settings with showPanel on: if a row's file were read after all, the panel box would
    // end up checked and the test would fail.
    const QByteArray good = "[node-tesvar]\nshowPanel=true\n";
    if (kind == QLatin1String("fifo")) {
        // A plain blocking open of a FIFO for reading waits for a writer, and none ever comes
        // here.
        QVERIFY(::mkfifo(name.constData(), 0600) == 0);
    } else if (kind == QLatin1String("large") || kind == QLatin1String("sparse")) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.write(good) == good.size());
        // Growing the file keeps the good lines at its start, so only the size is wrong; maxBytes
        // + 1 is the smallest size over the limit.
        QVERIFY(f.resize(kind == QLatin1String("large") ? SettingsKeeper::maxBytes + 1
                                                        : qint64(300) * 1000 * 1000));
    } else if (kind == QLatin1String("dir")) {
        QVERIFY(QDir().mkdir(file));
    } else if (kind == QLatin1String("link")) {
        const QString target = dir->filePath(QStringLiteral("elsewhere.conf"));
        QFile f(target);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.write(good) == good.size());
        f.close();
        QVERIFY(QFile::link(target, file));
    } else {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.write(good) == good.size());
        f.close();
        // Set explicitly, as the umask would usually strip the write bits from a newly created
        // file.
        QVERIFY(::chmod(name.constData(), 0666) == 0);
    }

    QWidget window;
    QCheckBox panel(&window);
    QCheckBox log(&window);
    {
        SettingsKeeper keeper(file, &window, &panel, &log);
        keeper.setNodeName(QStringLiteral("tesvar"));
        // Must come before restore(); the test also fails if this message never arrives.
        QTest::ignoreMessage(QtDebugMsg,
            QRegularExpression(QStringLiteral("^Window: settings file .*window\\.conf \\(.*\\), "
                                              "set aside as .*window\\.conf\\.set-aside; the "
                                              "window starts as new$")));
        keeper.restore();
        // The defaults: nothing was taken from the file.
        QVERIFY(!panel.isChecked());
        // exists() follows links and is false for a dangling one, so the link itself is asked
        // about too.
        QVERIFY(!QFileInfo::exists(file) && !QFileInfo(file).isSymLink());
        QVERIFY(QFileInfo(SettingsKeeper::setAsideName(file)).isSymLink()
            || QFileInfo::exists(SettingsKeeper::setAsideName(file)));

        // The next close writes a good file, which the next start takes.
        panel.setChecked(true);
        keeper.save();
    }
    QFileInfo written(file);
    QVERIFY(written.isFile() && !written.isSymLink());
    QCOMPARE(int(written.permissions() & (QFileDevice::WriteGroup | QFileDevice::WriteOther)), 0);
    // Cleared so that only restore() reading the saved file can check it again.
    panel.setChecked(false);
    SettingsKeeper again(file, &window, &panel, &log);
    again.setNodeName(QStringLiteral("tesvar"));
    again.restore();
    QVERIFY(panel.isChecked());
}

QTEST_MAIN(tst_SettingsKeeper)
#include "tst_settingskeeper.moc"
