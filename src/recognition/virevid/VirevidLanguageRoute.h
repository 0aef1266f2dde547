#pragma once

#include <QString>

#include <optional>

// The language a Virevid run settled on, and how it got there.
struct VirevidLanguageRoute {
    // The code the caller passed; "auto" for the automatic language.
    QString requestedLanguage;
    // The code handed to the library; "auto" when the library is left to
    // detect the language itself.
    QString effectiveLanguage;
    // The code the pre-detection found; absent when none ran or it failed.
    std::optional<QString> detectedLanguage;
    // The probability of detectedLanguage, 0 to 1; present exactly when it is.
    std::optional<float> detectionConfidence;
    // Present when the effective language is neither the plain request nor a
    // confident detection.
    std::optional<QString> fallbackReason;

    bool operator==(const VirevidLanguageRoute&) const = default;
};

// The outcome of the automatic language pre-detection.
struct VirevidLanguagePreDetection {
    enum class Kind {
        // The library named a language.
        detected,
        // Less than a second of audio; nothing was computed.
        tooShort,
        // The mel could not be computed; `rc` is the library's result.
        melFailed,
        // The detection gave no usable language.
        detectionFailed,
        // The library's encoder failed during the detection.
        encoderFailed,
    };

    static VirevidLanguagePreDetection detected(QString language, float probability) {
        return {Kind::detected, std::move(language), probability, 0};
    }
    static VirevidLanguagePreDetection tooShort() { return {Kind::tooShort, {}, 0.0f, 0}; }
    static VirevidLanguagePreDetection melFailed(int rc) { return {Kind::melFailed, {}, 0.0f, rc}; }
    static VirevidLanguagePreDetection detectionFailed() { return {Kind::detectionFailed, {}, 0.0f, 0}; }
    static VirevidLanguagePreDetection encoderFailed() { return {Kind::encoderFailed, {}, 0.0f, 0}; }

    Kind kind = Kind::detectionFailed;
    // For `detected` only.
    QString language;
    float probability = 0.0f;
    // For `melFailed` only.
    int rc = 0;

    bool operator==(const VirevidLanguagePreDetection&) const = default;
};

// What a pre-detection means for the run.
struct VirevidLanguageResolution {
    QString effectiveLanguage;
    std::optional<QString> fallbackReason;
    // The run must fail before it decodes anything.
    bool runFails = false;

    bool operator==(const VirevidLanguageResolution&) const = default;
};

// The probability from which a detection counts as confident.
inline constexpr float kVirevidLanguageConfidenceThreshold = 0.5f;

// A detected language is always used, confident or not: a low-confidence
// detection is kept and only flagged, since falling back to the library's
// own detection would let each window pick a language of its own. Every
// other outcome leaves the library to detect, except the encoder failure,
// which fails the run: the same encoder would fail the decoding too.
VirevidLanguageResolution resolveVirevidLanguageRoute(const VirevidLanguagePreDetection& preDetection,
                                                      float threshold);
