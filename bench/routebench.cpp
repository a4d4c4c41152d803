// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

// Routing benchmark for the stand-in server: starts the velm-server program given on the
// command line on loopback, logs nodes in, and measures lines a second from one node to
// another, alone and with 1,000 nodes connected.
//   routebench SERVER [--lines N] [--runs R] [--nodes N]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Measures a server process from outside: main writes the key files, forks and executes the
// server, waits for its port file and logs in the two measuring nodes. route() then pushes lines
// through one socket and counts the bytes coming out of the other, first with just those two
// nodes, then again after the crowd has logged in. The order matters, as the first series needs
// the crowd absent and the second needs its sockets held open. One thread does all the client
// work.
int connectTo(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to) != 0) {
        if (fd >= 0)
            close(fd);
        return -1;
    }
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

// Reads one byte at a time so that nothing past the newline is taken from the socket; route()
// later counts bytes on the same descriptor. False means the connection closed or failed before a
// newline came.
bool readLine(int fd, std::string *line)
{
    line->clear();
    char c = 0;
    while (read(fd, &c, 1) == 1) {
        if (c == '\n')
            return true;
        *line += c;
    }
    return false;
}

// Every key file holds one line, so the challenge always selects it.
int login(int port, const std::string &name)
{
    const int fd = connectTo(port);
    std::string line;
    if (fd < 0 || !readLine(fd, &line))
        return -1;
    // Must match what main's keyFile wrote: node "a" sends "a keya", and a.key holds "keya".
    const std::string keyLine = name + " key" + name + "\n";
    if (write(fd, keyLine.data(), keyLine.size()) != ssize_t(keyLine.size()) || !readLine(fd, &line)
        || line != "System>" + name + " Ok:") {
        close(fd);
        return -1;
    }
    return fd;
}

// Sends count lines from one node to the other and reads them back; lines a second.
double route(int from, int to, long count)
{
    const std::string one = "a>b.ch SetValue ch1\n";
    std::string burst;
    for (int i = 0; i < 4096; ++i)
        burst += one;
    // This thread both sends and receives. A blocking write could wait on full buffers that just
    // this loop's own reading would empty, and neither side would move again.
    fcntl(from, F_SETFL, fcntl(from, F_GETFL) | O_NONBLOCK);
    fcntl(to, F_SETFL, fcntl(to, F_GETFL) | O_NONBLOCK);
    // Progress is counted in bytes, which relies on lines arriving as long as they were sent:
    // 1,000,000 lines of 20 bytes are done at 20,000,000.
    const long total = count * long(one.size());
    long sent = 0;
    long got = 0;
    std::vector<char> buffer(1 << 16);
    const auto start = std::chrono::steady_clock::now();
    while (got < total) {
        // Once everything is sent, the sender asks for no events; otherwise poll would return at
        // once for a writable socket and the loop would spin.
        pollfd fds[2] = { { from, short(sent < total ? POLLOUT : 0), 0 }, { to, POLLIN, 0 } };
        // Ten seconds with neither socket ready, or a failed poll, gives up on the run.
        if (poll(fds, 2, 10000) <= 0)
            return -1;
        if (fds[0].revents & POLLOUT) {
            // The burst repeats one line, so going on from where the last write stopped
            // keeps the stream whole.
            const long at = sent % long(one.size());
            // After 50 bytes sent, the next write starts at byte 10 of the 20-byte line. The size
            // is capped by the end of the burst and by what is left to send.
            const size_t n = size_t(std::min<long>(long(burst.size()) - at, total - sent));
            const ssize_t w = write(from, burst.data() + at, n);
            // A write that would block adds nothing; the next poll waits for room again.
            if (w > 0)
                sent += w;
        }
        if (fds[1].revents & POLLIN) {
            const ssize_t r = read(to, buffer.data(), buffer.size());
            if (r <= 0)
                return -1;
            got += r;
        }
    }
    const double seconds
        = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return double(count) / seconds;
}

