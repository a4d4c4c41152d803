// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "tlsreason.h"

#include "displaytext.h"
#include "tlssettings.h"

#include <QDateTime>

namespace {

QString shown(const QString &text) { return displayText(text); }

QString issuerOf(const QSslCertificate &leaf)
{
    const QString name = leaf.issuerDisplayName();
    // The display name is preferred; when it is empty, the issuer's common names are joined, as
    // there may be several.
    return shown(name.isEmpty() ? leaf.issuerInfo(QSslCertificate::CommonName).join(u", ") : name);
}

// True if the text contains at least one of the phrases, in upper or lower case. The phrases are
// compared as Latin-1.
bool among(const QString &text, std::initializer_list<const char *> words)
{
    for (const char *w : words) {
        if (text.contains(QLatin1String(w), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

}

QString TlsReason::date(const QDateTime &when)
{
    // Converting to UTC first makes the text the same in every time zone: 01:30 at +02:00 reads as
    // 23:30 of the day before. The quotes keep the letters UTC from being read as format codes.
    return when.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm 'UTC'"));
}

QStringList TlsReason::names(const QSslCertificate &leaf)
{
    QStringList result;
    const auto alternatives = leaf.subjectAlternativeNames();
    // The loop stops at 20 entries, so a certificate with hundreds of names cannot flood the
    // message. With 25 alternative names the result has 21 entries, the last being the ellipsis
    // added below.
    for (auto it = alternatives.cbegin(); it != alternatives.cend() && result.size() < 20; ++it)
        result.append(shown(it.value()));
    // The common name is only a fallback here, unlike in offeredNames, which lists it next to the
    // alternative names.
    if (result.isEmpty()) {
        for (const QString &cn : leaf.subjectInfo(QSslCertificate::CommonName))
            result.append(shown(cn));
    }
    if (alternatives.size() > 20)
        result.append(QStringLiteral("…"));
    return result;
}

QStringList TlsReason::offeredNames(const QSslCertificate &leaf)
{
    constexpr qsizetype most = 20;
    QStringList result;
    const auto alternatives = leaf.subjectAlternativeNames();
    for (auto it = alternatives.cbegin(); it != alternatives.cend(); ++it) {
        // Qt sorts alternative names into DNS, IP and e-mail entries, so what is neither of the
        // first two is labelled as e-mail.
        const char *kind = it.key() == QSsl::DnsEntry ? "DNS:"
            : it.key() == QSsl::IpAddressEntry        ? "IP:"
                                                      : "email:";
        result.append(QLatin1String(kind) + shown(it.value()));
    }
    for (const QString &cn : leaf.subjectInfo(QSslCertificate::CommonName))
        result.append(QStringLiteral("CN:") + shown(cn));
    // The limit covers both kinds of names together, and the common names come last, so they are
    // dropped first: 19 alternative names and 2 common names make 21, cut to 20 plus the ellipsis.
    if (result.size() > most) {
        result.resize(most);
        result.append(QStringLiteral("…"));
    }
    return result;
}

QString TlsReason::nameMismatch(
    const QSslCertificate &leaf, const QString &expectedName, TlsHostName::Detail detail)
{
    const QStringList offered = offeredNames(leaf);
    // The names and the expected name are filled in by one arg() call, so a "%2" within a
    // certificate's name is not taken for a placeholder.
    QString text = tr("the server's certificate is for %1, not for %2 (set VELM_TLS_NAME to the "
                      "name it carries, or use a certificate for %2)")
                       .arg(offered.isEmpty() ? tr("no name") : offered.join(QStringLiteral(", ")),
                           shown(expectedName));
    // The detail from TlsHostName::check adds one clause to the sentence. Each clause starts with
    // "; ", and None adds nothing, as the list of names already tells the difference.
    switch (detail) {
    case TlsHostName::Detail::None:
        break;
    case TlsHostName::Detail::CommonNameIgnored:
        text += tr("; its CN does not count, as it names hosts in subjectAltName");
        break;
    case TlsHostName::Detail::PartialWildcard:
        text += tr("; a wildcard counts only as the whole left-most label");
        break;
    case TlsHostName::Detail::AddressNotInIpEntries:
        text += tr("; an address is matched only by an IP entry of subjectAltName");
        break;
    }
    return text;
}

QString TlsReason::commonNameOnly(const QSslCertificate &leaf)
{
    // The leading "; " is there because TlsSession::encrypted appends this to the finished
    // summary.
    return tr("; the certificate names its host only in its CN (%1), without subjectAltName")
        .arg(shown(leaf.subjectInfo(QSslCertificate::CommonName).join(u", ")));
}

QString TlsReason::untrustedIssuer(const QSslCertificate &c)
{
    return tr("the server's certificate is issued by %1, an authority not trusted here: "
              "name its CA file in VELM_TLS_CA")
        .arg(issuerOf(c));
}

// Turns the errors into at most four different sentences, joined by "; ". An error that carries no
// certificate is described with the leaf instead. Errors about a missing trusted issuer share one
// sentence, tracked by untrustedTold.
QString TlsReason::certificateErrors(
    const QList<QSslError> &errors, const QSslCertificate &leaf, const QString &expectedName)
{
    QStringList parts;
    bool untrustedTold = false;
    for (const QSslError &e : errors) {
        // Only the server's own certificate is described; one in its chain by its error.
        const QSslCertificate c = e.certificate().isNull() ? leaf : e.certificate();
        QString part;
        switch (e.error()) {
        case QSslError::HostNameMismatch: {
            const QStringList carried = names(c);
            part = tr("the server's certificate is for %1, not for %2 (set VELM_TLS_NAME to the "
                      "name it carries, or use a certificate for %2)")
                       .arg(carried.isEmpty() ? tr("no name") : carried.join(QStringLiteral(", ")),
                           shown(expectedName));
            break;
        }
        case QSslError::CertificateExpired:
            part = tr("the server's certificate expired on %1").arg(date(c.expiryDate()));
            break;
        case QSslError::CertificateNotYetValid:
            part = tr("the server's certificate is not valid before %1")
                       .arg(date(c.effectiveDate()));
            break;
        case QSslError::SelfSignedCertificate:
        case QSslError::SelfSignedCertificateInChain:
            // One untrusted chain can raise several errors, for instance a missing local issuer
            // and an unverified first certificate. The first of them is told; continue goes on to
            // the next error without adding a part.
            if (untrustedTold)
                continue;
            untrustedTold = true;
            // A root in the chain is self-signed; the server's own certificate is so only when it
            // is its own issuer.
            if (!leaf.isSelfSigned()) {
                // The error may concern the root, but the user needs to know who issued the
                // server's certificate, so the leaf is passed and not c.
                part = untrustedIssuer(leaf);
                break;
            }
            // Here the leaf is its own issuer, so its fingerprint is given as the value to pin.
            part = tr("the server's certificate is self-signed (%1) and not trusted: name its CA "
                      "in VELM_TLS_CA, or pin it with VELM_TLS_PIN %2")
                       .arg(issuerOf(c), TlsSettings::fingerprint(leaf));
            break;
        case QSslError::UnableToGetLocalIssuerCertificate:
        case QSslError::UnableToGetIssuerCertificate:
        case QSslError::UnableToVerifyFirstCertificate:
        case QSslError::CertificateUntrusted:
            // The flag is shared with the self-signed cases above, so whichever error comes first
            // decides the wording.
            if (untrustedTold)
                continue;
            untrustedTold = true;
            part = untrustedIssuer(c);
            break;
        default:
            // Errors without a wording of their own are passed on in the library's text.
            part = tr("the server's certificate: %1").arg(shown(e.errorString()));
            break;
        }
        // Two certificates in the chain can give the same sentence, which is then kept once.
        if (!parts.contains(part))
            parts.append(part);
        // This stands outside the switch, so the break ends the loop over the errors. Later errors
        // are left out without a sign.
        if (parts.size() >= 4)
            break;
    }
    // Only an empty error list leads here, as the first error handled adds a part.
    if (parts.isEmpty())
        return tr("the server's certificate is not accepted");
    return parts.join(QStringLiteral("; "));
}

QString TlsReason::pinMismatch(const QSslCertificate &leaf)
{
    // The fingerprint first: the indicator's few lines show it whole at the window's width.
    return tr("the server's certificate SHA-256 %1 (%2) matches no VELM_TLS_PIN; compare it "
              "with the server's own, and pin it if it is the one")
        .arg(TlsSettings::fingerprint(leaf), shown(leaf.subjectDisplayName()));
}

// Guesses the cause from phrases in the error text, as the socket's error code does not tell these
// cases apart. The groups are tried in order and the first hit wins. The match uses the raw text,
// while the message shows the one passed through shown().
QString TlsReason::handshakeFailed(const QString &errorText, bool clientCertificateSet)
{
    const QString text = shown(errorText);
    // The server asked for a client certificate. If one is configured it must have been turned
    // down; if not, the user is told which settings supply it.
    if (among(errorText, { "certificate required", "peer did not return a certificate" }))
        return clientCertificateSet
            ? tr("the server refused the client certificate (%1)").arg(text)
            : tr("the server demands a client certificate: set VELM_TLS_CERT and VELM_TLS_KEY "
                 "(%1)")
                  .arg(text);
    // These phrases are typical when the answer is not a TLS record, as from a port that speaks
    // plain text.
    if (among(errorText,
            { "wrong version number", "packet length too long", "unknown protocol",
                "record layer failure", "http request", "unexpected eof" }))
        return tr("the server does not speak TLS (%1): is this a plain port? (VELM_TLS 0)")
            .arg(text);
    // An alert is sent by the peer, so the refusal came from the server. "sslv3 alert handshake
    // failure" lands here; without a client certificate the cause stays open, hence the question.
    if (among(errorText,
            { "alert unknown ca", "alert bad certificate", "alert certificate unknown",
                "alert access denied", "alert handshake failure", "alert unsupported certificate",
                "alert certificate revoked", "alert certificate expired" }))
        return clientCertificateSet
            ? tr("the server refused the client certificate (%1)").arg(text)
            : tr("the server refused the TLS handshake (%1); does it demand a client "
                 "certificate (VELM_TLS_CERT, VELM_TLS_KEY)?")
                  .arg(text);
    // These come from this side: the configured key does not belong to the configured certificate.
    if (among(errorText, { "does not certify", "key values mismatch" }))
        return tr("the client certificate and its key do not match (VELM_TLS_CERT, "
                  "VELM_TLS_KEY): %1")
            .arg(text);
    return tr("the TLS handshake failed: %1").arg(text);
}

QString TlsReason::closedDuringHandshake(bool clientCertificateSet)
{
    // A server may close without an alert when it misses a client certificate, so the hint is
    // given only if none is set.
    return clientCertificateSet
        ? tr("the server closed the connection during the TLS handshake")
        : tr("the server closed the connection during the TLS handshake; does it demand a "
             "client certificate (VELM_TLS_CERT, VELM_TLS_KEY)?");
}

QString TlsReason::closedAfterHandshake(bool clientCertificateSet)
{
    // In TLS 1.3 the client can finish its handshake before the server has judged the client
    // certificate, so a refusal may show only as a close afterwards.
    return clientCertificateSet
        ? tr("the server closed the connection right after the TLS handshake: has it refused the "
             "client certificate (VELM_TLS_CERT)?")
        : tr("the server closed the connection right after the TLS handshake: it demands a "
             "client certificate? (set VELM_TLS_CERT and VELM_TLS_KEY)");
}

QString TlsReason::timedOut(int ms)
{
    // The limit is shown in seconds, with a fraction only where there is one: 15000 gives "15",
    // 1500 gives "1.5".
    return tr("the TLS handshake did not finish within %1 s; is this a TLS port?")
        .arg(QString::number(ms / 1000.0));
}

QString TlsReason::mayExpectTls() { return tr("; the port may expect TLS (VELM_TLS 1)"); }

QString TlsReason::portMayExpectTls() { return tr("the port may expect TLS (VELM_TLS 1)"); }

QString TlsReason::settings(const QString &problem)
{
    return tr("TLS settings: %1; not connecting").arg(problem);
}

QString TlsReason::encrypted(const QString &protocol)
{
    return tr("; encrypted (%1)").arg(protocol);
}

QString TlsReason::notEncrypted() { return tr("; not encrypted"); }

QString TlsReason::plainOnNetwork(const QString &host)
{
    return tr("not encrypted: the link to %1 is plain TCP, and the key can be read on the "
              "network (VELM_TLS 1 turns TLS on)")
        .arg(shown(host));
}

QString TlsReason::summary(const QSslCertificate &leaf, const QString &protocol)
{
    // All five values go in with one arg() call, so a percent sign in a subject or issuer cannot
    // shift the later ones.
    return tr("encrypted (%1); certificate %2, issued by %3, valid until %4, SHA-256 %5")
        .arg(protocol, shown(leaf.subjectDisplayName()), issuerOf(leaf), date(leaf.expiryDate()),
            TlsSettings::fingerprint(leaf));
}
