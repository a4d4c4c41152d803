// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "cfg.h"
#include "hosttag.h"
#include "linkfixture.h"
#include "netns.h"
#include "reconnectpolicy.h"
#include "tlsfixture.h"
#include "tlspeer.h"
#include "velmlink.h"
#include "velmserver.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

// The secure link against real TLS ends on loopback, with certificates made for the run: what
// is accepted, each reason a refusal gives, and that no key line ever goes out before the
// server's certificate is accepted.
class tst_TlsLink : public QObject
{
    Q_OBJECT
public:
    explicit tst_TlsLink(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

private slots:
    void initTestCase();
    // QtTest runs init and cleanup around each data row and not only around each test function, so
    // every row starts with a new scratch directory, while the certificates from initTestCase last
    // for the whole run.
    void init();
    void cleanup();
    void accepted_data();
    void accepted();
    void localHosts_data();
    void localHosts();
    void refused_data();
    void refused();
    void hostNames_data();
    void hostNames();
    void failedAttemptsKeepTheBackOff();
    void hostFilePinOverrides();
    void busOverTls();
    void wrongClientCertificate();
    void plainNodeAgainstTlsPort();
    void reconnectsAfterServerRestart();
    void hostilePeers_data();
    void hostilePeers();
    void throughStunnel();

private:
    // By default the node trusts the site CA, shows no client certificate and pins nothing. The ca
    // and cert arguments are fixture names, except that a ca with a slash in it is taken as a
    // path.
    TlsSettings settings(const QString &ca = QStringLiteral("ca"), const QString &cert = {},
        const QString &pin = {}) const;
    QString expand(QString text);
    // A server's side of a handshake whose certificate message never ends.
    static QByteArray endlessChain();
    // Port 0 lets the system choose a free port, which the caller then reads with serverPort().
    // With demand set, the server also asks each node for a certificate issued by the site CA.
    bool startServer(VelmServer &server, quint16 port = 0, bool demand = false);

    // Shared by all rows. What a test adds to it, such as a certificate or a configuration file,
    // stays for the rows that follow, so added names must not clash.
    TlsFixture certs;
    ScratchDir *dir = nullptr;
    // Counts the certificates hostNames() has had made, so that each of its rows gets a name of
    // its own: names1, names2 and so on.
    int issued = 0;
};

void tst_TlsLink::initTestCase()
{
    // A skip here, in initTestCase, skips every test of the class, since hardly anything can run
    // without certificates.
    if (!TlsFixture::haveOpenssl())
        QSKIP("the openssl command is not installed");
    QVERIFY2(certs.make(), qPrintable(certs.error()));
    // A server that sends its authority's certificate with its own, as many do.
    QFile server(certs.cert(QStringLiteral("server")));
    QFile ca(certs.cert(QStringLiteral("ca")));
    QVERIFY(server.open(QIODevice::ReadOnly) && ca.open(QIODevice::ReadOnly));
    // The server's own certificate has to come first in the file: a TLS end presents the first one
    // as its own and sends the rest as its chain.
    certs.writeText(QStringLiteral("serverchain.crt"), server.readAll() + ca.readAll());
    // The joined file holds the same server certificate, so it goes with the same private key. The
    // copy lets the fixture find that key under the name "serverchain", like any other pair.
    // QFile::copy does not overwrite, so it fails if the name is already taken.
    QVERIFY(
        QFile::copy(certs.key(QStringLiteral("server")), certs.key(QStringLiteral("serverchain"))));
}

void tst_TlsLink::init()
{
    dir = new ScratchDir;
    QVERIFY(dir->isValid());
    // Most tests use this key file as it is. The number the server sends picks the line from it,
    // so what accepted() expects to receive depends on both the order and the count of these keys.
    QVERIFY(writeTextFile(QStringLiteral("tesvar.key"), threeKeys()));
}

void tst_TlsLink::cleanup()
{
    delete dir;
    dir = nullptr;
}

// "pin" is a list of fixture names whose fingerprints are pinned, or a literal pin text.
TlsSettings tst_TlsLink::settings(const QString &ca, const QString &cert, const QString &pin) const
{
    // Fields whose argument is empty keep their defaults. With an empty ca and a pin, the node has
    // only the fingerprint to go by, which is how the pinned self-signed rows work.
    TlsSettings s;
    s.enabled = true;
    if (!ca.isEmpty())
        s.caFile = ca.contains(u'/') ? ca : certs.cert(ca);
    // The certificate and its key are set together or not at all, since one is no use to a TLS
    // client without the other.
    if (!cert.isEmpty()) {
        s.certFile = certs.cert(cert);
        s.keyFile = certs.key(cert);
    }
    QStringList pins;
    // Empty parts are skipped, so an empty pin gives an empty list and an empty pinText.
    // "server,self" gives two fingerprints joined by a comma and a space. The cast is needed
    // because this method is const and fingerprint() is called on a non-const fixture; the object
    // itself is not const, so that is allowed.
    for (const QString &name : pin.split(u',', Qt::SkipEmptyParts))
        pins.append(const_cast<TlsFixture &>(certs).fingerprint(name));
    s.pinText = pins.join(QStringLiteral(", "));
    return s;
}

// "%fp:NAME%" becomes that certificate's fingerprint.
QString tst_TlsLink::expand(QString text)
{
    // For "VELM_TLS_PIN %fp:self%", captured(0) is the whole "%fp:self%" and captured(1) is
    // "self". Only the first placeholder found is looked up, which is enough as long as a row has
    // no more than one.
    static const QRegularExpression fp(QStringLiteral("%fp:(\\w+)%"));
    const auto m = fp.match(text);
    if (m.hasMatch())
        text.replace(m.captured(0), certs.fingerprint(m.captured(1)));
    return text;
}

bool tst_TlsLink::startServer(VelmServer &server, quint16 port, bool demand)
{
    ServerTls tls;
    QString why;
    // The CA path is passed only when a client certificate is demanded; otherwise it is empty. On
    // failure the reason goes to the test output, because the caller sees just false.
    if (!tls.load(certs.cert(QStringLiteral("server")), certs.key(QStringLiteral("server")),
            demand ? certs.cert(QStringLiteral("ca")) : QString(), &why)) {
        qWarning() << why;
        return false;
    }
    // TLS and the key directory are set before listen(), so that the first connection already
    // meets the complete server. The key directory is the current one, where the tests look for
    // the key files they write under relative names.
    server.setTls(tls);
    server.setKeyDir(QDir::currentPath());
    return server.listen(QHostAddress::LocalHost, port);
}

// An empty ca means no CA file, an empty pin no pinning, and an empty peerName that the
// certificate is checked against the host connected to, 127.0.0.1.
void tst_TlsLink::accepted_data()
{
    QTest::addColumn<QString>("serverCert");
    QTest::addColumn<QString>("ca");
    QTest::addColumn<QString>("pin");
    QTest::addColumn<QString>("peerName");
    QTest::newRow("site CA") << "server"
                             << "ca"
                             << ""
                             << "";
    QTest::newRow("pinned self-signed") << "self"
                                        << ""
                                        << "self"
                                        << "";
    // The server offers "self", the second of the two pins, so one match anywhere in the list must
    // be enough. This is what lets a site pin the new certificate before the server changes over.
    QTest::newRow("rotated pins, the new one offered") << "self"
                                                       << ""
                                                       << "server,self"
                                                       << "";
    // Here both checks have to pass: the chain leads to the site CA and the fingerprint is the
    // pinned one. The row "pin mismatch, chain verifies" in refused_data() is its counterpart.
    QTest::newRow("pinned, chain verifies too") << "server"
                                                << "ca"
                                                << "server"
                                                << "";
    // The certificate carries elsewhere.example while the node dials 127.0.0.1. It passes because
    // peerName replaces the dialled host in the name check; the same certificate without peerName
    // is the "name mismatch" row of refused_data().
    QTest::newRow("the name set apart from the host") << "wrongname"
                                                      << "ca"
                                                      << ""
                                                      << "elsewhere.example";
}

// Follows one good connection through its stages: the TLS handshake ends and opened() comes, the
// node answers the server's number with a key line, and the server's Ok makes the link connected.
void tst_TlsLink::accepted()
{
    QFETCH(QString, serverCert);
    QFETCH(QString, ca);
    QFETCH(QString, pin);
    QFETCH(QString, peerName);
    TlsPeer peer;
    QVERIFY(peer.setIdentity(certs.cert(serverCert), certs.key(serverCert)));
    QVERIFY(peer.start());
    VelmLink link;
    link.setNodeName(QStringLiteral("tesvar"));
    link.setKeyFile(QStringLiteral("tesvar.key"));
    TlsSettings s = settings(ca, {}, pin);
    s.peerName = peerName;
    link.setTls(s);
    // The spy is attached before connectToHost(), so the signal cannot come before anything is
    // counting it.
    QSignalSpy opened(&link, &VelmLink::opened);
    link.connectToHost(QStringLiteral("127.0.0.1"), QString::number(peer.port()));
    QVERIFY2(opened.wait(5000), qPrintable(link.reason()));
    // 12345 mod 3 selects the first key.
    QTRY_COMPARE(peer.received, QByteArray("tesvar alpha\n"));
    QVERIFY(link.isEncrypted());
    const QString security = link.security();
    // The fingerprint in the text ties the report to the certificate really offered: in the row
    // with two pins it has to be that of "self", not just any pinned one.
    QVERIFY2(security.contains(certs.fingerprint(serverCert)), qPrintable(security));
    QVERIFY2(security.startsWith(QStringLiteral("encrypted (TLS")), qPrintable(security));
    // The test plays the server's answer to the key line itself. It waits until the key has
    // arrived before sending it, so the exchange keeps its real order.
    peer.sendToAll("System>tesvar Ok:\n");
    QTRY_VERIFY(link.isConnected());
    QVERIFY2(
        link.reason().endsWith(QLatin1String("; encrypted (TLSv1.3)")), qPrintable(link.reason()));
}

void tst_TlsLink::localHosts_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("local");
    QTest::newRow("localhost") << "localhost" << true;
    QTest::newRow("LOCALHOST") << "LOCALHOST" << true;
    QTest::newRow("IPv4 loopback") << "127.0.0.1" << true;
    QTest::newRow("elsewhere in 127/8") << "127.9.8.7" << true;
    QTest::newRow("IPv6 loopback") << "::1" << true;
    QTest::newRow("a LAN address") << "192.168.1.20" << false;
    QTest::newRow("a name") << "bus.example" << false;
    // A test on the leading text "127." would wrongly take this host name for a local address,
    // although it can lead to any machine.
    QTest::newRow("a name starting like loopback") << "127.0.0.1.example" << false;
}

