// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

// End-to-end load generator. It plays the bus server for one node process that it
// starts itself, on 127.0.0.1 with a port chosen by the system:
//
//   server: 7                      node: NAME KEY          (KEY = line 7 mod 3 of the key file)
//   server: System>NAME Ok:        node: NAME>chSelector GetValue
//   server: user>NAME IsBusy       node: NAME>user @IsBusy 0
//   server: user.c1>NAME Hello     node: NAME>user.c1 @Hello Hello! I am NAME. Nice to meet you!
//
// The asks go out pipelined in large writes, with at most --window of them unanswered;
// every answer is checked byte for byte and in order. Lines the node sends elsewhere
// (to the selector or to System) are counted and otherwise ignored.
//
// Each node is given as LABEL=PROGRAM [ARG ...]; the runs of all nodes are interleaved.
// For each node the medians of asks per second, the time from exec to the GetValue line
// and the node's peak resident memory (VmHWM) are printed. With the labels qt and posix
// it also prints the ratios of every node whose label begins with "tesvar" to the two
// reference nodes, and whether the targets hold.
//
// With --tls each node runs a second time as LABEL/tls, over TLS: stunnel (a TLS terminator
// of its own, started for each run before the node) listens in front of the plain listener
// with a server certificate that a CA made at start by the openssl command signs, in a
// temporary directory; the node verifies it with VELM_TLS_CA. The same figures follow, and
// the TLS runs against the plain ones.
//
// With --half-close read (or noread) the asks go out all at once, the answers read all along
// (or only after the last ask), and then the load generator closes its sending side and reads
// until the node closes: every answer must come, in order.
//
// With --callgrind each node runs under callgrind, once with --asks asks and once with
// twice as many, and the difference of the two instruction counts divided by --asks is its
// instructions per ask: the start, the handshake and the end cancel, and the load of the
// machine cannot skew it. Every node whose label begins with "tesvar" is compared with the
// node labelled bare, the floor.
#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const char nodeName[] = "benchnode";
const char *const keyLines[] = { "first key", "second  key ", "third" };
constexpr int challenge = 7;

struct Options
{
    int runs = 5;
    long asks = 200000;
    long window = 10000;
    long batch = 2000;
    int timeoutSeconds = 120;
    bool keepLogs = false;
    bool tls = false;
    bool callgrind = false;
    // 0: the flood; 1: all asks, then the end of input, reading all along; 2: the same, but
    // reading only after the end.
    int halfClose = 0;
    // The callgrind output of the run under way, when --callgrind is given.
    std::string callgrindOut;
    // CH entries in the node's config.cfg, 64 to a row; with --channels A,B each node runs
    // at each count, labelled LABEL@COUNT.
    std::vector<long> channels;
    std::vector<std::pair<std::string, std::string>> nodes;
};

struct RunResult
{
    bool ok = false;
    std::string error;
    double asksPerSecond = 0;
    double execToGetValueMs = 0;
    // Processor time the node had used when its GetValue line came.
    double cpuToGetValueMs = 0;
    long peakRssKb = 0;
    long otherLines = 0;
    // Answers that came, with --half-close.
    long answers = 0;
    // Processor time the node used from its GetValue line to the last answer.
    double floodCpuMs = 0;
};

// The certificates and the terminator's program, when --tls is given.
struct TlsFront
{
    std::string dir;
    std::string stunnel;
};

double msSince(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

long readVmHwmKb(pid_t pid)
{
    const std::string path = "/proc/" + std::to_string(pid) + "/status";
    FILE *f = std::fopen(path.c_str(), "r");
    if (!f)
        return -1;
    char line[256];
    long kb = -1;
    while (std::fgets(line, sizeof line, f)) {
        if (std::strncmp(line, "VmHWM:", 6) == 0) {
            kb = std::strtol(line + 6, nullptr, 10);
            break;
        }
    }
    std::fclose(f);
    return kb;
}

// Processor time of all the node's threads in nanoseconds from the scheduler's own
// account, finer than the clock ticks of /proc/PID/stat; -1 without it.
double schedCpuMs(pid_t pid)
{
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code ec;
    double ns = 0;
    bool any = false;
    for (const auto &task : std::filesystem::directory_iterator(tasks, ec)) {
        FILE *f = std::fopen((task.path() / "schedstat").c_str(), "r");
        if (!f)
            continue;
        unsigned long long onCpu = 0;
        if (std::fscanf(f, "%llu", &onCpu) == 1) {
            ns += double(onCpu);
            any = true;
        }
        std::fclose(f);
    }
    return any && !ec ? ns / 1e6 : -1;
}

double cpuMs(pid_t pid)
{
    const double sched = schedCpuMs(pid);
    if (sched >= 0)
        return sched;
    const std::string path = "/proc/" + std::to_string(pid) + "/stat";
    FILE *f = std::fopen(path.c_str(), "r");
    if (!f)
        return -1;
    char buf[2048];
    const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = 0;
    // The fields after the command's name, which is in parentheses and may hold spaces.
    const char *p = std::strrchr(buf, ')');
    if (!p)
        return -1;
    unsigned long utime = 0, stime = 0;
    if (std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime)
        != 2)
        return -1;
    return double(utime + stime) * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

int ipv4EntryCount()
{
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0)
        return 0;
    int n = 0;
    for (ifaddrs *i = list; i; i = i->ifa_next) {
        if (i->ifa_addr && i->ifa_addr->sa_family == AF_INET)
            ++n;
    }
    freeifaddrs(list);
    return n;
}

