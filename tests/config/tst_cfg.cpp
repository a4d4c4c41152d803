// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "argv.h"
#include "cfg.h"
#include "hosttag.h"
#include "logcapture.h"
#include "netnstest.h"
#include "regularfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One line per upper-cased key: "KEY=value [rest|rest]", in the order keys were first seen.
QStringList dump(const Cfg &c)
{
    QStringList out;
    // upKeys has each key once, so a key stored several times gives one line with all its rests:
    // "K a" and then "K b" become "K=b [ a| b]". The blank before a and b is part of the rest,
    // which for a file line starts right after the key.
    for (const QString &up : c.upKeys)
        out.append(QStringLiteral("%1=%2 [%3]")
                       .arg(up, c.value(up, QStringLiteral("<none>")),
                           c.values(up).join(QLatin1Char('|'))));
    return out;
}

// The Argv ends with this function while the tests go on asking c, so nothing Cfg keeps may point
// into argv.
void parse(Cfg &c, const QStringList &args)
{
    Argv a(args);
    c.parseArgs(a.argc(), a.argv());
}

// Makes missing parent directories, so a row may name "sub/main.cfg". Relative paths land in the
// directory init() has switched to. A short write counts as a failure.
bool writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}

// The path is the one written in the INCLUDE line, not the canonical one: a loop through
// "./main.cfg" is reported under that spelling.
QString loopLine(const QString &path)
{
    return QStringLiteral("Config: INCLUDE loop, file skipped : \"%1\"").arg(path);
}
// The two blanks before the quoted name belong to the text; log lines are compared exactly.
QString cannotOpen(const QString &path)
{
    return QStringLiteral("Config: Can't open config file :  \"%1\"").arg(path);
}

}

// Checks how Cfg stores options and file lines, what it logs, and where it stops reading. Qt Test
// calls each private slot on its own, once per row when a function with the same name and _data
// supplies rows, and wraps each such call in init() and cleanup(). Rows therefore share no files:
// each starts in an empty working directory and writes what it needs. Most tests build the files
// first, then start a LogCapture, then read, so that the captured lines are those of the reading
// alone.
class tst_Cfg : public QObject
{
    Q_OBJECT

public:
    explicit tst_Cfg(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

private slots:
    void init();
    void cleanup();

    void parseArgs_data();
    void parseArgs();
    void readFile_data();
    void readFile();
    void optionsComeFirst();
    void loopThroughLink();
    void includeDepth_data();
    void includeDepth();
    void changeLine_data();
    void changeLine();
    void badInput_data();
    void badInput();
    void skippedFile_data();
    void skippedFile();
    void binaryFile();
    void hugeLine();
    void manyKeys();

    void fileBudget_data();
    void fileBudget();
    void entryBound();
    void changeLinesBounded();
    void origins();
    void warnings_data();
    void warnings();
    void fileRecords();
    void plantedFile_data();
    void plantedFile();

    void openReadsHostFile();
    void openWithoutMainFile();
    void openWithoutHostFile();

private:
    // Owned by the test object between init() and cleanup(). It is a pointer because each row
    // needs a new directory while the test object lives through all rows.
    QTemporaryDir *dir = nullptr;
    QString previousDir;
};

// Relative INCLUDE names are taken from the working directory: every test runs in a fresh one.
void tst_Cfg::init()
{
    dir = new QTemporaryDir;
    QVERIFY(dir->isValid());
    // Taken before the switch, since cleanup() has to lead back to it.
    previousDir = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir->path()));
}

void tst_Cfg::cleanup()
{
    // The directory is left before it is deleted; otherwise the process would stand in a removed
    // directory and relative paths would fail.
    QDir::setCurrent(previousDir);
    delete dir;
    dir = nullptr;
}

void tst_Cfg::parseArgs_data()
{
    // args includes the program name. keys is the list of spellings in the order given, dump the
    // view by upper-cased key.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QStringList>("dump");

    // A word with no option before it belongs to no key, so nothing is stored.
    QTest::newRow("no options") << QStringList { "/usr/bin/tesvar", "word" } << QStringList()
                                << QStringList();
    // The value is the first word after the option, the rest is all words up to the next option
    // joined by one blank: "-c a.cfg more" gives the value "a.cfg" and the rest "a.cfg more".
    QTest::newRow("value and rest")
        << QStringList { "tesvar", "-c", "a.cfg", "more", "-x" } << QStringList { "-c", "-x" }
        << QStringList { "-C=a.cfg [a.cfg more]", "-X= []" };
    QTest::newRow("words before the first option are skipped") << QStringList { "tesvar", "a", "b",
        "-k", "v" } << QStringList { "-k" } << QStringList { "-K=v [v]" };
    QTest::newRow("option last") << QStringList { "tesvar", "-c" } << QStringList { "-c" }
                                 << QStringList { "-C= []" };
    QTest::newRow("option after option")
        << QStringList { "tesvar", "-e", "-j" } << QStringList { "-e", "-j" }
        << QStringList { "-E= []", "-J= []" };
    // "-5" plays both parts. It directly follows -n, so it becomes that option's value, and it is
    // stored as an option itself, which takes the words a and b. The rest of -n stays empty
    // because an option has already begun.
    QTest::newRow("negative number is a value and an option") << QStringList { "tesvar", "-n", "-5",
        "a", "b" } << QStringList { "-n", "-5" } << QStringList { "-N=-5 []", "-5=a [a b]" };
    QTest::newRow("negative fraction")
        << QStringList { "tesvar", "-r", "-.5" } << QStringList { "-r", "-.5" }
        << QStringList { "-R=-.5 []", "-.5= []" };
    // U+0663 is the Arabic-Indic digit three. A dash and such a digit count as a negative number,
    // just as "-5" does, so the test for a digit must not be narrowed to 0 to 9.
    QTest::newRow("any Unicode digit")
        << QStringList { "tesvar", "-n", QString::fromUtf8("-\u0663") }
        << QStringList { "-n", QString::fromUtf8("-\u0663") }
        << QStringList { QString::fromUtf8("-N=-\u0663 []"), QString::fromUtf8("-\u0663= []") };
    // No digit follows the dash, so it is not taken as the value of -a, unlike "-5" above.
    QTest::newRow("lone dash is an option") << QStringList { "tesvar", "-a", "-",
        "b" } << QStringList { "-a", "-" } << QStringList { "-A= []", "-=b [b]" };
    QTest::newRow("UTF-8 arguments")
        << QStringList { "tesvar", "-site", QString::fromUtf8("Zürich") } << QStringList { "-site" }
        << QStringList { QString::fromUtf8("-SITE=Zürich [Zürich]") };
    // -C and -c are one key with two values, and the later one is the value in force. keys still
    // lists both spellings.
    QTest::newRow("repeated option, last value wins") << QStringList { "tesvar", "-C", "a", "-c",
        "b" } << QStringList { "-C", "-c" } << QStringList { "-C=b [a|b]" };
}

