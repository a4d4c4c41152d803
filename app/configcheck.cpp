// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "configcheck.h"

#include "cfg.h"
#include "displaytext.h"
#include "filereason.h"
#include "itemsplitter.h"
#include "keyfile.h"
#include "keyspelling.h"
#include "linksettings.h"
#include "startup.h"
#include "tlssettings.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLoggingCategory>
#include <QMap>

#include <cerrno>

namespace {

// As the window places a channel: a column or row outside 0 to 999 is 0.
int cellIndex(const QString &text)
{
    // Base 10 is given so that a prefix such as 0x is no number and leading zeros stay decimal:
    // "007" gives 7. Text that is empty or no number leaves ok false and gives 0, as do "-1" and
    // "1000".
    bool ok = false;
    const int n = text.toInt(&ok, 10);
    return ok && n >= 0 && n <= 999 ? n : 0;
}

// The text passes through displayText before the quotes go round it, so the quotes themselves are
// added untouched. An empty value shows as a pair of quotes, which keeps it apart from an absent
// key.
QString quoted(const QString &text) { return u'"' + displayText(text) + u'"'; }

// Gathers the report as it is written. Text goes to out at once, while warnings wait in their own
// list, because run() prints them near the end after the configuration's own. The configuration is
// held by reference, so it must outlive the report.
class Report
{
public:
    explicit Report(const Cfg &c)
        : c(c)
    {
    }

    // Turns an origin into words for the report. For an entry from a file, o.file is an index into
    // c.files() and must be valid there, since at() does not accept one out of range. An entry
    // that came from nowhere leaves the switch and reads as "default".
    QString where(Cfg::Origin o) const
    {
        switch (o.from) {
        case Cfg::Origin::From::CommandLine:
            return QStringLiteral("command line, argument %1").arg(o.line);
        case Cfg::Origin::From::File:
            return QStringLiteral("%1, line %2")
                .arg(displayText(c.files().at(o.file).path))
                .arg(o.line);
        case Cfg::Origin::From::Nowhere:
            break;
        }
        return QStringLiteral("default");
    }

    void line(const QString &text) { out += text + u'\n'; }
    void warn(const QString &text) { warnings.append(text); }

