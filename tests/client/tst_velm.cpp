/*
 * Drives the Velm widget over real local sockets, with LinePeer playing the server, and judges it
 * by its signals, its painted labels and the bytes that reach the peer. A typical connection test
 * writes tesvar.key, points the widget at the peer, sends a number that selects a key line, and
 * then sends the confirmation that makes the link ready. The key file name is relative, so init
 * moves the process into a fresh temporary directory and cleanup moves it back. Qt Test runs that
 * pair around each data row, so rows share no files. Later tests restart or delete the widget from
 * inside its own signals.
 */
#include "logcapture.h"
#include "velmfixture.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

#include <QPointer>

#include <memory>

namespace {

// Marks every text with the context it was looked up in.
class ContextTranslator : public QTranslator
{
public:
    // Ignores the disambiguation and the plural count and returns a marked text for every lookup:
    // Host looked up in Velm gives [Velm]Host. A text left without brackets therefore never went
    // through translation.
    QString translate(const char *context, const char *sourceText, const char * = nullptr,
                      int = -1) const override
    {
        return QStringLiteral("[%1]%2").arg(QLatin1String(context), QString::fromUtf8(sourceText));
    }
    // A translator with no file loaded counts as empty, and installTranslator returns false for an
    // empty one, which would fail the check in translationContexts.
    bool isEmpty() const override { return false; }
};

// The number sent by the peer selects a line by its remainder modulo 3: 0 is alpha, 1 is bravo, 2
// is charlie.
const QByteArray threeKeys = "alpha\nbravo\ncharlie\n";

// Takes the first argument of each recorded emission, in the order of emission. It suits log and
// vlog alike, as both carry the text first and the colour second.
QStringList messages(const QSignalSpy &spy)
{
    QStringList out;
    for (const QList<QVariant> &args : spy)
        out << args.at(0).toString();
    return out;
}

// Resolved against the current directory at the time of the call, so it matches the logged path
// only between init and cleanup.
QString keyPath()
{
    return QFileInfo(QStringLiteral("tesvar.key")).absoluteFilePath();
}

} // namespace

class TstVelm : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void form_data();
    void form();
    void formPanel();
    void translationContexts();

    void handshake_data();
    void handshake();
    void linesInOneSegment();
    void lineSplitAcrossSegments();
    void confirmation_data();
    void confirmation();
    void stateWalk();
    void connectWhileUnconfirmed();
    void buttonClicks();

    void invalidPort_data();
    void invalidPort();
    void failedAttemptIsReported();
    void oversizedLine_data();
    void oversizedLine();

    void sending_data();
    void sending();
    void refusedWhileNotReady_data();
    void refusedWhileNotReady();

    void listenerRestartsMidBatch();
    void listenerDeletesClientMidBatch_data();
    void listenerDeletesClientMidBatch();
    void destructorClosesConfirmedLink();

private:
    std::unique_ptr<QTemporaryDir> dir;
    QString previousDir;
};

void TstVelm::init()
{
    // Must be read before the change below, or cleanup would have no way back to the directory the
    // program started in.
    previousDir = QDir::currentPath();
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    QVERIFY(QDir::setCurrent(dir->path()));
}

void TstVelm::cleanup()
{
    // The process has to leave the directory before it is removed, since some platforms refuse to
    // delete the current directory of a running process.
    QDir::setCurrent(previousDir);
    dir.reset();
}

// One row per widget in the grid: object name, class, grid cell, text and horizontal stretch. Row
// 0 of the grid holds the headings and starts at column 1, because column 0 belongs to the Velm:
// label below.
void TstVelm::form_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("stretch");

    QTest::newRow("L01") << "L01" << "QLabel" << 0 << 1 << "Name on Velm" << 0;
    QTest::newRow("L02") << "L02" << "QLabel" << 0 << 2 << "Key File Name" << 0;
    QTest::newRow("L03") << "L03" << "QLabel" << 0 << 3 << "Host" << 0;
    QTest::newRow("L04") << "L04" << "QLabel" << 0 << 4 << "Port" << 0;
    QTest::newRow("L05") << "L05" << "QLabel" << 0 << 5 << "Action" << 0;
    QTest::newRow("L06") << "L06" << "QLabel" << 0 << 6 << "Status" << 0;
    QTest::newRow("L11") << "L11" << "QLabel" << 1 << 0 << "Velm:" << 1;
    QTest::newRow("nameOnVelmLE") << "nameOnVelmLE" << "QLineEdit" << 1 << 1 << "Halbex" << 4;
    QTest::newRow("keyFileLE") << "keyFileLE" << "QLineEdit" << 1 << 2 << "Halbex.key" << 4;
    QTest::newRow("hostLE") << "hostLE" << "QLineEdit" << 1 << 3 << "localhost" << 8;
    QTest::newRow("portLE") << "portLE" << "QLineEdit" << 1 << 4 << "6057" << 2;
    QTest::newRow("connectB") << "connectB" << "QPushButton" << 1 << 5 << "Connect" << 2;
    QTest::newRow("statusL") << "statusL" << "QLabel" << 1 << 6 << "Disconnected" << 2;
}

void TstVelm::form()
{
    QFETCH(QString, name);
    QFETCH(QString, className);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QString, text);
    QFETCH(int, stretch);

    Velm v;
    auto *grid = v.findChild<QGridLayout *>(QStringLiteral("gridLayout"));
    QVERIFY(grid);
    QWidget *w = v.findChild<QWidget *>(name);
    QVERIFY(w);
    QCOMPARE(w->parentWidget(), &v);
    QCOMPARE(QString::fromLatin1(w->metaObject()->className()), className);

    const int index = grid->indexOf(w);
    // Must come before getItemPosition, which leaves the four integers unset when the index is not
    // valid.
    QVERIFY(index >= 0);
    int r, c, rs, cs;
    grid->getItemPosition(index, &r, &c, &rs, &cs);
    QCOMPARE(r, row);
    QCOMPARE(c, column);
    QCOMPARE(rs, 1);
    QCOMPARE(cs, 1);
    QCOMPARE(w->sizePolicy().horizontalStretch(), stretch);
    // Reading the text as a property lets one line serve QLabel, QLineEdit and QPushButton, which
    // share no base class with a text() method.
    QCOMPARE(w->property("text").toString(), text);
}

