// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "languagefonts.h"

#include "windowlog.h"

#include <QApplication>
#include <QDebug>
#include <QFont>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

// Decides whether the window can start in Japanese and supplies the font and the Qt translations
// for it. The methods are static and keep no state; results leave through return values, the note,
// the translator passed in or the application's font. The check for coverage and the choice of a
// family both ask QFontDatabase for Japanese, so the application object must exist first.
bool LanguageFonts::japaneseCovered()
{
    return !QFontDatabase::families(QFontDatabase::Japanese).isEmpty();
}

bool LanguageFonts::keepJapanese(bool chosen, bool forced, QString *note)
{
    // The font lookup runs only when Japanese was chosen and not forced. Forcing alone does not
    // choose it: with chosen false the result is false.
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
    // The locale is fixed, whatever the system's is. False means no catalogue was found;
    // installing the translator is left to the caller.
    return translator.load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"),
        QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
}

QString LanguageFonts::japaneseFamily()
{
    const QStringList families = QFontDatabase::families(QFontDatabase::Japanese);
    // A sans-serif made for Japanese first (its Latin glyphs match its kana), then any
    // Gothic, then any but a fallback font.
    const auto first = [&families](auto wanted) -> QString {
        for (const QString &f : families) {
            if (wanted(f))
                return f;
        }
        // An empty result means no match and sends the search on to the next, looser test.
        return QString();
    };
    QString family = first([](const QString &f) {
        return f.contains(QLatin1String("JP")) && f.contains(QLatin1String("Sans"))
            && !f.contains(QLatin1String("Mono"));
    });
    if (family.isEmpty())
        family = first([](const QString &f) {
            return f.contains(QLatin1String("Gothic"), Qt::CaseInsensitive)
                && !f.contains(QLatin1String("Mono"));
        });
    if (family.isEmpty())
        family = first([](const QString &f) { return !f.contains(QLatin1String("Fallback")); });
    return family;
}

void LanguageFonts::useJapaneseFont()
{
    const QString family = japaneseFamily();
    // Without a Japanese family the application's font stays as it is.
    if (family.isEmpty())
        return;
    QFont font = QApplication::font();
    font.setFamilies({ family });
    QApplication::setFont(font);
}
