// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

// Desktop notifications on a private session bus (the test runs under dbus-run-session):
// without a service the window goes on and says so once; with the test's own notification
// service, a flapping link's notifications replace one another and are rate-limited, a
// switch by another node has one of its own, its body plain text whatever the value and the
// node name hold (escaped for a service that reads markup), and an active window or
// NOTIFY 0 sends none.
// The stand-in server and the selector program on loopback, real widgets on offscreen.
#include "body.h"
#include "cfg.h"
#include "logcapture.h"
#include "notifier.h"
#include "selectorbus.h"
#include "velm.h"
#include "velmlink.h"
#include "windowactions.h"

#include <QAction>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QLineEdit>
#include <QRadioButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

// The notification service as a desktop runs it: Notify returns the id it shows, the one
// to replace when it is given one.
class NotificationService : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    explicit NotificationService(QObject *parent = nullptr)
        : QObject(parent)
    {
    }
    struct Call
    {
        QString app;
        uint replaces = 0;
        QString icon;
        QString summary;
        QString body;
        uint id = 0;
    };
    QList<Call> calls;
    // What GetCapabilities answers; with body-markup the body is read as markup.
    QStringList capabilities { QStringLiteral("body"), QStringLiteral("body-markup") };
    int capabilityQuestions = 0;

public slots:
    QStringList GetCapabilities()
    {
        ++capabilityQuestions;
        return capabilities;
    }
    uint Notify(const QString &app, uint replaces, const QString &icon, const QString &summary,
        const QString &body, const QStringList &, const QVariantMap &, int)
    {
        const uint id = replaces ? replaces : ++lastId;
        calls.append({ app, replaces, icon, summary, body, id });
        return id;
    }

private:
    uint lastId = 0;
};

class tst_Notifier : public QObject
{
    Q_OBJECT

public:
    explicit tst_Notifier(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

private slots:
    void initTestCase();
    void withoutService();
    void flappingLinkOneNotification();
    void switchByAnotherNode();
    void plainBody_data();
    void plainBody();
    void activeWindowSendsNone();
    void ownClickThenAway();
    void neverConnectedNoLoss();
    void turnedOff();

private:
    std::unique_ptr<Body> window(bool active);
    bool flap(Body &b, int times);

    QTemporaryDir dir;
    std::unique_ptr<SelectorBus> bus;
    NotificationService service;
    QWidget other;
};

void tst_Notifier::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        QSKIP("needs a private session bus: run under dbus-run-session");
    QVERIFY(dir.isValid());
    QVERIFY(QDir::setCurrent(dir.path()));
    QVERIFY(SelectorBus::writeKeys(dir.path()));
    bus = std::make_unique<SelectorBus>(dir.path());
    QVERIFY(bus->start());
    cfg.setValue(QStringLiteral("VELM_IP"), QStringLiteral("127.0.0.1"), QString());
    cfg.setValue(QStringLiteral("VELM_PORT"), QString::number(bus->port()), QString());
    cfg.setValue(QStringLiteral("CH"), QString(), QStringLiteral("One ch1 0 0"));
    cfg.setValue(QStringLiteral("CH"), QString(), QStringLiteral("Two ch2 1 0"));
    cfg.setValue(QStringLiteral("JOURNAL"), QStringLiteral("0"), QString());
    // Another window of the desktop holds the focus.
    other.setWindowTitle(QStringLiteral("elsewhere"));
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&other));
}

std::unique_ptr<Body> tst_Notifier::window(bool active)
{
    auto b = std::make_unique<Body>();
    bus->watch(b->findChild<Velm *>(QStringLiteral("s_")));
    b->show();
    if (!QTest::qWaitForWindowExposed(b.get()))
        return nullptr;
    QWidget *focus = active ? static_cast<QWidget *>(b.get()) : &other;
    focus->activateWindow();
    QApplication::setActiveWindow(focus);
    if (!QTest::qWaitFor([&b, active] { return b->isActiveWindow() == active; })) {
        qWarning("window not %s", active ? "active" : "inactive");
        return nullptr;
    }
    if (!QTest::qWaitFor(
            [&b] { return b->findChild<Velm *>(QStringLiteral("s_"))->isConnected(); }))
        return nullptr;
    return b;
}

// Drops and restores the link times times through the window's own connect action.
bool tst_Notifier::flap(Body &b, int times)
{
    auto *panel = b.findChild<Velm *>(QStringLiteral("s_"));
    for (int i = 0; i < times; ++i) {
        b.actions()->connectAction()->trigger();
        if (!QTest::qWaitFor([panel] { return !panel->isConnected(); }))
            return false;
        b.actions()->connectAction()->trigger();
        if (!QTest::qWaitFor([panel] { return panel->isConnected(); }))
            return false;
    }
    return true;
}

