// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "cfg.h"
#include "selectornode.h"
#include "tlssettings.h"

#include "displaytext.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QSocketNotifier>
#include <QThread>

#include <cstdio>
#include <unistd.h>

namespace {

// Report lines carry what peers sent: shown with their controls visible, so a line cannot
// drive the terminal.
void print(const QString &line)
{
    // The temporary byte array lives until fprintf returns, so the pointer into it stays valid.
    std::fprintf(stdout, "%s\n", displayText(line, 4096).toLocal8Bit().constData());
    // Output to a pipe is buffered in blocks; without the flush a reader would get the lines late.
    std::fflush(stdout);
}

// The server may still be starting: wait a little for it to write its port.
int portFromFile(const QString &path)
{
    // Ten seconds in steps of 50 ms gives at most about 200 tries. The wait blocks the thread,
    // which is fine only because main() calls this before the event loop starts.
    const QDeadlineTimer deadline(10000);
    do {
        // Opened anew on each turn, since the file may be missing at first and appear later.
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            bool ok = false;
            const uint port = file.readLine().trimmed().toUInt(&ok);
            // An empty file, text that is no number, 0 and 65536 all count as not written yet and
            // lead to another try.
            if (ok && port > 0 && port <= 65535)
                return int(port);
        }
        QThread::msleep(50);
    } while (!deadline.hasExpired());
    return -1;
}

}