void tst_Cfg::parseArgs()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, keys);
    QFETCH(QStringList, dump);

    LogCapture capture;
    Cfg c;
    parse(c, args);
    QCOMPARE(c.keys, keys);
    // The fetched variable dump hides the function of the same name, hence the leading colons.
    QCOMPARE(::dump(c), dump);
    QCOMPARE(capture.lines(), QStringList());
}

void tst_Cfg::readFile_data()
{
    // files: name, content, name, content, ...; the first is the one read.
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QStringList>("dump");
    QTest::addColumn<QStringList>("log");

    const QStringList none;
    // Both rests are kept in reading order while value() gives the last. No change is logged,
    // because a plain readFile() is quiet.
    QTest::newRow("same key twice") << QStringList { "main.cfg", "K a\nK b\n" }
                                    << QStringList { "K" } << QStringList { "K=b [ a| b]" } << none;
    // Trailing blanks are not trimmed from the rest, yet they make no value: L has an empty value
    // and a rest of three blanks.
    QTest::newRow("key alone") << QStringList { "main.cfg", "K\nL   \n" }
                               << QStringList { "K", "L" } << QStringList { "K= []", "L= [   ]" }
                               << none;
    // The comment is cut off at "#", but the blank in front of it stays in the rest: "K v # c"
    // gives the value "v" and the rest " v ".
    QTest::newRow("comments and blank lines")
        << QStringList { "main.cfg", "# only\n   \n\t# c\nK v # c\n\n" } << QStringList { "K" }
        << QStringList { "K=v [ v ]" } << none;
    // U+3000 separates nothing here. "K", that space and "v" together form one key without a
    // value, and the upper-cased form turns the v into V.
    QTest::newRow("a wide Unicode space is a key, not a blank line")
        << QStringList { "main.cfg", "\u3000\nK\u3000v\n" } << QStringList { "\u3000", "K\u3000v" }
        << QStringList { "\u3000= []", "K\u3000V= []" } << none;
    QTest::newRow("CRLF line ends")
        << QStringList { "main.cfg", "K v\r\nL w\r\n" } << QStringList { "K", "L" }
        << QStringList { "K=v [ v]", "L=w [ w]" } << none;
    QTest::newRow("further items stay in the rest")
        << QStringList { "main.cfg", "CH \"Chan 1\" ch1 0 1\n" } << QStringList { "CH" }
        << QStringList { "CH=Chan 1 [ \"Chan 1\" ch1 0 1]" } << none;
    // The first "#" lies inside double quotes and is kept; the second one, outside them, begins
    // the comment.
    QTest::newRow("hash inside quotes")
        << QStringList { "main.cfg", "K \"a#b\" c # d\n" } << QStringList { "K" }
        << QStringList { "K=a#b [ \"a#b\" c ]" } << none;
    // The apostrophe keeps the later "#" from starting a comment, so " #x" stays in the rest,
    // while the value still ends at the blank.
    QTest::newRow("hash after an apostrophe")
        << QStringList { "main.cfg", "K O'Brien #x\n" } << QStringList { "K" }
        << QStringList { "K=O'Brien [ O'Brien #x]" } << none;
    // A quoted key ends at its closing quote, with or without a blank after it. In the second line
    // the w follows directly, so its rest has no leading blank.
    QTest::newRow("quoted keys") << QStringList { "main.cfg", "\"my key\" v\n\"k\"w\n" }
                                 << QStringList { "my key", "k" }
                                 << QStringList { "MY KEY=v [ v]", "K=w [w]" } << none;
    QTest::newRow("keys compared without case")
        << QStringList { "main.cfg", "Lang a\nLANG b\nlang B\n" }
        << QStringList { "Lang", "LANG", "lang" } << QStringList { "LANG=B [ a| b| B]" } << none;
    QTest::newRow("comment block hides INCLUDE, closing line stored")
        << QStringList { "main.cfg", "A 1\n%COMMENT 1\nB 2\nINCLUDE inc.cfg\n%comment 0\nC 3\n",
               "inc.cfg", "I 1\n" }
        << QStringList { "A", "%comment", "C" }
        << QStringList { "A=1 [ 1]", "%COMMENT=0 [ 0]", "C=3 [ 3]" } << none;
    // A block ends at the next %COMMENT whose value is not 1; it need not be 0.
    QTest::newRow("block closed by a value that is no number")
        << QStringList { "main.cfg", "%COMMENT 1\nB 2\n%COMMENT x\nC 3\n" }
        << QStringList { "%COMMENT", "C" } << QStringList { "%COMMENT=x [ x]", "C=3 [ 3]" } << none;
    QTest::newRow("comment value other than 1 opens no block")
        << QStringList { "main.cfg", "%COMMENT 2\nB 1\n" } << QStringList { "%COMMENT", "B" }
        << QStringList { "%COMMENT=2 [ 2]", "B=1 [ 1]" } << none;
    // Whether a block is open is known per file: the one begun in inc.cfg hides H but not the line
    // B 2 that follows the INCLUDE in main.cfg.
    QTest::newRow("block left open ends with its file")
        << QStringList { "main.cfg", "INCLUDE inc.cfg\nB 2\n", "inc.cfg", "I 1\n%COMMENT 1\nH 1\n" }
        << QStringList { "I", "B" } << QStringList { "I=1 [ 1]", "B=2 [ 2]" } << none;
    // The rests in the order 1, 2, 3 show that the included lines are stored between those before
    // and after the INCLUDE, so a later line of the including file still overrides them.
    QTest::newRow("INCLUDE read in place")
        << QStringList { "main.cfg", "A 1\nINCLUDE inc.cfg\nA 3\n", "inc.cfg", "A 2\n" }
        << QStringList { "A" } << QStringList { "A=3 [ 1| 2| 3]" } << none;
    QTest::newRow("INCLUDE in any case, rest ignored")
        << QStringList { "main.cfg", "include inc.cfg other words\n", "inc.cfg", "I 1\n" }
        << QStringList { "I" } << QStringList { "I=1 [ 1]" } << none;
    // Two files are named inc.cfg. The one in the working directory is read, not the one beside
    // the including file.
    QTest::newRow("INCLUDE relative to the working directory")
        << QStringList { "sub/main.cfg", "INCLUDE inc.cfg\n", "inc.cfg", "WHERE cwd\n",
               "sub/inc.cfg", "WHERE sub\n" }
        << QStringList { "WHERE" } << QStringList { "WHERE=cwd [ cwd]" } << none;
    QTest::newRow("missing included file")
        << QStringList { "main.cfg", "INCLUDE nope.cfg\nB 1\n" } << QStringList { "B" }
        << QStringList { "B=1 [ 1]" } << QStringList { cannotOpen("nope.cfg") };
    // Only a file still being read makes a loop. The first reading of inc.cfg is over when the
    // second begins, so its line is stored twice.
    QTest::newRow("same file included twice")
        << QStringList { "main.cfg", "INCLUDE inc.cfg\nINCLUDE inc.cfg\n", "inc.cfg", "I 1\n" }
        << QStringList { "I" } << QStringList { "I=1 [ 1| 1]" } << none;
    QTest::newRow("file including itself")
        << QStringList { "main.cfg", "A 1\nINCLUDE main.cfg\nB 2\n" } << QStringList { "A", "B" }
        << QStringList { "A=1 [ 1]", "B=2 [ 2]" } << QStringList { loopLine("main.cfg") };
    QTest::newRow("cycle through another file, other spelling")
        << QStringList { "main.cfg", "A 1\nINCLUDE b.cfg\nA 3\n", "b.cfg",
               "B 1\nINCLUDE ./main.cfg\nB 2\n" }
        << QStringList { "A", "B" } << QStringList { "A=3 [ 1| 3]", "B=2 [ 1| 2]" }
        << QStringList { loopLine("./main.cfg") };
    // Quotes without a partner do not stop the reading. An opening quote alone is dropped and the
    // value runs to the end of the line, blank included; a closing quote alone stays in the value.
    // The outer quotes and the backslashes are part of the logged text.
    QTest::newRow("unbalanced quotes")
        << QStringList { "main.cfg", "K \"open value\nL v\"\n" } << QStringList { "K", "L" }
        << QStringList { "K=open value [ \"open value]", "L=v\" [ v\"]" }
        << QStringList {
               "\"In a line [ \\\"open value] item is started from quote but not ended by quote\"",
               "\"In a line [ v\\\"] item is started from not quote but ended by quote\""
           };
}