void TstVelm::formPanel()
{
    // Created before the widget, so that it catches what the constructor itself prints.
    LogCapture debug;
    Velm v;
    // Registering the built-in commands reports no duplicate.
    QVERIFY(debug.lines().isEmpty());

    QCOMPARE(v.objectName(), QStringLiteral("Velm"));
    QCOMPARE(QString::fromLatin1(v.metaObject()->className()), QStringLiteral("Velm"));
    QCOMPARE(v.size(), QSize(591, 37));
    QCOMPARE(v.frameShape(), QFrame::NoFrame);
    QCOMPARE(v.frameShadow(), QFrame::Raised);
    QCOMPARE(v.windowTitle(), QStringLiteral("Velm Settings"));

    auto *grid = v.findChild<QGridLayout *>(QStringLiteral("gridLayout"));
    QVERIFY(grid);
    QCOMPARE(grid->spacing(), 3);
    QCOMPARE(grid->contentsMargins(), QMargins(0, 0, 0, 0));
    // Six headings in row 0 and seven widgets in row 1. The rows of form_data cover the same
    // thirteen, so a widget added to the grid needs a row there and a new number here.
    QCOMPARE(grid->count(), 13);

    QLabel *status = velmStatus(v);
    QCOMPARE(status->frameShape(), QFrame::StyledPanel);
    QCOMPARE(status->frameShadow(), QFrame::Raised);
    // Repainted by the constructor from the form's pink to the Disconnected row.
    QCOMPARE(status->styleSheet(), QStringLiteral("background-color: rgb(176, 192, 192);"));
    QCOMPARE(velmButton(v)->styleSheet(), QStringLiteral("background-color: rgb(96, 255, 181);"));
    QCOMPARE(velmButton(v)->text(), QStringLiteral("Connect"));
    QVERIFY(!v.isConnected());
    QVERIFY(!v.busy());

    QCOMPARE(velmField(v, "hostLE")->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    QCOMPARE(velmField(v, "hostLE")->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    QCOMPARE(velmButton(v)->sizePolicy().horizontalPolicy(), QSizePolicy::Minimum);
    QCOMPARE(status->sizePolicy().horizontalPolicy(), QSizePolicy::Preferred);
}

void TstVelm::translationContexts()
{
    ContextTranslator translator;
    QVERIFY(QCoreApplication::installTranslator(&translator));
    Velm v;
    // The translator is needed only while the constructor looks up its texts. The checks below
    // read what the constructor left in the widgets.
    QCoreApplication::removeTranslator(&translator);

    QCOMPARE(v.windowTitle(), QStringLiteral("[Velm]Velm Settings"));
    QCOMPARE(v.findChild<QLabel *>(QStringLiteral("L01"))->text(),
             QStringLiteral("[Velm]Name on Velm"));
    // The default values of the fields are translatable too, not just the labels.
    QCOMPARE(velmField(v, "hostLE")->text(), QStringLiteral("[Velm]localhost"));
    // The constructor repaints the status through ConnectStat.
    QCOMPARE(velmStatus(v)->text(), QStringLiteral("[ConnectStat]Disconnected"));
    QCOMPARE(velmButton(v)->text(), QStringLiteral("[ConnectStat]Connect"));
}

// Each row gives a key file, the peer's first line, the key line expected in reply and the mask
// shown in the log. An empty keyLine means that the client must send no key at all.
void TstVelm::handshake_data()
{
    QTest::addColumn<bool>("haveKeyFile");
    QTest::addColumn<QByteArray>("keys");
    QTest::addColumn<QByteArray>("firstLine");
    QTest::addColumn<QByteArray>("keyLine"); // empty: no key line expected
    QTest::addColumn<QString>("mask");

    // 7 mod 3 is 1, and counting from 0 that is bravo. The mask has one asterisk for each of its
    // five letters.
    QTest::newRow("7 mod 3") << true << threeKeys << QByteArray("7\n") << QByteArray("tesvar bravo")
                             << "*****";
    QTest::newRow("0") << true << threeKeys << QByteArray("0\n") << QByteArray("tesvar alpha")
                       << "*****";
    QTest::newRow("3 wraps") << true << threeKeys << QByteArray("3\n")
                             << QByteArray("tesvar alpha") << "*****";
    // The remainder is brought up into the range from 0: -5 + 6 is 1, so bravo. Dropping the sign
    // would give 5 mod 3, which is 2, and pick charlie.
    QTest::newRow("negative") << true << threeKeys << QByteArray("-5\n")
                              << QByteArray("tesvar bravo") << "*****";
    // The smallest int has no positive counterpart, so negating it would overflow. Its remainder
    // by 3 is -2, and adding 3 gives 1, which is bravo.
    QTest::newRow("int min") << true << threeKeys << QByteArray("-2147483648\n")
                             << QByteArray("tesvar bravo") << "*****";
    // A first line that is not a number does not end the handshake: it selects the first key, as 0
    // would.
    QTest::newRow("not a number") << true << threeKeys << QByteArray("hello\n")
                                  << QByteArray("tesvar alpha") << "*****";
    QTest::newRow("beyond int") << true << threeKeys << QByteArray("99999999999\n")
                                << QByteArray("tesvar alpha") << "*****";
    QTest::newRow("empty line") << true << threeKeys << QByteArray("\n")
                                << QByteArray("tesvar alpha") << "*****";
    // The blanks and the carriage return around the number are ignored. With five keys, 12 mod 5
    // is 2, so charlie with a mask of seven.
    QTest::newRow("padded with CRLF") << true << QByteArray("alpha\nbravo\ncharlie\ndelta\necho\n")
                                      << QByteArray(" 12 \r\n") << QByteArray("tesvar charlie")
                                      << "*******";
    // With a single key every number selects it, as 4 mod 1 is 0. Outer blanks go and inner runs
    // shrink to one, so zorba quux has ten characters, the space included, and ten asterisks.
    QTest::newRow("key simplified") << true << QByteArray("  zorba   quux  \n")
                                    << QByteArray("4\n") << QByteArray("tesvar zorba quux")
                                    << "**********";
    // The blank line counts as a key, so there are three and 1 selects the empty one. The key line
    // is still sent, with the space after the name and nothing behind it.
    QTest::newRow("empty key line") << true << QByteArray("alpha\n\ncharlie\n")
                                    << QByteArray("1\n") << QByteArray("tesvar ") << "";
    QTest::newRow("CRLF key file") << true << QByteArray("alpha\r\nbravo\r\n")
                                   << QByteArray("1\n") << QByteArray("tesvar bravo") << "*****";
    // The last line counts even without a line feed: there are two keys, and 1 mod 2 is 1.
    QTest::newRow("no final line feed") << true << QByteArray("alpha\nbravo")
                                        << QByteArray("1\n") << QByteArray("tesvar bravo")
                                        << "*****";
    QTest::newRow("empty key file") << true << QByteArray() << QByteArray("1\n") << QByteArray()
                                    << QString();
    QTest::newRow("missing key file") << false << QByteArray() << QByteArray("1\n")
                                      << QByteArray() << QString();
}

// Runs one complete handshake and then compares everything the client wrote, logged and displayed.
// An empty or missing key file does not stop the link: the client sends no key line, and the
// peer's confirmation still makes it ready.
void TstVelm::handshake()
{
    QFETCH(bool, haveKeyFile);
    QFETCH(QByteArray, keys);
    QFETCH(QByteArray, firstLine);
    QFETCH(QByteArray, keyLine);
    QFETCH(QString, mask);

    if (haveKeyFile)
        QVERIFY(writeTextFile(QStringLiteral("tesvar.key"), keys));

    LogCapture debug;
    LinePeer peer;
    Velm v;
    pointVelmAt(v, peer.port());
    QSignalSpy logSpy(&v, &Velm::log);
    QSignalSpy vlogSpy(&v, &Velm::vlog);
    QSignalSpy readySpy(&v, &Velm::velmIsReady);

    v.connectToVelm();
    QVERIFY(peer.waitForClient());
    QVERIFY(!v.isConnected());
    // The widget leaves Disconnected on the first line received, not on the TCP connection, so
    // nothing may have changed yet.
    QCOMPARE(velmStatus(v)->text(), QStringLiteral("Disconnected"));

    peer.send(firstLine);
    QTRY_COMPARE(velmStatus(v)->text(), QStringLiteral("Connecting"));
    QVERIFY(!v.isConnected());
    peer.send("System>tesvar Ok:\n");
    QTRY_VERIFY(v.isConnected());
    QCOMPARE(readySpy.count(), 1);

    // A round trip proves that the key line, if any, was all the client wrote before.
    v.sendCmd(QString(), QStringLiteral("probe"), QStringLiteral("X"));
    QList<QByteArray> expected;
    if (!keyLine.isEmpty())
        expected << keyLine;
    expected << "tesvar>probe X";
    QVERIFY(peer.waitForLines(expected.size()));
    QCOMPARE(peer.lines(), expected);
    // Checked on the raw bytes, so that a carriage return from a CRLF key file or first line
    // cannot slip through with the key.
    QVERIFY(!peer.received.contains('\r'));

    // The expected messages are built in the order of events: opening the file, failing to open
    // it, the key or its absence, then the confirmation. The list is compared whole, so an
    // additional message fails the test too.
    QStringList expectedLog { QStringLiteral("opening key file [%1]").arg(keyPath()) };
    if (!haveKeyFile)
        expectedLog << QStringLiteral("Can't open key file [%1]").arg(keyPath());
    if (keyLine.isEmpty())
        expectedLog << QStringLiteral("I have no key to exchange with Velm.");
    else
        expectedLog << QStringLiteral("sending key [tesvar][%1]").arg(mask);
    expectedLog << QStringLiteral("Connected To Velm");
    QCOMPARE(messages(logSpy), expectedLog);
    for (const QList<QVariant> &args : logSpy)
        QCOMPARE(args.at(1).value<QColor>(), QColor(0, 0, 0));
    QCOMPARE(velmStatus(v)->toolTip(), QStringLiteral("Connected To Velm"));

    // One entry for the number line and one for the confirmation.
    QCOMPARE(vlogSpy.count(), 2);
    QCOMPARE(vlogSpy.at(0).at(0).toString(),
             QStringLiteral("msg from velm[%1]").arg(QString::fromLatin1(firstLine).simplified()));
    // The text is logged with its blanks simplified, so the padded row expects msg from velm[12].
    QCOMPARE(vlogSpy.at(0).at(1).value<QColor>(), QColor(0, 0, 0));

    // The key itself shows nowhere: not in the client's messages nor in the debug output.
    const QStringList secrets = QString::fromLatin1(keys).split(QRegularExpression("\\s+"),
                                                                Qt::SkipEmptyParts);
    const QStringList seen = messages(logSpy) + messages(vlogSpy) + debug.lines();
    // Keys are searched for word by word, so zorba alone would be found as well. Empty parts had
    // to be skipped above, because every string contains the empty one. A key word added to the
    // rows must not occur in an ordinary message.
    for (const QString &secret : secrets) {
        for (const QString &line : seen)
            QVERIFY2(!line.contains(secret), qPrintable(line));
    }
}

// Both lines arrive in one write, so the client has to go on to the second line after handling the
// first. 4 mod 3 is 1, hence bravo.
void TstVelm::linesInOneSegment()
{
    QVERIFY(writeTextFile(QStringLiteral("tesvar.key"), threeKeys));
    LinePeer peer;
    Velm v;
    pointVelmAt(v, peer.port());
    QSignalSpy vlogSpy(&v, &Velm::vlog);
    QSignalSpy readySpy(&v, &Velm::velmIsReady);

    v.connectToVelm();
    QVERIFY(peer.waitForClient());
    peer.send("4\r\nSystem>tesvar Ok:\r\n");
    QTRY_VERIFY(v.isConnected());
    QCOMPARE(readySpy.count(), 1);
    // Logged without the line end, in order.
    QCOMPARE(messages(vlogSpy),
             QStringList({ QStringLiteral("msg from velm[4]"),
                           QStringLiteral("msg from velm[System>tesvar Ok:]") }));
    QVERIFY(peer.waitForLines(1));
    QCOMPARE(peer.lines(), QList<QByteArray>({ "tesvar bravo" }));
}

// Cuts both the number and the confirmation in the middle. A line may be acted on only once its
// line feed has arrived, and the remainder has to be kept for the next read.
void TstVelm::lineSplitAcrossSegments()
{
    QVERIFY(writeTextFile(QStringLiteral("tesvar.key"), threeKeys));
    LinePeer peer;
    Velm v;
    pointVelmAt(v, peer.port());
    QSignalSpy vlogSpy(&v, &Velm::vlog);

    v.connectToVelm();
    QVERIFY(peer.waitForClient());
    peer.send(" 1");
    // Gives the event loop time to deliver the fragment. Without the wait the two checks below
    // would hold simply because nothing had been read.
    QTest::qWait(100);
    QCOMPARE(vlogSpy.count(), 0);
    QCOMPARE(velmStatus(v)->text(), QStringLiteral("Disconnected"));

    peer.send("3 \nSys");
    QTRY_COMPARE(vlogSpy.count(), 1);
    // This text proves that the fragments were joined. The key alone would not, since 1 and 13
    // both leave the remainder 1 and select bravo.
    QCOMPARE(vlogSpy.at(0).at(0).toString(), QStringLiteral("msg from velm[13]"));
    QVERIFY(peer.waitForLines(1));
    QCOMPARE(peer.lines(), QList<QByteArray>({ "tesvar bravo" }));

    peer.send("tem>tesvar Ok:\n");
    QTRY_VERIFY(v.isConnected());
    QCOMPARE(vlogSpy.count(), 2);
}

// The reply must begin with System>, the name and Ok: in exactly that form, and may continue with
// other text. Any other line at this point makes the client hang up.
void TstVelm::confirmation_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("renameTo");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("exact") << QByteArray("System>tesvar Ok:\n") << QString() << true;
    QTest::newRow("anything after") << QByteArray("System>tesvar Ok: welcome back\n") << QString()
                                    << true;
    QTest::newRow("CRLF") << QByteArray("System>tesvar Ok:\r\n") << QString() << true;
    QTest::newRow("lower-case s") << QByteArray("system>tesvar Ok:\n") << QString() << false;
    QTest::newRow("no colon") << QByteArray("System>tesvar Ok\n") << QString() << false;
    QTest::newRow("no space") << QByteArray("System>tesvarOk:\n") << QString() << false;
    QTest::newRow("shorter") << QByteArray("System>tes\n") << QString() << false;
    QTest::newRow("longer name") << QByteArray("System>tesvar2 Ok:\n") << QString() << false;
    QTest::newRow("empty") << QByteArray("\n") << QString() << false;
    // The name is taken from the field when the reply arrives, not from the key line already sent.
    // After the change to other, a reply for tesvar is refused and one for other is accepted.
    QTest::newRow("renamed, old name") << QByteArray("System>tesvar Ok:\n") << "other" << false;
    QTest::newRow("renamed, new name") << QByteArray("System>other Ok:\n") << "other" << true;
    // Once refused, a confirmation in the same segment does not count.
    QTest::newRow("refusal then confirmation")
            << QByteArray("System>tesvar Ok\nSystem>tesvar Ok:\n") << QString() << false;
}

void TstVelm::confirmation()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, renameTo);
    QFETCH(bool, accepted);

    QVERIFY(writeTextFile(QStringLiteral("tesvar.key"), threeKeys));
    LinePeer peer;
    Velm v;
    pointVelmAt(v, peer.port());
    // The three signals write into one list, because separate spies could not show their order
    // relative to each other.
    QStringList events;
    connect(&v, &Velm::velmIsReady, this, [&] { events << QStringLiteral("ready"); });
    connect(&v, &Velm::velmIsNotReady, this, [&] { events << QStringLiteral("notReady"); });
    connect(&v, &Velm::log, this, [&](const QString &msg) { events << msg; });

    v.connectToVelm();
    QVERIFY(peer.waitForClient());
    peer.send("0\n");
    // The key line has to be out before the name changes, so that it still carries the old name
    // and just the reply is judged by the new one.
    QVERIFY(peer.waitForLines(1));
    if (!renameTo.isEmpty())
        velmField(v, "nameOnVelmLE")->setText(renameTo);
    // Drops the messages about the key file and the key, leaving only what the reply causes.
    events.clear();
    peer.send(reply);

    if (accepted) {
        QTRY_VERIFY(v.isConnected());
        // Listeners of velmIsReady run before the log line.
        QCOMPARE(events, QStringList({ QStringLiteral("ready"), QStringLiteral("Connected To Velm") }));
        QCOMPARE(velmStatus(v)->text(), QStringLiteral("Connected"));
        QCOMPARE(velmButton(v)->text(), QStringLiteral("Disconnect"));
        QVERIFY(peer.clientConnected());
    } else {
        QVERIFY(peer.waitForDisconnect());
        // The whole list is compared, so a refusal must give the signal and no log message.
        QTRY_COMPARE(events, QStringList({ QStringLiteral("notReady") }));
        QVERIFY(!v.isConnected());
        QCOMPARE(velmStatus(v)->text(), QStringLiteral("Disconnected"));
        QCOMPARE(velmButton(v)->text(), QStringLiteral("Connect"));
        // The client hangs up and does not come back by itself.
        QTest::qWait(100);
        QVERIFY(!peer.hasPendingClient());
    }
}

