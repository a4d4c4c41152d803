// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "stopsignal.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace {

// Brings SIGINT, SIGTERM and SIGHUP into the Qt event loop. The handler stores the number and
// writes a byte to a pipe; a notifier on its other end empties it and emits stop(). This state
// belongs to the process, so only one StopSignal can exist at a time.
volatile std::sig_atomic_t arrived = 0;
int pipeEnds[2] = { -1, -1 };
pthread_t mainThread;

void onSignal(int sig)
{
    // Qt's helper threads do not wait in write(): hand the signal to the one that may.
    if (!pthread_equal(pthread_self(), mainThread)) {
        pthread_kill(mainThread, sig);
        return;
    }
    const int saved = errno;
    arrived = sig;
    const char c = char(sig);
    if (pipeEnds[1] >= 0)
        (void)!::write(pipeEnds[1], &c, 1);
    errno = saved;
}

}

StopSignal::StopSignal(QObject *parent)
    : QObject(parent)
{
    mainThread = pthread_self();
    std::signal(SIGPIPE, SIG_IGN);
    // Non-blocking, so the reading loop ends once the pipe is empty and a full pipe cannot hold up
    // the handler.
    if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0)
        pipeEnds[0] = pipeEnds[1] = -1;
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // Without SA_RESTART a waiting write() returns EINTR, which lets LineOut::write() see
    // requested() and give up.
    action.sa_flags = 0;
    for (const int sig : { SIGINT, SIGTERM, SIGHUP })
        sigaction(sig, &action, nullptr);
    if (pipeEnds[0] < 0)
        return;
    notifier = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] {
        char c = 0;
        while (::read(pipeEnds[0], &c, 1) > 0) { }
        emit stop(int(arrived));
    });
}

StopSignal::~StopSignal()
{
    // The default actions return before the pipe is closed, so no handler writes to a closed
    // descriptor.
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int sig : { SIGINT, SIGTERM, SIGHUP })
        sigaction(sig, &action, nullptr);
    delete notifier;
    for (int &fd : pipeEnds) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

bool StopSignal::requested() { return arrived != 0; }

int StopSignal::number() { return int(arrived); }