void tst_Cfg::readFile()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, keys);
    QFETCH(QStringList, dump);
    QFETCH(QStringList, log);

    // The list holds pairs of name and content, hence steps of two; the bound keeps i + 1 inside
    // the list.
    for (qsizetype i = 0; i + 1 < files.size(); i += 2)
        QVERIFY(writeFile(files.at(i), files.at(i + 1).toUtf8()));

    LogCapture capture;
    Cfg c;
    QVERIFY(c.readFile(files.first()));
    QCOMPARE(c.keys, keys);
    QCOMPARE(::dump(c), dump);
    QCOMPARE(capture.lines(), log);
    // A plain readFile() leaves Cfg quiet, which is why the rows with repeated keys expect no
    // change lines.
    QVERIFY(c.quiet);
}

// Options are stored before any line; a line overrides them and its rest follows theirs.
void tst_Cfg::optionsComeFirst()
{
    // The line "-K file" has the same key as the option -k given below, while -j appears in the
    // file alone: a key that starts with a dash is as good in a file as on the command line.
    QVERIFY(writeFile(QStringLiteral("main.cfg"), "-K file\n-j\n"));
    Cfg c;
    parse(c, { "tesvar", "-k", "opt", "words" });
    QVERIFY(c.readFile(QStringLiteral("main.cfg")));
    QCOMPARE(c.keys, (QStringList { "-k", "-K", "-j" }));
    QCOMPARE(c.value(QStringLiteral("-k"), QString()), QStringLiteral("file"));
    // The rest of an option has no leading blank, as its words are joined, whereas the rest of a
    // line keeps the blank after the key.
    QCOMPARE(c.values(QStringLiteral("-K")), (QStringList { "opt words", " file" }));
    QCOMPARE(c.value(QStringLiteral("absent"), QStringLiteral("def")), QStringLiteral("def"));
    QCOMPARE(c.values(QStringLiteral("absent")), QStringList());
}

// Files are told apart by their canonical path: another name for a file being read is a loop.
void tst_Cfg::loopThroughLink()
{
    QVERIFY(writeFile(QStringLiteral("main.cfg"), "A 1\nINCLUDE alias.cfg\nB 2\n"));
    // A symbolic link, so main.cfg and alias.cfg differ as names and are the same canonical path.
    QVERIFY(QFile::link(QStringLiteral("main.cfg"), QStringLiteral("alias.cfg")));

    LogCapture capture;
    Cfg c;
    QVERIFY(c.readFile(QStringLiteral("main.cfg")));
    QCOMPARE(::dump(c), (QStringList { "A=1 [ 1]", "B=2 [ 2]" }));
    QCOMPARE(capture.lines(), QStringList { loopLine("alias.cfg") });
}

void tst_Cfg::includeDepth_data()
{
    QTest::addColumn<int>("files");
    QTest::addColumn<int>("read");
    QTest::addColumn<QStringList>("log");

    QTest::newRow("10 levels") << 10 << 10 << QStringList();
    QTest::newRow("32 levels") << 32 << 32 << QStringList();
    // The first file counts as a level. Of l0 to l31 all 32 are read; l32 would be level 33 and is
    // skipped with one line, and the files above it are still read to their end.
    QTest::newRow("33 levels") << 33 << 32
                               << QStringList {
                                      "Config: INCLUDE nested too deep, file skipped : \"l32.cfg\""
                                  };
}

// A chain l0 -> l1 -> ... of distinct files; each stores its own key.
void tst_Cfg::includeDepth()
{
    QFETCH(int, files);
    QFETCH(int, read);
    QFETCH(QStringList, log);

    for (int i = 0; i < files; ++i) {
        QByteArray content = "L" + QByteArray::number(i) + " x\n";
        // The last file includes nothing, so the chain ends by itself and a chain within the limit
        // logs nothing.
        if (i + 1 < files)
            content += "INCLUDE l" + QByteArray::number(i + 1) + ".cfg\n";
        QVERIFY(writeFile(QStringLiteral("l%1.cfg").arg(i), content));
    }

    LogCapture capture;
    Cfg c;
    QVERIFY(c.readFile(QStringLiteral("l0.cfg")));
    // Each file stores one key of its own, so the number of keys is the number of files read.
    QCOMPARE(c.upKeys.size(), read);
    QCOMPARE(capture.lines(), log);
}

