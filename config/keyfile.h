#pragma once

#include <QString>
#include <QStringList>

// The key file of a node: one key per line, each line simplified (an empty line is a key too).
class KeyFile
{
public:
    // Through RegularFile with its default bound. An empty file gives an empty list and true;
    // on refusal returns false with the reason and leaves *keys empty.
    static bool read(const QString &path, QStringList *keys, QString *reason);
};
