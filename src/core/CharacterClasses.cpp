/*
 * Walks a text scalar by scalar and stops at the first one that meets a test; the four public
 * functions differ only in that test. An empty text answers false to each of them,
 * containsNonAlphanumeric included.
 */
#include "core/CharacterClasses.h"

#include "core/ScalarCategories.h"

#include <QChar>

namespace {

template <typename Predicate>
bool anyScalar(QStringView text, Predicate predicate) {
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        char32_t scalar = text[i].unicode();
        // A lone surrogate stays as it is: its category is neither letter nor number.
        if (QChar::isHighSurrogate(scalar) && i + 1 < size && text[i + 1].isLowSurrogate()) {
            scalar = QChar::surrogateToUcs4(text[i], text[i + 1]);
            // Steps over the low half, so a pair is tested once, as one scalar.
            ++i;
        }
        if (predicate(scalar))
            return true;
    }
    return false;
}

} // namespace

bool containsAnyLetter(QStringView text) {
    return anyScalar(text, isLetterOrMarkScalar);
}

bool containsLetterOrDigit(QStringView text) {
    return anyScalar(text, [](char32_t scalar) {
        // Decimal digits only: "½" fails here but passes containsAlphanumeric.
        return isLetterOrMarkScalar(scalar) || QChar::category(scalar) == QChar::Number_DecimalDigit;
    });
}

bool containsAlphanumeric(QStringView text) {
    return anyScalar(text, [](char32_t scalar) { return isLetterOrMarkScalar(scalar) || isNumberScalar(scalar); });
}

bool containsNonAlphanumeric(QStringView text) {
    // Not the opposite of containsAlphanumeric: "a b" meets both.
    return anyScalar(text, [](char32_t scalar) { return !isLetterOrMarkScalar(scalar) && !isNumberScalar(scalar); });
}