    const Cfg &c;
    QString out;
    QStringList warnings;
};

// The secure link's keys as the window takes them, and what keeps them from working, read
// from the files without connecting. A bad pin is already among the configuration's warnings.
void checkTls(Report &r)
{
    // Works in three stages: the keys as given, then the two cases that end the section early (an
    // unusable VELM_TLS, and TLS off), and last what the files hold. The files are loaded only
    // when TLS is on, so problems in them are not reported for a plain link.
    const Cfg &c = r.c;
    static const char *const keys[] = { "VELM_TLS", "VELM_TLS_CA", "VELM_TLS_CERT", "VELM_TLS_KEY",
        "VELM_TLS_NAME", "VELM_TLS_PIN" };
    const TlsSettings tls = TlsSettings::fromConfig(c);
    r.line(QString());
    r.line(QStringLiteral("Secure link (TLS):"));
    // Remembers the first key given other than VELM_TLS, in the order of the list above and not of
    // the configuration file. It serves the warning below about settings that have no effect while
    // TLS is off.
    QString firstSet;
    for (const char *k : keys) {
        const QString key = QString::fromLatin1(k);
        // upKeys holds the names in upper case, and the names in this list are already so. An
        // absent key gets no line, except VELM_TLS, whose default decides the whole section.
        if (!c.upKeys.contains(key)) {
            if (key == QLatin1String("VELM_TLS"))
                r.line(QStringLiteral("  %1 off, plain TCP  (default)").arg(key, -15));
            continue;
        }
        if (firstSet.isEmpty() && key != QLatin1String("VELM_TLS"))
            firstSet = key;
        // The pin is shown from tls, so the report has the text that the TLS settings hold; the
        // other keys come straight from the configuration.
        const QString value
            = key == QLatin1String("VELM_TLS_PIN") ? tls.pinText : c.value(key, QString());
        // The width -15 pads the name on the right to 15 characters, so that the values line up.
        // The value and its place go in with one arg() call, which replaces both in a single pass:
        // a "%2" inside the value stays as it is.
        r.line(QStringLiteral("  %1 %2  (%3)")
                   .arg(key, -15)
                   .arg(quoted(value), r.where(c.origin(key))));
    }
    // This comes before the test of enabled, so a value that is neither 0 nor 1 is not reported as
    // plain TCP by choice.
    if (!tls.unusable.isEmpty()) {
        r.line(
            QStringLiteral("  no connection is made: VELM_TLS must be 0 (plain TCP) or 1 (TLS)"));
        return;
    }
    // With VELM_TLS_CA and VELM_TLS_CERT both given and TLS off, one warning is made, and it names
    // VELM_TLS_CA. With no other TLS key given there is nothing to warn about.
    if (!tls.enabled) {
        if (!firstSet.isEmpty())
            r.warn(QStringLiteral("%1: %2 is set, but VELM_TLS is not 1: the link is plain TCP")
                       .arg(r.where(c.origin(firstSet)), firstSet));
        return;
    }
    TlsSettings::Material material;
    QList<TlsSettings::Problem> problems;
    // Fills both: what could be loaded and what went wrong. The lines below are written whether or
    // not there were problems, which follow them.
    tls.load(&material, &problems);
    r.line(QStringLiteral("  authorities: %1")
               .arg(tls.caFile.isEmpty() ? QStringLiteral("the system's store")
                                         : QStringLiteral("%1 certificate(s) from the CA file")
                                               .arg(material.authorities.size())));
    // The first certificate of the chain is the one described. Its expiry is shown in UTC, so the
    // report does not depend on the local time zone.
    if (!material.chain.isEmpty())
        r.line(QStringLiteral("  client certificate: %1, valid until %2")
                   .arg(displayText(material.chain.first().subjectDisplayName()),
                       material.chain.first().expiryDate().toUTC().toString(Qt::ISODate)));
    // Pins take the place of the check by chain and name here, so the expected name is worked out
    // only when there are none. It is derived from VELM_IP, with localhost when that is absent.
    r.line(QStringLiteral("  server certificate accepted by: %1")
               .arg(material.pins.isEmpty()
                       ? QStringLiteral("its chain and the name %1")
                             .arg(quoted(tls.expectedName(
                                 c.value(QStringLiteral("VELM_IP"), QStringLiteral("localhost")))))
                       : QStringLiteral("%1 pin(s)").arg(material.pins.size())));
    // A pin problem is passed over so that it is not listed and counted twice in the total that
    // decides the status.
    for (const TlsSettings::Problem &p : std::as_const(problems)) {
        if (p.key == QLatin1String("VELM_TLS_PIN"))
            continue;
        // The place goes only into the warning, which stands far from this section. The line here
        // follows the keys and their places closely enough to do without it.
        const QString text = QStringLiteral("%1: %2").arg(r.where(c.origin(p.key)), p.text);
        r.line(QStringLiteral("  ") + p.text);
        r.warn(text);
    }
}

// The language the options, the program name and the lang key choose, and what chose it.
QString languageLine(const Report &r, const QString &programPath)
{
    const Cfg &c = r.c;
    // The answer comes from wantTranslation(); the code below only works out the reason to show.
    // Its order, -j, -e, program name, lang, has to match the order used there, or the report
    // would give a reason that did not decide.
    const bool japanese = wantTranslation(c, programPath);
    QString why;
    if (c.keys.contains(QStringLiteral("-j")))
        why = QStringLiteral("-j, %1").arg(r.where(c.origin(QStringLiteral("-j"))));
    else if (c.keys.contains(QStringLiteral("-e")))
        why = QStringLiteral("-e, %1").arg(r.where(c.origin(QStringLiteral("-e"))));
    // baseName() drops the directory and everything from the first dot. The six letters of
    // "tesvar" and one more make 7, so "tesvare" and "tesvarj" count as a reason, while "tesvar"
    // and "tesvarctl" do not. An empty program path fails the length test.
    const QString base = QFileInfo(programPath).baseName();
    if (why.isEmpty() && base.size() == 7 && base.startsWith(QLatin1String("tesvar"))
        && (base.back() == u'e' || base.back() == u'j'))
        why = QStringLiteral("the program name %1").arg(displayText(base));
    // The presence test needs the upper-case name, while origin() and value() are asked with the
    // key as the usage text writes it.
    if (why.isEmpty() && c.upKeys.contains(QStringLiteral("LANG")))
        why = QStringLiteral("%1 %2").arg(r.where(c.origin(QStringLiteral("lang"))),
            quoted(c.value(QStringLiteral("lang"), QString())));
    if (why.isEmpty())
        why = QStringLiteral("default");
    return QStringLiteral("  %1 %2  (%3)")
        .arg(QStringLiteral("lang"), -15)
        .arg(japanese ? QStringLiteral("Japanese") : QStringLiteral("English"), why);
}

// Gives the words after a file's name in the list. The argument named is true only for a main file
// that the user chose, and it matters only for a missing file.
QString statusText(const Cfg::FileRecord &f, bool named)
{
    switch (f.status) {
    case Cfg::FileRecord::Status::Read:
        return QStringLiteral("read, %1 %2")
            .arg(f.entries)
            .arg(f.entries == 1 ? QStringLiteral("entry") : QStringLiteral("entries"));
    // The reason is compared as text with the system's message for "no such file". A missing
    // INCLUDE file therefore shows that message alone, while any other reason, such as denied
    // permission, is explained even for a file that was not named.
    case Cfg::FileRecord::Status::Missing:
        // A missing file has a next step only when it was named with -c.
        return QStringLiteral("not read: %1")
            .arg(named || f.reason != qt_error_string(ENOENT)
                    ? FileReason::explain(f.path, f.reason, FileReason::NamedBy::Option)
                    : f.reason);
    case Cfg::FileRecord::Status::Skipped:
        return QStringLiteral("skipped: %1")
            .arg(FileReason::explain(f.path, f.reason, FileReason::NamedBy::Option));
    case Cfg::FileRecord::Status::Loop:
        return QStringLiteral("skipped: already being read (INCLUDE loop)");
    case Cfg::FileRecord::Status::TooDeep:
        return QStringLiteral("skipped: INCLUDE nested too deep");
    case Cfg::FileRecord::Status::Stopped:
        return QStringLiteral("reading stopped here %1").arg(f.reason);
    }
    // Reached only by a status outside the cases above.
    return QString();
}

}

