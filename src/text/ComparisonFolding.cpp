/*
 * Builds a comparison key through a chain of foldings: width, case, canonical decomposition,
 * removal of marks, recomposition. The decomposition has to precede the removal, since an accent
 * can be dropped only once it stands apart from its letter: "é" becomes "e" plus U+0301, then "e".
 */
#include "text/ComparisonFolding.h"

#include "text/TextCharacters.h"
#include "text/UnicodeNormalization.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>

namespace comparison_folding {

// Only the width variants fold here: the other compatibility forms
// (ligatures, superscripts, circled digits) keep their own identity.
QString widthFolded(QStringView text) {
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* compatibility = unorm2_getNFKDInstance(&status);
    if (U_FAILURE(status) || !compatibility)
        return text.toString();
    QString result;
    result.reserve(text.size());
    for (const char32_t scalar : text.toUcs4()) {
        const auto type =
            static_cast<UDecompositionType>(u_getIntPropertyValue(UChar32(scalar), UCHAR_DECOMPOSITION_TYPE));
        // Full-width "Ａ" (U+FF21) is of the wide type and becomes "A", whereas the ligature U+FB01
        // is of another type and passes through.
        if (type == U_DT_WIDE || type == U_DT_NARROW) {
            UChar decomposed[8];
            // ICU functions return at once when handed a failed status, so without this reset one
            // failure would stop the folding of all later characters.
            status = U_ZERO_ERROR;
            const int32_t length = unorm2_getDecomposition(compatibility, UChar32(scalar), decomposed, 8, &status);
            if (U_SUCCESS(status) && length > 0) {
                result.append(QStringView(reinterpret_cast<const char16_t*>(decomposed), length));
                continue;
            }
        }
        // Also reached when a decomposition fails, so the character is kept rather than lost.
        result.append(QString::fromUcs4(&scalar, 1));
    }
    return result;
}

QString withoutNonSpacingMarks(QStringView decomposed) {
    QString result;
    result.reserve(decomposed.size());
    for (const char32_t scalar : decomposed.toUcs4()) {
        // Spacing combining marks belong to another category and stay.
        if (u_charType(UChar32(scalar)) == U_NON_SPACING_MARK)
            continue;
        result.append(QString::fromUcs4(&scalar, 1));
    }
    return result;
}

} // namespace comparison_folding

QString foldedForComparison(QStringView text) {
    using namespace comparison_folding;
    if (text.isEmpty())
        return {};
    return normalizedNFC(withoutNonSpacingMarks(normalizedNFD(caseFoldedInRootLocale(widthFolded(text)))));
}
