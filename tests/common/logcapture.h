#pragma once

#include <QString>
#include <QStringList>

// Collects every debug line written while it lives (exact text, one entry per line).
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();

    QStringList lines() const;
    void clear();
    bool contains(const QString &line) const;
};
