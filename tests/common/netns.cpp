// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "netns.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

static std::string nsOf(const char *path)
{
    char buf[128] = {};
    const ssize_t n = readlink(path, buf, sizeof buf - 1);
    // readlink() adds no terminator, so the length bounds the text; failure gives an empty string.
    return n > 0 ? std::string(buf, size_t(n)) : std::string();
}

bool inPrivateNetns()
{
    // Set by the command in reexecInPrivateNetns(), so the restarted program does not restart
    // again.
    const char *flag = getenv("TESVAR_NETNS");
    if (flag && strcmp(flag, "1") == 0)
        return true;
    const std::string self = nsOf("/proc/self/ns/net");
    const std::string init = nsOf("/proc/1/ns/net");
    // An unreadable link counts as not private.
    return !self.empty() && !init.empty() && self != init;
}

std::string shellWords(int argc, char **argv)
{
    std::string words;
    for (int i = 0; i < argc; ++i) {
        words += " '";
        // A single quote closes the quoting, adds an escaped quote and reopens it: it's becomes
        // 'it'\''s'.
        for (const char *p = argv[i]; *p; ++p)
            words += *p == '\'' ? std::string("'\\''") : std::string(1, *p);
        words += "'";
    }
    return words;
}

int runShell(const char *cmd)
{
    const int rc = system(cmd);
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : 128;
}

// True means the caller should end with *exitCode; false means carry on in this process, with
// *exitCode untouched.
bool reexecInPrivateNetns(int argc, char **argv, int *exitCode)
{
    if (inPrivateNetns()) {
        runShell("ip link set lo up 2>/dev/null");
        return false;
    }
    // Without root, -r also creates a user namespace that maps the user to root, which unshare -n
    // needs.
    std::string cmd = geteuid() == 0 ? "unshare -n" : "unshare -rn";
    // sh -c takes the first following word as $0, here argv[0], and the rest as $@.
    cmd += " /bin/sh -c 'ip link set lo up && TESVAR_NETNS=1 exec \"$0\" \"$@\"'";
    cmd += shellWords(argc, argv);
    const int rc = system(cmd.c_str());
    if (rc == -1 || !WIFEXITED(rc)) {
        fprintf(stderr, "cannot start a private network namespace\n");
        *exitCode = 1;
        return true;
    }
    *exitCode = WEXITSTATUS(rc);
    return true;
}
