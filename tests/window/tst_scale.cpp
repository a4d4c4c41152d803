// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

// The window at the scale factors of high-density screens (QT_SCALE_FACTOR 2 and 1.5): the
// icon drawn from its SVG at the screen's density, the marks on the channel buttons as sharp,
// and the geometry remembered at one scale right after a restart at another. A restart is a
// run of this program of its own (--child), with the scale in its environment, as Qt reads it
// only when it starts.
#include "body.h"
#include "cfg.h"
#include "ch.h"
#include "startup.h"

#include <QApplication>
#include <QProcess>
#include <QRadioButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstring>

class tst_Scale : public QObject
{
    Q_OBJECT

public:
    explicit tst_Scale(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

private slots:
    void iconFromSvg_data();
    void iconFromSvg();
    void marksAtScale_data();
    void marksAtScale();
    void restartAtAnotherScale_data();
    void restartAtAnotherScale();
};

namespace {

struct Seen
{
    QRect geometry;
    QRect available;
    qreal ratio = 0;
    bool ok = false;
};

// A run of the window in a child: "save FILE W H X Y" shows it, puts it there and closes it;
// "restore FILE" shows it with what FILE remembers. Either prints where the window is.
Seen runChild(qreal scale, const QStringList &args)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(scale));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), QStringList { "--child" } + args);
    Seen seen;
    if (!child.waitForFinished(20000) || child.exitCode() != 0) {
        qWarning().noquote() << child.readAllStandardError();
        return seen;
    }
    const QList<QByteArray> n = child.readAllStandardOutput().trimmed().split(' ');
    if (n.size() != 9)
        return seen;
    seen.geometry = QRect(n[0].toInt(), n[1].toInt(), n[2].toInt(), n[3].toInt());
    seen.available = QRect(n[4].toInt(), n[5].toInt(), n[6].toInt(), n[7].toInt());
    seen.ratio = n[8].toDouble();
    seen.ok = true;
    return seen;
}

int child(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc >= 3 && std::strcmp(argv[2], "mark") == 0) {
        // A channel's mark, as drawn for the screen: its pixels and their ratio.
        Ch c(QStringLiteral("One"), QStringLiteral("ch1"));
        c.setMark(Ch::Mark::Unconfirmed);
        const qreal ratio = c.radio.devicePixelRatioF();
        const QPixmap p = c.radio.icon().pixmap(QSize(16, 16), ratio);
        std::printf("%d %d %g\n", p.width(), p.height(), p.devicePixelRatio());
        return 0;
    }
    if (argc < 4)
        return 2;
    const bool save = std::strcmp(argv[2], "save") == 0;
    cfg.setValue(QStringLiteral("VELM_IP"), QStringLiteral("127.0.0.1"), QString());
    cfg.setValue(QStringLiteral("VELM_PORT"), QStringLiteral("1"), QString());
    cfg.setValue(QStringLiteral("CH"), QString(), QStringLiteral(" One ch1 0 0"));
    WindowSettings settings = WindowSettings::fromConfig(cfg);
    settings.settingsFile = QString::fromLocal8Bit(argv[3]);
    Body b(settings);
    b.show();
    if (!QTest::qWaitForWindowExposed(&b))
        return 3;
    if (save && argc >= 8) {
        b.resize(std::atoi(argv[4]), std::atoi(argv[5]));
        b.move(std::atoi(argv[6]), std::atoi(argv[7]));
        QTest::qWait(50);
    }
    const QRect g = b.geometry();
    const QRect a = b.screen()->availableGeometry();
    std::printf("%d %d %d %d %d %d %d %d %g\n", g.x(), g.y(), g.width(), g.height(), a.x(), a.y(),
        a.width(), a.height(), b.devicePixelRatioF());
    if (save)
        b.close();
    return 0;
}

}

void tst_Scale::iconFromSvg_data()
{
    QTest::addColumn<qreal>("scale");
    QTest::newRow("1") << 1.0;
    QTest::newRow("1.5") << 1.5;
    QTest::newRow("2") << 2.0;
}