void tst_TlsLink::localHosts()
{
    QFETCH(QString, host);
    QFETCH(bool, local);
    QCOMPARE(VelmLink::isLocal(host), local);
}

// Each row sets up one peer and one group of node settings, and expected holds what the reason
// must say. A newline in expected separates parts that must all be present, and a %fp:NAME%
// placeholder is filled in by expand().
void tst_TlsLink::refused_data()
{
    QTest::addColumn<QString>("serverCert"); // empty: no TLS from the peer
    QTest::addColumn<QByteArray>("greeting");
    QTest::addColumn<bool>("demand");
    QTest::addColumn<QString>("ca");
    QTest::addColumn<QString>("clientCert");
    QTest::addColumn<QString>("pin");
    QTest::addColumn<QString>("expected");
    const QByteArray challenge("12345\n");
    QTest::newRow("self-signed") << "self" << challenge << false << "ca"
                                 << ""
                                 << ""
                                 << "self-signed (localhost) and not trusted: name its CA in "
                                    "VELM_TLS_CA, or pin it with VELM_TLS_PIN %fp:self%";
    QTest::newRow("issuer unknown") << "server" << challenge << false << "otherca"
                                    << ""
                                    << ""
                                    << "issued by Tesvar Test CA, an authority not trusted";
    // Its root is self-signed, the server's own certificate is not.
    QTest::newRow("issuer unknown, chain sent whole")
        << "serverchain" << challenge << false << "otherca"
        << ""
        << ""
        << "the server's certificate is issued by Tesvar Test CA, an authority not trusted";
    QTest::newRow("name mismatch")
        << "wrongname" << challenge << false << "ca"
        << ""
        << ""
        << "certificate is for DNS:elsewhere.example, CN:elsewhere.example, not for 127.0.0.1";
    QTest::newRow("expired") << "expired" << challenge << false << "ca"
                             << ""
                             << ""
                             << "expired on 2021-01-01 00:00 UTC";
    // Every reason at once, each whole.
    QTest::newRow("expired and for another name")
        << "expiredwrongname" << challenge << false << "ca"
        << ""
        << ""
        << "expired on 2021-01-01 00:00 UTC\ncertificate is for DNS:elsewhere.example, "
           "CN:elsewhere.example, not for 127.0.0.1";
    QTest::newRow("not yet valid") << "future" << challenge << false << "ca"
                                   << ""
                                   << ""
                                   << "not valid before 2090-01-01 00:00 UTC";
    // No CA is given, so only the pin can decide. The message must show the fingerprint the server
    // offered, not the pinned one, since that is what an operator needs for comparing or for
    // pinning anew.
    QTest::newRow("pin mismatch") << "self" << challenge << false << ""
                                  << ""
                                  << "server"
                                  << "the server's certificate SHA-256 %fp:self%";
    // The certificate "server2" passes the chain check against the site CA, and the node must
    // still refuse it: a pin narrows what is accepted and is not just another way in.
    QTest::newRow("pin mismatch, chain verifies") << "server2" << challenge << false << "ca"
                                                  << ""
                                                  << "server"
                                                  << "certificate SHA-256 %fp:server2%";
    // With demand set and no client certificate, the node has nothing to show. The next row shows
    // one, "stranger", which the server does not accept, and the two cases must be told apart in
    // the reason.
    QTest::newRow("client certificate demanded") << "server" << challenge << true << "ca"
                                                 << ""
                                                 << ""
                                                 << "demands a client certificate";
    QTest::newRow("client certificate refused") << "server" << challenge << true << "ca"
                                                << "stranger"
                                                << ""
                                                << "has it refused the client certificate";
    // An empty serverCert makes the peer speak no TLS, so its number arrives in plain text where
    // the node expects a server hello.
    QTest::newRow("plain port") << "" << challenge << false << "ca"
                                << ""
                                << ""
                                << "is this a plain port?";
    // This peer accepts the connection and says nothing, so only the node's own time-out can end
    // the attempt. The "1.5 s" in the text follows from setHandshakeTimeout(1500) in refused();
    // change the two together.
    QTest::newRow("silent port") << "" << QByteArray() << false << "ca"
                                 << ""
                                 << ""
                                 << "did not finish within 1.5 s";
    // A record header and the start of a server hello, then nothing.
    QTest::newRow("stops mid-handshake")
        << "" << QByteArray::fromHex("160303004a0200004603037f") << false << "ca"
        << ""
        << ""
        << "did not finish within 1.5 s";
    // A TLS 1.2 server hello, then a certificate message announced at 16 MiB whose bytes keep
    // coming: refused at its header by the TLS library's bound, not read to its end.
    QTest::newRow("a chain that never ends") << "" << endlessChain() << false << "ca"
                                             << ""
                                             << ""
                                             << "excessive message size";
    // The settings fail before any connection is made. The text starts with "TLS settings", which
    // also makes refused() check that the peer accepted no connection at all.
    QTest::newRow("CA file unusable") << "server" << challenge << false << "/nonexistent/ca.pem"
                                      << ""
                                      << ""
                                      << "TLS settings: CA file";
}

