// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QString>
#include <QStringList>

// The server history file: "A: host" and "P: port" records, only ever appended.
class History
{
public:
    // Larger files are not read: a history written by hand edits stays far below this.
    static constexpr qint64 maxBytes = 1024 * 1024;

    explicit History(const QString &fileName = QStringLiteral("VSVHistory.dat"));

    // The last recorded host and port; both stay as they are when the file cannot be read.
    void read(QString &address, QString &port) const;
    // False when the record could not be written.
    bool append(const QString &record) const;

    // The recorded hosts and ports, newest first, each value once, at most limit of each. A
    // file that cannot be read gives none, without a word: the edits say it.
    struct Offers
    {
        QStringList hosts;
        QStringList ports;
    };
    Offers offers(qsizetype limit = 20) const;

private:
    struct Records
    {
        QStringList hosts;
        QStringList ports;
    };
    // Every record in file order; false when the file cannot be read, which is said on the
    // debug stream unless quiet is set.
    bool records(Records &out, bool quiet = false) const;

    QString fileName;
};
