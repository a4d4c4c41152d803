// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "connectstat.h"
#include "displaytext.h"
#include "linkstatelook.h"
#include "logcapture.h"
#include "logview.h"
#include "refusingport.h"
#include "velmfixture.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTextBlock>
#include <QTextDocument>
#include <QTranslator>
#include <QtTest>

#include <malloc.h>
#include <memory>

namespace {

// Marks every text with the context it was looked up in.
class ContextTranslator : public QTranslator
{
    Q_OBJECT

public:
    explicit ContextTranslator(QObject *parent = nullptr)
        : QTranslator(parent)
    {
    }

    QString translate(const char *context, const char *sourceText, const char * = nullptr,
        int = -1) const override
    {
        return QStringLiteral("[%1]%2").arg(QLatin1String(context), QString::fromUtf8(sourceText));
    }
    bool isEmpty() const override { return false; }
};

QString keyPath() { return QFileInfo(QStringLiteral("tesvar.key")).absoluteFilePath(); }

// Whether tip is the status tooltip for the latest reason: its time, then the reason, as text.
bool isReasonTip(const QString &tip, const QString &reason)
{
    static const QRegularExpression timed(QStringLiteral("^<qt>\\d\\d:\\d\\d:\\d\\d "));
    const QString rest = reason.toHtmlEscaped() + QLatin1String("</qt>");
    return timed.match(tip).hasMatch() && tip.size() == 13 + rest.size() && tip.endsWith(rest);
}

// Bytes the allocator has handed out and not had back: exact, unlike the kernel's counters.
qint64 heapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    return qint64(m.uordblks + m.hblkhd);
}

const QColor black(0, 0, 0);
const QColor sendColour(0, 200, 120);

QList<QColor> colours(const QSignalSpy &spy)
{
    QList<QColor> out;
    for (const QList<QVariant> &args : spy)
        out << args.at(1).value<QColor>();
    return out;
}

// The label and button paint of each state shown; the link's own state is shown unless it
// waits for the server's first line, which is shown as on its way.
void checkPaint(Velm &v, VelmLink::State shown, VelmLink::State state)
{
    struct Paint
    {
        const char *label;
        const char *labelStyle;
        const char *button;
        const char *buttonStyle;
    };
    static const Paint paints[] = {
        { "Disconnected", "background-color: rgb(176, 192, 192);", "Connect",
            "background-color: rgb(96, 255, 181);" },
        { "Connecting", "background-color: rgb(255, 243, 162);", "Connecting",
            "background-color: rgb(240, 240, 240);" },
        { "Connected", "background-color: rgb(211, 255, 241);", "Disconnect",
            "background-color: rgb(255, 255, 128);" },
    };
    const Paint &p = paints[shown];
    QCOMPARE(velmStatus(v)->text(), QLatin1String(p.label));
    QCOMPARE(velmStatus(v)->styleSheet(), QLatin1String(p.labelStyle));
    QCOMPARE(velmButton(v)->text(), QLatin1String(p.button));
    QCOMPARE(velmButton(v)->styleSheet(), QLatin1String(p.buttonStyle));
    QCOMPARE(v.isConnected(), state == VelmLink::Connected);
    QCOMPARE(v.link()->state(), state);
    QCOMPARE(v.link()->shownState(), shown);
}

void checkPaint(Velm &v, VelmLink::State state) { checkPaint(v, state, state); }

// Takes whatever a signal's first text is, through a connection made by its signature.
class Listener : public QObject
{
    Q_OBJECT
public:
    explicit Listener(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

    QStringList lines;
public slots:
    void take(const QString &line) { lines << line; }
    void ping() { lines << QString(); }
};

} // namespace

// The panel: its form, texts and paint, and how its signals and slots reach its link.
class tst_Velm : public QObject
{
    Q_OBJECT

public:
    explicit tst_Velm(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

private slots:
    void init();
    void cleanup();

    void form_data();
    void form();
    void formPanel();
    void translationContexts();
    void declaredInterface_data();
    void declaredInterface();

    void fieldsReachLink();
    void statusFollowsLink();
    void buttonClicks();
    void failedAttemptShown();
    void forwardedSignals();
    void forwardedSlots_data();
    void forwardedSlots();
    void closeConnectionIsGraceful();
    void listenersComeAndGo();
    void logView();
    void earlyLogReplayed();
    void earlyLogBounded();
    void refusalShownAsText();

    void listenerDeletesPanelMidBatch_data();
    void listenerDeletesPanelMidBatch();
    void destructorClosesConfirmedLink();

private:
    std::unique_ptr<ScratchDir> dir;
};

void tst_Velm::init()
{
    dir = std::make_unique<ScratchDir>();
    QVERIFY(dir->isValid());
}

void tst_Velm::cleanup() { dir.reset(); }

void tst_Velm::form_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("stretch");
    QTest::addColumn<QString>("beside");