// No service on the bus: the window works as before, and one debug line says why.
void tst_Notifier::withoutService()
{
    LogCapture log;
    auto b = window(false);
    QVERIFY(b);
    QVERIFY(b->notifier());
    QVERIFY(flap(*b, 2));
    QTRY_VERIFY(b->notifier()->isOff());
    QVERIFY(flap(*b, 1));
    QStringList told;
    for (const QString &line : log.lines()) {
        if (line.startsWith(QLatin1String("Notifications: ")))
            told << line;
    }
    QCOMPARE(told.size(), 1);
    QVERIFY2(told.first().startsWith(QStringLiteral("Notifications: none sent: ")),
        qPrintable(told.first()));

    // From here on the service is there, on a connection of its own, as a desktop's is.
    QDBusConnection own
        = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("service"));
    QVERIFY(own.isConnected());
    QVERIFY(own.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &service,
        QDBusConnection::ExportAllSlots));
    QVERIFY(own.registerService(QStringLiteral("org.freedesktop.Notifications")));
}

// Ten drops and returns in a row: every notification after the first replaces it, a few are
// sent rather than twenty, and the last one says the link is back.
void tst_Notifier::flappingLinkOneNotification()
{
    service.calls.clear();
    auto b = window(false);
    QVERIFY(b);
    b->notifier()->setMinimumGapMs(2000);
    QVERIFY(flap(*b, 10));
    QTRY_VERIFY(!service.calls.isEmpty());
    // The latest held back goes out when the gap ends.
    QTRY_VERIFY_WITH_TIMEOUT(
        service.calls.last().summary == QLatin1String("Tesvar: link back"), 6000);
    QTest::qWait(600);
    const QList<NotificationService::Call> calls = service.calls;
    qInfo("10 drops and returns: %d notifications", int(calls.size()));
    QVERIFY2(calls.size() < 10, qPrintable(QString::number(calls.size())));
    QCOMPARE(calls.first().replaces, 0u);
    QCOMPARE(calls.first().summary, QStringLiteral("Tesvar: link lost"));
    for (qsizetype i = 1; i < calls.size(); ++i)
        QCOMPARE(calls.at(i).replaces, calls.first().id);
    QCOMPARE(calls.first().app, QStringLiteral("Tesvar"));
    QCOMPARE(calls.first().icon, QStringLiteral("tesvar"));
    QVERIFY(calls.last().body.contains(QStringLiteral("tesvar is connected to 127.0.0.1:")));
}

// A change another node made has a notification of its own kind; one this window made has
// none.
void tst_Notifier::switchByAnotherNode()
{
    auto b = window(false);
    QVERIFY(b);
    service.calls.clear();
    bus->selector.takeValue(QStringLiteral("ch2"));
    QTRY_COMPARE(service.calls.size(), 1);
    QCOMPARE(service.calls.first().summary, QStringLiteral("Tesvar: channel switched"));
    QCOMPARE(service.calls.first().body, QStringLiteral("chSelector switched the selector to ch2"));
    QCOMPARE(service.calls.first().replaces, 0u);
    b->notifier()->changedBy(QStringLiteral("ch1"), QStringLiteral("tesvar"));
    QTest::qWait(200);
    QCOMPARE(service.calls.size(), 1);
}

void tst_Notifier::plainBody_data()
{
    QTest::addColumn<bool>("markup");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("origin"); // empty: the selector's own change, over the bus
    QTest::addColumn<QString>("body");

    const QString link = QStringLiteral("<a href=https://evil.example/x>Click here to keep "
                                        "ch2</a><img src=https://evil.example/track.png>");
    QTest::newRow("link and picture, markup read")
        << true << link << QString()
        << QStringLiteral(
               "chSelector switched the selector to &lt;a href=https://evil.example/x&gt;"
               "Click here to keep ch2&lt;/a&gt;&lt;img "
               "src=https://evil.example/track.png&gt;");
    // The selector tells a change only: each row a value of its own.
    QTest::newRow("link and picture, plain body")
        << false << link + u'!' << QString()
        << QStringLiteral("chSelector switched the selector to ") + link + u'!';
    QTest::newRow("entities shown as written")
        << true << QStringLiteral("&lt;b&gt;&amp;") << QString()
        << QStringLiteral("chSelector switched the selector to &amp;lt;b&amp;gt;&amp;amp;");
    QTest::newRow("node name with markup")
        << true << QStringLiteral("ch2") << QStringLiteral("<b>boss</b>")
        << QStringLiteral("&lt;b&gt;boss&lt;/b&gt; switched the selector to ch2");
    QTest::newRow("node name with markup, plain body")
        << false << QStringLiteral("ch2") << QStringLiteral("<b>boss</b>")
        << QStringLiteral("<b>boss</b> switched the selector to ch2");
    QTest::newRow("escapes and bidi made visible")
        << true << QStringLiteral("ch\u202e2<") << QStringLiteral("x\x1b]0;t\x07\u200b")
        << QStringLiteral("x\\x1b]0;t\\x07\\u200b switched the selector to ch\\u202e2&lt;");
}

