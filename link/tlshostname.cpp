// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "tlshostname.h"

#include <QHostAddress>
#include <QStringList>
#include <QUrl>

namespace {

// The comparable form of a DNS name: ASCII (an internationalised name as its A-labels),
// lower case, without the dot of a fully qualified name.
QString canonical(const QString &name)
{
    QString text = name.trimmed();
    if (text.endsWith(u'.'))
        text.chop(1);
    // toAce gives an empty result for a name it cannot encode, and callers take that as no match.
    // "Bus.Example.COM." becomes "bus.example.com".
    const QByteArray ace = QUrl::toAce(text);
    return ace.isEmpty() ? QString() : QString::fromLatin1(ace).toLower();
}

bool isAddress(QString text, QHostAddress *address)
{
    text = text.trimmed();
    // An IPv6 address may come in brackets as in a URL: "[::1]" is parsed as "::1".
    if (text.startsWith(u'[') && text.endsWith(u']'))
        text = text.mid(1, text.size() - 2);
    return address->setAddress(text);
}

// A wildcard other than a whole left-most label: "a*.example.com", "a.*.example.com".
bool partialWildcard(const QString &presented)
{
    return presented.contains(u'*')
        && !(presented.startsWith(QLatin1String("*.")) && presented.count(u'*') == 1);
}

}

bool TlsHostName::nameMatches(const QString &presented, const QString &host)
{
    const QString name = canonical(host);
    if (name.isEmpty())
        return false;
    // Without a star, both names must be equal in their canonical form.
    if (!presented.contains(u'*')) {
        const QString p = canonical(presented);
        return !p.isEmpty() && p == name;
    }
    if (partialWildcard(presented))
        return false;
    // "*.example.com": the wildcard is one whole label, with at least two below it.
    const QString below = canonical(presented.mid(2));
    // "*.com" leaves "com", which has no dot and is turned down; "*.example.com" leaves
    // "example.com" and goes on.
    if (below.isEmpty() || below.count(u'.') < 1)
        return false;
    // Only the first label of the host is cut off: "bus.example.com" leaves "example.com" and
    // matches, while "a.bus.example.com" leaves "bus.example.com" and does not.
    const qsizetype dot = name.indexOf(u'.');
    return dot > 0 && name.mid(dot + 1) == below;
}

TlsHostName::Verdict TlsHostName::check(const QSslCertificate &leaf, const QString &expected)
{
    Verdict v;
    QHostAddress address;
    const bool byAddress = isAddress(expected, &address);
    const auto alternatives = leaf.subjectAlternativeNames();
    const QStringList dns = alternatives.values(QSsl::DnsEntry);
    const QStringList ips = alternatives.values(QSsl::IpAddressEntry);
    const QStringList commonNames = leaf.subjectInfo(QSslCertificate::CommonName);

    if (!dns.isEmpty() || !ips.isEmpty()) {
        if (byAddress) {
            for (const QString &ip : ips) {
                QHostAddress entry;
                // Parsed addresses are compared, not their text, so two spellings of one IPv6
                // address match.
                if (isAddress(ip, &entry) && entry.isEqual(address))
                    return { true, false, Detail::None };
            }
            v.detail = Detail::AddressNotInIpEntries;
            return v;
        }
        for (const QString &name : dns) {
            if (nameMatches(name, expected))
                return { true, false, Detail::None };
        }
        // From here on the answer is no, and the loops only look for the detail to report. A
        // partial wildcard takes precedence: the common names are tried only while detail is still
        // None.
        for (const QString &name : dns) {
            if (partialWildcard(name))
                v.detail = Detail::PartialWildcard;
        }
        for (const QString &cn : commonNames) {
            if (v.detail == Detail::None && nameMatches(cn, expected))
                v.detail = Detail::CommonNameIgnored;
        }
        return v;
    }
    // Without alternative names an address cannot match, even if the common name spells it out.
    if (byAddress) {
        v.detail = Detail::AddressNotInIpEntries;
        return v;
    }
    for (const QString &cn : commonNames) {
        if (nameMatches(cn, expected))
            return { true, true, Detail::None };
    }
    // No common name matched; a wildcard in the wrong place is reported as the likely cause.
    for (const QString &cn : commonNames) {
        if (partialWildcard(cn))
            v.detail = Detail::PartialWildcard;
    }
    return v;
}
