// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "signalcloser.h"

#include <QSocketNotifier>
#include <QString>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {
// Read and written from the handler: plain descriptors only.
int pipeEnds[2] = { -1, -1 };
volatile sig_atomic_t started = 0;
constexpr int caught[] = { SIGTERM, SIGHUP };

extern "C" void onSignal(int signalNumber)
{
    if (!started) {
        // Nothing to save yet, and no loop to see the pipe.
        ::signal(signalNumber, SIG_DFL);
        ::raise(signalNumber);
        return;
    }
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // A full pipe already holds a signal the loop will see.
    [[maybe_unused]] const ssize_t n = ::write(pipeEnds[1], &byte, 1);
    errno = saved;
}

void setAction(int signalNumber, void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(signalNumber, &action, nullptr);
}

void closePipe()
{
    for (int &end : pipeEnds) {
        if (end >= 0)
            ::close(end);
        end = -1;
    }
}
}

SignalCloser::SignalCloser(QObject *parent)
    : QObject(parent)
{
    if (pipeEnds[0] >= 0 || ::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    notifier = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &SignalCloser::readPipe);
    for (int s : caught)
        setAction(s, onSignal);
}

SignalCloser::~SignalCloser()
{
    if (!notifier)
        return;
    for (int s : caught)
        setAction(s, SIG_DFL);
    closePipe();
}

void SignalCloser::startDone() { started = 1; }

QString SignalCloser::nameOf(int signalNumber)
{
    switch (signalNumber) {
    case SIGTERM:
        return QStringLiteral("SIGTERM");
    case SIGHUP:
        return QStringLiteral("SIGHUP");
    default:
        return QStringLiteral("signal %1").arg(signalNumber);
    }
}

void SignalCloser::readPipe()
{
    unsigned char byte = 0;
    if (::read(pipeEnds[0], &byte, 1) != 1)
        return;
    // Whatever else is in the pipe asks for the same.
    unsigned char rest[16];
    while (::read(pipeEnds[0], rest, sizeof rest) > 0) { }
    for (int s : caught)
        setAction(s, SIG_DFL);
    emit arrived(byte);
}
