/*
 * Answers whether a UTF-16 text holds at least one character of a given class. Each exported
 * function hands a test on Unicode categories to one shared scan, which stops at the first match,
 * so empty text answers false to all of them.
 */
#include "library/record/CharacterClasses.h"

#include <QChar>

namespace {

// Combining marks count as letters, so a detached accent such as U+0301 is not taken for a symbol.
bool isLetter(char32_t scalar) {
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

bool isNumber(char32_t scalar) {
    switch (QChar::category(scalar)) {
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
        return true;
    default:
        return false;
    }
}

template <typename Predicate>
bool anyScalar(QStringView text, Predicate predicate) {
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        char32_t scalar = text[i].unicode();
        // A lone surrogate stays as it is: its category is neither letter nor number.
        if (QChar::isHighSurrogate(scalar) && i + 1 < size && text[i + 1].isLowSurrogate()) {
            // Without the join U+1D400, a letter, would be tested as two surrogates and missed.
            scalar = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        if (predicate(scalar))
            return true;
    }
    return false;
}

} // namespace

bool containsAnyLetter(QStringView text) {
    return anyScalar(text, isLetter);
}

// Narrower than containsAlphanumeric(): "²" is Number_Other, so it answers false here and true
// there.
bool containsLetterOrDigit(QStringView text) {
    return anyScalar(text, [](char32_t scalar) {
        return isLetter(scalar) || QChar::category(scalar) == QChar::Number_DecimalDigit;
    });
}

bool containsAlphanumeric(QStringView text) {
    return anyScalar(text, [](char32_t scalar) { return isLetter(scalar) || isNumber(scalar); });
}

// Spaces and lone surrogates match too.
bool containsNonAlphanumeric(QStringView text) {
    return anyScalar(text, [](char32_t scalar) { return !isLetter(scalar) && !isNumber(scalar); });
}
