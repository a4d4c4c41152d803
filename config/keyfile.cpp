#include "keyfile.h"

#include "regularfile.h"

#include <QByteArray>
#include <QStringView>

bool KeyFile::read(const QString &path, QStringList *keys, QString *reason)
{
    keys->clear();
    QByteArray data;
    if (!RegularFile::read(path, RegularFile::defaultMaxBytes, &data, reason))
        return false;
    const QString text = RegularFile::decodeText(std::move(data));
    qsizetype from = 0;
    while (from < text.size()) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), from);
        if (end < 0)
            end = text.size(); // a last line without a line feed counts
        keys->append(QStringView(text).sliced(from, end - from).toString().simplified());
        from = end + 1;
    }
    return true;
}
