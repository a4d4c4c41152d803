// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "regularfile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <memory>
#include <pwd.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Creates the file or empties an existing one. The result is false when it can't be opened or not
// all bytes are taken, so callers wrap it in QVERIFY.
bool writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}

// The path as the system calls want it. The array is a temporary: native(p).constData() holds only
// until the end of the call it is written in, so code that needs the name for longer keeps the
// array in a variable.
QByteArray native(const QString &path) { return QFile::encodeName(path); }

// uid_t(-1) stands for a missing user. The chown calls take that value as "leave the owner alone",
// so a row that needs this user has to be skipped before its files are made, or it would test the
// wrong owner.
uid_t nobody()
{
    const struct passwd *pw = ::getpwnam("nobody");
    return pw ? pw->pw_uid : uid_t(-1);
}

}

// One entry of the file rule's table: what lies on the way to the file.
struct Layout
{
    // The defaults describe a file the rule accepts: private, owned by the user and in a private
    // directory. A row changes only what it is about.
    int fileMode = 0600;
    bool fileNobody = false;
    // The group the file is given, when not the user's own.
    int fileGroup = -1;
    int dirMode = 0700;
    bool dirNobody = false;
    // How the path reaches the file: "" directly, "final" through a link at its own name,
    // "dirlink" through a link to its directory placed in a sticky shared directory,
    // "planted" the same link owned by another user.
    QString via;
};
// Needed to use the type as a column of test data, which keeps its values in variants. The macro
// has to stand at global scope, after the complete type.
Q_DECLARE_METATYPE(Layout)

namespace {

}

// Covers the three functions of RegularFile. Plain reads come first, with their size bound and the
// refusal of everything that is not a regular file. Then reads under FileTrust::Rule::User, which
// also judge owner, mode, directories and links on the way; two of these tests run against a
// thread that keeps changing the path. The last group checks that write() replaces a file whole. A
// refusal must give its exact reason and no data.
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
    void userRule_data();
    void userRule();
    void swappingLink();
    void swappingDirectory();
    void write_data();
    void write();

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

    // The bound is inclusive: 0 bytes pass a bound of 0, as 5 pass a bound of 5 in the next row.
    QTest::newRow("empty") << QByteArray() << qint64(0) << false;
    QTest::newRow("exactly the bound") << QByteArray("12345") << qint64(5) << false;
    // The length is given because the content has a zero byte in it, at which a plain literal
    // would end.
    QTest::newRow("binary bytes kept") << QByteArray("a\0\r\n\xff", 5) << qint64(100) << false;
    // Links are refused only when the caller asks for the user rule; the table of userRule() has
    // the opposite case.
    QTest::newRow("symlink followed without the rule") << QByteArray("x\n") << qint64(100) << true;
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
    // Both start with old text: a successful read has to replace the data and empty the reason.
    QByteArray data("stale");
    QString reason = QStringLiteral("stale");
    QVERIFY(RegularFile::read(path, maxBytes, &data, &reason));
    QCOMPARE(data, content);
    QVERIFY(reason.isEmpty());
}

// The kind tells refused() what to create. The names under /dev are used as paths directly and
// nothing is made for them.
void tst_RegularFile::refused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");

    const QString notRegular = QStringLiteral("not a regular file");
    QTest::newRow("one byte over the bound") << "over"
                                             << "larger than 4 bytes";
    // The file has a length but hardly any blocks on disk. It has to be refused without reading a
    // gigabyte of zeros.
    QTest::newRow("1 GB sparse file") << "sparse"
                                      << "larger than 16777216 bytes";
    QTest::newRow("directory") << "dir" << notRegular;
    // Opening a FIFO for reading normally waits until somebody opens it for writing, and here
    // nobody does, so the read must not wait on the open.
    QTest::newRow("FIFO") << "fifo" << notRegular;
    QTest::newRow("symlink to a FIFO") << "fifolink" << notRegular;
    QTest::newRow("/dev/zero") << "/dev/zero" << notRegular;
    QTest::newRow("/dev/urandom") << "/dev/urandom" << notRegular;
    // Without a look at the type this device would pass as an empty file.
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
        // The prefix matches both kinds, the FIFO itself and the link to it; the link is added on
        // top.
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
        // Permission bits don't stop root, so the expected refusal would not come.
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

