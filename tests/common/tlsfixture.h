// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

// Certificates made at run time with the openssl command in a temporary directory, so that
// nothing secret is ever committed: a CA, a server certificate for 127.0.0.1 and localhost
// signed by it, a client certificate signed by it, and the wrong ones (another CA and its
// client, a self-signed server, a server for another name, an expired and a future one, and one
// both expired and for another name).
// Every key is written with mode 0600.
class TlsFixture
{
public:
    // Each certificate and its key: name.crt and name.key.
    QString cert(const QString &name) const { return dir.filePath(name + QStringLiteral(".crt")); }
    QString key(const QString &name) const { return dir.filePath(name + QStringLiteral(".key")); }
    QString path(const QString &file) const { return dir.filePath(file); }
    // Holds the text of the latest failure. A later success does not clear it, so it means
    // something only right after a call that returned false.
    QString error() const { return why; }

    // Looks the command up in PATH without running it, and being static it needs no temporary
    // directory, so a test can ask before it makes a fixture.
    static bool haveOpenssl()
    {
        return !QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty();
    }

    // Makes them all; false with error() when the openssl command failed.
    bool make()
    {
        // The directory is created when the fixture is constructed; a failure to create it first
        // shows here.
        if (!dir.isValid())
            return fail(QStringLiteral("no temporary directory"));
        QFile config(path(QStringLiteral("ca.cnf")));
        if (!config.open(QIODevice::WriteOnly))
            return fail(QStringLiteral("cannot write ca.cnf"));
        // Settings for "openssl ca". The file names in them are relative and resolve because
        // openssl() runs in the directory. unique_subject=no is needed since server, server2,
        // expired and future all carry the name localhost and would otherwise clash in the
        // database. With copy_extensions=none the extensions come from the -extfile alone, not
        // from the request.
        config.write("[ca]\ndefault_ca=c\n[c]\ndatabase=index.txt\nnew_certs_dir=.\n"
                     "serial=serial\ndefault_md=sha256\npolicy=p\nunique_subject=no\n"
                     "copy_extensions=none\n[p]\ncommonName=supplied\n");
        // The object lives until make() returns, so the file is closed here to have its buffered
        // bytes on disk before openssl reads it.
        config.close();
        // The database of "openssl ca" must exist even while it is empty; opening it for writing
        // creates it, and the temporary object closes it again at once.
        QFile(path(QStringLiteral("index.txt"))).open(QIODevice::WriteOnly);
        QFile serial(path(QStringLiteral("serial")));
        if (!serial.open(QIODevice::WriteOnly))
            return fail(QStringLiteral("cannot write serial"));
        // The next serial number, in hexadecimal. "openssl ca" counts it up after each
        // certificate, so server gets 1000 and server2 gets 1001. Both authorities sign with the
        // same ca.cnf and so share this count and the database.
        serial.write("1000\n");
        serial.close();
        writeText(QStringLiteral("server.ext"),
            "subjectAltName=IP:127.0.0.1,DNS:localhost\nextendedKeyUsage=serverAuth\n");
        writeText(QStringLiteral("other.ext"),
            "subjectAltName=DNS:elsewhere.example\nextendedKeyUsage=serverAuth\n");
        writeText(QStringLiteral("client.ext"), "extendedKeyUsage=clientAuth\n");
        // The two authorities come first because signedBy() reads their certificates and keys. The
        // chain stops at the first failure, so a failed openssl command leaves its own message in
        // error() and nothing after it runs.
        return authority(QStringLiteral("ca"), QStringLiteral("Tesvar Test CA"))
            && authority(QStringLiteral("otherca"), QStringLiteral("Other Test CA"))
            && signedBy(QStringLiteral("server"), QStringLiteral("ca"), QStringLiteral("localhost"),
                QStringLiteral("server.ext"))
            && signedBy(QStringLiteral("server2"), QStringLiteral("ca"),
                QStringLiteral("localhost"), QStringLiteral("server.ext"))
            && signedBy(QStringLiteral("client"), QStringLiteral("ca"), QStringLiteral("tesvar"),
                QStringLiteral("client.ext"))
            && signedBy(QStringLiteral("stranger"), QStringLiteral("otherca"),
                QStringLiteral("tesvar"), QStringLiteral("client.ext"))
            && signedBy(QStringLiteral("wrongname"), QStringLiteral("ca"),
                QStringLiteral("elsewhere.example"), QStringLiteral("other.ext"))
            && signedBy(QStringLiteral("expired"), QStringLiteral("ca"),
                QStringLiteral("localhost"), QStringLiteral("server.ext"),
                { QStringLiteral("-startdate"), QStringLiteral("20200101000000Z"),
                    QStringLiteral("-enddate"), QStringLiteral("20210101000000Z") })
            && signedBy(QStringLiteral("expiredwrongname"), QStringLiteral("ca"),
                QStringLiteral("elsewhere.example"), QStringLiteral("other.ext"),
                { QStringLiteral("-startdate"), QStringLiteral("20200101000000Z"),
                    QStringLiteral("-enddate"), QStringLiteral("20210101000000Z") })
            && signedBy(QStringLiteral("future"), QStringLiteral("ca"), QStringLiteral("localhost"),
                QStringLiteral("server.ext"),
                { QStringLiteral("-startdate"), QStringLiteral("20900101000000Z"),
                    QStringLiteral("-enddate"), QStringLiteral("20910101000000Z") })
            && selfSigned(QStringLiteral("self"), QStringLiteral("localhost"));
    }

