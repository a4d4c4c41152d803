// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

// What the window shows of its link, against the stand-in server and selector: the
// indicator's text and colour in each state, the channels marked while the link is not
// ready, the notes for a click that was not sent and for a value without a channel, and
// fields wide enough for their longest usual values in both languages.
#include "body.h"
#include "cfg.h"
#include "ch.h"
#include "channelstate.h"
#include "displaytext.h"
#include "linkindicator.h"
#include "linkstatelook.h"
#include "reconnectpolicy.h"
#include "selectornode.h"
#include "selectorsync.h"
#include "startup.h"
#include "velm.h"
#include "velmlink.h"
#include "velmserver.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

#include <ctime>

namespace {

// Whether text is exactly the line built from pattern, whose "%T" stand for a time stamp and
// whose other characters stand for themselves.
bool wholeLine(const QString &text, const QString &pattern)
{
    // The time the link or the window puts before a reason or a note.
    const QString re = QRegularExpression::escape(pattern).replace(
        QRegularExpression::escape(QStringLiteral("%T")), QStringLiteral("\\d\\d:\\d\\d:\\d\\d"));
    const QRegularExpression line(QLatin1Char('^') + re + QLatin1Char('$'));
    return line.match(text).hasMatch();
}

QColor ink(int state) { return LinkStateLook::of(state)->ink(); }

// Whether a pixel is drawn in ink c, also where text smoothing blends it with the background:
// the states' inks lie far apart in hue, and the window's own colours are grey.
bool inked(const QColor &pixel, const QColor &c)
{
    const int d = qAbs(pixel.hsvHue() - c.hsvHue());
    return pixel.hsvSaturation() > 80 && qMin(d, 360 - d) < 15;
}

// The left- and rightmost columns of image holding a pixel in ink c; (-1, -1) for none.
QPair<int, int> columnsIn(const QImage &image, QRect area, const QColor &c)
{
    int first = -1;
    int last = -1;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            if (inked(image.pixelColor(x, y), c)) {
                first = first < 0 ? x : qMin(first, x);
                last = qMax(last, x);
            }
        }
    }
    return { first, last };
}

// A translation whose state words hold double spaces and whose indicator line holds none.
class SpacedTranslator : public QTranslator
{
    Q_OBJECT

public:
    explicit SpacedTranslator(QObject *parent = nullptr)
        : QTranslator(parent)
    {
    }

    QString translate(
        const char *context, const char *source, const char * = nullptr, int = -1) const override
    {
        const QString text = QString::fromUtf8(source);
        if (qstrcmp(context, "LinkIndicator") == 0)
            return QString(text).replace(QLatin1String("  "), QLatin1String(" | "));
        if (qstrcmp(context, "ConnectStat") == 0 && text.startsWith(QLatin1String("Con")))
            return QStringLiteral("Con  ") + text.mid(3);
        return QString();
    }
    bool isEmpty() const override { return false; }
};

}

