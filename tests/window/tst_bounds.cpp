// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "body.h"
#include "cfg.h"
#include "channelplan.h"
#include "linkindicator.h"
#include "logcapture.h"
#include "procstat.h"

#include <QButtonGroup>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGridLayout>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <malloc.h>

// What a hostile channel list can cost the window: positions far out in the grid, and a
// great many channels, of which a bounded number is built. Nothing listens on the port, so the
// window stays Disconnected. The global cfg only grows, so each case looks at the channel it added
// last.
class tst_Bounds : public QObject
{
    Q_OBJECT

public:
    explicit tst_Bounds(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

private slots:
    void initTestCase();
    void positionMemory_data();
    void positionMemory();
    void position_data();
    void position();
    void millionChannels();

private:
    static void addChannel(const QString &rest)
    {
        cfg.setValue(QStringLiteral("CH"), QString(), rest);
    }
    // Peak resident growth, in KiB, while a window with the channels so far is shown; -1 when
    // it could not be measured.
    static qint64 windowPeakKb();

    QTemporaryDir dir;
    // What a window with the largest grid a position inside the bounds may ask for costs.
    qint64 referenceKb = -1;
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

    // Every window from here on holds a channel in the last column and row: its grid of a
    // million cells costs megabytes while it is laid out, a figure that stands well out of the
    // resident counters' drift of a few hundred kilobytes. Each far position is then measured
    // as a ratio to that.
    if (TESVAR_MEMORY_MEASURABLE) {
        addChannel(QStringLiteral(" corner corner 999 999"));
        referenceKb = windowPeakKb();
        qInfo("largest grid inside the bounds: %lld KiB", referenceKb);
        QVERIFY2(referenceKb >= 2 * 1024, qPrintable(QString::number(referenceKb)));
    }
}

qint64 tst_Bounds::windowPeakKb()
{
    // Freed memory goes back to the system first, so what the window needs is counted again
    // rather than found resident from an earlier window.
    malloc_trim(0);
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

void tst_Bounds::positionMemory_data()
{
    QTest::addColumn<QString>("position");

    QTest::newRow("far out") << "9999 9999";
    QTest::newRow("one past the last column") << "1000 0";
    QTest::newRow("one past the last row") << "0 1000";
    QTest::newRow("last column and row") << "999 999";
}

void tst_Bounds::positionMemory()
{
    QFETCH(QString, position);
    if (!TESVAR_MEMORY_MEASURABLE)
        QSKIP("resident memory means nothing under AddressSanitizer");

    addChannel(QStringLiteral(" far far ") + position);
    const qint64 cost = windowPeakKb();
    QVERIFY(cost >= 0);
    qInfo("position %s: %lld KiB, %.2f of the largest grid inside the bounds", qPrintable(position),
        cost, double(cost) / double(referenceKb));
    // A position taken as it is would cost its row times its column: 9999 9999 a hundredfold.
    QVERIFY2(cost < 16 * 1024, qPrintable(QString::number(cost)));
    QVERIFY2(double(cost) < 1.5 * double(referenceKb),
        qPrintable(QStringLiteral("%1 KiB against %2").arg(cost).arg(referenceKb)));
}

void tst_Bounds::position_data()
{
    QTest::addColumn<QString>("position");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("row");

    QTest::newRow("last column and row") << "999 999" << 999 << 999;
    QTest::newRow("column past the bound") << "1000 5" << 0 << 5;
    QTest::newRow("row past the bound") << "5 1000" << 5 << 0;
    QTest::newRow("both far out") << "9999 9999" << 0 << 0;
    QTest::newRow("32-bit limit") << "2147483647 7" << 0 << 7;
    QTest::newRow("leading zeros") << "0999 0001" << 999 << 1;
}

// Where the user sees the channel: on the line of a channel put in its row, and under a channel
// put in its column (or, when an earlier one has that place, further along the line).
void tst_Bounds::position()
{
    QFETCH(QString, position);
    QFETCH(int, column);
    QFETCH(int, row);

    // Beside it in its row and in its column, in places no other entry takes: a row and a
    // column of their own for each case.
    static int round = 0;
    const int own = 500 + round++;
    addChannel(QStringLiteral(" rowmate rowmate %1 %2").arg(own).arg(row));
    addChannel(QStringLiteral(" columnmate columnmate %1 %2").arg(column).arg(own));
    addChannel(QStringLiteral(" last last ") + position);
    Body body;
    body.show();
    QVERIFY(QTest::qWaitForWindowExposed(&body));
    auto *grid = body.findChild<QGridLayout *>(QStringLiteral("ChangeBLayout"));
    QVERIFY(grid && grid->count() > 2);
    const auto place = [&](int fromEnd) {
        QWidget *w = grid->itemAt(grid->count() - fromEnd)->widget();
        return QRect(w->mapTo(&body, QPoint()), w->size());
    };
    const QRect last = place(1), columnmate = place(2), rowmate = place(3);
    QCOMPARE(grid->itemAt(grid->count() - 1)->widget()->property("text").toString(),
        QStringLiteral("last"));
    QVERIFY(last.isValid() && rowmate.isValid() && columnmate.isValid());
    QCOMPARE(last.top(), rowmate.top());
    QVERIFY2(last.left() >= columnmate.left(),
        qPrintable(QStringLiteral("%1 %2").arg(last.left()).arg(columnmate.left())));
    // Further along only when its place is taken: by a channel already on that line.
    if (last.left() != columnmate.left()) {
        bool taken = false;
        for (QRadioButton *b : body.findChildren<QRadioButton *>())
            taken = taken
                || (b->mapTo(&body, QPoint()) == QPoint(columnmate.left(), last.top())
                    && b->text() != QLatin1String("last"));
        QVERIFY(taken);
    }
    QVERIFY(grid->rowCount() <= 1000);
    QVERIFY(grid->columnCount() <= 1000);
}

void tst_Bounds::millionChannels()
{
    // Sanitizer builds are too slow for a million entries; they still check the bound.
    const int n = TESVAR_MEMORY_MEASURABLE ? 1000000 : 30000;
    const int before = int(cfg.values(QStringLiteral("CH")).size());
    for (int i = 0; i < n; ++i)
        addChannel(QStringLiteral(" c%1 ch%1 %2 %3").arg(i).arg(i % 1000).arg(i / 1000));

    QElapsedTimer timer;
    timer.start();
    LogCapture debug;
    auto *body = new Body;
    auto *indicator = body->findChild<LinkIndicator *>();
    // Before the link's first attempt has failed, which takes the indicator's note.
    QVERIFY(indicator->plainText().contains(QStringLiteral("CH entries left out")));
    auto *grid = body->findChild<QGridLayout *>(QStringLiteral("ChangeBLayout"));
    // The first view is built with the window, the rest at the next turns of the event loop.
    QTRY_COMPARE_WITH_TIMEOUT(grid->count(), ChannelPlan::maxChannels, 60000);
    const qint64 built = timer.restart();
    auto *last = qobject_cast<QRadioButton *>(grid->itemAt(grid->count() - 1)->widget());
    QVERIFY(last && last->group());
    QCOMPARE(last->group()->buttons().size(), ChannelPlan::maxChannels);
    const QString leftOut
        = QStringLiteral("CH: %1 entries left out: at most 4096 channels are shown")
              .arg(before + n - ChannelPlan::maxChannels);
    QCOMPARE(debug.lines().count(leftOut), 1);
    // Too many for the screen: the grid scrolls, and the window fits the screen.
    QVERIFY(body->findChild<QScrollArea *>(QStringLiteral("channelsSA")));

    // Shown and painted: so many sibling widgets painted at once overflowed the stack.
    body->show();
    QVERIFY(QTest::qWaitForWindowExposed(body));
    QVERIFY(body->screen()->availableGeometry().contains(body->frameGeometry()));
    const QImage shot = body->grab().toImage();
    QVERIFY(!shot.isNull());
    body->repaint();
    const qint64 shown = timer.restart();
    delete body;
    const qint64 destroyed = timer.elapsed();
    qInfo("%d CH entries: built in %lld ms, shown in %lld ms, destroyed in %lld ms", n, built,
        shown, destroyed);
    QVERIFY2(built < 60000, qPrintable(QString::number(built)));
    QVERIFY2(destroyed < 60000, qPrintable(QString::number(destroyed)));
}

QTEST_MAIN(tst_Bounds)
#include "tst_bounds.moc"