QByteArray tst_TlsLink::endlessChain()
{
    // The body of the server hello comes to 45 bytes: 2 for the version, 32 for the random value,
    // and 11 for the session id, cipher suite, compression and extensions.
    QByteArray hello = QByteArray::fromHex("0303") + QByteArray(32, '\x5a')
        + QByteArray::fromHex("00c02b00"
                              "0005ff01000100");
    // The lengths nest: the record holds the hello and its 4-byte handshake header, so 45 bytes
    // give 49 in the record header and 45 in the handshake header. Each is written as a single low
    // byte with zeros above it, so the hello has to stay below 252 bytes.
    QByteArray bytes = QByteArray::fromHex("160303") + char(0) + char(hello.size() + 4)
        + QByteArray::fromHex("020000") + char(hello.size()) + hello;
    // The header announces 0xffffff bytes, one short of 16 MiB. Its 4 bytes and the 16380 that
    // follow fill a record of exactly 16384 bytes, the 0x4000 in the record header and the most
    // that a plain TLS record may carry.
    QByteArray first = QByteArray::fromHex("0bffffff") + QByteArray(16380, '\x30');
    bytes += QByteArray::fromHex("1603034000") + first;
    // These 64 full records add 1 MiB, still far less than was announced. A node that waited for
    // the whole message would therefore run into its time-out and give a different reason from the
    // one the row expects.
    for (int i = 0; i < 64; ++i)
        bytes += QByteArray::fromHex("1603034000") + QByteArray(16384, '\x30');
    return bytes;
}

