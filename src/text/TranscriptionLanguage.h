#pragma once

#include <QHashFunctions>
#include <QString>
#include <QStringView>

#include <cstddef>
#include <optional>
#include <vector>

// The languages a transcription can be asked to use: the automatic choice plus
// 104 languages. The declaration order is the order of every language list
// (all cases, per-backend lists, pickers). A language is stored and exchanged
// by its code; all functions here are pure and thread-safe.
enum class TranscriptionLanguage {
    automatic,
    english,
    german,
    dutch,
    spanish,
    russian,
    korean,
    french,
    simplifiedChinese,
    traditionalChinese,
    cantonese,
    japanese,
    portuguese,
    turkish,
    polish,
    catalan,
    arabic,
    swedish,
    italian,
    indonesian,
    hindi,
    finnish,
    vietnamese,
    hebrew,
    ukrainian,
    greek,
    malay,
    czech,
    romanian,
    danish,
    hungarian,
    tamil,
    norwegian,
    thai,
    urdu,
    croatian,
    bulgarian,
    lithuanian,
    latin,
    maori,
    malayalam,
    welsh,
    slovak,
    telugu,
    persian,
    latvian,
    bengali,
    serbian,
    azerbaijani,
    slovenian,
    kannada,
    estonian,
    macedonian,
    breton,
    basque,
    icelandic,
    armenian,
    nepali,
    mongolian,
    bosnian,
    kazakh,
    albanian,
    swahili,
    galician,
    marathi,
    punjabi,
    sinhala,
    khmer,
    shona,
    yoruba,
    somali,
    afrikaans,
    occitan,
    georgian,
    belarusian,
    tajik,
    sindhi,
    gujarati,
    amharic,
    yiddish,
    lao,
    uzbek,
    faroese,
    haitianCreole,
    pashto,
    turkmen,
    nynorsk,
    maltese,
    sanskrit,
    luxembourgish,
    myanmar,
    tibetan,
    tagalog,
    malagasy,
    assamese,
    tatar,
    hawaiian,
    lingala,
    hausa,
    bashkir,
    javanese,
    sundanese,
    kashmiri,
    maithili,
    odia,
};

inline constexpr std::size_t kTranscriptionLanguageCount = 105;

// Lower case, compared exactly: "auto", "en", "zh-cn", "zh-tw", "yue", "jw", ...
QString transcriptionLanguageCode(TranscriptionLanguage language);
// Only the exact code of a case; no trimming, no case folding, no aliases.
std::optional<TranscriptionLanguage> transcriptionLanguageFromCode(QStringView code);
QString transcriptionLanguageEnglishName(TranscriptionLanguage language);
// The language's own name in its own script; automatic gives the localised "Auto".
QString transcriptionLanguageNativeName(TranscriptionLanguage language);
// Every case in declaration order.
const std::vector<TranscriptionLanguage>& allTranscriptionLanguages();

// The language matching the first entry of the user's preferred system
// languages (a BCP 47 or POSIX style identifier such as "zh_TW" or "pt-BR").
// An empty text (no preferred language) gives none.
std::optional<TranscriptionLanguage> transcriptionLanguageFromSystemPreferredLanguage(QStringView firstPreferredLanguage);


// Rank of the language in the model cards' priority list (0 first); none when
// the language is not listed.
std::optional<int> transcriptionLanguageModelCardPriority(TranscriptionLanguage language);
// Strict weak order for a model card's language list: listed languages by
// priority, then the rest by English name.
bool transcriptionLanguageModelCardOrder(TranscriptionLanguage a, TranscriptionLanguage b);

// Whether recognised Chinese text is shown in Traditional (true) or Simplified
// (false) script. detectedCode is the code the engine reported, if any;
// defaultValue is the caller's fallback.
bool transcriptionLanguageUsesTraditionalChineseScript(TranscriptionLanguage selected,
                                                      const std::optional<QString>& detectedCode,
                                                      bool defaultValue);

inline std::size_t qHash(TranscriptionLanguage language, std::size_t seed = 0) noexcept {
    // Codes are unique per case, so hashing the case is hashing by code.
    return ::qHash(static_cast<int>(language), seed);
}
