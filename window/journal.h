// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include "appendfile.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

// One entry of the journal: a value of the selector this window learned, or a click of its
// own with what became of it.
struct JournalEntry
{
    enum class Kind { Value, Click, Unreadable };
    Kind kind = Kind::Value;
    QDateTime time;
    QString value;
    // Value: the node that made the change, empty when the selector did not say. Click: empty.
    QString origin;
    // Value: this window made it. Click: always.
    bool here = false;
    // Click: "confirmed", "refused", "unconfirmed", "not sent", "locked" or "cancelled".
    // Value: "answer" (to GetValue), "event" (a change the selector told) or "check" (a change
    // that only a periodic GetValue found).
    QString outcome;
    // The selector's text for a refusal; for an unreadable line, the line as far as it can
    // be shown.
    QString text;
};

// The window's journal: every value of the selector it learns and every click with its
// outcome, one JSON object per line under $XDG_STATE_HOME/tesvar, one file per node name.
// Each file starts with a header line; at maxBytes the file becomes NAME.1, NAME.1 becomes
// NAME.2 and so on, and the oldest of oldFiles is dropped.
//
//   {"journal":"tesvar","version":1,"node":"tesvar"}
//   {"time":"2026-12-31T18:05:01.120+01:00","kind":"value","value":"ch2","origin":"desk2",
//    "here":false,"how":"event"}
//   {"time":"...","kind":"click","value":"ch4","outcome":"refused","text":"ch4 is not available"}
class Journal : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 maxBytes = 1024 * 1024;
    static constexpr int oldFiles = 3;
    // What one text of an entry keeps: a value from the bus cannot make a line of megabytes.
    static constexpr qsizetype maxTextChars = 1000;

    // Opens (creates) path; a file that is not the user's own is reported once and left alone,
    // and the journal then writes nothing.
    explicit Journal(const QString &path, const QString &node, QObject *parent = nullptr);

    bool isWriting() const { return file.isOpen(); }
    QString path() const { return name; }
    // Why the file is not written; empty while it is.
    QString refusal() const { return refused; }

    // A value learned from the selector. An answer that repeats the value already known is no
    // change and is not written.
    void selectorValue(const QString &value, const QString &origin, bool here, bool event);
    // A change of the selector's value that a periodic check found; the window writes it once.
    void checkedValue(const QString &value);
    void click(const QString &value, const QString &outcome, const QString &text = QString(),
        const QDateTime &at = QDateTime());
    void append(const JournalEntry &entry);

    // $XDG_STATE_HOME/tesvar, or ~/.local/state/tesvar.
    static QString defaultDirectory();
    // The file of node in dir: its name with every character but letters, digits, "-" and "_"
    // written as %XX, so a node name can name no other place.
    static QString fileFor(const QString &dir, const QString &node);
    // path, or its n-th older file.
    static QString rotated(const QString &path, int n);

    static QByteArray format(const JournalEntry &entry);
    // One line back to an entry; false for the header. A line that is not an entry of this
    // format comes back as Kind::Unreadable.
    static bool parse(QByteArrayView line, JournalEntry *entry);
    // The entries of path and its older files, newest first. A file that cannot be read, or is
    // not the user's, is named in *notes.
    static QList<JournalEntry> load(const QString &path, QStringList *notes);

signals:
    void appended(const JournalEntry &entry);

private:
    bool reopen();
    void rotate();
    void write(const QByteArray &line);
    void fail(const QString &reason);

    QString name;
    QString node;
    AppendFile file;
    bool needsLineFeed = false;
    QString refused;
    QString lastValue;
    bool knowsValue = false;
};
