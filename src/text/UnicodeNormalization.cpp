/*
 * Each public function gets one ICU normalizer through a getter passed to instance and hands it
 * with the text to one shared routine. That routine first asks whether the text already has the
 * wanted form, then measures the result, then writes it, with the ICU status reset between these
 * calls.
 */
#include "text/UnicodeNormalization.h"

#include <unicode/unorm2.h>

#include <vector>

namespace {

QString normalized(const UNormalizer2* normalizer, QStringView text) {
    if (!normalizer || text.isEmpty())
        return text.toString();
    const auto* source = reinterpret_cast<const UChar*>(text.utf16());
    const auto length = static_cast<int32_t>(text.size());
    UErrorCode status = U_ZERO_ERROR;
    // Most texts are normalised already: no copy is made for them.
    if (unorm2_isNormalized(normalizer, source, length, &status) && U_SUCCESS(status))
        return text.toString();
    status = U_ZERO_ERROR;
    // With no buffer and capacity 0, ICU only reports the length it needs, so
    // U_BUFFER_OVERFLOW_ERROR is the expected answer here and not a failure.
    const int32_t needed = unorm2_normalize(normalizer, source, length, nullptr, 0, &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status))
        return text.toString();
    std::vector<UChar> buffer(static_cast<std::size_t>(needed) + 1);
    // ICU calls return at once when status already holds a failure, so the overflow code left by
    // the measuring call must be cleared.
    status = U_ZERO_ERROR;
    const int32_t written =
        unorm2_normalize(normalizer, source, length, buffer.data(), static_cast<int32_t>(buffer.size()), &status);
    if (U_FAILURE(status))
        return text.toString();
    return QString(reinterpret_cast<const QChar*>(buffer.data()), written);
}

const UNormalizer2* instance(const UNormalizer2* (*get)(UErrorCode*)) {
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* normalizer = get(&status);
    return U_SUCCESS(status) ? normalizer : nullptr;
}

} // namespace

QString normalizedNFC(QStringView text) {
    static const UNormalizer2* const normalizer = instance(unorm2_getNFCInstance);
    return normalized(normalizer, text);
}

QString normalizedNFD(QStringView text) {
    static const UNormalizer2* const normalizer = instance(unorm2_getNFDInstance);
    return normalized(normalizer, text);
}

QString normalizedNFKC(QStringView text) {
    static const UNormalizer2* const normalizer = instance(unorm2_getNFKCInstance);
    return normalized(normalizer, text);
}
