/*
 * Builds the error values that the language model service throws, pairing each failure kind with a
 * short code, a user text and a log detail. Each static factory looks up its localized text,
 * merges in a path or reason where the kind has one, and passes the pieces to the private
 * constructor. That constructor hands the code and both texts to the Error base and keeps the kind
 * and the raw payload itself.
 */
#include "llm/LLMServiceError.h"

#include "core/LocalizedText.h"

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr const char* kLLMServiceContext = "LLMService";

// A translation shows the path only if it contains %1; the English wording leaves it out, so there
// the path is found only through payload().
constexpr LocalizedText kServiceFileMissingText{kLLMServiceContext, "llm.service.error.file_missing",
                                                "The selected language model's file is missing; the argument is "
                                                "its path",
                                                "Model file missing"};
constexpr LocalizedText kServiceLoadFailedText{kLLMServiceContext, "llm.service.error.load_failed",
                                               "The language model could not be loaded; the argument is the reason",
                                               "Load failed"};
constexpr LocalizedText kServiceGenerationFailedText{kLLMServiceContext, "llm.service.error.generation_failed",
                                                     "The language model failed to answer; the argument is the "
                                                     "reason",
                                                     "Generation failed"};
// This text and the two below are used without a detail, so a %1 in their translations would reach
// the user unreplaced.
constexpr LocalizedText kServiceNotSelectedText{kLLMServiceContext, "llm.service.error.not_selected",
                                                "No language model is selected", "No LLM model selected"};
constexpr LocalizedText kServiceTimeoutText{kLLMServiceContext, "llm.service.error.timeout",
                                            "The language model took too long to answer",
                                            "LLM generation timed out"};
constexpr LocalizedText kServiceCancelledText{kLLMServiceContext, "llm.service.error.cancelled",
                                              "The language model's answer was cancelled",
                                              "LLM generation cancelled"};

// The looked-up text as a format of the detail. The English texts have no
// placeholder and a translation may have one; QString::arg on a text without
// one would log a warning.
QString serviceTextWithDetail(const QString& text, const QString& detail) {
    // With detail "bad file", a translation "Failed: %1" gives "Failed: bad file", while "Load
    // failed" comes back unchanged.
    return text.contains(u'%') ? text.arg(detail) : text;
}

} // namespace

LLMServiceError::LLMServiceError(Kind kind, QString code, QString userText, QString logDetail, QString payload)
    : Error(std::move(code), std::move(userText), std::move(logDetail)), m_kind(kind), m_payload(std::move(payload)) {
    // The index is the enumerator's position in Kind, such as 1 for loadFailed and 4 for
    // generationTimeout, so reordering Kind changes the numbers the base receives.
    setKindIndex(static_cast<int>(kind));
}

LLMServiceError LLMServiceError::modelFileMissing(const QString& path) {
    // The path goes in twice: merged into the user text and unaltered as the payload. The log
    // detail names the kind alone.
    return LLMServiceError(Kind::modelFileMissing, u"file_missing"_s,
                           serviceTextWithDetail(kServiceFileMissingText.text(), path), u"kind=modelFileMissing"_s,
                           path);
}

LLMServiceError LLMServiceError::loadFailed(const QString& description) {
    return LLMServiceError(Kind::loadFailed, u"load_failed"_s,
                           serviceTextWithDetail(kServiceLoadFailedText.text(), description), u"kind=loadFailed"_s,
                           description);
}

LLMServiceError LLMServiceError::generationFailed(const QString& description) {
    return LLMServiceError(Kind::generationFailed, u"generation_failed"_s,
                           serviceTextWithDetail(kServiceGenerationFailedText.text(), description),
                           u"kind=generationFailed"_s, description);
}

// With no detail to carry, the payload stays an empty string and the text is used exactly as
// looked up.
LLMServiceError LLMServiceError::modelNotSelected() {
    return LLMServiceError(Kind::modelNotSelected, u"not_selected"_s, kServiceNotSelectedText.text(),
                           u"kind=modelNotSelected"_s, {});
}

LLMServiceError LLMServiceError::generationTimeout() {
    return LLMServiceError(Kind::generationTimeout, u"timeout"_s, kServiceTimeoutText.text(),
                           u"kind=generationTimeout"_s, {});
}

LLMServiceError LLMServiceError::cancelled() {
    return LLMServiceError(Kind::cancelled, u"cancelled"_s, kServiceCancelledText.text(), u"kind=cancelled"_s, {});
}