// Runs one refusal and then checks what must not have happened. A peer without TLS may record the
// node's raw handshake bytes, so the last check looks for the start of a key line and does not ask
// for an empty buffer.
void tst_TlsLink::refused()
{
    QFETCH(QString, serverCert);
    QFETCH(QByteArray, greeting);
    QFETCH(bool, demand);
    QFETCH(QString, ca);
    QFETCH(QString, clientCert);
    QFETCH(QString, pin);
    QFETCH(QString, expected);
    expected = expand(expected);

    TlsPeer peer;
    peer.tls = !serverCert.isEmpty();
    peer.greeting = greeting;
    if (peer.tls)
        QVERIFY(peer.setIdentity(certs.cert(serverCert), certs.key(serverCert)));
    // The demand is set before start(), so the very first handshake already asks for the
    // certificate.
    if (demand)
        peer.demandClientCertificate(certs.cert(QStringLiteral("ca")));
    QVERIFY(peer.start());

    VelmLink link;
    link.setNodeName(QStringLiteral("tesvar"));
    link.setKeyFile(QStringLiteral("tesvar.key"));
    // Short enough that the rows with a silent or stalled peer end quickly. It leaves a wide
    // margin below the 4 s limit checked further down.
    link.setHandshakeTimeout(1500);
    link.setTls(settings(ca, clientCert, pin));
    QSignalSpy opened(&link, &VelmLink::opened);
    QElapsedTimer clock;
    clock.start();
    link.connectToHost(QStringLiteral("127.0.0.1"), QString::number(peer.port()));
    // Each line of expected is in the reason.
    const QStringList parts = expected.split(u'\n');
    // The reason is read again on each call, so the polling below sees it change. All parts have
    // to be in the same reason at the same moment, not one after another.
    const auto told = [&link, &parts] {
        return std::all_of(parts.cbegin(), parts.cend(),
            [&link](const QString &p) { return link.reason().contains(p); });
    };
    QTRY_VERIFY2_WITH_TIMEOUT(told(), qPrintable(link.reason()), 6000);
    // Within the handshake time-out, and the attempt is over.
    QVERIFY(clock.elapsed() < 4000);
    QTRY_COMPARE(link.state(), VelmLink::Disconnected);
    // Gives a late signal or late bytes the time to arrive; without the pause, the checks below
    // that nothing was sent could pass too early.
    QTest::qWait(100);
    // Over TLS 1.3 the node's side of the handshake is done before the server judges its
    // certificate; the link is open then, but the server never sends its number.
    if (!demand)
        QCOMPARE(opened.count(), 0);
    // The node's own account of whether it sent a key; the check after it asks the peer for the
    // same fact, so both ends have to agree.
    QVERIFY(!link.keySent());
    // No key went out, in TLS or in plain bytes.
    QVERIFY2(!peer.received.contains("tesvar "), peer.received.constData());
    if (expected.startsWith(QLatin1String("TLS settings")))
        QCOMPARE(peer.accepted, 0);
}

// The rows vary the names in the certificate and the name asked for. For a refused row text is
// part of the reason, for an accepted one part of the log, and the strings shared by several rows
// are set once at the top.
void tst_TlsLink::hostNames_data()
{
    QTest::addColumn<QByteArray>("extensions");
    QTest::addColumn<QString>("commonName");
    QTest::addColumn<QString>("name"); // VELM_TLS_NAME; empty: the host, 127.0.0.1
    QTest::addColumn<bool>("pinned");
    QTest::addColumn<bool>("accepted");
    // A part of the reason, or of the log line of an accepted certificate.
    QTest::addColumn<QString>("text");

    const QString cnIgnored = QStringLiteral("its CN does not count");
    const QString partial = QStringLiteral("counts only as the whole left-most label");
    const QString address = QStringLiteral("only by an IP entry");
    const QString cnOnly = QStringLiteral("names its host only in its CN (localhost)");
    // Once subjectAltName has a DNS entry, the CN no longer counts, even though it is the very
    // name wanted here. The message must give the names found, the remedy and why the CN did not
    // help.
    QTest::newRow("CN names the host, subjectAltName another")
        << QByteArray("subjectAltName=DNS:other.example") << "localhost"
        << "localhost" << false << false
        << "is for DNS:other.example, CN:localhost, not for localhost (set VELM_TLS_NAME to the "
           "name it carries, or use a certificate for localhost); "
            + cnIgnored;
    QTest::newRow("subjectAltName names the host, CN another")
        << QByteArray("subjectAltName=DNS:localhost") << "other.example"
        << "localhost" << false << true << "certificate other.example";
    QTest::newRow("CN only") << QByteArray() << "localhost"
                             << "localhost" << false << true << cnOnly;
    QTest::newRow("CN only, another host")
        << QByteArray() << "other.example"
        << "localhost" << false << false << "is for CN:other.example, not for localhost";
    // An e-mail entry names no host, so the CN is still used as if there were no subjectAltName.
    // Compare the row "host name against an IP entry", where an IP entry does rule the CN out.
    QTest::newRow("an e-mail entry only: the CN counts")
        << QByteArray("subjectAltName=email:ops@example.com") << "localhost"
        << "localhost" << false << true << cnOnly;
    // The asterisk stands for exactly one label: *.example.com covers a.example.com, but neither
    // a.b.example.com nor example.com, as the next two rows check.
    QTest::newRow("wildcard for one label") << QByteArray("subjectAltName=DNS:*.example.com") << "w"
                                            << "a.example.com" << false << true << "certificate w";
    QTest::newRow("wildcard for two labels")
        << QByteArray("subjectAltName=DNS:*.example.com") << "w"
        << "a.b.example.com" << false << false << "is for DNS:*.example.com, CN:w, not for a.b";
    QTest::newRow("wildcard for none") << QByteArray("subjectAltName=DNS:*.example.com") << "w"
                                       << "example.com" << false << false << "not for example.com";
    QTest::newRow("wildcard in part of a label")
        << QByteArray("subjectAltName=DNS:a*.example.com") << "w"
        << "ab.example.com" << false << false << partial;
    QTest::newRow("wildcard in the second label")
        << QByteArray("subjectAltName=DNS:a.*.example.com") << "w"
        << "a.b.example.com" << false << false << partial;
    // The asterisk is a whole left-most label here, yet the match is refused: a wildcard directly
    // above a top-level domain would cover everybody's names under it.
    QTest::newRow("wildcard over a top-level domain")
        << QByteArray("subjectAltName=DNS:*.com") << "w"
        << "example.com" << false << false << "not for example.com";
    // Host names compare without regard to case, and a final dot only marks the name as complete,
    // so "LocalHost" and "localhost." are the same host.
    QTest::newRow("case and a final dot") << QByteArray("subjectAltName=DNS:LocalHost") << "w"
                                          << "localhost." << false << true << "certificate w";
    QTest::newRow("address written as a DNS name")
        << QByteArray("subjectAltName=DNS:127.0.0.1") << "127.0.0.1"
        << "" << false << false << "is for DNS:127.0.0.1, CN:127.0.0.1, not for 127.0.0.1";
    QTest::newRow("address in an IP entry") << QByteArray("subjectAltName=IP:127.0.0.1") << "w"
                                            << "" << false << true << "certificate w";
    QTest::newRow("wildcard for an address") << QByteArray("subjectAltName=DNS:*.0.0.1") << "w"
                                             << "" << false << false << address;
    QTest::newRow("address in the CN only") << QByteArray() << "127.0.0.1"
                                            << "" << false << false << address;
    QTest::newRow("host name against an IP entry")
        << QByteArray("subjectAltName=IP:127.0.0.1") << "localhost"
        << "localhost" << false << false << cnIgnored;
    QTest::newRow("pinned: this certificate, whatever its names")
        << QByteArray("subjectAltName=DNS:other.example") << "other.example"
        << "" << true << true << "certificate other.example";
}