// The state is the index into all four tables: 0 for Disconnected, 1 for Connecting, 2 for
// Connected. QCOMPARE returns only from this function when it fails, so the calling test is marked
// as failed but runs on.
static void checkPaint(Velm &v, int state)
{
    static const char *const label[] = { "Disconnected", "Connecting", "Connected" };
    static const char *const labelStyle[] = { "background-color: rgb(176, 192, 192);",
                                              "background-color: rgb(255, 243, 162);",
                                              "background-color: rgb(211, 255, 241);" };
    static const char *const button[] = { "Connect", "Connecting", "Disconnect" };
    static const char *const buttonStyle[] = { "background-color: rgb(96, 255, 181);",
                                               "background-color: rgb(240, 240, 240);",
                                               "background-color: rgb(255, 255, 128);" };
    QCOMPARE(velmStatus(v)->text(), QLatin1String(label[state]));
    QCOMPARE(velmStatus(v)->styleSheet(), QLatin1String(labelStyle[state]));
    QCOMPARE(velmButton(v)->text(), QLatin1String(button[state]));
    QCOMPARE(velmButton(v)->styleSheet(), QLatin1String(buttonStyle[state]));
    QCOMPARE(v.isConnected(), state == 2);
}

void TstVelm::stateWalk()
{
    QVERIFY(writeTextFile(QStringLiteral("tesvar.key"), threeKeys));
    LinePeer peer;
    Velm v;
    pointVelmAt(v, peer.port());
    QSignalSpy notReadySpy(&v, &Velm::velmIsNotReady);

    checkPaint(v, 0);
    v.connectToVelm();
    QVERIFY(peer.waitForClient());
    // An open TCP connection without a line yet still counts as Disconnected.
    QTRY_COMPARE(peer.client->state(), QAbstractSocket::ConnectedState);
    // Lets the client handle its side of the connection, so that a repaint on connecting would
    // show in the check below.
    QTest::qWait(20);
    checkPaint(v, 0);

    peer.send("2\n");
    QTRY_COMPARE(velmStatus(v)->text(), QStringLiteral("Connecting"));
    checkPaint(v, 1);

    peer.send("System>tesvar Ok:\n");
    QTRY_VERIFY(v.isConnected());
    checkPaint(v, 2);
    // The signal must stay silent on the way up. The loss of the link below then accounts for
    // exactly one emission.
    QCOMPARE(notReadySpy.count(), 0);

    peer.dropClient();
    QTRY_COMPARE(notReadySpy.count(), 1);
    checkPaint(v, 0);

    // No reconnection by itself.
    QTest::qWait(100);
    QVERIFY(!peer.hasPendingClient());
}