    // Each label beside its field and left of it, two pairs to a line, as a form: "beside"
    // is what the user sees next on the same line, to the right.
    QTest::newRow("L01") << "L01"
                         << "QLabel"
                         << "Name on Velm" << 0 << "nameOnVelmLE";
    QTest::newRow("L02") << "L02"
                         << "QLabel"
                         << "Key File Name" << 0 << "keyFileLE";
    QTest::newRow("L03") << "L03"
                         << "QLabel"
                         << "Host" << 0 << "hostLE";
    QTest::newRow("L04") << "L04"
                         << "QLabel"
                         << "Port" << 0 << "portLE";
    QTest::newRow("L05") << "L05"
                         << "QLabel"
                         << "Action" << 0 << "connectB";
    QTest::newRow("L06") << "L06"
                         << "QLabel"
                         << "Status" << 0 << "statusL";
    QTest::newRow("L11") << "L11"
                         << "QLabel"
                         << "Velm:" << 1 << "L01";
    QTest::newRow("nameOnVelmLE") << "nameOnVelmLE"
                                  << "QLineEdit"
                                  << "Halbex" << 4 << "L02";
    QTest::newRow("keyFileLE") << "keyFileLE"
                               << "QLineEdit"
                               << "Halbex.key" << 4 << "";
    QTest::newRow("hostLE") << "hostLE"
                            << "QLineEdit"
                            << "localhost" << 8 << "L04";
    QTest::newRow("portLE") << "portLE"
                            << "QLineEdit"
                            << "6057" << 2 << "";
    QTest::newRow("connectB") << "connectB"
                              << "QPushButton"
                              << "Connect" << 2 << "L06";
    QTest::newRow("statusL") << "statusL"
                             << "QLabel"
                             << "Disconnected" << 2 << "";
}

