#include "text/ComparisonFolding.h"

#include "text/UnicodeNormalization.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>

#include <vector>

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
        if (type == U_DT_WIDE || type == U_DT_NARROW) {
            UChar decomposed[8];
            status = U_ZERO_ERROR;
            const int32_t length = unorm2_getDecomposition(compatibility, UChar32(scalar), decomposed, 8, &status);
            if (U_SUCCESS(status) && length > 0) {
                result.append(QStringView(reinterpret_cast<const char16_t*>(decomposed), length));
                continue;
            }
        }
        result.append(QString::fromUcs4(&scalar, 1));
    }
    return result;
}

QString caseFolded(const QString& text) {
    const auto* source = reinterpret_cast<const UChar*>(text.utf16());
    const auto length = static_cast<int32_t>(text.size());
    UErrorCode status = U_ZERO_ERROR;
    const int32_t needed = u_strFoldCase(nullptr, 0, source, length, U_FOLD_CASE_DEFAULT, &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status))
        return text;
    std::vector<UChar> folded(static_cast<std::size_t>(needed) + 1);
    status = U_ZERO_ERROR;
    const int32_t written =
        u_strFoldCase(folded.data(), static_cast<int32_t>(folded.size()), source, length, U_FOLD_CASE_DEFAULT, &status);
    if (U_FAILURE(status))
        return text;
    return QString(reinterpret_cast<const QChar*>(folded.data()), written);
}

QString canonicallyDecomposed(const QString& text) {
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* canonical = unorm2_getNFDInstance(&status);
    if (U_FAILURE(status) || !canonical)
        return text;
    const auto* source = reinterpret_cast<const UChar*>(text.utf16());
    const auto length = static_cast<int32_t>(text.size());
    const int32_t needed = unorm2_normalize(canonical, source, length, nullptr, 0, &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status))
        return text;
    std::vector<UChar> buffer(static_cast<std::size_t>(needed) + 1);
    status = U_ZERO_ERROR;
    const int32_t written =
        unorm2_normalize(canonical, source, length, buffer.data(), static_cast<int32_t>(buffer.size()), &status);
    if (U_FAILURE(status))
        return text;
    return QString(reinterpret_cast<const QChar*>(buffer.data()), written);
}

QString withoutNonSpacingMarks(QStringView decomposed) {
    QString result;
    result.reserve(decomposed.size());
    for (const char32_t scalar : decomposed.toUcs4()) {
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
    return normalizedNFC(withoutNonSpacingMarks(canonicallyDecomposed(caseFolded(widthFolded(text)))));
}
