// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "cfg.h"
#include "tlsfixture.h"
#include "tlspins.h"
#include "tlssettings.h"

#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

// Checks TLS settings from three sides: the text of certificate pins, the keys of the
// configuration file, and the certificate and key files that load() reads. initTestCase makes the
// certificates once, and the tests that need files take their paths and fingerprints from the
// shared certs. problems() runs load() and flattens what it found into "KEY: text" strings, so the
// file tests can compare plain lists, where an empty list means that nothing was wrong. The pin
// and configuration tests use no certificate files except the one that compares fingerprints.
class tst_TlsSettings : public QObject
{
    Q_OBJECT
public:
    explicit tst_TlsSettings(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

private slots:
    void initTestCase();
    void pins_data();
    void pins();
    void pinMatchesTheToolsFingerprint();
    void keysFromConfig();
    void badFiles_data();
    void badFiles();
    void goodFiles();

private:
    QStringList problems(const TlsSettings &s, TlsSettings::Material *m = nullptr);
    TlsFixture certs;
};

void tst_TlsSettings::initTestCase()
{
    // A skip in initTestCase skips the whole class, so without the command even the pure parsing
    // tests do not run.
    if (!TlsFixture::haveOpenssl())
        QSKIP("the openssl command is not installed");
    QVERIFY2(certs.make(), qPrintable(certs.error()));
}

// The caller passes m to look at the loaded material. With null, load() fills a local that is
// thrown away, and just the problems count.
QStringList tst_TlsSettings::problems(const TlsSettings &s, TlsSettings::Material *m)
{
    TlsSettings::Material local;
    QList<TlsSettings::Problem> found;
    s.load(m ? m : &local, &found);
    QStringList texts;
    for (const auto &p : std::as_const(found))
        texts.append(p.key + QStringLiteral(": ") + p.text);
    return texts;
}

void tst_TlsSettings::pins_data()
{
    // The count is the number of pins expected from text, so 0 is an accepted empty list and
    // differs from -1, a refusal.
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("count"); // -1: refused
    // These are 64 hexadecimal digits, which make the 32 bytes of one SHA-256 digest. The rows
    // below cut or extend this text to miss that length.
    const QString hex
        = QStringLiteral("10C2AB2EF9F113636C5C04FBE0E72433EA03000D36D51FF365B269240A6D08D6");
    // Puts a colon before each pair but the first: i = 0 adds "10", i = 2 adds ":C2", giving
    // "10:C2:AB" and so on.
    QString colons;
    for (int i = 0; i < hex.size(); i += 2)
        colons += (i ? QStringLiteral(":") : QString()) + hex.mid(i, 2);
    QTest::newRow("empty") << QString() << 0;
    QTest::newRow("bare hex") << hex << 1;
    QTest::newRow("lower case") << hex.toLower() << 1;
    QTest::newRow("colons as the tool prints") << colons << 1;
    QTest::newRow("the tool's whole line") << (QStringLiteral("sha256 Fingerprint=") + colons) << 1;
    // Both entries are the same digest in two spellings and still count as 2, so duplicates are
    // not merged.
    QTest::newRow("two for a rotation") << (colons + QStringLiteral(", ") + hex) << 2;
    QTest::newRow("one digit short") << hex.left(63) << -1;
    // Forty digits are 20 bytes: well-formed hexadecimal, yet of the wrong length for a pin.
    QTest::newRow("a SHA-1 fingerprint") << hex.left(40) << -1;
    QTest::newRow("one digit more") << (hex + QStringLiteral("0")) << -1;
    QTest::newRow("not hexadecimal") << (hex.left(62) + QStringLiteral("zz")) << -1;
    // One bad entry refuses the whole text, not just itself.
    QTest::newRow("a good and a bad one") << (hex + QStringLiteral(",abc")) << -1;
    // Separators without an entry are a mistake, unlike the empty text of the first row, which
    // simply sets no pin.
    QTest::newRow("commas only") << QStringLiteral(",,") << -1;
}

void tst_TlsSettings::pins()
{
    QFETCH(QString, text);
    QFETCH(int, count);
    QList<QByteArray> pins;
    QString why;
    const bool ok = TlsPins::parse(text, &pins, &why);
    QCOMPARE(ok, count >= 0);
    if (ok) {
        QCOMPARE(pins.size(), count);
        for (const QByteArray &p : std::as_const(pins))
            QCOMPARE(p.size(), TlsPins::digestBytes);
    } else {
        // A refused text must leave no pins behind, not even the valid first one of "a good and a
        // bad one", and must give a reason.
        QVERIFY(pins.isEmpty());
        QVERIFY(!why.isEmpty());
    }
}

void tst_TlsSettings::pinMatchesTheToolsFingerprint()
{
    const QString printed = certs.fingerprint(QStringLiteral("server"));
    QVERIFY(!printed.isEmpty());
    const QList<QSslCertificate> cert
        = QSslCertificate::fromPath(certs.cert(QStringLiteral("server")));
    // fromPath gives an empty list when it finds nothing to read, so this check has to come before
    // first().
    QCOMPARE(cert.size(), 1);
    QCOMPARE(TlsSettings::fingerprint(cert.first()), printed);
    QList<QByteArray> pins;
    // The matching pin stands second here, so a match with any entry of the list has to be enough.
    QVERIFY(TlsPins::parse(certs.fingerprint(QStringLiteral("self")) + u',' + printed, &pins));
    QVERIFY(TlsSettings::pinMatches(pins, cert.first()));
    // The same list is filled again. The check after it holds only if parse() replaces the old
    // contents, since a server pin left over would still match.
    QVERIFY(TlsPins::parse(certs.fingerprint(QStringLiteral("self")), &pins));
    QVERIFY(!TlsSettings::pinMatches(pins, cert.first()));
}

void tst_TlsSettings::keysFromConfig()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("config.cfg"));
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("VELM_TLS 1\nVELM_TLS_CA \"/a dir/ca.pem\"\nvelm_tls_cert c.pem\nVELM_TLS_KEY k.pem\n"
            "VELM_TLS_NAME bus.example\nVELM_TLS_PIN AA:BB, CC\nVELM_TLS_PINN x\n"
            "VELM_TLS yes\n");
    f.close();
    Cfg c;
    QVERIFY(c.open(file));
    const TlsSettings s = TlsSettings::fromConfig(c);
    // The last VELM_TLS is not 1: off, and said.
    QVERIFY(!s.enabled);
    QCOMPARE(s.caFile, QStringLiteral("/a dir/ca.pem"));
    QCOMPARE(s.certFile, QStringLiteral("c.pem"));
    QCOMPARE(s.keyFile, QStringLiteral("k.pem"));
    QCOMPARE(s.peerName, QStringLiteral("bus.example"));
    QCOMPARE(s.pinText, QStringLiteral("AA:BB, CC"));
    QStringList warnings;
    for (const CfgWarning &w : c.warnings())
        warnings.append(w.text());
    // filter() keeps the warnings that contain the text, so a size of 1 means the hint appears
    // once and is not repeated.
    QVERIFY2(warnings.filter(QStringLiteral("did you mean VELM_TLS_PIN?")).size() == 1,
        qPrintable(warnings.join(u'\n')));
    QVERIFY2(warnings.filter(QStringLiteral("\"yes\" is neither 0")).size() == 1,
        qPrintable(warnings.join(u'\n')));
    QVERIFY2(warnings.filter(QStringLiteral("VELM_TLS_PIN (line 6)")).size() == 1,
        qPrintable(warnings.join(u'\n')));
}

