// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "body.h"
#include "cfg.h"
#include "channelplan.h"
#include "rawnode.h"
#include "stationlock.h"
#include "velmserver.h"

#include "velm.h"
#include "velmlink.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QHash>
#include <QLabel>
#include <QRadioButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// A grid too large for the screen is built in parts: the first view with the window, the
// rest after the link has asked the selector. Once built it is the grid a build at once
// gives, and a value for a button not yet built is shown on that button.
class tst_PartGrid : public QObject
{
    Q_OBJECT

public:
    explicit tst_PartGrid(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

private slots:
    void initTestCase();
    void cleanup();
    void builtLikeAtOnce();
    void valueBeforeItsButton();
    void slowServer();

private:
    // The buttons by their text, once every channel is built.
    bool waitBuilt();
    QRadioButton *button(int n) const { return buttons.value(QStringLiteral("C%1").arg(n)); }
    QRadioButton *checked() const;
    // What assistive tools read: the grid's buttons in the order of the CH lines.
    void readInOrder() const;

    QTemporaryDir dir;
    std::unique_ptr<Body> body;
    QHash<QString, QRadioButton *> buttons;
};

namespace {
constexpr int channels = ChannelPlan::maxChannels;
constexpr int perRow = 64;

// The cell (column, row) of the CH line n, from 1: the first nine, which Alt+1 ... Alt+9
// click, in a block in the far corner, where most are neither the first of their row nor of
// their column; the last line in the first cell, built with the window; the others in the
// remaining cells row by row.
QPoint cell(int n)
{
    static const QList<QPoint> cells = [] {
        QList<QPoint> block;
        for (int i = 0; i < 9; ++i)
            block.append(QPoint(perRow - 3 + i % 3, perRow - 3 + i / 3));
        QList<QPoint> rest;
        for (int i = 0; i < channels; ++i) {
            const QPoint p(i % perRow, i / perRow);
            if (!block.contains(p))
                rest.append(p);
        }
        QList<QPoint> all = block;
        all += rest.mid(1);
        all.append(rest.first());
        return all;
    }();
    return cells.at(n - 1);
}
}

void tst_PartGrid::initTestCase()
{
    QVERIFY(dir.isValid());
    QVERIFY(QDir::setCurrent(dir.path()));
    for (const char *name : { "tesvar", "chSelector" }) {
        QFile key(dir.filePath(QLatin1String(name) + QLatin1String(".key")));
        QVERIFY(key.open(QIODevice::WriteOnly | QIODevice::Text));
        key.write("one\ntwo\nthree\nfour\n");
    }
    cfg.setValue(QStringLiteral("VELM_IP"), QStringLiteral("127.0.0.1"), QString());
    cfg.setValue(
        QStringLiteral("KEY_ON_VELM"), dir.filePath(QStringLiteral("tesvar.key")), QString());
    // Labels that widen down each column: a column's width is that of its last rows. C3001
    // and C3017 share a name; the later one is the first of its row, built with the window.
    QVERIFY(cell(3001).x() != 0 && cell(3017).x() == 0);
    for (int n = 1; n <= channels; ++n) {
        const QString name
            = n == 3001 || n == 3017 ? QStringLiteral("dup") : QStringLiteral("ch%1").arg(n);
        cfg.setValue(QStringLiteral("CH"), QString(),
            QStringLiteral(" C%1 %2 %3 %4").arg(n).arg(name).arg(cell(n).x()).arg(cell(n).y()));
    }
}

void tst_PartGrid::cleanup()
{
    body.reset();
    buttons.clear();
}

bool tst_PartGrid::waitBuilt()
{
    if (!QTest::qWaitFor(
            [this] { return body->findChildren<QRadioButton *>().size() == channels; }, 20000))
        return false;
    for (QRadioButton *b : body->findChildren<QRadioButton *>())
        buttons.insert(b->text(), b);
    return buttons.size() == channels;
}

QRadioButton *tst_PartGrid::checked() const
{
    QRadioButton *found = nullptr;
    for (QRadioButton *b : body->findChildren<QRadioButton *>()) {
        if (b->isChecked()) {
            if (found)
                return nullptr;
            found = b;
        }
    }
    return found;
}

void tst_PartGrid::readInOrder() const
{
    QAccessibleInterface *grid = QAccessible::queryAccessibleInterface(button(1)->parentWidget());
    QVERIFY(grid);
    QList<QObject *> read;
    for (int i = 0; i < grid->childCount(); ++i) {
        if (qobject_cast<QRadioButton *>(grid->child(i)->object()))
            read.append(grid->child(i)->object());
    }
    QCOMPARE(read.size(), channels);
    for (int i = 0; i < channels; ++i)
        QVERIFY2(read.at(i) == button(i + 1), qPrintable(read.at(i)->property("text").toString()));
}

void tst_PartGrid::builtLikeAtOnce()
{
    // Nothing listens here: the link fails, and the rest of the grid is built at once.
    cfg.setValue(QStringLiteral("VELM_PORT"), QStringLiteral("1"), QString());
    body = std::make_unique<Body>();
    auto *grid = body->findChild<QGridLayout *>(QStringLiteral("ChangeBLayout"));
    QVERIFY(grid->count() < channels);
    // Locked before most buttons exist: every button says so to assistive tools.
    body->stationLock()->action()->trigger();
    QVERIFY(body->stationLock()->isLocked());
    body->show();
    QVERIFY(QTest::qWaitForWindowExposed(body.get()));
    QHash<QRadioButton *, QRect> first;
    for (QRadioButton *b : body->findChildren<QRadioButton *>())
        first.insert(b, b->geometry());
    QVERIFY(first.size() < channels);
    QVERIFY(waitBuilt());

    // No button moved when the rest came.
    for (auto it = first.cbegin(); it != first.cend(); ++it)
        QCOMPARE(it.key()->geometry(), it.value());
    // Each column as wide as its widest button, each row as tall as its tallest: the grid is
    // laid out as it would be with every button there from the start.
    QHash<int, int> widths, heights;
    for (int n = 1; n <= channels; ++n) {
        const QSize hint = button(n)->sizeHint();
        int &w = widths[cell(n).x()];
        w = qMax(w, hint.width());
        int &h = heights[cell(n).y()];
        h = qMax(h, hint.height());
    }
    QHash<int, int> columnX, rowY;
    for (int n = 1; n <= channels; ++n) {
        QRadioButton *b = button(n);
        QCOMPARE(b->width(), widths.value(cell(n).x()));
        QCOMPARE(b->height(), heights.value(cell(n).y()));
        QCOMPARE(columnX.value(cell(n).x(), b->x()), b->x());
        QCOMPARE(rowY.value(cell(n).y(), b->y()), b->y());
        columnX.insert(cell(n).x(), b->x());
        rowY.insert(cell(n).y(), b->y());
    }
    // The tab goes through the buttons in the order of the CH lines, to the last one, built
    // with the window.
    for (int i = 1; i < channels; ++i) {
        QWidget *next = button(i)->nextInFocusChain();
        while (!(next->focusPolicy() & Qt::TabFocus))
            next = next->nextInFocusChain();
        QVERIFY2(next == button(i + 1), qPrintable(QString::number(i)));
    }
    // And from the last one out of the grid, the buttons all passed.
    {
        QWidget *next = button(channels)->nextInFocusChain();
        while (!(next->focusPolicy() & Qt::TabFocus))
            next = next->nextInFocusChain();
        QVERIFY2(!buttons.contains(next->property("text").toString())
                || !qobject_cast<QRadioButton *>(next),
            qPrintable(next->property("text").toString()));
    }
    readInOrder();
    // The last one built is named, described and tipped as the first.
    QRadioButton *last = button(channels);
    QCOMPARE(last->accessibleName(), QStringLiteral("C%1, channel ch%1").arg(channels));
    QVERIFY(last->accessibleDescription().startsWith(QLatin1String("Locked")));
    QCOMPARE(last->accessibleDescription(), button(1)->accessibleDescription());
    QVERIFY(!last->toolTip().isEmpty());
    QCOMPARE(last->toolTip(), button(1)->toolTip());
}

void tst_PartGrid::valueBeforeItsButton()
{
    VelmServer server;
    server.setKeyDir(dir.path());
    QVERIFY(server.listen());
    RawNode selector;
    QVERIFY(selector.login(server.serverPort(), "chSelector", { "one", "two", "three", "four" }));
    cfg.setValue(QStringLiteral("VELM_PORT"), QString::number(server.serverPort()), QString());
    body = std::make_unique<Body>();
    body->show();
    QCOMPARE(selector.nextLine(), QByteArray("tesvar>chSelector GetValue\n"));
    // The answer and changes for channels far down the grid, before the rest is built.
    selector.send("chSelector>tesvar @GetValue ch4000\n"
                  "chSelector>tesvar _ChangedValue dup other\n");
    // The answer is echoed from its button, as for a button built with the window.
    QCOMPARE(selector.nextLine(), QByteArray("tesvar>chSelector SetValue ch4000\n"));
    // Of the two that share the name, the first in the configuration.
    QTRY_VERIFY(checked() && checked()->text() == QLatin1String("C3001"));
    selector.send("chSelector>tesvar _ChangedValue ch3990 other\n");
    auto *line = body->findChild<QLabel *>(QStringLiteral("channelL"));
    QTRY_VERIFY2(line->text().startsWith(QLatin1String("C3990 (ch3990), set by other at ")),
        qPrintable(line->text()));
    QVERIFY(waitBuilt());
    QCOMPARE(checked(), button(3990));
    readInOrder();
    // And once all are built.
    selector.send("chSelector>tesvar _ChangedValue dup other\n");
    QTRY_COMPARE(checked(), button(3001));
    // Clicking a button built later sends its value.
    button(4000)->click();
    QCOMPARE(selector.nextLine(), QByteArray("tesvar>chSelector SetValue ch4000\n"));
    // Alt+9 clicks the ninth CH line's button, out of the first view.
    body->activateWindow();
    QApplication::setActiveWindow(body.get());
    QTRY_VERIFY(body->isActiveWindow());
    QTest::keyClick(body.get(), Qt::Key_9, Qt::AltModifier);
    QCOMPARE(selector.nextLine(), QByteArray("tesvar>chSelector SetValue ch9\n"));
    QCOMPARE(checked(), button(9));
}

// A server that takes the connection and says nothing for long: the rest of the grid is
// built within a moment all the same.
void tst_PartGrid::slowServer()
{
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    cfg.setValue(QStringLiteral("VELM_PORT"), QString::number(silent.serverPort()), QString());
    body = std::make_unique<Body>();
    // Far beyond the wait below: the link's own give-up does not build it.
    body->findChild<Velm *>(QStringLiteral("s_"))->link()->setHandshakeTimeout(120000);
    body->show();
    QTRY_VERIFY(silent.hasPendingConnections());
    QVERIFY(waitBuilt());
}

QTEST_MAIN(tst_PartGrid)
#include "tst_partgrid.moc"