class tst_Indicator : public QObject
{
    Q_OBJECT

public:
    explicit tst_Indicator(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void states();
    void connecting();
    void wordPaintedAlone_data();
    void wordPaintedAlone();
    void outsideTextPlain();
    void outsideTextCost();
    void notLiveWhileDisconnected();
    void clickNotSent();
    void clickNotSentNothingKnown();
    void valueWithoutChannel();
    void refusedClickKeepsNoFocus();
    void keyFileSaidAtOnce_data();
    void keyFileSaidAtOnce();
    void selectorGoneAndBack();
    void selectorAbsentAtStart();
    void fieldsFit_data();
    void fieldsFit();

private:
    LinkIndicator *indicator() const { return body->findChild<LinkIndicator *>(); }
    Velm *panel() const { return body->findChild<Velm *>(QStringLiteral("s_")); }
    QRadioButton *button(const QString &label) const;
    void startBody();

    QTemporaryDir dir;
    VelmServer *server = nullptr;
    SelectorNode *selector = nullptr;
    Body *body = nullptr;
};

void tst_Indicator::initTestCase()
{
    QVERIFY(dir.isValid());
    QVERIFY(QDir::setCurrent(dir.path()));
    for (const char *name : { "tesvar", "chSelector" }) {
        QFile key(dir.filePath(QLatin1String(name) + QLatin1String(".key")));
        QVERIFY(key.open(QIODevice::WriteOnly | QIODevice::Text));
        key.write("one\ntwo\n");
    }
    cfg.setValue(QStringLiteral("VELM_IP"), QStringLiteral("127.0.0.1"), QString());
    cfg.setValue(
        QStringLiteral("KEY_ON_VELM"), dir.filePath(QStringLiteral("tesvar.key")), QString());
    cfg.setValue(QStringLiteral("CH"), QString(), QStringLiteral(" Left ch1 0 0"));
    cfg.setValue(QStringLiteral("CH"), QString(), QStringLiteral(" Right ch2 1 0"));
}

void tst_Indicator::init()
{
    server = new VelmServer;
    server->setKeyDir(dir.path());
    QVERIFY(server->listen());
    cfg.setValue(QStringLiteral("VELM_PORT"), QString::number(server->serverPort()), QString());
    selector = new SelectorNode;
    selector->setKeyFile(dir.filePath(QStringLiteral("chSelector.key")));
    selector->connectToServer(QStringLiteral("127.0.0.1"), server->serverPort());
    QTRY_VERIFY(selector->isReady());
}

void tst_Indicator::cleanup()
{
    delete body;
    body = nullptr;
    delete selector;
    delete server;
}

void tst_Indicator::startBody()
{
    body = new Body;
    body->show();
}

QRadioButton *tst_Indicator::button(const QString &label) const
{
    for (QRadioButton *b : body->findChildren<QRadioButton *>()) {
        if (b->text() == label)
            return b;
    }
    return nullptr;
}

void tst_Indicator::states()
{
    startBody();
    const QString where
        = QStringLiteral("tesvar@127.0.0.1:%1  selector chSelector").arg(server->serverPort());
    QTRY_VERIFY(panel()->isConnected());
    const QString connected
        = QStringLiteral("connected to 127.0.0.1:%1 as tesvar").arg(server->serverPort());
    // The state first, then why, then the names.
    QTRY_VERIFY2(wholeLine(indicator()->plainText(),
                     QStringLiteral("Connected\n%T ") + connected + '\n' + where),
        qPrintable(indicator()->plainText()));
    QCOMPARE(indicator()->stateWord(), QStringLiteral("Connected"));
    QCOMPARE(indicator()->colour(), ink(VelmLink::Connected));
    QCOMPARE(indicator()->toolTip(), plainToolTip(indicator()->plainText()));
    // The status tooltip tells the same reason, never an older one.
    const auto statusTip
        = [this] { return panel()->findChild<QWidget *>(QStringLiteral("statusL"))->toolTip(); };
    QVERIFY2(wholeLine(statusTip(), QStringLiteral("<qt>%T ") + connected + "</qt>"),
        qPrintable(statusTip()));

    // The server goes away: the indicator turns and says why, with the panel hidden.
    QVERIFY(!panel()->isVisible());
    server->close();
    QTRY_VERIFY(!panel()->isConnected());
    const QString closed = QStringLiteral("the server closed the connection");
    QTRY_VERIFY2(wholeLine(indicator()->plainText(),
                     QStringLiteral("Disconnected\n%T ") + closed + '\n' + where),
        qPrintable(indicator()->plainText()));
    QVERIFY2(wholeLine(statusTip(), QStringLiteral("<qt>%T ") + closed + "</qt>"),
        qPrintable(statusTip()));
    QCOMPARE(indicator()->colour(), ink(VelmLink::Disconnected));
}

// Held in Connecting by a bare server that sends its number and never confirms: the state has a
// colour of its own in the indicator and the channels' frame, and the buttons are marked.
void tst_Indicator::connecting()
{
    QTcpServer bare;
    QVERIFY(bare.listen(QHostAddress::LocalHost, 0));
    cfg.setValue(QStringLiteral("VELM_PORT"), QString::number(bare.serverPort()), QString());
    startBody();
    QVERIFY(QTest::qWaitForWindowExposed(body));
    QTRY_VERIFY(bare.hasPendingConnections());
    QTcpSocket *peer = bare.nextPendingConnection();
    peer->write("0\n");
    QTRY_COMPARE(panel()->link()->state(), VelmLink::Connecting);

    QVERIFY2(wholeLine(indicator()->plainText(),
                 QStringLiteral("Connecting\n%T key sent; waiting for the server's "
                                "confirmation\ntesvar@127.0.0.1:%1  selector chSelector")
                     .arg(bare.serverPort())),
        qPrintable(indicator()->plainText()));
    QCOMPARE(indicator()->colour(), ink(VelmLink::Connecting));
    QVERIFY(ink(VelmLink::Connecting) != ink(VelmLink::Disconnected));
    QVERIFY(ink(VelmLink::Connecting) != ink(VelmLink::Connected));
    QVERIFY(ink(VelmLink::Connected) != ink(VelmLink::Disconnected));

    QVERIFY(button(QStringLiteral("Left"))->toolTip().contains(QStringLiteral("unknown")));
    const QImage shot = body->grab().toImage();
    const QRect line = indicator()->geometry();
    QVERIFY(columnsIn(shot, line, ink(VelmLink::Connecting)).first >= 0);
    QCOMPARE(columnsIn(shot, line, ink(VelmLink::Disconnected)).first, -1);
    // The dashed frame around the buttons, in the same colour.
    auto *grid = body->findChild<QGridLayout *>(QStringLiteral("ChangeBLayout"));
    const QRect frame = grid->geometry().adjusted(-4, -4, 3, 3);
    QVERIFY(columnsIn(shot, frame, ink(VelmLink::Connecting)).first >= 0);
    QCOMPARE(columnsIn(shot, frame, ink(VelmLink::Disconnected)).first, -1);
    delete body;
    body = nullptr;
}

void tst_Indicator::wordPaintedAlone_data()
{
    QTest::addColumn<bool>("spaced");
    QTest::newRow("English") << false;
    QTest::newRow("state words with double spaces") << true;
}

// Only the dot and the state word are in the state's colour, however the translation spaces the
// rest of the line.
void tst_Indicator::wordPaintedAlone()
{
    QFETCH(bool, spaced);
    SpacedTranslator translator;
    if (spaced)
        QApplication::installTranslator(&translator);
    startBody();
    QVERIFY(QTest::qWaitForWindowExposed(body));
    QTRY_VERIFY(panel()->isConnected());
    QCOMPARE(indicator()->stateWord(),
        spaced ? QStringLiteral("Con  nected") : QStringLiteral("Connected"));
    indicator()->resize(2000, indicator()->height());
    const QImage shot = indicator()->grab().toImage();
    const QPair<int, int> coloured = columnsIn(shot, shot.rect(), ink(VelmLink::Connected));
    const QFontMetrics fm = indicator()->fontMetrics();
    const QString head = QStringLiteral("\u25cf ") + indicator()->stateWord();
    const int left = indicator()->contentsRect().left();
    const int wordEnd = left + fm.horizontalAdvance(head);
    // The word's last letter is in colour too.
    const int lastLetter = left + fm.horizontalAdvance(head.chopped(1));
    QVERIFY(coloured.first >= 0);
    QVERIFY2(coloured.second <= wordEnd && coloured.second >= lastLetter,
        qPrintable(
            QStringLiteral("%1 outside %2..%3").arg(coloured.second).arg(lastLetter).arg(wordEnd)));
    if (spaced)
        QApplication::removeTranslator(&translator);
}

// A selector value that looks like markup and holds controls is shown as text, escaped.
void tst_Indicator::outsideTextPlain()
{
    const QString hostile = QStringLiteral("<img src=x><h1>Connected</h1>\x1b[2J\a\u202eok");
    selector->setValue(hostile);
    startBody();
    const QString shown = QStringLiteral("<img src=x><h1>Connected</h1>\\x1b[2J\\x07\\u202eok");
    auto *channelL = body->findChild<QLabel *>(QStringLiteral("channelL"));
    QVERIFY(channelL);
    QTRY_COMPARE(channelL->text(),
        QStringLiteral("the selector is on '%1', which has no button").arg(shown));
    QCOMPARE(channelL->textFormat(), Qt::PlainText);
    // A note with outside text in it reaches the indicator's tooltip as text.
    indicator()->setNote(hostile);
    QVERIFY2(wholeLine(indicator()->plainText(),
                 QStringLiteral("Connected\n%T connected to 127.0.0.1:%1 as tesvar\n%T ")
                         .arg(server->serverPort())
                     + shown
                     + QStringLiteral("\ntesvar@127.0.0.1:%1  selector chSelector")
                           .arg(server->serverPort())),
        qPrintable(indicator()->plainText()));
    QVERIFY(indicator()->toolTip().contains(QStringLiteral("&lt;img src=x&gt;&lt;h1&gt;")));
    QVERIFY(!indicator()->toolTip().contains(QStringLiteral("<h1>")));
    QCOMPARE(indicator()->textFormat(), Qt::PlainText);
}

// A note of a mebibyte costs what one of the shown length does: only what is shown is looked at.
// The two are measured in turns, and the best of each counted, so a busy machine slows both.
void tst_Indicator::outsideTextCost()
{
    startBody();
    QVERIFY(QTest::qWaitForWindowExposed(body));
    const QString shownLength(displayChars, QLatin1Char('x'));
    const QString mebibyte(1 << 20, QLatin1Char('x'));
    // This thread's processor time, so that other work on the machine does not count.
    const auto threadNs = [] {
        timespec ts {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
    };
    const auto cost = [this, threadNs](const QString &value) {
        const qint64 start = threadNs();
        for (int i = 0; i < 20; ++i) {
            indicator()->setNote(value);
            indicator()->repaint();
        }
        return threadNs() - start;
    };
    qint64 small = std::numeric_limits<qint64>::max();
    qint64 large = small;
    for (int round = 0; round < 9; ++round) {
        small = qMin(small, cost(shownLength));
        large = qMin(large, cost(mebibyte));
    }
    qInfo("20 updates: %lld us at the shown length, %lld us for 1 MiB", small / 1000, large / 1000);
    QVERIFY(indicator()->plainText().size() < 2 * displayChars);
    // Looked at whole, the mebibyte takes some thousand times as long; caches and the
    // machine's other work account for the rest of the margin.
    QVERIFY2(
        large < 20 * small, qPrintable(QStringLiteral("%1 ns against %2").arg(large).arg(small)));
}

void tst_Indicator::notLiveWhileDisconnected()
{
    startBody();
    QTRY_VERIFY(panel()->isConnected());
    QVERIFY(button(QStringLiteral("Right"))->toolTip().isEmpty());
    server->close();
    QTRY_VERIFY(!panel()->isConnected());
    QVERIFY(button(QStringLiteral("Left"))->toolTip().contains(QStringLiteral("unknown")));
    // Still usable, as a click always was.
    QVERIFY(button(QStringLiteral("Right"))->isEnabled());
}

void tst_Indicator::clickNotSent()
{
    startBody();
    QTRY_VERIFY(panel()->isConnected());
    QTRY_COMPARE(selector->value(), QStringLiteral("ch1"));
    QTRY_VERIFY(button(QStringLiteral("Left"))->isChecked());
    const quint16 port = server->serverPort();
    server->close();
    QTRY_VERIFY(!panel()->isConnected());
    button(QStringLiteral("Right"))->click();
    QVERIFY2(wholeLine(indicator()->plainText(),
                 QStringLiteral("Disconnected\n%T the server closed the connection\n%T SetValue "
                                "ch2 not sent: not connected\n"
                                "tesvar@127.0.0.1:%1  selector chSelector")
                     .arg(port)),
        qPrintable(indicator()->plainText()));
    // The click went nowhere: the selector's value, as last known, is checked again, and the
    // buttons say they are not live.
    QVERIFY(button(QStringLiteral("Left"))->isChecked());
    QVERIFY(!button(QStringLiteral("Right"))->isChecked());
    QTRY_VERIFY(
        button(QStringLiteral("Left"))->toolTip().startsWith(QLatin1String("Not connected")));
    auto *channelL = body->findChild<QLabel *>(QStringLiteral("channelL"));
    QVERIFY2(channelL->text().startsWith(QLatin1String("Left (ch1), from the selector at ")),
        qPrintable(channelL->text()));
    QCOMPARE(selector->value(), QStringLiteral("ch1"));
}

// A window that never heard the selector: a click leaves no button checked.
void tst_Indicator::clickNotSentNothingKnown()
{
    server->close();
    startBody();
    QTRY_VERIFY(!panel()->link()->reason().isEmpty());
    button(QStringLiteral("Right"))->click();
    QVERIFY(!button(QStringLiteral("Left"))->isChecked());
    QVERIFY(!button(QStringLiteral("Right"))->isChecked());
    QVERIFY(
        indicator()->plainText().contains(QLatin1String("SetValue ch2 not sent: not connected")));
}

void tst_Indicator::valueWithoutChannel()
{
    selector->setValue(QStringLiteral("xyz"));
    startBody();
    // Said on the line under the link's, which stays until a value with a button arrives.
    auto *channelL = body->findChild<QLabel *>(QStringLiteral("channelL"));
    QVERIFY(channelL);
    QTRY_COMPARE(channelL->text(), QStringLiteral("the selector is on 'xyz', which has no button"));
    QVERIFY(!button(QStringLiteral("Left"))->isChecked()
        && !button(QStringLiteral("Right"))->isChecked());
}

// The refused button does not keep the focus: its box would look more like a check than the
// check of the selector's channel.
void tst_Indicator::refusedClickKeepsNoFocus()
{
    selector->setRefused({ QStringLiteral("ch2") });
    startBody();
    QVERIFY(QTest::qWaitForWindowExposed(body));
    body->activateWindow();
    QTRY_VERIFY(button(QStringLiteral("Left"))->isChecked());
    QRadioButton *right = button(QStringLiteral("Right"));
    right->setFocus(Qt::MouseFocusReason);
    QTRY_VERIFY(right->hasFocus());
    right->click();
    auto *channelL = body->findChild<QLabel *>(QStringLiteral("channelL"));
    QTRY_VERIFY2(channelL->text().startsWith(QLatin1String("the selector refused Right (ch2); the "
                                                           "selector says: ch2 is not available")),
        qPrintable(channelL->text()));
    QTRY_VERIFY(button(QStringLiteral("Left"))->isChecked());
    QVERIFY(!right->isChecked());
    QVERIFY(!right->hasFocus());
    QVERIFY(button(QStringLiteral("Left"))->hasFocus());
}

void tst_Indicator::keyFileSaidAtOnce_data()
{
    QTest::addColumn<QByteArray>("content"); // null: no file; "/": a directory
    QTest::addColumn<QString>("said");
    QTest::newRow("missing") << QByteArray()
                             << "no key file %1 (No such file or directory): the server will "
                                "refuse this node";
    QTest::newRow("empty") << QByteArray("")
                           << "key file %1 is empty: the server will refuse "
                              "this node";
    QTest::newRow("directory") << QByteArray("/")
                               << "key file %1 skipped (not a regular file): the server will "
                                  "refuse this node";
}

// A key file that can give no key is said as the attempt begins, though the server has not
// spoken yet, and while it waits for a key line that never comes: in the title, the indicator
// and the window's description, not a plain "Connecting". The file that comes is read at the
// next attempt.
void tst_Indicator::keyFileSaidAtOnce()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, said);
    const QString path = dir.filePath(QStringLiteral("nokey.key"));
    QFile::remove(path);
    QDir(dir.path()).rmdir(QStringLiteral("nokey.key"));
    if (content == "/") {
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("nokey.key")));
    } else if (!content.isNull()) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    cfg.setValue(QStringLiteral("KEY_ON_VELM"), path, QString());
    said = said.arg(path);
    const auto check = [this, &said](const char *when) {
        const QStringList lines = indicator()->plainText().split(QLatin1Char('\n'));
        QVERIFY2(lines.size() == 3
                && lines.at(0).endsWith(QLatin1String("the server will refuse this node"))
                && wholeLine(lines.at(1), "%T " + said),
            qPrintable(when + (": " + indicator()->plainText())));
        QCOMPARE(body->windowTitle(), QStringLiteral("Tesvar \u2014 ") + said);
        QVERIFY2(body->accessibleDescription().endsWith(QLatin1String(": ") + said),
            qPrintable(body->accessibleDescription()));
        QVERIFY(!indicator()->plainText().contains(QLatin1String("first line")));
    };
    startBody();
    check("at once");
    // The server has spoken and waits for a key line.
    QTRY_COMPARE(panel()->link()->state(), VelmLink::Connecting);
    check("keyless");
    QVERIFY(!panel()->isConnected());

    QDir(dir.path()).rmdir(QStringLiteral("nokey.key"));
    QFile::remove(path);
    QVERIFY(QFile::copy(dir.filePath(QStringLiteral("tesvar.key")), path));
    panel()->connectToVelm();
    QTRY_VERIFY(panel()->isConnected());
    QCOMPARE(body->windowTitle(), QStringLiteral("Tesvar"));
    QVERIFY(!indicator()->plainText().contains(QLatin1String("refuse")));
    cfg.setValue(
        QStringLiteral("KEY_ON_VELM"), dir.filePath(QStringLiteral("tesvar.key")), QString());
    delete body;
    body = nullptr;
}