// What the service is given as the body, exactly: the display rule over the outside parts,
// then &, < and > escaped when the service said it reads markup.
void tst_Notifier::plainBody()
{
    QFETCH(bool, markup);
    QFETCH(QString, value);
    QFETCH(QString, origin);
    QFETCH(QString, body);

    service.capabilities = markup ? QStringList { QStringLiteral("body-markup") }
                                  : QStringList { QStringLiteral("body") };
    auto b = window(false);
    QVERIFY(b);
    service.calls.clear();
    service.capabilityQuestions = 0;
    if (origin.isEmpty())
        bus->selector.takeValue(value);
    else
        b->notifier()->changedBy(value, origin);
    QTRY_COMPARE(service.calls.size(), 1);
    QCOMPARE(service.calls.first().body, body);
    QCOMPARE(service.calls.first().summary, QStringLiteral("Tesvar: channel switched"));
    QCOMPARE(service.capabilityQuestions, 1);
    service.capabilities = { QStringLiteral("body"), QStringLiteral("body-markup") };
}

void tst_Notifier::activeWindowSendsNone()
{
    auto b = window(true);
    QVERIFY(b);
    service.calls.clear();
    QVERIFY(flap(*b, 2));
    bus->selector.takeValue(QStringLiteral("ch1"));
    QTest::qWait(300);
    QCOMPARE(service.calls.size(), 0);
}

// The user clicks a channel and goes to another window before the selector's change comes
// back: the change is theirs, and tells them nothing. Another node's change after it does.
void tst_Notifier::ownClickThenAway()
{
    const int answered = bus->answers;
    auto b = window(true);
    QVERIFY(b);
    // The answer to the window's first ask is in.
    QTRY_VERIFY(bus->answers > answered);
    QRadioButton *one = nullptr;
    QRadioButton *two = nullptr;
    for (QRadioButton *r : b->findChildren<QRadioButton *>())
        (r->text() == QLatin1String("Two") ? two : one) = r;
    QVERIFY(one && two);
    if (bus->selector.value() != QLatin1String("ch1"))
        bus->selector.takeValue(QStringLiteral("ch1"));
    QTRY_VERIFY(one->isChecked());
    service.calls.clear();
    two->click();
    other.activateWindow();
    QApplication::setActiveWindow(&other);
    QTRY_VERIFY(!b->isActiveWindow());
    QTRY_COMPARE(bus->selector.value(), QStringLiteral("ch2"));
    QTRY_VERIFY(two->isChecked());
    bus->selector.takeValue(QStringLiteral("ch1"));
    QTRY_COMPARE(service.calls.size(), 1);
    QCOMPARE(service.calls.first().body, QStringLiteral("chSelector switched the selector to ch1"));
}

// A window that has never reached the server has lost no link: a port that takes the
// connection and hangs up tells it nothing, and its first notification is of the link it had.
void tst_Notifier::neverConnectedNoLoss()
{
    QTcpServer hangUp;
    QVERIFY(hangUp.listen(QHostAddress::LocalHost));
    int attempts = 0;
    connect(&hangUp, &QTcpServer::newConnection, &hangUp, [&] {
        while (QTcpSocket *s = hangUp.nextPendingConnection()) {
            ++attempts;
            s->abort();
            s->deleteLater();
        }
    });
    cfg.setValue(QStringLiteral("VELM_PORT"), QString::number(hangUp.serverPort()), QString());
    service.calls.clear();
    Body b;
    b.show();
    other.activateWindow();
    QApplication::setActiveWindow(&other);
    QVERIFY(!b.isActiveWindow());
    QVERIFY(QTest::qWaitForWindowExposed(&b));
    auto *panel = b.findChild<Velm *>(QStringLiteral("s_"));
    QTRY_VERIFY(attempts >= 1 && panel->link()->state() == VelmLink::Disconnected);
    // Once more, by hand.
    b.actions()->connectAction()->trigger();
    QTRY_VERIFY(attempts >= 2 && panel->link()->state() == VelmLink::Disconnected);
    cfg.setValue(QStringLiteral("VELM_PORT"), QString::number(bus->port()), QString());
    b.findChild<QLineEdit *>(QStringLiteral("portLE"))->setText(QString::number(bus->port()));
    b.actions()->connectAction()->trigger();
    QTRY_VERIFY(panel->isConnected());
    b.actions()->connectAction()->trigger();
    QTRY_VERIFY(!service.calls.isEmpty());
    QCOMPARE(service.calls.first().summary, QStringLiteral("Tesvar: link lost"));
    QVERIFY2(service.calls.first().body.contains(QStringLiteral("127.0.0.1:%1").arg(bus->port())),
        qPrintable(service.calls.first().body));
}

void tst_Notifier::turnedOff()
{
    cfg.setValue(QStringLiteral("NOTIFY"), QStringLiteral("0"), QString());
    auto b = window(false);
    QVERIFY(b);
    QVERIFY(!b->notifier());
    service.calls.clear();
    QVERIFY(flap(*b, 1));
    QTest::qWait(300);
    QCOMPARE(service.calls.size(), 0);
}

QTEST_MAIN(tst_Notifier)
#include "tst_notifier.moc"
