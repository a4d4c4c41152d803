// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "askcommand.h"
#include "cfg.h"
#include "completecommand.h"
#include "configlookup.h"
#include "ctlconfig.h"
#include "ctloptions.h"
#include "displaytext.h"
#include "filereason.h"
#include "getcommand.h"
#include "lineout.h"
#include "listcommand.h"
#include "setcommand.h"
#include "stopsignal.h"
#include "tlssettings.h"
#include "watchcommand.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QLoggingCategory>
#include <QTranslator>

#include <memory>

namespace {

// Runs tesvarctl from its arguments to its exit status. main() parses the options, answers help,
// version and usage errors without any configuration, then opens and settles the configuration;
// complete and list end there. For the other commands commandFor() makes an object whose finished
// signal ends the event loop and whose stop comes from StopSignal. chooseLanguage() may be called
// more than once, before and after the configuration is known: it installs or removes the
// translators only when the wanted language differs from the installed one.
void chooseLanguage(QCoreApplication &app, QTranslator &translator, bool japanese)
{
    static bool installed = false;
    // Qt's own texts (a socket's "Connection refused") in Japanese too, where Qt has them.
    static QTranslator qtTranslator;
    // Separate from installed, because Qt's own translation may be missing while tesvar's was
    // loaded; only what was installed is removed later.
    static bool qtInstalled = false;
    if (japanese && !installed && loadTranslation(translator)) {
        installed = app.installTranslator(&translator);
        if (qtTranslator.load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"),
                QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            qtInstalled = app.installTranslator(&qtTranslator);
    } else if (!japanese && installed) {
        // removeTranslator() returns true on success, so the flag is cleared only when the
        // translator is really out.
        installed = !QCoreApplication::removeTranslator(&translator);
        if (qtInstalled)
            qtInstalled = !QCoreApplication::removeTranslator(&qtTranslator);
    }
}

// The caller owns the result. It is null for list, complete and None, so main() has to be done
// with those before it uses the pointer.
std::unique_ptr<CtlCommand> commandFor(const CtlConfig &config, const CtlOptions &o)
{
    switch (o.command) {
    case CtlOptions::Command::Get:
        return std::make_unique<GetCommand>(config, o);
    case CtlOptions::Command::Set:
        return std::make_unique<SetCommand>(config, o);
    case CtlOptions::Command::Watch:
        return std::make_unique<WatchCommand>(config, o);
    case CtlOptions::Command::Ask:
        return std::make_unique<AskCommand>(config, o);
    case CtlOptions::Command::List:
    case CtlOptions::Command::Complete:
    case CtlOptions::Command::None:
        break;
    }
    return nullptr;
}

}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // The window's identity: the same configuration directory.
    setConfigIdentity();
    LineOut out(1);
    LineOut err(2);

    CtlOptions options;
    // The result is only kept for now: bad UTF-8, help and version are dealt with before a usage
    // error.
    const bool parsed = options.parse(QCoreApplication::arguments().mid(1));
    QTranslator translator;
    // Tests the raw argv, as the list from Qt is already decoded. Coming first, it makes bad bytes
    // a usage error even next to --help.
    if (const int bad = CtlOptions::notUtf8(argc, argv)) {
        chooseLanguage(app, translator, CtlConfig::wantJapanese(nullptr, options));
        err.write(QStringLiteral("tesvarctl: ") + CtlOptions::notUtf8Text(bad));
        err.write(CtlOptions::tryHelp());
        return exitCode(ExitStatus::Usage);
    }
    // Tested before parsed, so "--help --bogus" still prints the help: the flag was set before the
    // parse stopped. "--bogus --help" stops at the first word and is a usage error.
    if (options.help) {
        // The text ends in a line feed and write() adds one, so one is cut off.
        out.write(CtlOptions::usageText().chopped(1));
        return exitCode(ExitStatus::Done);
    }
    if (options.version) {
        out.write(CtlOptions::versionText());
        return exitCode(ExitStatus::Done);
    }
    if (!parsed) {
        chooseLanguage(app, translator, CtlConfig::wantJapanese(nullptr, options));
        // Once more, for the reason in the chosen language.
        options = CtlOptions();
        options.parse(QCoreApplication::arguments().mid(1));
        err.write(QStringLiteral("tesvarctl: ") + displayTextWhole(options.error()));
        err.write(CtlOptions::tryHelp());
        return exitCode(ExitStatus::Usage);
    }

    // The diagnostics are tesvarctl's own lines; -v shows the engine's too.
    if (options.verbose)
        qSetMessagePattern(QStringLiteral("%{message}"));
    else
        QLoggingCategory::setFilterRules(QStringLiteral("tesvar.*.debug=false"));

    const bool withLink = options.command != CtlOptions::Command::List
        && options.command != CtlOptions::Command::Complete;
    CtlConfig config;
    // Should the host-tag probe run, its wait is spent loading what a TLS link needs.
    if (withLink)
        cfg.who.whileWaiting = [] { TlsSettings::warmUp(cfg); };
    // The order matters: open() comes first because the language may depend on cfg, and settle()
    // after the language is chosen, so that texts it makes are in that language.
    config.open(cfg, options);
    chooseLanguage(app, translator, CtlConfig::wantJapanese(&cfg, options));
    const bool settled = config.settle(cfg, options, withLink);
    // Written before settled is looked at, so the notes appear ahead of a configuration error too.
    for (const QString &note : config.notes())
        err.write(QStringLiteral("tesvarctl: ") + displayTextWhole(note));
    if (!settled) {
        err.write(QStringLiteral("tesvarctl: ") + displayTextWhole(config.error()));
        return exitCode(ExitStatus::ConfigError);
    }
    // first() relies on checkArguments(), which let complete through only with exactly one
    // argument.
    if (options.command == CtlOptions::Command::Complete)
        return exitCode(CompleteCommand::run(config, options.arguments.first(), out));
    if (!withLink)
        return exitCode(ListCommand::run(config, options.json, out));

    // Declared before command and so destroyed after it: the signal handlers stay in place for the
    // command's whole life.
    StopSignal stop;
    const std::unique_ptr<CtlCommand> command = commandFor(config, options);
    // Any status but Done ends the program here, before the files are checked and start() is
    // called.
    const ExitStatus prepared = command->prepare();
    if (prepared != ExitStatus::Done)
        return exitCode(prepared);
    if (!config.checkFiles()) {
        err.write(QStringLiteral("tesvarctl: ") + displayTextWhole(config.error()));
        return exitCode(ExitStatus::ConfigError);
    }
    // Such a key still works: a warning, not a refusal.
    const QString exposed = FileReason::exposedKeyWarning(config.keyFile);
    if (!exposed.isEmpty())
        err.write(QStringLiteral("tesvarctl: ") + exposed);
    // The value that finished carries is what exec() returns below, and so the exit status of the
    // process.
    QObject::connect(command.get(), &CtlCommand::finished, &app, &QCoreApplication::exit);
    QObject::connect(&stop, &StopSignal::stop, command.get(), &CtlCommand::stopBySignal);
    command->start();
    return app.exec();
}
