// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

// Cfg::readFile on fuzzed files. The input is cut at NUL bytes into up to three files,
// a.cfg, b.cfg and c.cfg in one temporary directory (the working directory), which may
// INCLUDE each other or themselves; a.cfg is read.
#include "cfg.h"
#include "fuzzsupport.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {
QTemporaryDir *dir = nullptr;
const char *const names[] = { "a.cfg", "b.cfg", "c.cfg" };
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    silenceDebugOutput();
    static int argc = 1;
    static char arg0[] = "fuzz_cfg";
    static char *argv[] = { arg0, nullptr };
    // Never destroyed: the process ends with the fuzzer, and nothing is torn down half-way.
    new QCoreApplication(argc, argv);
    dir = new QTemporaryDir;
    QDir::setCurrent(dir->path());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input
        = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const QList<QByteArray> parts = input.split('\0');
    for (int i = 0; i < 3; ++i) {
        QFile f { QString::fromLatin1(names[i]) };
        if (i < parts.size()) {
            f.open(QIODevice::WriteOnly | QIODevice::Truncate);
            f.write(parts.at(i));
            f.close();
        } else {
            f.remove();
        }
    }

    Cfg store;
    FUZZ_CHECK(store.readFile(QStringLiteral("a.cfg")));
    // Every stored key is found again, and has at least one entry.
    const QString none(QChar(0xd800));
    for (const QString &key : store.keys) {
        FUZZ_CHECK(store.upKeys.contains(key.toUpper()));
        FUZZ_CHECK(!store.values(key).isEmpty());
        FUZZ_CHECK(store.value(key, none) != none);
    }
    return 0;
}
