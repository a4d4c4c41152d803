// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "logwriter.h"
#include "serverconfig.h"
#include "serverlog.h"
#include "servertls.h"
#include "velmserver.h"

#include <QCoreApplication>
#include <QSaveFile>
#include <QScopeGuard>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velm-server"));

    ServerConfig config;
    if (const int status = config.parse(app))
        return status;

    VelmServer server;
    // Through the category, so QT_LOGGING_RULES can silence it, and then never blocking: a
    // standard error that nobody reads must not stop the bus.
    static LogWriter *log = nullptr;
    LogWriter writer(2);
    writer.setMaxBuffer(config.logBuffer);
    log = &writer;
    // Before the writer goes, whatever path leaves main.
    const auto restore = qScopeGuard([] {
        qInstallMessageHandler(nullptr);
        log = nullptr;
    });
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &message) {
        if (log)
            log->writeLine(message.toLocal8Bit());
    });
    QObject::connect(&server, &VelmServer::logLine, &writer,
        [](const QString &line) { qCDebug(lcServer, "velm-server: %s", qUtf8Printable(line)); });
    if (!config.tlsCert.isEmpty()) {
        // A TLS port that cannot speak TLS does not start: it never turns plain.
        ServerTls tls;
        QString why;
        if (!tls.load(config.tlsCert, config.tlsKey, config.tlsCa, &why)) {
            std::fprintf(stderr, "velm-server: TLS: %s\n", qPrintable(why));
            return 2;
        }
        server.setTls(tls);
    }
    server.setKeyDir(config.keyDir);
    server.setLimits(config.limits);
    if (!server.listen(config.address, config.port))
        return 1;

    if (!config.portFile.isEmpty()) {
        // Written whole or not at all: whoever waits for the file never reads half of it.
        QSaveFile file(config.portFile);
        if (file.open(QIODevice::WriteOnly | QIODevice::Text))
            file.write(QByteArray::number(server.serverPort()) + '\n');
        if (!file.commit()) {
            std::fprintf(
                stderr, "velm-server: cannot write port file %s\n", qPrintable(file.fileName()));
            return 1;
        }
    }

    return app.exec();
}
