// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

// The journal's file: its lines read back, its name for any node, what it keeps across a
// restart, its rotation at the bound, the files it refuses, and lines torn or planted.
// Real files in a temporary directory.
#include "journal.h"
#include "logcapture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

class tst_Journal : public QObject
{
    Q_OBJECT

public:
    explicit tst_Journal(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

private slots:
    void init();
    void roundTrip_data();
    void roundTrip();
    void fileNames_data();
    void fileNames();
    void keptAcrossRestart();
    void rotates();
    void refusesPlanted_data();
    void refusesPlanted();
    void tornAndBinaryLines();
    void plantedLinesBounded();

private:
    static JournalEntry click(const QString &value, const QString &outcome);
    QString path() const { return dir->filePath(QStringLiteral("tesvar/tesvar.jsonl")); }
    static QByteArray contents(const QString &file);

    std::unique_ptr<QTemporaryDir> dir;
};

void tst_Journal::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
}

JournalEntry tst_Journal::click(const QString &value, const QString &outcome)
{
    JournalEntry e;
    e.kind = JournalEntry::Kind::Click;
    e.time = QDateTime::currentDateTime();
    e.value = value;
    e.here = true;
    e.outcome = outcome;
    return e;
}

QByteArray tst_Journal::contents(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
}

void tst_Journal::roundTrip_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("origin");
    QTest::addColumn<QString>("text");
    const int value = int(JournalEntry::Kind::Value);
    const int click = int(JournalEntry::Kind::Click);
    QTest::newRow("plain") << value << "ch2"
                           << "desk2"
                           << "";
    QTest::newRow("tab, quote, backslash") << value << "a\tb\"c\\d"
                                           << "n\"ode"
                                           << "";
    QTest::newRow("line ends") << click << "one\ntwo\r"
                               << ""
                               << "Er\nsplit";
    QTest::newRow("controls and bidi") << value << QString::fromUtf8("\x1b[2J\u202e") << ""
                                       << "";
    QTest::newRow("not Latin") << click << QString::fromUtf8("スタジオ") << ""
                               << QString::fromUtf8("使用できません");
    QTest::newRow("empty value") << click << ""
                                 << ""
                                 << "no channel name";
    QTest::newRow("JSON in a value") << value << R"({"kind":"click"})"
                                     << "}"
                                     << "";
}

// What goes into a line comes back from it, whatever a value from the bus holds, and each
// entry is one line.
void tst_Journal::roundTrip()
{
    QFETCH(int, kind);
    QFETCH(QString, value);
    QFETCH(QString, origin);
    QFETCH(QString, text);
    JournalEntry e;
    e.kind = JournalEntry::Kind(kind);
    e.time = QDateTime::currentDateTime();
    e.value = value;
    e.origin = e.kind == JournalEntry::Kind::Value ? origin : QString();
    e.here = e.kind == JournalEntry::Kind::Click;
    e.outcome
        = e.kind == JournalEntry::Kind::Click ? QStringLiteral("refused") : QStringLiteral("event");
    e.text = e.kind == JournalEntry::Kind::Click ? text : QString();
    const QByteArray line = Journal::format(e);
    QVERIFY(!line.contains('\n'));
    QVERIFY(!line.contains('\r'));
    JournalEntry back;
    QVERIFY(Journal::parse(line, &back));
    QCOMPARE(int(back.kind), kind);
    QCOMPARE(back.value, e.value);
    QCOMPARE(back.origin, e.origin);
    QCOMPARE(back.here, e.here);
    QCOMPARE(back.outcome, e.outcome);
    QCOMPARE(back.text, e.text);
    QCOMPARE(back.time.toMSecsSinceEpoch(), e.time.toMSecsSinceEpoch());
}

void tst_Journal::fileNames_data()
{
    QTest::addColumn<QString>("node");
    QTest::addColumn<QString>("file");
    QTest::newRow("plain") << "tesvar"
                           << "tesvar.jsonl";
    QTest::newRow("dash and underscore") << "desk-2_b"
                                         << "desk-2_b.jsonl";
    QTest::newRow("climbs out") << "../../x"
                                << "%2E%2E%2F%2E%2E%2Fx.jsonl";
    QTest::newRow("absolute") << "/etc/passwd"
                              << "%2Fetc%2Fpasswd.jsonl";
    QTest::newRow("dot first") << ".hidden"
                               << "%2Ehidden.jsonl";
    QTest::newRow("not ASCII") << QString::fromUtf8("tesvär") << "tesv%C3%A4r.jsonl";
    QTest::newRow("empty") << ""
                           << "%00.jsonl";
}

// Any node name gives one file in the journal's directory, and two names never share one.
void tst_Journal::fileNames()
{
    QFETCH(QString, node);
    QFETCH(QString, file);
    const QString path = Journal::fileFor(QStringLiteral("/state/tesvar"), node);
    QCOMPARE(path, QStringLiteral("/state/tesvar/") + file);
    QCOMPARE(QFileInfo(path).absolutePath(), QStringLiteral("/state/tesvar"));
}