// The tests of refusals start with empty data and can't show this: what the array held before the
// call must be gone after a refusal, so that a caller who ignores the result does not go on with
// an older file.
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
    // A line further down in the file: finding it shows that reading went on past the first few
    // bytes.
    QVERIFY(data.contains("\nVmRSS:"));
    // The bound has to hold for the bytes really read. Going by the size of 0 that the file tells,
    // it would pass.
    QVERIFY(!RegularFile::read(QStringLiteral("/proc/self/status"), 16, &data, &reason));
    QCOMPARE(reason, QStringLiteral("larger than 16 bytes"));
}

// Qt Test calls this before init() makes the directory for a row, so the reasons hold %DIR% in
// place of the path, and userRule() fills it in.
void tst_RegularFile::userRule_data()
{
    QTest::addColumn<Layout>("layout");
    QTest::addColumn<QString>("reason");

    const QString me = FileTrust::userName(::geteuid());
    // Sets the two modes; owner, group and way to the file keep their defaults.
    const auto layout = [](int fileMode, int dirMode) {
        Layout l;
        l.fileMode = fileMode;
        l.dirMode = dirMode;
        return l;
    };
    QTest::newRow("0600") << layout(0600, 0700) << QString();
    QTest::newRow("0644 in 0755") << layout(0644, 0755) << QString();
    QTest::newRow("0666") << layout(0666, 0700)
                          << QStringLiteral("owned by %1, writable by others (mode 0666)").arg(me);
    QTest::newRow("0602") << layout(0602, 0700)
                          << QStringLiteral("owned by %1, writable by others (mode 0602)").arg(me);
    Layout privateGroup = layout(0660, 0700);
    QTest::newRow("group-writable, the owner's private group") << privateGroup << QString();
    Layout sharedGroup = privateGroup;
    // A group set here makes userRule() hand the file over with chown, so the row runs for root
    // only.
    sharedGroup.fileGroup = 100;
    QTest::newRow("group-writable, a shared group")
        << sharedGroup << QStringLiteral("owned by %1, writable by others (mode 0660)").arg(me);
    Layout theirs = layout(0644, 0700);
    theirs.fileNobody = true;
    QTest::newRow("another user's file")
        << theirs << QStringLiteral("owned by nobody, not by you or root");
    // The file itself is private, but whoever can write the directory can rename another file to
    // its name.
    QTest::newRow("directory everybody can write")
        << layout(0600, 0777) << QStringLiteral("in %DIR%/d, a directory others can write");
    // The sticky bit takes that away: only the owner of the file, the owner of the directory or
    // root can rename or remove an entry.
    QTest::newRow("sticky directory everybody can write") << layout(0600, 01777) << QString();
    QTest::newRow("group-writable directory of a shared group")
        << layout(0600, 0770) << QStringLiteral("in %DIR%/d, a directory others can write");
    Layout theirDir = layout(0600, 0755);
    // The mode 0755 keeps everybody out but the owner, and the owner is another user, who could
    // still exchange the file.
    theirDir.dirNobody = true;
    QTest::newRow("directory of another user")
        << theirDir << QStringLiteral("in %DIR%/d, a directory owned by nobody");
    Layout finalLink = layout(0600, 0700);
    finalLink.via = QStringLiteral("final");
    // Refused although the link and its target belong to the user: under the rule the last name
    // itself must be the file.
    QTest::newRow("symbolic link at the file's name") << finalLink << "a symbolic link";
    Layout dirLink = layout(0600, 0700);
    dirLink.via = QStringLiteral("dirlink");
    // A link to a directory on the way is accepted when it is the user's own. The next row differs
    // only in the owner of the link.
    QTest::newRow("own directory link in a sticky shared directory") << dirLink << QString();
    Layout planted = dirLink;
    planted.via = QStringLiteral("planted");
    QTest::newRow("directory link planted by another user")
        << planted << QStringLiteral("through %DIR%/shared/x, a link owned by nobody");
    Layout toOpen = layout(0600, 0777);
    toOpen.via = QStringLiteral("dirlink");
    // The link passes, so the refusal shows that the directory it leads to is judged too.
    QTest::newRow("directory link to a directory everybody can write")
        << toOpen << QStringLiteral("in %DIR%/d, a directory others can write");
}

