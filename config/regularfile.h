#pragma once

#include "filetrust.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// Reads a whole file only when it is a regular file of bounded size, so that a device, a FIFO,
// a directory or a huge sparse file named in a setting can neither block nor exhaust memory.
class RegularFile
{
public:
    static constexpr qint64 defaultMaxBytes = 16 * 1024 * 1024;

    // Why a read was refused.
    enum class Refusal { None, CannotOpen, NotRegular, TooLarge, NotTrusted };

    // Follows symlinks. On refusal returns false, leaves *data empty and puts a short English
    // reason in *reason ("not a regular file", "larger than N bytes", the open error, or why
    // the file does not belong to the user under rule).
    static bool read(const QString &path, qint64 maxBytes, QByteArray *data, QString *reason,
        FileTrust::Rule rule = FileTrust::Rule::None, Refusal *refusal = nullptr);

    // The text of a file as a text-mode QTextStream decodes it: every carriage return dropped,
    // a leading byte-order mark skipped, UTF-8.
    static QString decodeText(QByteArray data);
};
