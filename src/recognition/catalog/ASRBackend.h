#pragma once

#include "text/TranscriptionLanguage.h"

#include <QHash>
#include <QHashFunctions>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstddef>
#include <optional>
#include <vector>

// The recognition backends the user chooses between. The raw text is the
// stored and exchanged identifier (settings, route receipts, local API, logs).
// There is deliberately no list of all backends: code that needs them names them.
enum class ASRBackend {
    virevid,
    parakeet,
    senseVoice,
    qwen3Asr17BMLX8Bit,
    appleSpeechTranscriber,
};

QString asrBackendRawText(ASRBackend backend);
// Only the exact raw texts; "qwen3Asr" or "Parakeet" give none.
std::optional<ASRBackend> asrBackendFromRaw(QStringView raw);

inline std::size_t qHash(ASRBackend backend, std::size_t seed = 0) noexcept {
    return ::qHash(static_cast<int>(backend), seed);
}

// The code used by the language sets below: "zh" for both Chinese scripts,
// otherwise the language's code.
QString transcriptionLanguageSupportCode(TranscriptionLanguage language);

// The language sets, by support code, built once on first use.
const QSet<QString>& virevidExcludedLanguageCodes();
const QSet<QString>& parakeetLanguageCodes();
const QSet<QString>& senseVoiceLanguageCodes();
const QSet<QString>& qwen3LanguageCodes();

bool isInVirevidExcludedLanguageSet(TranscriptionLanguage language);
bool isInParakeetLanguageSet(TranscriptionLanguage language);
bool isInSenseVoiceLanguageSet(TranscriptionLanguage language);
bool isInQwen3LanguageSet(TranscriptionLanguage language);
// The language name handed to Qwen3-ASR as its hint; none for languages it
// does not take, automatic included.
std::optional<QString> transcriptionLanguageQwen3PromptName(TranscriptionLanguage language);

// Per-backend language lists in declaration order, without automatic.
std::vector<TranscriptionLanguage> virevidLanguages();
std::vector<TranscriptionLanguage> parakeetLanguages();
std::vector<TranscriptionLanguage> senseVoiceLanguages();
std::vector<TranscriptionLanguage> qwen3Languages();

// Whether the backend accepts the language as the requested language of a
// transcription. Parakeet takes automatic only (the model detects the
// language); the system speech analyser takes every language as a request,
// whether it can serve it is the capability service's question, so its
// mappings do not narrow this answer.
bool asrBackendSupportsLanguage(ASRBackend backend, TranscriptionLanguage language,
                                const QHash<TranscriptionLanguage, QString>& appleSpeechLanguageMappings = {});
bool senseVoiceSupportsLanguage(TranscriptionLanguage language);
bool qwen3SupportsLanguage(TranscriptionLanguage language);

// The system speech analyser's language set: the keys of the mappings.
QSet<TranscriptionLanguage> appleSpeechLanguageSet(const QHash<TranscriptionLanguage, QString>& appleSpeechLanguageMappings);

// The languages a picker offers for the backend, in declaration order:
// automatic first and then the backend's list, automatic alone for Parakeet,
// and the analyser's language set for the system speech backend (empty until
// its capability service has answered).
std::vector<TranscriptionLanguage> asrBackendOfferedLanguages(
    ASRBackend backend, const QHash<TranscriptionLanguage, QString>& appleSpeechLanguageMappings);

// The language to keep when the backend or the language changes: the
// requested language (unless absent or automatic), else the fallback, else
// automatic, whichever first fits the backend. For the system speech backend
// a language fits only when appleSpeechLanguages is given and holds it, so
// the answer can be none there.
std::optional<TranscriptionLanguage> asrBackendFirstSupportedLanguage(
    std::optional<TranscriptionLanguage> requested, TranscriptionLanguage fallback, ASRBackend backend,
    const std::optional<QSet<TranscriptionLanguage>>& appleSpeechLanguages);

// The identifier a route receipt records as the effective language. The
// system speech backend on automatic records the first preferred system
// language exactly as given, or the current locale's identifier when there is
// no preferred language.
QString asrBackendEffectiveLanguageIdentifier(TranscriptionLanguage language, ASRBackend backend,
                                              const QStringList& systemPreferredLanguages,
                                              QStringView currentLocaleIdentifier);

// A route receipt's resolved locale identifier with surrounding whitespace
// trimmed; none when absent or blank.
std::optional<QString> resolvedLocaleIdentifierIfPresent(const std::optional<QString>& resolvedLocaleIdentifier);
