// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QByteArrayList>
#include <QStringList>

#include <vector>

// An argc/argv pair built from a string list (UTF-8), for code that takes a command line.
class Argv
{
public:
    explicit Argv(const QStringList &args)
    {
        for (const QString &a : args)
            storage.append(a.toUtf8());
        for (QByteArray &a : storage)
            pointers.push_back(a.data());
        pointers.push_back(nullptr);
    }

    int argc() const { return int(storage.size()); }
    char **argv() { return pointers.data(); }

private:
    QByteArrayList storage;
    std::vector<char *> pointers;
};
