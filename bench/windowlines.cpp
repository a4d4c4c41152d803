// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

// The window's work for each answer and event its link hands on, without a socket: the link's
// signals are emitted as it emits them for a line, to a window with the demo's channels.
#include "amsg.h"
#include "body.h"
#include "cfg.h"
#include "cmdtable.h"
#include "velm.h"
#include "velmlink.h"

#include <benchmark/benchmark.h>

#include <QApplication>

namespace {

Velm *panel = nullptr;

AMsg message(const char *line, qint32 id = CmdTable::Unknown)
{
    AMsg msg;
    msg.parse(QString::fromLatin1(line));
    msg.id = id;
    return msg;
}

void answer(benchmark::State &state, const AMsg &msg)
{
    for (auto _ : state)
        emit panel->link()->anyAns(msg);
}

void event(benchmark::State &state, const AMsg &msg)
{
    for (auto _ : state)
        emit panel->link()->anyEvent(msg);
}

// The selector's changes back and forth: each one checks the other button.
void changes(benchmark::State &state, const AMsg &first, const AMsg &second)
{
    bool flip = false;
    for (auto _ : state) {
        emit panel->link()->anyEvent(flip ? first : second);
        flip = !flip;
    }
}

}

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Nothing listens there: the window stays disconnected, as the figures need no bus.
    cfg.setValue(QStringLiteral("VELM_IP"), QStringLiteral("127.0.0.1"), QString());
    cfg.setValue(QStringLiteral("VELM_PORT"), QStringLiteral("1"), QString());
    for (const char *ch : { " \"Studio A\" ch1 0 0", " Studio-B ch2 1 0", " Lobby ch3 2 0",
             " \"Roof camera\" ch4 0 1", " Off off 1 1" })
        cfg.setValue(QStringLiteral("CH"), QString(), QLatin1String(ch));
    Body body;
    panel = body.findChild<Velm *>(QStringLiteral("s_"));
    emit panel->link()->anyAns(message("chSelector>tesvar @GetValue ch1", CmdTable::GetValue));

    const AMsg otherAnswer = message("other>tesvar @Hello Hello! I am other.", CmdTable::Hello);
    const AMsg selectorOther = message("chSelector>tesvar @IsBusy 0", CmdTable::IsBusy);
    const AMsg sameValue = message("chSelector>tesvar @GetValue ch1", CmdTable::GetValue);
    const AMsg setValueOk = message("chSelector>tesvar @SetValue Ok:");
    const AMsg otherEvent = message("other>tesvar _ChangedIsBusy 1");
    benchmark::RegisterBenchmark("answer from another node", answer, otherAnswer);
    benchmark::RegisterBenchmark("selector's answer to another ask", answer, selectorOther);
    benchmark::RegisterBenchmark("GetValue answer, the value shown", answer, sameValue);
    benchmark::RegisterBenchmark("SetValue answer", answer, setValueOk);
    benchmark::RegisterBenchmark("event from another node", event, otherEvent);
    benchmark::RegisterBenchmark("selector's changes, each to another button", changes,
        message("chSelector>tesvar _ChangedValue ch1 tesvar2"),
        message("chSelector>tesvar _ChangedValue ch2 tesvar2"));

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
