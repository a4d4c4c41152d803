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
    // The slash belongs to the test so that only whole directory names match: with the home
    // /home/a, /home/a/x becomes ~/x, but /home/ab stays as it is.
    if (path.startsWith(home + u'/'))
        return QStringLiteral("~") + path.mid(home.size());
    return path;
}

}

// The macro's directory is joined to the file name by the compiler, so the path is fixed when the
// program is built.
QString FirstSteps::examplePath() { return QStringLiteral(TESVAR_EXAMPLES_DIR "/config.cfg"); }

QString FirstSteps::note(const QString &host, const QString &port)
{
    //: First start: shell lines follow.
    return tr("Until then tesvar connects to %1:%2 with the defaults. To start, copy the "
              "example and make a key, then add CH lines and give the server the key:")
        .arg(displayText(host), displayText(port));
}

QString FirstSteps::commands(const QString &configDir)
{
    const QString dir = displayText(shellPath(configDir));
    // The order counts: the later lines write into the directory the first one enters. The
    // parentheses confine the umask to a subshell, so the key file is the owner's alone and the
    // user's shell keeps its own setting.
    const QStringList lines {
        QStringLiteral("mkdir -p %1 && cd %1").arg(dir),
        QStringLiteral("cp %1 .").arg(displayText(examplePath())),
        QStringLiteral("(umask 077; head -c 48 /dev/urandom | base64 > tesvar.key)"),
    };
    return lines.join(u'\n');
}
