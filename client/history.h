#pragma once

#include <QString>

// The server history file: "A: host" and "P: port" records, only ever appended.
class History
{
public:
    explicit History(const QString &fileName = QStringLiteral("VSVHistory.dat"));

    // The last recorded host and port; both stay as they are when the file cannot be read.
    void read(QString &address, QString &port) const;
    void append(const QString &record) const;

private:
    QString fileName;
};
