// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "logbook.h"

#include <QDateTime>

#include <iterator>

// Stores log lines in a fixed ring and hands them on in batches. add() overwrites the slot at next
// and starts the single-shot timer only when it is idle, so the first line of a batch sets the
// deadline and later ones do not postpone it. flush() emits the newest unseen entries in order and
// resets unseen, while entries() reads the whole ring and leaves that count alone.
LogBook::LogBook(QObject *parent)
    : QObject(parent)
{
    ring.resize(maxLines);
    batch.setSingleShot(true);
    batch.setInterval(defaultBatchMs);
    connect(&batch, &QTimer::timeout, this, &LogBook::flush);
}

void LogBook::add(Direction direction, const QString &text, qint64 msecs)
{
    Entry &e = ring[next];
    e.msecs = msecs ? msecs : QDateTime::currentMSecsSinceEpoch();
    e.direction = direction;
    // Shared, not copied, unless it is long.
    e.text = text.size() > storedChars ? text.left(storedChars + 1) : text;
    next = (next + 1) % maxLines;
    if (count < maxLines)
        ++count;
    ++unseen;
    if (!batch.isActive())
        batch.start();
}

QList<LogBook::Entry> LogBook::entries() const
{
    QList<Entry> out;
    out.reserve(count);
    // next is one past the newest entry, so count slots back lies the oldest. maxLines is added
    // because the difference can be negative: next 3 with a full ring gives (3 - 1000 + 1000) %
    // 1000 = 3.
    const qsizetype first = (next - count + maxLines) % maxLines;
    for (qsizetype i = 0; i < count; ++i)
        out.append(ring.at((first + i) % maxLines));
    return out;
}

void LogBook::flush()
{
    batch.stop();
    if (unseen == 0)
        return;
    // unseen also counts overwritten entries: after 1500 adds n is 1000 and skipped 500.
    const qsizetype n = qMin<qsizetype>(unseen, count);
    const qsizetype skipped = unseen - n;
    // Reset before the emit, so a line added by a receiver counts for the next batch.
    unseen = 0;
    QList<Entry> out;
    out.reserve(n);
    const qsizetype first = (next - n + maxLines) % maxLines;
    for (qsizetype i = 0; i < n; ++i)
        out.append(ring.at((first + i) % maxLines));
    emit batchReady(out, skipped);
}

QChar LogBook::mark(Direction direction)
{
    switch (direction) {
    case Received:
        return QLatin1Char('<');
    case Sent:
        return QLatin1Char('>');
    case State:
        return QLatin1Char('*');
    case Note:
        break;
    }
    return QLatin1Char('-');
}

QString LogBook::format(const Entry &entry, int utcOffsetSeconds)
{
    // Written out by hand: a date-time conversion per line would cost more than the rest.
    constexpr qint64 day = 24 * 3600 * 1000;
    // % keeps the sign of a negative time, hence the second day: -1000 becomes 86399000, shown as
    // 23:59:59.
    const qint64 ms = ((entry.msecs + qint64(utcOffsetSeconds) * 1000) % day + day) % day;
    const int h = int(ms / 3600000), m = int(ms / 60000 % 60), sec = int(ms / 1000 % 60),
              milli = int(ms % 1000);
    const char16_t stamp[] = { char16_t('0' + h / 10), char16_t('0' + h % 10), ':',
        char16_t('0' + m / 10), char16_t('0' + m % 10), ':', char16_t('0' + sec / 10),
        char16_t('0' + sec % 10), '.', char16_t('0' + milli / 100), char16_t('0' + milli / 10 % 10),
        char16_t('0' + milli % 10), ' ', char16_t(mark(entry.direction).unicode()), ' ' };
    QString out;
    out.reserve(qsizetype(std::size(stamp)) + entry.text.size());
    out.append(QStringView(stamp, qsizetype(std::size(stamp))));
    out.append(entry.text);
    return out;
}

int LogBook::utcOffset() { return QDateTime::currentDateTime().offsetFromUtc(); }
