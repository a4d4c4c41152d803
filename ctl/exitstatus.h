// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

// What tesvarctl's exit status tells a script; these numbers are its interface.
enum class ExitStatus : int {
    Done = 0,
    Refused = 1, // the selector or the node said no
    NoAnswer = 2, // nothing in time, or the node is not on the bus
    Unreachable = 3, // no connection, or the server did not take the name and key
    Usage = 64,
    ConfigError = 78,
    // Ctrl+C or a termination request, after the link was closed: 128 + the signal.
    Interrupted = 130,
    Terminated = 143,
};

inline int exitCode(ExitStatus s) { return static_cast<int>(s); }