// The host name checked by the rules of TLS clients, after the chain check, on certificates
// from the site CA made for each row.
void tst_TlsLink::hostNames()
{
    QFETCH(QByteArray, extensions);
    QFETCH(QString, commonName);
    QFETCH(QString, name);
    QFETCH(bool, pinned);
    QFETCH(bool, accepted);
    QFETCH(QString, text);

    // The counter goes up before it is used, so the first row gets names1. A new name for each row
    // keeps one row's certificate and key from replacing another's.
    const QString cert = QStringLiteral("names%1").arg(++issued);
    QVERIFY2(certs.issue(cert, commonName, extensions), qPrintable(certs.error()));
    TlsPeer peer;
    QVERIFY(peer.setIdentity(certs.cert(cert), certs.key(cert)));
    QVERIFY(peer.start());
    VelmLink link;
    link.setNodeName(QStringLiteral("tesvar"));
    link.setKeyFile(QStringLiteral("tesvar.key"));
    link.setHandshakeTimeout(3000);
    // A pinned row gives no CA and pins the certificate just made; the others trust the site CA,
    // so that the chain passes and only the name check can refuse.
    TlsSettings s = pinned ? settings({}, {}, cert) : settings(QStringLiteral("ca"), {}, {});
    s.peerName = name;
    link.setTls(s);
    QStringList log;
    // Connected before the link starts, because accepted rows look for their text in the log and
    // not in the reason.
    connect(&link, &VelmLink::log, this, [&log](const QString &line) { log.append(line); });
    QSignalSpy opened(&link, &VelmLink::opened);
    link.connectToHost(QStringLiteral("127.0.0.1"), QString::number(peer.port()));
    if (accepted) {
        QVERIFY2(opened.wait(5000), qPrintable(link.reason()));
        QVERIFY(link.isEncrypted());
        const QString security = link.security();
        QVERIFY2(security.contains(certs.fingerprint(cert)), qPrintable(security));
        QVERIFY2(log.join(u'\n').contains(text), qPrintable(log.join(u'\n')));
        // Compares two booleans: the remark that the host is named only in the CN must be in
        // security() exactly when the row expects it. A missing remark and a needless one both
        // fail.
        QCOMPARE(security.contains(QLatin1String("only in its CN")),
            text.contains(QLatin1String("only in its CN")));
        return;
    }
    QTRY_VERIFY2_WITH_TIMEOUT(link.reason().contains(text), qPrintable(link.reason()), 6000);
    QTRY_COMPARE(link.state(), VelmLink::Disconnected);
    QCOMPARE(opened.count(), 0);
    QVERIFY(!link.keySent());
    QVERIFY2(!peer.received.contains("tesvar "), peer.received.constData());
}

// A TLS refusal comes after the TCP connection has succeeded. That success must not reset the
// reconnect delay, or a node would keep hammering a server it can never accept.
void tst_TlsLink::failedAttemptsKeepTheBackOff()
{
    TlsPeer peer;
    QVERIFY(
        peer.setIdentity(certs.cert(QStringLiteral("self")), certs.key(QStringLiteral("self"))));
    QVERIFY(peer.start());
    VelmLink link;
    link.setNodeName(QStringLiteral("tesvar"));
    link.setKeyFile(QStringLiteral("tesvar.key"));
    link.setTls(settings());
    // The waits double from here: 300, 600, 1200 ms. The attempts therefore start at about 0, 300
    // and 900 ms; if each one reset the delay, the third would come at about 600 ms and fail the
    // check of 900 below.
    link.reconnectPolicy()->setFirstDelay(300);
    link.reconnectPolicy()->setStep(50);
    QElapsedTimer clock;
    clock.start();
    link.connectToHost(QStringLiteral("127.0.0.1"), QString::number(peer.port()));
    // The first attempt, then one after 300 ms, then one after 600 ms more.
    QTRY_COMPARE_WITH_TIMEOUT(peer.accepted, 3, 5000);
    QVERIFY2(clock.elapsed() >= 900, qPrintable(QString::number(clock.elapsed())));
    // The third attempt fails too, and the next wait doubles again.
    QTRY_COMPARE(link.reconnectPolicy()->nextDelay(), 2400);
    QVERIFY(link.reason().contains(QLatin1String("self-signed")));
    QCOMPARE(peer.received, QByteArray());
}

