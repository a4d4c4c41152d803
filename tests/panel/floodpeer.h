// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

// A bus server end on its own thread with blocking POSIX calls, for measuring the node's
// per-line cost and its answers under a flood: the node's event loop is the only thing that
// runs on the main thread. Loopback only.
//
//   peer: 7                   node: NAME KEY
//   peer: System>NAME Ok:     then, on flood(), event lines "user>NAME _Tick n" as fast as
//                             the node takes them, or paced to a rate
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

class FloodPeer
{
public:
    using Clock = std::chrono::steady_clock;

    explicit FloodPeer(std::string nodeName)
        : name(std::move(nodeName))
    {
        listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr *>(&a), len) != 0
            || ::listen(listener, 1) != 0
            || ::getsockname(listener, reinterpret_cast<sockaddr *>(&a), &len) != 0)
            return;
        portNumber = ntohs(a.sin_port);
        worker = std::thread([this] { run(); });
    }

    ~FloodPeer()
    {
        stop = true;
        {
            std::lock_guard<std::mutex> lock(mutex);
            go = true;
        }
        wake.notify_all();
        if (listener >= 0)
            ::shutdown(listener, SHUT_RDWR);
        if (fd >= 0)
            ::shutdown(fd, SHUT_RDWR);
        if (worker.joinable())
            worker.join();
        if (listener >= 0)
            ::close(listener);
    }

    int port() const { return portNumber; }
    const std::string &nodeName() const { return name; }
    bool handshakeDone() const { return confirmed; }

    // Starts the flood: count lines (0: until destroyed), linesPerSecond 0 for as fast as
    // the node reads them.
    void flood(long long count, long long linesPerSecond = 0)
    {
        std::lock_guard<std::mutex> lock(mutex);
        total = count;
        rate = linesPerSecond;
        go = true;
        wake.notify_all();
    }
    long long written() const { return sent; }

    // The first time a line holding needle arrived from the node after watch() was called.
    void watch(const std::string &needle)
    {
        std::lock_guard<std::mutex> lock(mutex);
        watched = needle;
        seenAt = Clock::time_point();
        seen = false;
    }
    bool wasSeen() const { return seen; }
    Clock::time_point seenTime() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return seenAt;
    }

private:
    void readFromNode()
    {
        char buf[4096];
        for (;;) {
            const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
            if (n <= 0)
                return;
            received.append(buf, size_t(n));
            std::lock_guard<std::mutex> lock(mutex);
            if (!watched.empty() && !seen && received.find(watched) != std::string::npos) {
                seenAt = Clock::now();
                seen = true;
            }
            if (received.size() > 65536)
                received.erase(0, received.size() - 1024);
        }
    }

    void run()
    {
        fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            return;
        const std::string challenge = "7\n";
        if (::send(fd, challenge.data(), challenge.size(), MSG_NOSIGNAL) < 0)
            return;
        // The node's answer: its name and key on one line.
        std::string answer;
        char c = 0;
        while (!stop && answer.find('\n') == std::string::npos && ::recv(fd, &c, 1, 0) == 1)
            answer += c;
        const std::string ok = "System>" + name + " Ok:\n";
        if (::send(fd, ok.data(), ok.size(), MSG_NOSIGNAL) < 0)
            return;
        confirmed = true;
        {
            std::unique_lock<std::mutex> lock(mutex);
            wake.wait(lock, [this] { return go; });
        }
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        // Blocks of lines; a paced flood writes one block per slice of time.
        constexpr long long block = 1000;
        std::string lines;
        long long n = 0;
        const auto start = Clock::now();
        while (!stop && (total == 0 || n < total)) {
            if (rate > 0) {
                const auto due = start + std::chrono::microseconds(n * 1000000 / rate);
                if (Clock::now() < due) {
                    readFromNode();
                    std::this_thread::sleep_until(
                        std::min(due, Clock::now() + std::chrono::milliseconds(1)));
                    continue;
                }
            }
            lines.clear();
            const long long end = total == 0 ? n + block : std::min(total, n + block);
            for (long long i = n; i < end; ++i)
                lines += "user>" + name + " _Tick " + std::to_string(i) + '\n';
            size_t off = 0;
            while (!stop && off < lines.size()) {
                const ssize_t w = ::send(fd, lines.data() + off, lines.size() - off, MSG_NOSIGNAL);
                if (w > 0) {
                    off += size_t(w);
                    continue;
                }
                if (w < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
                    return;
                // The node is behind: look at what it sent while waiting for room.
                readFromNode();
                pollfd p { fd, POLLOUT, 0 };
                ::poll(&p, 1, 5);
            }
            n = end;
            sent = n;
            readFromNode();
        }
        while (!stop) {
            readFromNode();
            pollfd p { fd, POLLIN, 0 };
            ::poll(&p, 1, 5);
        }
        ::close(fd);
    }

    std::string name;
    int listener = -1;
    std::atomic<int> fd { -1 };
    int portNumber = 0;
    std::thread worker;
    mutable std::mutex mutex;
    std::condition_variable wake;
    bool go = false;
    long long total = 0;
    long long rate = 0;
    std::atomic<bool> stop { false };
    std::atomic<bool> confirmed { false };
    std::atomic<long long> sent { 0 };
    std::string received;
    std::string watched;
    Clock::time_point seenAt;
    std::atomic<bool> seen { false };
};