// A second run appends to the first run's file; the directory is the user's alone.
void tst_Journal::keptAcrossRestart()
{
    {
        Journal j(path(), QStringLiteral("tesvar"));
        QVERIFY(j.isWriting());
        j.selectorValue(QStringLiteral("ch1"), QString(), false, false);
        // The same answer again is no change.
        j.selectorValue(QStringLiteral("ch1"), QString(), false, false);
        j.append(click(QStringLiteral("ch2"), QStringLiteral("confirmed")));
    }
    struct stat st;
    QCOMPARE(::stat(QFile::encodeName(QFileInfo(path()).absolutePath()).constData(), &st), 0);
    QCOMPARE(st.st_mode & 0777, 0700u);
    QCOMPARE(::stat(QFile::encodeName(path()).constData(), &st), 0);
    QCOMPARE(st.st_mode & 0777, 0600u);
    {
        Journal j(path(), QStringLiteral("tesvar"));
        // The first answer of a run is written: this run did not know the value.
        j.selectorValue(QStringLiteral("ch1"), QString(), false, false);
        j.selectorValue(QStringLiteral("ch4"), QStringLiteral("desk2"), false, true);
    }
    QStringList notes;
    const QList<JournalEntry> entries = Journal::load(path(), &notes);
    QVERIFY(notes.isEmpty());
    QStringList values;
    for (const JournalEntry &e : entries)
        values << e.value;
    QCOMPARE(values, (QStringList { "ch4", "ch1", "ch2", "ch1" }));
    QCOMPARE(entries.first().origin, QStringLiteral("desk2"));
    // One header line, at the start of the file.
    QCOMPARE(contents(path()).count("\"journal\""), 1);
}

// At its bound the file moves to NAME.1 and so on; three older files are kept, the oldest
// entries go, and every file stays within the bound and starts with the header.
void tst_Journal::rotates()
{
    Journal j(path(), QStringLiteral("tesvar"));
    JournalEntry e = click(QStringLiteral("ch0"), QStringLiteral("refused"));
    e.text = QString(200, QLatin1Char('x'));
    // Enough for every file and half of one more.
    const qint64 lineBytes = Journal::format(e).size() + 1;
    const int total = int((Journal::oldFiles + 1.5) * Journal::maxBytes / lineBytes);
    int written = 0;
    while (written < total) {
        e.value = QStringLiteral("ch%1").arg(written++);
        j.append(e);
    }
    QVERIFY(j.isWriting());
    QVERIFY(!QFileInfo::exists(Journal::rotated(path(), Journal::oldFiles + 1)));
    for (int n = 0; n <= Journal::oldFiles; ++n) {
        const QString file = Journal::rotated(path(), n);
        QVERIFY2(QFileInfo::exists(file), qPrintable(file));
        QVERIFY(QFileInfo(file).size() <= Journal::maxBytes);
        QVERIFY(contents(file).startsWith(R"({"journal":"tesvar","version":1,"node":"tesvar"})"));
    }
    QVERIFY(QFileInfo(Journal::rotated(path(), 1)).size() > Journal::maxBytes - 400);

    QStringList notes;
    const QList<JournalEntry> entries = Journal::load(path(), &notes);
    QVERIFY(notes.isEmpty());
    QCOMPARE(entries.first().value, QStringLiteral("ch%1").arg(written - 1));
    // Newest first without a gap; the oldest are gone.
    for (qsizetype i = 1; i < entries.size(); ++i)
        QCOMPARE(entries.at(i).value, QStringLiteral("ch%1").arg(written - 1 - i));
    QVERIFY(entries.size() < written);
    QVERIFY(entries.size() > 3 * Journal::maxBytes / 300);
}

void tst_Journal::refusesPlanted_data()
{
    QTest::addColumn<QString>("plant");
    QTest::addColumn<QString>("reason");
    QTest::newRow("writable by others") << "mode 0666"
                                        << "writable by others (mode 0666)";
    QTest::newRow("writable by its group") << "mode 0620"
                                           << "writable by others (mode 0620)";
    QTest::newRow("a symbolic link") << "link"
                                     << "a symbolic link";
    QTest::newRow("a directory") << "directory"
                                 << "Is a directory";
    QTest::newRow("a FIFO") << "fifo"
                            << "not a regular file";
    if (::geteuid() == 0)
        QTest::newRow("another user's") << "owner"
                                        << "owned by";
}

