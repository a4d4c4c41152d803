// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QDir>
#include <QFile>

// Figures of this process from /proc, for the bounds the soak tests state.
inline qint64 procStatusKb(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    const QByteArray name = QByteArray(field) + ':';
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(name))
            return line.mid(name.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

inline qint64 residentKb() { return procStatusKb("VmRSS"); }

inline int openDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd"))
                   .entryList(QDir::AllEntries | QDir::NoDotAndDotDot)
                   .size());
}

// AddressSanitizer keeps freed blocks in quarantine, so resident memory is no measure there.
#if defined(__SANITIZE_ADDRESS__)
#define TESVAR_MEMORY_MEASURABLE 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TESVAR_MEMORY_MEASURABLE 0
#endif
#endif
#ifndef TESVAR_MEMORY_MEASURABLE
#define TESVAR_MEMORY_MEASURABLE 1
#endif
