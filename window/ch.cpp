#include "ch.h"

Ch::Ch(const QString &text, const QString &ch, QObject *parent)
    : QObject(parent)
    , ch(ch)
{
    radio.setText(text);
    connect(&radio, &QRadioButton::toggled, this, &Ch::toggled);
}

void Ch::toggled(bool f) { emit changed(ch, f); }
