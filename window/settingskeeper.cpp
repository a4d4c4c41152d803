// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "settingskeeper.h"
#include "windowlog.h"

#include "regularfile.h"

#include <QCheckBox>
#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWidget>

namespace {
constexpr QLatin1String geometryName("window/geometry");
// The size and place in the window's own units, for a start at another scale factor.
constexpr QLatin1String sizeKey("window/size");
constexpr QLatin1String placeKey("window/place");
constexpr QLatin1String frameKey("window/frame");
constexpr QLatin1String panelKey("window/showPanel");
constexpr QLatin1String logKey("window/showLog");
}

SettingsKeeper::SettingsKeeper(
    const QString &file, QWidget *window, QCheckBox *showPanel, QCheckBox *showLog)
    : QObject(window)
    , file(file)
    , window(window)
    , showPanel(showPanel)
    , showLog(showLog)
{
}

QString SettingsKeeper::defaultFileName()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
        .filePath(QStringLiteral("window.conf"));
}

QString SettingsKeeper::setAsideName(const QString &file)
{
    return file + QLatin1String(".set-aside");
}

void SettingsKeeper::setNodeName(const QString &name) { node = name; }

void SettingsKeeper::setGrid(const QString &key) { grid = key; }

QString SettingsKeeper::gridKey(const QStringList &cells)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QString &c : cells) {
        hash.addData(c.toUtf8());
        hash.addData(QByteArrayView("\n"));
    }
    return QString::fromLatin1(hash.result().toHex().left(12));
}

QString SettingsKeeper::geometryKey(QLatin1String key) const
{
    if (grid.isEmpty())
        return key;
    // "window/size" becomes "window/grid-KEY/size".
    const QString k = key;
    return k.section(u'/', 0, 0) + QStringLiteral("/grid-") + grid + u'/' + k.section(u'/', 1);
}

QString SettingsKeeper::groupFor(const QString &name)
{
    // One group per node name, so two windows of two nodes keep their own places. A name the
    // server would take is written as it is; any other in hexadecimal, so that no name can
    // reach another group or key.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
    if (plain.match(name).hasMatch())
        return QStringLiteral("node-") + name;
    return QStringLiteral("node-hex-") + QString::fromLatin1(name.toUtf8().toHex());
}

void SettingsKeeper::load()
{
    loaded = true;
    last.clear();
    // The settings reader opens the file by its name and takes it whole: a FIFO there would
    // stop the window before it is shown, and a huge file would cost its size several times.
    // So the file is read here under the file rule, and the reader gets a private copy.
    QByteArray data;
    QString reason;
    RegularFile::Refusal refusal = RegularFile::Refusal::None;
    if (!RegularFile::read(file, maxBytes, &data, &reason, FileTrust::Rule::User, &refusal)) {
        // Missing is the first start; anything else is set aside, so it is said once and the
        // next write makes a good file.
        if (refusal != RegularFile::Refusal::CannotOpen) {
            const QString aside = setAsideName(file);
            QFile::remove(aside);
            const bool moved = QFile::rename(file, aside);
            qCDebug(lcWindow).noquote()
                << QStringLiteral("Window: settings file %1 (%2), %3; the window starts as new")
                       .arg(file, reason,
                           moved ? QStringLiteral("set aside as %1").arg(aside)
                                 : QStringLiteral("left as it is"));
        }
        return;
    }
    QTemporaryDir copyDir;
    const QString copy = copyDir.filePath(QStringLiteral("window.conf"));
    QFile out(copy);
    if (!copyDir.isValid() || !out.open(QIODevice::WriteOnly) || out.write(data) != data.size())
        return;
    out.close();
    QSettings settings(copy, QSettings::IniFormat);
    // A file from before the groups holds the default node's settings at its top.
    const QString group = groupFor(node);
    if (settings.childGroups().contains(group))
        settings.beginGroup(group);
    else if (node != QLatin1String("tesvar"))
        return;
    const QStringList keys = settings.allKeys();
    for (const QString &key : keys) {
        if (!key.startsWith(QLatin1String("node-")))
            last.insert(key, settings.value(key));
    }
}

QVariant SettingsKeeper::kept(const QString &key, const QVariant &def) const
{
    const auto now = keptKeys.constFind(key);
    if (now != keptKeys.constEnd())
        return *now;
    return last.value(key, def);
}

void SettingsKeeper::keep(const QString &key, const QVariant &value)
{
    keptKeys.insert(key, value);
    // Kept at once: a window that is killed rather than closed keeps it too.
    const QString group = groupFor(node);
    write([&](QSettings &settings) { settings.setValue(group + u'/' + key, value); });
}