// The window's icon is drawn for the screen's pixels, not a bitmap scaled up; so are the
// marks a channel button shows.
void tst_Scale::iconFromSvg()
{
    QFETCH(qreal, scale);
    const QIcon icon = applicationIcon();
    QVERIFY(!icon.isNull());
    // Drawn from the SVG at any size: no fixed sizes of bitmaps.
    QVERIFY(icon.availableSizes().isEmpty());
    for (const int size : { 16, 32, 48, 256 }) {
        const QPixmap p = icon.pixmap(QSize(size, size), scale);
        QCOMPARE(p.devicePixelRatio(), scale);
        QCOMPARE(p.size(), QSize(size, size) * scale);
        // Not a blank: the drawing covers the middle.
        QVERIFY(qAlpha(p.toImage().pixel(p.width() / 2, p.height() / 2)) > 0);
    }
}

void tst_Scale::marksAtScale_data()
{
    QTest::addColumn<qreal>("scale");
    QTest::newRow("1.5") << 1.5;
    QTest::newRow("2") << 2.0;
}

// The marks on the channel buttons are drawn at the screen's density, not a 16 pixel bitmap
// scaled up.
void tst_Scale::marksAtScale()
{
    QFETCH(qreal, scale);
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(scale));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
        { QStringLiteral("--child"), QStringLiteral("mark") });
    QVERIFY(child.waitForFinished(20000));
    QCOMPARE(child.exitCode(), 0);
    const QList<QByteArray> n = child.readAllStandardOutput().trimmed().split(' ');
    QCOMPARE(n.size(), 3);
    QCOMPARE(n[0].toInt(), qRound(16 * scale));
    QCOMPARE(n[1].toInt(), qRound(16 * scale));
    QCOMPARE(n[2].toDouble(), scale);
}

void tst_Scale::restartAtAnotherScale_data()
{
    QTest::addColumn<qreal>("before");
    QTest::addColumn<qreal>("after");
    QTest::addColumn<QSize>("size"); // the size given at the first scale

    QTest::newRow("1, then 2") << 1.0 << 2.0 << QSize(360, 220);
    QTest::newRow("2, then 1") << 2.0 << 1.0 << QSize(360, 220);
    QTest::newRow("1, then 1.5") << 1.0 << 1.5 << QSize(480, 300);
    QTest::newRow("larger than the screen at 2") << 1.0 << 2.0 << QSize(700, 500);
}

// The remembered size is the same size in the window's own units, never in the screen's
// pixels, and a window that no longer fits is brought inside the screen.
void tst_Scale::restartAtAnotherScale()
{
    QFETCH(qreal, before);
    QFETCH(qreal, after);
    QFETCH(QSize, size);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("window.conf"));

    const Seen saved = runChild(before,
        { QStringLiteral("save"), file, QString::number(size.width()),
            QString::number(size.height()), QStringLiteral("20"), QStringLiteral("30") });
    QVERIFY(saved.ok);
    QCOMPARE(saved.ratio, before);
    QCOMPARE(saved.geometry.size(), size);
    const Seen restored = runChild(after, { QStringLiteral("restore"), file });
    QVERIFY(restored.ok);
    QCOMPARE(restored.ratio, after);
    const QString where = QStringLiteral("saved %1,%2 %3x%4; restored %5,%6 %7x%8 on %9x%10")
                              .arg(saved.geometry.x())
                              .arg(saved.geometry.y())
                              .arg(saved.geometry.width())
                              .arg(saved.geometry.height())
                              .arg(restored.geometry.x())
                              .arg(restored.geometry.y())
                              .arg(restored.geometry.width())
                              .arg(restored.geometry.height())
                              .arg(restored.available.width())
                              .arg(restored.available.height());
    QVERIFY2(restored.available.contains(restored.geometry), qPrintable(where));
    if (restored.available.width() >= size.width() && restored.available.height() >= size.height())
        QVERIFY2(restored.geometry.size() == size, qPrintable(where));
}

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--child") == 0)
        return child(argc, argv);
    QApplication app(argc, argv);
    tst_Scale test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_scale.moc"