bool writeFile(const std::string &path, const std::string &text)
{
    FILE *f = std::fopen(path.c_str(), "w");
    if (!f)
        return false;
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return std::fclose(f) == 0 && ok;
}

std::string findProgram(const char *name)
{
    const char *path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    for (size_t from = 0; from <= dirs.size();) {
        const size_t colon = std::min(dirs.find(':', from), dirs.size());
        const std::string candidate = dirs.substr(from, colon - from) + '/' + name;
        if (colon > from && access(candidate.c_str(), X_OK) == 0)
            return candidate;
        from = colon + 1;
    }
    return std::string();
}

// In a child: its standard input, output and error go to /dev/null.
void toNull()
{
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
    }
}

// Runs PROGRAM ARG... with its output thrown away; true when it exits with 0.
bool runQuietly(const std::vector<std::string> &command)
{
    std::vector<std::string> words = command;
    const pid_t pid = fork();
    if (pid == 0) {
        toNull();
        std::vector<char *> argv;
        for (std::string &w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)
        && WEXITSTATUS(status) == 0;
}

// A CA and a server certificate for 127.0.0.1 that it signs, made by the openssl command
// in a new private directory, as a site would make them; P-256 keys, valid a day.
bool makeCertificates(TlsFront &front, std::string &why)
{
    front.stunnel = findProgram("stunnel4");
    if (front.stunnel.empty())
        front.stunnel = findProgram("stunnel");
    if (front.stunnel.empty() || findProgram("openssl").empty()) {
        why = "--tls needs the openssl and stunnel commands (Debian packages openssl, stunnel4)";
        return false;
    }
    char dirTemplate[] = "/tmp/tesvar-loadgen-tls-XXXXXX";
    if (!mkdtemp(dirTemplate)) {
        why = "mkdtemp failed";
        return false;
    }
    front.dir = dirTemplate;
    const std::string d = front.dir + '/';
    if (!writeFile(d + "server.ext", "subjectAltName=IP:127.0.0.1\nextendedKeyUsage=serverAuth\n")
        || !runQuietly({ "openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
            "ec_paramgen_curve:P-256", "-nodes", "-keyout", d + "ca.key", "-out", d + "ca.crt",
            "-days", "1", "-subj", "/CN=loadgen CA", "-addext", "basicConstraints=critical,CA:true",
            "-addext", "keyUsage=keyCertSign,cRLSign" })
        || !runQuietly({ "openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
            "-nodes", "-keyout", d + "server.key", "-out", d + "server.csr", "-subj",
            "/CN=loadgen server" })
        || !runQuietly({ "openssl", "x509", "-req", "-in", d + "server.csr", "-CA", d + "ca.crt",
            "-CAkey", d + "ca.key", "-CAcreateserial", "-days", "1", "-extfile", d + "server.ext",
            "-out", d + "server.crt" })) {
        why = "openssl could not make the certificates";
        return false;
    }
    return true;
}

void removeCertificates(const TlsFront &front)
{
    if (front.dir.empty())
        return;
    for (const char *f : { "server.ext", "ca.key", "ca.crt", "ca.srl", "server.key", "server.csr",
             "server.crt", "stunnel.conf" })
        unlink((front.dir + '/' + f).c_str());
    rmdir(front.dir.c_str());
}

// Whether something listens on 127.0.0.1:port, from the kernel's table: asking by
// connecting would hand the terminator a connection of its own.
bool listening(int port)
{
    FILE *f = std::fopen("/proc/net/tcp", "r");
    if (!f)
        return false;
    char line[512];
    char want[32];
    std::snprintf(want, sizeof want, "0100007F:%04X 00000000:0000 0A", port);
    bool found = false;
    while (!found && std::fgets(line, sizeof line, f))
        found = std::strstr(line, want) != nullptr;
    std::fclose(f);
    return found;
}

// stunnel on a port the system just gave out, in front of 127.0.0.1:backend; its pid, once
// it listens, and the port, or -1.
pid_t startTerminator(const TlsFront &front, int backend, int &port, std::string &why)
{
    const int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t alen = sizeof addr;
    if (probe < 0 || bind(probe, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0
        || getsockname(probe, reinterpret_cast<sockaddr *>(&addr), &alen) != 0) {
        why = std::string("no free port: ") + std::strerror(errno);
        if (probe >= 0)
            close(probe);
        return -1;
    }
    port = ntohs(addr.sin_port);
    close(probe);
    const std::string conf = front.dir + "/stunnel.conf";
    // Small records go out at once on both sides, as the node's own socket sends them.
    writeFile(conf,
        "foreground = yes\npid =\ndebug = 3\nsocket = l:TCP_NODELAY=1\nsocket = r:TCP_NODELAY=1\n"
        "[velm]\naccept = 127.0.0.1:"
            + std::to_string(port) + "\nconnect = 127.0.0.1:" + std::to_string(backend)
            + "\ncert = " + front.dir + "/server.crt\nkey = " + front.dir + "/server.key\n");
    const pid_t pid = fork();
    if (pid == 0) {
        toNull();
        execl(front.stunnel.c_str(), front.stunnel.c_str(), conf.c_str(), nullptr);
        _exit(127);
    }
    if (pid < 0) {
        why = "fork failed";
        return -1;
    }
    for (int i = 0; i < 1000; ++i) {
        if (listening(port))
            return pid;
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            break;
        usleep(5000);
    }
    why = "stunnel did not listen on port " + std::to_string(port);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

// Reads whatever is there (waiting up to the deadline for something) into buf.
// Returns false on end of stream, error or time-out.
bool readSome(int fd, std::string &buf, Clock::time_point deadline)
{
    for (;;) {
        const auto left
            = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now())
                  .count();
        if (left <= 0)
            return false;
        pollfd p { fd, POLLIN, 0 };
        const int r = poll(&p, 1, int(std::min<long long>(left, 1000)));
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            return false;
        if (r == 0)
            continue;
        char chunk[1 << 16];
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            return false;
        buf.append(chunk, size_t(n));
        return true;
    }
}

bool readLine(int fd, std::string &buf, std::string &line, Clock::time_point deadline)
{
    for (;;) {
        const size_t lf = buf.find('\n');
        if (lf != std::string::npos) {
            line = buf.substr(0, lf);
            buf.erase(0, lf + 1);
            return true;
        }
        if (!readSome(fd, buf, deadline))
            return false;
    }
}

bool writeAll(int fd, const std::string &bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            pollfd p { fd, POLLOUT, 0 };
            poll(&p, 1, 1000);
            continue;
        }
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

std::string shown(const std::string &s)
{
    std::string out = "\"";
    for (const char c : s.substr(0, 200)) {
        if (c == '"' || c == '\\')
            out += '\\';
        if (static_cast<unsigned char>(c) < 0x20) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned char>(c));
            out += hex;
        } else {
            out += c;
        }
    }
    out += '"';
    if (s.size() > 200)
        out += "...";
    return out;
}

