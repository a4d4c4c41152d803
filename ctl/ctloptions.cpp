// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "ctloptions.h"

#include "completecommand.h"
#include "displaytext.h"
#include "keyspelling.h"

#include <QHash>

#include <cmath>

namespace {

// Turns the argument list into one command, its arguments and the option fields, or into one error
// text. parse() walks the words once: an option is looked up in optionTable, which says whether it
// takes a value, and is then checked and stored in a switch over Opt, while other words are
// collected. After that takeCommand() maps the first collected word to a command and
// checkArguments() tests the rest against it. A failing step goes through fail(), which keeps the
// reason for error() and ends the parse, so the fields may be partly filled by then.
enum class Opt {
    Config,
    Host,
    Port,
    Name,
    KeyFile,
    Wait,
    Count,
    English,
    Japanese,
    Verbose,
    Json,
    NoWait,
    Any,
    Reconnect,
    Help,
    Version
};

// One spelling of an option. Spellings that share an Opt, such as -W and --wait, end in the same
// case of parse().
struct OptionName
{
    const char *name;
    Opt opt;
    // True makes parse() take a value, inline or from the next word; false makes an inline value
    // an error.
    bool takesValue;
};

// optionNames() hands the spellings out in this order and parse() draws its suggestions from them,
// so a new row reaches the parser and the suggestions together. A new Opt needs its own case in
// the switch too.
constexpr OptionName optionTable[] = {
    { "-c", Opt::Config, true },
    { "-config", Opt::Config, true },
    { "--host", Opt::Host, true },
    { "--port", Opt::Port, true },
    { "--name", Opt::Name, true },
    { "--key-file", Opt::KeyFile, true },
    { "-W", Opt::Wait, true },
    { "--wait", Opt::Wait, true },
    { "-C", Opt::Count, true },
    { "--count", Opt::Count, true },
    { "-e", Opt::English, false },
    { "-j", Opt::Japanese, false },
    { "-v", Opt::Verbose, false },
    { "--json", Opt::Json, false },
    { "--no-wait", Opt::NoWait, false },
    { "--any", Opt::Any, false },
    { "--reconnect", Opt::Reconnect, false },
    { "-h", Opt::Help, false },
    { "--help", Opt::Help, false },
    { "--version", Opt::Version, false },
};

// Compares the whole word with its case, so -c names the configuration file and -C the count. The
// result points into optionTable and is not to be freed; null means that there is no such option.
const OptionName *findOption(const QString &word)
{
    for (const OptionName &o : optionTable) {
        if (word == QLatin1String(o.name))
            return &o;
    }
    return nullptr;
}

QString shown(const QString &text) { return u'"' + displayText(text) + u'"'; }

}

QStringList CtlOptions::commandNames()
{
    // takeCommand() also accepts complete, which is left out here and so is not suggested for a
    // misspelt word.
    return { QStringLiteral("get"), QStringLiteral("set"), QStringLiteral("watch"),
        QStringLiteral("ask"), QStringLiteral("list") };
}

QStringList CtlOptions::optionNames()
{
    QStringList names;
    for (const OptionName &o : optionTable)
        names.append(QLatin1String(o.name));
    return names;
}

QChar CtlOptions::controlIn(const QString &text)
{
    for (const QChar c : text) {
        // C0, DEL and C1, and the two Unicode line breaks.
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator
            || c == QChar::ParagraphSeparator)
            return c;
    }
    return QChar();
}

int CtlOptions::notUtf8(int argc, const char *const *argv)
{
    // argv[0] is the program's name and is skipped, which leaves 0 free to mean that no argument
    // is bad.
    for (int i = 1; i < argc; ++i) {
        if (!QByteArrayView(argv[i]).isValidUtf8())
            return i;
    }
    return 0;
}

QString CtlOptions::notUtf8Text(int position)
{
    return tr("argument %1 is not valid UTF-8").arg(position);
}

// The result is false every time, so that a check can store its reason and give up in one return
// statement.
bool CtlOptions::fail(const QString &text)
{
    why = text;
    return false;
}