// The server's certificate renewed: the host file pins the new one over the common file's
// old pin, and the node takes the new certificate.
void tst_TlsLink::hostFilePinOverrides()
{
    if (!inPrivateNetns())
        QSKIP("reading a host file probes the network: run in a private network namespace");
    // The common file holds the old pin and turns TLS on. The host file, whose name is derived
    // from this path and the host's tag, holds only a new pin, so VELM_TLS has to carry over from
    // the common file.
    const QString common = QDir::current().filePath(QStringLiteral("tesvar.cfg"));
    QVERIFY(writeTextFile(common,
        "VELM_TLS 1\nVELM_TLS_PIN " + certs.fingerprint(QStringLiteral("server")).toLatin1()
            + '\n'));
    const QString host = hostFileNameFor(common, hostTag(QByteArray(), shortHostName()));
    QVERIFY(writeTextFile(
        host, "VELM_TLS_PIN " + certs.fingerprint(QStringLiteral("self")).toLatin1() + '\n'));
    // Checks first that both files were read and that the second is the host file. Otherwise a
    // later refusal would look like a fault in the pins.
    Cfg c;
    QVERIFY(c.open(common));
    QVERIFY2(c.files().size() == 2 && c.files().at(1).host, "the host file was not read");

    // The peer offers "self", which only the host file pins. Neither file names a CA, so the link
    // can open only if the host file's pin is in force.
    TlsPeer peer;
    QVERIFY(
        peer.setIdentity(certs.cert(QStringLiteral("self")), certs.key(QStringLiteral("self"))));
    QVERIFY(peer.start());
    VelmLink link;
    link.setNodeName(QStringLiteral("tesvar"));
    link.setKeyFile(QStringLiteral("tesvar.key"));
    link.setTls(TlsSettings::fromConfig(c));
    QSignalSpy opened(&link, &VelmLink::opened);
    link.connectToHost(QStringLiteral("127.0.0.1"), QString::number(peer.port()));
    QVERIFY2(opened.wait(5000), qPrintable(link.reason()));
    QTRY_COMPARE(peer.received, QByteArray("tesvar alpha\n"));
}

// Takes two nodes through a complete exchange over TLS, from client certificate to a command
// passed from one node to the other by way of the server.
void tst_TlsLink::busOverTls()
{
    // The stand-in server demanding a client certificate of the site CA, and one given.
    VelmServer server;
    QVERIFY(startServer(server, 0, true));
    QStringList serverLog;
    connect(&server, &VelmServer::logLine, this, [&](const QString &l) { serverLog << l; });
    QVERIFY(writeTextFile(QStringLiteral("alpha.key"), "a0\na1\n"));
    QVERIFY(writeTextFile(QStringLiteral("bravo.key"), "b0\n"));
    VelmLink alpha;
    VelmLink bravo;
    // The pairs hold pointers to the two links, so the loop sets up the links themselves and not
    // copies. Both use the same client certificate but each has its own key file.
    for (auto [link, name] : { std::pair { &alpha, "alpha" }, std::pair { &bravo, "bravo" } }) {
        link->setNodeName(QString::fromLatin1(name));
        link->setKeyFile(QString::fromLatin1(name) + QStringLiteral(".key"));
        link->setTls(settings(QStringLiteral("ca"), QStringLiteral("client")));
        link->connectToHost(QStringLiteral("127.0.0.1"), QString::number(server.serverPort()));
    }
    QTRY_VERIFY2_WITH_TIMEOUT(alpha.isConnected() && bravo.isConnected(),
        qPrintable(alpha.reason() + u'\n' + bravo.reason()), 8000);
    // Attached before alpha sends, so that bravo's signal cannot be missed.
    QSignalSpy asks(&bravo, &VelmLink::anyAsk);
    alpha.sendCmdV(
        QString(), QStringLiteral("bravo"), QStringLiteral("SetValue"), QStringLiteral("ch2"));
    QVERIFY(asks.wait(5000));
    QCOMPARE(asks.first().first().value<AMsg>().cmd, QStringLiteral("SetValue"));
    // Both nodes show the same certificate, which the log calls "tesvar" whatever the node's own
    // name is, so two such lines are expected, one for each link.
    QVERIFY2(serverLog.filter(QStringLiteral("client certificate \"tesvar\"")).size() == 2,
        qPrintable(serverLog.join(u'\n')));
}

void tst_TlsLink::wrongClientCertificate()
{
    VelmServer server;
    QVERIFY(startServer(server, 0, true));
    QStringList serverLog;
    connect(&server, &VelmServer::logLine, this, [&](const QString &l) { serverLog << l; });
    VelmLink link;
    link.setNodeName(QStringLiteral("tesvar"));
    link.setKeyFile(QStringLiteral("tesvar.key"));
    link.setTls(settings(QStringLiteral("ca"), QStringLiteral("stranger")));
    link.connectToHost(QStringLiteral("127.0.0.1"), QString::number(server.serverPort()));
    QTRY_VERIFY2_WITH_TIMEOUT(
        link.reason().contains(QLatin1String("has it refused the client certificate")),
        qPrintable(link.reason()), 5000);
    QVERIFY(!link.keySent());
    // The server says who it was and why.
    QTRY_VERIFY2(serverLog.filter(QStringLiteral("TLS handshake from 127.0.0.1")).size() == 1,
        qPrintable(serverLog.join(u'\n')));
    QVERIFY(serverLog.filter(QStringLiteral("key")).isEmpty());
}

