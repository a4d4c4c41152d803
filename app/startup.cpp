#include "startup.h"

#include "cfg.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTranslator>

QString chooseConfigFile(const Cfg &c)
{
    QString file = QStringLiteral("config.cfg");
    file = c.value(QStringLiteral("-c"), file);
    file = c.value(QStringLiteral("-config"), file);
    return file;
}

bool wantTranslation(const Cfg &c, const QString &programPath)
{
    bool japanese = true;
    if (c.upKeys.contains(QStringLiteral("LANG")))
        japanese = c.value(QStringLiteral("lang"), QString()).toUpper()
            != QLatin1String("ENGLISH");

    const QString base = QFileInfo(programPath).baseName();
    const QString stem = QStringLiteral("tesvar");
    if (base.startsWith(stem) && base.size() == stem.size() + 1) {
        if (base.back() == QLatin1Char('e'))
            japanese = false;
        else if (base.back() == QLatin1Char('j'))
            japanese = true;
    }

    const bool hasJ = c.keys.contains(QStringLiteral("-j"));
    const bool hasE = c.keys.contains(QStringLiteral("-e"));
    return hasJ || (!hasE && japanese);
}

bool loadTranslation(QTranslator &translator)
{
    return translator.load(QStringLiteral(":tesvar_ja_JP"), QCoreApplication::applicationDirPath());
}
