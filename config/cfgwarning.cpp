// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "cfgwarning.h"

#include "displaytext.h"

#include <QCoreApplication>

namespace {

// Returns the untranslated literal: QT_TRANSLATE_NOOP only marks it for extraction, and pick()
// looks the same text up later under the context "CfgWarning". In each pattern %1 is the key, %2
// the place and %3, where present, the value.
const char *format(CfgWarning::Kind kind, bool haveValue)
{
    switch (kind) {
    case CfgWarning::Kind::NearKey:
        return QT_TRANSLATE_NOOP("CfgWarning", "%1 (%2): did you mean %3?");
    case CfgWarning::Kind::BadPort:
        return QT_TRANSLATE_NOOP(
            "CfgWarning", "%1 (%2): \"%3\" is not a port (a number in 1–65535)");
    case CfgWarning::Kind::BadReconnect:
        return QT_TRANSLATE_NOOP("CfgWarning", "%1 (%2): \"%3\" is not a whole number of seconds");
    case CfgWarning::Kind::BadValueCheck:
        return QT_TRANSLATE_NOOP(
            "CfgWarning", "%1 (%2): \"%3\" is not a number of seconds from 0 to 86400");
    case CfgWarning::Kind::BadEncoding:
        return QT_TRANSLATE_NOOP(
            "CfgWarning", "%1 (%2): \"%3\" is not an encoding tesvar knows (UTF-8 or Latin-1)");
    case CfgWarning::Kind::BadTlsSwitch:
        return QT_TRANSLATE_NOOP(
            "CfgWarning", "%1 (%2): \"%3\" is neither 0 (plain TCP) nor 1 (TLS)");
    case CfgWarning::Kind::BadReadOnly:
        return QT_TRANSLATE_NOOP("CfgWarning",
            "%1 (%2): \"%3\" is neither 0 nor 1 (read-only): the station is read-only");
    case CfgWarning::Kind::BadPin:
        return QT_TRANSLATE_NOOP("CfgWarning",
            "%1 (%2): \"%3\" is not a list of SHA-256 fingerprints (64 hexadecimal digits each, "
            "colons optional)");
    case CfgWarning::Kind::UnknownOption:
        // The one kind whose number of places varies: three with a suggestion, two without.
        // build() tests the same condition to pass as many arguments, so the two must change
        // together.
        return haveValue ? QT_TRANSLATE_NOOP("CfgWarning", "%1 (%2): did you mean %3?")
                         : QT_TRANSLATE_NOOP("CfgWarning", "%1 (%2): unknown option");
    }
    // Reached only by a value outside the enumerators. With no default label, a compiler that
    // checks switches can point out a new kind that has no pattern.
    return "";
}

QString pick(const char *text, bool translated)
{
    // translate() falls back to the source text when no translation is found. The literals are
    // UTF-8 (the port range holds an en dash), hence fromUtf8.
    return translated ? QCoreApplication::translate("CfgWarning", text) : QString::fromUtf8(text);
}

}

QString CfgWarning::build(bool translated, bool withPlace) const
{
    // The same number means two things: a line of the file, or the index of the argument.
    const QString place = commandLine
        ? pick(QT_TRANSLATE_NOOP("CfgWarning", "argument %1"), translated).arg(line)
        : pick(QT_TRANSLATE_NOOP("CfgWarning", "line %1"), translated).arg(line);
    // For kinds other than UnknownOption an empty value still fills %3, so a bare VELM_PORT reads:
    // "" is not a port.
    const QString pattern = pick(format(kind, !value.isEmpty()), translated);
    // One substitution, so that a % in the key or the value is never taken for a place.
    const QString text = kind == Kind::UnknownOption && value.isEmpty()
        ? pattern.arg(displayText(key), place)
        : pattern.arg(displayText(key), place, displayText(value));
    if (!withPlace)
        return text;
    // Put in front by concatenation, not arg(), so a % in a file name stays as it is.
    const QString where = commandLine
        ? pick(QT_TRANSLATE_NOOP("CfgWarning", "command line"), translated)
        : displayText(file);
    return where + QStringLiteral(": ") + text;
}

QString CfgWarning::text() const { return build(false, false); }

QString CfgWarning::located() const { return build(false, true); }

QString CfgWarning::note() const { return build(true, true); }
