// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QString>
#include <QStringList>

// The keys and options tesvar reads, and the nearest of them to a word that is none of them:
// a typo is one letter left out, added, changed or two letters swapped (two such for keys of
// ten letters and more), so a word far from every key, as another program's key, matches none.
// Keys of two letters get no suggestion, and options are only suggested for words with a dash.
class KeySpelling
{
public:
    // Configuration keys as the documentation writes them (compared without case).
    static const QStringList &keys();
    // Command-line options; "-e" and "-j" are compared with case, the others without.
    static const QStringList &options();

    static bool isKey(const QString &key);
    static bool isOption(const QString &option);
    // The nearest known key (or option) when it is close enough; empty otherwise.
    static QString nearestKey(const QString &key);
    static QString nearestOption(const QString &option);
    // The nearest of other words (channel names) by the same measure, without the rules for
    // short keys and dashes.
    static QString nearestWord(const QString &word, const QStringList &known);

    // Letters left out, added or changed, and neighbours swapped, between a and b.
    static int distance(const QString &a, const QString &b);
};
