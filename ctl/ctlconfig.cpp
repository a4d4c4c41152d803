// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "ctlconfig.h"

#include "cfg.h"
#include "configlookup.h"
#include "ctloptions.h"
#include "displaytext.h"
#include "filereason.h"
#include "keyfile.h"
#include "keyspelling.h"
#include "linksettings.h"

#include <QFileInfo>
#include <QLocale>

#include <vector>

namespace {

QString shown(const QString &text) { return u'"' + displayText(text) + u'"'; }

bool isNodeName(const QString &name)
{
    return !name.isEmpty() && CtlOptions::controlIn(name).isNull() && !name.contains(u' ')
        && !name.contains(u'>') && !name.contains(u'.');
}

}

bool CtlConfig::fail(const QString &text)
{
    why = text;
    return false;
}

bool CtlConfig::wantJapanese(const Cfg *c, const CtlOptions &o)
{
    bool japanese = QLocale::system().language() == QLocale::Japanese;
    bool hasJ = o.japanese;
    bool hasE = o.english;
    if (c) {
        if (c->upKeys.contains(QStringLiteral("LANG")))
            japanese
                = c->value(QStringLiteral("lang"), QString()).toUpper() != QLatin1String("ENGLISH");
        // A line holding only -e or -j acts like the option, as for the window.
        hasJ = hasJ || c->keys.contains(QStringLiteral("-j"));
        hasE = hasE || c->keys.contains(QStringLiteral("-e"));
    }
    return hasJ || (!hasE && japanese);
}

void CtlConfig::open(Cfg &c, const CtlOptions &o)
{
    // The configuration store takes only the options it knows from tesvar: tesvarctl's own
    // would be reported as unknown ones.
    std::vector<QByteArray> args { QByteArrayLiteral("tesvarctl") };
    if (o.configNamed) {
        args.emplace_back("-c");
        args.push_back(o.configFile.toLocal8Bit());
    }
    std::vector<char *> argv;
    for (QByteArray &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    c.parseArgs(int(args.size()), argv.data());

    file = lookUpConfigFile(c);
    // The probe only chooses the host file: with no file there for it to choose, a script's every
    // run (and each Tab of the completion) need not broadcast and wait for it.
    opened = c.open(file, Cfg::HostProbe::WhenHostFileCanExist);
}

bool CtlConfig::settle(const Cfg &c, const CtlOptions &o, bool withLink)
{
    if (!opened) {
        // A file that is there but refused is the one meant: a script does not go on with
        // the defaults in its place.
        const QString reason = configFileReason(c);
        if (o.configNamed || !reason.isEmpty())
            return fail(tr("cannot read the configuration file %1: %2")
                            .arg(shown(QFileInfo(file).absoluteFilePath()),
                                FileReason::explain(file, reason, FileReason::NamedBy::Option)));
        told << tr("no configuration file (%1): the defaults are used")
                    .arg(configPlaces().join(QStringLiteral(", ")));
    }

    // The link's settings as the window reads them; what the window cannot connect with
    // (TLS settings that cannot be read as meant, a port that is none) stops a script here.
    const LinkSettings link = LinkSettings::fromConfig(c);
    QString badPin;
    for (const CfgWarning &w : c.warnings()) {
        if (w.kind == CfgWarning::Kind::BadTlsSwitch
            || (w.kind == CfgWarning::Kind::BadPort && o.port.isEmpty()))
            continue;
        if (w.kind == CfgWarning::Kind::BadPin)
            badPin = w.note();
        else
            told << w.note();
    }
    if (c.warningsLeftOut() > 0)
        told << tr("%1 more warnings; tesvar --check lists them").arg(c.warningsLeftOut());
    // What keeps a link from being made stops a command that connects; list, which never
    // connects (the completion runs it), only tells it.
    for (const QString &stop :
        { link.unusable, o.port.isEmpty() ? link.badPort : QString(), badPin }) {
        if (stop.isEmpty())
            continue;
        if (withLink)
            return fail(stop);
        told << stop;
    }

    host = o.host.isEmpty() ? link.host : o.host;
    port = o.port.isEmpty() ? link.port : o.port;
    windowNode = link.name;
    name = o.name;
    if (name.isEmpty())
        name = c.value(QStringLiteral("CTL_NAME_ON_VELM"), windowNode + QStringLiteral("-ctl"));
    keyFile = o.keyFile;
    if (keyFile.isEmpty())
        keyFile = c.value(QStringLiteral("CTL_KEY_ON_VELM"), link.keyFile);
    selector = link.selector;
    selectorNode = selector.section(u'.', 0, 0);
    if (link.latin1)
        encoding = LineCodec::Encoding::Latin1;
    reconnectSeconds = link.reconnectSeconds;
    valueCheckMs = link.valueCheckMs;
    tls = TlsSettings::fromConfig(c);

    const ChannelPlan plan(c.values(QStringLiteral("CH")));
    channels = plan.entries;
    if (plan.leftOut > 0)
        told << plan.leftOutNote();

    if (!withLink)
        return true;
    if (!isNodeName(name))
        return fail(tr("%1 is not a node name").arg(shown(name)));
    if (!isNodeName(selectorNode) || !CtlOptions::controlIn(selector).isNull())
        return fail(tr("Selector %1 is not a node name").arg(shown(selector)));
    if (host.trimmed().isEmpty() || !CtlOptions::controlIn(host).isNull())
        return fail(tr("VELM_IP %1 is not a host").arg(shown(host)));
    return true;
}

bool CtlConfig::checkFiles()
{
    KeyFile keys;
    if (!keys.read(keyFile))
        return fail(tr("key file %1: %2")
                        .arg(shown(QFileInfo(keyFile).absoluteFilePath()),
                            FileReason::explain(keyFile, keys.reason(), FileReason::NamedBy::Key)));
    if (keys.count() == 0)
        return fail(
            tr("key file %1 holds no key").arg(shown(QFileInfo(keyFile).absoluteFilePath())));
    if (!tls.enabled)
        return true;
    TlsSettings::Material material;
    QList<TlsSettings::Problem> problems;
    if (!tls.load(&material, &problems) && !problems.isEmpty())
        return fail(problems.first().key + QStringLiteral(": ") + problems.first().text);
    return true;
}

const ChannelPlan::Entry *CtlConfig::channel(const QString &value) const
{
    for (const ChannelPlan::Entry &e : channels) {
        if (e.name == value)
            return &e;
    }
    return nullptr;
}

CtlConfig::Match CtlConfig::resolve(const QString &given, QString *value, QString *near) const
{
    if (channel(given)) {
        *value = given;
        return Match::Value;
    }
    QStringList labelled;
    QStringList words;
    for (const ChannelPlan::Entry &e : channels) {
        if (e.label == given && !labelled.contains(e.name))
            labelled.append(e.name);
        if (!e.name.isEmpty())
            words << e.name;
        if (!e.label.isEmpty())
            words << e.label;
    }
    // Only the letter case differs: taken when one channel has that label.
    if (labelled.isEmpty()) {
        for (const ChannelPlan::Entry &e : channels) {
            if (!e.label.isEmpty() && e.label.compare(given, Qt::CaseInsensitive) == 0
                && !labelled.contains(e.name))
                labelled.append(e.name);
        }
    }
    if (labelled.size() == 1) {
        *value = labelled.first();
        return Match::Label;
    }
    if (labelled.size() > 1) {
        *near = labelled.join(QStringLiteral(", "));
        return Match::Ambiguous;
    }
    *near = KeySpelling::nearestWord(given, words);
    return Match::None;
}
