// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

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

    // Reading a user's file: read(path, bound, &data, &reason, FileTrust::Rule::User).
    // Under the rule the file's own name is never followed as a link (O_NOFOLLOW), the file is
    // judged on its open descriptor and its path walked as FileTrust says, so what is read is
    // the file that was judged. Rule::None follows links and judges only the type and size.
    // On refusal returns false, leaves *data empty and puts a short English reason in *reason
    // ("not a regular file", "a symbolic link", "larger than N bytes", the open error, or why
    // the file does not belong to the user).
    static bool read(const QString &path, qint64 maxBytes, QByteArray *data, QString *reason,
        FileTrust::Rule rule = FileTrust::Rule::None, Refusal *refusal = nullptr);

    // Writing a user's file: data replaces path whole or not at all. It goes to a new file
    // in the same directory (created for the user alone, O_EXCL, so never through a link),
    // is flushed to disk and renamed over path; a link at path is replaced, never written
    // through. The directory must pass FileTrust's rule. On failure returns false with the
    // reason, and path is left as it was.
    static bool write(const QString &path, const QByteArray &data, QString *reason);

    // The text of a file as a text-mode QTextStream decodes it: every carriage return dropped,
    // a leading byte-order mark skipped, UTF-8.
    static QString decodeText(QByteArray data);
};
