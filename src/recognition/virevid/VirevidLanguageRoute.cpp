/*
 * Maps a pre-detection outcome to the run's language code, fallback reason and fail flag, which
 * only an encoder failure sets.
 */
#include "recognition/virevid/VirevidLanguageRoute.h"

using namespace Qt::Literals::StringLiterals;

VirevidLanguageResolution resolveVirevidLanguageRoute(const VirevidLanguagePreDetection& preDetection,
                                                      float threshold) {
    using Kind = VirevidLanguagePreDetection::Kind;
    switch (preDetection.kind) {
    case Kind::detected:
        // The threshold itself counts as confident: at 0.5, a probability of 0.5 gives no reason,
        // while 0.49 keeps the same code but adds one.
        if (preDetection.probability >= threshold)
            return {preDetection.language, std::nullopt, false};
        return {preDetection.language, u"low_confidence_detected_language"_s, false};
    case Kind::melFailed:
        return {u"auto"_s, u"audio_loading_failed_native_auto"_s, false};
    case Kind::tooShort:
        return {u"auto"_s, u"audio_too_short_native_auto"_s, false};
    case Kind::detectionFailed:
        return {u"auto"_s, u"detection_failed_native_auto"_s, false};
    case Kind::encoderFailed:
        return {u"auto"_s, u"language_detection_encoder_failed"_s, true};
    }
    // Reached only by a value outside the listed kinds.
    return {u"auto"_s, u"detection_failed_native_auto"_s, false};
}