void TstVelm::connectWhileUnconfirmed()
{
    QVERIFY(writeTextFile(QStringLiteral("tesvar.key"), threeKeys));
    LinePeer peer;
    Velm v;
    pointVelmAt(v, peer.port());
    QSignalSpy notReadySpy(&v, &Velm::velmIsNotReady);

    v.connectToVelm();
    QVERIFY(peer.waitForClient());
    peer.send("0\n");
    QTRY_COMPARE(velmStatus(v)->text(), QStringLiteral("Connecting"));

    QTcpSocket *first = peer.client;
    peer.client = nullptr; // keep the first connection open on our side for the check below
    v.connectToVelm();
    // The open connection is dropped at once, inside the call.
    QCOMPARE(notReadySpy.count(), 1);
    checkPaint(v, 0);
    QTRY_COMPARE(first->state(), QAbstractSocket::UnconnectedState);
    // The test took this socket away from the peer and so deletes it itself.
    delete first;

    QVERIFY(peer.waitForClient());
    // The number 1 asks for bravo where the first attempt was asked for alpha, so the key line
    // shows which connection it answers.
    peer.send("1\nSystem>tesvar Ok:\n");
    QTRY_VERIFY(v.isConnected());
    // The key line may still be on its way to the peer when the confirmation lands.
    QVERIFY(peer.waitForLines(1));
    QCOMPARE(peer.lines(), QList<QByteArray>({ "tesvar bravo" }));
}

