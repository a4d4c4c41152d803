// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "keyspelling.h"

#include <QList>

#include <algorithm>

namespace {

// Tells whether a word is a known key or option, and finds the likeliest one for a word that is
// not. Both questions run over the same fixed lists: membership goes through among(), which
// ignores letter case except where caseMatters() says otherwise, and suggestions go through
// nearest(), which filters the candidates and keeps the one with the smallest distance(). The
// lists are built at first use and do not change afterwards.
QString nearest(const QString &word, const QStringList &known, bool keysAndOptions = true)
{
    const QString up = word.toUpper();
    QString best;
    // Means nothing until best is set: the isEmpty() test below lets the first candidate in. On a
    // tie the word that stands earlier in the list stays.
    int bestDistance = 0;
    const bool dashed = word.startsWith(QLatin1Char('-'));
    for (const QString &k : known) {
        // A two-letter key is a word of its own in many files; an option only for an option.
        if (keysAndOptions
            && (k.startsWith(QLatin1Char('-')) != dashed || (!dashed && k.size() <= 2)))
            continue;
        // "-x" is no typo of "-e", but "-E" is.
        const int allowed = k.size() <= 2 ? 0 : k.size() >= 10 ? 2 : 1;
        // Never closer than their difference in length: long words cost nothing.
        if (qAbs(up.size() - k.size()) > allowed)
            continue;
        // Both sides are upper-cased because distance() itself compares letters exactly.
        const int d = KeySpelling::distance(up, k.toUpper());
        // 0 is a known word in the wrong letter case ("-E" for "-e").
        if (d <= allowed && (best.isEmpty() || d < bestDistance)) {
            best = k;
            bestDistance = d;
        }
    }
    return best;
}

bool caseMatters(const QString &option)
{
    return option == QLatin1String("-e") || option == QLatin1String("-j");
}

}

const QStringList &KeySpelling::keys()
{
    static const QStringList known { QStringLiteral("VELM_IP"), QStringLiteral("VELM_PORT"),
        QStringLiteral("NAME_ON_VELM"), QStringLiteral("KEY_ON_VELM"), QStringLiteral("Selector"),
        QStringLiteral("CH"), QStringLiteral("lang"), QStringLiteral("VELM_RECONNECT"),
        QStringLiteral("VALUE_CHECK"), QStringLiteral("VELM_ENCODING"), QStringLiteral("VELM_TLS"),
        QStringLiteral("VELM_TLS_CA"), QStringLiteral("VELM_TLS_CERT"),
        QStringLiteral("VELM_TLS_KEY"), QStringLiteral("VELM_TLS_NAME"),
        QStringLiteral("VELM_TLS_PIN"), QStringLiteral("READ_ONLY"),
        QStringLiteral("CONFIRM_SWITCH"), QStringLiteral("JOURNAL"), QStringLiteral("NOTIFY"),
        QStringLiteral("INCLUDE"), QStringLiteral("%COMMENT"), QStringLiteral("CTL_NAME_ON_VELM"),
        QStringLiteral("CTL_KEY_ON_VELM"), QStringLiteral("-e"), QStringLiteral("-j"),
        QStringLiteral("-v") };
    return known;
}

const QStringList &KeySpelling::options()
{
    static const QStringList known { QStringLiteral("-c"), QStringLiteral("-config"),
        QStringLiteral("-e"), QStringLiteral("-j"), QStringLiteral("-v"), QStringLiteral("-h"),
        QStringLiteral("--help"), QStringLiteral("--version"), QStringLiteral("--check"),
        QStringLiteral("--read-only") };
    return known;
}

static bool among(const QString &word, const QStringList &known)
{
    for (const QString &k : known) {
        // The case rule is taken from the known word, so "-E" is no option though "-V" is, and
        // nearest() can then offer "-e".
        if (caseMatters(k) ? word == k : word.compare(k, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool KeySpelling::isKey(const QString &key) { return among(key, keys()); }

bool KeySpelling::isOption(const QString &option) { return among(option, options()); }

QString KeySpelling::nearestKey(const QString &key) { return nearest(key, keys()); }

QString KeySpelling::nearestOption(const QString &option) { return nearest(option, options()); }

QString KeySpelling::nearestWord(const QString &word, const QStringList &known)
{
    return nearest(word, known, false);
}

int KeySpelling::distance(const QString &a, const QString &b)
{
    // Three rows of the usual table are enough for the swap of two neighbours.
    const qsizetype n = b.size();
    // Each row belongs to a beginning of a: before is two letters back, previous one, current is
    // being filled. With an empty a the loop never runs and the result is b's length.
    QList<int> before(n + 1), previous(n + 1), current(n + 1);
    for (qsizetype j = 0; j <= n; ++j)
        previous[j] = int(j);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        current[0] = int(i);
        for (qsizetype j = 1; j <= n; ++j) {
            const int cost = a.at(i - 1) == b.at(j - 1) ? 0 : 1;
            // The cheapest of leaving out a letter of a, adding one of b, and changing or keeping
            // one. The swap below can undercut it: "VELM_PROT" against "VELM_PORT" costs 1, not
            // the 2 of two changes.
            int d = std::min({ previous[j] + 1, current[j - 1] + 1, previous[j - 1] + cost });
            if (i > 1 && j > 1 && a.at(i - 1) == b.at(j - 2) && a.at(i - 2) == b.at(j - 1))
                d = std::min(d, before[j - 2] + 1);
            current[j] = d;
        }
        // After both swaps previous is the row just filled and current the oldest one, which the
        // next round overwrites.
        std::swap(before, previous);
        std::swap(previous, current);
    }
    return previous[n];
}
