/*
 * Maps the result of a language pre-detection to what the run does next: the language to decode
 * with, the reason for any fallback and whether the run fails. The function under test gets just
 * an outcome and a threshold, so neither a runtime nor audio is needed.
 */
#include "recognition/virevid/VirevidLanguageRoute.h"

#include "support/PrintTo.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace Qt::Literals::StringLiterals;

// GoogleTest finds this overload through the type's namespace, so it must stay outside an unnamed
// one; it makes a failed comparison readable.
void PrintTo(const VirevidLanguageResolution& value, std::ostream* os) {
    *os << '{' << value.effectiveLanguage.toStdString() << ", "
        << (value.fallbackReason ? value.fallbackReason->toStdString() : std::string("no reason")) << ", "
        << (value.runFails ? "run fails" : "run goes on") << '}';
}

// Only the encoder failure stops the run; a detected language is used even
// at low confidence (flagged, never replaced by "auto"), and every other
// failure leaves the library to detect.
TEST(VirevidLanguageRoute, resolvesEveryPreDetectionOutcome) {
    using PreDetection = VirevidLanguagePreDetection;
    struct Case {
        const char* name;
        PreDetection outcome;
        VirevidLanguageResolution expected;
    };
    // The threshold itself still counts as confident: 0.5 gives no reason, 0.4999 gives one. Even
    // a probability of 0 keeps the detected language.
    const Case cases[] = {
        {"confident", PreDetection::detected(u"en"_s, 0.93f), {u"en"_s, std::nullopt, false}},
        {"exactly the threshold", PreDetection::detected(u"fr"_s, 0.5f), {u"fr"_s, std::nullopt, false}},
        {"just below", PreDetection::detected(u"fr"_s, 0.4999f), {u"fr"_s, u"low_confidence_detected_language"_s, false}},
        {"low confidence", PreDetection::detected(u"de"_s, 0.3f), {u"de"_s, u"low_confidence_detected_language"_s, false}},
        {"no probability", PreDetection::detected(u"ja"_s, 0.0f), {u"ja"_s, u"low_confidence_detected_language"_s, false}},
        {"mel failed", PreDetection::melFailed(-3), {u"auto"_s, u"audio_loading_failed_native_auto"_s, false}},
        {"too short", PreDetection::tooShort(), {u"auto"_s, u"audio_too_short_native_auto"_s, false}},
        {"detection failed", PreDetection::detectionFailed(), {u"auto"_s, u"detection_failed_native_auto"_s, false}},
        {"encoder failed", PreDetection::encoderFailed(), {u"auto"_s, u"language_detection_encoder_failed"_s, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(resolveVirevidLanguageRoute(c.outcome, kVirevidLanguageConfidenceThreshold), c.expected);
    }
}

// The threshold is the caller's: the same detection is confident under a
// lower one.
TEST(VirevidLanguageRoute, comparesWithTheThresholdItIsGiven) {
    const VirevidLanguagePreDetection outcome = VirevidLanguagePreDetection::detected(u"de"_s, 0.3f);
    // 0.3 is at least 0.25, so there is no reason to report; against 0.35 the same outcome is
    // flagged, with the language unchanged.
    EXPECT_EQ(resolveVirevidLanguageRoute(outcome, 0.25f), (VirevidLanguageResolution {u"de"_s, std::nullopt, false}));
    EXPECT_EQ(resolveVirevidLanguageRoute(outcome, 0.35f),
              (VirevidLanguageResolution {u"de"_s, u"low_confidence_detected_language"_s, false}));
}
