// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

// tesvarctl from exec to exit on loopback against the stand-in server and selector, beside the
// window's exec to its GetValue, in one run; then watch against a selector that sends 100,000
// changes a second for ten seconds, with tesvarctl's memory. tesvarctl probes the network for
// the host tag only when a host file could be chosen by it, so each command is timed twice: with
// no host file beside the configuration, and with one (the probe runs, nobody answers). --before
// times another build of tesvarctl in the same runs, interleaved. Run inside a private network
// namespace (the window and the probe broadcast on every interface):
//
//   in_private_netns build/bench/ctlbench --ctl build/ctl/tesvarctl --tesvar build/app/tesvar
//       [--before OLD/tesvarctl] [--tesvar-before OLD/tesvar] [--runs 15] [--rate 100000]
//       [--seconds 10]
#include "hosttag.h"
#include "selectornode.h"
#include "velmserver.h"
#include "whowm.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace {

// Runs this process's event loop until done() holds or ms milliseconds pass. The server, the
// selector and the QProcess objects of this program depend on that loop, so a plain sleep here
// would stall the very peers being waited for. done() is tested first: a condition that already
// holds returns true without handling an event.
bool waitUntil(const std::function<bool()> &done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

// Takes its own copy to sort, so callers keep their values in run order. The element at size / 2
// is returned without averaging: the 8th smallest of 15, the 3rd smallest of 4. An empty list
// gives 0.
double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v.at(v.size() / 2);
}

// The link's target names the namespace, so processes that share one read the same text. Equality
// with process 1 means this program is still on the machine's own network, and main() then refuses
// to run.
bool privateNetwork()
{
    return QFile::symLinkTarget(QStringLiteral("/proc/self/ns/net"))
        != QFile::symLinkTarget(QStringLiteral("/proc/1/ns/net"));
}