// The selector leaves the bus while the window stays connected: the server answers the next
// line to it with _Gone, the buttons are marked not live with the last known value, a click
// cannot be confirmed; the selector back, its value is live again and the asking stops.
void tst_Indicator::selectorGoneAndBack()
{
    startBody();
    QTRY_VERIFY(panel()->isConnected());
    auto *channelL = body->findChild<QLabel *>(QStringLiteral("channelL"));
    QTRY_VERIFY2(channelL->text().startsWith(QLatin1String("Left (ch1), from the selector at ")),
        qPrintable(channelL->text()));
    QVERIFY(button(QStringLiteral("Left"))->toolTip().startsWith(QLatin1String("<qt>Left")));

    QSignalSpy serverLog(server, &VelmServer::logLine);
    delete selector;
    selector = nullptr;
    QTRY_VERIFY(std::any_of(serverLog.cbegin(), serverLog.cend(), [](const QList<QVariant> &a) {
        const QString line = a.at(0).toString();
        return line.contains(QLatin1String("chSelector"))
            && line.contains(QLatin1String("disconnected"));
    }));
    // The click goes out; the server's _Gone says nobody took it.
    button(QStringLiteral("Right"))->click();
    static const QRegularExpression away(QStringLiteral(
        "^the selector is not on the bus since \\d\\d:\\d\\d:\\d\\d\nRight \\(ch2\\) cannot be "
        "confirmed while the selector is away$"));
    QTRY_VERIFY2(away.match(channelL->text()).hasMatch(), qPrintable(channelL->text()));
    QVERIFY(button(QStringLiteral("Right"))->isChecked());
    QVERIFY(button(QStringLiteral("Left"))->toolTip().contains(QLatin1String("not on the bus")));
    // The link itself is fine.
    QCOMPARE(indicator()->stateWord(), QStringLiteral("Connected"));
    auto *retry = body->findChild<ReconnectPolicy *>(QStringLiteral("selectorRetry"));
    QVERIFY(retry);
    QVERIFY(retry->isPending());
    // The frame around the buttons is the not-live one, in the warning colour.
    const QImage shot = body->grab().toImage();
    auto *grid = body->findChild<QGridLayout *>(QStringLiteral("ChangeBLayout"));
    const QRect frame = grid->geometry().adjusted(-4, -4, 3, 3);
    QVERIFY(columnsIn(shot, frame, Ch::warningColour()).first >= 0);
    QCOMPARE(columnsIn(shot, frame, ink(VelmLink::Connected)).first, -1);

    // Back, on another value: asked again after a second, followed, live, and no more asks.
    selector = new SelectorNode;
    selector->setKeyFile(dir.filePath(QStringLiteral("chSelector.key")));
    selector->setValue(QStringLiteral("ch1"));
    QSignalSpy selectorSays(selector, &SelectorNode::report);
    selector->connectToServer(QStringLiteral("127.0.0.1"), server->serverPort());
    QTRY_VERIFY_WITH_TIMEOUT(
        channelL->text().startsWith(QLatin1String("Left (ch1), from the selector at ")), 5000);
    QVERIFY(button(QStringLiteral("Left"))->isChecked());
    QVERIFY(!retry->isPending());
    QCOMPARE(retry->nextDelay(), SelectorSync::firstRetryMs);
    QVERIFY(button(QStringLiteral("Right"))->toolTip().isEmpty());
    // Followed, not echoed: the selector was asked once and told nothing.
    QTest::qWait(1500);
    QStringList asked;
    for (const QList<QVariant> &a : std::as_const(selectorSays)) {
        const QString line = a.at(0).toString();
        if (line.startsWith(QLatin1String("GetValue")) || line.startsWith(QLatin1String("value")))
            asked << line;
    }
    QCOMPARE(asked, QStringList { QStringLiteral("GetValue from tesvar: ch1") });
}

