#pragma once

#include <QChar>

// Unicode general categories of one scalar, as names and texts are judged
// by them. Pure; any thread.

// Letters and marks: the general categories L and M.
inline bool isLetterOrMarkScalar(char32_t scalar) {
    switch (QChar::category(scalar)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
        return true;
    default:
        return false;
    }
}

// Numbers: the general category N.
inline bool isNumberScalar(char32_t scalar) {
    switch (QChar::category(scalar)) {
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
        return true;
    default:
        return false;
    }
}

// The general categories L, M and N.
inline bool isLetterMarkOrNumberScalar(char32_t scalar) {
    return isLetterOrMarkScalar(scalar) || isNumberScalar(scalar);
}