// One button serves all three states. The spy keeps counting across the clicks: 1 after the
// restart while Connecting, 2 after the disconnect.
void TstVelm::buttonClicks()
{
    QVERIFY(writeTextFile(QStringLiteral("tesvar.key"), threeKeys));
    LinePeer peer;
    Velm v;
    pointVelmAt(v, peer.port());
    QSignalSpy notReadySpy(&v, &Velm::velmIsNotReady);

    // Disconnected: a click connects.
    QTest::mouseClick(velmButton(v), Qt::LeftButton);
    QVERIFY(peer.waitForClient());
    peer.send("0\n");
    QTRY_COMPARE(velmStatus(v)->text(), QStringLiteral("Connecting"));

    // Connecting: a click drops the connection and starts a new attempt.
    QTest::mouseClick(velmButton(v), Qt::LeftButton);
    QCOMPARE(notReadySpy.count(), 1);
    QVERIFY(peer.waitForClient());
    peer.send("0\nSystem>tesvar Ok:\n");
    QTRY_VERIFY(v.isConnected());

    // Connected: a click disconnects gracefully; the state holds until the socket reports it.
    QTest::mouseClick(velmButton(v), Qt::LeftButton);
    QVERIFY(peer.waitForDisconnect());
    // Waited for, unlike the count after the second click, because a graceful close is reported
    // only later through the event loop.
    QTRY_COMPARE(notReadySpy.count(), 2);
    checkPaint(v, 0);
    QTest::qWait(100);
    QVERIFY(!peer.hasPendingClient());
}

void TstVelm::invalidPort_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("message");

    QTest::newRow("65536") << "65536" << "Invalid port [65536]";
    QTest::newRow("70000") << "70000" << "Invalid port [70000]";
    QTest::newRow("-1") << "-1" << "Invalid port [-1]";
    // Digits too large for an int are still reported as an invalid port, quoting the field as
    // typed. They do not turn into port 0 as abc does.
    QTest::newRow("beyond int") << "99999999999" << "Invalid port [99999999999]";
    // Not a number at all: port 0, which nobody listens on.
    QTest::newRow("not a number") << "abc" << "Connection refused";
    QTest::newRow("0") << "0" << "Connection refused";
}

void TstVelm::invalidPort()
{
    QFETCH(QString, port);
    QFETCH(QString, message);

    Velm v;
    pointVelmAt(v, 1);
    // Replaces the port that pointVelmAt has just filled in. Name, host and key file keep their
    // usable values, so the port alone decides the outcome.
    velmField(v, "portLE")->setText(port);
    QSignalSpy logSpy(&v, &Velm::log);
    QSignalSpy notReadySpy(&v, &Velm::velmIsNotReady);

    v.connectToVelm();
    QTRY_COMPARE(logSpy.count(), 1);
    // Leaves time for a second message or a retry, so that the exact comparison below also rules
    // those out.
    QTest::qWait(100);
    QCOMPARE(messages(logSpy), QStringList { message });
    QCOMPARE(velmStatus(v)->toolTip(), message);
    // No connection was ever open, so there is none to report as lost.
    QCOMPARE(notReadySpy.count(), 0);
    checkPaint(v, 0);
}

