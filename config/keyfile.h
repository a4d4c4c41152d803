// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include "linebound.h"

#include <QString>
#include <QtGlobal>

// One reading of a node's key file: one key per line, each line simplified (an empty line is a
// key too). The file is read once and only the selected key is kept, so a file of millions of
// lines costs nothing after the reading.
class KeyFile
{
public:
    // The longest line the server takes: a longer key line could never be sent whole.
    static constexpr qsizetype maxKeyBytes = busLineBound;

    // Reads path through RegularFile (its size bound, and only a file that belongs to the user
    // and that others cannot write) and keeps the key on line select mod count(); a negative
    // select counts the same way. A file with a line longer than maxKeyBytes is refused. On
    // refusal returns false with reason() and count() 0; an empty file gives true and count() 0.
    bool read(const QString &path, qint64 select = 0);

    qsizetype count() const { return keyCount; }
    // Lines that are empty once simplified: such a key never matches at the server.
    qsizetype blankCount() const { return blankKeys; }
    // The selected key; empty when there is none.
    const QString &key() const { return selected; }
    const QString &reason() const { return why; }

private:
    qsizetype keyCount = 0;
    qsizetype blankKeys = 0;
    QString selected;
    QString why;
};