    // One more server certificate, name.crt and name.key, signed by the CA for commonName with
    // the extension lines given (subjectAltName=...); extendedKeyUsage is added.
    bool issue(const QString &name, const QString &commonName, const QByteArray &extensions)
    {
        // A name that make() has already used would replace that certificate, its key and its
        // extension file.
        const QString file = name + QStringLiteral(".ext");
        // The line feed in front lets the caller pass lines without a final one; an extra empty
        // line does no harm in this format.
        writeText(file, extensions + "\nextendedKeyUsage=serverAuth\n");
        // Needs a make() that succeeded before, since the CA's files, the database and the serial
        // number are read here.
        return signedBy(name, QStringLiteral("ca"), commonName, file);
    }

    // The fingerprint as "openssl x509 -noout -fingerprint -sha256" prints it, after the "=".
    QString fingerprint(const QString &name)
    {
        QString out;
        if (!openssl(
                { QStringLiteral("x509"), QStringLiteral("-noout"), QStringLiteral("-fingerprint"),
                    QStringLiteral("-sha256"), QStringLiteral("-in"), cert(name) },
                &out))
            return QString();
        // The output is one line, a label, "=" and the colon-separated digits. Taking all from the
        // first "=" on and trimming drops the label and the line feed. On failure the result is
        // empty and error() has the reason.
        return out.section(QLatin1Char('='), 1).trimmed();
    }

    // Runs openssl in the directory; its standard output in *out.
    bool openssl(const QStringList &arguments, QString *out = nullptr)
    {
        QProcess p;
        // The relative names in ca.cnf depend on this working directory.
        p.setWorkingDirectory(dir.path());
        p.start(QStringLiteral("openssl"), arguments);
        // The wait is false when the program could not be started as well as when it takes longer
        // than 30 seconds, so the exit status and code are looked at only once the process has
        // ended.
        if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit
            || p.exitCode() != 0)
            return fail(
                QStringLiteral("openssl %1: %2")
                    .arg(arguments.join(u' '), QString::fromLocal8Bit(p.readAllStandardError())));
        // Written on success only; after a failure the caller's string is as it was.
        if (out)
            *out = QString::fromLocal8Bit(p.readAllStandardOutput());
        return true;
    }

    // Creates the file in the directory or replaces its content.
    void writeText(const QString &file, const QByteArray &text)
    {
        QFile f(path(file));
        if (f.open(QIODevice::WriteOnly))
            f.write(text);
    }

