// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QCoreApplication>
#include <QList>
#include <QString>

class Cfg;

// The link's settings as the window, tesvarctl and tesvar --check read them: the keys, their
// defaults and the rules of their values, in one place.
//
//   VELM_IP         the server's host          localhost
//   VELM_PORT       its port, 1 to 65535       6057
//   NAME_ON_VELM    this node's name           tesvar
//   KEY_ON_VELM     the key file               tesvar.key
//   Selector        the selector node          chSelector
//   VELM_RECONNECT  seconds before a retry     off
//   VALUE_CHECK     seconds between checks     10
//   VELM_ENCODING   UTF-8 or Latin-1           UTF-8
//   VELM_TLS        0 (plain TCP) or 1 (TLS)   0; anything else makes the link unusable
class LinkSettings
{
    Q_DECLARE_TR_FUNCTIONS(LinkSettings)
public:
    struct Key
    {
        const char *key;
        // As tesvar --check shows it when the key is absent.
        const char *shown;
    };
    // The keys above, in that order.
    static const QList<Key> &keys();

    // The rules: each true when the text is a usable value of its key.
    static bool usablePort(const QString &text) { return portNumber(text) > 0; }
    static bool usableReconnect(const QString &text);
    static bool usableEncoding(const QString &text);
    static bool usableTlsSwitch(const QString &text) { return usableSwitch(text); }
    // 0 or 1: the rule of every switch of the configuration.
    static bool usableSwitch(const QString &text);
    // The port a text names, or -1: port 0 is no server's.
    static int portNumber(const QString &text);

    static LinkSettings fromConfig(const Cfg &c);

    QString host = QStringLiteral("localhost");
    QString port = QStringLiteral("6057");
    QString name = QStringLiteral("tesvar");
    QString keyFile = QStringLiteral("tesvar.key");
    QString selector = QStringLiteral("chSelector");
    bool latin1 = false;
    // 0: no automatic reconnection.
    int reconnectSeconds = 0;
    // How often an idle link asks the selector's value again; 0 for never.
    int valueCheckMs = 0;
    bool tls = false;
    // Why no connection may be made at all, with the file and line of the setting (VELM_TLS
    // neither 0 nor 1: never plain TCP in place of TLS); empty when the link can be made.
    QString unusable;
    // The same for the port: a text the link cannot connect to, with its file and line.
    QString badPort;
};