// Reads one figure from the process's status file. The field is given with its colon: for "VmRSS:"
// the line "VmRSS:   12345 kB" loses its first 6 characters, is trimmed to "12345 kB" and yields
// 12345. The result is -1 when the file cannot be opened or has no such line, as after the process
// has gone.
qint64 statusKb(qint64 pid, const char *field)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// Milliseconds from exec to exit; -1 when it failed.
double timeRun(const QString &program, const QStringList &args, const QString &dir)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer t;
    // Started before the fork and exec, so the cost of creating the process is part of the figure.
    t.start();
    p.start(program, args);
    // waitForFinished() would block the event loop, and with it the server that the command is
    // talking to.
    if (!waitUntil([&p] { return p.state() == QProcess::NotRunning; }, 20000)) {
        p.kill();
        p.waitForFinished();
        return -1;
    }
    return p.exitCode() == 0 ? t.nsecsElapsed() / 1e6 : -1;
}

}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption ctlOption(
        QStringLiteral("ctl"), QStringLiteral("tesvarctl"), QStringLiteral("PATH"));
    const QCommandLineOption tesvarOption(
        QStringLiteral("tesvar"), QStringLiteral("tesvar"), QStringLiteral("PATH"));
    const QCommandLineOption beforeOption(QStringLiteral("before"),
        QStringLiteral("another tesvarctl, timed beside"), QStringLiteral("PATH"));
    const QCommandLineOption tesvarBeforeOption(QStringLiteral("tesvar-before"),
        QStringLiteral("another tesvar, timed beside"), QStringLiteral("PATH"));
    const QCommandLineOption runsOption(
        QStringLiteral("runs"), QStringLiteral("runs"), QStringLiteral("N"), QStringLiteral("15"));
    const QCommandLineOption rateOption(QStringLiteral("rate"), QStringLiteral("changes a second"),
        QStringLiteral("N"), QStringLiteral("100000"));
    const QCommandLineOption secondsOption(QStringLiteral("seconds"),
        QStringLiteral("flood seconds"), QStringLiteral("N"), QStringLiteral("10"));
    parser.addOptions({ ctlOption, tesvarOption, beforeOption, tesvarBeforeOption, runsOption,
        rateOption, secondsOption });
    parser.process(app);
    if (!privateNetwork()) {
        std::fprintf(stderr, "ctlbench: run inside a private network namespace\n");
        return 2;
    }
    // The children run with the temporary directory as their working directory, so a path relative
    // to the caller's directory has to be made absolute first.
    const QString ctl = QFileInfo(parser.value(ctlOption)).absoluteFilePath();
    // An option left out stays an empty string, which the isEmpty() tests further down use to skip
    // that build.
    const QString tesvar = parser.value(tesvarOption).isEmpty()
        ? QString()
        : QFileInfo(parser.value(tesvarOption)).absoluteFilePath();
    const QString before = parser.value(beforeOption).isEmpty()
        ? QString()
        : QFileInfo(parser.value(beforeOption)).absoluteFilePath();
    const int runs = parser.value(runsOption).toInt();

    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("keys"));
    // Every node gets the same one-line key in two places: under keys/ for the server, and beside
    // config.cfg for the node itself. The two copies have to agree or the handshakes fail.
    for (const char *node : { "tesvar", "tesvar-ctl", "chSelector" }) {
        for (const QString &place : { QStringLiteral("keys/"), QString() }) {
            QFile f(dir.filePath(place + QLatin1String(node) + QLatin1String(".key")));
            f.open(QIODevice::WriteOnly);
            f.write("bench-key\n");
            f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        }
    }
    VelmServer server;
    server.setKeyDir(dir.filePath(QStringLiteral("keys")));
    // Every connection of the benchmark comes from 127.0.0.1. With the defaults, 6 rows of 15 runs
    // make 90 commands in quick succession, and 180 with --before, so the limits are raised well
    // above that.
    VelmServer::Limits limits;
    limits.maxHandshakesPerAddress = 1000;
    limits.maxWrongKeysPerSecond = 1000;
    server.setLimits(limits);
    if (!server.listen())
        return 1;
    SelectorNode selector;
    selector.setKeyFile(dir.filePath(QStringLiteral("chSelector.key")));
    selector.connectToServer(QStringLiteral("127.0.0.1"), server.serverPort());
    waitUntil([&selector] { return selector.isReady(); }, 5000);
    const QString config = dir.filePath(QStringLiteral("config.cfg"));
    {
        // The enclosing block ends the QFile's life, so the text is flushed and closed before it
        // is copied below and before a child reads it.
        QFile f(config);
        f.open(QIODevice::WriteOnly);
        f.write("lang English\nVELM_IP 127.0.0.1\nVELM_PORT "
            + QByteArray::number(server.serverPort())
            + "\nCTL_KEY_ON_VELM tesvar-ctl.key\nCH A ch1 0 0\nCH B ch2 1 0\nCH C ch3 2 0\n");
    }
    // The same, beside a host file of another site: the probe must run to rule it out.
    const QString site = dir.filePath(QStringLiteral("site"));
    QDir(dir.path()).mkpath(QStringLiteral("site"));
    QFile::copy(config, dir.filePath(QStringLiteral("site/config.cfg")));
    // config.cfg names the key file without a directory, so the copy in site/ needs the key next
    // to it too.
    QFile::copy(dir.filePath(QStringLiteral("tesvar-ctl.key")),
        dir.filePath(QStringLiteral("site/tesvar-ctl.key")));
    QFile::setPermissions(
        dir.filePath(QStringLiteral("site/tesvar-ctl.key")), QFile::ReadOwner | QFile::WriteOwner);
    {
        // The name ends in this machine's own short host name, and the content adds ch4, which
        // config.cfg lacks.
        QFile f(dir.filePath(QStringLiteral("site/config-lab2-%1.cfg").arg(shortHostName())));
        f.open(QIODevice::WriteOnly);
        f.write("CH D ch4 3 0\n");
    }

    // The probe alone, as start-up makes it.
    QList<double> probe;
    for (int i = 0; i < runs; ++i) {
        // A fresh object for each round, so nothing one probe learnt can shorten the next. The
        // median is also the base of the goals printed later.
        WhoWM who;
        QElapsedTimer t;
        t.start();
        who.probe();
        probe << t.nsecsElapsed() / 1e6;
    }

    // One row for each build, command and directory, the runs interleaved.
    struct Row
    {
        QString what;
        QString program;
        QString dir;
        QStringList args;
        // One entry per run, in milliseconds; -1 stands for a failed run.
        QList<double> ms;
    };
    QList<Row> rows;
    for (const QString &program : { before, ctl }) {
        if (program.isEmpty())
            continue;
        const QString who = program == before ? QStringLiteral("before: ") : QString();
        for (const QString &where : { dir.path(), site }) {
            const QString how = where == site ? QStringLiteral(", host file") : QString();
            rows.append({ who + QStringLiteral("tesvarctl list") + how, program, where,
                { "-c", "config.cfg", "list" }, {} });
            rows.append({ who + QStringLiteral("tesvarctl get") + how, program, where,
                { "-c", "config.cfg", "get" }, {} });
            rows.append({ who + QStringLiteral("tesvarctl set (confirmed)") + how, program, where,
                { "-c", "config.cfg", "set" }, {} });
        }
    }
    // The run is the outer loop and the row the inner one, so a slow spell of the machine falls on
    // all rows rather than on one build or command.
    for (int i = 0; i < runs; ++i) {
        for (Row &r : rows) {
            QStringList args = r.args;
            // Runs 0, 2, 4 ask for ch3 and runs 1, 3, 5 for ch1, so the channel asked for changes
            // from one run to the next. The channel is added to a copy, which leaves the row's own
            // arguments ending in "set".
            if (args.last() == QLatin1String("set"))
                args << (i % 2 ? QStringLiteral("ch1") : QStringLiteral("ch3"));
            r.ms << timeRun(r.program, args, r.dir);
        }
    }
    // The window: from exec to its GetValue at the selector; --tesvar-before beside it.
    const QString tesvarBefore = parser.value(tesvarBeforeOption).isEmpty()
        ? QString()
        : QFileInfo(parser.value(tesvarBeforeOption)).absoluteFilePath();
    QList<double> window, windowBefore;
    // Even turns time tesvar and odd ones the earlier build. With 15 runs that is qMin(15, 5) * 2
    // = 10 turns, 5 for each; a build without a path is skipped.
    for (int i = 0; i < qMin(runs, 5) * 2; ++i) {
        const QString program = i % 2 ? tesvarBefore : tesvar;
        if (!program.isEmpty()) {
            bool asked = false;
            const auto c = QObject::connect(
                &selector, &SelectorNode::report, &app, [&asked](const QString &line) {
                    // The colon after the name keeps a GetValue from tesvar-ctl from matching.
                    if (line.startsWith(QLatin1String("GetValue from tesvar:")))
                        asked = true;
                });
            QProcess p;
            p.setWorkingDirectory(dir.path());
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("xdg")));
            p.setProcessEnvironment(env);
            p.setStandardOutputFile(QProcess::nullDevice());
            p.setStandardErrorFile(QProcess::nullDevice());
            QElapsedTimer t;
            t.start();
            p.start(program, { "-c", "config.cfg", "-e" });
            // A run that times out adds no value here, unlike timeRun(), which reports -1.
            if (waitUntil([&asked] { return asked; }, 20000))
                (i % 2 ? windowBefore : window) << t.nsecsElapsed() / 1e6;
            // The handler holds a reference to this turn's asked, so it must be gone before that
            // variable is.
            QObject::disconnect(c);
            p.terminate();
            waitUntil([&p] { return p.state() == QProcess::NotRunning; }, 5000);
            if (p.state() != QProcess::NotRunning) {
                p.kill();
                p.waitForFinished();
            }
        }
    }
    const auto row = [](const QString &what, const QList<double> &v) {
        // A failed run's -1 stays among the values and shows up as the minimum, so the line is
        // marked.
        const bool failed = std::any_of(v.cbegin(), v.cend(), [](double d) { return d < 0; });
        std::printf("%-46s median %7.1f ms  min %7.1f ms%s\n", qPrintable(what), median(v),
            v.isEmpty() ? 0 : *std::min_element(v.cbegin(), v.cend()),
            failed ? "  (failures)" : "");
    };
    std::printf("== exec to exit, %d runs\n", runs);
    row(QStringLiteral("WhoWithMe probe (in process)"), probe);
    for (const Row &r : std::as_const(rows))
        row(r.what, r.ms);
    if (!tesvarBefore.isEmpty())
        row(QStringLiteral("before: tesvar: exec to GetValue"), windowBefore);
    row(QStringLiteral("tesvar: exec to GetValue"), window);
    // With a probe median of 100 ms this prints 130.0 and 140.0. The goals are printed for
    // comparison and do not change the exit status.
    std::printf("goals: get <= probe + 30 ms (%.1f), set <= probe + 40 ms (%.1f)\n",
        median(probe) + 30, median(probe) + 40);
    std::fflush(stdout);

    // The flood: the selector's node replaced by one that sends changes at the rate asked.
    selector.disconnectFromServer();
    // The raw socket below logs in under the selector's name, so the real selector has to be off
    // the bus first.
    waitUntil([&selector] { return !selector.isReady(); }, 5000);
    QTcpSocket flood;
    flood.connectToHost(QStringLiteral("127.0.0.1"), server.serverPort());
    waitUntil([&flood] { return flood.canReadLine(); }, 5000);
    // The server's opening number is dropped: the key file has a single line, so there is no
    // choice of key to make.
    flood.readLine();
    flood.write("chSelector bench-key\n");
    waitUntil([&flood] { return flood.canReadLine(); }, 5000);
    if (!flood.readLine().contains("Ok:"))
        return 1;

    const int rate = parser.value(rateOption).toInt();
    const int seconds = parser.value(secondsOption).toInt();
    // Widened before multiplying, as a high rate over many seconds can exceed an int. The defaults
    // give 100000 * 10 = 1,000,000 changes.
    const qint64 total = qint64(rate) * seconds;
    QProcess watch;
    watch.setWorkingDirectory(dir.path());
    qint64 printed = 0;
    QObject::connect(&watch, &QProcess::readyReadStandardOutput, &app, [&watch, &printed] {
        const QByteArray b = watch.readAllStandardOutput();
        // Counting line ends rather than parsing lines makes it irrelevant where a read cuts the
        // output.
        printed += b.count('\n');
    });
    watch.start(ctl, { "-c", "config.cfg", "watch" });
    const bool asked = waitUntil(
        [&flood] {
            while (flood.canReadLine()) {
                if (flood.readLine().contains("GetValue"))
                    return true;
            }
            return false;
        },
        10000);
    if (!asked)
        return 1;
    // The flood socket now answers as the selector would. The line this makes watch print is the
    // first one counted, hence the total + 1 and printed - 1 below.
    flood.write("chSelector>tesvar-ctl @GetValue ch1\n");
    waitUntil([&printed] { return printed >= 1; }, 5000);
    const qint64 pid = watch.processId();
    // Taken after the first printed line, so it shows a connected, idle client before the load.
    const qint64 rssStart = statusKb(pid, "VmRSS:");

    QElapsedTimer clock;
    clock.start();
    qint64 sent = 0;
    qint64 rssMax = 0;
    QList<qint64> rssEachSecond;
    // Sent in turn, so consecutive changes differ in channel, and the first, ch2, differs from the
    // ch1 just answered.
    const QByteArray events[2] = { "chSelector>tesvar-ctl _ChangedValue ch2 flood\n",
        "chSelector>tesvar-ctl _ChangedValue ch3 flood\n" };
    QByteArray batch;
    while (sent < total) {
        // Pacing follows the clock and not a count per turn: at 5 ms and 100,000 a second 500 are
        // due, so if 300 have gone out this batch holds 200. A late turn catches up by itself, and
        // qMin stops at the total.
        const qint64 due = qMin(total, clock.elapsed() * rate / 1000);
        batch.clear();
        for (; sent < due; ++sent)
            batch += events[sent % 2];
        if (!batch.isEmpty())
            flood.write(batch);
        // The server runs in this same loop: here it gets to forward the batch, and the output of
        // watch is read.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        // Samples once per full second elapsed: the list's length is the number of seconds already
        // covered.
        if (rssEachSecond.size() < clock.elapsed() / 1000) {
            const qint64 rss = statusKb(pid, "VmRSS:");
            rssEachSecond << rss;
            rssMax = qMax(rssMax, rss);
        }
        // Above 64 MiB of unsent bytes the loop pauses up to 10 ms to write, which limits how far
        // the backlog grows in this process.
        if (flood.bytesToWrite() > (64 << 20))
            flood.waitForBytesWritten(10);
    }
    // The moment the last change was handed to the socket, from which the delay of the last
    // printed line is reckoned.
    const double sendSeconds = clock.nsecsElapsed() / 1e9;
    waitUntil([&] { return printed >= total + 1; }, 60000);
    const double doneSeconds = clock.nsecsElapsed() / 1e9;
    // Read while watch is still alive, as its /proc entry goes with it. The kernel's high-water
    // mark also covers peaks between the samples taken each second.
    const qint64 hwm = statusKb(pid, "VmHWM:");
    watch.terminate();
    waitUntil([&watch] { return watch.state() == QProcess::NotRunning; }, 5000);

    std::printf("== watch against %d changes a second for %d s\n", rate, seconds);
    std::printf("sent %lld changes in %.2f s (%.0f a second); printed %lld, the last %.0f ms after "
                "the last was sent\n",
        static_cast<long long>(sent), sendSeconds, sent / sendSeconds,
        static_cast<long long>(printed - 1), (doneSeconds - sendSeconds) * 1000);
    QStringList each;
    for (const qint64 kb : std::as_const(rssEachSecond))
        each << QString::number(kb / 1024.0, 'f', 1);
    std::printf("tesvarctl memory: %.1f MiB before, each second %s MiB, peak (VmHWM) %.1f MiB\n",
        rssStart / 1024.0, qPrintable(each.join(QStringLiteral(" "))), hwm / 1024.0);
    return 0;
}