// Settles the port, sets up the node, then hands control to the event loop. Exit status 2 means a
// bad option or an unreadable file; after that, 0 or 1 tells whether the node had been ready
// before it closed.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("selector"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Selector node: holds a channel name, answers GetValue, takes SetValue, and sends "
        "every name typed on standard input to the nodes that asked for it."));
    parser.addHelpOption();
    const QCommandLineOption hostOption(QStringLiteral("host"), QStringLiteral("Velm server host."),
        QStringLiteral("HOST"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Velm server port."),
        QStringLiteral("PORT"), QStringLiteral("6057"));
    const QCommandLineOption portFileOption(QStringLiteral("port-file"),
        QStringLiteral("Read the port from this file (written by velm-server --port-file)."),
        QStringLiteral("FILE"));
    const QCommandLineOption nameOption(QStringLiteral("name"), QStringLiteral("Node name."),
        QStringLiteral("NAME"), QStringLiteral("chSelector"));
    const QCommandLineOption keyOption(QStringLiteral("key"), QStringLiteral("Key file."),
        QStringLiteral("FILE"), QStringLiteral("chSelector.key"));
    const QCommandLineOption valueOption(QStringLiteral("value"),
        QStringLiteral("First channel name."), QStringLiteral("NAME"), QStringLiteral("ch1"));
    const QCommandLineOption refuseOption(QStringLiteral("refuse"),
        QStringLiteral("Refuse SetValue NAME (Er: NAME is not available); repeatable."),
        QStringLiteral("NAME"));
    const QCommandLineOption unansweredOption(QStringLiteral("no-answer"),
        QStringLiteral("Leave SetValue NAME unanswered and the value as it is; repeatable."),
        QStringLiteral("NAME"));
    const QCommandLineOption reconnectOption(QStringLiteral("reconnect"),
        QStringLiteral("Seconds before connecting again after a drop, doubling up to 60; 0: exit "
                       "instead (default 1)."),
        QStringLiteral("SECONDS"), QStringLiteral("1"));
    const QCommandLineOption configOption(QStringLiteral("config"),
        QStringLiteral("Take TLS from the VELM_TLS keys of this configuration file, as tesvar "
                       "does (VELM_TLS 1, VELM_TLS_CA, VELM_TLS_CERT, VELM_TLS_KEY, "
                       "VELM_TLS_NAME, VELM_TLS_PIN)."),
        QStringLiteral("FILE"));
    const QCommandLineOption askersOption(QStringLiteral("askers"),
        QStringLiteral("Keep the nodes told in FILE, and tell them the value when back after a "
                       "restart (default NAME.askers in the working directory; empty: keep none)."),
        QStringLiteral("FILE"));
    // An option with a default returns it from value() even when absent from the command line;
    // only isSet() tells the two cases apart, and the port and askers choices below depend on
    // that.
    parser.addOptions({ hostOption, portOption, portFileOption, nameOption, keyOption, valueOption,
        refuseOption, unansweredOption, reconnectOption, configOption, askersOption });
    // Ends the process itself on --help or an unknown option, so the code below sees only parsed
    // arguments.
    parser.process(app);

    int port = -1;
    // A port file wins: when both options are given, --port is not even looked at.
    if (parser.isSet(portFileOption)) {
        port = portFromFile(parser.value(portFileOption));
        if (port < 0) {
            std::fprintf(
                stderr, "selector: no port in %s\n", qPrintable(parser.value(portFileOption)));
            return 2;
        }
    } else {
        bool ok = false;
        const uint number = parser.value(portOption).toUInt(&ok);
        if (!ok || number > 65535) {
            std::fprintf(
                stderr, "selector: invalid port %s\n", qPrintable(parser.value(portOption)));
            return 2;
        }
        port = int(number);
    }

    bool reconnectOk = false;
    const uint reconnect = parser.value(reconnectOption).toUInt(&reconnectOk);
    // toUInt() already fails on text such as "-1" or "abc", so only the upper bound is left to
    // test. 0 passes, as the option allows it.
    if (!reconnectOk || reconnect > 60) {
        std::fprintf(stderr, "selector: invalid --reconnect %s\n",
            qPrintable(parser.value(reconnectOption)));
        return 2;
    }

    SelectorNode node;
    node.setReconnectDelay(int(reconnect));
    node.setName(parser.value(nameOption));
    node.setKeyFile(parser.value(keyOption));
    node.setValue(parser.value(valueOption));
    // values() returns every occurrence, so "--refuse ch2 --refuse ch3" gives both names.
    node.setRefused(parser.values(refuseOption));
    node.setUnanswered(parser.values(unansweredOption));
    // Connected ahead of the remaining setup, so reports made from here on are printed.
    QObject::connect(&node, &SelectorNode::report, &print);
    // With the default name this is "chSelector.askers". Testing isSet() rather than for an empty
    // string lets an explicit empty FILE reach the node instead of being replaced by the default.
    node.setAskersFile(parser.isSet(askersOption)
            ? parser.value(askersOption)
            : parser.value(nameOption) + QStringLiteral(".askers"));
    // Set once and never cleared, so a node that was ready and closes later still exits with 0.
    // The lambdas hold a reference to it, which is valid because main() does not return before the
    // event loop ends.
    bool wasReady = false;
    QObject::connect(&node, &SelectorNode::ready, &app, [&wasReady] { wasReady = true; });
    QObject::connect(&node, &SelectorNode::closed, &app,
        [&wasReady] { QCoreApplication::exit(wasReady ? 0 : 1); });

    // One channel name per line on standard input.
    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &node, [&] {
        char buffer[4096];
        // A single read per activation: the notifier has said there is input, so this does not
        // wait, and anything beyond 4096 bytes raises the notifier again.
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        // 0 is end of input, a negative value an error. A descriptor at its end stays readable, so
        // the notifier must be turned off or it would fire without pause. The node itself keeps
        // running.
        if (n <= 0) {
            input.setEnabled(false);
            print(QStringLiteral("standard input closed"));
            return;
        }
        pending.append(buffer, n);
        qsizetype end;
        // Reads do not follow line ends: "ch2\nch3\nch" delivers ch2 and ch3 and keeps "ch" for
        // the next read. Decoding only whole lines also keeps a multibyte character split between
        // two reads intact.
        while ((end = pending.indexOf('\n')) >= 0) {
            // Trimming also removes the carriage return of a "\r\n" line end.
            const QString value = QString::fromLocal8Bit(pending.left(end)).trimmed();
            pending.remove(0, end + 1);
            if (!value.isEmpty())
                node.takeValue(value);
        }
        // After the loop only an unfinished line is left; past 1 MiB it is dropped, so input
        // without line ends cannot grow the buffer without limit.
        if (pending.size() > (1 << 20))
            pending.clear();
    });

    if (parser.isSet(configOption)) {
        // A separate settings object, needed only until the TLS values have been taken from it.
        // Without --config, setTls() is not called at all.
        Cfg settings;
        if (!settings.readFile(parser.value(configOption))) {
            std::fprintf(
                stderr, "selector: cannot read %s\n", qPrintable(parser.value(configOption)));
            return 2;
        }
        node.setTls(TlsSettings::fromConfig(settings));
    }
    // Comes after all the setters, so the connection starts with the name, key and TLS settings in
    // place. The cast loses nothing, as both ways of getting the port cap it at 65535.
    node.connectToServer(parser.value(hostOption), quint16(port));
    return app.exec();
}
