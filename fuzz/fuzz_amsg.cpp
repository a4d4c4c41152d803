// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

// AMsg::parse on arbitrary lines.
#include "amsg.h"
#include "fuzzsupport.h"

#include <QString>

// Decodes each input as UTF-8, parses it and aborts through FUZZ_CHECK when the returned flag and
// the filled fields disagree. The fuzzer calls the initializer once, before the first input.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    silenceDebugOutput();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    AMsg msg;
    const bool valid = msg.parse(text);

    FUZZ_CHECK(valid == msg.valid);
    FUZZ_CHECK(!msg.line.contains(QLatin1Char('\n')) && !msg.line.contains(QLatin1Char('\r')));
    if (!valid) {
        // A rejected line must leave kind at 3; the checks below apply to accepted lines alone.
        FUZZ_CHECK(msg.kind == 3);
        return 0;
    }
    FUZZ_CHECK(msg.kind >= 0 && msg.kind <= 2);
    FUZZ_CHECK(msg.address == msg.from + QLatin1Char('>') + msg.to);
    // Node "a" with channel "b" must give "a.b"; an empty channel gives "a" without a dot.
    FUZZ_CHECK(msg.fromFull
        == (msg.fromCh.isEmpty() ? msg.fromNode : msg.fromNode + QLatin1Char('.') + msg.fromCh));
    FUZZ_CHECK(
        msg.toFull == (msg.toCh.isEmpty() ? msg.toNode : msg.toNode + QLatin1Char('.') + msg.toCh));
    FUZZ_CHECK(!msg.fromNode.contains(QLatin1Char('.')) && !msg.toNode.contains(QLatin1Char('.')));
    FUZZ_CHECK(msg.firstParam == (msg.params.isEmpty() ? QString() : msg.params.first()));
    FUZZ_CHECK(msg.line.endsWith(msg.body));

    // The record is a value: a copy parses to the same fields.
    AMsg again;
    // Parses the stored line, not the input, so the result must survive its own reparsing.
    again.parse(msg.line);
    FUZZ_CHECK(again.params == msg.params && again.cmd == msg.cmd && again.kind == msg.kind);
    return 0;
}
