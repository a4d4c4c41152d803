// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

// Micro benchmarks: the item splitter, the message parser, and the link's handling
// of one received line (read, parse, answer) measured through a real loopback
// connection, one line at a time and in batches. No widgets: the link alone.
#include "amsg.h"
#include "itemsplitter.h"
#include "loopbackpeer.h"
#include "velmlink.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <memory>

namespace {

// Times text parsing on fixed sample lines, then the whole path of a line through a live VelmLink.
// main registers the benchmarks, opens one Link and publishes it through a global pointer. The
// dispatch benchmarks write asks into the peer socket and spin the event loop in waitFor until the
// peer has counted the answers. That counter is a running total shared by both and not reset
// between them, so every wait target starts from its current value.
const char configLine[] = "CH        \"Left side\" ch1 0 0      ";
const char askLine[] = "user.c1>tesvar Hello\n";
const char answerLine[] = "chSelector>tesvar @GetValue ch2\n";
const char paramLine[] = "user>tesvar.ch2 Start \"two words\" 3 4.5 -x last\r\n";

void BM_takeItem(benchmark::State &state)
{
    const QString text = QString::fromLatin1(state.range(0) == 0 ? configLine : paramLine);
    for (auto _ : state) {
        QString rest = text;
        QString item;
        int n = 0;
        // The loop ends once takeItem hands back an empty rest, so each call has to shorten the
        // text.
        while (!rest.isEmpty()) {
            rest = takeItem(rest, item);
            ++n;
        }
        // The count is handed to the library so that the compiler cannot drop the loop as unused
        // work.
        benchmark::DoNotOptimize(n);
    }
    state.SetLabel(state.range(0) == 0 ? "config line" : "message line");
}

void BM_AMsgParse(benchmark::State &state)
{
    const QString lines[] = { QString::fromLatin1(askLine), QString::fromLatin1(answerLine),
        QString::fromLatin1(paramLine) };
    // The index is not checked: the arguments registered for this benchmark, 0 to 2, must match
    // both this array and the labels below.
    const QString &line = lines[state.range(0)];
    for (auto _ : state) {
        // A fresh message per pass, so its construction and destruction are part of the figure.
        AMsg msg;
        benchmark::DoNotOptimize(msg.parse(line));
    }
    const char *labels[] = { "ask", "answer", "ask with params" };
    state.SetLabel(labels[state.range(0)]);
}

// One link connected to a bare server socket, handshake done.
struct Link : LoopbackPeer
{
    std::unique_ptr<VelmLink> node;

    bool open()
    {
        // Listening comes first because the system picks the port, and port() has no number to
        // give the node before that.
        if (!listen())
            return false;
        node = std::make_unique<VelmLink>();
        node->setNodeName(QStringLiteral("tesvar"));
        node->setKeyFile(keyFile());
        node->connectToHost(QStringLiteral("127.0.0.1"), port());
        return accept([this] { return node->isConnected(); });
    }
};

Link *link = nullptr;

const QByteArray asks[] = { "user>tesvar IsBusy\n", "user.c1>tesvar Hello\n" };

void BM_dispatchRoundTrip(benchmark::State &state)
{
    const QByteArray &ask = asks[state.range(0)];
    for (auto _ : state) {
        // Taken before the write: with 41 lines counted so far, the wait is for the 42nd.
        const qsizetype want = link->lines + 1;
        link->peer->write(ask);
        if (!link->waitFor(want)) {
            state.SkipWithError("no answer");
            break;
        }
    }
    state.SetLabel(state.range(0) == 0 ? "IsBusy" : "Hello");
}

void BM_dispatchBatch(benchmark::State &state)
{
    const qsizetype batch = state.range(1);
    // Built outside the timed loop. 1000 copies of the 19-byte IsBusy ask make one write of 19,000
    // bytes.
    const QByteArray bytes = asks[state.range(0)].repeated(batch);
    for (auto _ : state) {
        const qsizetype want = link->lines + batch;
        link->peer->write(bytes);
        if (!link->waitFor(want)) {
            state.SkipWithError("answers missing");
            break;
        }
    }
    // Counts answers rather than passes: 20 passes of 1000 give 20,000 items.
    state.SetItemsProcessed(state.iterations() * batch);
    state.SetLabel(state.range(0) == 0 ? "IsBusy" : "Hello");
}

// Registered from main rather than by static objects, in the order they run.
void registerBenchmarks()
{
    benchmark::RegisterBenchmark("BM_takeItem", BM_takeItem)->Arg(0)->Arg(1);
    benchmark::RegisterBenchmark("BM_AMsgParse", BM_AMsgParse)->Arg(0)->Arg(1)->Arg(2);
    // Real time, since the loop sleeps while it waits for the socket and processor time would
    // leave that out.
    benchmark::RegisterBenchmark("BM_dispatchRoundTrip", BM_dispatchRoundTrip)
        ->Arg(0)
        ->Arg(1)
        ->UseRealTime();
    benchmark::RegisterBenchmark("BM_dispatchBatch", BM_dispatchBatch)
        ->Args({ 0, 1000 })
        ->Args({ 1, 1000 })
        ->UseRealTime();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    registerBenchmarks();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    Link l;
    if (!l.open()) {
        fprintf(stderr, "micro: the loopback link to the client could not be set up\n");
        return 1;
    }
    link = &l;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The Link lives on main's stack, so the pointer is cleared before it goes.
    link = nullptr;
    return 0;
}