void tst_Cfg::changeLine_data()
{
    // Each row sets firstKey to oldValue and then secondKey to newValue; log is what the second
    // call alone may print.
    QTest::addColumn<QString>("firstKey");
    QTest::addColumn<QString>("secondKey");
    QTest::addColumn<bool>("quiet");
    QTest::addColumn<QString>("oldValue");
    QTest::addColumn<QString>("newValue");
    QTest::addColumn<QStringList>("log");

    QTest::newRow("quiet") << "K"
                           << "K" << true << "a"
                           << "b" << QStringList();
    QTest::newRow("changed") << "K"
                             << "K" << false << "a"
                             << "b" << QStringList { "Cfg:: \"K\" : \"a\" => \"b\"" };
    QTest::newRow("same value") << "K"
                                << "K" << false << "a"
                                << "a" << QStringList();
    // Old and new spelling are the same key, and the line names it in upper case.
    QTest::newRow("key upper-cased") << "lang"
                                     << "Lang" << false << "a"
                                     << "b" << QStringList { "Cfg:: \"LANG\" : \"a\" => \"b\"" };
    QTest::newRow("value cleared, quote escaped")
        << "K"
        << "K" << false << "a\"b"
        << "" << QStringList { "Cfg:: \"K\" : \"a\\\"b\" => \"\"" };
    QTest::newRow("value differs in case") << "K"
                                           << "K" << false << "x"
                                           << "X" << QStringList { "Cfg:: \"K\" : \"x\" => \"X\"" };
    // A key set for the first time has no old value to differ from, so there is nothing to log
    // even when not quiet.
    QTest::newRow("new key") << "K"
                             << "OTHER" << false << "a"
                             << "b" << QStringList();
}

void tst_Cfg::changeLine()
{
    QFETCH(QString, firstKey);
    QFETCH(QString, secondKey);
    QFETCH(bool, quiet);
    QFETCH(QString, oldValue);
    QFETCH(QString, newValue);
    QFETCH(QStringList, log);

    Cfg c;
    c.setValue(firstKey, oldValue, QString());
    c.quiet = quiet;
    // Started after the first setValue(), so that only the second one is captured.
    LogCapture capture;
    c.setValue(secondKey, newValue, QString());
    QCOMPARE(capture.lines(), log);
    QCOMPARE(c.value(secondKey, QStringLiteral("<none>")), newValue);
}

void tst_Cfg::badInput_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("unreadable");

    QTest::newRow("missing file") << "missing.cfg" << false;
    QTest::newRow("empty name") << "" << false;
    QTest::newRow("unreadable file") << "locked.cfg" << true;
}

void tst_Cfg::badInput()
{
    QFETCH(QString, path);
    QFETCH(bool, unreadable);

    if (unreadable) {
        // Root can open a file whatever its permission bits say, so this row would find the file
        // readable.
        if (geteuid() == 0)
            QSKIP("permissions do not stop root");
        QVERIFY(writeFile(path, "K v\n"));
        // Takes away all permission bits, the owner's included, as the test runs as the file's
        // owner.
        QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions()));
    }

    LogCapture capture;
    Cfg c;
    QVERIFY(!c.readFile(path));
    QCOMPARE(capture.lines(), QStringList { cannotOpen(path) });
    // A reading that fails at its first file must leave nothing stored.
    QVERIFY(c.upKeys.isEmpty());
}

void tst_Cfg::skippedFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");

    const QString notRegular = QStringLiteral("not a regular file");
    QTest::newRow("/dev/zero") << "/dev/zero" << notRegular;
    QTest::newRow("/dev/urandom") << "/dev/urandom" << notRegular;
    QTest::newRow("FIFO") << "fifo" << notRegular;
    QTest::newRow("directory") << "adir" << notRegular;
    // 1 GB is 2 to the power of 30, or 1,073,741,824 bytes, which is 64 times the limit of
    // 16,777,216. Being sparse, the file takes up next to no disk space.
    QTest::newRow("1 GB sparse file") << "sparse.cfg"
                                      << "larger than 16777216 bytes";
}

// Neither as an INCLUDE nor as the file read may these block or be read: one line each, and
// reading goes on.
void tst_Cfg::skippedFile()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);

    const QString path = kind;
    if (kind == QLatin1String("fifo")) {
        // Nobody ever opens this FIFO for writing, so an ordinary blocking open for reading would
        // never return.
        QVERIFY(::mkfifo("fifo", 0600) == 0);
    } else if (kind == QLatin1String("adir")) {
        QVERIFY(QDir().mkdir(path));
    } else if (kind == QLatin1String("sparse.cfg")) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Sets the length without writing data, so the file reads as zeros.
        QVERIFY(f.resize(qint64(1) << 30));
    }
    // The lines around the INCLUDE show that reading goes on after the skipped file. For the two
    // devices nothing had to be created first.
    QVERIFY(writeFile(QStringLiteral("main.cfg"), "A 1\nINCLUDE \"" + path.toUtf8() + "\"\nB 2\n"));
    const QString skipped
        = QStringLiteral("Config: config file skipped : \"%1\" (%2)").arg(path, reason);

    QElapsedTimer timer;
    timer.start();
    LogCapture capture;
    Cfg c;
    QVERIFY(c.readFile(QStringLiteral("main.cfg")));
    QCOMPARE(::dump(c), (QStringList { "A=1 [ 1]", "B=2 [ 2]" }));
    QCOMPARE(capture.lines(), QStringList { skipped });

    capture.clear();
    // The same path now as the first file. There the skip makes readFile() false, while as an
    // INCLUDE it left the result of main.cfg true.
    Cfg direct;
    QVERIFY(!direct.readFile(path));
    QCOMPARE(capture.lines(), QStringList { skipped });
    QVERIFY(direct.upKeys.isEmpty());
    // Covers both readings. A build that blocks on the FIFO hangs instead, and one that reads the
    // devices or the large file runs past the bound.
    QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));
}

// Garbage with NULs, stray quotes and invalid UTF-8 is read without harm; good lines still count.
void tst_Cfg::binaryFile()
{
    QByteArray garbage(64 * 1024, Qt::Uninitialized);
    // The fixed seed gives the same bytes in each run, so a failure can be repeated.
    QRandomGenerator gen(42);
    for (char &b : garbage)
        b = char(gen.bounded(256));
    // The line feed in front puts "K v" on a line of its own, whatever the garbage ends with. As
    // the last line it also wins over a K that the garbage might contain.
    QVERIFY(writeFile(QStringLiteral("bin.cfg"), garbage + "\nK v\n"));

    // Keeps the messages about unbalanced quotes in the garbage off the test output; they are not
    // compared.
    LogCapture capture;
    Cfg c;
    QVERIFY(c.readFile(QStringLiteral("bin.cfg")));
    QCOMPARE(c.value(QStringLiteral("K"), QString()), QStringLiteral("v"));
}

// One line as long as a file may be: the file is exactly at the reader's bound.
void tst_Cfg::hugeLine()
{
    const QByteArray head = "K ";
    const QByteArray tail = " tail\nL 1\n";
    // head is 2 bytes and tail 10, so big is the limit less 12 and the whole file has exactly the
    // size still accepted. One more byte would get it skipped. The second line in tail proves that
    // the reader goes on after the long one.
    const QByteArray big(RegularFile::defaultMaxBytes - head.size() - tail.size(), 'x');
    QVERIFY(writeFile(QStringLiteral("big.cfg"), head + big + tail));

    QElapsedTimer timer;
    timer.start();
    Cfg c;
    QVERIFY(c.readFile(QStringLiteral("big.cfg")));
    QCOMPARE(c.value(QStringLiteral("K"), QString()).size(), big.size());
    QCOMPARE(c.value(QStringLiteral("L"), QString()), QStringLiteral("1"));
    // AddressSanitizer maps and faults every large allocation afresh; the bound is for
    // ordinary builds.
#ifndef __SANITIZE_ADDRESS__
    QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
#endif
}

