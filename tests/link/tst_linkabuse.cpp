// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

// The link against a peer that floods it with asks and does not read the answers:
// reading stops while output is backed up, nothing is lost, and a disconnect still ends
// the link at once. Also the bytes each encoding puts on the wire.
#include "outputdrain.h"
#include "procstat.h"
#include "velmlink.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <fcntl.h>

namespace {

// A server end written with plain sockets, so that not reading really means the kernel's
// buffers fill up (a Qt socket would keep reading into its own buffer).
class RawPeer
{
public:
    RawPeer()
    {
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener, reinterpret_cast<sockaddr *>(&a), sizeof a);
        ::listen(listener, 1);
        socklen_t len = sizeof a;
        ::getsockname(listener, reinterpret_cast<sockaddr *>(&a), &len);
        listenPort = ntohs(a.sin_port);
    }
    ~RawPeer()
    {
        if (fd >= 0)
            ::close(fd);
        ::close(listener);
    }

    RawPeer(const RawPeer &) = delete;
    RawPeer &operator=(const RawPeer &) = delete;

    quint16 port() const { return listenPort; }

    // Waits, spinning the event loop, until cond holds or ms pass.
    template <typename F> static bool spinUntil(F cond, int ms)
    {
        QElapsedTimer t;
        t.start();
        while (!cond()) {
            if (t.elapsed() > ms)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return true;
    }

    bool accept()
    {
        if (!spinUntil([this] { return poll(listener, POLLIN, 0); }, 5000))
            return false;
        fd = ::accept(listener, nullptr, nullptr);
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        return fd >= 0;
    }

    // Writes what the kernel takes now; returns the bytes written.
    qsizetype writeSome(const QByteArray &bytes)
    {
        const ssize_t n = ::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL);
        return n < 0 ? 0 : qsizetype(n);
    }

    bool writeAll(const QByteArray &bytes)
    {
        qsizetype done = 0;
        return spinUntil(
            [&] {
                done += writeSome(bytes.mid(done));
                return done == bytes.size();
            },
            5000);
    }

    // No more bytes from this end; it still reads.
    void shutdownWrite() { ::shutdown(fd, SHUT_WR); }
    // Ends the connection with a reset, whatever is still on its way.
    void reset()
    {
        const linger now { 1, 0 };
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
        ::close(fd);
        fd = -1;
    }

    // Reads what is there now, without waiting.
    void readSome()
    {
        char buf[65536];
        for (;;) {
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n > 0)
                received.append(buf, qsizetype(n));
            else {
                if (n == 0)
                    peerClosed = true;
                return;
            }
        }
    }

    bool readLines(qsizetype count, int ms)
    {
        return spinUntil(
            [&] {
                readSome();
                return received.count('\n') >= count;
            },
            ms);
    }

    QByteArray received;
    bool peerClosed = false;

private:
    static bool poll(int fd, short events, int ms)
    {
        pollfd p { fd, events, 0 };
        return ::poll(&p, 1, ms) > 0;
    }

    int listener = -1;
    int fd = -1;
    quint16 listenPort = 0;
};

} // namespace

