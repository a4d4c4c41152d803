#pragma once

#include <QString>

// Items are separated by white space; a double-quoted item may hold white space.
QString takeItem(const QString &text, QString &item);
QString splitComment(const QString &line, QString &comment);
QString stripComment(const QString &line);
bool isBlankLine(const QString &line);
