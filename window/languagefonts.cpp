// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "languagefonts.h"

#include "windowlog.h"

#include <QDebug>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

bool LanguageFonts::japaneseCovered()
{
    return !QFontDatabase::families(QFontDatabase::Japanese).isEmpty();
}

bool LanguageFonts::keepJapanese(bool chosen, bool forced, QString *note)
{
    if (!chosen || forced || japaneseCovered())
        return chosen;
    qCDebug(lcWindow).noquote()
        << "No installed font covers Japanese: starting in English (-j starts in Japanese)";
    if (note)
        *note = tr("no installed font covers Japanese: shown in English (-j for Japanese)");
    return false;
}

bool LanguageFonts::loadQtCatalogue(QTranslator &translator)
{
    return translator.load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"),
        QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
}
