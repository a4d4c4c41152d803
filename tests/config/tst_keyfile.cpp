// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "filetrust.h"
#include "keyfile.h"
#include "regularfile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtTest>

#include <grp.h>
#include <memory>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Replaces what the file held. False means that it could not be opened or that fewer bytes were
// taken than given; the file is closed when f goes out of scope, before the caller goes on.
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
    // A final line feed ends the last line and does not start another, so "k1\n" gives one key.
    // simplified() trims the line and makes one space of each inner run of white space, which
    // turns a blank line into an empty key.
    while (!in.atEnd())
        keys.append(in.readLine().simplified());
    return keys;
}

}

// Each test writes a key file and reads it through KeyFile::read() with a path and the number of
// the key wanted. A successful read is checked by key(), count() and blankCount(), a refused one
// by the exact text of reason() and by a count of 0 with no key. The ownership tests change mode,
// group and owner of real files, so some of them skip when the user lacks the right to do that.
class tst_KeyFile : public QObject
{
    Q_OBJECT

public:
    explicit tst_KeyFile(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

private slots:
    // Qt Test calls this before each test function and again before each data row, so files of the
    // same name never meet.
    void init();
    void keys_data();
    void keys();
    void selection_data();
    void selection();
    void lineBound_data();
    void lineBound();
    void refused_data();
    void refused();
    void othersMayWrite_data();
    void othersMayWrite();
    void plantedByAnotherUser();

private:
    // Its destructor removes the directory with all files in it, which happens when init() puts a
    // new one in its place.
    std::unique_ptr<QTemporaryDir> dir;
};

void tst_KeyFile::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
}

// The blanks column counts the keys that are empty after trimming. They are part of the expected
// list as well, because they take up a number.
void tst_KeyFile::keys_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("blanks");

    QTest::newRow("empty file") << QByteArray() << QStringList() << 0;
    QTest::newRow("one line") << QByteArray("k1\n") << QStringList { "k1" } << 0;
    QTest::newRow("no final line feed") << QByteArray("k1\nk2") << QStringList { "k1", "k2" } << 0;
    QTest::newRow("a lone line feed is one empty key")
        << QByteArray("\n") << QStringList { "" } << 1;
    // The two blank lines keep their places, so b has number 3 and not 1. A reader that skipped
    // them would hand out other keys for the same number.
    QTest::newRow("blank lines are keys")
        << QByteArray("a\n\n \t\nb\n") << QStringList { "a", "", "", "b" } << 2;
    QTest::newRow("inner runs of white space")
        << QByteArray("  a   b  \n\tc\t\vd\f\n") << QStringList { "a b", "c d" } << 0;
    QTest::newRow("CRLF") << QByteArray("k1\r\nk2\r\n\r\n") << QStringList { "k1", "k2", "" } << 1;
    QTest::newRow("CRLF without a final line feed")
        << QByteArray("k1\r\nk2") << QStringList { "k1", "k2" } << 0;
    // The carriage return is removed before white space is simplified; otherwise it would count as
    // white space and give "a b".
    QTest::newRow("carriage return inside a line dropped")
        << QByteArray("a\rb\n") << QStringList { "ab" } << 0;
    // The literal is split after the mark because c, a and f are hex digits and would be read as
    // part of the last \x escape. The row of wide spaces is split before its b for the same
    // reason.
    QTest::newRow("utf-8 and a byte-order mark")
        << QByteArray("\xef\xbb\xbf"
                      "caf\xc3\xa9\n")
        << QStringList { QStringLiteral("caf\u00e9") } << 0;
    QTest::newRow("a byte-order mark alone on the first line is blank")
        << QByteArray("\xef\xbb\xbf\nk\n") << QStringList { "", "k" } << 1;
    // Only a mark at the very start of the file is skipped. Later it is the character U+FEFF,
    // which is not white space, so it stays in the key.
    QTest::newRow("a byte-order mark later in the file is a character")
        << QByteArray("k\n\xef\xbb\xbfk\n") << QStringList { "k", QStringLiteral("\ufeffk") } << 0;
    QTest::newRow("wide spaces inside a key are white space for simplified") << QByteArray(
        "a\xe3\x80\x80"
        "b\n") << QStringList { "a b" } << 0;
    QTest::newRow("a line of wide spaces is blank")
        << QByteArray("k\n\xe3\x80\x80\n") << QStringList { "k", "" } << 1;
}

