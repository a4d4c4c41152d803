// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

// A start that blocks: the program's signal handling set up as main() sets it up, then an
// open() of a FIFO no one writes, which blocks until a signal ends the program.
#include "signalcloser.h"

#include <QCoreApplication>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    SignalCloser closer;
    if (!closer.isActive())
        return 3;
    std::puts("blocking");
    std::fflush(stdout);
    const int fd = ::open(argv[1], O_RDONLY | O_CLOEXEC);
    if (fd >= 0)
        ::close(fd);
    return 4;
}
