// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QColor>
#include <QString>

class QPalette;

// How each connection state looks, in one place: the word the status label and the window's
// indicator show, the connect button's text, the style sheets of the label and the button, and
// the ink the indicator, the channels' frame and the log view draw the state in. Every colour
// is given twice, for a light palette (dark text on a light window) and for a dark one, each
// chosen to stay readable on the backgrounds it is drawn on. The few inks that belong to no
// state (the warning, the log's sent and state lines) are kept here with them.
class LinkStateLook
{
public:
    enum Tone { Light, Dark };
    // Light when the window is lighter than its text.
    static Tone toneOf(const QPalette &palette);
    // The tone of the application's palette.
    static Tone currentTone();

    // The look of state s (the link's Disconnected, Connecting, Connected); nullptr for a number
    // that is no state.
    static const LinkStateLook *of(int s);

    // Translated in the status label's context.
    QString word() const;
    QString buttonText() const;
    QString labelStyle(Tone t = Light) const { return sheet(shades[t].label, shades[t].text); }
    QString buttonStyle(Tone t = Light) const { return sheet(shades[t].button, shades[t].text); }
    QColor ink(Tone t) const { return QColor(shades[t].ink); }
    QColor ink() const { return ink(currentTone()); }

    enum class Extra { Warning, SentLine, StateLine };
    static QColor extraInk(Extra e, Tone t);
    static QColor extraInk(Extra e) { return extraInk(e, currentTone()); }

    // One tone's colours of a state. A text colour of 0 leaves the label's and button's text
    // to the palette; the sheets then hold the background alone.
    struct Shade
    {
        QRgb label;
        QRgb button;
        QRgb text;
        QRgb ink;
    };

    const char *wordSource;
    const char *buttonSource;
    Shade shades[2];

private:
    static QString sheet(QRgb background, QRgb text);
};
