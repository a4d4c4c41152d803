#pragma once

#include <QChar>

// The white space that separates items: exactly that of a regular expression's \s
// without Unicode properties.
inline bool isItemSpace(QChar c)
{
    const char16_t u = c.unicode();
    return u == u' ' || (u >= u'\t' && u <= u'\r');
}