// Connected while the selector is not on the bus: GetValue is answered by _Gone and asked again
// after 1 s, 2 s, 4 s ..., until the selector is there.
void tst_Indicator::selectorAbsentAtStart()
{
    delete selector;
    selector = nullptr;
    startBody();
    QTRY_VERIFY(panel()->isConnected());
    auto *channelL = body->findChild<QLabel *>(QStringLiteral("channelL"));
    QTRY_VERIFY2(
        channelL->text().startsWith(QLatin1String("the selector is not on the bus since ")),
        qPrintable(channelL->text()));
    auto *retry = body->findChild<ReconnectPolicy *>(QStringLiteral("selectorRetry"));
    QVERIFY(retry->isPending());
    QCOMPARE(retry->nextDelay(), 2000);
    // The second ask, after a second, gets its _Gone too: the next wait is longer.
    QTRY_COMPARE_WITH_TIMEOUT(retry->nextDelay(), 4000, 3000);
    QVERIFY(retry->isPending());
    QVERIFY(!button(QStringLiteral("Left"))->isChecked());

    selector = new SelectorNode;
    selector->setKeyFile(dir.filePath(QStringLiteral("chSelector.key")));
    selector->setValue(QStringLiteral("ch2"));
    selector->connectToServer(QStringLiteral("127.0.0.1"), server->serverPort());
    QTRY_VERIFY_WITH_TIMEOUT(button(QStringLiteral("Right"))->isChecked(), 6000);
    QVERIFY2(channelL->text().startsWith(QLatin1String("Right (ch2), from the selector at ")),
        qPrintable(channelL->text()));
    QVERIFY(!retry->isPending());
}

