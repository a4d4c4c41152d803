// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

// The lines the log view shows, kept cheaply as they arrive: each is stored with its time
// and direction in a ring of the latest maxLines, and the view is told of them in batches, at
// most a few times a second, however fast they come. Between two batches only the latest
// maxLines matter; older ones are overwritten unseen.
class LogBook : public QObject
{
    Q_OBJECT
public:
    enum Direction : quint8 { Received, Sent, State, Note };
    struct Entry
    {
        qint64 msecs = 0; // since the epoch
        Direction direction = Note;
        QString text;
    };

    static constexpr int maxLines = 1000;
    static constexpr int defaultBatchMs = 250;
    // Longer lines are cut when they are stored; the display rule cuts them further.
    static constexpr int storedChars = 256;

    explicit LogBook(QObject *parent = nullptr);

    // Called for every line; costs a store and, for the first line of a batch, a timer start.
    void add(Direction direction, const QString &text, qint64 msecs = 0);

    // Milliseconds between batches; tests shorten it.
    void setBatchInterval(int ms) { batch.setInterval(ms); }
    int batchInterval() const { return batch.interval(); }

    // The kept entries, oldest first.
    QList<Entry> entries() const;
    qsizetype size() const { return count; }
    // Entries added since the last batch, at most maxLines.
    qsizetype pending() const { return qMin<qsizetype>(unseen, count); }
    // Hands the pending entries to the view now.
    void flush();

    // "HH:mm:ss.zzz < text": local time, direction mark, text; utcOffset() gives the offset.
    static QString format(const Entry &entry, int utcOffsetSeconds);
    static int utcOffset();
    static QChar mark(Direction direction);

signals:
    // The entries since the last batch, oldest first, and how many came before them that
    // were overwritten unseen.
    void batchReady(const QList<LogBook::Entry> &entries, qsizetype skipped);

private:
    QList<Entry> ring;
    qsizetype next = 0; // where the next entry goes
    qsizetype count = 0;
    qsizetype unseen = 0;
    QTimer batch;
};