class tst_LinkAbuse : public QObject
{
    Q_OBJECT

public:
    explicit tst_LinkAbuse(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

private slots:
    void init();
    void peerThatDoesNotRead();
    void disconnectWithOutputQueued();
    void disconnectAnswersHeldBack();
    void answersBeforeEndOfInput_data();
    void answersBeforeEndOfInput();
    void linesBeforeEndWhilePaused();
    void resetWithAnswersOwed();
    void encoding_data();
    void encoding();

private:
    // Connects the link to the peer and answers the handshake.
    bool bringUp(VelmLink &link, RawPeer &peer);

    QTemporaryDir dir;
};

void tst_LinkAbuse::init()
{
    QVERIFY(dir.isValid());
    QFile key(dir.filePath(QStringLiteral("tesvar.key")));
    QVERIFY(key.open(QIODevice::WriteOnly));
    key.write("k\n");
}

bool tst_LinkAbuse::bringUp(VelmLink &link, RawPeer &peer)
{
    link.setNodeName(QStringLiteral("tesvar"));
    link.setKeyFile(dir.filePath(QStringLiteral("tesvar.key")));
    link.connectToHost(QStringLiteral("127.0.0.1"), QString::number(peer.port()));
    if (!peer.accept() || !peer.writeAll("0\n") || !peer.readLines(1, 5000))
        return false;
    peer.received.clear();
    return peer.writeAll("System>tesvar Ok:\n")
        && RawPeer::spinUntil([&] { return link.isConnected(); }, 5000);
}

// Asks pour in while the answers are not read: reading stops, memory stays bounded, and
// once the peer reads, every answer arrives, in order.
void tst_LinkAbuse::peerThatDoesNotRead()
{
    RawPeer peer;
    VelmLink link;
    QVERIFY(bringUp(link, peer));

    const qint64 rssBefore = residentKb();
    QByteArray pending;
    qint64 asks = 0;
    // Until the link stops reading, however long a slow or busy machine takes to queue enough
    // answers; then on for a while, to see it stay stopped with its memory bounded.
    QElapsedTimer flood;
    flood.start();
    qint64 pausedAt = -1;
    while (flood.elapsed() < 60000 && (pausedAt < 0 || flood.elapsed() < pausedAt + 2000)) {
        if (pending.isEmpty()) {
            for (int i = 0; i < 1000; ++i)
                pending += "u.c" + QByteArray::number(asks + i) + ">tesvar Hello\n";
            asks += 1000;
        }
        pending.remove(0, peer.writeSome(pending));
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        if (pausedAt < 0 && link.readingPaused())
            pausedAt = flood.elapsed();
    }
    QVERIFY2(pausedAt >= 0, "the link never stopped reading");
    // Whatever the kernel took was not all handed on: the link stopped reading.
    QVERIFY(link.readingPaused());
    QVERIFY(link.isConnected());
    if (TESVAR_MEMORY_MEASURABLE)
        QVERIFY2(residentKb() - rssBefore < 32 * 1024,
            qPrintable(QStringLiteral("grew by %1 kB").arg(residentKb() - rssBefore)));

    // The peer reads now; the rest of its asks follow, and each is answered in order.
    QVERIFY(RawPeer::spinUntil(
        [&] {
            peer.readSome();
            if (!pending.isEmpty())
                pending.remove(0, peer.writeSome(pending));
            return pending.isEmpty();
        },
        20000));
    QVERIFY(peer.readLines(asks, 30000));
    const QList<QByteArray> lines = peer.received.split('\n');
    for (qint64 i = 0; i < asks; ++i) {
        const QByteArray expected = "tesvar>u.c" + QByteArray::number(i)
            + " @Hello Hello! I am tesvar. Nice to meet you!";
        if (lines.at(i) != expected)
            QFAIL(qPrintable(
                QStringLiteral("answer %1 is %2").arg(i).arg(QString::fromUtf8(lines.at(i)))));
    }
    QVERIFY(!link.readingPaused());
}

// A user's disconnect ends the link within a second even when the peer reads nothing.
void tst_LinkAbuse::disconnectWithOutputQueued()
{
    RawPeer peer;
    VelmLink link;
    QVERIFY(bringUp(link, peer));
    QSignalSpy notReady(&link, &VelmLink::velmIsNotReady);

    QByteArray flood;
    for (int i = 0; i < 1000; ++i)
        flood += "u>tesvar IsBusy\n";
    QVERIFY(RawPeer::spinUntil(
        [&] {
            peer.writeSome(flood);
            return link.readingPaused();
        },
        10000));

    QElapsedTimer t;
    t.start();
    link.disconnectFromHost();
    QTRY_COMPARE_WITH_TIMEOUT(link.state(), VelmLink::Disconnected, 1000);
    QVERIFY2(t.elapsed() < 1000, qPrintable(QString::number(t.elapsed())));
    QCOMPARE(notReady.count(), 1);
}

// The user disconnects while asks wait behind answers the peer has not read yet: the asks
// the link had already taken in are answered too, in order, before it closes.
void tst_LinkAbuse::disconnectAnswersHeldBack()
{
    RawPeer peer;
    VelmLink link;
    QVERIFY(bringUp(link, peer));

    QSignalSpy answered(&link, &VelmLink::sendingAnsToVelm);
    // A few asks at a time, and none once the link stops reading, so that all of them reach
    // the link: it does not read on once the user disconnects.
    QByteArray asks;
    qsizetype sent = 0;
    QVERIFY(RawPeer::spinUntil(
        [&] {
            if (sent == asks.size()) {
                const qsizetype first = asks.count('\n');
                for (qsizetype i = first; i < first + 1000; ++i)
                    asks += "u.c" + QByteArray::number(i) + ">tesvar IsBusy\n";
            }
            sent += peer.writeSome(asks.mid(sent));
            return link.readingPaused();
        },
        30000));
    QTest::qWait(100);
    QVERIFY(link.readingPaused());
    const qsizetype atClick = answered.count();
    link.disconnectFromHost();

    QVERIFY(RawPeer::spinUntil(
        [&] {
            peer.readSome();
            return peer.peerClosed;
        },
        10000));
    QList<QByteArray> answers = peer.received.split('\n');
    answers.removeLast();
    for (qsizetype i = 0; i < answers.size(); ++i)
        QCOMPARE(answers.at(i), "tesvar>u.c" + QByteArray::number(i) + " @IsBusy 0");
    // Beyond the answers made when the user clicked: asks held back then were answered too.
    QVERIFY2(answers.size() > atClick,
        qPrintable(
            QStringLiteral("%1 answers, %2 made at the click").arg(answers.size()).arg(atClick)));
    QCOMPARE(link.state(), VelmLink::Disconnected);
}

void tst_LinkAbuse::answersBeforeEndOfInput_data()
{
    QTest::addColumn<int>("asks");
    QTest::addColumn<bool>("oneSegment");

    QTest::newRow("10 asks, then the end") << 10 << false;
    QTest::newRow("10 asks and the end together") << 10 << true;
    QTest::newRow("2000 asks, then the end") << 2000 << false;
    QTest::newRow("20000 asks, then the end") << 20000 << false;
    QTest::newRow("20000 asks and the end together") << 20000 << true;
}

// The server sends its last lines and closes its side: every complete line is answered,
// and the answers reach it before the link closes. A line without its line feed is not.
void tst_LinkAbuse::answersBeforeEndOfInput()
{
    QFETCH(int, asks);
    QFETCH(bool, oneSegment);

    RawPeer peer;
    VelmLink link;
    QVERIFY(bringUp(link, peer));
    QSignalSpy notReady(&link, &VelmLink::velmIsNotReady);

    QByteArray bytes;
    for (int i = 0; i < asks; ++i)
        bytes += "u.c" + QByteArray::number(i) + ">tesvar IsBusy\n";
    bytes += "u>tesvar Hello";
    if (oneSegment) {
        QVERIFY(peer.writeAll(bytes));
        peer.shutdownWrite();
    } else {
        QVERIFY(peer.writeAll(bytes));
        QVERIFY(peer.readLines(1, 5000));
        peer.shutdownWrite();
    }
    QVERIFY(RawPeer::spinUntil(
        [&] {
            peer.readSome();
            return peer.peerClosed;
        },
        10000));
    QList<QByteArray> lines = peer.received.split('\n');
    QCOMPARE(lines.takeLast(), QByteArray());
    QCOMPARE(lines.size(), qsizetype(asks));
    for (int i = 0; i < asks; ++i)
        QCOMPARE(lines.at(i), "tesvar>u.c" + QByteArray::number(i) + " @IsBusy 0");
    QTRY_COMPARE(notReady.count(), 1);
    QCOMPARE(link.state(), VelmLink::Disconnected);
}

// The server floods asks without reading the answers, so that the link stops reading, and
// ends its side right after: every ask that reached the link is still handled, in order,
// and only then is the link closed.
void tst_LinkAbuse::linesBeforeEndWhilePaused()
{
    RawPeer peer;
    VelmLink link;
    QVERIFY(bringUp(link, peer));
    QStringList handled;
    connect(&link, &VelmLink::anyAsk, &link, [&](const AMsg &ask) {
        handled << ask.firstParam;
        link.sendOk(ask);
    });
    connect(&link, &VelmLink::stateChanged, &link, [&](VelmLink::State state) {
        if (state == VelmLink::Disconnected)
            handled << QStringLiteral("(closed)");
    });

    QByteArray asks;
    qsizetype sent = 0;
    QElapsedTimer flood;
    flood.start();
    QElapsedTimer stuck;
    stuck.start();
    // Until the link has stopped reading and the kernel takes nothing more for a while.
    while (flood.elapsed() < 60000 && !(link.readingPaused() && stuck.elapsed() > 300)) {
        if (sent == asks.size()) {
            const qsizetype first = asks.count('\n');
            for (qsizetype i = first; i < first + 1000; ++i)
                asks += "u.c" + QByteArray::number(i) + ">tesvar Step " + QByteArray::number(i)
                    + '\n';
        }
        const qsizetype n = peer.writeSome(asks.mid(sent));
        sent += n;
        if (n > 0)
            stuck.start();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    QVERIFY2(link.readingPaused(), "the link never stopped reading");
    peer.shutdownWrite();
    const qsizetype lines = asks.left(sent).count('\n');

    // The server reads the answers now, so the link takes its lines again.
    QVERIFY(RawPeer::spinUntil(
        [&] {
            peer.readSome();
            return peer.peerClosed;
        },
        60000));
    QTRY_VERIFY(!handled.isEmpty() && handled.constLast() == QLatin1String("(closed)"));
    QCOMPARE(handled.size(), lines + 1);
    for (qsizetype i = 0; i < lines; ++i) {
        if (handled.at(i) != QString::number(i))
            QFAIL(qPrintable(QStringLiteral("ask %1 handled as %2").arg(i).arg(handled.at(i))));
    }
    // Every answer reaches the peer, in order, before the connection closes.
    QList<QByteArray> answers = peer.received.split('\n');
    QCOMPARE(answers.takeLast(), QByteArray());
    QCOMPARE(answers.size(), lines);
    for (qsizetype i = 0; i < lines; ++i) {
        if (answers.at(i) != "tesvar>u.c" + QByteArray::number(i) + " @Step Ok:")
            QFAIL(qPrintable("answer " + QByteArray::number(i) + ": " + answers.at(i)));
    }
}

// The peer floods asks without reading, closes its side and resets: the link ends at once,
// and nothing keeps trying to write the answers it still owed.
void tst_LinkAbuse::resetWithAnswersOwed()
{
    RawPeer peer;
    VelmLink link;
    QVERIFY(bringUp(link, peer));
    QByteArray asks;
    for (int i = 0; i < 1000; ++i)
        asks += "u.c" + QByteArray::number(i) + ">tesvar IsBusy\n";
    QElapsedTimer flood;
    flood.start();
    while (flood.elapsed() < 60000 && !link.readingPaused()) {
        peer.writeSome(asks);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    QVERIFY2(link.readingPaused(), "the link never stopped reading");
    peer.shutdownWrite();
    peer.reset();
    QTRY_COMPARE_WITH_TIMEOUT(link.state(), VelmLink::Disconnected, 10000);
    // Far sooner than a drain that stalls would give up.
    QTRY_VERIFY_WITH_TIMEOUT(link.findChildren<OutputDrain *>().isEmpty(), 10000);
}

void tst_LinkAbuse::encoding_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("latin1");
    QTest::addColumn<QByteArray>("wire");

    const QString cafe = QStringLiteral("a>b SetValue caf\u00e9");
    const QString kana = QStringLiteral("a>b SetValue \u30c1");
    QTest::newRow("ASCII") << QStringLiteral("a>b Hello") << false << QByteArray("a>b Hello\n");
    QTest::newRow("ASCII, Latin-1")
        << QStringLiteral("a>b Hello") << true << QByteArray("a>b Hello\n");
    QTest::newRow("Latin-1 text") << cafe << false << QByteArray("a>b SetValue caf\xc3\xa9\n");
    QTest::newRow("Latin-1 text, Latin-1") << cafe << true << QByteArray("a>b SetValue caf\xe9\n");
    QTest::newRow("beyond Latin-1") << kana << false << QByteArray("a>b SetValue \xe3\x83\x81\n");
    QTest::newRow("beyond Latin-1, Latin-1")
        << kana << true << QByteArray("a>b SetValue \xe3\x83\x81\n");
    QTest::newRow("empty") << QString() << false << QByteArray("\n");
}

void tst_LinkAbuse::encoding()
{
    QFETCH(QString, line);
    QFETCH(bool, latin1);
    QFETCH(QByteArray, wire);
    QCOMPARE(
        VelmLink::encodeLine(line, latin1 ? VelmLink::Encoding::Latin1 : VelmLink::Encoding::Utf8),
        wire);
    // What a UTF-8 reader gets back is the line itself.
    if (!latin1)
        QCOMPARE(QString::fromUtf8(wire.chopped(1)), line);
}

QTEST_GUILESS_MAIN(tst_LinkAbuse)
#include "tst_linkabuse.moc"
