// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "logcapture.h"
#include "velmfixture.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// The host and port records in VSVHistory.dat, in the current directory.
class tst_History : public QObject
{
    Q_OBJECT

public:
    explicit tst_History(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

private slots:
    void init();
    void cleanup();

    void record_data();
    void record();
    void unwritableFile();
    void editingDoesNotConnect();

private:
    // Qt Test runs init() and cleanup() around each data row, so each row gets its own empty
    // directory and no history file carries over.
    std::unique_ptr<QTemporaryDir> dir;
    QString previousDir;
};

static const char readFailure[] = "Can't open VSV_HISTORY file to get records VSVHistory.dat";

// Gives an empty array for a missing file as well as for an empty one, so a caller that must tell
// them apart has to check for existence itself.
static QByteArray readAll(const QString &name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void tst_History::init()
{
    // Read before setCurrent() below, or the path to go back to would be lost.
    previousDir = QDir::currentPath();
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    QVERIFY(QDir::setCurrent(dir->path()));
}

void tst_History::cleanup()
{
    // Leave the directory before dir.reset() deletes it, so the process is not left in a removed
    // directory.
    QDir::setCurrent(previousDir);
    dir.reset();
}

// "before" and "after" are the whole file, byte for byte. An empty "after" with no file beforehand
// means that none may be created.
void tst_History::record_data()
{
    QTest::addColumn<bool>("fileExists");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("after");

    QTest::newRow("no file, host") << false << QByteArray() << "hostLE"
                                   << "h1" << QByteArray("A: h1\n");
    QTest::newRow("no file, empty host") << false << QByteArray() << "hostLE"
                                         << "" << QByteArray();
    QTest::newRow("no file, port") << false << QByteArray() << "portLE"
                                   << "6057" << QByteArray("P: 6057\n");
    QTest::newRow("same host") << true << QByteArray("A: h1\n") << "hostLE"
                               << "h1" << QByteArray("A: h1\n");
    QTest::newRow("other host") << true << QByteArray("A: h1\n") << "hostLE"
                                << "h2" << QByteArray("A: h1\nA: h2\n");
    QTest::newRow("host differs in case") << true << QByteArray("A: h1\n") << "hostLE"
                                          << "H1" << QByteArray("A: h1\nA: H1\n");
    QTest::newRow("lower-case tag") << true << QByteArray("a: h1\np: 7000\n") << "hostLE"
                                    << "h1" << QByteArray("a: h1\np: 7000\n");
    QTest::newRow("lower-case port tag") << true << QByteArray("a: h1\np: 7000\n") << "portLE"
                                         << "7000" << QByteArray("a: h1\np: 7000\n");
    // "A:h1" does not count as a host record, so h1 is taken as new and "A: h1" is appended below
    // the old line.
    QTest::newRow("tag without space ignored") << true << QByteArray("A:h1\n") << "hostLE"
                                               << "h1" << QByteArray("A:h1\nA: h1\n");
    QTest::newRow("extra parts ignored") << true << QByteArray("A: host1 extra\n") << "hostLE"
                                         << "host1" << QByteArray("A: host1 extra\n");
    // White space is simplified only for the comparison; the line in the file stays as it was.
    QTest::newRow("white space simplified") << true << QByteArray("  A:\t  h1   \n") << "hostLE"
                                            << "h1" << QByteArray("  A:\t  h1   \n");
    // The typed text is compared with the last record of its kind only: h1 is in the file, but h2
    // came later, so h1 is appended again.
    QTest::newRow("last record counts") << true << QByteArray("A: h1\nA: h2\n") << "hostLE"
                                        << "h1" << QByteArray("A: h1\nA: h2\nA: h1\n");
    QTest::newRow("last record, same") << true << QByteArray("A: h1\nA: h2\n") << "hostLE"
                                       << "h2" << QByteArray("A: h1\nA: h2\n");
    // The typed text is not trimmed: " 6057" differs from the recorded "6057", and after the "P: "
    // tag it leaves two spaces in the new line.
    QTest::newRow("port with leading space") << true << QByteArray("P: 6057\n") << "portLE"
                                             << " 6057" << QByteArray("P: 6057\nP:  6057\n");
    QTest::newRow("same port") << true << QByteArray("A: h1\nP: 6057\n") << "portLE"
                               << "6057" << QByteArray("A: h1\nP: 6057\n");
    QTest::newRow("port never writes a host record") << true << QByteArray("A: h1\n") << "portLE"
                                                     << "6057" << QByteArray("A: h1\nP: 6057\n");
    QTest::newRow("host never writes a port record") << true << QByteArray("P: 6057\n") << "hostLE"
                                                     << "h1" << QByteArray("P: 6057\nA: h1\n");
    QTest::newRow("empty file, empty host") << true << QByteArray() << "hostLE"
                                            << "" << QByteArray();
}

void tst_History::record()
{
    QFETCH(bool, fileExists);
    QFETCH(QByteArray, before);
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QByteArray, after);

    if (fileExists)
        QVERIFY(writeTextFile(QStringLiteral("VSVHistory.dat"), before));

    Velm v;
    QLineEdit *edit = velmField(v, field.toLatin1().constData());
    edit->setText(typed);
    // Created after the Velm, so messages from its construction are not counted.
    LogCapture debug;
    // setText() does not emit editingFinished, so the test emits it to set off the recording.
    emit edit->editingFinished();

    // The file is read before anything is written, so a missing file gives the read message even
    // in rows that go on to create it.
    QCOMPARE(debug.lines(), fileExists ? QStringList() : QStringList { readFailure });
    QCOMPARE(QFile::exists(QStringLiteral("VSVHistory.dat")), fileExists || !after.isEmpty());
    QCOMPARE(readAll(QStringLiteral("VSVHistory.dat")), after);
}

void tst_History::unwritableFile()
{
    // A directory of that name can be neither read nor appended to, even by root.
    QVERIFY(QDir().mkdir(QStringLiteral("VSVHistory.dat")));
    Velm v;
    velmField(v, "hostLE")->setText(QStringLiteral("h1"));
    LogCapture debug;
    emit velmField(v, "hostLE")->editingFinished();
    // The failed read does not stop the attempt to append, so both messages come, in this order.
    QCOMPARE(debug.lines(),
        QStringList({ readFailure,
            QStringLiteral("Can't open VSV_HISTORY file to record VSVHistory.dat") }));
    // Failing to record leaves the typed host in the field.
    QCOMPARE(velmField(v, "hostLE")->text(), QStringLiteral("h1"));
}

void tst_History::editingDoesNotConnect()
{
    LinePeer peer;
    Velm v;
    pointVelmAt(v, peer.port());
    // Typing and finishing an edit records it, but neither connects nor reads the file back.
    QTest::keyClicks(velmField(v, "portLE"), QStringLiteral("0"));
    QTest::keyClick(velmField(v, "portLE"), Qt::Key_Return);
    // The key press adds a digit to the port, so 40000 would be recorded as "P: 400000": the text
    // is kept as typed, even beyond the range of a port. It is the only record, so filling in the
    // fields beforehand wrote none.
    QCOMPARE(readAll(QStringLiteral("VSVHistory.dat")),
        QByteArray("P: ") + QByteArray::number(peer.port()) + "0\n");
    // Runs the event loop for a while, so that a connection started by the edit would have time to
    // reach the peer.
    QTest::qWait(50);
    QVERIFY(!peer.hasPendingClient());

    // A second panel in the same directory, where the file now holds another port, still starts
    // with 6057.
    Velm second;
    QCOMPARE(velmField(second, "portLE")->text(), QStringLiteral("6057"));
}

QTEST_MAIN(tst_History)
#include "tst_history.moc"
