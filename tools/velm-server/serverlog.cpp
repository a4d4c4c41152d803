// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "serverlog.h"

// Turns received bytes and millisecond times into text for the server's log lines.
Q_LOGGING_CATEGORY(lcServer, "velm.server")

namespace {

constexpr int shownBytes = 160;

} // namespace

QString serverlog::shown(const QByteArray &bytes)
{
    // The cut counts bytes, before decoding, so a UTF-8 character split at the limit ends as a
    // replacement character.
    const bool cut = bytes.size() > shownBytes;
    const QString text = QString::fromUtf8(cut ? bytes.left(shownBytes) : bytes);
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\') + c;
        else if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    out += QLatin1Char('"');
    // The count is the full size: 200 bytes show the first 160, then "... (200 bytes)" outside the
    // quotes.
    if (cut)
        out += QStringLiteral("... (%1 bytes)").arg(bytes.size());
    return out;
}

QString serverlog::seconds(int ms) { return QString::number(ms / 1000.0) + QStringLiteral(" s"); }
