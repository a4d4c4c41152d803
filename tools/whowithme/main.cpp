// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "hosttag.h"
#include "responder.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

// Turns the command-line options into a responder that answers from the event loop. The address,
// port and delay are checked before the socket is bound, and a bad value ends the run with exit
// code 2; a failed bind ends it with 1. Errors go to stderr, while stdout carries the bound
// address and then one line for each answer sent.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("whowithme"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Answers every \"WhoWithMe\" UDP request with a name."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"),
        QStringLiteral("UDP port; 0 picks a free one."), QStringLiteral("P"),
        QStringLiteral("6059"));
    const QCommandLineOption nameOption(QStringLiteral("name"),
        QStringLiteral("Name to answer with (UTF-8)."), QStringLiteral("NAME"), shortHostName());
    const QCommandLineOption addressOption(QStringLiteral("address"),
        QStringLiteral("Address to bind to."), QStringLiteral("A"), QStringLiteral("0.0.0.0"));
    const QCommandLineOption delayOption(QStringLiteral("delay"),
        QStringLiteral("Answer this many milliseconds late."), QStringLiteral("MS"),
        QStringLiteral("0"));
    parser.addOptions({ portOption, nameOption, addressOption, delayOption });
    // Ends the process itself for --help or an unknown option, so the checks below see only a
    // command line that parsed.
    parser.process(app);

    QHostAddress address;
    // Takes only a numeric address: a host name such as localhost is refused here, as no lookup is
    // made.
    if (!address.setAddress(parser.value(addressOption))) {
        std::fprintf(
            stderr, "whowithme: invalid address %s\n", qPrintable(parser.value(addressOption)));
        return 2;
    }
    bool ok = false;
    const uint port = parser.value(portOption).toUInt(&ok);
    // A larger number would wrap in the quint16 cast below: 65536 would become 0 and pick a free
    // port.
    if (!ok || port > 65535) {
        std::fprintf(stderr, "whowithme: invalid port %s\n", qPrintable(parser.value(portOption)));
        return 2;
    }
    const int delay = parser.value(delayOption).toInt(&ok);
    if (!ok || delay < 0) {
        std::fprintf(
            stderr, "whowithme: invalid delay %s\n", qPrintable(parser.value(delayOption)));
        return 2;
    }

    const QByteArray name = parser.value(nameOption).toUtf8();
    Responder responder(name, delay);
    if (!responder.bind(address, quint16(port))) {
        std::fprintf(stderr, "whowithme: cannot bind %s:%u: %s\n", qPrintable(address.toString()),
            port, qPrintable(responder.errorString()));
        return 1;
    }
    // The lambda may hold name by reference because name lives until main returns, after exec().
    QObject::connect(
        &responder, &Responder::answered, [&name](const QHostAddress &sender, quint16 senderPort) {
            std::printf("answered %s:%u with \"%s\"\n", qPrintable(sender.toString()), senderPort,
                name.constData());
            // Stdout into a pipe is buffered in blocks, so without the flush a reader would see
            // the line late.
            std::fflush(stdout);
        });
    // The first line tells a waiting caller the port actually bound.
    std::printf("listening on %s:%u\n", qPrintable(address.toString()), responder.localPort());
    std::fflush(stdout);
    return app.exec();
}
