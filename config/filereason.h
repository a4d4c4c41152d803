// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QCoreApplication>
#include <QString>

// What is said about a file that could not be used: why, and what to do about it, in the same
// words in the window, in tesvarctl and in tesvar --check.
class FileReason
{
    Q_DECLARE_TR_FUNCTIONS(FileReason)

public:
    // How the file was named: with -c on the command line, or by a key (KEY_ON_VELM).
    enum class NamedBy { Option, Key };

    // The reason as the reader gave it (RegularFile, KeyFile, an errno text), in the
    // language chosen.
    static QString why(const QString &reason);
    // What the user can do about it, naming the file or the command to run; empty when
    // nothing better than the reason can be said.
    static QString nextStep(const QString &path, const QString &reason, NamedBy namedBy);
    // "why; what to do", or the reason alone.
    static QString explain(const QString &path, const QString &reason, NamedBy namedBy);
    // "readable by others (mode 0644)" for a file that its group or others may read (a key
    // works so, but others can take it); empty otherwise.
    static QString exposedKey(const QString &path);
    // The warning for such a key file, with the chmod to run; empty when the file is not one.
    static QString exposedKeyWarning(const QString &path);
};
