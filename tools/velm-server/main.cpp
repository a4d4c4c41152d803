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
    const VelmServer::Limits defaults;
    const QCommandLineOption maxOutputOption(QStringLiteral("max-output"),
        QStringLiteral("Drop a node once this much output waits for it (default %1).")
            .arg(defaults.maxOutput),
        QStringLiteral("BYTES"), QString::number(defaults.maxOutput));
    const QCommandLineOption handshakeTimeoutOption(QStringLiteral("handshake-timeout"),
        QStringLiteral("Close a connection that sends no key line in time (default %1).")
            .arg(defaults.handshakeTimeoutMs / 1000),
        QStringLiteral("SECONDS"), QString::number(defaults.handshakeTimeoutMs / 1000));
    const QCommandLineOption maxConnectionsOption(QStringLiteral("max-connections"),
        QStringLiteral("Refuse connections beyond this many (default %1).")
            .arg(defaults.maxConnections),
        QStringLiteral("N"), QString::number(defaults.maxConnections));
    const QCommandLineOption keepAliveOption(QStringLiteral("keepalive"),
        QStringLiteral("Probe a node idle this long; one that vanished is dropped after about "
                       "twice this time; 0: never (default %1).")
            .arg(defaults.keepAliveSeconds),
        QStringLiteral("SECONDS"), QString::number(defaults.keepAliveSeconds));
    const QCommandLineOption wrongKeyDelayOption(QStringLiteral("wrong-key-delay"),
        QStringLiteral("Wait this long after a wrong key before hanging up (default %1).")
            .arg(defaults.wrongKeyDelayMs / 1000.0),
        QStringLiteral("SECONDS"), QString::number(defaults.wrongKeyDelayMs / 1000.0));
    const QCommandLineOption maxHandshakesOption(QStringLiteral("max-handshakes-per-address"),
        QStringLiteral("Handshakes in progress allowed from one address (default %1).")
            .arg(defaults.maxHandshakesPerAddress),
        QStringLiteral("N"), QString::number(defaults.maxHandshakesPerAddress));
    parser.addOptions({ addressOption, portOption, keysOption, portFileOption, maxOutputOption,
        handshakeTimeoutOption, maxConnectionsOption, keepAliveOption, wrongKeyDelayOption,
        maxHandshakesOption });
    parser.process(app);

    // A number of at least min, or a message and exit status 2.
    bool valid = true;
    const auto number = [&](const QCommandLineOption &option, double min) {
        bool ok = false;
        const double value = parser.value(option).toDouble(&ok);
        if (!ok || value < min || value > 1e12) {
            std::fprintf(stderr, "velm-server: invalid --%s %s\n",
                qPrintable(option.names().constFirst()), qPrintable(parser.value(option)));
            valid = false;
        }
        return value;
    };
    VelmServer::Limits limits;
    limits.maxOutput = qint64(number(maxOutputOption, 1));
    limits.handshakeTimeoutMs = int(qMin(number(handshakeTimeoutOption, 0.001), 1e6) * 1000);
    limits.maxConnections = int(qMin(number(maxConnectionsOption, 1), 1e6));
    limits.keepAliveSeconds = int(qMin(number(keepAliveOption, 0), 32767.0));
    limits.wrongKeyDelayMs = int(qMin(number(wrongKeyDelayOption, 0), 1e6) * 1000);
    limits.maxHandshakesPerAddress = int(qMin(number(maxHandshakesOption, 1), 1e6));
    if (!valid)
        return 2;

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
    server.setLimits(limits);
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
