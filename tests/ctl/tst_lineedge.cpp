// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "ctlrun.h"
#include "linebound.h"
#include "netnstest.h"
#include "rawnode.h"
#include "selectornode.h"
#include "velmlink.h"
#include "velmserver.h"

#include <QTemporaryDir>

#include <memory>

// The bus's line bound at its edge, one byte under, at and over it, for each part that makes
// or takes such a line: the server routing it, a window's link answering Help, the selector
// taking a value and tesvarctl sending an ask. Every line within the bound goes whole; one
// over it is refused or cut by whoever made it, never sent for the server to close on.
class tst_LineEdge : public QObject
{
    Q_OBJECT

public:
    explicit tst_LineEdge(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

private slots:
    void initTestCase();
    void edge_data();
    void edge();

private:
    std::unique_ptr<RawNode> node(const QByteArray &name);
    void server(int over);
    void window(int over);
    void selector(int over);
    void tesvarctl(int over);

    QTemporaryDir dir;
    VelmServer bus;
    SelectorNode chSelector;
    VelmLink tesvar;
};

namespace {

QList<QByteArray> keys() { return { "k-one", "k-two" }; }

QByteArray filler(qsizetype n) { return QByteArray(qMax<qsizetype>(0, n), 'x'); }

}

void tst_LineEdge::initTestCase()
{
    QVERIFY(inPrivateNetns());
    QVERIFY(dir.isValid());
    for (const char *name : { "tesvar", "chSelector", "tesvar-ctl", "asker", "sender", "silent" })
        QVERIFY(writeFile(
            dir.filePath(QLatin1String(name) + QLatin1String(".key")), keys().join('\n') + '\n'));
    bus.setKeyDir(dir.path());
    QVERIFY(bus.listen());
    QVERIFY(writeFile(dir.filePath(QStringLiteral("config.cfg")),
        "VELM_IP 127.0.0.1\nVELM_PORT " + QByteArray::number(bus.serverPort())
            + "\nCTL_KEY_ON_VELM tesvar-ctl.key\n"));
    chSelector.setName(QStringLiteral("chSelector"));
    chSelector.setKeyFile(dir.filePath(QStringLiteral("chSelector.key")));
    chSelector.connectToServer(QStringLiteral("127.0.0.1"), bus.serverPort());
    tesvar.setNodeName(QStringLiteral("tesvar"));
    tesvar.setKeyFile(dir.filePath(QStringLiteral("tesvar.key")));
    tesvar.connectToHost(QStringLiteral("127.0.0.1"), QString::number(bus.serverPort()));
    QTRY_VERIFY(chSelector.isReady() && tesvar.isConnected());
}

std::unique_ptr<RawNode> tst_LineEdge::node(const QByteArray &name)
{
    auto n = std::make_unique<RawNode>();
    return n->login(bus.serverPort(), name, keys()) ? std::move(n) : nullptr;
}

// One table: every part at the same three lengths.
void tst_LineEdge::edge_data()
{
    QTest::addColumn<QString>("part");
    QTest::addColumn<int>("over"); // bytes beyond the bound
    for (const char *part : { "server", "window", "selector", "tesvarctl" }) {
        for (const auto &[name, over] : { std::pair { "one byte under", -1 },
                 std::pair { "exactly the bound", 0 }, std::pair { "one byte over", 1 } })
            QTest::newRow(
                qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(part), QLatin1String(name))))
                << QString::fromLatin1(part) << over;
    }
}

void tst_LineEdge::edge()
{
    QFETCH(QString, part);
    QFETCH(int, over);
    if (part == QLatin1String("server"))
        server(over);
    else if (part == QLatin1String("window"))
        window(over);
    else if (part == QLatin1String("selector"))
        selector(over);
    else
        tesvarctl(over);
}

// A line from one node to another: within the bound it arrives whole; over it the sender is
// closed and the line goes nowhere.
void tst_LineEdge::server(int over)
{
    auto sender = node("sender");
    auto asker = node("asker");
    QVERIFY(sender && asker);
    const QByteArray head = "sender>asker ";
    const QByteArray line = head + filler(busLineBound + over - head.size());
    QCOMPARE(line.size(), busLineBound + over);
    sender->send(line + '\n');
    if (over <= 0) {
        QCOMPARE(asker->nextLine(10000), line + '\n');
        return;
    }
    QVERIFY(sender->waitClosed(10000));
    auto again = node("sender");
    QVERIFY(again);
    again->send("sender>asker after\n");
    QCOMPARE(asker->nextLine(10000), QByteArray("sender>asker after\n"));
}