void tst_Velm::form()
{
    QFETCH(QString, name);
    QFETCH(QString, className);
    QFETCH(QString, text);
    QFETCH(int, stretch);
    QFETCH(QString, beside);

    Velm v;
    v.show();
    QVERIFY(QTest::qWaitForWindowExposed(&v));
    QWidget *w = v.findChild<QWidget *>(name);
    QVERIFY(w);
    QCOMPARE(w->parentWidget(), &v);
    QCOMPARE(QString::fromLatin1(w->metaObject()->className()), className);
    QCOMPARE(w->sizePolicy().horizontalStretch(), stretch);
    QCOMPARE(w->property("text").toString(), text);
    QVERIFY(w->isVisible());
    QVERIFY(v.rect().contains(w->geometry()));
    // Over no other part of the form.
    for (QWidget *other : v.findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (other != w && other->isVisible())
            QVERIFY2(!other->geometry().intersects(w->geometry()), qPrintable(other->objectName()));
    if (!beside.isEmpty()) {
        QWidget *next = v.findChild<QWidget *>(beside);
        QVERIFY(next && next->isVisible());
        const QRect at = w->geometry(), nextAt = next->geometry();
        QVERIFY(at.right() < nextAt.left());
        QVERIFY(at.top() <= nextAt.bottom() && nextAt.top() <= at.bottom());
        // Next to it: nothing visible between them on that line.
        for (QWidget *other : v.findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            const QRect o = other->geometry();
            QVERIFY2(!(other->isVisible() && o.left() > at.right() && o.right() < nextAt.left()
                         && o.top() <= at.bottom() && at.top() <= o.bottom()),
                qPrintable(other->objectName()));
        }
    }
}

void tst_Velm::formPanel()
{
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
    // Room between a field and the next pair's label; the rows close together.
    QCOMPARE(grid->horizontalSpacing(), 6);
    QCOMPARE(grid->verticalSpacing(), 3);
    QCOMPARE(grid->contentsMargins(), QMargins(0, 0, 0, 0));
    // The form's thirteen widgets, then the log control in a row of its own; the log view
    // below it is made when first needed.
    QCOMPARE(grid->count(), 14);
    QVERIFY(!v.findChild<QWidget *>(QStringLiteral("logView")));
    QVERIFY(v.logView());
    QCOMPARE(grid->count(), 15);
    // Shown, the log control is under the form at its left edge, and the view under it.
    v.show();
    QVERIFY(QTest::qWaitForWindowExposed(&v));
    auto *box = v.findChild<QCheckBox *>(QStringLiteral("showLogCB"));
    box->setChecked(true);
    QTRY_VERIFY(v.logView()->isVisible());
    const QRect boxAt = box->geometry(), viewAt = v.logView()->geometry();
    QCOMPARE(boxAt.left(), v.findChild<QWidget *>(QStringLiteral("L11"))->geometry().left());
    QVERIFY(boxAt.bottom() < viewAt.top());
    for (QWidget *w : v.findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (w != box && w != v.logView() && w->isVisible())
            QVERIFY2(w->geometry().bottom() < boxAt.top(), qPrintable(w->objectName()));
    box->setChecked(false);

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

void tst_Velm::translationContexts()
{
    ContextTranslator translator;
    QVERIFY(QCoreApplication::installTranslator(&translator));
    Velm v;
    QCoreApplication::removeTranslator(&translator);

    QCOMPARE(v.windowTitle(), QStringLiteral("[Velm]Velm Settings"));
    QCOMPARE(
        v.findChild<QLabel *>(QStringLiteral("L01"))->text(), QStringLiteral("[Velm]Name on Velm"));
    QCOMPARE(velmField(v, "hostLE")->text(), QStringLiteral("[Velm]localhost"));
    // The constructor repaints the status through ConnectStat.
    QCOMPARE(velmStatus(v)->text(), QStringLiteral("[ConnectStat]Disconnected"));
    QCOMPARE(velmButton(v)->text(), QStringLiteral("[ConnectStat]Connect"));
}

void tst_Velm::declaredInterface_data()
{
    QTest::addColumn<QByteArray>("signature");
    // The line a listener gets through it once the panel is connected; empty: none is sent.
    QTest::addColumn<QString>("heard");

    // Listeners connect by these signatures; the defaults give the shorter forms.
    QTest::newRow("anyMsg") << QByteArray("anyMsg(AMsg)") << QString();
    QTest::newRow("notice") << QByteArray("notice(QString,int,bool)") << QString();
    QTest::newRow("notice, default warn") << QByteArray("notice(QString,int)") << QString();
    QTest::newRow("notice, default timeout") << QByteArray("notice(QString)") << QString();
    QTest::newRow("log") << QByteArray("log(QString,QColor)") << "Connected To Velm";
    QTest::newRow("log, default colour") << QByteArray("log(QString)") << "Connected To Velm";
    QTest::newRow("vlog") << QByteArray("vlog(QString,QColor)")
                          << "msg from velm[System>tesvar Ok:]";
    QTest::newRow("vlog, default colour")
        << QByteArray("vlog(QString)") << "msg from velm[System>tesvar Ok:]";
}

// A listener that connects by the signature's text is connected, and hears the panel's lines
// through it.
void tst_Velm::declaredInterface()
{
    QFETCH(QByteArray, signature);
    QFETCH(QString, heard);

    QVERIFY(writeTextFile(QStringLiteral("tesvar.key"), threeKeys()));
    LinePeer peer;
    Velm v;
    pointVelmAt(v, peer.port());
    Listener listener;
    // As SIGNAL() writes it.
    const char *slot = signature.startsWith("anyMsg") ? SLOT(ping()) : SLOT(take(QString));
    QVERIFY2(QObject::connect(&v, QByteArray('2' + signature).constData(), &listener, slot),
        signature.constData());
    QVERIFY(bringUpVelm(v, peer));
    if (!heard.isEmpty())
        QTRY_VERIFY2(listener.lines.contains(heard), qPrintable(listener.lines.join(u'|')));
}

void tst_Velm::fieldsReachLink()
{
    Velm v;
    // The form's defaults are the link's from the start.
    QCOMPARE(v.link()->name(), QStringLiteral("Halbex"));
    QCOMPARE(v.link()->keyFile(), QStringLiteral("Halbex.key"));
    QSignalSpy askSpy(&v, &Velm::sendingAskToVelm);
    v.sendCmd(QString(), QStringLiteral("chSelector"), QStringLiteral("GetValue"));
    QCOMPARE(messages(askSpy),
        QStringList { QStringLiteral("Velm is not ready (Halbex>chSelector GetValue)") });

    // Typing and the accessors both reach the link at once.
    QTest::keyClicks(velmField(v, "nameOnVelmLE"), QStringLiteral("2"));
    QCOMPARE(v.link()->name(), QStringLiteral("Halbex2"));
    v.setNodeName(QStringLiteral("tesvar"));
    QCOMPARE(velmField(v, "nameOnVelmLE")->text(), QStringLiteral("tesvar"));
    QCOMPARE(v.link()->name(), QStringLiteral("tesvar"));
    v.setKeyFile(QStringLiteral("tesvar.key"));
    QCOMPARE(v.keyFile(), QStringLiteral("tesvar.key"));
    QCOMPARE(v.link()->keyFile(), QStringLiteral("tesvar.key"));

    // Host and port are read from the fields at the moment of connecting.
    QVERIFY(writeTextFile(QStringLiteral("tesvar.key"), threeKeys()));
    LinePeer peer;
    v.setHost(QStringLiteral("127.0.0.1"));
    v.setPort(QString::number(peer.port()));
    QCOMPARE(velmField(v, "hostLE")->text(), v.host());
    QCOMPARE(velmField(v, "portLE")->text(), v.port());
    QVERIFY(bringUpVelm(v, peer));
}

void tst_Velm::statusFollowsLink()
{
    QVERIFY(writeTextFile(QStringLiteral("tesvar.key"), threeKeys()));
    LinePeer peer;
    Velm v;
    pointVelmAt(v, peer.port());
    QSignalSpy notReadySpy(&v, &Velm::velmIsNotReady);

    checkPaint(v, VelmLink::Disconnected);
    v.connectToVelm();
    QVERIFY(peer.waitForClient());
    QTRY_COMPARE(peer.client->state(), QAbstractSocket::ConnectedState);
    // Open, the server's first line not come yet: on its way.
    QTRY_VERIFY(v.link()->awaitingChallenge());
    checkPaint(v, VelmLink::Connecting, VelmLink::Disconnected);

    peer.send("2\n");
    QTRY_COMPARE(v.link()->state(), VelmLink::Connecting);
    checkPaint(v, VelmLink::Connecting);

    peer.send("System>tesvar Ok:\n");
    QTRY_VERIFY(v.isConnected());
    checkPaint(v, VelmLink::Connected);
    QCOMPARE(notReadySpy.count(), 0);

    peer.dropClient();
    QTRY_COMPARE(notReadySpy.count(), 1);
    checkPaint(v, VelmLink::Disconnected);
}

void tst_Velm::buttonClicks()
{
    QVERIFY(writeTextFile(QStringLiteral("tesvar.key"), threeKeys()));
    LinePeer peer;
    Velm v;
    pointVelmAt(v, peer.port());
    QSignalSpy notReadySpy(&v, &Velm::velmIsNotReady);

    // Disconnected: a click connects.
    QTest::mouseClick(velmButton(v), Qt::LeftButton);
    QVERIFY(peer.waitForClient());
    peer.send("0\n");
    QTRY_COMPARE(v.link()->state(), VelmLink::Connecting);

    // Connecting: a click drops the connection and starts a new attempt.
    QTest::mouseClick(velmButton(v), Qt::LeftButton);
    QCOMPARE(notReadySpy.count(), 1);
    QVERIFY(peer.waitForClient());
    peer.send("0\nSystem>tesvar Ok:\n");
    QTRY_VERIFY(v.isConnected());

    // Connected: a click disconnects gracefully; the state holds until the socket reports it.
    QTest::mouseClick(velmButton(v), Qt::LeftButton);
    QVERIFY(peer.waitForDisconnect());
    QTRY_COMPARE(notReadySpy.count(), 2);
    checkPaint(v, VelmLink::Disconnected);
    QTest::qWait(100);
    QVERIFY(!peer.hasPendingClient());
}

void tst_Velm::failedAttemptShown()
{
    Velm v;
    const quint16 closedPort = refusingPort();
    QVERIFY(closedPort != 0);
    QSignalSpy logSpy(&v, &Velm::log);
    for (const QString &port : { QStringLiteral("70000"), QString::number(closedPort) }) {
        const QString message = port == QLatin1String("70000")
            ? QStringLiteral("Invalid port [70000]")
            : QStringLiteral("Connection refused");
        const QString reason = port == QLatin1String("70000")
            ? QStringLiteral("port '70000' is out of range")
            : QStringLiteral("Connection refused: 127.0.0.1:%1").arg(port);
        logSpy.clear();
        pointVelmAt(v, 0);
        v.setPort(port);
        v.connectToVelm();
        QTRY_COMPARE(messages(logSpy), QStringList { message });
        QCOMPARE(colours(logSpy), QList<QColor> { black });
        // The latest reason, with its time, is there for the user to hover over.
        QTRY_VERIFY2(
            isReasonTip(velmStatus(v)->toolTip(), reason), qPrintable(velmStatus(v)->toolTip()));
        checkPaint(v, VelmLink::Disconnected);
    }
}

void tst_Velm::forwardedSignals()
{
    QVERIFY(writeTextFile(QStringLiteral("tesvar.key"), threeKeys()));
    LinePeer peer;
    Velm v;
    pointVelmAt(v, peer.port());
    QSignalSpy readySpy(&v, &Velm::velmIsReady);
    QSignalSpy notReadySpy(&v, &Velm::velmIsNotReady);
    QSignalSpy logSpy(&v, &Velm::log);
    QSignalSpy askSpy(&v, &Velm::anyAsk);
    QSignalSpy eventSpy(&v, &Velm::anyEvent);
    QSignalSpy ansSpy(&v, &Velm::anyAns);
    auto vlogSpy = std::make_unique<QSignalSpy>(&v, &Velm::vlog);

    QVERIFY(bringUpVelm(v, peer));
    QCOMPARE(readySpy.count(), 1);
    QCOMPARE(messages(logSpy),
        QStringList({ QStringLiteral("opening key file [%1]").arg(keyPath()),
            QStringLiteral("sending key [tesvar][*****]"), QStringLiteral("Connected To Velm") }));
    QCOMPARE(colours(logSpy), QList<QColor>(3, black));
    QVERIFY2(isReasonTip(velmStatus(v)->toolTip(),
                 QStringLiteral("connected to 127.0.0.1:%1 as tesvar").arg(peer.port())),
        qPrintable(velmStatus(v)->toolTip()));

    peer.send("user>tesvar Start\nuser>tesvar _Moved 1\nchSelector>tesvar @GetValue ch2\n");
    QTRY_COMPARE(ansSpy.count(), 1);
    QCOMPARE(askSpy.count(), 1);
    QCOMPARE(eventSpy.count(), 1);
    const AMsg ask = askSpy.at(0).at(0).value<AMsg>();
    QCOMPARE(ask.cmd, QStringLiteral("Start"));
    QCOMPARE(int(ask.kind), int(AMsg::Ask));
    QCOMPARE(int(ask.id), int(CmdTable::Unknown));
    const AMsg event = eventSpy.at(0).at(0).value<AMsg>();
    QCOMPARE(int(event.kind), int(AMsg::Event));
    QCOMPARE(event.firstParam, QStringLiteral("1"));
    const AMsg answer = ansSpy.at(0).at(0).value<AMsg>();
    QCOMPARE(int(answer.kind), int(AMsg::Answer));
    QCOMPARE(int(answer.id), int(CmdTable::GetValue));
    QCOMPARE(answer.firstParam, QStringLiteral("ch2"));

    QCOMPARE(messages(*vlogSpy),
        QStringList({ QStringLiteral("msg from velm[0]"),
            QStringLiteral("msg from velm[System>tesvar Ok:]"),
            QStringLiteral("msg from velm[user>tesvar Start]"),
            QStringLiteral("msg from velm[user>tesvar _Moved 1]"),
            QStringLiteral("msg from velm[chSelector>tesvar @GetValue ch2]") }));
    QCOMPARE(colours(*vlogSpy), QList<QColor>(5, black));

    // The echo follows its listeners: gone with the last one, back with a new one.
    vlogSpy.reset();
    peer.send("user>tesvar Quiet\n");
    QTRY_COMPARE(askSpy.count(), 2);
    vlogSpy = std::make_unique<QSignalSpy>(&v, &Velm::vlog);
    peer.send("user>tesvar Loud\n");
    QTRY_COMPARE(askSpy.count(), 3);
    QCOMPARE(messages(*vlogSpy), QStringList { QStringLiteral("msg from velm[user>tesvar Loud]") });

    QCOMPARE(notReadySpy.count(), 0);
    peer.dropClient();
    QTRY_COMPARE(notReadySpy.count(), 1);
    QCOMPARE(readySpy.count(), 1);
}

void tst_Velm::forwardedSlots_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<QByteArray>("wire");

    QTest::newRow("sendCmd") << "cmd" << QByteArray("tesvar>chSelector GetValue");
    QTest::newRow("sendCmdV") << "cmdv" << QByteArray("tesvar.c1>chSelector SetValue ch2");
    QTest::newRow("sendEvent") << "event" << QByteArray("tesvar.c3>System _Moved");
    QTest::newRow("setBusy") << "busy" << QByteArray("tesvar>System _ChangedIsBusy 1");
    QTest::newRow("sendAns") << "ans" << QByteArray("tesvar.ch2>user @Start go");
    QTest::newRow("sendOk") << "ok" << QByteArray("tesvar.ch2>user @Start Ok:");
}

void tst_Velm::forwardedSlots()
{
    QFETCH(QString, call);
    QFETCH(QByteArray, wire);

    QVERIFY(writeTextFile(QStringLiteral("tesvar.key"), threeKeys()));
    LinePeer peer;
    Velm v;
    pointVelmAt(v, peer.port());
    QVERIFY(bringUpVelm(v, peer));
    v.setLogSendingMsg(true);

    QSignalSpy logSpy(&v, &Velm::log);
    QSignalSpy askSpy(&v, &Velm::sendingAskToVelm);
    QSignalSpy eventSpy(&v, &Velm::sendingEventToVelm);
    QSignalSpy ansSpy(&v, &Velm::sendingAnsToVelm);
    QSignalSpy *expectedSpy = &askSpy;
    AMsg received;
    QVERIFY(received.parse(QStringLiteral("user>tesvar.ch2 Start\n")));

    if (call == QLatin1String("cmd")) {
        v.sendCmd(QString(), QStringLiteral("chSelector"), QStringLiteral("GetValue"));
    } else if (call == QLatin1String("cmdv")) {
        v.sendCmdV(QStringLiteral("c1"), QStringLiteral("chSelector"), QStringLiteral("SetValue"),
            QStringLiteral("ch2"));
    } else if (call == QLatin1String("event")) {
        v.sendEvent(QStringLiteral("c3"), QStringLiteral("Moved"));
        expectedSpy = &eventSpy;
    } else if (call == QLatin1String("busy")) {
        v.setBusy(true);
        QVERIFY(v.busy());
        QVERIFY(v.link()->busy());
        expectedSpy = &eventSpy;
    } else {
        if (call == QLatin1String("ans"))
            v.sendAns(received, QStringLiteral("go"));
        else
            v.sendOk(received);
        expectedSpy = &ansSpy;
    }

    QVERIFY(peer.waitForLines(1));
    QCOMPARE(peer.received, wire + '\n');
    const QString line = QString::fromLatin1(wire);
    for (QSignalSpy *spy : { &askSpy, &eventSpy, &ansSpy })
        QCOMPARE(messages(*spy), spy == expectedSpy ? QStringList { line } : QStringList());
    // The link's echo of a sent line reaches the panel's log in its own colour.
    QCOMPARE(messages(logSpy), QStringList { QStringLiteral("---- Snd ") + line });
    QCOMPARE(colours(logSpy), QList<QColor> { sendColour });

    v.setLogSendingMsg(false);
    v.sendCmd(QString(), QStringLiteral("probe"), QStringLiteral("X"));
    QVERIFY(peer.waitForLines(2));
    QCOMPARE(logSpy.count(), 1);
}

// Many listeners at distinct addresses come and go: whichever of the toolkit's locks a listener's
// destructor holds, the panel's forwarding takes none of them, and the echo still follows.
void tst_Velm::listenersComeAndGo()
{
    QVERIFY(writeTextFile(QStringLiteral("tesvar.key"), threeKeys()));
    LinePeer peer;
    Velm v;
    pointVelmAt(v, peer.port());
    QVERIFY(bringUpVelm(v, peer));
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    for (int i = 0; i < 500; ++i) {
        spies.push_back(std::make_unique<QSignalSpy>(&v, &Velm::vlog));
        spies.push_back(std::make_unique<QSignalSpy>(&v, &Velm::sendingAskToVelm));
    }
    spies.clear();
    // Answered, so the line has been read and echoed to no one.
    peer.send("user>tesvar IsBusy\n");
    QVERIFY(peer.waitForLines(1));

    QSignalSpy vlogSpy(&v, &Velm::vlog);
    QSignalSpy askSpy(&v, &Velm::sendingAskToVelm);
    peer.send("user>tesvar Heard\n");
    QTRY_COMPARE(
        messages(vlogSpy), QStringList { QStringLiteral("msg from velm[user>tesvar Heard]") });
    v.sendCmd(QString(), QStringLiteral("chSelector"), QStringLiteral("GetValue"));
    QCOMPARE(messages(askSpy), QStringList { QStringLiteral("tesvar>chSelector GetValue") });
}

void tst_Velm::closeConnectionIsGraceful()
{
    QVERIFY(writeTextFile(QStringLiteral("tesvar.key"), threeKeys()));
    LinePeer peer;
    Velm v;
    pointVelmAt(v, peer.port());
    QVERIFY(bringUpVelm(v, peer));
    QSignalSpy notReadySpy(&v, &Velm::velmIsNotReady);

    // The private slot that the connect button's disconnect ends in: queued lines go out first.
    v.sendCmd(QString(), QStringLiteral("probe"), QStringLiteral("Last"));
    QVERIFY(QMetaObject::invokeMethod(&v, "closeConnection"));
    QVERIFY(v.isConnected());
    QVERIFY(peer.waitForDisconnect());
    peer.received += peer.client->readAll();
    QCOMPARE(peer.received, QByteArray("tesvar>probe Last\n"));
    QTRY_COMPARE(notReadySpy.count(), 1);
    checkPaint(v, VelmLink::Disconnected);
}

void tst_Velm::listenerDeletesPanelMidBatch_data()
{
    QTest::addColumn<QString>("trigger");
    QTest::addColumn<QByteArray>("batch");
    QTest::addColumn<QList<QByteArray>>("sent");

    const QByteArray batch = "0\nSystem>tesvar Ok:\nprobe>tesvar Other\nprobe>tesvar IsBusy\n"
                             "probe>tesvar Hello\n";
    const QList<QByteArray> key { "tesvar alpha" };
    QTest::newRow("vlog") << "vlog" << batch << QList<QByteArray>();
    QTest::newRow("log sending key") << "log:sending key" << batch << QList<QByteArray>();
    QTest::newRow("velmIsReady") << "velmIsReady" << batch << key;
    QTest::newRow("anyAsk") << "anyAsk" << batch << key;
    QTest::newRow("sendingAnsToVelm")
        << "sendingAnsToVelm" << batch << (key + QList<QByteArray> { "tesvar>probe @IsBusy 0" });
    QTest::newRow("velmIsNotReady after refusal")
        << "velmIsNotReady" << QByteArray("0\nrefused\nprobe>tesvar IsBusy\n") << key;
}

void tst_Velm::listenerDeletesPanelMidBatch()
{
    QFETCH(QString, trigger);
    QFETCH(QByteArray, batch);
    QFETCH(QList<QByteArray>, sent);

    QVERIFY(writeTextFile(QStringLiteral("tesvar.key"), threeKeys()));
    LinePeer peer;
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
            if (msg.startsWith(prefix))
                delete v.data();
        });

    v->connectToVelm();
    QVERIFY(peer.waitForClient());
    peer.send(batch);
    QTRY_VERIFY(v.isNull());
    QVERIFY(peer.waitForDisconnect());
    QCOMPARE(peer.lines(), sent);
}