int ConfigCheck::run(Cfg &c, int argc, char **argv, QString *report)
{
    // The arguments come first because the look-up takes its file from the entries they leave in
    // c, such as -c. Opening comes last, and its result is kept until the end: a file that cannot
    // be read still gets a full report, made from the command line and the defaults.
    c.parseArgs(argc, argv);
    const QString file = lookUpConfigFile(c);
    const bool read = c.open(file);

    Report r(c);
    r.line(QStringLiteral("tesvar --check: the configuration as tesvar reads it at start"));
    // Taken after the look-up, because tesvar works in the configuration directory when it finds
    // config.cfg there. Relative paths, such as that of the key file, start from the directory
    // shown.
    r.line(QStringLiteral("Working directory: %1").arg(displayText(QDir::currentPath())));

    r.line(QString());
    r.line(QStringLiteral("Files:"));
    // The depth sets the indent, two spaces a level: a file included by the main file has depth 1
    // and stands two spaces further in than it.
    for (const Cfg::FileRecord &f : c.files()) {
        const QString name
            = (f.host ? QStringLiteral("host file ") : QString()) + displayText(f.path);
        // Only the main file can have been named by an option, so an included file or the host
        // file is never treated as named.
        const QString status
            = displayText(statusText(f, f.depth == 0 && !f.host && configFileNamed(c)));
        r.line(QStringLiteral("  %1%2: %3").arg(QString(f.depth * 2, u' '), name, status));
        // A missing file is a warning only when it was included. A missing host file is no
        // trouble, and a main file that failed to open is told by the last lines of the report. An
        // INCLUDE loop is shown in the list without a warning.
        const bool trouble = f.status == Cfg::FileRecord::Status::Skipped
            || f.status == Cfg::FileRecord::Status::Stopped
            || f.status == Cfg::FileRecord::Status::TooDeep
            || (f.status == Cfg::FileRecord::Status::Missing && !f.host && f.depth > 0);
        if (trouble)
            r.warn(QStringLiteral("%1: %2").arg(displayText(f.path), status));
    }
    if (c.files().isEmpty())
        r.line(QStringLiteral("  none"));

    // A key with the text to show when it is absent. Both are bare pointers, so the strings behind
    // them must live at least as long as the list.
    struct Used
    {
        const char *key;
        const char *def;
    };
    // The link's keys as the window and tesvarctl read them (VELM_TLS with the secure link's
    // keys below), then the window's own.
    QList<Used> used;
    // The list comes from LinkSettings, so a key added there appears here by itself. VELM_TLS is
    // left out because checkTls() prints it.
    for (const LinkSettings::Key &k : LinkSettings::keys()) {
        if (qstrcmp(k.key, "VELM_TLS") != 0)
            used.append(Used { k.key, k.shown });
    }
    used += QList<Used> { { "READ_ONLY", "0" }, { "JOURNAL", "1" }, { "NOTIFY", "1" } };
    r.line(QString());
    r.line(QStringLiteral("Keys tesvar uses:"));
    for (const Used &u : std::as_const(used)) {
        const QString key = QString::fromLatin1(u.key);
        // upKeys needs the upper-case form, since a name such as "Selector" is stored there as
        // "SELECTOR".
        const bool given = c.upKeys.contains(key.toUpper());
        r.line(QStringLiteral("  %1 %2  (%3)")
                   .arg(key, -15)
                   .arg(given ? quoted(c.value(key, QString())) : QString::fromLatin1(u.def),
                       given ? r.where(c.origin(key)) : QStringLiteral("default")));
    }
    // The switches that ask first: every line counts.
    const QStringList confirms = c.values(QStringLiteral("CONFIRM_SWITCH"));
    if (confirms.isEmpty()) {
        r.line(QStringLiteral("  %1 none  (default)").arg(QStringLiteral("CONFIRM_SWITCH"), -15));
    } else {
        // values() and origins() are used as parallel lists: entry i of one belongs to entry i of
        // the other. The same holds for the channels below.
        const QList<Cfg::Origin> where = c.origins(QStringLiteral("CONFIRM_SWITCH"));
        for (qsizetype i = 0; i < confirms.size(); ++i)
            r.line(QStringLiteral("  %1 %2  (%3)")
                       .arg(QStringLiteral("CONFIRM_SWITCH"), -15)
                       .arg(quoted(confirms.at(i).trimmed()), r.where(where.at(i))));
    }
    // argv[0] exists only when argc is above 0. Without it the path is empty, and the program name
    // chooses nothing.
    r.line(languageLine(r, argc > 0 ? QString::fromLocal8Bit(argv[0]) : QString()));
    // tesvarctl's own, with what it takes without them.
    const QString windowName = c.value(QStringLiteral("NAME_ON_VELM"), QStringLiteral("tesvar"));
    // These have no fixed default text, so def is null and must not be read; the loop derives the
    // fallback from the window's keys.
    const Used ctlKeys[] = { { "CTL_NAME_ON_VELM", nullptr }, { "CTL_KEY_ON_VELM", nullptr } };
    for (const Used &u : ctlKeys) {
        const QString key = QString::fromLatin1(u.key);
        const bool given = c.upKeys.contains(key);
        // With NAME_ON_VELM set to "desk" the control name falls back to "desk-ctl", and with
        // neither key set to "tesvar-ctl". The key file falls back to the window's, and then to
        // tesvar.key.
        const QString fallback = key == QLatin1String("CTL_NAME_ON_VELM")
            ? windowName + QStringLiteral("-ctl")
            : c.value(QStringLiteral("KEY_ON_VELM"), QStringLiteral("tesvar.key"));
        r.line(QStringLiteral("  %1 %2  (%3)")
                   .arg(key, -15)
                   .arg(given ? quoted(c.value(key, QString())) : fallback,
                       given ? r.where(c.origin(key)) : QStringLiteral("tesvarctl's, default")));
    }
    for (const char *option : { "-c", "-config", "-e", "-j", "-v", "--read-only" }) {
        const QString key = QString::fromLatin1(option);
        // The language switches are looked up with their exact case, as languageLine() does; the
        // other options match in any case. An option that was not given gets no line, as it has no
        // default to show.
        const bool caseMatters = key == QLatin1String("-e") || key == QLatin1String("-j");
        if (caseMatters ? !c.keys.contains(key) : !c.upKeys.contains(key.toUpper()))
            continue;
        r.line(QStringLiteral("  %1 %2  (%3)")
                   .arg(key, -15)
                   .arg(quoted(c.value(key, QString())), r.where(c.origin(key))));
    }

    r.line(QString());
    r.line(QStringLiteral("Channels (CH):"));
    const QStringList channels = c.values(QStringLiteral("CH"));
    const QList<Cfg::Origin> origins = c.origins(QStringLiteral("CH"));
    // The map is ordered by column and then by row, so shared cells are reported in that order
    // whatever the order of the CH lines.
    QMap<QPair<int, int>, QStringList> cells;
    for (qsizetype i = 0; i < channels.size(); ++i) {
        QString label, name, column, row;
        // Each call takes one item off the front and hands back the rest for the next, so the
        // order of the calls is the order of the fields. "A Radio 2 3" gives label A, name Radio,
        // column 2 and row 3. A column or row that is left out becomes 0.
        QString rest = takeItem(channels.at(i), label);
        rest = takeItem(rest, name);
        rest = takeItem(rest, column);
        takeItem(rest, row);
        const int col = cellIndex(column);
        const int rowIndex = cellIndex(row);
        const QString place = r.where(origins.at(i));
        r.line(QStringLiteral("  label %1, name %2, column %3, row %4  (%5)")
                   .arg(quoted(label), quoted(name))
                   .arg(col)
                   .arg(rowIndex)
                   .arg(place));
        QStringList &sharing = cells[{ col, rowIndex }];
        // At most 10 places are kept for a cell, which bounds the length of the warning. Two are
        // enough to show that it is shared; with 12 channels in one cell the first 10 are named.
        if (sharing.size() < 10)
            sharing.append(place);
    }
    if (channels.isEmpty())
        r.line(QStringLiteral("  none"));
    for (auto it = cells.cbegin(); it != cells.cend(); ++it) {
        if (it.value().size() < 2)
            continue;
        // Channels whose column and row were both unusable meet at column 0, row 0, so they can
        // appear here although their lines name different places.
        const QString text = QStringLiteral("column %1, row %2 is shared by %3")
                                 .arg(it.key().first)
                                 .arg(it.key().second)
                                 .arg(it.value().join(QStringLiteral("; ")));
        r.line(QStringLiteral("  ") + text);
        r.warn(text);
    }

    r.line(QString());
    r.line(QStringLiteral("Key file:"));
    const QString keyPath = c.value(QStringLiteral("KEY_ON_VELM"), QStringLiteral("tesvar.key"));
    KeyFile keys;
    const QString shownKey = displayText(QFileInfo(keyPath).absoluteFilePath());
    if (!keys.read(keyPath)) {
        // The file is looked for again to tell a key file that is there but refused from one that
        // is absent. Either way it is a warning and not a failure of the check.
        const QString text = QFileInfo::exists(keyPath)
            ? QStringLiteral("%1: found, not used: %2")
                  .arg(shownKey,
                      displayText(
                          FileReason::explain(keyPath, keys.reason(), FileReason::NamedBy::Key)))
            : QStringLiteral("%1: not found").arg(shownKey);
        r.line(QStringLiteral("  ") + text);
        r.warn(text);
    } else {
        r.line(QStringLiteral("  %1: found, %2 %3, %4 blank")
                   .arg(shownKey)
                   .arg(keys.count())
                   .arg(keys.count() == 1 ? QStringLiteral("key") : QStringLiteral("keys"))
                   .arg(keys.blankCount()));
        // Asked only after a successful read: an empty answer means there is nothing to tell.
        // Otherwise the keys are still counted as found, and the explanation is added as a
        // warning.
        const QString exposed = FileReason::exposedKey(keyPath);
        if (!exposed.isEmpty()) {
            const QString text = QStringLiteral("%1: %2").arg(shownKey,
                displayText(FileReason::explain(keyPath, exposed, FileReason::NamedBy::Key)));
            r.line(QStringLiteral("  ") + text);
            r.warn(text);
        }
        // One warning at most comes from here. A file without keys is told as such, and its blank
        // lines are not mentioned as well.
        if (keys.count() == 0)
            r.warn(QStringLiteral("%1: holds no key").arg(shownKey));
        else if (keys.blankCount() > 0)
            r.warn(QStringLiteral("%1: %2 blank line(s), a blank key never matches")
                       .arg(shownKey)
                       .arg(keys.blankCount()));
    }

    checkTls(r);

    const auto unknown = c.unknownKeys();
    r.line(QString());
    r.line(QStringLiteral("Keys tesvar does not read:"));
    // A suggestion is added only when nearestKey() finds one. This section adds nothing to the
    // report's own warnings.
    for (const auto &[key, origin] : unknown) {
        const QString near = KeySpelling::nearestKey(key);
        r.line(
            QStringLiteral("  %1  (%2)%3")
                .arg(displayText(key), r.where(origin),
                    near.isEmpty() ? QString() : QStringLiteral(": did you mean %1?").arg(near)));
    }
    if (unknown.isEmpty())
        r.line(QStringLiteral("  none"));

    QStringList all;
    for (const CfgWarning &w : c.warnings())
        all.append(w.located());
    // The configuration counts the warnings it did not keep, and one line stands in for all of
    // them. It goes between the configuration's warnings and those found by this check.
    if (c.warningsLeftOut() > 0)
        all.append(QStringLiteral("%1 more warnings not shown").arg(c.warningsLeftOut()));
    all += r.warnings;

    r.line(QString());
    r.line(QStringLiteral("Warnings:"));
    for (const QString &w : std::as_const(all))
        r.line(QStringLiteral("  ") + w);
    const int count = int(all.size()) + c.warningsLeftOut() - (c.warningsLeftOut() > 0 ? 1 : 0);
    if (all.isEmpty())
        r.line(QStringLiteral("  none"));

    r.line(QString());
    int status = Clean;
    // An unreadable file is tested first, so it decides the status even when there are warnings
    // too. The warnings are still in the report above.
    if (!read) {
        const QString reason = configFileReason(c);
        r.line(reason.isEmpty()
                ? QStringLiteral("The configuration file %1 cannot be read.").arg(quoted(file))
                : QStringLiteral("The configuration file %1 cannot be read: %2.")
                      .arg(quoted(QFileInfo(file).absoluteFilePath()),
                          displayText(
                              FileReason::explain(file, reason, FileReason::NamedBy::Option))));
        status = Unreadable;
    } else if (count > 0) {
        r.line(
            count == 1 ? QStringLiteral("1 warning.") : QStringLiteral("%1 warnings.").arg(count));
        status = Warnings;
    } else {
        r.line(QStringLiteral("Nothing to report."));
    }
    *report = r.out;
    // The caller hands this on as the exit status, so scripts depend on the numbers in the enum.
    return status;
}