// Each new key must not cost a walk over every key stored before it; as many entries as one
// reading keeps are all kept.
void tst_Cfg::manyKeys()
{
    // One less than the limit leaves room for the extra line after the loop: 99,999 keys, Key0 to
    // Key99998, and then "key0 again" make exactly 100,000 entries.
    constexpr int count = Cfg::maxEntriesPerOpen - 1;
    QByteArray content;
    for (int i = 0; i < count; ++i)
        content += "Key" + QByteArray::number(i) + " v" + QByteArray::number(i) + "\n";
    // Differs from Key0 in case alone, so it adds a spelling to keys but no new entry to upKeys.
    content += "key0 again\n";
    QVERIFY(writeFile(QStringLiteral("keys.cfg"), content));

    QElapsedTimer timer;
    timer.start();
    Cfg c;
    QVERIFY(c.readFile(QStringLiteral("keys.cfg")));
    // Taken before the comparisons, so that their cost is not counted as reading time.
    const qint64 elapsed = timer.elapsed();
    QCOMPARE(c.upKeys.size(), count);
    QCOMPARE(c.keys.size(), count + 1);
    QCOMPARE(c.keys.last(), QStringLiteral("key0"));
    QCOMPARE(c.value(QStringLiteral("KEY0"), QString()), QStringLiteral("again"));
    QCOMPARE(c.value(QStringLiteral("key%1").arg(count - 1), QString()),
        QStringLiteral("v%1").arg(count - 1));
    QCOMPARE(c.values(QStringLiteral("Key0")), (QStringList { " v0", " again" }));
    QVERIFY2(elapsed < 5000, qPrintable(QString::number(elapsed)));
}

void tst_Cfg::fileBudget_data()
{
    QTest::addColumn<int>("files");
    // True when the limit is reached before the last file; the test then expects that file to be
    // missing.
    QTest::addColumn<bool>("stopped");
    QTest::newRow("4,096 files: all read") << 4096 << false;
    QTest::newRow("4,097 files: the last one stops the reading") << 4097 << true;
}

// The main file and the files it includes count alike, up to exactly 4,096.
void tst_Cfg::fileBudget()
{
    QFETCH(int, files);
    QFETCH(bool, stopped);

    QByteArray main = "FIRST 1\n";
    // Starts at 1 because main.cfg is itself one of the files: with 4,096 files it includes f1.cfg
    // to f4095.cfg.
    for (int i = 1; i < files; ++i) {
        const QByteArray name = "f" + QByteArray::number(i) + ".cfg";
        QVERIFY(writeFile(QString::fromLatin1(name), "K" + QByteArray::number(i) + " v\n"));
        main += "INCLUDE " + name + "\n";
    }
    QVERIFY(writeFile(QStringLiteral("main.cfg"), main));

    LogCapture capture;
    Cfg c;
    // Reaching the limit is not a failure: the result is still true and what was read before is
    // kept.
    QVERIFY(c.readFile(QStringLiteral("main.cfg")));
    const QString last = QStringLiteral("K%1").arg(files - 1);
    if (stopped) {
        QCOMPARE(capture.lines(),
            QStringList { QStringLiteral(
                "Config: config reading stopped at : \"f%1.cfg\" (more than 4096 files)")
                              .arg(files - 1) });
        // With 4,097 files the one refused is f4096.cfg, so K4096 is unknown, while K4095 from the
        // file before it must be there.
        QCOMPARE(c.value(last, QStringLiteral("none")), QStringLiteral("none"));
        QCOMPARE(c.value(QStringLiteral("K%1").arg(files - 2), QString()), QStringLiteral("v"));
    } else {
        QCOMPARE(capture.lines(), QStringList());
        QCOMPARE(c.value(last, QString()), QStringLiteral("v"));
    }
}

// One reading keeps 100,000 entries; the line past them stops it, and nothing later is kept,
// INCLUDE lines and the including file's later lines included.
void tst_Cfg::entryBound()
{
    QByteArray big;
    big.reserve(2 * Cfg::maxEntriesPerOpen + 16);
    // The same key each time: the limit counts stored entries, not different keys.
    for (int i = 0; i < Cfg::maxEntriesPerOpen; ++i)
        big += "a\n";
    // "b 1" would be entry 100,001 and stops the reading. The INCLUDE behind it is then not
    // followed, and AFTER in main.cfg, which comes after the return from big.cfg, is not stored
    // either.
    big += "b 1\nINCLUDE small.cfg\n";
    QVERIFY(writeFile(QStringLiteral("big.cfg"), big));
    QVERIFY(writeFile(QStringLiteral("small.cfg"), "SMALL 1\n"));
    QVERIFY(writeFile(QStringLiteral("main.cfg"), "INCLUDE big.cfg\nAFTER 1\n"));

    LogCapture capture;
    Cfg c;
    QVERIFY(c.readFile(QStringLiteral("main.cfg")));
    QCOMPARE(capture.lines(),
        QStringList {
            "Config: config reading stopped at : \"big.cfg\" (more than 100000 entries)" });
    QCOMPARE(c.values(QStringLiteral("a")).size(), Cfg::maxEntriesPerOpen);
    // One key for each place behind the stop: the line itself, the file included after it, and the
    // line after the INCLUDE in the outer file.
    for (const char *key : { "b", "SMALL", "AFTER" })
        QCOMPARE(c.value(QString::fromLatin1(key), QStringLiteral("none")), QStringLiteral("none"));

    // The next reading starts afresh.
    QVERIFY(c.readFile(QStringLiteral("small.cfg")));
    QCOMPARE(c.value(QStringLiteral("SMALL"), QString()), QStringLiteral("1"));
}

