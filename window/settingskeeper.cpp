#include "settingskeeper.h"
#include "windowlog.h"

#include "regularfile.h"

#include <QCheckBox>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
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

QString SettingsKeeper::setAsideName(const QString &file)
{
    return file + QLatin1String(".set-aside");
}

void SettingsKeeper::setNodeName(const QString &name) { node = name; }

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

void SettingsKeeper::restore()
{
    // The settings reader opens the file by its name and takes it whole: a FIFO there would
    // stop the window before it is shown, and a huge file would cost its size several times.
    // So the file is read here under the file rule, and the reader gets a private copy.
    QByteArray data;
    QString reason;
    RegularFile::Refusal refusal = RegularFile::Refusal::None;
    if (!RegularFile::read(file, maxBytes, &data, &reason, FileTrust::Rule::User, &refusal)) {
        // Missing is the first start; anything else is set aside, so it is said once and the
        // next close writes a good file.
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
        // The old top-level keys were the default node's; its group has them now.
        settings.remove(QStringLiteral("window"));
        settings.beginGroup(groupFor(node));
        settings.setValue(geometryKey, window->saveGeometry());
        if (showPanel)
            settings.setValue(panelKey, showPanel->isChecked());
        if (showLog)
            settings.setValue(logKey, showLog->isChecked());
        settings.endGroup();
        settings.sync();
    }
    if (!RegularFile::read(copy, maxBytes, &data, &reason))
        return;
    QDir().mkpath(QFileInfo(file).absolutePath());
    if (!RegularFile::write(file, data, &reason))
        qCDebug(lcWindow).noquote()
            << QStringLiteral("Window: settings file %1 not written (%2)").arg(file, reason);
}
