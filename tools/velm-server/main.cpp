#include "velmserver.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSaveFile>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velm-server"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Stand-in Velm bus server: key handshake, then routes lines between nodes."));
    parser.addHelpOption();
    const QCommandLineOption addressOption(QStringLiteral("address"),
        QStringLiteral("Address to listen on."), QStringLiteral("A"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption portOption(QStringLiteral("port"),
        QStringLiteral("TCP port; 0 picks a free one."), QStringLiteral("P"),
        QStringLiteral("6057"));
    const QCommandLineOption keysOption(QStringLiteral("keys"),
        QStringLiteral("Directory of NAME.key files."), QStringLiteral("DIR"), QStringLiteral("."));
    const QCommandLineOption portFileOption(QStringLiteral("port-file"),
        QStringLiteral("Write the port number there once listening."), QStringLiteral("FILE"));
    parser.addOptions({ addressOption, portOption, keysOption, portFileOption });
    parser.process(app);

    const QString addressText = parser.value(addressOption);
    QHostAddress address;
    if (addressText == QLatin1String("localhost"))
        address = QHostAddress::LocalHost;
    else if (!address.setAddress(addressText)) {
        std::fprintf(stderr, "velm-server: invalid address %s\n", qPrintable(addressText));
        return 2;
    }
    bool ok = false;
    const uint port = parser.value(portOption).toUInt(&ok);
    if (!ok || port > 65535) {
        std::fprintf(
            stderr, "velm-server: invalid port %s\n", qPrintable(parser.value(portOption)));
        return 2;
    }

    VelmServer server;
    QObject::connect(&server, &VelmServer::logLine, [](const QString &line) {
        std::fprintf(stderr, "velm-server: %s\n", line.toLocal8Bit().constData());
        std::fflush(stderr);
    });
    server.setKeyDir(parser.value(keysOption));
    if (!server.listen(address, quint16(port)))
        return 1;

    if (parser.isSet(portFileOption)) {
        // Written whole or not at all: whoever waits for the file never reads half of it.
        QSaveFile file(parser.value(portFileOption));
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
