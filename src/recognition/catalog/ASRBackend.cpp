/*
 * Holds what each recognition backend is called, which languages it takes and which identifier is
 * recorded for a run. The language sets are keyed by support code, and the membership tests,
 * pickers and request checks build on them, so a change to one set reaches them together.
 * Automatic is handled apart from the sets: the list builders leave it out and the picker puts it
 * back in front. The system speech backend has no set here; its languages come from the mappings
 * or the set the caller passes in.
 */
#include "recognition/catalog/ASRBackend.h"

#include <algorithm>
#include <array>

using namespace Qt::Literals::StringLiterals;

namespace {

struct BackendEntry {
    ASRBackend backend;
    const char16_t* rawText;
};

// A row's position must equal its backend's enumerator value, because asrBackendRawText() uses
// that value as the index.
constexpr std::array<BackendEntry, 5> kBackends = {{
    {ASRBackend::virevid, u"virevid"},
    {ASRBackend::parakeet, u"parakeet"},
    {ASRBackend::senseVoice, u"senseVoice"},
    {ASRBackend::qwen3Asr17BMLX8Bit, u"qwen3Asr17BMLX8Bit"},
    {ASRBackend::appleSpeechTranscriber, u"appleSpeechTranscriber"},
}};

// Runs at compile time. A row left out at the end would also be caught: the array would fill it
// with zeros, and backend value 0 does not match index 4.
constexpr bool backendRowsFollowDeclarationOrder() {
    for (std::size_t i = 0; i < kBackends.size(); ++i) {
        if (static_cast<std::size_t>(kBackends[i].backend) != i)
            return false;
    }
    return true;
}
static_assert(backendRowsFollowDeclarationOrder());
// Ties the row count to the last enumerator: 4 + 1 == 5. When a backend is appended to the enum,
// this line has to name the new last one.
static_assert(static_cast<std::size_t>(ASRBackend::appleSpeechTranscriber) + 1 == kBackends.size());

// Translates to the support code first, since the sets hold "zh" and not a code for each Chinese
// script.
bool containsSupportCode(const QSet<QString>& codes, TranscriptionLanguage language) {
    return codes.contains(transcriptionLanguageSupportCode(language));
}

// Filters the full language list, so the result keeps its order. Automatic is skipped before the
// test is asked; otherwise Virevid, which accepts whatever it does not exclude, would list it, and
// the picker would show it twice.
std::vector<TranscriptionLanguage> languagesWhere(bool (*accepts)(TranscriptionLanguage)) {
    std::vector<TranscriptionLanguage> languages;
    for (TranscriptionLanguage language : allTranscriptionLanguages()) {
        if (language != TranscriptionLanguage::automatic && accepts(language))
            languages.push_back(language);
    }
    return languages;
}

// Expects a list without automatic, as languagesWhere() returns, and takes it by value so the
// caller's own list is untouched.
std::vector<TranscriptionLanguage> withAutomaticInFront(std::vector<TranscriptionLanguage> languages) {
    languages.insert(languages.begin(), TranscriptionLanguage::automatic);
    return languages;
}

bool isOfferedByVirevid(TranscriptionLanguage language) {
    return !isInVirevidExcludedLanguageSet(language);
}

} // namespace

// Indexes without a range check, relying on the assertions above and on a declared enumerator
// being passed.
QString asrBackendRawText(ASRBackend backend) {
    return QString::fromUtf16(kBackends[static_cast<std::size_t>(backend)].rawText);
}

std::optional<ASRBackend> asrBackendFromRaw(QStringView raw) {
    for (const BackendEntry& entry : kBackends) {
        // Compares the whole text with regard to case, so an empty or differently cased text
        // matches no row and the caller gets none.
        if (raw == QStringView(entry.rawText))
            return entry.backend;
    }
    return std::nullopt;
}

QString transcriptionLanguageSupportCode(TranscriptionLanguage language) {
    if (language == TranscriptionLanguage::simplifiedChinese || language == TranscriptionLanguage::traditionalChinese)
        return u"zh"_s;
    return transcriptionLanguageCode(language);
}

const QSet<QString>& virevidExcludedLanguageCodes() {
    static const QSet<QString> codes = {u"ks"_s, u"mai"_s, u"or"_s};
    return codes;
}

const QSet<QString>& parakeetLanguageCodes() {
    static const QSet<QString> codes = {
        u"en"_s, u"de"_s, u"nl"_s, u"es"_s, u"ru"_s, u"fr"_s, u"pt"_s, u"pl"_s, u"sv"_s,
        u"it"_s, u"fi"_s, u"uk"_s, u"el"_s, u"cs"_s, u"ro"_s, u"da"_s, u"hu"_s, u"bg"_s,
        u"hr"_s, u"lt"_s, u"et"_s, u"lv"_s, u"sk"_s, u"sl"_s, u"mt"_s,
    };
    return codes;
}