// Help on an unknown topic names the topic: whole while the answer fits, cut with an
// ellipsis to the bound when it would not, and always answered.
void tst_LineEdge::window(int over)
{
    auto asker = node("asker");
    QVERIFY(asker);
    const QByteArray answerHead = "tesvar>asker @Help Er: Command [";
    const QByteArray answerTail = "] not found.";
    const QByteArray topic = filler(busLineBound + over - answerHead.size() - answerTail.size());
    asker->send("asker>tesvar Help " + topic + '\n');
    const QByteArray answer = asker->nextLine(10000);
    QVERIFY2(answer.startsWith(answerHead), answer.left(80).constData());
    QVERIFY2(answer.endsWith(answerTail + '\n'), answer.right(80).constData());
    if (over <= 0) {
        QCOMPARE(answer.size() - 1, busLineBound + over);
        QCOMPARE(answer, answerHead + topic + answerTail + '\n');
    } else {
        QVERIFY2(answer.size() - 1 <= busLineBound, qPrintable(QString::number(answer.size())));
        // No more cut than the ellipsis needs.
        QVERIFY2(answer.size() - 1 >= busLineBound - 2, qPrintable(QString::number(answer.size())));
        QVERIFY(answer.contains("x\xE2\x80\xA6]"));
    }
    QVERIFY(tesvar.isConnected());
}

// The selector tells each change in an event to the nodes that asked; a value that fills the
// room that event leaves is taken, one byte more is refused and changes nothing.
void tst_LineEdge::selector(int over)
{
    auto asker = node("asker");
    QVERIFY(asker);
    chSelector.setValue(QStringLiteral("ch1"));
    asker->send("asker>chSelector GetValue\n");
    QCOMPARE(asker->nextLine(), QByteArray("chSelector>asker @GetValue ch1\n"));
    // Room for a quoted value in the event to the node that set it.
    const QByteArray eventHead = "chSelector>asker _ChangedValue \"";
    const QByteArray eventTail = "\" asker";
    const QByteArray value = filler(busLineBound + over - eventHead.size() - eventTail.size());
    asker->send("asker>chSelector SetValue " + value + '\n');
    const QByteArray answer = asker->nextLine(10000);
    if (over > 0) {
        QVERIFY2(answer.startsWith("chSelector>asker @SetValue Er: a value longer than"),
            answer.left(80).constData());
        QCOMPARE(chSelector.value(), QStringLiteral("ch1"));
        return;
    }
    QCOMPARE(answer, QByteArray("chSelector>asker @SetValue Ok:\n"));
    const QByteArray event = asker->nextLine(10000);
    QCOMPARE(event, "chSelector>asker _ChangedValue " + value + " asker\n");
    QCOMPARE(chSelector.value(), QString::fromLatin1(value));
}

// An ask whose line is at the bound is sent whole; one byte more is refused before anything
// goes out. The arguments share the length: the system takes no argument of 1 MiB.
void tst_LineEdge::tesvarctl(int over)
{
    auto silent = node("silent");
    QVERIFY(silent);
    const QByteArray head = "tesvar-ctl>silent Echo";
    qsizetype left = busLineBound + over - head.size();
    QStringList arguments;
    QByteArray line = head;
    while (left > 0) {
        const qsizetype n = qMin<qsizetype>(left - 1, 100000);
        const QByteArray a = filler(qMax<qsizetype>(1, n));
        arguments << QString::fromLatin1(a);
        line += ' ' + a;
        left -= a.size() + 1;
    }
    QCOMPARE(line.size(), busLineBound + over);
    const CtlRun r = runCtl(dir.path(),
        QStringList { "-c", "config.cfg", "ask", "silent", "Echo" } + arguments
            + QStringList { "-W", "0.5" });
    QVERIFY(r.finished);
    if (over > 0) {
        QCOMPARE(r.status, 64);
        QVERIFY2(r.err.contains(QLatin1String("longer than a line of the bus")), qPrintable(r.err));
        // Nothing came before a line sent after the run.
        auto asker = node("asker");
        QVERIFY(asker);
        asker->send("asker>silent after\n");
        QCOMPARE(silent->nextLine(), QByteArray("asker>silent after\n"));
        return;
    }
    QVERIFY2(r.status == 2, qPrintable(r.err.left(200)));
    QCOMPARE(silent->nextLine(10000), line + '\n');
}

TESVAR_NETNS_TEST_MAIN(tst_LineEdge)
#include "tst_lineedge.moc"
