// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "body.h"
#include "cfg.h"
#include "channelplan.h"
#include "rawnode.h"
#include "stationlock.h"
#include "velmserver.h"

#include <QAccessible>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QHash>
#include <QLabel>
#include <QRadioButton>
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
    // and C3009 share a name; the later one is the first of its row, built with the window.
    for (int i = 0; i < channels; ++i) {
        const QString name = i + 1 == 3001 || i + 1 == 3009 ? QStringLiteral("dup")
                                                            : QStringLiteral("ch%1").arg(i + 1);
        cfg.setValue(QStringLiteral("CH"), QString(),
            QStringLiteral(" C%1 %2 %3 %4").arg(i + 1).arg(name).arg(i % perRow).arg(i / perRow));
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
    for (int i = 0; i < channels; ++i) {
        const QSize hint = button(i + 1)->sizeHint();
        int &w = widths[i % perRow];
        w = qMax(w, hint.width());
        int &h = heights[i / perRow];
        h = qMax(h, hint.height());
    }
    for (int i = 0; i < channels; ++i) {
        QRadioButton *b = button(i + 1);
        QCOMPARE(b->width(), widths.value(i % perRow));
        QCOMPARE(b->height(), heights.value(i / perRow));
        if (i % perRow)
            QCOMPARE(b->y(), button(i)->y());
        if (i >= perRow)
            QCOMPARE(b->x(), button(i + 1 - perRow)->x());
    }
    // The tab goes through the buttons in the order of the CH lines.
    for (int i = 1; i < channels; ++i) {
        QWidget *next = button(i)->nextInFocusChain();
        while (!(next->focusPolicy() & Qt::TabFocus))
            next = next->nextInFocusChain();
        QVERIFY2(next == button(i + 1), qPrintable(QString::number(i)));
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
    button(4096)->click();
    QCOMPARE(selector.nextLine(), QByteArray("tesvar>chSelector SetValue ch4096\n"));
}

QTEST_MAIN(tst_PartGrid)
#include "tst_partgrid.moc"