void tst_TlsSettings::badFiles_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("file"); // made by the test body from this word
    QTest::addColumn<QString>("expected");
    QTest::newRow("CA empty") << "VELM_TLS_CA"
                              << "empty"
                              << "holds no certificate";
    QTest::newRow("CA garbage") << "VELM_TLS_CA"
                                << "garbage"
                                << "holds no certificate";
    QTest::newRow("CA a directory") << "VELM_TLS_CA"
                                    << "directory"
                                    << "not a regular file";
    QTest::newRow("CA a FIFO") << "VELM_TLS_CA"
                               << "fifo"
                               << "not a regular file";
    QTest::newRow("CA missing") << "VELM_TLS_CA"
                                << "missing"
                                << "cannot be read";
    QTest::newRow("CA too large") << "VELM_TLS_CA"
                                  << "huge"
                                  << "larger than";
    QTest::newRow("certificate holds a key only") << "VELM_TLS_CERT"
                                                  << "keyonly"
                                                  << "holds a key but no certificate";
    QTest::newRow("key readable by others") << "VELM_TLS_KEY"
                                            << "readable"
                                            << "others may read it (chmod 600";
    QTest::newRow("key writable by others") << "VELM_TLS_KEY"
                                            << "writable"
                                            << "writable by others";
    QTest::newRow("key encrypted") << "VELM_TLS_KEY"
                                   << "encrypted"
                                   << "openssl pkey -in";
    QTest::newRow("key of another certificate") << "VELM_TLS_KEY"
                                                << "otherkey"
                                                << "does not belong to the certificate";
    QTest::newRow("key garbage") << "VELM_TLS_KEY"
                                 << "garbage"
                                 << "holds no private key";
}

