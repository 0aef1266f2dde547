#include "state/TranslationFailureText.h"

#include "state/VirevidStateRecords.h"
#include "core/LocalizedText.h"

namespace {

constexpr LocalizedText kSourceLanguage{"TranslationFailureKind", "translation_error_source_language", nullptr,
                                        "The source language couldn\u2019t be detected. Try a longer passage."};
constexpr LocalizedText kAssetMissing{"TranslationFailureKind", "translation_error_asset_missing", nullptr,
                                      "The required Apple translation model isn\u2019t installed. Retry and approve "
                                      "the download."};
constexpr LocalizedText kUnsupportedPair{"TranslationFailureKind", "translation_error_unsupported_pair", nullptr,
                                         "Apple Translation doesn\u2019t support this language pair."};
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
    return kFramework.text();
}
