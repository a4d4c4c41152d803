#include "logbook.h"

#include <QDateTime>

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
    const bool whole = unseen >= maxLines;
    const qsizetype n = qMin<qsizetype>(unseen, count);
    unseen = 0;
    QList<Entry> out;
    out.reserve(n);
    const qsizetype first = (next - n + maxLines) % maxLines;
    for (qsizetype i = 0; i < n; ++i)
        out.append(ring.at((first + i) % maxLines));
    emit batchReady(out, whole);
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

QString LogBook::format(const Entry &entry)
{
    return QDateTime::fromMSecsSinceEpoch(entry.msecs).toString(QStringLiteral("HH:mm:ss.zzz"))
        + QLatin1Char(' ') + mark(entry.direction) + QLatin1Char(' ') + entry.text;
}