void tst_Velm::destructorClosesConfirmedLink()
{
    QVERIFY(writeTextFile(QStringLiteral("tesvar.key"), threeKeys()));
    LinePeer peer;
    auto v = std::make_unique<Velm>();
    pointVelmAt(*v, peer.port());
    QVERIFY(bringUpVelm(*v, peer));
    // What the panel owns goes with it, not later from the event loop.
    QPointer<ConnectStat> stat = v->findChild<ConnectStat *>();
    QVERIFY(stat);
    v.reset();
    QVERIFY(stat.isNull());
    QVERIFY(peer.waitForDisconnect());
}

// The log view keeps the latest lines only, each with its time and colour; received lines
// go in while it is shown.
void tst_Velm::logView()
{
    QVERIFY(writeTextFile(QStringLiteral("tesvar.key"), threeKeys()));
    LinePeer peer;
    Velm v;
    pointVelmAt(v, peer.port());
    LogView *view = v.logView();
    auto *show = v.findChild<QCheckBox *>(QStringLiteral("showLogCB"));
    QVERIFY(view && show);
    QVERIFY(!view->isVisibleTo(&v));
    QVERIFY(bringUpVelm(v, peer));
    // The handshake is logged whether or not the view is shown; received lines are not.
    // Lines reach the view in batches.
    view->book()->setBatchInterval(5);
    QTRY_VERIFY(view->toPlainText().contains(QStringLiteral("Connected To Velm")));
    QVERIFY(!view->toPlainText().contains(QStringLiteral("msg from velm")));

    show->setChecked(true);
    QVERIFY(view->isVisibleTo(&v));
    QByteArray lines;
    for (int i = 0; i < 1500; ++i)
        lines += "user>tesvar _Tick " + QByteArray::number(i) + '\n';
    peer.send(lines);
    QTRY_VERIFY(
        view->toPlainText().endsWith(QStringLiteral("msg from velm[user>tesvar _Tick 1499]")));
    QCOMPARE(view->blockCount(), LogView::maxLines);
    const QString last = view->document()->lastBlock().text();
    static const QRegularExpression stamped(
        QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d < msg from velm"));
    QVERIFY2(stamped.match(last).hasMatch(), qPrintable(last));

    // Sent lines, when logged, carry their colour into the view.
    v.setLogSendingMsg(true);
    v.sendCmd(QString(), QStringLiteral("chSelector"), QStringLiteral("GetValue"));
    QTRY_VERIFY(view->document()->toHtml().contains(
        LinkStateLook::extraInk(LinkStateLook::Extra::SentLine).name()));

    show->setChecked(false);
    peer.send("user>tesvar _Tock 1\n");
    QTest::qWait(100);
    QVERIFY(!view->toPlainText().contains(QStringLiteral("_Tock")));
}

// What is logged before the view is first made is in it when it is, in order, with the times the
// lines came at; each change of state is there too.
void tst_Velm::earlyLogReplayed()
{
    QVERIFY(writeTextFile(QStringLiteral("tesvar.key"), threeKeys()));
    LinePeer peer;
    Velm v;
    pointVelmAt(v, peer.port());
    QVERIFY(!v.findChild<LogView *>());
    QVERIFY(bringUpVelm(v, peer));
    QVERIFY(!v.findChild<LogView *>());

    const QStringList lines = v.logView()->toPlainText().split(QLatin1Char('\n'));
    // The link's own log ("-") and its states and reasons ("*"), each with one time.
    const QStringList expected { QStringLiteral("* Connecting"),
        QStringLiteral("- opening key file [%1]").arg(keyPath()),
        QStringLiteral("- sending key [tesvar][*****]"),
        QStringLiteral("* key sent; waiting for the server's confirmation"),
        QStringLiteral("* Connected"),
        QStringLiteral("* connected to 127.0.0.1:%1 as tesvar").arg(peer.port()),
        QStringLiteral("- Connected To Velm") };
    QCOMPARE(lines.size(), expected.size());
    static const QRegularExpression time(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d "));
    for (int i = 0; i < lines.size(); ++i) {
        const QRegularExpressionMatch m = time.match(lines.at(i));
        QVERIFY2(m.hasMatch(), qPrintable(lines.at(i)));
        QCOMPARE(lines.at(i).mid(m.capturedLength()), expected.at(i));
    }
}

// Until the view is made, no more lines wait than it keeps, each cut as it would show it: a
// flood of long lines costs a bounded amount of memory.
void tst_Velm::earlyLogBounded()
{
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("the sanitizer's allocator keeps no figures for the heap's own counters");
#endif
    Velm v;
    const QString tail(10000, QLatin1Char('y'));
    const int count = 60000;
    const qint64 before = heapInUse();
    for (int i = 0; i < count; ++i)
        emit v.link()->log(QStringLiteral("early %1 ").arg(i) + tail);
    const qint64 grown = heapInUse() - before;
    qInfo("%d lines of %lld characters: %lld KiB kept", count, qint64(tail.size()), grown / 1024);
    // Unbounded, the lines would hold some 20 MiB even when cut, and more uncut.
    QVERIFY2(grown < 8 * 1024 * 1024, qPrintable(QString::number(grown)));

    LogView *view = v.logView();
    // Drawn a slice at a time.
    QTRY_COMPARE(view->blockCount(), LogView::maxLines);
    QTextBlock firstBlock = view->document()->firstBlock();
    // After the time and the mark ("12:00:00.000 - ").
    constexpr int prefix = 15;
    // The oldest kept line, or, when the lines came between two of the view's batches, the
    // note of those not shown in its place.
    int oldest = count - LogView::maxLines;
    if (firstBlock.text().contains(QStringLiteral("lines not shown"))) {
        firstBlock = firstBlock.next();
        ++oldest;
    }
    const QString first = firstBlock.text();
    const QString last = view->document()->lastBlock().text();
    QVERIFY2(QStringView(first).mid(prefix).startsWith(QStringLiteral("early %1 y").arg(oldest)),
        qPrintable(first.left(40)));
    QVERIFY2(QStringView(last).mid(prefix).startsWith(QStringLiteral("early %1 y").arg(count - 1)),
        qPrintable(last.left(40)));
    QCOMPARE(last.size(), prefix + displayChars);
    QVERIFY(last.endsWith(QChar(0x2026)));
}

// A refusal that looks like markup and holds controls reaches the status tooltip as text.
void tst_Velm::refusalShownAsText()
{
    QVERIFY(writeTextFile(QStringLiteral("tesvar.key"), threeKeys()));
    LinePeer peer;
    Velm v;
    pointVelmAt(v, peer.port());
    v.connectToVelm();
    QVERIFY(peer.waitForClient());
    peer.send("0\n");
    QVERIFY(peer.waitForLines(1));
    // The tooltip as each reason arrives: a later one tells of the closed connection.
    QStringList tips;
    connect(v.link(), &VelmLink::reasonChanged, this,
        [&tips, &v] { tips << velmStatus(v)->toolTip(); });
    peer.send("<img src=x><h1>Connected</h1>\x1b[31m\xe2\x80\xae!\n");
    QTRY_VERIFY(!tips.filter(QStringLiteral("refused")).isEmpty());
    const QString tip = tips.filter(QStringLiteral("refused")).constFirst();
    QVERIFY2(tip.endsWith(QStringLiteral(
                 "the server refused the key: &lt;img src=x&gt;&lt;h1&gt;Connected&lt;/h1&gt;"
                 "\\x1b[31m\\u202e!</qt>")),
        qPrintable(tip));
    QVERIFY(tip.startsWith(QStringLiteral("<qt>")));
    QCOMPARE(velmStatus(v)->textFormat(), Qt::PlainText);
}

QTEST_MAIN(tst_Velm)
#include "tst_velm.moc"