// The file rule, on files made for each row: mode, owner, group, the directory, links.
void tst_RegularFile::userRule()
{
    QFETCH(Layout, layout);
    QFETCH(QString, reason);
    // The last test looks for any group bit, not only write: 0755 & 070 is 050, so that row needs
    // root as well, because such a directory is given to another group further down.
    const bool needsRoot = layout.fileNobody || layout.dirNobody || layout.fileGroup >= 0
        || layout.via == QLatin1String("planted") || (layout.dirMode & 070);
    if (needsRoot && ::geteuid() != 0)
        QSKIP("needs root to give files to another user or group");
    if ((layout.fileNobody || layout.dirNobody || layout.via == QLatin1String("planted"))
        && nobody() == uid_t(-1))
        QSKIP("no user nobody");

    const QString d = dir->filePath(QStringLiteral("d"));
    QVERIFY(QDir().mkdir(d));
    const QString file = d + QStringLiteral("/f.cfg");
    QVERIFY(writeFile(file, "K v\n"));
    // chmod sets the exact bits, whatever the umask left when the file was created.
    QVERIFY(::chmod(native(file).constData(), mode_t(layout.fileMode)) == 0);
    if (layout.fileGroup >= 0)
        QVERIFY(::chown(native(file).constData(), uid_t(-1), gid_t(layout.fileGroup)) == 0);
    if (layout.fileNobody)
        QVERIFY(::chown(native(file).constData(), nobody(), gid_t(-1)) == 0);
    QVERIFY(::chmod(native(d).constData(), mode_t(layout.dirMode)) == 0);
    // A group that is not the owner's own, for the group-writable directory.
    if (layout.dirMode & 070)
        QVERIFY(::chown(native(d).constData(), uid_t(-1), gid_t(100)) == 0);
    if (layout.dirNobody)
        QVERIFY(::chown(native(d).constData(), nobody(), gid_t(-1)) == 0);

    QString path = file;
    if (layout.via == QLatin1String("final")) {
        path = dir->filePath(QStringLiteral("link.cfg"));
        QVERIFY(QFile::link(file, path));
    } else if (!layout.via.isEmpty()) {
        const QString shared = dir->filePath(QStringLiteral("shared"));
        QVERIFY(QDir().mkdir(shared));
        QVERIFY(::chmod(native(shared).constData(), 01777) == 0);
        const QString link = shared + QStringLiteral("/x");
        QVERIFY(QFile::link(d, link));
        // lchown changes the link itself; chown would follow it and change the owner of the
        // directory.
        if (layout.via == QLatin1String("planted"))
            QVERIFY(::lchown(native(link).constData(), nobody(), gid_t(-1)) == 0);
        path = link + QStringLiteral("/f.cfg");
    }
    reason.replace(QLatin1String("%DIR%"), dir->path());

    QByteArray data;
    QString got;
    // An empty reason in the table means that the read has to succeed.
    QCOMPARE(RegularFile::read(path, 100, &data, &got, FileTrust::Rule::User), reason.isEmpty());
    QCOMPARE(got, reason);
    QCOMPARE(data, reason.isEmpty() ? QByteArray("K v\n") : QByteArray());
    // Without the rule the same file is read.
    QVERIFY(RegularFile::read(path, 100, &data, &got));
}

