// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>

class QCheckBox;
class QSettings;
class QWidget;

// What the window remembers from one start to the next: its geometry, whether the panel and
// the log are shown, and keys its parts keep (the lock). Kept in a settings file of its own
// under the application's configuration directory, apart from the configuration file, which
// tesvar only reads. The keeper is the file's only reader and writer, always under the file
// rule: a FIFO, a link or an oversized file there never blocks the window.
class SettingsKeeper : public QObject
{
    Q_OBJECT
public:
    SettingsKeeper(const QString &file, QWidget *window, QCheckBox *showPanel, QCheckBox *showLog);

    // Whose settings these are: each node name has its own group in the file.
    void setNodeName(const QString &name);
    static QString groupFor(const QString &name);

    // The channel grid the window shows: its size and place are kept for each grid of a node,
    // so a configuration of another grid starts at its own natural size.
    void setGrid(const QString &key);
    // A short key for a grid: the channels' values and cells, in the order given.
    static QString gridKey(const QStringList &cells);

    // Reads what the last run left for this node, once; restore() and kept() take it from
    // there. A file that is not a regular file of at most maxBytes, or that the file rule
    // refuses, is set aside with one debug line, and nothing is taken from it.
    void load();
    // Puts back the boxes and the geometry; a missing or unusable entry leaves the form's
    // state. Loads first when load() was not called.
    void restore();
    // Writes the current state; called when the window closes.
    void save();

    // A key of this node's group ("window/locked") as the last run left it, def when absent.
    QVariant kept(const QString &key, const QVariant &def = QVariant()) const;
    // Keeps key at once, written now, and at every save after.
    void keep(const QString &key, const QVariant &value);

    // window.conf in the application's configuration directory.
    static QString defaultFileName();
    // Where a settings file that is not a small regular file of the user's is moved.
    static QString setAsideName(const QString &file);

    // Remembered settings are a few hundred bytes; a larger file is not one.
    static constexpr qint64 maxBytes = 1024 * 1024;

    // Bounds the window's size by the available room of its screen and, when it was placed,
    // its place: a window never opens partly off the screen it opens on.
    void keepInside();

private:
    // A geometry key of this grid ("window/grid-KEY/size"); the node's own without a grid.
    QString geometryKey(QLatin1String key) const;
    // Reads the file, lets change() alter the copy, and puts the copy in place.
    void write(const std::function<void(QSettings &)> &change);

    QString file;
    QString node = QStringLiteral("tesvar");
    QString grid;
    QWidget *window = nullptr;
    QCheckBox *showPanel = nullptr;
    QCheckBox *showLog = nullptr;
    bool loaded = false;
    // This node's keys as loaded, and those kept since.
    QVariantMap last;
    QVariantMap keptKeys;
};
