// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

// A server that accepts the connection but does not speak: the window is connecting, and
// says so everywhere (indicator, title, connect button, panel, accessible description), with
// the seconds waited, until the line comes or the connection ends.
#include "body.h"
#include "cfg.h"
#include "linkindicator.h"
#include "linkstatelook.h"
#include "velmlink.h"

#include <QAccessible>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

class tst_Greeting : public QObject
{
    Q_OBJECT

public:
    explicit tst_Greeting(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

private slots:
    void initTestCase();
    void waiting_data();
    void waiting();
    void longWaitHintShownWhole();

private:
    QTemporaryDir dir;
};

// A key to send: without one the attempt is bound to be refused, and says that instead.
void tst_Greeting::initTestCase()
{
    QVERIFY(dir.isValid());
    QFile key(dir.filePath(QStringLiteral("tesvar.key")));
    QVERIFY(key.open(QIODevice::WriteOnly));
    key.write("k0\n");
    key.close();
    cfg.setValue(QStringLiteral("KEY_ON_VELM"), key.fileName(), QString());
}

void tst_Greeting::waiting_data()
{
    QTest::addColumn<QByteArray>("then");
    QTest::addColumn<QString>("shown");

    QTest::newRow("the server speaks") << QByteArray("7\n") << "Connecting";
    QTest::newRow("the server hangs up") << QByteArray() << "Disconnected";
}

void tst_Greeting::waiting()
{
    QFETCH(QByteArray, then);
    QFETCH(QString, shown);

    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    cfg.setValue(QStringLiteral("VELM_IP"), QStringLiteral("127.0.0.1"), QString());
    cfg.setValue(QStringLiteral("VELM_PORT"), QString::number(silent.serverPort()), QString());
    Body body;
    auto *indicator = body.findChild<LinkIndicator *>();
    QVERIFY(indicator);
    QTRY_VERIFY(silent.hasPendingConnections());
    QTcpSocket *peer = silent.nextPendingConnection();
    auto *tool = body.findChild<QToolButton *>(QStringLiteral("connectTB"));
    auto *status = body.findChild<QLabel *>(QStringLiteral("statusL"));
    auto *panelButton = body.findChild<QPushButton *>(QStringLiteral("connectB"));
    QVERIFY(tool && status && panelButton);
    const auto description = [&body] {
        return QAccessible::queryAccessibleInterface(&body)->text(QAccessible::Description);
    };
    const auto waitingFor
        = [](int s) { return QStringLiteral("waiting for the server's first line (%1 s)").arg(s); };
    QTRY_COMPARE(indicator->nextStep(), waitingFor(0));
    // One state in every face of it.
    QCOMPARE(indicator->stateWord(), QStringLiteral("Connecting"));
    QVERIFY2(indicator->plainText().startsWith(QStringLiteral("Connecting  ") + waitingFor(0)),
        qPrintable(indicator->plainText()));
    QCOMPARE(indicator->colour(), LinkStateLook::of(VelmLink::Connecting)->ink());
    QCOMPARE(body.windowTitle(), QStringLiteral("Tesvar \u2014 Connecting"));
    QCOMPARE(tool->text(), QStringLiteral("Reconnect"));
    QCOMPARE(status->text(), QStringLiteral("Connecting"));
    QCOMPARE(panelButton->text(), QStringLiteral("Connecting"));
    QCOMPARE(description(), QStringLiteral("Connecting: ") + waitingFor(0));
    // The seconds run, and the description follows them.
    QTRY_VERIFY_WITH_TIMEOUT(indicator->nextStep() != waitingFor(0), 5000);
    QVERIFY2(
        indicator->nextStep().startsWith(QLatin1String("waiting for the server's first line (")),
        qPrintable(indicator->nextStep()));
    QCOMPARE(description(), QStringLiteral("Connecting: ") + indicator->nextStep());

    if (then.isEmpty())
        peer->abort();
    else
        peer->write(then);
    QTRY_VERIFY(!indicator->plainText().contains(QLatin1String("server's first line (")));
    QCOMPARE(indicator->stateWord(), shown);
    QCOMPARE(status->text(), shown);
    QCOMPARE(description().section(QLatin1Char(':'), 0, 0), shown);
    QCOMPARE(body.windowTitle(), QStringLiteral("Tesvar \u2014 ") + shown);
}

// After two seconds without a word the port may be a TLS one: the hint stands under the state
// line, where it wraps, and is not cut at the end of the state line at the window's first size.
void tst_Greeting::longWaitHintShownWhole()
{
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    cfg.setValue(QStringLiteral("VELM_IP"), QStringLiteral("127.0.0.1"), QString());
    cfg.setValue(QStringLiteral("VELM_PORT"), QString::number(silent.serverPort()), QString());
    Body body;
    body.show();
    QVERIFY(QTest::qWaitForWindowExposed(&body));
    auto *indicator = body.findChild<LinkIndicator *>();
    QVERIFY(indicator);
    const QString hint = QStringLiteral("the port may expect TLS (VELM_TLS 1)");
    QTRY_VERIFY_WITH_TIMEOUT(indicator->plainText().contains(hint), 6000);
    const QStringList lines = indicator->plainText().split(QLatin1Char('\n'));
    QVERIFY2(lines.size() >= 3, qPrintable(indicator->plainText()));
    QVERIFY2(lines.at(0).startsWith(QLatin1String("Connecting  waiting for the server's first")),
        qPrintable(lines.at(0)));
    QCOMPARE(lines.at(1), hint);
    const QFontMetrics fm = indicator->fontMetrics();
    const int width = indicator->contentsRect().width();
    QVERIFY2(fm.horizontalAdvance(QStringLiteral("\u25CF ") + lines.at(0)) <= width,
        qPrintable(QStringLiteral("%1 > %2").arg(fm.horizontalAdvance(lines.at(0))).arg(width)));
    QVERIFY(fm.horizontalAdvance(hint) <= width * LinkIndicator::reasonLines);
    // The accessible name reads it too.
    QVERIFY(indicator->accessibleName().contains(hint));
}

QTEST_MAIN(tst_Greeting)
#include "tst_greeting.moc"
