// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

// Reference node without Qt: one blocking socket, lines cut with memchr.
// Reads config.cfg from the working directory, does the key handshake, asks the
// selector for its value and answers IsBusy and Hello until the server hangs up.
#include "refnodeconfig.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Runs the node as one loop over a blocking socket: read a chunk, append it to the pending bytes,
// cut off the complete lines and pass each to a three-step state machine (number, confirmation,
// ready). Answers to a chunk gather in one string and leave through writeAll after its last
// complete line, so a batch of asks costs few system calls. A failed connection or a wrong
// confirmation exits with 1; a hang-up or a failed read or write ends the loop with 0.
int connectTo(const std::string &host, int port)
{
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *res = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &res) != 0)
        return -1;
    int fd = -1;
    for (addrinfo *ai = res; ai; ai = ai->ai_next) {
        fd = socket(ai->ai_family, ai->ai_socktype, ai->ai_protocol);
        if (fd < 0)
            continue;
        if (connect(fd, ai->ai_addr, ai->ai_addrlen) == 0)
            break;
        close(fd);
        fd = -1;
    }
    freeaddrinfo(res);
    if (fd >= 0) {
        const int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    return fd;
}

// A write may take part of the bytes, so it goes on from where the last one stopped: if 20 of 30
// are taken, the next call offers the remaining 10. An interrupted call is repeated.
bool writeAll(int fd, const std::string &bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

} // namespace

int main()
{
    const RefNodeConfig cfg = readRefNodeConfig("config.cfg");
    const int fd = connectTo(cfg.host, cfg.port);
    if (fd < 0) {
        std::fprintf(
            stderr, "refnode-posix: cannot connect to %s:%d\n", cfg.host.c_str(), cfg.port);
        return 1;
    }

    enum { AwaitNumber, AwaitConfirmation, Ready } state = AwaitNumber;
    const std::string confirmation = "System>" + cfg.name + " Ok:";
    // The leading space separates the text from the "@Hello" put before it.
    const std::string hello = " Hello! I am " + cfg.name + ". Nice to meet you!\n";

    std::string pending;
    std::string out;
    std::string from, to, cmd;
    static char buf[1 << 16];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        // A read can end in the middle of a line; the tail stays here until the rest arrives.
        pending.append(buf, size_t(n));

        const char *data = pending.data();
        const size_t size = pending.size();
        size_t pos = 0;
        out.clear();
        while (pos < size) {
            const char *lf = static_cast<const char *>(std::memchr(data + pos, '\n', size - pos));
            if (!lf)
                break;
            // One past the newline, so the line handed on includes it: "5\n" at position 0 has
            // length 2.
            const size_t end = size_t(lf - data) + 1;
            const char *line = data + pos;
            const size_t len = end - pos;
            pos = end;

            if (state == AwaitNumber) {
                const std::vector<std::string> keys = readRefNodeKeys(cfg.keyFile);
                // Moves on even when there are no keys; nothing is sent then and the next line is
                // judged as the confirmation.
                state = AwaitConfirmation;
                if (keys.empty())
                    continue;
                long v = std::strtol(std::string(line, len).c_str(), nullptr, 10);
                const long count = long(keys.size());
                // The remainder of a negative number is negative in C++, hence the second step:
                // with 3 keys, -1 gives -1, then 2, the last key. Text without a number counts as
                // 0 and picks the first.
                out += cfg.name + ' ' + keys[size_t((v % count + count) % count)] + '\n';
            } else if (state == AwaitConfirmation) {
                // The length is checked first so that memcmp stays inside the line. Just the
                // beginning is compared, as the line still carries its newline.
                if (len < confirmation.size()
                    || std::memcmp(line, confirmation.data(), confirmation.size()) != 0) {
                    close(fd);
                    return 1;
                }
                state = Ready;
                out += cfg.name + ">chSelector GetValue\n";
            } else if (splitAsk(line, len, from, to, cmd)) {
                // The addresses swap places: "user>tesvar IsBusy" is answered with "tesvar>user
                // @IsBusy 0". Other commands get no answer.
                if (cmd == "IsBusy")
                    out += to + '>' + from + " @IsBusy 0\n";
                else if (cmd == "Hello")
                    out += to + '>' + from + " @Hello" + hello;
            }
        }
        // Done once after the loop, because data points into this string and erasing earlier would
        // shift the bytes under it.
        pending.erase(0, pos);
        if (!out.empty() && !writeAll(fd, out))
            break;
    }
    close(fd);
    return 0;
}
