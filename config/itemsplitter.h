// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include "reportlimiter.h"

#include <QString>
#include <QStringView>

// Items are separated by white space; a double-quoted item may hold white space.
QString takeItem(const QString &text, QString &item);
// The same on views: item and rest point into the caller's text, nothing is copied.
QStringView takeItem(QStringView text, QStringView &item);
QString splitComment(const QString &line, QString &comment);
QString stripComment(const QString &line);
bool isBlankLine(const QString &line);
// The bound on the splitter's reports of unbalanced quotes: 20 a second.
ReportLimiter &quoteReports();