void tst_TlsLink::plainNodeAgainstTlsPort()
{
    VelmServer server;
    VelmServer::Limits limits;
    // Past the silence after which the link points at TLS.
    limits.handshakeTimeoutMs = VelmLink::tlsHintAfterMs + 500;
    server.setLimits(limits);
    QVERIFY(startServer(server));
    QStringList serverLog;
    connect(&server, &VelmServer::logLine, this, [&](const QString &l) { serverLog << l; });
    // No setTls() here, so the link speaks plain text. For such a link opened() comes as soon as
    // the TCP connection stands, although nothing useful can follow on this port.
    VelmLink link;
    link.setNodeName(QStringLiteral("tesvar"));
    link.setKeyFile(QStringLiteral("tesvar.key"));
    QSignalSpy opened(&link, &VelmLink::opened);
    link.connectToHost(QStringLiteral("127.0.0.1"), QString::number(server.serverPort()));
    QVERIFY(opened.wait(5000));
    // The server waits for a hello, the node for a number: the server's time-out ends it.
    QTRY_VERIFY2_WITH_TIMEOUT(link.reason().contains(QLatin1String("the port may expect TLS")),
        qPrintable(link.reason()), 20000);
    // The node sends its key only in answer to the server's number, and a server waiting for a TLS
    // hello never sends one.
    QVERIFY(!link.keySent());
    QTRY_VERIFY2(serverLog.filter(QStringLiteral("TLS handshake from 127.0.0.1")).size() == 1,
        qPrintable(serverLog.join(u'\n')));
}

void tst_TlsLink::reconnectsAfterServerRestart()
{
    // Held by pointer so that the test can destroy the server in mid-connection and later put
    // another in its place.
    auto server = std::make_unique<VelmServer>();
    QVERIFY(startServer(*server));
    // Kept because the second server has to listen on the same port: the link goes on dialling the
    // address it was first given.
    const quint16 port = server->serverPort();
    VelmLink link;
    link.setNodeName(QStringLiteral("tesvar"));
    link.setKeyFile(QStringLiteral("tesvar.key"));
    link.setTls(settings());
    link.reconnectPolicy()->setFirstDelay(200);
    link.reconnectPolicy()->setStep(50);
    link.connectToHost(QStringLiteral("127.0.0.1"), QString::number(port));
    QTRY_VERIFY_WITH_TIMEOUT(link.isConnected(), 5000);
    server.reset();
    // The loss has to be seen before the new server starts. Otherwise the next wait for
    // isConnected() could be satisfied by the old connection's state.
    QTRY_VERIFY_WITH_TIMEOUT(!link.isConnected(), 5000);
    server = std::make_unique<VelmServer>();
    QVERIFY(startServer(*server, port));
    QTRY_VERIFY2_WITH_TIMEOUT(link.isConnected(), qPrintable(link.reason()), 8000);
    // The link has to be encrypted again after the reconnect, and not fall back to plain text.
    QVERIFY(link.isEncrypted());
}

void tst_TlsLink::hostilePeers_data()
{
    QTest::addColumn<QString>("chainFile");
    QTest::addColumn<QString>("keyName");
    QTest::newRow("a chain of 400 certificates") << "longchain.pem"
                                                 << "server";
    QTest::newRow("a certificate of 1 MiB") << "huge.crt"
                                            << "huge";
}

void tst_TlsLink::hostilePeers()
{
    QFETCH(QString, chainFile);
    QFETCH(QString, keyName);
    if (chainFile == QLatin1String("longchain.pem")) {
        QFile server(certs.cert(QStringLiteral("server")));
        QFile ca(certs.cert(QStringLiteral("ca")));
        QVERIFY(server.open(QIODevice::ReadOnly) && ca.open(QIODevice::ReadOnly));
        QByteArray chain = server.readAll();
        const QByteArray one = ca.readAll();
        // One server certificate and 399 copies of the CA's make the 400 of the row's name. The
        // server's comes first, so that it still fits the key "server".
        for (int i = 0; i < 399; ++i)
            chain += one;
        certs.writeText(chainFile, chain);
    } else if (!QFile::exists(certs.path(chainFile))) {
        // An extension of 1 MiB in an otherwise ordinary certificate for the server's name.
        QByteArray config = "[req]\ndistinguished_name=dn\n[dn]\n[v3_req]\n"
                            "subjectAltName=IP:127.0.0.1\n1.3.6.1.4.1.99999.1=ASN1:FORMAT:HEX,"
                            "OCTETSTRING:";
        // Hex doubles the length: the 1048576 bytes become 2097152 digits in the configuration
        // file, which openssl turns back into 1 MiB inside the certificate.
        config += QByteArray(1 << 20, 'a').toHex();
        config += '\n';
        certs.writeText(QStringLiteral("huge.cnf"), config);
        // The options give a self-signed certificate with a new P-256 key. The key is left
        // unencrypted by -nodes, so the peer can load it without a passphrase.
        QVERIFY2(certs.openssl({ QStringLiteral("req"), QStringLiteral("-x509"),
                     QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                     QStringLiteral("ec_paramgen_curve:P-256"), QStringLiteral("-nodes"),
                     QStringLiteral("-keyout"), certs.key(keyName), QStringLiteral("-out"),
                     certs.path(chainFile), QStringLiteral("-days"), QStringLiteral("2"),
                     QStringLiteral("-subj"), QStringLiteral("/CN=localhost"),
                     QStringLiteral("-extensions"), QStringLiteral("v3_req"),
                     QStringLiteral("-config"), certs.path(QStringLiteral("huge.cnf")) }),
            qPrintable(certs.error()));
    }
    TlsPeer peer;
    QVERIFY(peer.setIdentity(certs.path(chainFile), certs.key(keyName)));
    QVERIFY(peer.start());
    VelmLink link;
    link.setNodeName(QStringLiteral("tesvar"));
    link.setKeyFile(QStringLiteral("tesvar.key"));
    link.setHandshakeTimeout(3000);
    link.setTls(settings());
    QElapsedTimer clock;
    clock.start();
    link.connectToHost(QStringLiteral("127.0.0.1"), QString::number(peer.port()));
    // Refused, by the TLS library's own bound on what a peer may send, well within the time.
    QTRY_VERIFY_WITH_TIMEOUT(!link.reason().isEmpty(), 6000);
    QTRY_COMPARE(link.state(), VelmLink::Disconnected);
    // The check above takes any reason, so this line records which one came and how long it took.
    qInfo() << link.reason() << clock.elapsed() << "ms";
    QVERIFY(!link.keySent());
    QCOMPARE(peer.received, QByteArray());
}