// Every line selected in turn gives what a text stream reads line by line.
void tst_KeyFile::keys()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, expected);
    QFETCH(int, blanks);

    const QString path = dir->filePath(QStringLiteral("node.key"));
    QVERIFY(writeFile(path, content));

    QStringList got;
    // At least one round, so that the empty file is read too: there read() succeeds with a count
    // of 0 and an empty key.
    for (qsizetype i = 0; i < qMax<qsizetype>(expected.size(), 1); ++i) {
        // A new object for each number, so no state of an earlier reading can help a later one.
        KeyFile keys;
        QVERIFY(keys.read(path, i));
        QVERIFY(keys.reason().isEmpty());
        QCOMPARE(keys.count(), expected.size());
        QCOMPARE(keys.blankCount(), blanks);
        if (keys.count() > 0)
            got.append(keys.key());
        else
            QVERIFY(keys.key().isEmpty());
    }
    QCOMPARE(got, expected);
    // Ties the table to the plain text stream as well: both ways of reading must give the same
    // list.
    QCOMPARE(got, streamKeys(path));
}

// The number is taken modulo the count of keys, here 3, and the result is never negative. For -4
// the C++ remainder is -1, and adding 3 gives 2, so k2; 1000001 is 3 * 333333 + 2, again k2.
void tst_KeyFile::selection_data()
{
    QTest::addColumn<qint64>("select");
    QTest::addColumn<QString>("key");

    QTest::newRow("0") << qint64(0) << "k0";
    QTest::newRow("2") << qint64(2) << "k2";
    QTest::newRow("3 wraps to 0") << qint64(3) << "k0";
    QTest::newRow("1000001 is 2 mod 3") << qint64(1000001) << "k2";
    QTest::newRow("-1 is the last") << qint64(-1) << "k2";
    QTest::newRow("-4 is 2 mod 3") << qint64(-4) << "k2";
    // 2147483647 is 3 * 715827882 + 1, so k1.
    QTest::newRow("2^31 - 1") << qint64(0x7fffffff) << "k1";
}

void tst_KeyFile::selection()
{
    QFETCH(qint64, select);
    QFETCH(QString, key);

    const QString path = dir->filePath(QStringLiteral("node.key"));
    QVERIFY(writeFile(path, "k0\nk1\nk2\n"));
    KeyFile keys;
    QVERIFY(keys.read(path, select));
    QCOMPARE(keys.count(), 3);
    QCOMPARE(keys.key(), key);
}

void tst_KeyFile::lineBound_data()
{
    QTest::addColumn<int>("lineBytes");
    QTest::addColumn<QString>("reason");

    QTest::newRow("1 MiB") << int(KeyFile::maxKeyBytes) << QString();
    QTest::newRow("1 MiB and one byte")
        << int(KeyFile::maxKeyBytes) + 1 << "line 2 is longer than 1048576 bytes";
    // The other lines and the line feed of this one add 7 bytes, so the file has 16777215, one
    // below the bound for a whole file. The refusal must therefore come from the bound for a line.
    QTest::newRow("16 MiB less the other lines")
        << int(RegularFile::defaultMaxBytes) - 8 << "line 2 is longer than 1048576 bytes";
}

// The key file of one 16 MiB line: refused with its reason, not sent.
void tst_KeyFile::lineBound()
{
    QFETCH(int, lineBytes);
    QFETCH(QString, reason);

    const QString path = dir->filePath(QStringLiteral("node.key"));
    QByteArray content = "k0\n" + QByteArray(lineBytes, 'k') + "\n" + "k2\n";
    QVERIFY(writeFile(path, content.left(RegularFile::defaultMaxBytes)));
    content.clear();
    KeyFile keys;
    QCOMPARE(keys.read(path, 1), reason.isEmpty());
    QCOMPARE(keys.reason(), reason);
    if (reason.isEmpty()) {
        QCOMPARE(keys.count(), 3);
        QCOMPARE(keys.key().size(), lineBytes);
    } else {
        // Key k0 before the long line was fine, yet a refused file leaves no keys at all.
        QCOMPARE(keys.count(), 0);
        QVERIFY(keys.key().isEmpty());
    }
}

// A path that starts with a slash is used as it stands, any other is taken inside the test's own
// directory, so "." is that directory itself.
void tst_KeyFile::refused_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("reason");

    QTest::newRow("missing") << "missing.key"
                             << "No such file or directory";
    QTest::newRow("directory") << "."
                               << "not a regular file";
    // The device never reaches an end, so it has to be refused by its type before anything tries
    // to read it whole.
    QTest::newRow("device") << "/dev/zero"
                            << "not a regular file";
    QTest::newRow("too large") << "huge.key"
                               << "larger than 16777216 bytes";
}

void tst_KeyFile::refused()
{
    QFETCH(QString, path);
    QFETCH(QString, reason);

    if (!path.startsWith(QLatin1Char('/')))
        path = dir->filePath(path);
    if (path.endsWith(QLatin1String("huge.key"))) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Only the length is set, one byte over 16777216; no content has to be written.
        QVERIFY(f.resize(16 * 1024 * 1024 + 1));
    }

    KeyFile keys;
    QVERIFY(!keys.read(path, 0));
    QCOMPARE(keys.reason(), reason);
    QCOMPARE(keys.count(), 0);
    QVERIFY(keys.key().isEmpty());
}