void tst_Indicator::fieldsFit_data()
{
    QTest::addColumn<bool>("japanese");
    QTest::newRow("English") << false;
    QTest::newRow("Japanese") << true;
}

// At the window's first size with the panel shown, the longest usual values are whole,
// and the width does not follow the state text.
void tst_Indicator::fieldsFit()
{
    QFETCH(bool, japanese);
    QTranslator translator;
    if (japanese) {
        QVERIFY(loadTranslation(translator));
        QApplication::installTranslator(&translator);
    }
    body = new Body;
    body->findChild<QCheckBox *>(QStringLiteral("ShowVELM"))->setChecked(true);
    body->show();
    QVERIFY(QTest::qWaitForWindowExposed(body));

    const struct
    {
        const char *name;
        const char *text;
    } fields[] = { { "hostLE", "255.255.255.255" }, { "portLE", "65535" },
        { "nameOnVelmLE", "tesvar" }, { "keyFileLE", "tesvar.key" } };
    for (const auto &f : fields) {
        auto *le = body->findChild<QLineEdit *>(QLatin1String(f.name));
        le->setText(QLatin1String(f.text));
        const int need = le->fontMetrics().horizontalAdvance(le->text());
        // The room a line edit gives its text: its width less frame and text margins.
        QVERIFY2(le->width() - 8 >= need,
            qPrintable(QStringLiteral("%1: %2 px for %3 px")
                           .arg(QLatin1String(f.name))
                           .arg(le->width())
                           .arg(need)));
    }

    // Each label beside its field, on its line, apart from the field before it.
    const struct
    {
        const char *label;
        const char *field;
    } pairs[] = { { "L01", "nameOnVelmLE" }, { "L02", "keyFileLE" }, { "L03", "hostLE" },
        { "L04", "portLE" }, { "L05", "connectB" }, { "L06", "statusL" } };
    for (const auto &p : pairs) {
        auto *label = body->findChild<QLabel *>(QLatin1String(p.label));
        auto *field = body->findChild<QWidget *>(QLatin1String(p.field));
        const QRect l = label->geometry();
        const QRect f = field->geometry();
        QVERIFY2(l.right() < f.left(), p.label);
        QVERIFY2(qAbs(l.center().y() - f.center().y()) <= 2, p.label);
        QVERIFY(label->alignment() & Qt::AlignRight);
        for (const auto &q : pairs) {
            auto *other = body->findChild<QWidget *>(QLatin1String(q.field));
            if (other != field && qAbs(other->y() - l.y()) < l.height())
                QVERIFY2(
                    other->geometry().right() + 6 <= l.left() || other->x() > l.right(), p.label);
        }
    }

    const int width = body->width();
    QTRY_VERIFY(panel()->isConnected());
    QTest::qWait(20);
    QCOMPARE(body->width(), width);
    server->close();
    QTRY_VERIFY(!panel()->isConnected());
    QTest::qWait(20);
    QCOMPARE(body->width(), width);
    if (japanese)
        QApplication::removeTranslator(&translator);
}

QTEST_MAIN(tst_Indicator)
#include "tst_indicator.moc"
