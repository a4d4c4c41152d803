// A server that accepts the connection but does not speak: the indicator says that the
// window is connected and waiting for the server's first line, until the line comes or the
// connection ends.
#include "body.h"
#include "cfg.h"
#include "linkindicator.h"
#include "linkstatelook.h"
#include "velmlink.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

class tst_Greeting : public QObject
{
    Q_OBJECT

public:
    explicit tst_Greeting(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

private slots:
    void waiting_data();
    void waiting();
};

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
    const QString waiting = QStringLiteral("Connected to 127.0.0.1:%1, waiting for the server's "
                                           "first line (0 s)  tesvar@127.0.0.1:%1")
                                .arg(silent.serverPort());
    QTRY_VERIFY2(indicator->plainText().startsWith(waiting), qPrintable(indicator->plainText()));
    QCOMPARE(indicator->colour(), LinkStateLook::of(VelmLink::Connecting)->ink());

    if (then.isEmpty())
        peer->abort();
    else
        peer->write(then);
    QTRY_VERIFY2(indicator->plainText().startsWith(shown + QLatin1String("  ")),
        qPrintable(indicator->plainText()));
    QVERIFY(!indicator->plainText().contains(QLatin1String("first line")));
}

QTEST_MAIN(tst_Greeting)
#include "tst_greeting.moc"