void tst_KeyFile::othersMayWrite_data()
{
    QTest::addColumn<int>("mode");
    // The group the file is given: empty for the one it gets, "(own)" for the owner's
    // private group, else a group by name.
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("reason");

    // The reasons name the owner, so the expected text is built for whichever user runs the test.
    const QString me = FileTrust::userName(::geteuid());
    QTest::newRow("0600") << 0600 << QString() << QString();
    QTest::newRow("0644") << 0644 << QString() << QString();
    QTest::newRow("0666") << 0666 << QString()
                          << QStringLiteral("owned by %1, writable by others (mode 0666)").arg(me);
    QTest::newRow("0602") << 0602 << QString()
                          << QStringLiteral("owned by %1, writable by others (mode 0602)").arg(me);
    // Group write is accepted here because nobody but the owner is in the group. The same mode
    // with a shared group is refused in the next row.
    QTest::newRow("0660, the owner's private group") << 0660 << "(own)" << QString();
    QTest::newRow("0660, a group shared with other users")
        << 0660 << "users" << QStringLiteral("owned by %1, writable by others (mode 0660)").arg(me);
}

void tst_KeyFile::othersMayWrite()
{
    QFETCH(int, mode);
    QFETCH(QString, group);
    QFETCH(QString, reason);

    const QString path = dir->filePath(QStringLiteral("node.key"));
    QVERIFY(writeFile(path, "k0\n"));
    if (!group.isEmpty()) {
        const struct passwd *pw = ::getpwuid(::geteuid());
        const QByteArray name = group == QLatin1String("(own)") ? QByteArray(pw ? pw->pw_name : "")
                                                                : group.toLocal8Bit();
        const struct group *gr = ::getgrnam(name.constData());
        if (!gr)
            QSKIP("no such group");
        // A private group: the owner's primary group, named after it, no other member.
        bool othersIn = false;
        // gr_mem is a list of names that ends with a null pointer. The owner's own name in it does
        // no harm; any other makes the group a shared one.
        for (char **member = gr->gr_mem; member && *member; ++member)
            othersIn = othersIn || name != *member;
        if (group == QLatin1String("(own)") && (pw->pw_gid != gr->gr_gid || othersIn))
            QSKIP("the user has no private group");
        // uid_t(-1) leaves the owner as it is and changes only the group.
        if (::chown(QFile::encodeName(path).constData(), uid_t(-1), gr->gr_gid) != 0)
            QSKIP("needs root, or membership of the group, to give the file to it");
    }
    // Set explicitly, because the umask may have taken bits such as group or other write away when
    // the file was created.
    QVERIFY(::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0);
    KeyFile keys;
    QCOMPARE(keys.read(path, 0), reason.isEmpty());
    QCOMPARE(keys.reason(), reason);
    // A refused read leaves the key empty even though the file holds one.
    QCOMPARE(keys.key(), reason.isEmpty() ? QStringLiteral("k0") : QString());
}

// A key file that another user put into a directory everybody can write (as /tmp).
void tst_KeyFile::plantedByAnotherUser()
{
    if (::geteuid() != 0)
        QSKIP("needs root to give a file to another user");
    const struct passwd *other = ::getpwnam("nobody");
    if (!other)
        QSKIP("no user nobody");

    const QString shared = dir->filePath(QStringLiteral("shared"));
    QVERIFY(QDir().mkdir(shared));
    // The sticky bit lets everybody create files here but remove or rename only their own, as in
    // /tmp.
    QVERIFY(::chmod(QFile::encodeName(shared).constData(), 01777) == 0);
    const QString path = shared + QStringLiteral("/node.key");
    QVERIFY(writeFile(path, "k0\n"));
    QVERIFY(::chown(QFile::encodeName(path).constData(), other->pw_uid, other->pw_gid) == 0);

    KeyFile keys;
    QVERIFY(!keys.read(path, 0));
    QCOMPARE(keys.reason(), QStringLiteral("owned by nobody, not by you or root"));

    // Nor where only its reader can write: another user's key is never used.
    QVERIFY(::chmod(QFile::encodeName(shared).constData(), 0755) == 0);
    // The directory no longer lets others write, so the owner of the file alone is the reason to
    // refuse.
    QVERIFY(!keys.read(path, 0));

    // Root's own file in the shared directory is trusted.
    QVERIFY(::chmod(QFile::encodeName(shared).constData(), 01777) == 0);
    QVERIFY(::chown(QFile::encodeName(path).constData(), 0, 0) == 0);
    // The object that refused twice is used again: a refusal does not stop a later read from
    // succeeding.
    QVERIFY(keys.read(path, 0));
}

QTEST_GUILESS_MAIN(tst_KeyFile)
#include "tst_keyfile.moc"
