/*
 * Turns an error code into the parts of a TranslationError. One switch gives the short code name,
 * another the sentence shown to the user, and the constructor passes both to the base Error and
 * keeps the code for errorCode(). The code name is used twice there: alone as the base's code, and
 * as the prefix of the log detail. A new enumerator therefore needs a case in both switches and a
 * text constant of its own.
 */
#include "translation/TranslationFramework.h"

#include "core/LocalizedText.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// The returned views point at string literals, so they stay valid for the whole run; the
// constructor makes a QString of them where it needs one.
QStringView translationErrorCodeName(TranslationErrorCode code) {
    switch (code) {
    case TranslationErrorCode::unableToIdentifyLanguage: return u"unable_to_identify_language";
    case TranslationErrorCode::nothingToTranslate: return u"nothing_to_translate";
    case TranslationErrorCode::unsupportedSourceLanguage: return u"unsupported_source_language";
    case TranslationErrorCode::unsupportedTargetLanguage: return u"unsupported_target_language";
    case TranslationErrorCode::unsupportedLanguagePairing: return u"unsupported_language_pairing";
    case TranslationErrorCode::notInstalled: return u"not_installed";
    case TranslationErrorCode::internalError: return u"internal_error";
    }
    // Reached only by a value that is none of the enumerators, such as a cast integer. The switch
    // has no default label, which lets a compiler warn when an enumerator has no case.
    return u"unknown";
}

// These constants are fixed at compile time; text() is called on one only when an error that needs
// it is built.
constexpr LocalizedText kUnableToIdentifyText{"TranslationError", "translation_framework_unable_to_identify",
                                              "Translation service: the text's language could not be told",
                                              "The language of the text could not be identified."};
constexpr LocalizedText kNothingToTranslateText{"TranslationError", "translation_framework_nothing_to_translate",
                                                "Translation service: the text is empty",
                                                "There is no text to translate."};
constexpr LocalizedText kUnsupportedSourceText{"TranslationError", "translation_framework_unsupported_source",
                                               "Translation service: no translator reads the text's language",
                                               "The text's language cannot be translated on this computer."};
constexpr LocalizedText kUnsupportedTargetText{"TranslationError", "translation_framework_unsupported_target",
                                               "Translation service: no translator writes the target language",
                                               "No translator on this computer translates into this language."};
constexpr LocalizedText kUnsupportedPairingText{"TranslationError", "translation_framework_unsupported_pairing",
                                                "Translation service: no translator for the language pair",
                                                "No translator on this computer translates this language pair."};
constexpr LocalizedText kNotInstalledText{"TranslationError", "translation_framework_not_installed",
                                          "Translation service: the language pair's package is not installed",
                                          "The translator for this language pair is not installed."};
constexpr LocalizedText kInternalErrorText{"TranslationError", "translation_framework_internal_error",
                                           "Translation service: the translator failed",
                                           "The translator failed."};

QString translationErrorUserText(TranslationErrorCode code) {
    switch (code) {
    case TranslationErrorCode::unableToIdentifyLanguage: return kUnableToIdentifyText.text();
    case TranslationErrorCode::nothingToTranslate: return kNothingToTranslateText.text();
    case TranslationErrorCode::unsupportedSourceLanguage: return kUnsupportedSourceText.text();
    case TranslationErrorCode::unsupportedTargetLanguage: return kUnsupportedTargetText.text();
    case TranslationErrorCode::unsupportedLanguagePairing: return kUnsupportedPairingText.text();
    case TranslationErrorCode::notInstalled: return kNotInstalledText.text();
    case TranslationErrorCode::internalError: return kInternalErrorText.text();
    }
    // A value outside the enumerators reads to the user as a general translator failure, while its
    // code name is "unknown".
    return kInternalErrorText.text();
}

} // namespace

// The log detail is the layer's own wording (modes, counts, exit codes),
// never the text being translated.
TranslationError::TranslationError(TranslationErrorCode code, QString logDetail)
    : Error(translationErrorCodeName(code).toString(), translationErrorUserText(code),
            translationErrorCodeName(code).toString() + u": "_s + logDetail),
      m_errorCode(code) {
    // The kind index is the enumerator's position: unableToIdentifyLanguage gives 0 and
    // notInstalled gives 5. Inserting or reordering enumerators changes the index of those that
    // move.
    setKindIndex(static_cast<int>(code));
}

// The domain is the same for every code, so two of these errors are told apart by their code, not
// by this string.
QString TranslationError::errorDomain() const {
    return u"TranslationError"_s;
}