// A host file that changes one key on every line: 20 change lines a window, then the count of
// the others, told when the reading ends.
void tst_Cfg::changeLinesBounded()
{
    // The host file's name is the main file's with "--", the short host name and then the
    // extension: config.cfg gives config--name.cfg in the same directory.
    const QString host
        = QDir::current().absoluteFilePath(QStringLiteral("config--%1.cfg").arg(shortHostName()));
    // Starts at 1, while the host file's first line sets 0, so each of its 1,000 lines is a real
    // change.
    QVERIFY(writeFile(QStringLiteral("config.cfg"), "k 1\n"));
    QByteArray flips;
    for (int i = 0; i < 1000; ++i)
        flips += i % 2 ? "k 1\n" : "k 0\n";
    QVERIFY(writeFile(host, flips));

    LogCapture capture;
    Cfg c;
    // A window of one hour holds the whole reading even on a slow machine. With a short one a
    // second batch of lines could start and the expected log would vary.
    c.changeReports().setWindowMs(3600 * 1000);
    QVERIFY(c.open(QStringLiteral("config.cfg")));
    QStringList expected { QStringLiteral("WhoWM :: tag \"-%1\"").arg(shortHostName()) };
    for (int i = 0; i < 20; ++i)
        expected << (i % 2 ? QStringLiteral("Cfg:: \"K\" : \"0\" => \"1\"")
                           : QStringLiteral("Cfg:: \"K\" : \"1\" => \"0\""));
    // 1,000 changes less the 20 told.
    expected << QStringLiteral("... 980 more such messages left out");
    QCOMPARE(capture.lines(), expected);
    // The last line has the odd index 999 and so sets 1. Lines left out of the log still take
    // effect.
    QCOMPARE(c.value(QStringLiteral("k"), QString()), QStringLiteral("1"));
}

// Every entry knows its file and line, or its argument.
void tst_Cfg::origins()
{
    // Comments, blank lines and INCLUDE lines count as lines: K stands on 2 and 5 of main.cfg, and
    // on 3 of inc.cfg after two empty lines.
    QVERIFY(writeFile(QStringLiteral("main.cfg"), "# one\nK a\n\nINCLUDE inc.cfg\nK c\n"));
    QVERIFY(writeFile(QStringLiteral("inc.cfg"), "\n\nK b\n"));
    Cfg c;
    parse(c, { "tesvar", "-x", "1", "-k" });
    QVERIFY(c.readFile(QStringLiteral("main.cfg")));
    // A value set by the program itself comes from no file or argument, so its origin is Nowhere.
    c.setValue(QStringLiteral("K"), QStringLiteral("d"), QString());

    // What line means depends on from: the index in argv for an option, the line in the file
    // otherwise. file is an index into c.files() and is used only for entries from a file.
    const auto where = [&c](Cfg::Origin o) {
        switch (o.from) {
        case Cfg::Origin::From::CommandLine:
            return QStringLiteral("argument %1").arg(o.line);
        case Cfg::Origin::From::File:
            return QStringLiteral("%1:%2").arg(c.files().at(o.file).path).arg(o.line);
        case Cfg::Origin::From::Nowhere:
            break;
        }
        return QStringLiteral("nowhere");
    };
    QStringList got;
    for (const Cfg::Origin &o : c.origins(QStringLiteral("k")))
        got << where(o);
    // Origins come in the order the entries were stored, with the included file between the two
    // lines of main.cfg. origin() gives the last of them, the one whose value is in force.
    QCOMPARE(got, (QStringList { "main.cfg:2", "inc.cfg:3", "main.cfg:5", "nowhere" }));
    QCOMPARE(where(c.origin(QStringLiteral("-X"))), QStringLiteral("argument 1"));
    // "tesvar" is argument 0, -x is 1, its value 2 and -k 3. The key "-k" is not the key "K", so
    // the lines above do not touch it.
    QCOMPARE(where(c.origin(QStringLiteral("-k"))), QStringLiteral("argument 3"));
    QCOMPARE(where(c.origin(QStringLiteral("K"))), QStringLiteral("nowhere"));
}

void tst_Cfg::warnings_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("lines");

    // A command line without options, for the rows in which the file is what matters.
    const QStringList none { "tesvar" };
    // Known keys are accepted in any case, and an option such as -j may stand in the file.
    QTest::newRow("nothing to say") << QStringList { "tesvar", "-c", "config.cfg", "-e", "-v" }
                                    << QByteArray("VELM_IP h\nVELM_PORT 6057\nvelm_reconnect 5\n"
                                                  "VELM_ENCODING latin-1\nCH a b 0 0\nlang "
                                                  "English\nSelector s\n-j\n")
                                    << QStringList();
    QTest::newRow("a letter left out")
        << none << QByteArray("# c\nVELM_RECONECT 2\n")
        << QStringList { "Config: config.cfg: VELM_RECONECT (line 2): did "
                         "you mean VELM_RECONNECT?" };
    // Two swapped letters count as near, as does a single changed one. The suggestion is shown in
    // the key's own spelling, however the line was written.
    QTest::newRow("two letters swapped, a letter changed, any case")
        << none << QByteArray("VELM_PROT 1234\nSelecter chSel\nvelm_encodin x\n")
        << QStringList { "Config: config.cfg: VELM_PROT (line 1): did you mean VELM_PORT?",
               "Config: config.cfg: Selecter (line 2): did you mean Selector?",
               "Config: config.cfg: velm_encodin (line 3): did you mean VELM_ENCODING?" };
    // VELM_ENKODNG is two steps from VELM_ENCODING, K for C and a missing I, and KEY_ONVELN
    // likewise lacks an underscore and ends in the wrong letter. For long names that is still near
    // enough.
    QTest::newRow("two letters away from a long key")
        << none << QByteArray("VELM_ENKODNG utf-8\nNAME_ON_VELN x\nKEY_ONVELN k\n")
        << QStringList { "Config: config.cfg: VELM_ENKODNG (line 1): did you mean VELM_ENCODING?",
               "Config: config.cfg: NAME_ON_VELN (line 2): did you mean NAME_ON_VELM?",
               "Config: config.cfg: KEY_ONVELN (line 3): did you mean KEY_ON_VELM?" };
    QTest::newRow("reconnection off is a usable value")
        << none << QByteArray("VELM_RECONNECT 0\n") << QStringList();
    // An unknown key in a file is reported only when it resembles a known one. Short keys need
    // more care: CHX is one letter away from CH and still stays silent.
    QTest::newRow("keys far from every key stay silent")
        << none << QByteArray("VELM_HOST h\nOTHER_PROGRAM 1\nC 1\nCHX 1\nE 1\nV 1\nKEY 1\n")
        << QStringList();
    // Keys of the file match in any case, but options do not.
    QTest::newRow("-e in capitals is no option")
        << none << QByteArray("-E\n")
        << QStringList { "Config: config.cfg: -E (line 1): did you mean -e?" };
    // 65536 is the first number past the largest port, 65535.
    QTest::newRow("values tesvar cannot use")
        << none << QByteArray("VELM_PORT 65536\nVELM_RECONNECT two\nVELM_ENCODING latin9\n")
        << QStringList {
               "Config: config.cfg: VELM_PORT (line 1): \"65536\" is not a port (a number in "
               "1–65535)",
               "Config: config.cfg: VELM_RECONNECT (line 2): \"two\" is not a whole number of "
               "seconds",
               "Config: config.cfg: VELM_ENCODING (line 3): \"latin9\" is not an encoding "
               "tesvar knows (UTF-8 or Latin-1)"
           };
    QTest::newRow("only the value used counts")
        << none << QByteArray("VELM_PORT x\nVELM_PORT 7\nVELM_RECONNECT 1\nVELM_RECONNECT -1\n")
        << QStringList { "Config: config.cfg: VELM_RECONNECT (line 4): \"-1\" is not a whole "
                         "number of seconds" };
    QTest::newRow("a port that is no number, a fraction of a second")
        << none << QByteArray("VELM_PORT 60x7\nVELM_RECONNECT 1.5\n")
        << QStringList {
               "Config: config.cfg: VELM_PORT (line 1): \"60x7\" is not a port (a number in "
               "1–65535)",
               "Config: config.cfg: VELM_RECONNECT (line 2): \"1.5\" is not a whole number of "
               "seconds"
           };
    QTest::newRow("switches 0 and 1 are usable")
        << none << QByteArray("READ_ONLY 0\nREAD_ONLY 1\nVELM_TLS 1\n") << QStringList();
    QTest::newRow("a switch other than 0 or 1")
        << none << QByteArray("READ_ONLY yes\n")
        << QStringList { "Config: config.cfg: READ_ONLY (line 1): \"yes\" is neither 0 nor 1 "
                         "(read-only): the station is read-only" };
    QTest::newRow("a check period: 0 and a day are usable, more or less are not")
        << none << QByteArray("VALUE_CHECK 0\nVALUE_CHECK 86400\n") << QStringList();
    QTest::newRow("a check period out of range")
        << none << QByteArray("VALUE_CHECK 86401\nvalue_chek 3\n")
        << QStringList { "Config: config.cfg: value_chek (line 2): did you mean VALUE_CHECK?",
               "Config: config.cfg: VALUE_CHECK (line 1): \"86401\" is not a number of seconds "
               "from 0 to 86400" };
    // On the command line an unknown option is reported even when nothing resembles it. The
    // numbers are positions in argv: x is 3 and -5 is 5, and -5 is not reported, being the value
    // of -n.
    QTest::newRow("unknown options, with the nearest when close")
        << QStringList { "tesvar", "--englsh", "-confg", "x", "-n", "-5", "--chek" } << QByteArray()
        << QStringList { "Config: command line: --englsh (argument 1): unknown option",
               "Config: command line: -confg (argument 2): did you mean -config?",
               "Config: command line: -n (argument 4): unknown option",
               "Config: command line: --chek (argument 6): did you mean --check?" };
    // The escape byte from the file must appear as the four characters \x1b, so that a value
    // cannot send control sequences to a terminal.
    QTest::newRow("outside text shown escaped")
        << none << QByteArray("VELM_PORT \"\x1b[31m\"\n")
        << QStringList { "Config: config.cfg: VELM_PORT (line 1): \"\\x1b[31m\" is not a port "
                         "(a number in 1–65535)" };
}