bool CtlOptions::parse(const QStringList &args)
{
    // Set by the first -- and not cleared again. That word is dropped and the later ones are all
    // positional, so "set -- --" sets the value "--".
    bool optionsEnd = false;
    QStringList positional;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        // An empty word, a lone - and words such as -5 or -.5 are positional as well, so "set -5"
        // passes a negative number without needing -- before it.
        if (optionsEnd || arg.size() < 2 || !arg.startsWith(u'-')
            || (arg.size() > 1 && (arg.at(1).isDigit() || arg.at(1) == u'.'))) {
            positional.append(arg);
            continue;
        }
        if (arg == QLatin1String("--")) {
            optionsEnd = true;
            continue;
        }
        QString word = arg;
        QString value;
        bool inlineValue = false;
        if (arg.startsWith(QLatin1String("--")) && arg.contains(u'=')) {
            // Only the first = splits: --name=a=b gives the word --name and the value a=b. Options
            // with a single dash are not split, so -W=3 is looked up whole and is unknown.
            word = arg.section(u'=', 0, 0);
            value = arg.section(u'=', 1);
            // Kept beside value because --key-file= has an empty value that still counts as given;
            // without the flag the next word would be taken in its place.
            inlineValue = true;
        }
        const OptionName *o = findOption(word);
        if (!o) {
            const QString near = KeySpelling::nearestWord(word, optionNames());
            return fail(near.isEmpty()
                    ? tr("unknown option %1").arg(shown(word))
                    : tr("unknown option %1: did you mean %2?").arg(shown(word), near));
        }
        if (o->takesValue && !inlineValue) {
            if (i + 1 >= args.size())
                return fail(tr("option %1 needs a value").arg(word));
            // The next word is the value whatever it looks like, even -- or another option: -W -3
            // thus gets as far as the range test of -W. Advancing i keeps the loop from reading
            // the word a second time.
            value = args.at(++i);
        } else if (!o->takesValue && inlineValue) {
            return fail(tr("option %1 takes no value").arg(word));
        }
        // One test ahead of the switch covers every option with a value, before any field is set
        // from it.
        if (o->takesValue && !controlIn(value).isNull())
            return fail(tr("the value of %1 holds a control character").arg(word));

        // Giving an option twice is no error: the last value stays, and a flag once set is not
        // cleared. -e and -j leave each other alone, so both may be set afterwards.
        switch (o->opt) {
        case Opt::Config:
            configFile = value;
            // Tells -c with an empty name from no -c at all, which configFile alone could not.
            configNamed = true;
            break;
        case Opt::Host:
            host = value;
            if (host.trimmed().isEmpty())
                return fail(tr("--host needs a host name or address"));
            break;
        case Opt::Port: {
            bool ok = false;
            // With base 10 a leading zero does not mean octal, and 0x50 is refused. Writing the
            // number back as text drops such zeros: 08080 is stored as 8080.
            const uint n = value.toUInt(&ok, 10);
            if (!ok || n == 0 || n > 65535)
                return fail(tr("%1 is not a port (a number in 1–65535)").arg(shown(value)));
            port = QString::number(n);
            break;
        }
        case Opt::Name:
            if (value.isEmpty() || value.contains(u' ') || value.contains(u'>')
                || value.contains(u'.'))
                return fail(tr("%1 is not a node name").arg(shown(value)));
            name = value;
            break;
        case Opt::KeyFile:
            if (value.isEmpty())
                return fail(tr("--key-file needs a file name"));
            keyFile = value;
            break;
        case Opt::Wait: {
            bool ok = false;
            const double s = value.toDouble(&ok);
            if (!ok || !std::isfinite(s) || s <= 0 || s > maxWaitSeconds)
                return fail(tr("%1 is not a number of seconds (more than 0, up to %2)")
                                .arg(shown(value))
                                .arg(maxWaitSeconds));
            // 2.5 gives 2500, while 0.0004 rounds to 0 and is raised to 1, so a wait above zero
            // never becomes none. The upper limit gives 86400000, which fits an int.
            waitMs = qMax(1, int(std::lround(s * 1000)));
            waitGiven = true;
            break;
        }
        case Opt::Count: {
            bool ok = false;
            const int n = value.toInt(&ok, 10);
            // A number too large for int fails the conversion and ends here too. 0 is refused
            // because count keeps it for "no end".
            if (!ok || n < 1)
                return fail(tr("%1 is not a number of changes (1 or more)").arg(shown(value)));
            count = n;
            break;
        }
        case Opt::English:
            english = true;
            break;
        case Opt::Japanese:
            japanese = true;
            break;
        case Opt::Verbose:
            verbose = true;
            break;
        case Opt::Json:
            json = true;
            break;
        case Opt::NoWait:
            noWait = true;
            break;
        case Opt::Any:
            any = true;
            break;
        case Opt::Reconnect:
            reconnect = true;
            break;
        case Opt::Help:
            help = true;
            break;
        case Opt::Version:
            version = true;
            break;
        }
    }
    // Reached only when no option failed. Help and version need no command, so the positional
    // words are left unchecked and takeCommand() does not run.
    if (help || version)
        return true;
    if (positional.isEmpty())
        return fail(tr("no command given (get, set, watch, ask or list)"));
    // Taking the command word out leaves just its arguments. The loop has removed the options by
    // now, so "get --json" and "--json get" come out the same.
    if (!takeCommand(positional.takeFirst()))
        return false;
    arguments = positional;
    return checkArguments();
}

bool CtlOptions::takeCommand(const QString &word)
{
    static const QHash<QString, Command> commands {
        { QStringLiteral("get"), Command::Get },
        { QStringLiteral("set"), Command::Set },
        { QStringLiteral("watch"), Command::Watch },
        { QStringLiteral("ask"), Command::Ask },
        { QStringLiteral("list"), Command::List },
        { QStringLiteral("complete"), Command::Complete },
    };
    // A word that is not in the table gives None, which doubles as the mark for an unknown
    // command.
    command = commands.value(word, Command::None);
    if (command != Command::None)
        return true;
    const QString near = KeySpelling::nearestWord(word, commandNames());
    return fail(near.isEmpty() ? tr("unknown command %1").arg(shown(word))
                               : tr("unknown command %1: did you mean %2?").arg(shown(word), near));
}

