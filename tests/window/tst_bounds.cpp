#include "body.h"
#include "cfg.h"
#include "procstat.h"

#include <QButtonGroup>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGridLayout>
#include <QRadioButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

// What a hostile channel list can cost the window: positions far out in the grid, and a
// great many channels. Nothing listens on the port, so the window stays Disconnected.
// The global cfg only grows, so each case looks at the channel it added last.
class tst_Bounds : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void millionChannels();

private:
    static void addChannel(const QString &rest)
    {
        cfg.setValue(QStringLiteral("CH"), QString(), rest);
    }
    // Peak resident growth, in KiB, while a window with the channels so far is shown.
    static qint64 windowPeakKb();

    QTemporaryDir dir;
};

void tst_Bounds::initTestCase()
{
    QVERIFY(dir.isValid());
    // The client writes its history file into the working directory.
    QVERIFY(QDir::setCurrent(dir.path()));
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
    cfg.setValue(QStringLiteral("VELM_IP"), QStringLiteral("127.0.0.1"), QString());
    cfg.setValue(QStringLiteral("VELM_PORT"), QString::number(closed.serverPort()), QString());
    // The first window shown pays for what the toolkit sets up once.
    QVERIFY(windowPeakKb() >= 0);
}

qint64 tst_Bounds::windowPeakKb()
{
    // Writing 5 there restarts the peak from the present size.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
        return -1;
    clear.close();
    const qint64 before = residentKb();
    {
        Body body;
        body.show();
        if (!QTest::qWaitForWindowExposed(&body))
            return -1;
    }
    return procStatusKb("VmHWM") - before;
}

void tst_Bounds::millionChannels()
{
    // Sanitizer builds are too slow for a million widgets; they still check the build.
    const int n = TESVAR_MEMORY_MEASURABLE ? 1000000 : 10000;
    const int before = int(cfg.values(QStringLiteral("CH")).size());
    for (int i = 0; i < n; ++i)
        addChannel(QStringLiteral(" c%1 ch%1 %2 %3").arg(i).arg(i % 1000).arg(i / 1000));

    QElapsedTimer timer;
    timer.start();
    auto *body = new Body;
    const qint64 built = timer.restart();
    auto *grid = body->findChild<QGridLayout *>(QStringLiteral("ChangeBLayout"));
    QCOMPARE(grid->count(), before + n);
    auto *last = qobject_cast<QRadioButton *>(grid->itemAt(grid->count() - 1)->widget());
    QVERIFY(last && last->group());
    QCOMPARE(last->group()->buttons().size(), before + n);
    // The event loop takes what building posted, as it would after start-up.
    QCoreApplication::sendPostedEvents();
    timer.restart();
    delete body;
    const qint64 destroyed = timer.elapsed();
    qInfo("%d channels: built in %lld ms, destroyed in %lld ms", n, built, destroyed);

    if (!TESVAR_MEMORY_MEASURABLE)
        return;
    // Some ten and five seconds here; work growing with the square of n takes hours.
    QVERIFY2(built < 60000, qPrintable(QString::number(built)));
    QVERIFY2(destroyed < 60000, qPrintable(QString::number(destroyed)));
}

QTEST_MAIN(tst_Bounds)
#include "tst_bounds.moc"
