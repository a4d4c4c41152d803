#include "settingskeeper.h"

#include <QCheckBox>
#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QWidget>

namespace {
constexpr QLatin1String geometryKey("window/geometry");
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

void SettingsKeeper::restore()
{
    const QSettings settings(file, QSettings::IniFormat);
    // The boxes first: showing the panel and the log changes the size the geometry is set on.
    if (showPanel && settings.contains(panelKey))
        showPanel->setChecked(settings.value(panelKey).toBool());
    if (showLog && settings.contains(logKey))
        showLog->setChecked(settings.value(logKey).toBool());
    const QByteArray geometry = settings.value(geometryKey).toByteArray();
    if (!geometry.isEmpty())
        window->restoreGeometry(geometry);
}

void SettingsKeeper::save()
{
    QSettings settings(file, QSettings::IniFormat);
    settings.setValue(geometryKey, window->saveGeometry());
    if (showPanel)
        settings.setValue(panelKey, showPanel->isChecked());
    if (showLog)
        settings.setValue(logKey, showLog->isChecked());
    settings.sync();
}
