#include "cfg.h"

#include "hosttag.h"
#include "itemsplitter.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

Cfg cfg;

namespace {
// Deep enough for any real layout of included files, shallow enough for the stack.
constexpr int maxIncludeDepth = 32;

bool startsWithDash(const char *arg) { return arg && arg[0] == '-'; }
}

Cfg::Cfg() = default;

void Cfg::parseArgs(int argc, char **argv)
{
    int i = 0;
    while (i < argc) {
        if (!startsWithDash(argv[i])) {
            ++i;
            continue;
        }
        const QString key = QString::fromUtf8(argv[i]);
        QString value;
        if (i + 1 < argc) {
            const QString next = QString::fromUtf8(argv[i + 1]);
            if (!next.startsWith(QLatin1Char('-')))
                value = next;
            else if (next.size() > 1 && (next.at(1).isNumber() || next.at(1) == QLatin1Char('.')))
                value = next; // a negative number is a value
        }
        QStringList rest;
        int j = i + 1;
        while (j < argc && !startsWithDash(argv[j]))
            rest.append(QString::fromUtf8(argv[j++]));
        setValue(key, value, rest.join(QLatin1Char(' ')));
        i = j;
    }
}

bool Cfg::open(const QString &path)
{
    if (!readFile(path))
        return false;
    quiet = false;
    readFile(hostFileName(path));
    return true;
}

bool Cfg::readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qDebug() << "Config: Can't open config file : " << path;
        return false;
    }

    // A file that is already being read would include itself for ever.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (reading.contains(canonical)) {
        qDebug() << "Config: INCLUDE loop, file skipped :" << path;
        return true;
    }
    if (reading.size() >= maxIncludeDepth) {
        qDebug() << "Config: INCLUDE nested too deep, file skipped :" << path;
        return true;
    }
    reading.append(canonical);

    bool commentBlock = false;
    QTextStream in(&file);
    QString line;
    while (in.readLineInto(&line)) {
        const QString text = stripComment(line);
        if (isBlankLine(text))
            continue;
        QString key;
        QString value;
        const QString rest = takeItem(text, key);
        takeItem(rest, value);
        const QString up = key.toUpper();
        if (up == QLatin1String("%COMMENT")) {
            commentBlock = value.toInt() == 1;
            if (commentBlock)
                continue;
        } else if (commentBlock) {
            continue;
        }
        if (up == QLatin1String("INCLUDE"))
            readFile(value);
        else
            setValue(key, value, rest);
    }

    reading.removeLast();
    file.close();
    return true;
}

void Cfg::setValue(const QString &key, const QString &value, const QString &rest)
{
    if (!keySet.contains(key)) {
        keySet.insert(key);
        keys.append(key);
    }
    const QString up = key.toUpper();
    const auto found = upIndex.constFind(up);
    if (found != upIndex.constEnd()) {
        const qsizetype i = found.value();
        if (upValues.at(i) != value && !quiet)
            qDebug() << "Cfg::" << up << ":" << upValues.at(i) << "=>" << value;
        upValues[i] = value;
    } else {
        upIndex.insert(up, upKeys.size());
        upKeys.append(up);
        upValues.append(value);
    }
    histUpKeys.append(up);
    histRests.append(rest);
}

QString Cfg::value(const QString &key, const QString &def) const
{
    const auto found = upIndex.constFind(key.toUpper());
    return found != upIndex.constEnd() ? upValues.at(found.value()) : def;
}

QStringList Cfg::values(const QString &key) const
{
    const QString up = key.toUpper();
    QStringList result;
    for (qsizetype i = 0; i < histUpKeys.size(); ++i) {
        if (histUpKeys.at(i) == up)
            result.append(histRests.at(i));
    }
    return result;
}

QString Cfg::hostFileName(const QString &path)
{
    who.probe();
    const QString tag = hostTag(who.datagram, shortHostName());
    qDebug() << "WhoWM :: tag" << tag;
    return hostFileNameFor(path, tag);
}
