// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

// The window over a secure link to the stand-in server: its tooltips tell the accepted
// certificate while the link is up, and only then. Certificates made for the run, real
// widgets on offscreen.
#include "body.h"
#include "cfg.h"
#include "linkindicator.h"
#include "servertls.h"
#include "tlsfixture.h"
#include "velm.h"
#include "velmlink.h"
#include "velmserver.h"

#include <QDir>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// Runs one window against a TLS server in the same process and compares what two tooltips say
// before and after the link drops. The setup makes the certificates and moves into a temporary
// directory holding the key file, and the test relies on both. The test then configures the global
// settings, opens the window, waits for the certificate fingerprint to appear, destroys the server
// and checks that the tooltips have dropped it.
class tst_TlsWindow : public QObject
{
    Q_OBJECT

public:
    explicit tst_TlsWindow(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

private slots:
    void initTestCase();
    void tooltipsFollowTheLink();

private:
    TlsFixture certs;
    QTemporaryDir dir;
};

void tst_TlsWindow::initTestCase()
{
    // QSKIP here, in initTestCase, skips the whole run, not just this function.
    if (!TlsFixture::haveOpenssl())
        QSKIP("the openssl command is not installed");
    QVERIFY2(certs.make(), qPrintable(certs.error()));
    QVERIFY(dir.isValid());
    QVERIFY(QDir::setCurrent(dir.path()));
    // The local QFile flushes and closes on return, so both lines are on disk before the test
    // starts.
    QFile key(dir.filePath(QStringLiteral("tesvar.key")));
    QVERIFY(key.open(QIODevice::WriteOnly));
    key.write("alpha\nbravo\n");
}

// Encrypted while connected; after the server goes, while the window waits to try again, no
// tooltip still says so.
void tst_TlsWindow::tooltipsFollowTheLink()
{
    // Held by pointer so the test can destroy the server while the window lives on.
    auto server = std::make_unique<VelmServer>();
    ServerTls tls;
    QString why;
    QVERIFY2(tls.load(certs.cert(QStringLiteral("server")), certs.key(QStringLiteral("server")),
                 QString(), &why),
        qPrintable(why));
    server->setTls(tls);
    server->setKeyDir(dir.path());
    // Port 0 lets the system pick a free one, so serverPort() has the real number only after this
    // call.
    QVERIFY(server->listen(QHostAddress::LocalHost, 0));
    cfg.setValue(QStringLiteral("VELM_IP"), QStringLiteral("127.0.0.1"), QString());
    cfg.setValue(QStringLiteral("VELM_PORT"), QString::number(server->serverPort()), QString());
    cfg.setValue(QStringLiteral("VELM_TLS"), QStringLiteral("1"), QString());
    cfg.setValue(QStringLiteral("VELM_TLS_CA"), certs.cert(QStringLiteral("ca")), QString());
    cfg.setValue(QStringLiteral("VELM_RECONNECT"), QStringLiteral("60"), QString());
    cfg.setValue(QStringLiteral("JOURNAL"), QStringLiteral("0"), QString());
    cfg.setValue(QStringLiteral("NOTIFY"), QStringLiteral("0"), QString());

    Body body;
    body.show();
    QVERIFY(QTest::qWaitForWindowExposed(&body));
    auto *panel = body.findChild<Velm *>(QStringLiteral("s_"));
    auto *indicator = body.findChild<LinkIndicator *>();
    auto *status = body.findChild<QLabel *>(QStringLiteral("statusL"));
    QVERIFY(panel && indicator && status);
    // The handshake runs in the event loop, which this macro keeps turning for up to 8 seconds.
    QTRY_VERIFY2_WITH_TIMEOUT(panel->isConnected(), qPrintable(panel->link()->reason()), 8000);
    const QString fingerprint = certs.fingerprint(QStringLiteral("server"));
    QTRY_VERIFY2(indicator->toolTip().contains(fingerprint), qPrintable(indicator->toolTip()));
    QTRY_VERIFY2(
        status->toolTip().contains(QLatin1String("encrypted (TLS")), qPrintable(status->toolTip()));

    server.reset();
    QTRY_VERIFY(panel->link()->state() == VelmLink::Disconnected);
    // Being disconnected is not enough: the checks below are about the wait before the next try.
    QTRY_VERIFY(indicator->nextStep().startsWith(QLatin1String("reconnecting in")));
    // The casts give both list elements one type, which the loop needs to deduce it.
    for (QWidget *w : { static_cast<QWidget *>(indicator), static_cast<QWidget *>(status) }) {
        QVERIFY2(!w->toolTip().contains(QLatin1String("encrypted")), qPrintable(w->toolTip()));
        QVERIFY2(!w->toolTip().contains(fingerprint), qPrintable(w->toolTip()));
    }
}

QTEST_MAIN(tst_TlsWindow)
#include "tst_tlswindow.moc"
