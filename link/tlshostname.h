// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QSslCertificate>
#include <QString>

// Whether a server's certificate names the host the link expects, by the rules for TLS
// clients (RFC 6125), checked here after the library's chain check rather than left to the
// library's looser match: the DNS and IP entries of subjectAltName, when it has any, are the
// only names that count; a wildcard stands only for a whole left-most label below at least
// two more, never for part of a label nor in an address; an address matches only an IP
// entry; the common name is looked at only when there is no DNS or IP entry at all.
class TlsHostName
{
public:
    enum class Detail {
        None,
        // The common name would match, but subjectAltName has DNS or IP entries.
        CommonNameIgnored,
        // A wildcard in part of a label, or in other than the left-most label.
        PartialWildcard,
        // The expected name is an address: only an IP entry names one.
        AddressNotInIpEntries,
    };
    struct Verdict
    {
        bool matches = false;
        // Matched by the common name, the certificate having no DNS or IP entry.
        bool byCommonName = false;
        Detail detail = Detail::None;
    };

    static Verdict check(const QSslCertificate &leaf, const QString &expected);
    // One presented name (a DNS entry or a common name) against a host name.
    static bool nameMatches(const QString &presented, const QString &host);
};
