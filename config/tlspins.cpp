// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "tlspins.h"

#include <QStringList>

// Converts between the written form of certificate fingerprints and their raw digests. parse()
// strips each comma-separated item down to its digits, checks them and collects the digests in a
// local list, which reaches the caller only when every item has passed; format() writes one digest
// in a form parse() takes back.
bool TlsPins::parse(const QString &text, QList<QByteArray> *pins, QString *why)
{
    pins->clear();
    const QStringList items = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
    QList<QByteArray> found;
    for (const QString &item : items) {
        QString hex = item.trimmed();
        // The tool's own line may be pasted whole: "sha256 Fingerprint=AB:CD:...".
        const qsizetype equals = hex.lastIndexOf(QLatin1Char('='));
        if (equals >= 0)
            hex = hex.mid(equals + 1).trimmed();
        hex.remove(QLatin1Char(':'));
        bool digitsOnly = !hex.isEmpty();
        for (const QChar c : std::as_const(hex)) {
            if (!(c.isDigit()
                    || (c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f'))))
                digitsOnly = false;
        }
        // The message quotes the item as it was written, not the stripped digits, and is cut so
        // that a long wrong text cannot swell it.
        const QString shown = item.trimmed().left(120);
        if (!digitsOnly) {
            if (why)
                *why = QStringLiteral("\"%1\" is not a hexadecimal fingerprint").arg(shown);
            return false;
        }
        // Counted without the colons: 32 bytes make 64 digits, so a SHA-1 fingerprint with its 40
        // is refused here.
        if (hex.size() != 2 * digestBytes) {
            if (why)
                *why = QStringLiteral("\"%1\" has %2 hexadecimal digits, a SHA-256 fingerprint %3")
                           .arg(shown)
                           .arg(hex.size())
                           .arg(2 * digestBytes);
            return false;
        }
        found.append(QByteArray::fromHex(hex.toLatin1()));
    }
    // Reached with a text of commas alone, which the split reduces to no items.
    if (found.isEmpty() && !text.trimmed().isEmpty()) {
        if (why)
            *why = QStringLiteral("no fingerprint in \"%1\"").arg(text.trimmed().left(120));
        return false;
    }
    *pins = found;
    return true;
}

QString TlsPins::format(const QByteArray &digest)
{
    return QString::fromLatin1(digest.toHex(':').toUpper());
}