void TstVelm::failedAttemptIsReported()
{
    quint16 closedPort;
    {
        // Borrows a free port and gives it back at the end of the block, so that the attempt below
        // is refused.
        QTcpServer s;
        QVERIFY(s.listen(QHostAddress::LocalHost, 0));
        closedPort = s.serverPort();
    }
    Velm v;
    pointVelmAt(v, closedPort);
    QSignalSpy logSpy(&v, &Velm::log);
    QSignalSpy notReadySpy(&v, &Velm::velmIsNotReady);

    v.connectToVelm();
    QTRY_COMPARE(logSpy.count(), 1);
    QCOMPARE(logSpy.at(0).at(0).toString(), QStringLiteral("Connection refused"));
    // No retry.
    QTest::qWait(200);
    QCOMPARE(logSpy.count(), 1);
    QCOMPARE(notReadySpy.count(), 0);
    checkPaint(v, 0);

    // A later click tries again and works once a server is there.
    QVERIFY(writeTextFile(QStringLiteral("tesvar.key"), threeKeys));
    LinePeer peer;
    pointVelmAt(v, peer.port());
    // The same widget is used again, which shows that a failed attempt leaves nothing behind that
    // blocks the next one.
    QVERIFY(bringUpVelm(v, peer));
}

void TstVelm::oversizedLine_data()
{
    QTest::addColumn<bool>("confirmed");
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("aborted");

    // The limit is 1024 * 1024 = 1048576 bytes without a line feed. Exactly that many are still
    // accepted, and one more ends the connection.
    QTest::newRow("1 MiB, connected") << true << 1024 * 1024 << false;
    QTest::newRow("1 MiB + 1, connected") << true << 1024 * 1024 + 1 << true;
    QTest::newRow("4 MiB, connected") << true << 4 * 1024 * 1024 << true;
    // The widget still shows Disconnected here, as no line has arrived. Yet velmIsNotReady is
    // expected, because an open connection is being dropped.
    QTest::newRow("1 MiB + 1, before the first line") << false << 1024 * 1024 + 1 << true;
}

void TstVelm::oversizedLine()
{
    QFETCH(bool, confirmed);
    QFETCH(int, size);
    QFETCH(bool, aborted);

    QVERIFY(writeTextFile(QStringLiteral("tesvar.key"), threeKeys));
    LinePeer peer;
    Velm v;
    pointVelmAt(v, peer.port());
    if (confirmed) {
        QVERIFY(bringUpVelm(v, peer));
    } else {
        v.connectToVelm();
        QVERIFY(peer.waitForClient());
    }
    // Created after the link is up, so that the messages of the handshake are not counted.
    QSignalSpy logSpy(&v, &Velm::log);
    QSignalSpy notReadySpy(&v, &Velm::velmIsNotReady);

    // No line feed is sent, so the client must hold all of it as one unfinished line.
    peer.send(QByteArray(size, 'x'));
    const QString message = QStringLiteral(
            "Line from Velm exceeds 1048576 bytes without a line feed; connection aborted");
    if (aborted) {
        QVERIFY(peer.waitForDisconnect());
        QTRY_COMPARE(notReadySpy.count(), 1);
        QCOMPARE(messages(logSpy), QStringList { message });
        checkPaint(v, 0);
    } else {
        QTest::qWait(200);
        QVERIFY(logSpy.isEmpty());
        // The long line completes and is dropped as unparsable; the link still answers.
        peer.send("\nprobe>tesvar IsBusy\n");
        QVERIFY(peer.waitForLines(1));
        QCOMPARE(peer.lines(), QList<QByteArray>({ "tesvar>probe @IsBusy 0" }));
        QVERIFY(v.isConnected());
    }
}

// Each row names a call, its arguments, the exact bytes on the wire and the text carried by the
// signal. Each is run with and without logging, so the ten entries make twenty rows.
void TstVelm::sending_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("logging");

    struct Row
    {
        const char *tag;
        const char *call;
        QStringList args;
        QByteArray wire;
        QString line;
    };
    // An answer swaps the two ends of the request and puts @ before its command: user.c1>tesvar
    // IsBusy answered with 0 becomes tesvar>user.c1 @IsBusy 0. An event goes to System with an
    // underscore before its text, and an empty channel leaves out the dot after the name.
    const Row rows[] = {
        { "sendCmd", "cmd", { "", "chSelector", "GetValue" }, "tesvar>chSelector GetValue", {} },
        { "sendCmdV with channel", "cmdv", { "c1", "chSelector", "SetValue", "ch2" },
          "tesvar.c1>chSelector SetValue ch2", {} },
        { "sendCmdV empty value", "cmdv", { "", "chSelector", "SetValue", "" },
          "tesvar>chSelector SetValue", {} },
        { "sendEvent", "event", { "", "ChangedIsBusy 1" }, "tesvar>System _ChangedIsBusy 1", {} },
        { "sendEvent with channel", "event", { "c3", "Moved" }, "tesvar.c3>System _Moved", {} },
        { "sendAns", "ans", { "user.c1>tesvar IsBusy", "0" }, "tesvar>user.c1 @IsBusy 0", {} },
        { "sendAns from the addressed channel", "ans", { "user>tesvar.ch2 Start", "go" },
          "tesvar.ch2>user @Start go", {} },
        { "sendOk", "ok", { "user>tesvar.ch2 Start" }, "tesvar.ch2>user @Start Ok:", {} },
        // Every line goes out as UTF-8, so a UTF-8 reader gets the value back intact.
        { "Latin-1 value", "cmdv", { "", "n", "SetValue", QStringLiteral("caf\u00e9") },
          "tesvar>n SetValue caf\xc3\xa9", QStringLiteral("tesvar>n SetValue caf\u00e9") },
        { "value beyond Latin-1", "cmdv",
          { "", "n", "SetValue", QStringLiteral("\u30c1\u30e3\u30f3\u30cd\u30eb") },
          QStringLiteral("tesvar>n SetValue \u30c1\u30e3\u30f3\u30cd\u30eb").toUtf8(),
          QStringLiteral("tesvar>n SetValue \u30c1\u30e3\u30f3\u30cd\u30eb") },
    };
    for (const Row &r : rows) {
        // For plain ASCII the wire bytes and the text agree, so those entries leave line empty.
        // The others must give it, because the two UTF-8 bytes c3 a9 would be read here as two
        // characters instead of one.
        const QString line = r.line.isEmpty() ? QString::fromLatin1(r.wire) : r.line;
        for (bool logging : { false, true }) {
            QTest::addRow("%s%s", r.tag, logging ? ", logged" : "")
                    << QString::fromLatin1(r.call) << r.args << r.wire << line << logging;
        }
    }
}