const QSet<QString>& senseVoiceLanguageCodes() {
    static const QSet<QString> codes = {u"zh"_s, u"en"_s, u"ja"_s, u"ko"_s, u"yue"_s};
    return codes;
}

const QSet<QString>& qwen3LanguageCodes() {
    static const QSet<QString> codes = {
        u"zh"_s, u"en"_s, u"yue"_s, u"ar"_s, u"de"_s, u"fr"_s, u"es"_s, u"pt"_s, u"id"_s, u"it"_s,
        u"ko"_s, u"ru"_s, u"th"_s, u"vi"_s, u"ja"_s, u"tr"_s, u"hi"_s, u"ms"_s, u"nl"_s, u"sv"_s,
        u"da"_s, u"fi"_s, u"pl"_s, u"cs"_s, u"tl"_s, u"fa"_s, u"el"_s, u"hu"_s, u"mk"_s, u"ro"_s,
    };
    return codes;
}

bool isInVirevidExcludedLanguageSet(TranscriptionLanguage language) {
    // Virevid's exclusions are matched by the plain code, not the support code.
    return virevidExcludedLanguageCodes().contains(transcriptionLanguageCode(language));
}

bool isInParakeetLanguageSet(TranscriptionLanguage language) {
    return containsSupportCode(parakeetLanguageCodes(), language);
}

bool isInSenseVoiceLanguageSet(TranscriptionLanguage language) {
    return containsSupportCode(senseVoiceLanguageCodes(), language);
}

// Membership is checked first, so the default branch below can't name a language the model does
// not take. Simplified Chinese passes as "zh" and gives "Chinese"; tagalog passes as "tl" and
// gives "Filipino" in place of its usual English name.
std::optional<QString> transcriptionLanguageQwen3PromptName(TranscriptionLanguage language) {
    if (!isInQwen3LanguageSet(language))
        return std::nullopt;
    switch (language) {
    case TranscriptionLanguage::simplifiedChinese:
    case TranscriptionLanguage::traditionalChinese:
        return u"Chinese"_s;
    case TranscriptionLanguage::tagalog:
        return u"Filipino"_s;
    default:
        return transcriptionLanguageEnglishName(language);
    }
}

bool isInQwen3LanguageSet(TranscriptionLanguage language) {
    return containsSupportCode(qwen3LanguageCodes(), language);
}

std::vector<TranscriptionLanguage> virevidLanguages() {
    return languagesWhere(isOfferedByVirevid);
}

std::vector<TranscriptionLanguage> parakeetLanguages() {
    return languagesWhere(isInParakeetLanguageSet);
}

std::vector<TranscriptionLanguage> senseVoiceLanguages() {
    return languagesWhere(isInSenseVoiceLanguageSet);
}

std::vector<TranscriptionLanguage> qwen3Languages() {
    return languagesWhere(isInQwen3LanguageSet);
}

bool asrBackendSupportsLanguage(ASRBackend backend, TranscriptionLanguage language,
                                const QHash<TranscriptionLanguage, QString>&) {
    const bool automatic = language == TranscriptionLanguage::automatic;
    switch (backend) {
    case ASRBackend::virevid:
        return automatic || !isInVirevidExcludedLanguageSet(language);
    case ASRBackend::parakeet:
        // The Parakeet language set is not consulted here: German is in it, yet asking for German
        // gives false and only automatic gives true.
        return automatic;
    case ASRBackend::senseVoice:
        return automatic || isInSenseVoiceLanguageSet(language);
    case ASRBackend::qwen3Asr17BMLX8Bit:
        return automatic || isInQwen3LanguageSet(language);
    case ASRBackend::appleSpeechTranscriber:
        return true;
    }
    // The switch covers the five enumerators. Passing any other value is undefined behaviour, and
    // the return below merely completes the function for the compiler.
    Q_UNREACHABLE();
    return false;
}

bool senseVoiceSupportsLanguage(TranscriptionLanguage language) {
    return asrBackendSupportsLanguage(ASRBackend::senseVoice, language);
}

bool qwen3SupportsLanguage(TranscriptionLanguage language) {
    return asrBackendSupportsLanguage(ASRBackend::qwen3Asr17BMLX8Bit, language);
}

QSet<TranscriptionLanguage> appleSpeechLanguageSet(const QHash<TranscriptionLanguage, QString>& appleSpeechLanguageMappings) {
    QSet<TranscriptionLanguage> languages;
    for (auto it = appleSpeechLanguageMappings.cbegin(); it != appleSpeechLanguageMappings.cend(); ++it)
        languages.insert(it.key());
    return languages;
}

