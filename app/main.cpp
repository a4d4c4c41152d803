// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "applog.h"
#include "body.h"
#include "cfg.h"
#include "configcheck.h"
#include "filereason.h"
#include "languagefonts.h"
#include "settingskeeper.h"
#include "signalcloser.h"
#include "startup.h"
#include "tlssettings.h"

#include <QApplication>
#include <QDebug>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTranslator>

#include <cstdio>

int main(int argc, char *argv[])
{
    // Answered before the application object, the configuration and its probe: a terminal
    // without a display gets its answer too.
    switch (earlyRequest(argc, argv)) {
    case EarlyRequest::Help:
        std::fputs(usageText().toLocal8Bit().constData(), stdout);
        return 0;
    case EarlyRequest::Version:
        std::printf("%s\n", versionText().toLocal8Bit().constData());
        return 0;
    case EarlyRequest::Check: {
        setApplicationIdentity();
        // The report tells what the configuration's debug lines would.
        QLoggingCategory::setFilterRules(QStringLiteral("tesvar.*.debug=false"));
        QCoreApplication app(argc, argv);
        QString report;
        const int status = ConfigCheck::run(cfg, argc, argv, &report);
        std::fputs(report.toLocal8Bit().constData(), stdout);
        return status;
    }
    case EarlyRequest::None:
        break;
    }

    setApplicationIdentity();
    // Debug lines are printed as they are written, without their category; QT_MESSAGE_PATTERN
    // still wins over this.
    qSetMessagePattern(QStringLiteral("%{message}"));

    // Declared in this order so that they are destroyed after the window, translator last
    // but one and the application object last.
    QApplication app(argc, argv);
    // A logout's SIGTERM or SIGHUP ends a start that blocks; once the loop runs it closes the
    // window rather than ending the program where it stands.
    SignalCloser closer;
    QApplication::setWindowIcon(applicationIcon());
    QTranslator translator;
    QTranslator qtTranslator;

    cfg.parseArgs(argc, argv);
    // The probe waits for a reply with nothing else to do; the main file has been read by then.
    cfg.who.whileWaiting = [] { TlsSettings::warmUp(cfg); };
    const QString file = lookUpConfigFile(cfg);
    const bool read = cfg.open(file);
    if (!read)
        qCDebug(lcApp) << "Can't open config file" << file;
    // The window names this when there are no channels to show.
    const bool chosen = chooseConfigFile(cfg) != QLatin1String("config.cfg");
    const QString programPath = argc > 0 ? QString::fromUtf8(argv[0]) : QString();
    QString fontNote;
    const bool japanese = LanguageFonts::keepJapanese(
        wantTranslation(cfg, programPath), cfg.keys.contains(QStringLiteral("-j")), &fontNote);
    if (japanese && loadTranslation(translator)) {
        app.installTranslator(&translator);
        LanguageFonts::useJapaneseFont();
        if (LanguageFonts::loadQtCatalogue(qtTranslator))
            app.installTranslator(&qtTranslator);
    }
    WindowSettings settings = WindowSettings::fromConfig(cfg);
    settings.configFile = QFileInfo(file).absoluteFilePath();
    settings.configRead = read;
    settings.configPlaces
        = chosen ? QStringList { QFileInfo(file).absoluteFilePath() } : configPlaces();
    settings.configReason = configFileReason(cfg);
    if (!fontNote.isEmpty())
        settings.startNotes.append(fontNote);
    // Told in the language chosen: a key that others can read still works, so it is a note.
    const QString keyNote = FileReason::exposedKeyWarning(
        cfg.value(QStringLiteral("KEY_ON_VELM"), QStringLiteral("tesvar.key")));
    if (!keyNote.isEmpty())
        settings.startNotes.append(keyNote);
    settings.settingsFile = SettingsKeeper::defaultFileName();

    Body *body = new Body(settings);
    QObject::connect(body, SIGNAL(finishing()), &app, SLOT(closeAllWindows()));
    // As Ctrl+Q: the window's close saves what it remembers; the quit covers a window that
    // was never mapped.
    QObject::connect(&closer, &SignalCloser::arrived, body, [body](int signalNumber) {
        qCDebug(lcApp).noquote() << "Closing on" << SignalCloser::nameOf(signalNumber);
        body->close();
        QCoreApplication::quit();
    });
    body->show();
    // A signal before the loop turns ends the program; after, it closes the window.
    QMetaObject::invokeMethod(&closer, &SignalCloser::startDone, Qt::QueuedConnection);

    const int rc = app.exec();
    delete body;
    return rc;
}