// Told once each, on the debug output and in warnings(), naming the file and line.
void tst_Cfg::warnings()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, content);
    QFETCH(QStringList, lines);

    QVERIFY(writeFile(QStringLiteral("config.cfg"), content));
    Cfg c;
    parse(c, args);
    LogCapture capture;
    QVERIFY(c.open(QStringLiteral("config.cfg")));
    QStringList told;
    // open() also logs the host tag, which lacks the prefix, and may log a file it cannot open.
    // Neither is a warning about a key or value, so both are left out.
    for (const QString &line : capture.lines()) {
        if (line.startsWith(QLatin1String("Config: "))
            && !line.startsWith(QLatin1String("Config: Can't open")))
            told << line;
    }
    QCOMPARE(told, lines);
    QStringList kept;
    // The stored warnings lack the prefix that the log line has. Both lists must agree in text and
    // in order.
    for (const CfgWarning &w : c.warnings())
        kept << QStringLiteral("Config: ") + w.located();
    QCOMPARE(kept, lines);
}

// What one open() asked for, as an include tree.
void tst_Cfg::fileRecords()
{
    // One INCLUDE for each outcome: a file that is read, one that is missing, one that is already
    // being read and one that is not regular.
    QVERIFY(writeFile(QStringLiteral("config.cfg"),
        "K 1\nINCLUDE a.cfg\nINCLUDE missing.cfg\nINCLUDE config.cfg\nINCLUDE /dev/zero\n"));
    QVERIFY(writeFile(QStringLiteral("a.cfg"), "A 1\nB 2\nINCLUDE b.cfg\n"));
    QVERIFY(writeFile(QStringLiteral("b.cfg"), "C 3\n"));
    Cfg c;
    QVERIFY(c.open(QStringLiteral("config.cfg")));
    QStringList got;
    // Each record becomes its name, indented by two blanks a level, then the status number, the
    // count of entries and the reason. A record without a reason keeps the blank before it, hence
    // the blanks that end some expected lines.
    for (const Cfg::FileRecord &f : c.files())
        got << QStringLiteral("%1%2 %3 %4 %5%6")
                   .arg(QString(f.depth * 2, QLatin1Char(' ')), QFileInfo(f.path).fileName())
                   .arg(int(f.status))
                   .arg(f.entries)
                   .arg(f.reason, f.host ? QStringLiteral(" host") : QString());
    // Records stand in the order the files were asked for, an included file right below its
    // parent. Status 0 is a file read, 1 one that could not be opened, 2 one skipped and 3 a loop.
    // INCLUDE lines are no entries, and a.cfg counts its own two without the one of b.cfg. The
    // host file comes last at the top level and is recorded even though it is absent.
    QCOMPARE(got,
        (QStringList { "config.cfg 0 1 ", "  a.cfg 0 2 ", "    b.cfg 0 1 ",
            "  missing.cfg 1 0 No such file or directory", "  config.cfg 3 0 ",
            "  zero 2 0 not a regular file",
            QStringLiteral("config--%1.cfg 1 0 No such file or directory host")
                .arg(shortHostName()) }));
}

void tst_Cfg::plantedFile_data()
{
    QTest::addColumn<QString>("owner");
    QTest::addColumn<int>("dirMode");
    QTest::addColumn<bool>("taken");

    // 01777 is octal: everybody may write and the sticky bit is set, the usual mode of a shared
    // temporary directory.
    QTest::newRow("another user's file in a directory everybody can write")
        << "nobody" << 01777 << false;
    // A directory that others cannot write to does not excuse the file: its owner decides.
    QTest::newRow("another user's file where only root can write") << "nobody" << 0755 << false;
    QTest::newRow("root's file in a directory everybody can write") << "root" << 01777 << true;
}