std::vector<TranscriptionLanguage> asrBackendOfferedLanguages(
    ASRBackend backend, const QHash<TranscriptionLanguage, QString>& appleSpeechLanguageMappings) {
    switch (backend) {
    case ASRBackend::virevid:
        return withAutomaticInFront(virevidLanguages());
    case ASRBackend::parakeet:
        return {TranscriptionLanguage::automatic};
    case ASRBackend::senseVoice:
        return withAutomaticInFront(senseVoiceLanguages());
    case ASRBackend::qwen3Asr17BMLX8Bit:
        return withAutomaticInFront(qwen3Languages());
    case ASRBackend::appleSpeechTranscriber: {
        std::vector<TranscriptionLanguage> languages;
        // Walks the full language list and not the mappings, because a QHash has no dependable
        // order. Automatic shows up here only if the mappings hold it as a key.
        for (TranscriptionLanguage language : allTranscriptionLanguages()) {
            if (appleSpeechLanguageMappings.contains(language))
                languages.push_back(language);
        }
        return languages;
    }
    }
    Q_UNREACHABLE();
    return {};
}

// Tries at most three candidates in order of preference. With German requested, English as
// fallback and Parakeet as backend, German and English fail and automatic is returned. The four
// backends other than system speech accept automatic, so an answer is certain for them.
std::optional<TranscriptionLanguage> asrBackendFirstSupportedLanguage(
    std::optional<TranscriptionLanguage> requested, TranscriptionLanguage fallback, ASRBackend backend,
    const std::optional<QSet<TranscriptionLanguage>>& appleSpeechLanguages) {
    std::vector<TranscriptionLanguage> candidates;
    const auto addCandidate = [&candidates](TranscriptionLanguage language) {
        // Keeps the first position of a repeated language, for example when the fallback equals
        // the request or is automatic itself.
        if (std::find(candidates.cbegin(), candidates.cend(), language) == candidates.cend())
            candidates.push_back(language);
    };
    if (requested && *requested != TranscriptionLanguage::automatic)
        addCandidate(*requested);
    addCandidate(fallback);
    addCandidate(TranscriptionLanguage::automatic);

    for (TranscriptionLanguage candidate : candidates) {
        // System speech is checked against the caller's set, since asrBackendSupportsLanguage()
        // accepts every language for it and would let the first candidate through. An absent set
        // fits nothing, so the result is none.
        const bool fits = backend == ASRBackend::appleSpeechTranscriber
                              ? appleSpeechLanguages && appleSpeechLanguages->contains(candidate)
                              : asrBackendSupportsLanguage(backend, candidate);
        if (fits)
            return candidate;
    }
    return std::nullopt;
}

// Gives each backend its own form of the same language. Traditional Chinese is "zh" for Virevid
// and SenseVoice, "model_auto" for Parakeet, "Chinese" for Qwen3 and "zh-Hant" for system speech.
QString asrBackendEffectiveLanguageIdentifier(TranscriptionLanguage language, ASRBackend backend,
                                              const QStringList& systemPreferredLanguages,
                                              QStringView currentLocaleIdentifier) {
    switch (backend) {
    case ASRBackend::virevid:
    case ASRBackend::senseVoice:
        // Automatic's code is "auto", which both engines take as is.
        return transcriptionLanguageSupportCode(language);
    case ASRBackend::parakeet:
        return u"model_auto"_s;
    case ASRBackend::qwen3Asr17BMLX8Bit:
        // Automatic and languages outside the Qwen3 set have no prompt name, so they are recorded
        // as the model's own choice.
        return transcriptionLanguageQwen3PromptName(language).value_or(u"model_auto"_s);
    case ASRBackend::appleSpeechTranscriber:
        switch (language) {
        case TranscriptionLanguage::automatic:
            // The emptiness test has to come first, as constFirst() requires a list with at least
            // one entry.
            return systemPreferredLanguages.isEmpty() ? currentLocaleIdentifier.toString()
                                                      : systemPreferredLanguages.constFirst();
        case TranscriptionLanguage::simplifiedChinese:
            return u"zh-Hans"_s;
        case TranscriptionLanguage::traditionalChinese:
            return u"zh-Hant"_s;
        default:
            // Cantonese's code is already "yue".
            return transcriptionLanguageCode(language);
        }
    }
    Q_UNREACHABLE();
    return {};
}

std::optional<QString> resolvedLocaleIdentifierIfPresent(const std::optional<QString>& resolvedLocaleIdentifier) {
    if (!resolvedLocaleIdentifier)
        return std::nullopt;
    // Trims before testing for emptiness, so "  en-US " becomes "en-US" and a text of blanks alone
    // counts as absent.
    QString trimmed = resolvedLocaleIdentifier->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}