bool CtlOptions::checkArguments()
{
    // Runs for every command and ahead of the count, so a control character is reported even in a
    // surplus argument.
    for (const QString &a : std::as_const(arguments)) {
        if (!controlIn(a).isNull())
            return fail(tr("%1 holds a control character: it would put a second line on the "
                           "bus")
                            .arg(shown(a)));
    }
    // The argument at index n is the first one too many: with n = 1 and the arguments a, b, c the
    // message names b. what is used only when arguments are missing, which cannot happen for n =
    // 0, so an empty text will do there.
    const auto wantExactly = [this](qsizetype n, const QString &what) {
        if (arguments.size() < n)
            return fail(tr("missing %1").arg(what));
        if (arguments.size() > n)
            return fail(tr("too many arguments: %1").arg(shown(arguments.at(n))));
        return true;
    };
    switch (command) {
    case Command::Get:
    case Command::Watch:
    case Command::List:
        return wantExactly(0, QString());
    case Command::Set:
        if (!wantExactly(1, tr("the value to set")))
            return false;
        if (arguments.first().trimmed().isEmpty())
            return fail(tr("the value to set is empty"));
        return true;
    case Command::Ask:
        if (arguments.isEmpty())
            return fail(tr("missing the node to ask"));
        if (arguments.size() < 2)
            return fail(tr("missing the command to send to %1").arg(arguments.first()));
        // Just the node and the command word are held to this rule. Arguments after them may
        // contain spaces and >, and have passed only the control character test above.
        for (const QString &word : { arguments.at(0), arguments.at(1) }) {
            if (word.isEmpty() || word.contains(u' ') || word.contains(u'>'))
                return fail(tr("%1 is not a node name or command word").arg(shown(word)));
        }
        return true;
    case Command::Complete:
        if (!wantExactly(1, tr("what to complete (set or ask)")))
            return false;
        // The accepted words come from CompleteCommand, while the message spells them out: a new
        // kind needs its text changed here and above.
        if (!CompleteCommand::kinds().contains(arguments.first()))
            return fail(tr("%1 is not set or ask").arg(shown(arguments.first())));
        return true;
    case Command::None:
        break;
    }
    // parse() does not get here, as takeCommand() has already failed for None. No reason is stored
    // on this path.
    return false;
}

QString CtlOptions::tryHelp() { return tr("Try 'tesvarctl --help'."); }

QString CtlOptions::versionText() { return QStringLiteral("tesvarctl " TESVAR_VERSION); }

QString CtlOptions::usageText()
{
    // Plain English, as tesvar's: it may be asked for before a language is chosen.
    return QStringLiteral(
        R"(Usage: tesvarctl [OPTION ...] get [--json]
       tesvarctl [OPTION ...] set VALUE [-W SECONDS | --no-wait] [--any]
       tesvarctl [OPTION ...] watch [--json] [-C COUNT] [-W SECONDS] [--reconnect]
       tesvarctl [OPTION ...] ask NODE COMMAND [ARGUMENT ...]
       tesvarctl [OPTION ...] list [--json]
       tesvarctl [OPTION ...] complete set|ask
       tesvarctl -h | --help | --version

The selector on the Velm bus from scripts, with tesvar's configuration.

Commands:
  get            print the selector's value
  set VALUE      set the selector to VALUE (a channel's value, or its label where
                 that is unique) and wait until the selector confirms it
  watch          print the value, then every change: time, value and who set it
  ask NODE COMMAND [ARGUMENT ...]
                 send COMMAND to NODE and print its answer
  list           print the configured channels (value, label, column, row),
                 without connecting
  complete set|ask
                 the words the shell's completion offers after set or ask, each
                 ended by a NUL byte, without connecting

Options:
  -c FILE, -config FILE
                 read FILE instead of looking up config.cfg as tesvar does
  --host HOST    the Velm server (instead of VELM_IP)
  --port PORT    its port (instead of VELM_PORT)
  --name NAME    this node's name (else CTL_NAME_ON_VELM, else NAME_ON_VELM
                 with -ctl appended)
  --key-file FILE
                 its key file (else CTL_KEY_ON_VELM, else KEY_ON_VELM)
  -W SECONDS     how long to wait for the answer (default 3); with watch, end
                 after that long without a change
  -C COUNT       watch: end after COUNT changes
  --json         get, watch, list: JSON (one object a line)
  --no-wait      set: end once the line is written
  --any          set: send a value that no channel has
  --reconnect    watch: follow through a drop, as tesvar reconnects
  -e, -j         English or Japanese texts (default: the configuration's lang,
                 else the environment's language)
  -v             print the link's log on standard error
  -h, --help     print this help and exit
  --version      print the version and exit
Options end at "--"; what follows is taken as it is.

Exit status:
  0   done
  1   refused by the selector or the node
  2   no answer in time (or the node is not on the bus)
  3   cannot reach the bus, or the server refused the name or key
  64  usage error
  78  configuration error
  130, 143  stopped by Ctrl+C or a termination request, the link closed
)");
}
