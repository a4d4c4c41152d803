// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include "channelplan.h"
#include "linecodec.h"
#include "tlssettings.h"

#include <QCoreApplication>
#include <QList>
#include <QString>
#include <QStringList>

class Cfg;
class CtlOptions;

// What tesvarctl takes from the configuration, read as the window's start-up reads it (the
// same look-up, INCLUDE files, host file and typo hints), with the command line over it.
class CtlConfig
{
    Q_DECLARE_TR_FUNCTIONS(CtlConfig)

public:
    enum class Match { Value, Label, Ambiguous, None };

    // Fills c from the command line's -c and the files, as the window's start-up does.
    void open(Cfg &c, const CtlOptions &o);
    // Takes the settings from c, once the language is chosen. False on a configuration error,
    // with error() saying why; notes() holds what the window would note and the run goes on
    // with. withLink: the command connects, so the names and the host must be usable.
    bool settle(const Cfg &c, const CtlOptions &o, bool withLink);
    // The key file can be read and holds a key, and the TLS settings (VELM_TLS...) can be
    // used; false with error() otherwise.
    bool checkFiles();

    // Japanese unless English is chosen: -j, else -e, else the configuration's lang, else
    // the environment's language.
    static bool wantJapanese(const Cfg *c, const CtlOptions &o);

    const QString &error() const { return why; }
    const QStringList &notes() const { return told; }

    // A channel's value or a label only one channel has; near is the nearest value or label
    // when nothing matches.
    Match resolve(const QString &given, QString *value, QString *near) const;
    // The first channel with this value, or nullptr.
    const ChannelPlan::Entry *channel(const QString &value) const;

    QString host;
    QString port;
    QString name;
    QString keyFile;
    QString selector;
    QString selectorNode;
    // NAME_ON_VELM: the window's node.
    QString windowNode;
    LineCodec::Encoding encoding = LineCodec::Encoding::Utf8;
    // VELM_RECONNECT in seconds; 0 when it is absent or not a number.
    int reconnectSeconds = 0;
    // VALUE_CHECK in milliseconds, 0 for never.
    int valueCheckMs = 0;
    QList<ChannelPlan::Entry> channels;
    // The window's: TLS when VELM_TLS is 1, never plain TCP then.
    TlsSettings tls;

private:
    bool fail(const QString &text);

    QString why;
    QStringList told;
    QString file;
    bool opened = false;
};