// A journal file that is not the user's own is neither written nor followed: said once on
// the debug output, and the file planted stays as it was.
void tst_Journal::refusesPlanted()
{
    QFETCH(QString, plant);
    QFETCH(QString, reason);
    QVERIFY(QDir().mkpath(QFileInfo(path()).absolutePath()));
    const QString target = dir->filePath(QStringLiteral("target"));
    const QByteArray planted("planted\n");
    const QByteArray native = QFile::encodeName(path());
    if (plant == QLatin1String("link")) {
        QFile t(target);
        QVERIFY(t.open(QIODevice::WriteOnly));
        t.write(planted);
        t.close();
        QVERIFY(QFile::link(target, path()));
    } else if (plant == QLatin1String("directory")) {
        QVERIFY(QDir().mkpath(path()));
    } else if (plant == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(native.constData(), 0600), 0);
    } else {
        QFile f(path());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(planted);
        f.close();
        if (plant == QLatin1String("owner"))
            QCOMPARE(::chown(native.constData(), 65534, 65534), 0);
        else
            QCOMPARE(
                ::chmod(native.constData(), QStringView(plant).sliced(5).toUInt(nullptr, 8)), 0);
    }
    LogCapture log;
    Journal j(path(), QStringLiteral("tesvar"));
    QVERIFY(!j.isWriting());
    QVERIFY2(j.refusal().startsWith(reason), qPrintable(j.refusal()));
    j.append(click(QStringLiteral("ch2"), QStringLiteral("confirmed")));
    j.append(click(QStringLiteral("ch3"), QStringLiteral("confirmed")));
    QCOMPARE(log.lines().size(), 1);
    QVERIFY(log.lines().constFirst().startsWith(
        QStringLiteral("Journal: %1 not written: ").arg(path())));
    if (plant == QLatin1String("link"))
        QCOMPARE(contents(target), planted);
    else if (plant.startsWith(QLatin1String("mode")) || plant == QLatin1String("owner"))
        QCOMPARE(contents(path()), planted);
    // Nor is a file others may write read back.
    if (plant == QLatin1String("mode 0666")) {
        QStringList notes;
        QVERIFY(Journal::load(path(), &notes).isEmpty());
        QCOMPARE(notes.size(), 1);
    }
}

// A last line torn by a crash and a line of binary bytes are shown as unreadable; the next
// entry starts a line of its own, and the lines around them are read.
void tst_Journal::tornAndBinaryLines()
{
    QVERIFY(QDir().mkpath(QFileInfo(path()).absolutePath()));
    const QByteArray good
        = Journal::format(click(QStringLiteral("ch1"), QStringLiteral("confirmed")));
    {
        QFile f(path());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(R"({"journal":"tesvar","version":1,"node":"tesvar"})"
                "\n");
        f.write(good + '\n');
        static const char binary[] = "\x00\xff\xfe\x1b[2J\x7f binary";
        f.write(QByteArray(binary, sizeof binary - 1) + '\n');
        f.write(good.left(good.size() / 2));
        f.close();
        QVERIFY(::chmod(QFile::encodeName(path()).constData(), 0600) == 0);
    }
    {
        Journal j(path(), QStringLiteral("tesvar"));
        QVERIFY(j.isWriting());
        j.append(click(QStringLiteral("ch2"), QStringLiteral("unconfirmed")));
    }
    const QList<QByteArray> lines = contents(path()).split('\n');
    QCOMPARE(lines.size(), 6);
    QCOMPARE(lines.at(3), good.left(good.size() / 2));
    QVERIFY(lines.at(4).startsWith("{\"time\""));

    QStringList notes;
    const QList<JournalEntry> entries = Journal::load(path(), &notes);
    QCOMPARE(entries.size(), 4);
    QCOMPARE(entries.at(0).value, QStringLiteral("ch2"));
    QCOMPARE(entries.at(1).kind, JournalEntry::Kind::Unreadable);
    QCOMPARE(entries.at(2).kind, JournalEntry::Kind::Unreadable);
    QVERIFY(entries.at(2).text.contains(QStringLiteral("binary")));
    QCOMPARE(entries.at(3).value, QStringLiteral("ch1"));
}

// Lines someone wrote by hand: the wrong types, unknown kinds, no time, huge texts. Each is
// taken as far as it fits the format, bounded, or shown as unreadable.
void tst_Journal::plantedLinesBounded()
{
    const QByteArray huge = QByteArray(3 * Journal::maxTextChars, 'v');
    const struct
    {
        QByteArray line;
        bool unreadable;
        QString value;
    } cases[] = {
        { R"({"time":"2026-12-31T18:00:00.000+01:00","kind":"value","value":7,"origin":[1]})",
            false, QString() },
        { R"({"time":"2026-12-31T18:00:00.000Z","kind":"click","value":")" + huge + "\"}", false,
            QString(Journal::maxTextChars, QLatin1Char('v')) },
        { R"({"time":"2026-12-31T18:00:00.000Z","kind":"reboot","value":"x"})", true, QString() },
        { R"({"kind":"value","value":"x"})", true, QString() },
        { R"(["time","kind"])", true, QString() },
        { "{\"time\":\"2026-12-31T18:00:00Z\",\"kind\":\"value\",\"value\":\"a\0b\"}", true,
            QString() },
        { "ch2 set by desk2", true, QString() },
    };
    for (const auto &c : cases) {
        JournalEntry e;
        QVERIFY(Journal::parse(c.line, &e));
        QCOMPARE(e.kind == JournalEntry::Kind::Unreadable, c.unreadable);
        QCOMPARE(e.value, c.value);
        QVERIFY(e.text.size() <= Journal::maxTextChars);
        QVERIFY(e.origin.size() <= Journal::maxTextChars);
    }
}

QTEST_GUILESS_MAIN(tst_Journal)
#include "tst_journal.moc"