// Sorts its own copy, leaving the caller's run order for printing. An even number of runs gives
// the upper middle one: 1, 2, 3, 4 yields 3.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: routebench SERVER [--lines N] [--runs R] [--nodes N]\n");
        return 2;
    }
    long lines = 1000000;
    int runs = 5;
    int nodes = 1000;
    // Options come in pairs after the server path; a last one without a value is ignored.
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--lines")
            lines = std::atol(argv[i + 1]);
        else if (option == "--runs")
            runs = std::atoi(argv[i + 1]);
        else if (option == "--nodes")
            nodes = std::atoi(argv[i + 1]);
    }
    // Every logged-in node holds a descriptor here, so the soft limit is raised to the hard one.
    // The server inherits the raised limit through fork and exec.
    rlimit files {};
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
    // A write to a connection the server has closed then returns an error instead of ending the
    // process.
    signal(SIGPIPE, SIG_IGN);

    // An array rather than a literal pointer, because mkdtemp writes the final name into it.
    char dirTemplate[] = "/tmp/routebench-XXXXXX";
    const std::string dir = mkdtemp(dirTemplate);
    const auto keyFile = [&dir](const std::string &name) {
        // The temporary stream closes at the end of the statement, so the file is complete before
        // the server starts.
        std::ofstream(dir + "/" + name + ".key") << "key" << name << "\n";
    };
    keyFile("a");
    keyFile("b");
    for (int i = 0; i < nodes; ++i)
        keyFile("n" + std::to_string(i));
    const std::string portFile = dir + "/port";

    const pid_t server = fork();
    if (server == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        // Leaves room beyond the crowd for the two measuring nodes: 1000 nodes give a limit of
        // 1100.
        const std::string connections = std::to_string(nodes + 100);
        execl(argv[1], argv[1], "--port", "0", "--keys", dir.c_str(), "--port-file",
            portFile.c_str(), "--max-connections", connections.c_str(), nullptr);
        // Reached when execl fails; _exit leaves the parent's buffered output and exit handlers
        // alone.
        _exit(127);
    }
    int port = 0;
    // Looks every 10 ms, for about ten seconds at most. While the file is missing the read fails
    // and port stays 0.
    for (int i = 0; i < 1000 && port == 0; ++i) {
        usleep(10000);
        std::ifstream(portFile) >> port;
    }
    const int a = port ? login(port, "a") : -1;
    const int b = port ? login(port, "b") : -1;
    if (a < 0 || b < 0) {
        std::fprintf(stderr, "routebench: cannot log in\n");
        kill(server, SIGKILL);
        return 1;
    }

    std::vector<double> alone;
    for (int run = 0; run < runs; ++run)
        alone.push_back(route(a, b, lines));
    std::vector<int> crowd;
    for (int i = 0; i < nodes; ++i) {
        const int fd = login(port, "n" + std::to_string(i));
        if (fd < 0) {
            std::fprintf(stderr, "routebench: node %d cannot log in\n", i);
            // The second series still runs with the nodes that did get in; the report prints their
            // actual number.
            break;
        }
        crowd.push_back(fd);
    }
    std::vector<double> crowded;
    for (int run = 0; run < runs; ++run)
        crowded.push_back(route(a, b, lines));

    std::printf("two nodes:                lines/s median %.0f (runs:", median(alone));
    for (const double r : alone)
        std::printf(" %.0f", r);
    std::printf(
        ")\nwith %zu more nodes:     lines/s median %.0f (runs:", crowd.size(), median(crowded));
    for (const double r : crowded)
        std::printf(" %.0f", r);
    std::printf(")\n");
    kill(server, SIGTERM);
    // Waits for the server to end before its key directory is removed below.
    waitpid(server, nullptr, 0);
    for (const int fd : crowd)
        close(fd);
    std::string rm = "rm -rf '" + dir + "'";
    return std::system(rm.c_str()) == 0 ? 0 : 1;
}
