// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QCoreApplication>
#include <QString>

class QTranslator;

// Whether the Japanese window can be read here, and Qt's own texts in the chosen language:
// without an installed font that covers Japanese every label would be drawn as boxes.
class LanguageFonts
{
    Q_DECLARE_TR_FUNCTIONS(LanguageFonts)

public:
    // True when an installed font family covers Japanese. Needs the application object.
    static bool japaneseCovered();

    // The language to start in: Japanese when it was chosen and can be shown, or when "-j"
    // asks for it anyway. Falling back to English says why, once on the debug stream and once
    // as a note for the window's indicator (given through note).
    static bool keepJapanese(bool chosen, bool forced, QString *note);

    // Qt's own catalogue (qtbase) for Japanese, from Qt's translations directory, so the
    // socket's error texts read in the window's language.
    static bool loadQtCatalogue(QTranslator &translator);
    // The Japanese window's font: a Japanese sans-serif whose own Latin letters and digits
    // are drawn too, so that a line of both is one font. Empty when none is installed.
    static QString japaneseFamily();
    // Makes it the application's font, at the size the desktop gives.
    static void useJapaneseFont();
};