void SettingsKeeper::restore()
{
    if (!loaded)
        load();
    // The boxes first: showing the panel and the log changes the size the geometry is set on.
    if (showPanel && last.contains(panelKey))
        showPanel->setChecked(last.value(panelKey).toBool());
    if (showLog && last.contains(logKey))
        showLog->setChecked(last.value(logKey).toBool());
    const QByteArray geometry = last.value(geometryKey(geometryName)).toByteArray();
    if (geometry.isEmpty() || window->restoreGeometry(geometry)) {
        keepInside();
        return;
    }
    // Qt refuses the whole geometry when the screen is more than a quarter wider or narrower
    // in the window's units than when it was saved, as after a change of scale factor; the
    // window's own size still holds, bounded by the screen, where it still fits.
    const QSize size = last.value(geometryKey(sizeKey)).toSize();
    const QScreen *screen = window->screen();
    if (!size.isValid() || !screen) {
        keepInside();
        return;
    }
    const QRect room = screen->availableGeometry();
    // Before the window is mapped its frame is not known yet: the last one stands in.
    QSize frame = window->frameGeometry().size() - window->geometry().size();
    if (frame.isNull())
        frame = last.value(geometryKey(frameKey)).toSize().expandedTo(QSize(0, 0));
    const QSize shown = size.boundedTo(room.size() - frame).expandedTo(window->minimumSize());
    window->resize(shown);
    const QPoint place = last.value(geometryKey(placeKey), room.topLeft()).toPoint();
    const QSize outer = shown + frame;
    window->move(
        qBound(room.left(), place.x(), qMax(room.left(), room.right() + 1 - outer.width())),
        qBound(room.top(), place.y(), qMax(room.top(), room.bottom() + 1 - outer.height())));
}

void SettingsKeeper::keepInside()
{
    const QScreen *screen = window->screen();
    if (!screen)
        return;
    const QRect room = screen->availableGeometry();
    // Before the window is mapped its frame is not known yet: the last one stands in.
    QSize frame = window->frameGeometry().size() - window->geometry().size();
    if (frame.isNull())
        frame = last.value(geometryKey(frameKey)).toSize().expandedTo(QSize(0, 0));
    const QSize shown
        = window->size().boundedTo(room.size() - frame).expandedTo(window->minimumSize());
    if (shown != window->size())
        window->resize(shown);
    // A place is the window system's to choose until one was given (under Wayland, always).
    if (!window->testAttribute(Qt::WA_Moved))
        return;
    const QSize outer = shown + frame;
    const QPoint at = window->pos();
    const QPoint inside(
        qBound(room.left(), at.x(), qMax(room.left(), room.right() + 1 - outer.width())),
        qBound(room.top(), at.y(), qMax(room.top(), room.bottom() + 1 - outer.height())));
    if (inside != at)
        window->move(inside);
}

void SettingsKeeper::save()
{
    write([this](QSettings &settings) {
        // The old top-level keys were the default node's; its group has them now.
        settings.remove(QStringLiteral("window"));
        settings.beginGroup(groupFor(node));
        settings.setValue(geometryKey(geometryName), window->saveGeometry());
        settings.setValue(geometryKey(sizeKey), window->normalGeometry().size());
        settings.setValue(geometryKey(placeKey), window->pos());
        settings.setValue(
            geometryKey(frameKey), window->frameGeometry().size() - window->geometry().size());
        if (showPanel)
            settings.setValue(panelKey, showPanel->isChecked());
        if (showLog)
            settings.setValue(logKey, showLog->isChecked());
        // What the parts keep, and what the last run left of it for this node.
        for (auto it = last.cbegin(); it != last.cend(); ++it) {
            if (!settings.contains(it.key()))
                settings.setValue(it.key(), it.value());
        }
        for (auto it = keptKeys.cbegin(); it != keptKeys.cend(); ++it)
            settings.setValue(it.key(), it.value());
        settings.endGroup();
    });
}

void SettingsKeeper::write(const std::function<void(QSettings &)> &change)
{
    // Made in a private directory from what the file holds (the other nodes' groups stay),
    // then put in place whole under the file rule: never through a link at the file's name.
    QTemporaryDir copyDir;
    if (!copyDir.isValid())
        return;
    const QString copy = copyDir.filePath(QStringLiteral("window.conf"));
    QByteArray data;
    QString reason;
    if (RegularFile::read(file, maxBytes, &data, &reason, FileTrust::Rule::User)) {
        QFile out(copy);
        if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size())
            return;
    }
    {
        QSettings settings(copy, QSettings::IniFormat);
        change(settings);
        settings.sync();
    }
    if (!RegularFile::read(copy, maxBytes, &data, &reason))
        return;
    QDir().mkpath(QFileInfo(file).absolutePath());
    if (!RegularFile::write(file, data, &reason))
        qCDebug(lcWindow).noquote()
            << QStringLiteral("Window: settings file %1 not written (%2)").arg(file, reason);
}