// A configuration file, an INCLUDE file and a host file planted by another user (nobody,
// given the files by this test running as root) in a shared directory are not read.
void tst_Cfg::plantedFile()
{
    QFETCH(QString, owner);
    QFETCH(int, dirMode);
    QFETCH(bool, taken);
    // Only root may give files away with chown, so for other users the whole test is skipped.
    if (::geteuid() != 0)
        QSKIP("needs root to give files to another user");
    // The result lies in storage that a later lookup may overwrite. It is last used in the chown
    // calls below, before Cfg runs.
    const struct passwd *pw = ::getpwnam(owner.toLocal8Bit().constData());
    if (!pw)
        QSKIP("no such user");

    const QString shared = QDir::current().absoluteFilePath(QStringLiteral("shared"));
    QVERIFY(QDir().mkdir(shared));
    // Set with chmod because the umask would take bits away from a mode given at creation.
    QVERIFY(::chmod(QFile::encodeName(shared).constData(), mode_t(dirMode)) == 0);
    const QString main = shared + QStringLiteral("/config.cfg");
    const QString inc = shared + QStringLiteral("/inc.cfg");
    const QString host = shared + QStringLiteral("/config--%1.cfg").arg(shortHostName());
    // Stays the test's own file in a directory of its own, so the owner of the included file alone
    // decides whether INC is stored.
    QVERIFY(writeFile(QStringLiteral("mine.cfg"), "MINE 1\nINCLUDE " + inc.toUtf8() + "\n"));
    QVERIFY(writeFile(main, "MAIN 1\n"));
    QVERIFY(writeFile(inc, "INC 1\n"));
    QVERIFY(writeFile(host, "HOST 1\n"));
    // Done after writing, so that the files have their content before they change hands.
    for (const QString &f : { main, inc, host })
        QVERIFY(::chown(QFile::encodeName(f).constData(), pw->pw_uid, pw->pw_gid) == 0);

    const QString reason = QStringLiteral("(owned by %1, not by you or root)").arg(owner);
    LogCapture capture;
    Cfg c;
    // True in every row: a skipped INCLUDE does not make the reading of mine.cfg fail.
    QCOMPARE(c.readFile(QStringLiteral("mine.cfg")), true);
    QCOMPARE(c.value(QStringLiteral("INC"), QStringLiteral("none")),
        taken ? QStringLiteral("1") : QStringLiteral("none"));
    // When the main file itself is refused, open() fails and does not go on to the host file. That
    // is why the list of skipped files below names inc.cfg and config.cfg but not the host file.
    QCOMPARE(c.open(main), taken);
    QCOMPARE(c.value(QStringLiteral("MAIN"), QStringLiteral("none")),
        taken ? QStringLiteral("1") : QStringLiteral("none"));
    QCOMPARE(c.value(QStringLiteral("HOST"), QStringLiteral("none")),
        taken ? QStringLiteral("1") : QStringLiteral("none"));
    QStringList skipped;
    for (const QString &line : capture.lines()) {
        if (line.startsWith(QLatin1String("Config: config file skipped")))
            skipped << line;
    }
    if (taken)
        QCOMPARE(skipped, QStringList());
    else
        QCOMPARE(skipped,
            (QStringList {
                QStringLiteral("Config: config file skipped : \"%1\" %2").arg(inc, reason),
                QStringLiteral("Config: config file skipped : \"%1\" %2").arg(main, reason) }));

    // The host file on its own, the main file being the user's.
    if (!taken) {
        // The same path as main, now given to root. open() then accepts it and gets as far as the
        // host file, which still belongs to the other user and has to be refused by itself.
        const QString mine = shared + QStringLiteral("/config.cfg");
        QVERIFY(::chown(QFile::encodeName(mine).constData(), 0, 0) == 0);
        capture.clear();
        Cfg d;
        QVERIFY(d.open(mine));
        QCOMPARE(d.value(QStringLiteral("HOST"), QStringLiteral("none")), QStringLiteral("none"));
        QVERIFY(capture.contains(
            QStringLiteral("Config: config file skipped : \"%1\" %2").arg(host, reason)));
    }
}

// The host file is read last and not quietly: its changes are logged, also from its INCLUDEs.
void tst_Cfg::openReadsHostFile()
{
    const QString host
        = QDir::current().absoluteFilePath(QStringLiteral("config--%1.cfg").arg(shortHostName()));
    // K changes from a0 to a within the main file. That is not logged, because the main file is
    // read quietly.
    QVERIFY(writeFile(QStringLiteral("config.cfg"), "K a0\nK a\nE same\nN x\n"));
    // The host file changes K, repeats E with the same value and adds NEW. Only the first is a
    // change, so E and NEW must not appear in the log; N changes through the INCLUDE.
    QVERIFY(writeFile(host, "K b\nE same\nNEW 1\nINCLUDE inc.cfg\n"));
    QVERIFY(writeFile(QStringLiteral("inc.cfg"), "N y\n"));

    LogCapture capture;
    Cfg c;
    QVERIFY(c.open(QStringLiteral("config.cfg")));
    QCOMPARE(capture.lines(),
        (QStringList { QStringLiteral("WhoWM :: tag \"-%1\"").arg(shortHostName()),
            "Cfg:: \"K\" : \"a\" => \"b\"", "Cfg:: \"N\" : \"x\" => \"y\"" }));
    // open() leaves quiet off once the host file has been read, so later changes are logged too.
    QVERIFY(!c.quiet);
    QCOMPARE(c.values(QStringLiteral("k")), (QStringList { " a0", " a", " b" }));
    QCOMPARE(c.value(QStringLiteral("N"), QString()), QStringLiteral("y"));
    QCOMPARE(c.value(QStringLiteral("new"), QString()), QStringLiteral("1"));
}

// No main file: no probe, no host file, only the reader's line.
void tst_Cfg::openWithoutMainFile()
{
    LogCapture capture;
    Cfg c;
    QVERIFY(!c.open(QStringLiteral("missing.cfg")));
    // The tag line that the other open() tests expect is missing here, which shows that the probe
    // was not run.
    QCOMPARE(capture.lines(), QStringList { cannotOpen("missing.cfg") });
    QVERIFY(c.quiet);
}

void tst_Cfg::openWithoutHostFile()
{
    // A main file without an extension must open like any other.
    QVERIFY(writeFile(QStringLiteral("settings"), "K a\n"));

    LogCapture capture;
    Cfg c;
    QVERIFY(c.open(QStringLiteral("settings")));
    // The host file's absence is the usual case, and said only when asked for.
    QCOMPARE(capture.lines(),
        (QStringList { QStringLiteral("WhoWM :: tag \"-%1\"").arg(shortHostName()) }));
    QCOMPARE(c.value(QStringLiteral("K"), QString()), QStringLiteral("a"));
}

// open() broadcasts the host-tag probe: the whole test runs in a network namespace of its own.
TESVAR_NETNS_TEST_MAIN(tst_Cfg)

#include "tst_cfg.moc"
