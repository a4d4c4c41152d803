// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <string>

// Tests that start the tesvar program (its start-up broadcasts a UDP probe on every
// interface) must run in a private network namespace. Call first thing in main():
// when the process is not yet isolated it re-executes itself under "unshare -n"
// (or "unshare -rn" when not root), brings lo up and returns the child's exit code
// through *exitCode; otherwise it returns false and the test runs here.
// Returns true when the caller must exit with *exitCode.
bool reexecInPrivateNetns(int argc, char **argv, int *exitCode);

// True when this process's network namespace differs from the initial one (or the
// runner said so with TESVAR_NETNS=1).
bool inPrivateNetns();

// The words of argv, each quoted for /bin/sh and after a space.
std::string shellWords(int argc, char **argv);

// Runs a shell command line inside the current namespace; returns its exit status.
int runShell(const char *cmd);
