#include "history.h"
#include "clientlog.h"

#include <QDebug>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <QTextStream>

History::History(const QString &fileName)
    : fileName(fileName)
{
}

void History::read(QString &address, QString &port) const
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qCDebug(lcClient) << "Can't open VSV_HISTORY file to get records"
                          << fileName.toUtf8().constData();
        return;
    }
    address.clear();
    port.clear();

    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"));
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QStringList parts = in.readLine().simplified().split(whiteSpace);
        if (parts.size() < 2)
            continue;
        const QString tag = parts.at(0).toUpper();
        if (tag == QLatin1String("A:"))
            address = parts.at(1);
        else if (tag == QLatin1String("P:"))
            port = parts.at(1);
    }
    file.close();
}

void History::append(const QString &record) const
{
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
        qCDebug(lcClient) << "Can't open VSV_HISTORY file to record"
                          << fileName.toUtf8().constData();
        return;
    }
    QTextStream out(&file);
    out << record;
    out.flush();
    file.close();
}
