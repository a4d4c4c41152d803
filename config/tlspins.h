// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Fingerprints of accepted server certificates: SHA-256 digests written as hexadecimal, as
// "openssl x509 -noout -fingerprint -sha256" prints them ("AB:CD:..."), colons and letter case
// optional, several separated by commas (a rotation keeps the old and the new).
class TlsPins
{
public:
    static constexpr int digestBytes = 32;

    // The digests the text names, in order; false with why (in English) at the first item that
    // is not one, and pins left empty. An empty text gives no pin and true.
    static bool parse(const QString &text, QList<QByteArray> *pins, QString *why = nullptr);
    // "AB:CD:...": the form the tools print, and the form to copy into the key.
    static QString format(const QByteArray &digest);
};