void TstVelm::sending()
{
    QFETCH(QString, call);
    QFETCH(QStringList, args);
    QFETCH(QByteArray, wire);
    QFETCH(QString, line);
    QFETCH(bool, logging);

    QVERIFY(writeTextFile(QStringLiteral("tesvar.key"), threeKeys));
    LinePeer peer;
    Velm v;
    pointVelmAt(v, peer.port());
    QVERIFY(bringUpVelm(v, peer));
    v.setLogSendingMsg(logging);

    // The spies start after the handshake and therefore see nothing but the one call under test.
    QSignalSpy logSpy(&v, &Velm::log);
    QSignalSpy askSpy(&v, &Velm::sendingAskToVelm);
    QSignalSpy eventSpy(&v, &Velm::sendingEventToVelm);
    QSignalSpy ansSpy(&v, &Velm::sendingAnsToVelm);
    QSignalSpy *expectedSpy = nullptr;

    if (call == QLatin1String("cmd")) {
        v.sendCmd(args[0], args[1], args[2]);
        expectedSpy = &askSpy;
    } else if (call == QLatin1String("cmdv")) {
        v.sendCmdV(args[0], args[1], args[2], args[3]);
        expectedSpy = &askSpy;
    } else if (call == QLatin1String("event")) {
        v.sendEvent(args[0], args[1]);
        expectedSpy = &eventSpy;
    } else {
        AMsg msg;
        // The line feed is added so that the request is parsed in the form in which it would
        // arrive from the server.
        QVERIFY(msg.parse(args[0] + QLatin1Char('\n')));
        if (call == QLatin1String("ans"))
            v.sendAns(msg, args[1]);
        else
            v.sendOk(msg);
        expectedSpy = &ansSpy;
    }

    QVERIFY(peer.waitForLines(1));
    // Compares the whole raw buffer, so a second line or a missing line feed would show. This
    // relies on bringUpVelm leaving no key line in it.
    QCOMPARE(peer.received, wire + '\n');
    // Exactly one of the three signals may fire, and only once.
    for (QSignalSpy *spy : { &askSpy, &eventSpy, &ansSpy })
        QCOMPARE(spy->count(), spy == expectedSpy ? 1 : 0);
    QCOMPARE(expectedSpy->at(0).at(0).toString(), line);

    if (logging) {
        QCOMPARE(logSpy.count(), 1);
        QCOMPARE(logSpy.at(0).at(0).toString(), QStringLiteral("---- Snd ") + line);
        QCOMPARE(logSpy.at(0).at(1).value<QColor>(), QColor(0, 200, 120));
    } else {
        QCOMPARE(logSpy.count(), 0);
    }
}

// Each call is tried with no connection and with one that is open but not confirmed. The refusal
// quotes the complete line that would have been sent.
void TstVelm::refusedWhileNotReady_data()
{
    QTest::addColumn<bool>("linkOpen");
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("refusal");

    for (bool open : { false, true }) {
        const char *where = open ? "Connecting" : "Disconnected";
        QTest::addRow("sendCmd, %s", where)
                << open << "cmd" << "Velm is not ready (tesvar>chSelector GetValue)";
        QTest::addRow("sendCmdV, %s", where)
                << open << "cmdv" << "Velm is not ready (tesvar.c1>chSelector SetValue ch2)";
        QTest::addRow("sendEvent, %s", where)
                << open << "event" << "Velm is not ready (tesvar>System _ChangedIsBusy 1)";
        QTest::addRow("sendOk, %s", where)
                << open << "ok" << "Velm is not ready (tesvar.ch2>user @Start Ok:)";
    }
}

void TstVelm::refusedWhileNotReady()
{
    QFETCH(bool, linkOpen);
    QFETCH(QString, call);
    QFETCH(QString, refusal);

    QVERIFY(writeTextFile(QStringLiteral("tesvar.key"), threeKeys));
    LinePeer peer;
    Velm v;
    pointVelmAt(v, peer.port());
    // Logging is switched on so that the empty log at the end means something: a refused line must
    // not be logged as sent.
    v.setLogSendingMsg(true);
    if (linkOpen) {
        v.connectToVelm();
        QVERIFY(peer.waitForClient());
        peer.send("0\n");
        QVERIFY(peer.waitForLines(1));
        QCOMPARE(velmStatus(v)->text(), QStringLiteral("Connecting"));
    }

    QSignalSpy logSpy(&v, &Velm::log);
    QSignalSpy askSpy(&v, &Velm::sendingAskToVelm);
    QSignalSpy eventSpy(&v, &Velm::sendingEventToVelm);
    QSignalSpy ansSpy(&v, &Velm::sendingAnsToVelm);
    QSignalSpy *spy = nullptr;
    if (call == QLatin1String("cmd")) {
        v.sendCmd(QString(), QStringLiteral("chSelector"), QStringLiteral("GetValue"));
        spy = &askSpy;
    } else if (call == QLatin1String("cmdv")) {
        v.sendCmdV(QStringLiteral("c1"), QStringLiteral("chSelector"), QStringLiteral("SetValue"),
                   QStringLiteral("ch2"));
        spy = &askSpy;
    } else if (call == QLatin1String("event")) {
        // Becoming busy sends the event ChangedIsBusy 1 by itself. The state changes even though
        // the event is refused.
        v.setBusy(true);
        QVERIFY(v.busy());
        spy = &eventSpy;
    } else {
        AMsg msg;
        QVERIFY(msg.parse(QStringLiteral("user>tesvar.ch2 Start\n")));
        v.sendOk(msg);
        spy = &ansSpy;
    }
    // The refusal comes through the same signal as a sent line, so a listener can tell the two
    // apart only by the text.
    QCOMPARE(spy->count(), 1);
    QCOMPARE(spy->at(0).at(0).toString(), refusal);
    QCOMPARE(askSpy.count() + eventSpy.count() + ansSpy.count(), 1);
    QCOMPARE(logSpy.count(), 0);

    if (linkOpen) {
        // Nothing was queued either: after the confirmation only the new line goes out.
        peer.send("System>tesvar Ok:\n");
        QTRY_VERIFY(v.isConnected());
        v.sendCmd(QString(), QStringLiteral("probe"), QStringLiteral("X"));
        QVERIFY(peer.waitForLines(2));
        QCOMPARE(peer.lines(), QList<QByteArray>({ "tesvar alpha", "tesvar>probe X" }));
    }
}

