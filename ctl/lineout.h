// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QString>

// Lines for standard output or error, each written whole at once with a plain write(), so a
// reader sees every line as soon as it is made. A blocking write is the back-pressure: while
// nobody reads the pipe, the program waits here and reads nothing more from the bus. A reader
// that has gone (EPIPE) ends the writing quietly; a stop signal ends a write that waits.
class LineOut
{
public:
    explicit LineOut(int fd)
        : fd(fd)
    {
    }

    // False once the reader has gone or a stop was asked for; nothing more is written then.
    // line and end (a line feed, or a NUL byte for words taken as they are).
    bool write(const QString &line, char end = '\n');
    bool closed() const { return gone; }

private:
    int fd;
    bool gone = false;
};
