// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QObject>
#include <QString>

class QCheckBox;
class QSettings;
class QWidget;

// What the window remembers from one start to the next: its geometry and whether the panel
// and the log are shown. Kept in a settings file of its own under the application's
// configuration directory, apart from the configuration file, which tesvar only reads.
class SettingsKeeper : public QObject
{
    Q_OBJECT
public:
    SettingsKeeper(const QString &file, QWidget *window, QCheckBox *showPanel, QCheckBox *showLog);

    // Whose settings these are: each node name has its own group in the file.
    void setNodeName(const QString &name);
    static QString groupFor(const QString &name);

    // Puts back what the last run left; a missing or unusable entry leaves the form's state.
    // A file that is not a regular file of at most maxBytes, or that the file rule refuses, is
    // set aside with one debug line, and the form keeps its state.
    void restore();
    // Writes the current state; called when the window closes.
    void save();

    // window.conf in the application's configuration directory.
    static QString defaultFileName();
    // Where a settings file that is not a small regular file of the user's is moved.
    static QString setAsideName(const QString &file);

    // Remembered settings are a few hundred bytes; a larger file is not one.
    static constexpr qint64 maxBytes = 1024 * 1024;

private:
    QString file;
    QString node = QStringLiteral("tesvar");
    QWidget *window = nullptr;
    QCheckBox *showPanel = nullptr;
    QCheckBox *showLog = nullptr;
};