// A third-party TLS terminator in front of the plain stand-in server, demanding a client
// certificate of the site CA: the node's TLS is the standard one, not only our two ends
// agreeing with each other.
void tst_TlsLink::throughStunnel()
{
    QString stunnel = QStandardPaths::findExecutable(QStringLiteral("stunnel4"));
    if (stunnel.isEmpty())
        stunnel = QStandardPaths::findExecutable(QStringLiteral("stunnel"));
    if (stunnel.isEmpty())
        QSKIP("stunnel is not installed (Debian package stunnel4)");

    // Set up by hand and not through startServer(), which would turn TLS on: here stunnel ends the
    // TLS and passes plain bytes on to this server.
    VelmServer server;
    server.setKeyDir(QDir::currentPath());
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    // stunnel takes a fixed port: one the system just gave out, tried again if taken meanwhile.
    QProcess terminator;
    quint16 port = 0;
    // Ends with the first port on which stunnel runs and answers, or after five tries with port
    // still 0, which the check after the loop reports.
    for (int attempt = 0; attempt < 5 && !port; ++attempt) {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const quint16 candidate = probe.serverPort();
        // Closed before stunnel starts, since it could not bind the port otherwise. In the short
        // gap another program may take it, and that is why there are several tries.
        probe.close();
        // Running in the foreground keeps stunnel as this process's own child, so
        // terminator.state() tells whether it is alive. The three paths are filled in by one arg()
        // call, so a percent sign in one of them is not taken for another placeholder.
        const QString config
            = QStringLiteral("foreground = yes\npid =\ndebug = 5\n"
                             "[velm]\naccept = 127.0.0.1:%1\n"
                             "connect = 127.0.0.1:%2\ncert = %3\nkey = %4\n"
                             "CAfile = %5\nverifyChain = yes\nrequireCert = yes\n")
                  .arg(candidate)
                  .arg(server.serverPort())
                  .arg(certs.cert(QStringLiteral("server")), certs.key(QStringLiteral("server")),
                      certs.cert(QStringLiteral("ca")));
        certs.writeText(QStringLiteral("stunnel.conf"), config.toUtf8());
        // Puts error output into the same stream as normal output, so that readAll() can show why
        // stunnel did not start.
        terminator.setProcessChannelMode(QProcess::MergedChannels);
        terminator.start(stunnel, { certs.path(QStringLiteral("stunnel.conf")) });
        QVERIFY(terminator.waitForStarted());
        // The wait also ends when stunnel has exited, for example because the port was taken, so a
        // failed try does not use up the 10 s. The result alone is therefore no proof of success,
        // and the process state is checked again afterwards.
        const bool listening = QTest::qWaitFor(
            [&] {
                if (terminator.state() != QProcess::Running)
                    return true;
                // A trial connection is the test of readiness: a started process need not be
                // listening yet.
                QTcpSocket s;
                s.connectToHost(QHostAddress::LocalHost, candidate);
                return s.waitForConnected(200);
            },
            10000);
        if (listening && terminator.state() == QProcess::Running)
            port = candidate;
        else
            terminator.waitForFinished();
    }
    QVERIFY2(port, terminator.readAll().constData());

    VelmLink link;
    link.setNodeName(QStringLiteral("tesvar"));
    link.setKeyFile(QStringLiteral("tesvar.key"));
    QVERIFY(writeTextFile(QStringLiteral("tesvar.key"), threeKeys()));
    link.setTls(settings(QStringLiteral("ca"), QStringLiteral("client")));
    link.connectToHost(QStringLiteral("127.0.0.1"), QString::number(port));
    QTRY_VERIFY2_WITH_TIMEOUT(link.isConnected(), qPrintable(link.reason()), 10000);
    // The fingerprint is that of the certificate stunnel was given, which shows that the encrypted
    // connection ends at stunnel.
    QVERIFY(link.security().contains(certs.fingerprint(QStringLiteral("server"))));

    // Without a client certificate stunnel refuses the node, which never sends its key.
    VelmLink stranger;
    stranger.setNodeName(QStringLiteral("tesvar2"));
    stranger.setKeyFile(QStringLiteral("tesvar.key"));
    stranger.setTls(settings());
    stranger.connectToHost(QStringLiteral("127.0.0.1"), QString::number(port));
    QTRY_VERIFY2_WITH_TIMEOUT(stranger.reason().contains(QLatin1String("client certificate")),
        qPrintable(stranger.reason()), 10000);
    QVERIFY(!stranger.keySent());
    // Stops stunnel and waits for it, so that the QProcess is not destroyed while its program is
    // still running.
    terminator.terminate();
    terminator.waitForFinished();
}

// The links, sockets and timers need an event loop but no display, so a QCoreApplication is
// enough.
QTEST_GUILESS_MAIN(tst_TlsLink)
#include "tst_tlslink.moc"
