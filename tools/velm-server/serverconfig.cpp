// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "serverconfig.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

// Turns the command line into the fields that main() hands to the server, the log writer and the
// TLS setup. Options are declared with their defaults, the parser runs, and then the values are
// converted: numbers first, through one shared lambda, then address, port and the TLS file names.
// Fields are assigned along the way, so after a nonzero return some already hold new values;
// main() leaves with that status without using them.
int ServerConfig::parse(const QCoreApplication &app)
{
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
    // A fresh ServerLimits supplies both the help text and the default value of each limit option,
    // so a default changed in serverlimits.h reaches both. The limits member's own initial values
    // don't survive: each field is overwritten below.
    const ServerLimits defaults;
    const QCommandLineOption maxOutputOption(QStringLiteral("max-output"),
        QStringLiteral("Stop reading the nodes writing to a node while this much output waits "
                       "for it (default %1).")
            .arg(defaults.maxOutput),
        QStringLiteral("BYTES"), QString::number(defaults.maxOutput));
    // Whole-number division: 10000 ms is offered as "10", but a default of 1500 ms would turn into
    // "1" and come back as 1000 ms. Keep this default a multiple of 1000, or divide by 1000.0 as
    // the wrong-key delay does.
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
        QStringLiteral("Hang up this long after a key line that is refused, whatever the reason "
                       "(default %1).")
            .arg(defaults.wrongKeyDelayMs / 1000.0),
        QStringLiteral("SECONDS"), QString::number(defaults.wrongKeyDelayMs / 1000.0));
    const QCommandLineOption maxHandshakesOption(QStringLiteral("max-handshakes-per-address"),
        QStringLiteral("Handshakes in progress allowed from one address (default %1).")
            .arg(defaults.maxHandshakesPerAddress),
        QStringLiteral("N"), QString::number(defaults.maxHandshakesPerAddress));
    const QCommandLineOption stallTimeoutOption(QStringLiteral("stall-timeout"),
        QStringLiteral("Drop a node with more than --max-output waiting that takes nothing for "
                       "this long (default %1).")
            .arg(defaults.stallTimeoutMs / 1000.0),
        QStringLiteral("SECONDS"), QString::number(defaults.stallTimeoutMs / 1000.0));
    const QCommandLineOption maxAllHandshakesOption(QStringLiteral("max-handshakes"),
        QStringLiteral("Handshakes in progress from all addresses; beyond, the oldest is closed "
                       "(default %1).")
            .arg(defaults.maxHandshakes),
        QStringLiteral("N"), QString::number(defaults.maxHandshakes));
    const QCommandLineOption maxKeysPerAddressOption(QStringLiteral("max-keys-per-address"),
        QStringLiteral("Key lines judged a second from one address; further ones wait "
                       "(default %1).")
            .arg(defaults.maxKeysPerAddressPerSecond),
        QStringLiteral("N"), QString::number(defaults.maxKeysPerAddressPerSecond));
    const QCommandLineOption maxWrongKeysOption(QStringLiteral("max-wrong-keys"),
        QStringLiteral("Key lines refused a second, from all addresses; further ones wait "
                       "(default %1).")
            .arg(defaults.maxWrongKeysPerSecond),
        QStringLiteral("N"), QString::number(defaults.maxWrongKeysPerSecond));
    const QCommandLineOption logLinesOption(
        QStringLiteral("log-lines"), QStringLiteral("Log every routed line."));
    const QCommandLineOption logRateOption(QStringLiteral("log-rate"),
        QStringLiteral("Log lines of one kind a second; the rest are counted (default %1).")
            .arg(defaults.logRate),
        QStringLiteral("N"), QString::number(defaults.logRate));
    // Repeats the initial value of logBuffer in serverconfig.h. This is the one that takes effect,
    // as parse() always overwrites the field.
    const qint64 defaultLogBuffer = 1 << 20;
    const QCommandLineOption logBufferOption(QStringLiteral("log-buffer"),
        QStringLiteral("Log output that may wait for a slow standard error; beyond, lines are "
                       "dropped and counted (default %1).")
            .arg(defaultLogBuffer),
        QStringLiteral("BYTES"), QString::number(defaultLogBuffer));
    const QCommandLineOption keyCacheOption(QStringLiteral("key-cache"),
        QStringLiteral("Bytes of key files kept in memory (default %1).")
            .arg(defaults.keyCacheBytes),
        QStringLiteral("BYTES"), QString::number(defaults.keyCacheBytes));
    const QCommandLineOption tlsCertOption(QStringLiteral("tls-cert"),
        QStringLiteral("Speak TLS only, with this PEM certificate (chain) file."),
        QStringLiteral("FILE"));
    const QCommandLineOption tlsKeyOption(QStringLiteral("tls-key"),
        QStringLiteral("The certificate's unencrypted PEM private key (mode 0600)."),
        QStringLiteral("FILE"));
    const QCommandLineOption tlsCaOption(QStringLiteral("tls-ca"),
        QStringLiteral("Demand a client certificate signed by an authority in this PEM file."),
        QStringLiteral("FILE"));
    parser.addOptions({ tlsCertOption, tlsKeyOption, tlsCaOption });
    parser.addOptions({ addressOption, portOption, keysOption, portFileOption, maxOutputOption,
        stallTimeoutOption, handshakeTimeoutOption, maxConnectionsOption, keepAliveOption,
        wrongKeyDelayOption, maxHandshakesOption, maxAllHandshakesOption, maxWrongKeysOption,
        maxKeysPerAddressOption, logLinesOption, logRateOption, logBufferOption, keyCacheOption });
    // Ends the program itself on --help or an unknown option, so options must be added before this
    // call. From here on, value() gives the default of an option that was not typed, so defaults
    // pass through the same checks as typed values.
    parser.process(app);

    // A number of at least min, or a message and exit status 2.
    bool valid = true;
    // A bad value clears the shared flag but doesn't stop the parsing, so one run can report
    // several wrong options. The value is returned even then; it must not be used until the flag
    // has been tested.
    const auto number = [&](const QCommandLineOption &option, double min) {
        bool ok = false;
        const double value = parser.value(option).toDouble(&ok);
        // The upper bound lies far below 2^53, so whole byte counts up to it pass through a double
        // exactly.
        if (!ok || value < min || value > 1e12) {
            std::fprintf(stderr, "velm-server: invalid --%s %s\n",
                qPrintable(option.names().constFirst()), qPrintable(parser.value(option)));
            valid = false;
        }
        return value;
    };
    limits.maxOutput = qint64(number(maxOutputOption, 1));
    // Capped before multiplying: 1e6 seconds become 1e9 ms, which still fits an int. A larger
    // value such as 2000000 is lowered to the cap without a message, while 0 is refused because
    // the least is 0.001, one millisecond.
    limits.handshakeTimeoutMs = int(qMin(number(handshakeTimeoutOption, 0.001), 1e6) * 1000);
    // The cast drops fractions, so 2.7 means 2. The least is 1 because with 0 admit() would find
    // the server full for every newcomer.
    limits.maxConnections = int(qMin(number(maxConnectionsOption, 1), 1e6));
    // Zero is allowed here, as it means no keep-alive; a fraction below 1 is cut to 0 and means
    // the same.
    limits.keepAliveSeconds = int(qMin(number(keepAliveOption, 0), 32767.0));
    // With 0, refuse() still closes through a timer, on a later turn of the event loop; 0.25 gives
    // 250 ms.
    limits.wrongKeyDelayMs = int(qMin(number(wrongKeyDelayOption, 0), 1e6) * 1000);
    limits.maxHandshakesPerAddress = int(qMin(number(maxHandshakesOption, 1), 1e6));
    limits.stallTimeoutMs = int(qMin(number(stallTimeoutOption, 0.001), 1e6) * 1000);
    limits.maxHandshakes = int(qMin(number(maxAllHandshakesOption, 1), 1e6));
    // At least 1, for this limit and the next: once a limit is reached, checkWaitingKeys() reads
    // the first entry of its list of recent times, and with a limit of 0 that list could be empty.
    limits.maxWrongKeysPerSecond = int(qMin(number(maxWrongKeysOption, 1), 1e6));
    limits.maxKeysPerAddressPerSecond = int(qMin(number(maxKeysPerAddressOption, 1), 1e6));
    limits.logRate = int(qMin(number(logRateOption, 1), 1e6));
    limits.logLines = parser.isSet(logLinesOption);
    limits.keyCacheBytes = qint64(number(keyCacheOption, 0));
    logBuffer = qint64(number(logBufferOption, 1024));
    // Tested only after the last number, so that each one has been looked at. The address, port
    // and TLS checks below stop at the first error instead.
    if (!valid)
        return 2;

    const QString addressText = parser.value(addressOption);
    // setAddress() takes only numeric addresses and looks up no names, so this one spelling is
    // handled apart and means IPv4 loopback.
    if (addressText == QLatin1String("localhost"))
        address = QHostAddress::LocalHost;
    else if (!address.setAddress(addressText)) {
        std::fprintf(stderr, "velm-server: invalid address %s\n", qPrintable(addressText));
        return 2;
    }
    bool ok = false;
    // Not read through the lambda, so "80.5" and "6e3" are refused rather than converted. The
    // bound must come before the cast to quint16: 65536 would wrap to 0, which asks for a free
    // port.
    const uint portNumber = parser.value(portOption).toUInt(&ok);
    if (!ok || portNumber > 65535) {
        std::fprintf(
            stderr, "velm-server: invalid port %s\n", qPrintable(parser.value(portOption)));
        return 2;
    }
    port = quint16(portNumber);
    // Kept as typed: checkKey() makes it absolute for each key line, so a relative directory
    // follows the working directory of the process.
    keyDir = parser.value(keysOption);
    portFile = parser.value(portFileOption);
    tlsCert = parser.value(tlsCertOption);
    tlsKey = parser.value(tlsKeyOption);
    tlsCa = parser.value(tlsCaOption);
    // The first test catches a certificate without a key or a key without a certificate; the
    // second catches a CA given alone, where both others are empty and so look equal. With all
    // three empty it passes, and main() stays with plain TCP. The files themselves are not opened
    // until main() loads them.
    if (tlsCert.isEmpty() != tlsKey.isEmpty() || (!tlsCa.isEmpty() && tlsCert.isEmpty())) {
        std::fprintf(
            stderr, "velm-server: --tls-cert and --tls-key go together (--tls-ca with them)\n");
        return 2;
    }
    return 0;
}