pid_t startNode(const std::string &command, const std::string &dir)
{
    // PROGRAM [ARG ...], split at spaces.
    std::vector<std::string> words;
    size_t i = 0;
    while (i < command.size()) {
        const size_t j = std::min(command.find(' ', i), command.size());
        if (j > i)
            words.push_back(command.substr(i, j - i));
        i = j + 1;
    }
    if (words.empty())
        return -1;
    // A program named from here is still found after the node moves into its directory.
    if (words[0].find('/') != std::string::npos && words[0][0] != '/') {
        if (char *full = realpath(words[0].c_str(), nullptr)) {
            words[0] = full;
            free(full);
        }
    }
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    if (chdir(dir.c_str()) != 0)
        _exit(126);
    const int log = open("node.log", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (log >= 0) {
        dup2(log, 1);
        dup2(log, 2);
        close(log);
    }
    const int null = open("/dev/null", O_RDONLY);
    if (null >= 0) {
        dup2(null, 0);
        close(null);
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Settings, journal and history of the run's own: a window size kept from the run
    // before would change what this one builds and paints.
    for (const char *var : { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME" })
        setenv(var, (dir + "/home").c_str(), 1);
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
}

void stopNode(pid_t pid, int waitMs = 3000)
{
    kill(pid, SIGTERM);
    for (int i = 0; i < waitMs / 10; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        usleep(10000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

void removeDir(const std::string &dir)
{
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

// One TLS connection through the terminator before the node's: a bus server has long
// served others when a node connects, so its first handshake's own costs are not the node's.
// The plain connection it makes to the listener is taken and closed.
void warmTerminator(const TlsFront &front, int port, int lfd)
{
    const pid_t pid = fork();
    if (pid == 0) {
        toNull();
        const std::string target = "127.0.0.1:" + std::to_string(port);
        const std::string ca = front.dir + "/ca.crt";
        execlp("openssl", "openssl", "s_client", "-connect", target.c_str(), "-CAfile", ca.c_str(),
            nullptr);
        _exit(127);
    }
    if (pid < 0)
        return;
    pollfd p { lfd, POLLIN, 0 };
    if (poll(&p, 1, 3000) == 1) {
        const int fd = accept4(lfd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0)
            close(fd);
    }
    stopNode(pid);
}

// All asks, then the end of this side's output; then the answers until the node closes.
RunResult halfClose(int fd, const Options &opt, Clock::time_point deadline, std::string &inbuf)
{
    RunResult r;
    const std::string name = nodeName;
    const std::string asks[2] = { "user>" + name + " IsBusy\n", "user.c1>" + name + " Hello\n" };
    const std::string answers[2] = { name + ">user @IsBusy 0",
        name + ">user.c1 @Hello Hello! I am " + name + ". Nice to meet you!" };
    const std::string toUser = name + ">user";
    std::string out;
    for (long i = 0; i < opt.asks; ++i)
        out += asks[i % 2];
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    size_t outPos = 0;
    bool wrong = false;
    auto takeLines = [&] {
        size_t pos = 0;
        for (size_t lf; (lf = inbuf.find('\n', pos)) != std::string::npos; pos = lf + 1) {
            const std::string_view line(inbuf.data() + pos, lf - pos);
            if (line.substr(0, toUser.size()) != toUser)
                continue;
            if (!wrong && line != answers[r.answers % 2]) {
                wrong = true;
                r.error
                    = "answer " + std::to_string(r.answers) + ": got " + shown(std::string(line));
            }
            ++r.answers;
        }
        inbuf.erase(0, pos);
    };
    takeLines();
    const bool readAlong = opt.halfClose == 1;
    bool ended = false;
    Clock::time_point lastProgress = Clock::now();
    while (Clock::now() < deadline) {
        if (!ended && outPos == out.size()) {
            shutdown(fd, SHUT_WR);
            ended = true;
        }
        const bool reading = readAlong || ended;
        pollfd p { fd, short((reading ? POLLIN : 0) | (ended ? 0 : POLLOUT)), 0 };
        if (poll(&p, 1, 1000) < 0 && errno != EINTR)
            break;
        if (!ended && (p.revents & POLLOUT)) {
            const ssize_t n = write(fd, out.data() + outPos, out.size() - outPos);
            if (n > 0) {
                outPos += size_t(n);
                lastProgress = Clock::now();
            } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                r.error = std::string("write: ") + std::strerror(errno);
                break;
            }
        }
        if (!ended && !reading && Clock::now() - lastProgress > std::chrono::seconds(5)) {
            r.error = "the node took no asks for 5 s after " + std::to_string(outPos) + " bytes";
            break;
        }
        if (reading && (p.revents & (POLLIN | POLLHUP | POLLERR))) {
            char chunk[1 << 16];
            const ssize_t n = read(fd, chunk, sizeof chunk);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
                break;
            if (n > 0) {
                inbuf.append(chunk, size_t(n));
                takeLines();
            }
        }
    }
    r.ok = r.answers == opt.asks && !wrong;
    if (!r.ok && r.error.empty())
        r.error = std::to_string(r.answers) + " of " + std::to_string(opt.asks) + " answers";
    return r;
}

RunResult flood(int fd, const Options &opt, Clock::time_point deadline, std::string &inbuf)
{
    RunResult r;
    const std::string name = nodeName;
    const std::string asks[2] = { "user>" + name + " IsBusy\n", "user.c1>" + name + " Hello\n" };
    const std::string answers[2] = { name + ">user @IsBusy 0",
        name + ">user.c1 @Hello Hello! I am " + name + ". Nice to meet you!" };
    const std::string toUser = name + ">user";

    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    std::string out;
    size_t outPos = 0;
    long sent = 0;
    long answered = 0;
    const Clock::time_point t0 = Clock::now();

    // Lines that were already read along with the GetValue line are handled first.
    auto takeLines = [&](std::string &buf) -> bool {
        size_t pos = 0;
        for (;;) {
            const size_t lf = buf.find('\n', pos);
            if (lf == std::string::npos)
                break;
            const char *line = buf.data() + pos;
            const size_t len = lf - pos;
            pos = lf + 1;
            if (len < toUser.size() || std::memcmp(line, toUser.data(), toUser.size()) != 0) {
                ++r.otherLines;
                continue;
            }
            const std::string &want = answers[answered % 2];
            if (answered >= sent || len != want.size()
                || std::memcmp(line, want.data(), len) != 0) {
                r.error = "answer " + std::to_string(answered) + ": got "
                    + shown(std::string(line, len)) + ", expected "
                    + shown(answered < sent ? want : std::string("nothing"));
                return false;
            }
            ++answered;
        }
        buf.erase(0, pos);
        return true;
    };
    if (!takeLines(inbuf))
        return r;

    while (answered < opt.asks) {
        if (Clock::now() > deadline) {
            r.error = "time-out after " + std::to_string(answered) + " answers";
            return r;
        }
        if (outPos == out.size()) {
            out.clear();
            outPos = 0;
            long n = std::min({ opt.batch, opt.window - (sent - answered), opt.asks - sent });
            for (; n > 0; --n, ++sent)
                out += asks[sent % 2];
        }
        pollfd p { fd, short(POLLIN | (outPos < out.size() ? POLLOUT : 0)), 0 };
        const int pr = poll(&p, 1, 1000);
        if (pr < 0 && errno != EINTR) {
            r.error = std::string("poll: ") + std::strerror(errno);
            return r;
        }
        if (pr <= 0)
            continue;
        if (p.revents & POLLOUT) {
            const ssize_t n = write(fd, out.data() + outPos, out.size() - outPos);
            if (n > 0)
                outPos += size_t(n);
            else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                r.error = std::string("write: ") + std::strerror(errno);
                return r;
            }
        }
        if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
            char chunk[1 << 16];
            const ssize_t n = read(fd, chunk, sizeof chunk);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
                r.error = "the node closed the connection after " + std::to_string(answered)
                    + " answers";
                return r;
            }
            if (n > 0) {
                // Acknowledge at once, so a node whose socket holds back small writes
                // (Nagle) is measured and not the peer's delayed-ACK timer.
                const int one = 1;
                setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
                inbuf.append(chunk, size_t(n));
                if (!takeLines(inbuf))
                    return r;
            }
        }
    }
    const double seconds = msSince(t0) / 1000.0;
    r.asksPerSecond = double(opt.asks) / seconds;
    r.ok = true;
    return r;
}

std::string channelLines(long count)
{
    std::string lines;
    for (long i = 0; i < count; ++i)
        lines += "CH C" + std::to_string(i + 1) + " ch" + std::to_string(i + 1) + ' '
            + std::to_string(i % 64) + ' ' + std::to_string(i / 64) + '\n';
    return lines;
}

RunResult runOnce(
    const std::string &program, const Options &opt, long channels, const TlsFront *front)
{
    RunResult r;
    char dirTemplate[] = "/tmp/tesvar-loadgen-XXXXXX";
    if (!mkdtemp(dirTemplate)) {
        r.error = "mkdtemp failed";
        return r;
    }
    const std::string dir = dirTemplate;

    const int lfd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t alen = sizeof addr;
    if (lfd < 0 || bind(lfd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0
        || listen(lfd, 4) != 0
        || getsockname(lfd, reinterpret_cast<sockaddr *>(&addr), &alen) != 0) {
        r.error = std::string("cannot listen on 127.0.0.1: ") + std::strerror(errno);
        if (lfd >= 0)
            close(lfd);
        removeDir(dir);
        return r;
    }
    int port = ntohs(addr.sin_port);
    pid_t terminator = -1;
    std::string tlsKeys;
    if (front) {
        terminator = startTerminator(*front, port, port, r.error);
        if (terminator < 0) {
            close(lfd);
            removeDir(dir);
            return r;
        }
        warmTerminator(*front, port, lfd);
        tlsKeys = "VELM_TLS 1\nVELM_TLS_CA " + front->dir + "/ca.crt\n";
    }

    std::string keys;
    for (const char *k : keyLines)
        keys += std::string(k) + '\n';
    writeFile(dir + "/bench.key", keys);
    writeFile(dir + "/config.cfg",
        "VELM_IP 127.0.0.1\nVELM_PORT " + std::to_string(port) + "\nNAME_ON_VELM " + nodeName
            + "\nKEY_ON_VELM bench.key\n" + tlsKeys + channelLines(channels));

    const Clock::time_point t0 = Clock::now();
    const Clock::time_point deadline = t0 + std::chrono::seconds(opt.timeoutSeconds);
    // Under callgrind the node starts slowly and writes its counts as it ends.
    std::string command = program;
    if (opt.callgrind) {
        // The program named from here is found after the move into the node's directory.
        const size_t sp = std::min(program.find(' '), program.size());
        if (char *full = realpath(program.substr(0, sp).c_str(), nullptr)) {
            command = full + program.substr(sp);
            free(full);
        }
        command = "/usr/bin/valgrind --tool=callgrind --callgrind-out-file=" + opt.callgrindOut
            + ' ' + command;
    }
    const int slowdown = opt.callgrind ? 10 : 1;
    const pid_t pid = startNode(command, dir);
    int fd = -1;
    std::string inbuf;
    std::string line;

    auto fail = [&](const std::string &why) {
        r.ok = false;
        if (r.error.empty())
            r.error = why;
    };
    auto finish = [&]() {
        if (fd >= 0)
            close(fd);
        close(lfd);
        stopNode(pid, 3000 * slowdown);
        if (terminator > 0)
            stopNode(terminator);
        if (!opt.keepLogs || r.ok)
            removeDir(dir);
        else
            std::fprintf(stderr, "  node log kept in %s/node.log\n", dir.c_str());
    };

    if (pid < 0) {
        fail("fork failed");
        finish();
        return r;
    }

    pollfd p { lfd, POLLIN, 0 };
    if (poll(&p, 1, 20000 * slowdown) != 1
        || (fd = accept4(lfd, nullptr, nullptr, SOCK_CLOEXEC)) < 0) {
        fail("the node did not connect");
        finish();
        return r;
    }
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);

    const std::string expectedKey = std::string(nodeName) + " second key";
    if (!writeAll(fd, std::to_string(challenge) + "\n")) {
        fail("cannot send the number");
    } else if (!readLine(fd, inbuf, line, deadline)) {
        fail("no key line");
    } else if (line != expectedKey) {
        fail("key line " + shown(line) + ", expected " + shown(expectedKey));
    } else if (!writeAll(fd, "System>" + std::string(nodeName) + " Ok:\n")) {
        fail("cannot send the confirmation");
    } else {
        const std::string getValue = std::string(nodeName) + ">chSelector GetValue";
        bool seen = false;
        while (!seen && readLine(fd, inbuf, line, deadline))
            seen = line == getValue;
        if (!seen) {
            fail("no GetValue line");
        } else {
            r.execToGetValueMs = msSince(t0);
            r.cpuToGetValueMs = cpuMs(pid);
            const double startMs = r.execToGetValueMs;
            const double startCpuMs = r.cpuToGetValueMs;
            r = opt.halfClose ? halfClose(fd, opt, deadline, inbuf)
                              : flood(fd, opt, deadline, inbuf);
            r.execToGetValueMs = startMs;
            r.cpuToGetValueMs = startCpuMs;
            r.peakRssKb = readVmHwmKb(pid);
            if (r.ok)
                r.floodCpuMs = cpuMs(pid) - startCpuMs;
        }
    }
    finish();
    return r;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The instruction count callgrind wrote for the node's whole life, or -1.
double callgrindTotal(const std::string &path)
{
    FILE *f = std::fopen(path.c_str(), "r");
    if (!f)
        return -1;
    char line[512];
    double total = -1;
    while (std::fgets(line, sizeof line, f)) {
        if (std::strncmp(line, "summary:", 8) == 0 || std::strncmp(line, "totals:", 7) == 0)
            total = std::strtod(std::strchr(line, ':') + 1, nullptr);
    }
    std::fclose(f);
    return total;
}

// Answers that reach a load generator that closes its sending side after its last ask.
int countAnswers(const Options &opt)
{
    std::printf("loadgen: %ld asks, then the end of input, the answers read %s\n", opt.asks,
        opt.halfClose == 1 ? "all along" : "only after the end");
    bool allOk = true;
    for (int run = 1; run <= opt.runs; ++run) {
        for (const auto &[label, program] : opt.nodes) {
            const RunResult r = runOnce(program, opt, 0, nullptr);
            std::printf("run %d %-12s %8ld of %ld answers%s%s\n", run, label.c_str(), r.answers,
                opt.asks, r.ok ? "" : "  FAILED: ", r.ok ? "" : r.error.c_str());
            std::fflush(stdout);
            allOk = allOk && r.ok;
        }
    }
    return allOk ? 0 : 1;
}

// Instructions per ask of every node under callgrind, --runs sets of two runs each.
int countInstructions(Options opt)
{
    char dirTemplate[] = "/tmp/tesvar-loadgen-cg-XXXXXX";
    if (!mkdtemp(dirTemplate)) {
        std::fprintf(stderr, "loadgen: mkdtemp failed\n");
        return 2;
    }
    const std::string dir = dirTemplate;
    opt.callgrindOut = dir + "/callgrind.out";
    const long asks = opt.asks;
    opt.timeoutSeconds *= 10;
    std::printf("loadgen: instructions per ask under callgrind, (count at %ld asks - count at %ld) "
                "/ %ld, %d sets\n",
        2 * asks, asks, asks, opt.runs);
    std::map<std::string, std::vector<double>> perAsk;
    bool allOk = true;
    for (int run = 1; run <= opt.runs; ++run) {
        for (const auto &[label, program] : opt.nodes) {
            double counts[2] = { -1, -1 };
            std::string error;
            for (int i = 0; i < 2 && error.empty(); ++i) {
                opt.asks = asks * (i + 1);
                unlink(opt.callgrindOut.c_str());
                const RunResult r = runOnce(program, opt, 0, nullptr);
                counts[i] = callgrindTotal(opt.callgrindOut);
                if (!r.ok)
                    error = r.error;
                else if (counts[i] < 0)
                    error = "no count from callgrind";
            }
            if (!error.empty()) {
                std::printf("set %d %-12s FAILED: %s\n", run, label.c_str(), error.c_str());
                allOk = false;
                continue;
            }
            const double n = (counts[1] - counts[0]) / double(asks);
            perAsk[label].push_back(n);
            std::printf("set %d %-12s %8.0f instructions per ask (%.0f and %.0f in all)\n", run,
                label.c_str(), n, counts[0], counts[1]);
            std::fflush(stdout);
        }
    }
    unlink(opt.callgrindOut.c_str());
    rmdir(dir.c_str());

    std::printf("\nmedians:\n");
    for (const auto &node : opt.nodes) {
        if (!perAsk[node.first].empty())
            std::printf("  %-12s %8.0f instructions per ask\n", node.first.c_str(),
                median(perAsk[node.first]));
    }
    if (!perAsk["bare"].empty()) {
        for (const auto &node : opt.nodes) {
            const std::string &label = node.first;
            if (label.rfind("tesvar", 0) != 0 || perAsk[label].empty())
                continue;
            const double r = median(perAsk[label]) / median(perAsk["bare"]);
            std::printf("\ntarget for %s against the bare node:\n", label.c_str());
            std::printf("  instructions per ask <= 0.70x  %.2fx        %s\n", r,
                r <= 0.7 ? "holds" : "MISSED");
        }
    }
    return allOk ? 0 : 1;
}

void usage()
{
    std::fprintf(stderr,
        "usage: loadgen [--runs N] [--asks N] [--window N] [--batch N] [--timeout S] "
        "[--keep-logs] [--channels N[,N...]] [--tls] [--callgrind]\n"
        "               [--half-close read|noread]\n"
        "               LABEL=PROGRAM[ ARG ...] ...\n"
        "  With the labels qt and posix, ratios and targets are printed for every label "
        "tesvar*.\n"
        "  With --tls each node runs plain and over TLS (LABEL/tls), and the two are "
        "compared.\n"
        "  With --callgrind each node's instructions per ask are counted, and every label "
        "tesvar* is compared with the label bare.\n");
}

} // namespace

int main(int argc, char **argv)
{
    signal(SIGPIPE, SIG_IGN);
    Options opt;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto number = [&](long &out) {
            if (i + 1 >= argc)
                return false;
            out = std::strtol(argv[++i], nullptr, 10);
            return out > 0;
        };
        long v = 0;
        if (a == "--runs" && number(v))
            opt.runs = int(v);
        else if (a == "--asks" && number(v))
            opt.asks = v;
        else if (a == "--window" && number(v))
            opt.window = v;
        else if (a == "--batch" && number(v))
            opt.batch = v;
        else if (a == "--timeout" && number(v))
            opt.timeoutSeconds = int(v);
        else if (a == "--keep-logs")
            opt.keepLogs = true;
        else if (a == "--tls")
            opt.tls = true;
        else if (a == "--callgrind")
            opt.callgrind = true;
        else if (a == "--half-close" && i + 1 < argc && std::strcmp(argv[i + 1], "read") == 0)
            opt.halfClose = 1, ++i;
        else if (a == "--half-close" && i + 1 < argc && std::strcmp(argv[i + 1], "noread") == 0)
            opt.halfClose = 2, ++i;
        else if (a == "--channels" && i + 1 < argc) {
            const std::string list = argv[++i];
            for (size_t from = 0; from <= list.size();) {
                const size_t comma = std::min(list.find(',', from), list.size());
                opt.channels.push_back(
                    std::strtol(list.substr(from, comma - from).c_str(), nullptr, 10));
                from = comma + 1;
            }
        } else if (a.find('=') != std::string::npos && a[0] != '-')
            opt.nodes.emplace_back(a.substr(0, a.find('=')), a.substr(a.find('=') + 1));
        else {
            usage();
            return 2;
        }
    }
    if (opt.nodes.empty()) {
        usage();
        return 2;
    }
    // Each node at each count of channels, as nodes of their own.
    std::map<std::string, long> channelsOf;
    if (!opt.channels.empty()) {
        std::vector<std::pair<std::string, std::string>> sized;
        for (const auto &[label, program] : opt.nodes) {
            for (const long n : opt.channels) {
                const std::string name = label + "@" + std::to_string(n);
                sized.emplace_back(name, program);
                channelsOf[name] = n;
            }
        }
        opt.nodes = sized;
    }
    // Each node plain and over TLS, run after run.
    std::map<std::string, bool> overTls;
    TlsFront front;
    if (opt.tls) {
        std::string why;
        if (!makeCertificates(front, why)) {
            std::fprintf(stderr, "loadgen: %s\n", why.c_str());
            removeCertificates(front);
            return 2;
        }
        std::vector<std::pair<std::string, std::string>> both;
        for (const auto &[label, program] : opt.nodes) {
            both.emplace_back(label, program);
            both.emplace_back(label + "/tls", program);
            overTls[label + "/tls"] = true;
            if (channelsOf.count(label))
                channelsOf[label + "/tls"] = channelsOf[label];
        }
        opt.nodes = both;
    }

    if (opt.callgrind)
        return countInstructions(opt);
    if (opt.halfClose)
        return countAnswers(opt);

    const int entries = ipv4EntryCount();
    std::printf(
        "loadgen: %d runs per node, %ld asks per run (half IsBusy, half Hello), window %ld, "
        "%d IPv4 address entries\n",
        opt.runs, opt.asks, opt.window, entries);

    std::map<std::string, std::vector<double>> rate, floodCpu, start, cpu, rss;
    bool allOk = true;
    for (int run = 1; run <= opt.runs; ++run) {
        for (const auto &[label, program] : opt.nodes) {
            const RunResult r
                = runOnce(program, opt, channelsOf[label], overTls[label] ? &front : nullptr);
            if (!r.ok) {
                std::printf("run %d %-10s FAILED: %s\n", run, label.c_str(), r.error.c_str());
                allOk = false;
                continue;
            }
            std::printf("run %d %-10s %10.0f asks/s  CPU %6.1f ms  exec->GetValue %7.1f ms (CPU "
                        "%5.0f ms)  peak RSS %7ld kB%s\n",
                run, label.c_str(), r.asksPerSecond, r.floodCpuMs, r.execToGetValueMs,
                r.cpuToGetValueMs, r.peakRssKb,
                r.otherLines ? ("  (" + std::to_string(r.otherLines) + " other lines)").c_str()
                             : "");
            std::fflush(stdout);
            rate[label].push_back(r.asksPerSecond);
            floodCpu[label].push_back(r.floodCpuMs);
            start[label].push_back(r.execToGetValueMs);
            cpu[label].push_back(r.cpuToGetValueMs);
            rss[label].push_back(double(r.peakRssKb));
        }
    }

    std::printf("\nmedians:\n");
    for (const auto &node : opt.nodes) {
        const std::string &label = node.first;
        if (rate[label].empty())
            continue;
        std::printf("  %-10s %10.0f asks/s  CPU %6.1f ms  exec->GetValue %7.1f ms (CPU %5.0f ms)  "
                    "peak RSS %7.0f kB\n",
            label.c_str(), median(rate[label]), median(floodCpu[label]), median(start[label]),
            median(cpu[label]), median(rss[label]));
    }

    auto ratios = [&](const std::string &node, const char *ref, const char *title) {
        if (rate[node].empty() || rate[ref].empty())
            return;
        std::printf("  %s/%-6s asks/s %.2fx  peak RSS %.2fx  exec->GetValue %+.1f ms (%s)\n",
            node.c_str(), ref, median(rate[node]) / median(rate[ref]),
            median(rss[node]) / median(rss[ref]), median(start[node]) - median(start[ref]), title);
    };
    std::vector<std::string> measured;
    for (const auto &node : opt.nodes) {
        if (node.first.rfind("tesvar", 0) == 0)
            measured.push_back(node.first);
    }
    std::printf("\nratios:\n");
    for (const std::string &node : measured) {
        ratios(node, "bare", "bare Qt window node");
        ratios(node, "qt", "Qt reference node");
        ratios(node, "posix", "POSIX node");
    }

    for (const std::string &node : measured) {
        if (rate[node].empty() || rate["qt"].empty())
            continue;
        const double r = median(rate[node]) / median(rate["qt"]);
        const double m = median(rss[node]) / median(rss["qt"]);
        const double allowance = 100.0 * entries + 15.0;
        const double d = median(start[node]) - median(start["qt"]);
        std::printf("\ntargets for %s against the Qt reference node:\n", node.c_str());
        std::printf(
            "  asks/s         >= 1.00x        %.2fx        %s\n", r, r >= 1.0 ? "holds" : "MISSED");
        std::printf(
            "  peak RSS       <= 1.10x        %.2fx        %s\n", m, m <= 1.1 ? "holds" : "MISSED");
        std::printf("  exec->GetValue <= +%.0f ms      %+.1f ms     %s\n", allowance, d,
            d <= allowance ? "holds" : "MISSED");
    }

    // Against the floor: a bare Qt window node that only answers.
    for (const std::string &node : measured) {
        if (rate[node].empty() || rate["bare"].empty())
            continue;
        const double r = median(rate[node]) / median(rate["bare"]);
        const double c = median(floodCpu[node]) / median(floodCpu["bare"]);
        std::printf("\ntargets for %s against the bare node:\n", node.c_str());
        std::printf(
            "  asks/s         >= 1.30x        %.2fx        %s\n", r, r >= 1.3 ? "holds" : "MISSED");
        std::printf(
            "  CPU per ask    <= 1.00x        %.2fx        %s\n", c, c <= 1.0 ? "holds" : "MISSED");
    }

    // TLS against plain TCP, node by node: the same program, the same asks.
    for (const auto &node : opt.nodes) {
        const std::string &plain = node.first;
        const std::string secure = plain + "/tls";
        if (overTls[plain] || rate[plain].empty() || rate[secure].empty())
            continue;
        const double r = median(rate[secure]) / median(rate[plain]);
        const double d = median(start[secure]) - median(start[plain]);
        std::printf("\ntargets for %s against %s (plain TCP):\n", secure.c_str(), plain.c_str());
        std::printf(
            "  asks/s         >= 0.90x        %.2fx        %s\n", r, r >= 0.9 ? "holds" : "MISSED");
        std::printf(
            "  exec->GetValue <= +20 ms       %+.1f ms     %s\n", d, d <= 20 ? "holds" : "MISSED");
        std::printf("  CPU to GetValue                %+.0f ms\n",
            median(cpu[secure]) - median(cpu[plain]));
    }
    removeCertificates(front);
    return allOk ? 0 : 1;
}