// Makes the file that the row's word asks for, puts it in the setting under test and fills the
// other settings with good files. "missing" has no branch, so its path stays without a file.
void tst_TlsSettings::badFiles()
{
    QFETCH(QString, key);
    QFETCH(QString, file);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    QString path = dir.filePath(file);
    QFile f(path);
    if (file == QLatin1String("empty") || file == QLatin1String("garbage")
        || file == QLatin1String("huge") || file == QLatin1String("readable")
        || file == QLatin1String("writable")) {
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The PEM frame is right and the body is not, so finding the BEGIN line alone must not
        // count as having a certificate.
        if (file == QLatin1String("garbage"))
            f.write("-----BEGIN CERTIFICATE-----\nnot base64 at all\n-----END CERTIFICATE-----\n");
        // resize() gives the file its length without writing the content, one byte past the limit.
        if (file == QLatin1String("huge"))
            f.resize(TlsSettings::maxFileBytes + 1);
        if (file == QLatin1String("readable") || file == QLatin1String("writable")) {
            QFile key(certs.key(QStringLiteral("client")));
            QVERIFY(key.open(QIODevice::ReadOnly));
            f.write(key.readAll());
        }
        f.close();
        // The mode is first set to owner read and write, whatever the umask left, so that the next
        // steps add just the one permission under test.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        if (file == QLatin1String("readable"))
            QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ReadOther);
        // Mode 0602 lets others write but not read, so the complaint about reading cannot be what
        // the row meets.
        if (file == QLatin1String("writable"))
            ::chmod(QFile::encodeName(path).constData(), 0602);
    } else if (file == QLatin1String("directory")) {
        QVERIFY(QDir(dir.path()).mkdir(file));
    } else if (file == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (file == QLatin1String("otherkey")) {
        // The server's key is valid by itself; it fails because it is paired below with the
        // client's certificate.
        path = certs.key(QStringLiteral("server"));
    } else if (file == QLatin1String("keyonly")) {
        path = certs.key(QStringLiteral("client"));
    } else if (file == QLatin1String("encrypted")) {
        QVERIFY2(certs.openssl({ QStringLiteral("pkey"), QStringLiteral("-in"),
                     certs.key(QStringLiteral("client")), QStringLiteral("-aes256"),
                     QStringLiteral("-passout"), QStringLiteral("pass:secret"),
                     QStringLiteral("-out"), path }),
            qPrintable(certs.error()));
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    TlsSettings s;
    s.enabled = true;
    // A certificate row gets the matching good key and a key row the good certificate, because
    // half a pair is a problem of its own and would hide the one wanted.
    if (key == QLatin1String("VELM_TLS_CA")) {
        s.caFile = path;
    } else if (key == QLatin1String("VELM_TLS_CERT")) {
        s.certFile = path;
        s.keyFile = certs.key(QStringLiteral("client"));
    } else {
        s.certFile = certs.cert(QStringLiteral("client"));
        s.keyFile = path;
    }
    QElapsedTimer clock;
    clock.start();
    const QStringList found = problems(s);
    // A FIFO nobody writes is never opened for reading, so nothing waits.
    QVERIFY(clock.elapsed() < 5000);
    // One bad file gives exactly one problem. A certificate that cannot be used, for example, must
    // not also bring a complaint that the key does not fit.
    QCOMPARE(found.size(), 1);
    QVERIFY2(found.first().startsWith(key + QStringLiteral(": ")), qPrintable(found.first()));
    QVERIFY2(found.first().contains(expected), qPrintable(found.first()));
}

void tst_TlsSettings::goodFiles()
{
    TlsSettings s;
    s.enabled = true;
    s.caFile = certs.cert(QStringLiteral("ca"));
    s.certFile = certs.cert(QStringLiteral("client"));
    s.keyFile = certs.key(QStringLiteral("client"));
    s.pinText = certs.fingerprint(QStringLiteral("server"));
    TlsSettings::Material m;
    // The settings are complete here, so no problem may be found, and m then holds what the
    // remaining checks look at.
    QCOMPARE(problems(s, &m), QStringList());
    QCOMPARE(m.authorities.size(), 1);
    QCOMPARE(m.chain.size(), 1);
    QVERIFY(!m.key.isNull());
    QCOMPARE(m.pins.size(), 1);
    // The loaded material has to arrive in the socket configuration: the given authority as the CA
    // list, the client's own certificate, and verification of the peer switched on.
    const QSslConfiguration conf = TlsSettings::configuration(m);
    QCOMPARE(conf.peerVerifyMode(), QSslSocket::VerifyPeer);
    QCOMPARE(conf.caCertificates(), m.authorities);
    QCOMPARE(conf.localCertificate(), m.chain.first());

    // Only one of the pair: the missing one is named.
    s.keyFile.clear();
    QCOMPARE(problems(s),
        QStringList { QStringLiteral("VELM_TLS_CERT: VELM_TLS_CERT is set without VELM_TLS_KEY") });
}

QTEST_GUILESS_MAIN(tst_TlsSettings)
#include "tst_tlssettings.moc"
