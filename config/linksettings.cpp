// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "linksettings.h"

#include "cfg.h"
#include "valuecheck.h"

// Holds the rules for the link's configuration values and turns a configuration into one settings
// object. The rule functions judge a text alone, while fromConfig() reads each key, replaces some
// unusable values by a quiet default and records a note for a bad port or TLS switch. The defaults
// shown here are separate literals from the members' initial values, so a change to one needs the
// same change to the other.
const QList<LinkSettings::Key> &LinkSettings::keys()
{
    static const QList<Key> all { { "VELM_IP", "localhost" }, { "VELM_PORT", "6057" },
        { "NAME_ON_VELM", "tesvar" }, { "KEY_ON_VELM", "tesvar.key" }, { "Selector", "chSelector" },
        { "VELM_RECONNECT", "off" }, { "VALUE_CHECK", "10" }, { "VELM_ENCODING", "UTF-8" },
        { "VELM_TLS", "0" } };
    return all;
}

int LinkSettings::portNumber(const QString &text)
{
    bool ok = false;
    const int port = text.trimmed().toInt(&ok, 10);
    return ok && port > 0 && port <= 65535 ? port : -1;
}

bool LinkSettings::usableReconnect(const QString &text)
{
    bool ok = false;
    // toInt() gives 0 for a text that is no number, so ok has to be tested as well.
    return text.trimmed().toInt(&ok) >= 0 && ok;
}

bool LinkSettings::usableEncoding(const QString &text)
{
    return text.compare(QLatin1String("Latin-1"), Qt::CaseInsensitive) == 0
        || text.compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) == 0;
}

bool LinkSettings::usableSwitch(const QString &text)
{
    const QString t = text.trimmed();
    return t == QLatin1String("0") || t == QLatin1String("1");
}

LinkSettings LinkSettings::fromConfig(const Cfg &c)
{
    LinkSettings s;
    // The member's initial value serves as the default for an absent key.
    s.host = c.value(QStringLiteral("VELM_IP"), s.host);
    s.port = c.value(QStringLiteral("VELM_PORT"), s.port);
    s.name = c.value(QStringLiteral("NAME_ON_VELM"), s.name);
    s.keyFile = c.value(QStringLiteral("KEY_ON_VELM"), s.keyFile);
    s.selector = c.value(QStringLiteral("Selector"), s.selector);
    // Old peers may still expect Latin-1 lines.
    s.latin1 = c.value(QStringLiteral("VELM_ENCODING"), QString())
                   .compare(QLatin1String("Latin-1"), Qt::CaseInsensitive)
        == 0;
    bool ok = false;
    const int retry = c.value(QStringLiteral("VELM_RECONNECT"), QString()).trimmed().toInt(&ok);
    s.reconnectSeconds = ok && retry > 0 ? retry : 0;
    s.valueCheckMs = ValueCheck::periodMs(c);
    const QString tlsKey = QStringLiteral("VELM_TLS");
    const QString tlsSwitch = c.value(tlsKey, QString()).trimmed();
    s.tls = tlsSwitch == QLatin1String("1");
    // A value such as "yes" leaves tls false and fills unusable, so a caller must look at unusable
    // before it acts on tls. An absent key is plain TCP and leaves no note.
    if (c.upKeys.contains(tlsKey) && !usableTlsSwitch(tlsSwitch))
        s.unusable = c.warningAt(CfgWarning::Kind::BadTlsSwitch, tlsKey).note();
    if (!usablePort(s.port))
        s.badPort = c.warningAt(CfgWarning::Kind::BadPort, QStringLiteral("VELM_PORT")).note();
    return s;
}