// A listener of log calls connectToVelm while the client is still working through lines of the old
// connection. The lines left over must not reach the new one, where the old confirmation would
// make it ready without a handshake.
void TstVelm::listenerRestartsMidBatch()
{
    QVERIFY(writeTextFile(QStringLiteral("tesvar.key"), threeKeys));
    LinePeer peer;
    Velm v;
    pointVelmAt(v, peer.port());
    QSignalSpy readySpy(&v, &Velm::velmIsReady);
    bool restarted = false;
    connect(&v, &Velm::log, this, [&](const QString &msg) {
        // The second attempt logs the same message. Without the flag it would restart again, and
        // so on without end.
        if (!restarted && msg.startsWith(QLatin1String("sending key"))) {
            restarted = true;
            v.connectToVelm();
        }
    });

    v.connectToVelm();
    QVERIFY(peer.waitForClient());
    QTcpSocket *first = peer.client;
    // Lets go of the first socket without closing it, so that the peer can take the second client
    // while this one is still being written to.
    peer.client = nullptr;
    // All three lines go out in one write, so that the confirmation and the request are likely to
    // be waiting when the listener restarts.
    first->write("0\nSystem>tesvar Ok:\nprobe>tesvar IsBusy\n");
    first->flush();

    // The rest of the batch belonged to the dropped connection and is not handed on.
    QVERIFY(peer.waitForClient());
    QTRY_COMPARE(first->state(), QAbstractSocket::UnconnectedState);
    // The confirmation in the old batch must count for neither connection.
    QCOMPARE(readySpy.count(), 0);
    checkPaint(v, 0);
    delete first;

    peer.send("1\nSystem>tesvar Ok:\n");
    QTRY_VERIFY(v.isConnected());
    // The key line may still be on its way to the peer when the confirmation lands.
    QVERIFY(peer.waitForLines(1));
    QCOMPARE(peer.lines(), QList<QByteArray>({ "tesvar bravo" }));
}

// The trigger names the signal whose listener deletes the widget. With log: in front it is the log
// message that begins with the remaining text. The last column lists the lines that must still
// have reached the peer.
void TstVelm::listenerDeletesClientMidBatch_data()
{
    QTest::addColumn<QString>("trigger");
    QTest::addColumn<QByteArray>("batch");
    QTest::addColumn<QList<QByteArray>>("sent");

    const QByteArray batch = "0\nSystem>tesvar Ok:\nprobe>tesvar Other\nprobe>tesvar IsBusy\n"
                             "probe>tesvar Hello\n";
    const QList<QByteArray> key { "tesvar alpha" };
    QTest::newRow("vlog") << "vlog" << batch << QList<QByteArray>();
    QTest::newRow("log opening") << "log:opening key file" << batch << QList<QByteArray>();
    // This message comes before the key is written, so a deletion at this point leaves the peer
    // with nothing.
    QTest::newRow("log sending key") << "log:sending key" << batch << QList<QByteArray>();
    QTest::newRow("velmIsReady") << "velmIsReady" << batch << key;
    QTest::newRow("log connected") << "log:Connected To Velm" << batch << key;
    // The deletion comes before IsBusy is answered, so the key line is all that got out.
    QTest::newRow("anyAsk") << "anyAsk" << batch << key;
    // The answer is expected at the peer although the widget is deleted inside the signal that
    // announces it. The request after IsBusy is never handled.
    QTest::newRow("sendingAnsToVelm")
            << "sendingAnsToVelm" << batch << (key + QList<QByteArray> { "tesvar>probe @IsBusy 0" });
    // Needs a batch of its own, since the signal is emitted only after a line that does not
    // confirm. The request behind the refusal must stay unanswered.
    QTest::newRow("velmIsNotReady after refusal")
            << "velmIsNotReady" << QByteArray("0\nrefused\nprobe>tesvar IsBusy\n") << key;
}

void TstVelm::listenerDeletesClientMidBatch()
{
    QFETCH(QString, trigger);
    QFETCH(QByteArray, batch);
    QFETCH(QList<QByteArray>, sent);

    QVERIFY(writeTextFile(QStringLiteral("tesvar.key"), threeKeys));
    LinePeer peer;
    // QPointer turns null when the widget is deleted, whichever listener does it. The test waits
    // for that, and a second call of the listener would delete a null pointer, which does nothing.
    QPointer<Velm> v = new Velm;
    pointVelmAt(*v, peer.port());
    auto kill = [&v] { delete v.data(); };
    if (trigger == QLatin1String("vlog"))
        connect(v, &Velm::vlog, this, kill);
    else if (trigger == QLatin1String("velmIsReady"))
        connect(v, &Velm::velmIsReady, this, kill);
    else if (trigger == QLatin1String("velmIsNotReady"))
        connect(v, &Velm::velmIsNotReady, this, kill);
    else if (trigger == QLatin1String("anyAsk"))
        connect(v, &Velm::anyAsk, this, kill);
    else if (trigger == QLatin1String("sendingAnsToVelm"))
        connect(v, &Velm::sendingAnsToVelm, this, kill);
    else
        connect(v, &Velm::log, this, [&v, prefix = trigger.mid(4)](const QString &msg) {
            // The prefix is the trigger without its first four characters, log:, so that other log
            // messages pass without effect.
            if (msg.startsWith(prefix))
                delete v.data();
        });

    v->connectToVelm();
    QVERIFY(peer.waitForClient());
    peer.send(batch);
    QTRY_VERIFY(v.isNull());
    QVERIFY(peer.waitForDisconnect());
    // Read after the disconnect, when no further line can arrive on that connection, so the list
    // is final.
    QCOMPARE(peer.lines(), sent);
}

void TstVelm::destructorClosesConfirmedLink()
{
    QVERIFY(writeTextFile(QStringLiteral("tesvar.key"), threeKeys));
    LinePeer peer;
    auto v = std::make_unique<Velm>();
    pointVelmAt(*v, peer.port());
    QVERIFY(bringUpVelm(*v, peer));
    // The link is confirmed and nobody has asked to disconnect, so destroying the widget has to
    // close the connection by itself.
    v.reset();
    QVERIFY(peer.waitForDisconnect());
}

// Starts a QApplication, which the widgets in these tests need.
QTEST_MAIN(TstVelm)
#include "tst_velm.moc"
