/*
 * Sorts a translation exception into a failure kind and derives from the kind what the user reads
 * and whether a retry is offered. Classification looks at the error's type and code first and at
 * the caller's download flag only when those decide nothing. The actionable text is a filter over
 * the same messages, returning one only for kinds the user can do something about.
 */
#include "state/TranslationFailureText.h"

#include "state/VirevidStateRecords.h"
#include "core/LocalizedText.h"
#include "translation/TranslationFramework.h"

namespace {

constexpr LocalizedText kSourceLanguage{"TranslationFailureKind", "translation_error_source_language", nullptr,
                                        "The source language couldn\u2019t be detected. Try a longer passage."};
// Here a pair's translator comes as a system package, which the user installs;
// nothing is downloaded in the application.
constexpr LocalizedText kAssetMissing{"TranslationFailureKind", "translation_error_asset_missing",
                                      "The translation package for the language pair is not installed",
                                      "The translation package for this language pair isn\u2019t installed. Install "
                                      "it with your package manager, then translate again."};
constexpr LocalizedText kUnsupportedPair{"TranslationFailureKind", "translation_error_unsupported_pair",
                                         "Selected source and target language pair is unsupported",
                                         "Apertium doesn\u2019t translate this language pair."};
// This text and the next promise that the previous translation is unchanged, so a caller showing
// them must not have overwritten it.
constexpr LocalizedText kTranslationTimeout{"TranslationFailureKind", "translation_error_timeout", nullptr,
                                            "Translation took too long. Your previous translation is unchanged."};
constexpr LocalizedText kFramework{"TranslationFailureKind", "translation_error_framework", nullptr,
                                   "Translation couldn\u2019t be completed. Your previous translation is unchanged."};

} // namespace

QString translationFailureKindMessage(TranslationFailureKind kind) {
    switch (kind) {
    case TranslationFailureKind::sourceLanguageDetection: return kSourceLanguage.text();
    case TranslationFailureKind::assetNotInstalled: return kAssetMissing.text();
    case TranslationFailureKind::unsupportedPair: return kUnsupportedPair.text();
    case TranslationFailureKind::timedOut: return kTranslationTimeout.text();
    case TranslationFailureKind::framework: return kFramework.text();
    }
    // A value outside the enumerators reads as the general failure.
    return kFramework.text();
}

// Refuses a retry where repeating the same request would meet the same obstacle: a package that is
// not installed or a pair that is not supported. This is not the opposite of having an actionable
// text, as a failed language detection has both a text and a retry.
bool translationFailureOffersRetry(TranslationFailureKind kind) {
    switch (kind) {
    case TranslationFailureKind::assetNotInstalled:
    case TranslationFailureKind::unsupportedPair:
        return false;
    case TranslationFailureKind::sourceLanguageDetection:
    case TranslationFailureKind::timedOut:
    case TranslationFailureKind::framework:
        return true;
    }
    return true;
}

TranslationFailureKind classifyTranslationFailure(const std::exception& error, bool assetDownloadInvolved) {
    // The pointer form of the cast gives null for any other exception type, which then goes
    // straight to the flag at the end.
    if (const auto* translation = dynamic_cast<const TranslationError*>(&error)) {
        switch (translation->errorCode()) {
        case TranslationErrorCode::unableToIdentifyLanguage:
        case TranslationErrorCode::nothingToTranslate:
            // Having nothing to translate shares the detection kind, whose text suggests a longer
            // passage.
            return TranslationFailureKind::sourceLanguageDetection;
        case TranslationErrorCode::unsupportedSourceLanguage:
        case TranslationErrorCode::unsupportedTargetLanguage:
        case TranslationErrorCode::unsupportedLanguagePairing:
            return TranslationFailureKind::unsupportedPair;
        // A missing package is told apart from any other failure, as the
        // newest systems do.
        case TranslationErrorCode::notInstalled:
            return TranslationFailureKind::assetNotInstalled;
        case TranslationErrorCode::internalError:
            // An internal error says nothing about the cause, so it is decided like a foreign
            // exception.
            break;
        }
    }
    // With the flag set, an internal error becomes assetNotInstalled and gets an actionable text;
    // without it, it becomes framework and gets none. No path here yields timedOut, so a caller
    // that knows of a time-out has to choose that kind itself.
    return assetDownloadInvolved ? TranslationFailureKind::assetNotInstalled : TranslationFailureKind::framework;
}

std::optional<QString> actionableTranslationFailureText(const std::exception& error, bool assetDownloadInvolved) {
    const TranslationFailureKind kind = classifyTranslationFailure(error, assetDownloadInvolved);
    switch (kind) {
    case TranslationFailureKind::sourceLanguageDetection:
    case TranslationFailureKind::assetNotInstalled:
    case TranslationFailureKind::unsupportedPair:
        return translationFailureKindMessage(kind);
    case TranslationFailureKind::timedOut:
    case TranslationFailureKind::framework:
        break;
    }
    // None tells the caller that the failure has only a general message, which
    // translationFailureKindMessage still supplies.
    return std::nullopt;
}
