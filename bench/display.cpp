// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

// Display benchmarks: what the window's display costs per received line. The panel over a real
// loopback connection with its log view closed and open, and the indicator line updated with a
// short and with a mebibyte value. Runs on the offscreen platform unless another is chosen.
#include "linkindicator.h"
#include "loopbackpeer.h"
#include "velm.h"
#include "velmlink.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>

#include <memory>

namespace {

// One panel connected to a bare server socket, handshake done.
struct Panel : LoopbackPeer
{
    std::unique_ptr<Velm> velm;
    std::unique_ptr<LinkIndicator> indicator;

    bool open()
    {
        if (!listen())
            return false;
        velm = std::make_unique<Velm>();
        velm->setNodeName(QStringLiteral("tesvar"));
        velm->setKeyFile(keyFile());
        velm->setHost(QStringLiteral("127.0.0.1"));
        velm->setPort(port());
        indicator = std::make_unique<LinkIndicator>(velm->link(), QStringLiteral("chSelector"));
        indicator->resize(600, 24);
        indicator->show();
        velm->show();
        velm->connectToVelm();
        return accept([this] { return velm->isConnected(); });
    }
};

Panel *panel = nullptr;

// 1000 asks per iteration, each answered; range(0) 1 shows the log view, which echoes each line.
void BM_panelBatch(benchmark::State &state)
{
    auto *show = panel->velm->findChild<QCheckBox *>(QStringLiteral("showLogCB"));
    if (!show) {
        state.SkipWithError("no log control");
        return;
    }
    show->setChecked(state.range(0) != 0);
    constexpr qsizetype batch = 1000;
    const QByteArray bytes = QByteArray("user>tesvar IsBusy\n").repeated(batch);
    for (auto _ : state) {
        const qsizetype want = panel->lines + batch;
        panel->peer->write(bytes);
        if (!panel->waitFor(want)) {
            state.SkipWithError("answers missing");
            break;
        }
    }
    show->setChecked(false);
    state.SetItemsProcessed(state.iterations() * batch);
    state.SetLabel(state.range(0) ? "log view open" : "log view closed");
}

// A note on the indicator and its repaint; range(0) is the note's length in characters.
void BM_indicatorUpdate(benchmark::State &state)
{
    const QString note(qsizetype(state.range(0)), QLatin1Char('x'));
    for (auto _ : state) {
        panel->indicator->setNote(note);
        panel->indicator->repaint();
    }
    state.SetLabel(state.range(0) > 1000 ? "1 MiB value" : "short value");
}

void registerBenchmarks()
{
    benchmark::RegisterBenchmark("BM_panelBatch", BM_panelBatch)->Arg(0)->Arg(1)->UseRealTime();
    benchmark::RegisterBenchmark("BM_indicatorUpdate", BM_indicatorUpdate)->Arg(16)->Arg(1 << 20);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    registerBenchmarks();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    Panel p;
    if (!p.open()) {
        fprintf(stderr, "display: the loopback panel could not be set up\n");
        return 1;
    }
    panel = &p;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    panel = nullptr;
    return 0;
}