private:
    // Returns false in every case, so that a caller can record the reason and leave in one
    // statement.
    bool fail(const QString &text)
    {
        why = text;
        return false;
    }

    // The options that make "openssl req" create a fresh P-256 key as name.key. -nodes leaves it
    // without a passphrase, so no command or test stops to ask for one. The key type must stay an
    // elliptic curve one: TlsPeer::setIdentity() loads keys as QSsl::Ec.
    QStringList newKey(const QString &name) const
    {
        return { QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
            QStringLiteral("ec_paramgen_curve:P-256"), QStringLiteral("-nodes"),
            QStringLiteral("-keyout"), key(name) };
    }

    // Sets exactly owner read and write, whatever mode openssl gave the file. Must run after the
    // command that writes the key.
    bool privateKey(const QString &name)
    {
        return QFile::setPermissions(key(name), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    // A self-signed certificate valid for 30 days. The extensions mark it as an authority that may
    // sign certificates; without CA:true a verifier rejects the chains built on it.
    bool authority(const QString &name, const QString &commonName)
    {
        return openssl(QStringList { QStringLiteral("req"), QStringLiteral("-x509") } + newKey(name)
                   + QStringList { QStringLiteral("-out"), cert(name), QStringLiteral("-days"),
                       QStringLiteral("30"), QStringLiteral("-subj"),
                       QStringLiteral("/CN=") + commonName, QStringLiteral("-addext"),
                       QStringLiteral("basicConstraints=critical,CA:true"),
                       QStringLiteral("-addext"), QStringLiteral("keyUsage=keyCertSign,cRLSign") })
            && privateKey(name);
    }

    // Carries the same address and host name as server.ext, so a client that refuses it does so
    // for the missing authority and not for the name.
    bool selfSigned(const QString &name, const QString &commonName)
    {
        return openssl(QStringList { QStringLiteral("req"), QStringLiteral("-x509") } + newKey(name)
                   + QStringList { QStringLiteral("-out"), cert(name), QStringLiteral("-days"),
                       QStringLiteral("30"), QStringLiteral("-subj"),
                       QStringLiteral("/CN=") + commonName, QStringLiteral("-addext"),
                       QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost") })
            && privateKey(name);
    }

    // Two commands: the first makes a new key and a request for it, the second lets the authority
    // sign the request. Given dates take the place of "-days 30"; with -startdate 20200101000000Z
    // and -enddate 20210101000000Z the certificate ran out at the start of 2021, although the
    // authority that signed it is valid now.
    bool signedBy(const QString &name, const QString &ca, const QString &commonName,
        const QString &extensions, const QStringList &dates = {})
    {
        // The request carries the subject and the public key. It stays in the directory beside the
        // certificate.
        const QString request = path(name + QStringLiteral(".csr"));
        return openssl(QStringList { QStringLiteral("req") } + newKey(name)
                   + QStringList { QStringLiteral("-out"), request, QStringLiteral("-subj"),
                       QStringLiteral("/CN=") + commonName })
            && privateKey(name)
            && openssl(QStringList { QStringLiteral("ca"), QStringLiteral("-batch"),
                           QStringLiteral("-notext"), QStringLiteral("-config"),
                           path(QStringLiteral("ca.cnf")), QStringLiteral("-cert"), cert(ca),
                           QStringLiteral("-keyfile"), key(ca), QStringLiteral("-in"), request,
                           QStringLiteral("-out"), cert(name), QStringLiteral("-extfile"),
                           path(extensions) }
                + (dates.isEmpty() ? QStringList { QStringLiteral("-days"), QStringLiteral("30") }
                                   : dates));
    }

    // Removes the directory and all keys in it when the fixture goes, so paths from cert() and
    // key() must not be used longer than the fixture lives.
    QTemporaryDir dir;
    QString why;
};