// The name swaps between a hard link to the user's file and a symbolic link to another file,
// as fast as it can: no reading may ever return the other file.
void tst_RegularFile::swappingLink()
{
    const QString good = dir->filePath(QStringLiteral("good"));
    const QString other = dir->filePath(QStringLiteral("other"));
    const QString name = dir->filePath(QStringLiteral("config.cfg"));
    QVERIFY(writeFile(good, "good\n"));
    QVERIFY(writeFile(other, "other\n"));
    // With this mode the rule refuses the file under its own name too. Its text could come back
    // only if the judging and the reading fell on different files.
    QVERIFY(::chmod(native(other).constData(), 0666) == 0);
    // Each new entry is made under a name of its own and then renamed over the shared one. A
    // rename replaces in one step, so the name exists at every moment and a reading meets either
    // one entry or the other.
    const QByteArray hard = native(dir->filePath(QStringLiteral(".h")));
    const QByteArray soft = native(dir->filePath(QStringLiteral(".s")));
    // The names are encoded before the thread starts, and from then on both threads only read
    // them.
    const QByteArray to = native(name);
    const QByteArray goodName = native(good);
    const QByteArray otherName = native(other);
    // The name starts on the other file, so the first readings are refused until the swapper has
    // run once.
    QVERIFY(QFile::link(other, name));
    std::atomic<bool> stop { false };
    std::thread swapper([&] {
        while (!stop) {
            ::link(goodName.constData(), hard.constData());
            ::rename(hard.constData(), to.constData());
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            ::symlink(otherName.constData(), soft.constData());
            ::rename(soft.constData(), to.constData());
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    int taken = 0;
    int wrong = 0;
    // Wrong readings are counted and not checked on the spot: a failing QCOMPARE returns from the
    // function, and leaving while the thread is still joinable would end the whole program.
    for (int i = 0; i < 300; ++i) {
        QByteArray data;
        QString reason;
        if (RegularFile::read(name, 100, &data, &reason, FileTrust::Rule::User)) {
            ++taken;
            if (data != "good\n")
                ++wrong;
        }
        // The reader pauses for 150 microseconds and the swapper for 200, so the readings drift
        // across the moments of the swap.
        std::this_thread::sleep_for(std::chrono::microseconds(150));
    }
    // Stop and join come before the checks, and they also keep the swapper from working on the
    // directory after the test has gone on.
    stop = true;
    swapper.join();
    qInfo("%d of 300 readings taken, all of the user's file", taken);
    QCOMPARE(wrong, 0);
}

// A directory on the way swaps between the user's own and one anybody may write, in which a
// file of the user's holds other text: the file opened must be the one the path leads to
// when it is judged, so no reading returns the other text.
void tst_RegularFile::swappingDirectory()
{
    const QString mine = dir->filePath(QStringLiteral("mine"));
    const QString open = dir->filePath(QStringLiteral("open"));
    QVERIFY(QDir().mkpath(mine));
    QVERIFY(QDir().mkpath(open));
    QVERIFY(::chmod(native(mine).constData(), 0700) == 0);
    QVERIFY(::chmod(native(open).constData(), 0777) == 0);
    QVERIFY(writeFile(mine + QStringLiteral("/config.cfg"), "good\n"));
    // This file is the user's own and not a link, so nothing but the directory around it speaks
    // against it. A check of the file alone would let its text through.
    QVERIFY(writeFile(open + QStringLiteral("/config.cfg"), "other\n"));
    const QString via = dir->filePath(QStringLiteral("via"));
    const QString name = via + QStringLiteral("/config.cfg");
    const QByteArray viaName = native(via);
    const QByteArray next = native(dir->filePath(QStringLiteral(".v")));
    const QByteArray mineName = native(mine);
    const QByteArray openName = native(open);
    // The link has to exist before the thread starts, or the first readings could find no such
    // path.
    QVERIFY(::symlink(mineName.constData(), viaName.constData()) == 0);
    std::atomic<bool> stop { false };
    std::thread swapper([&] {
        while (!stop) {
            // Each round leads the path to the open directory first and then back to the user's
            // own, 100 microseconds apart.
            for (const QByteArray *target : { &openName, &mineName }) {
                ::symlink(target->constData(), next.constData());
                ::rename(next.constData(), viaName.constData());
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
        }
    });
    int taken = 0;
    int wrong = 0;
    // The readings follow each other without a pause, so that many of them overlap a swap of the
    // directory.
    for (int i = 0; i < 2000; ++i) {
        QByteArray data;
        QString reason;
        if (RegularFile::read(name, 100, &data, &reason, FileTrust::Rule::User)) {
            ++taken;
            if (data != "good\n")
                ++wrong;
        }
    }
    stop = true;
    swapper.join();
    qInfo("%d of 2000 readings taken, %d of the other file", taken, wrong);
    QCOMPARE(wrong, 0);
    // Refusing every reading would also give no wrong ones, so at least one has to succeed.
    QVERIFY(taken > 0);
}

// The first column names what lies at the path before the write: nothing, a file, a link to a file
// outside the directory, a FIFO or a directory.
void tst_RegularFile::write_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("dirMode");
    QTest::addColumn<QString>("reason");

    QTest::newRow("new file") << "" << 0700 << QString();
    QTest::newRow("over a file") << "file" << 0700 << QString();
    // Writing through the link would change a file somewhere else; the target's content is
    // compared at the end of write().
    QTest::newRow("over a link: the link replaced, its target untouched")
        << "link" << 0700 << QString();
    // The FIFO is replaced and not opened, as an open for writing would wait for a reader.
    QTest::newRow("over a FIFO") << "fifo" << 0700 << QString();
    QTest::newRow("sticky directory everybody can write") << "" << 01777 << QString();
    // A refused write must leave the old file with its old content.
    QTest::newRow("directory everybody can write")
        << "file" << 0777 << QStringLiteral("in %DIR%/d, a directory others can write");
    QTest::newRow("over a directory") << "dir" << 0700 << QStringLiteral("not a regular file");
}

// Writing replaces the file whole, beside it and by a rename: the result is a regular file
// of the user's alone, a link at the name is replaced, and nothing else is left behind.
void tst_RegularFile::write()
{
    QFETCH(QString, before);
    QFETCH(int, dirMode);
    QFETCH(QString, reason);

    const QString d = dir->filePath(QStringLiteral("d"));
    QVERIFY(QDir().mkdir(d));
    const QString path = d + QStringLiteral("/window.conf");
    const QString target = dir->filePath(QStringLiteral("target"));
    QVERIFY(writeFile(target, "target\n"));
    if (before == QLatin1String("file"))
        QVERIFY(writeFile(path, "old\n"));
    else if (before == QLatin1String("link"))
        QVERIFY(QFile::link(target, path));
    else if (before == QLatin1String("fifo"))
        QVERIFY(::mkfifo(native(path).constData(), 0600) == 0);
    else if (before == QLatin1String("dir"))
        QVERIFY(QDir().mkdir(path));
    // The mode is set after the entry at the path has been made, for the write alone to meet it.
    QVERIFY(::chmod(native(d).constData(), mode_t(dirMode)) == 0);
    reason.replace(QLatin1String("%DIR%"), dir->path());

    QString got;
    QCOMPARE(RegularFile::write(path, "new\n", &got), reason.isEmpty());
    QCOMPARE(got, reason);
    QByteArray data;
    QString why;
    if (reason.isEmpty()) {
        // Reading back under the user rule shows that what write() leaves is accepted by read()
        // with the strict rule, in the sticky directory too.
        QVERIFY2(RegularFile::read(path, 100, &data, &why, FileTrust::Rule::User), qPrintable(why));
        QCOMPARE(data, QByteArray("new\n"));
        struct stat st;
        // lstat looks at the name itself, so a link still in place would show its own mode and not
        // that of its target.
        QVERIFY(::lstat(native(path).constData(), &st) == 0);
        QCOMPARE(int(st.st_mode & 07777), 0600);
    } else if (before == QLatin1String("file")) {
        // Read without the rule, which would refuse the file because of the directory's mode 0777.
        QVERIFY(RegularFile::read(path, 100, &data, &why));
        QCOMPARE(data, QByteArray("old\n"));
    }
    QVERIFY(RegularFile::read(target, 100, &data, &why));
    QCOMPARE(data, QByteArray("target\n"));
    QDir entries(d);
    // Hidden and System bring in names with a leading dot and special files, so a temporary file
    // left beside the result would show up in the list.
    entries.setFilter(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    // The one name is expected after a refusal as well: the old file or directory is still there.
    QCOMPARE(entries.entryList(),
        before.isEmpty() && !reason.isEmpty() ? QStringList()
                                              : QStringList { QStringLiteral("window.conf") });
}

// The rows fix how bytes become text: UTF-8, without carriage returns and without a leading mark.
void tst_RegularFile::decodeText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");

    QTest::newRow("utf-8") << QByteArray("caf\xc3\xa9\n") << QStringLiteral("caf\u00e9\n");
    // A return goes even when no line feed follows it, so b and c end up side by side.
    QTest::newRow("every carriage return dropped") << QByteArray("a\r\nb\rc\r") << "a\nbc";
    QTest::newRow("byte-order mark skipped") << QByteArray("\xef\xbb\xbfk") << "k";
    QTest::newRow("only the leading mark")
        << QByteArray("k\xef\xbb\xbf") << QStringLiteral("k\ufeff");
    // The byte ff occurs nowhere in valid UTF-8. It becomes the replacement character U+FFFD, and
    // the text before it is kept.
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
