// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QChar>

// The white space that separates items: space, \t, \n, \v, \f and \r, exactly what a regular
// expression's \s matches without Unicode properties. Wider Unicode spaces (U+3000, U+00A0, ...)
// are ordinary characters, so a line holding only such a character is not blank.
inline bool isItemSpace(QChar c)
{
    const char16_t u = c.unicode();
    return u == u' ' || (u >= u'\t' && u <= u'\r');
}
