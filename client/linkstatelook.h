#pragma once

#include <QColor>
#include <QString>

// How each connection state looks, in one place: the word the status label and the window's
// indicator show, the connect button's text, the style sheets of the label and the button, and
// the ink the indicator, the channels' frame and the log view draw the state in.
class LinkStateLook
{
public:
    // The look of state s (the link's Disconnected, Connecting, Connected); nullptr for a number
    // that is no state.
    static const LinkStateLook *of(int s);

    // Translated in the status label's context.
    QString word() const;
    QString buttonText() const;
    QString labelStyle() const { return QLatin1String(labelSheet); }
    QString buttonStyle() const { return QLatin1String(buttonSheet); }
    QColor ink() const { return QColor(inkRgb); }

    const char *wordSource;
    const char *buttonSource;
    const char *labelSheet;
    const char *buttonSheet;
    QRgb inkRgb;
};
