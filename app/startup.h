#pragma once

#include <QString>

class Cfg;
class QTranslator;

// "config.cfg", replaced by the value of "-c", then by that of "-config".
QString chooseConfigFile(const Cfg &c);

// Japanese unless the configuration says English; a one-letter suffix of the program
// name ("tesvare", "tesvarj") overrides that; "-j" always loads, "-e" turns it off.
bool wantTranslation(const Cfg &c, const QString &programPath);

// Loads the embedded Japanese catalogue; false when it is not there.
bool loadTranslation(QTranslator &translator);
