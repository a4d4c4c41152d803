// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

// The window's cost of following the selector's changes with few and with many channel
// buttons, in one run: the panel's signals are emitted as its link emits them, to a shown
// window on the offscreen platform, and the event loop is let run as it runs between two
// reads of the socket.
//
//   one a turn   each change followed by a turn of the event loop (a quiet bus)
//   1,000 a turn 1,000 changes, then a turn (a node making the selector broadcast)
//
// "built" is the time until every button exists: a grid too large for the screen is built
// in parts, the rest after the window's first turns.
//
// Every change checks another button, so none of them is a repeat. Each figure is the
// median of --runs runs, in microseconds of wall-clock time per change; the ratio is that
// of the largest window to the smallest.
#include "amsg.h"
#include "body.h"
#include "cfg.h"
#include "cmdtable.h"
#include "velm.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGridLayout>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

AMsg message(const QString &line, qint32 id = CmdTable::Unknown)
{
    AMsg msg;
    msg.parse(line);
    msg.id = id;
    return msg;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

struct Figures
{
    double buildMs = 0;
    double oneATurnUs = 0;
    double floodUs = 0;
};

// Channels ch1 .. chN, 64 to a row.
void setChannels(int count)
{
    static int added = 0;
    for (; added < count; ++added)
        cfg.setValue(QStringLiteral("CH"), QString(),
            QStringLiteral(" C%1 ch%1 %2 %3").arg(added + 1).arg(added % 64).arg(added / 64));
}

Figures measure(int buttons, int changes, int runs)
{
    setChannels(buttons);
    Figures f;
    std::vector<double> build, one, flood;
    // The changes go to buttons spread over the whole grid, first to last.
    std::vector<AMsg> msgs;
    for (int i = 0; i < 64; ++i)
        msgs.push_back(message(QStringLiteral("chSelector>tesvar _ChangedValue ch%1 tesvar2")
                                   .arg(1 + (i * 7919) % buttons)));
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        auto body = std::make_unique<Body>();
        body->show();
        QCoreApplication::processEvents();
        // A large grid is built in parts at the next turns of the event loop: the figures
        // are those of the whole grid.
        const auto *grid = body->findChild<QGridLayout *>(QStringLiteral("ChangeBLayout"));
        while (grid->count() < buttons)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        build.push_back(double(timer.nsecsElapsed()) / 1e6);
        Velm *panel = body->findChild<Velm *>(QStringLiteral("s_"));
        emit panel->anyAns(
            message(QStringLiteral("chSelector>tesvar @GetValue ch1"), CmdTable::GetValue));
        QCoreApplication::processEvents();

        timer.restart();
        for (int i = 0; i < changes; ++i) {
            emit panel->anyEvent(msgs[size_t(i) % msgs.size()]);
            QCoreApplication::processEvents();
        }
        one.push_back(double(timer.nsecsElapsed()) / 1e3 / changes);

        timer.restart();
        for (int i = 0; i < changes; ++i) {
            emit panel->anyEvent(msgs[size_t(i) % msgs.size()]);
            if (i % 1000 == 999)
                QCoreApplication::processEvents();
        }
        QCoreApplication::processEvents();
        flood.push_back(double(timer.nsecsElapsed()) / 1e3 / changes);
    }
    f.buildMs = median(build);
    f.oneATurnUs = median(one);
    f.floodUs = median(flood);
    return f;
}

}

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The window's journal and settings go to a directory of the run's own.
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    qputenv("XDG_STATE_HOME", QFile::encodeName(home.filePath(QStringLiteral("state"))));
    QApplication app(argc, argv);
    int runs = 5;
    int changes = 20000;
    QList<int> sizes { 4, 4096 };
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        if (args.at(i) == QLatin1String("--runs"))
            runs = qMax(1, args.at(i + 1).toInt());
        else if (args.at(i) == QLatin1String("--changes"))
            changes = qMax(1000, args.at(i + 1).toInt());
        else if (args.at(i) == QLatin1String("--sizes")) {
            sizes.clear();
            for (const QString &s : args.at(i + 1).split(QLatin1Char(',')))
                sizes.append(qMax(2, s.toInt()));
        } else {
            std::fprintf(stderr, "usage: buttons [--runs N] [--changes N] [--sizes 4,4096]\n");
            return 2;
        }
    }
    // Nothing listens there: the window stays disconnected, as the figures need no bus.
    cfg.setValue(QStringLiteral("VELM_IP"), QStringLiteral("127.0.0.1"), QString());
    cfg.setValue(QStringLiteral("VELM_PORT"), QStringLiteral("1"), QString());
    std::sort(sizes.begin(), sizes.end());

    std::printf("buttons: %d changes a run, median of %d runs\n", changes, runs);
    std::printf(
        "%8s %12s %16s %16s\n", "buttons", "built, ms", "one a turn, us", "1,000 a turn, us");
    std::vector<Figures> all;
    for (const int n : sizes) {
        all.push_back(measure(n, changes, runs));
        const Figures &f = all.back();
        std::printf("%8d %12.1f %16.2f %16.2f\n", n, f.buildMs, f.oneATurnUs, f.floodUs);
        std::fflush(stdout);
    }
    if (all.size() > 1)
        std::printf("ratio %d/%d: one a turn %.2fx, 1,000 a turn %.2fx\n", sizes.constLast(),
            sizes.constFirst(), all.back().oneATurnUs / all.front().oneATurnUs,
            all.back().floodUs / all.front().floodUs);
    return 0;
}
