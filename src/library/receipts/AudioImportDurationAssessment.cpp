/*
 * Judges whether an imported file decoded to its full length, and converts the verdict to and from
 * its stored text.
 */
#include "library/receipts/AudioImportDurationAssessment.h"

#include "library/receipts/ReceiptJson.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Texts are paired with enumerators by position, so both lists must keep the same order.
constexpr std::array<QStringView, 3> kAssessmentRawTexts = {u"complete", u"unavailable", u"suspiciousShortfall"};

} // namespace

QString audioImportDurationAssessmentRawText(AudioImportDurationAssessment assessment) {
    return ReceiptJson::rawTextOf(kAssessmentRawTexts, assessment);
}

std::optional<AudioImportDurationAssessment> audioImportDurationAssessmentFromRaw(QStringView raw) {
    return ReceiptJson::enumFromRawText<AudioImportDurationAssessment>(kAssessmentRawTexts, raw);
}

AudioImportDurationAssessment assessImportDuration(std::optional<double> sourceDurationSeconds,
                                                   double decodedDurationSeconds) {
    // Without a usable duration on both sides there is nothing to compare, so NaN, infinity, zero
    // and negatives end as unavailable.
    if (!sourceDurationSeconds || !std::isfinite(*sourceDurationSeconds) || *sourceDurationSeconds <= 0)
        return AudioImportDurationAssessment::unavailable;
    if (!std::isfinite(decodedDurationSeconds) || decodedDurationSeconds <= 0)
        return AudioImportDurationAssessment::unavailable;
    const double source = *sourceDurationSeconds;
    // A 100 s source allows 2 s, 600 s allows 3 s and 2000 s allows 5 s.
    const double tolerance = std::clamp(source * 0.005, 2.0, 5.0);
    // With 600 s, a decode of 597 s is still complete; a longer decode also passes.
    return decodedDurationSeconds + tolerance >= source ? AudioImportDurationAssessment::complete
                                                        : AudioImportDurationAssessment::suspiciousShortfall;
}
