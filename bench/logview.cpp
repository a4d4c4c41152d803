// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

// What a received line costs the panel with its log view closed and open: a peer on its own
// thread confirms the node and writes event lines as fast as the node reads them; the time
// from the first to the last line, over the number of lines, is the cost of one. Also the
// time a click takes to reach the wire while a flood of a million lines a second arrives.
//
//   logview [--lines N] [--runs R]     (offscreen unless QT_QPA_PLATFORM says otherwise)
#include "logview.h"
#include "floodpanel.h"
#include "velm.h"
#include "velmlink.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

struct Result
{
    double usPerLine = 0; // wall time
    double cpuUsPerLine = 0; // the main thread's processor time
};

qint64 threadCpuNs()
{
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

Result perLine(bool viewOpen, long long lines)
{
    Result r;
    FloodPeer peer("bench");
    Velm v;
    if (!bringUpPanel(v, peer, viewOpen))
        return r;
    long long events = 0;
    QObject::connect(v.link(), &VelmLink::anyEvent, &v, [&events] { ++events; });
    QElapsedTimer t;
    peer.flood(lines);
    t.start();
    const qint64 cpu = threadCpuNs();
    while (events < lines && t.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    r.usPerLine = double(t.nsecsElapsed()) / 1000.0 / double(lines);
    r.cpuUsPerLine = double(threadCpuNs() - cpu) / 1000.0 / double(lines);
    return r;
}

// From the moment the click is posted to the event loop until its line arrives at the peer.
double clickUnderFlood(bool viewOpen)
{
    FloodPeer peer("bench");
    Velm v;
    if (!bringUpPanel(v, peer, viewOpen))
        return -1;
    peer.flood(0, 1000000);
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    std::vector<double> ms;
    for (int i = 0; i < 5; ++i) {
        const std::string line = "bench>chSelector SetValue ch" + std::to_string(i);
        peer.watch(line);
        const auto posted = FloodPeer::Clock::now();
        QTimer::singleShot(0, &v, [&v, i] {
            v.sendCmd(
                QString(), QStringLiteral("chSelector"), QStringLiteral("SetValue ch%1").arg(i));
        });
        t.restart();
        while (!peer.wasSeen() && t.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        ms.push_back(peer.wasSeen()
                ? std::chrono::duration<double, std::milli>(peer.seenTime() - posted).count()
                : 5000.0);
    }
    std::sort(ms.begin(), ms.end());
    return ms.back();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    long long lines = 200000;
    int runs = 5;
    for (int i = 1; i + 1 < argc; ++i) {
        if (qstrcmp(argv[i], "--lines") == 0)
            lines = QByteArray(argv[++i]).toLongLong();
        else if (qstrcmp(argv[i], "--runs") == 0)
            runs = QByteArray(argv[++i]).toInt();
    }
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    QFile key(QStringLiteral("bench.key"));
    if (!key.open(QIODevice::WriteOnly) || key.write("k1\nk2\nk3\n") != 9)
        return 1;
    key.close();

    std::vector<double> closed, open, closedCpu, openCpu;
    for (int i = 0; i < runs; ++i) {
        const Result c = perLine(false, lines), o = perLine(true, lines);
        closed.push_back(c.usPerLine);
        open.push_back(o.usPerLine);
        closedCpu.push_back(c.cpuUsPerLine);
        openCpu.push_back(o.cpuUsPerLine);
    }
    const double c = median(closed), o = median(open);
    const double cc = median(closedCpu), oc = median(openCpu);
    std::printf("per received line, %lld lines, median of %d runs (wall / main thread cpu):\n",
        lines, runs);
    std::printf("  log view closed  %.3f us / %.3f us\n  log view open    %.3f us / %.3f us\n"
                "  ratio            %.2f / %.2f (target at most 2)\n",
        c, cc, o, oc, c > 0 ? o / c : 0.0, cc > 0 ? oc / cc : 0.0);
    std::printf("click to wire under 1,000,000 lines/s, worst of 5:\n");
    std::printf("  log view closed  %.1f ms\n", clickUnderFlood(false));
    std::printf("  log view open    %.1f ms (target at most 50)\n", clickUnderFlood(true));
    return 0;
}
