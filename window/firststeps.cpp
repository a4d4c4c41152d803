// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "firststeps.h"

#include "displaytext.h"

#include <QDir>

namespace {

// A path as a shell line takes it: the home directory as "~".
QString shellPath(const QString &path)
{
    const QString home = QDir::homePath();
    if (path == home)
        return QStringLiteral("~");
    if (path.startsWith(home + u'/'))
        return QStringLiteral("~") + path.mid(home.size());
    return path;
}

}

QString FirstSteps::examplePath() { return QStringLiteral(TESVAR_EXAMPLES_DIR "/config.cfg"); }

QString FirstSteps::text(const QString &configDir, const QString &host, const QString &port)
{
    const QString dir = displayText(shellPath(configDir));
    const QString key = dir + QStringLiteral("/tesvar.key");
    const QStringList lines {
        //: First start: what follows are three shell lines.
        tr("To start, copy the example and make a key:"),
        QStringLiteral("  mkdir -p %1").arg(dir),
        QStringLiteral("  cp %1 %2/").arg(displayText(examplePath()), dir),
        QStringLiteral("  (umask 077; head -c 48 /dev/urandom | base64 > %1)").arg(key),
        tr("then add CH lines and give the server the key. Until then tesvar connects to %1:%2 "
           "with the defaults.")
            .arg(displayText(host), displayText(port)),
    };
    return lines.join(u'\n');
}
