/*
 * Answers questions about codes, names and lists from one constant table that has a row for each
 * language case. Going from a case to its row is plain indexing, checked at compile time; going
 * from a code to its case uses a hash built from the same table on first use. A second constant
 * list supplies the ranks for ordering model cards. System identifiers are normalised and a few
 * aliases mapped before they reach the code lookup, while the choice of Chinese script works on
 * the selected case, the detected code and the caller's fallback alone.
 */
#include "text/TranscriptionLanguage.h"


#include <QCoreApplication>
#include <QHash>
#include <QStringList>

#include <array>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

// One row of the language table. The pointers refer to string literals, which last as long as the
// program, so the whole table can be a compile-time constant.
struct LanguageEntry {
    TranscriptionLanguage language;
    const char16_t* code;
    const char16_t* englishName;
    // Empty for automatic, whose native name is localised.
    const char16_t* nativeName;
};

// A new language needs an enum case, a row at the same position and a raised count. If the row is
// forgotten, the last element is value-initialised, its language is case 0, and the order check
// stops the build. Codes must be unique, because the reverse hash keeps only the last row inserted
// for a code.
constexpr std::array<LanguageEntry, kTranscriptionLanguageCount> kLanguages = {{
    {TranscriptionLanguage::automatic, u"auto", u"Auto-detect", u""},
    {TranscriptionLanguage::english, u"en", u"English", u"English"},
    {TranscriptionLanguage::german, u"de", u"German", u"Deutsch"},
    {TranscriptionLanguage::dutch, u"nl", u"Dutch", u"Nederlands"},
    {TranscriptionLanguage::spanish, u"es", u"Spanish", u"Español"},
    {TranscriptionLanguage::russian, u"ru", u"Russian", u"Русский"},
    {TranscriptionLanguage::korean, u"ko", u"Korean", u"한국어"},
    {TranscriptionLanguage::french, u"fr", u"French", u"Français"},
    {TranscriptionLanguage::simplifiedChinese, u"zh-cn", u"Simplified Chinese", u"简体中文"},
    {TranscriptionLanguage::traditionalChinese, u"zh-tw", u"Traditional Chinese", u"繁體中文"},
    {TranscriptionLanguage::cantonese, u"yue", u"Cantonese", u"廣東話"},
    {TranscriptionLanguage::japanese, u"ja", u"Japanese", u"日本語"},
    {TranscriptionLanguage::portuguese, u"pt", u"Portuguese", u"Português"},
    {TranscriptionLanguage::turkish, u"tr", u"Turkish", u"Türkçe"},
    {TranscriptionLanguage::polish, u"pl", u"Polish", u"Polski"},
    {TranscriptionLanguage::catalan, u"ca", u"Catalan", u"Català"},
    {TranscriptionLanguage::arabic, u"ar", u"Arabic", u"العربية"},
    {TranscriptionLanguage::swedish, u"sv", u"Swedish", u"Svenska"},
    {TranscriptionLanguage::italian, u"it", u"Italian", u"Italiano"},
    {TranscriptionLanguage::indonesian, u"id", u"Indonesian", u"Bahasa Indonesia"},
    {TranscriptionLanguage::hindi, u"hi", u"Hindi", u"हिन्दी"},
    {TranscriptionLanguage::finnish, u"fi", u"Finnish", u"Suomi"},
    {TranscriptionLanguage::vietnamese, u"vi", u"Vietnamese", u"Tiếng Việt"},
    {TranscriptionLanguage::hebrew, u"he", u"Hebrew", u"עברית"},
    {TranscriptionLanguage::ukrainian, u"uk", u"Ukrainian", u"Українська"},
    {TranscriptionLanguage::greek, u"el", u"Greek", u"Ελληνικά"},
    {TranscriptionLanguage::malay, u"ms", u"Malay", u"Bahasa Melayu"},
    {TranscriptionLanguage::czech, u"cs", u"Czech", u"Čeština"},
    {TranscriptionLanguage::romanian, u"ro", u"Romanian", u"Română"},
    {TranscriptionLanguage::danish, u"da", u"Danish", u"Dansk"},
    {TranscriptionLanguage::hungarian, u"hu", u"Hungarian", u"Magyar"},
    {TranscriptionLanguage::tamil, u"ta", u"Tamil", u"தமிழ்"},
    {TranscriptionLanguage::norwegian, u"no", u"Norwegian", u"Norsk bokmål"},
    {TranscriptionLanguage::thai, u"th", u"Thai", u"ภาษาไทย"},
    {TranscriptionLanguage::urdu, u"ur", u"Urdu", u"اردو"},
    {TranscriptionLanguage::croatian, u"hr", u"Croatian", u"Hrvatski"},
    {TranscriptionLanguage::bulgarian, u"bg", u"Bulgarian", u"Български"},
    {TranscriptionLanguage::lithuanian, u"lt", u"Lithuanian", u"Lietuvių"},
    {TranscriptionLanguage::latin, u"la", u"Latin", u"Latina"},
    {TranscriptionLanguage::maori, u"mi", u"Maori", u"Te Reo Māori"},
    {TranscriptionLanguage::malayalam, u"ml", u"Malayalam", u"മലയാളം"},
    {TranscriptionLanguage::welsh, u"cy", u"Welsh", u"Cymraeg"},
    {TranscriptionLanguage::slovak, u"sk", u"Slovak", u"Slovenčina"},
    {TranscriptionLanguage::telugu, u"te", u"Telugu", u"తెలుగు"},
    {TranscriptionLanguage::persian, u"fa", u"Persian", u"فارسی"},
    {TranscriptionLanguage::latvian, u"lv", u"Latvian", u"Latviešu"},
    {TranscriptionLanguage::bengali, u"bn", u"Bengali", u"বাংলা"},
    {TranscriptionLanguage::serbian, u"sr", u"Serbian", u"Srpski / Српски"},
    {TranscriptionLanguage::azerbaijani, u"az", u"Azerbaijani", u"Azərbaycan"},
    {TranscriptionLanguage::slovenian, u"sl", u"Slovenian", u"Slovenščina"},
    {TranscriptionLanguage::kannada, u"kn", u"Kannada", u"ಕನ್ನಡ"},
    {TranscriptionLanguage::estonian, u"et", u"Estonian", u"Eesti"},
    {TranscriptionLanguage::macedonian, u"mk", u"Macedonian", u"Македонски"},
    {TranscriptionLanguage::breton, u"br", u"Breton", u"Brezhoneg"},
    {TranscriptionLanguage::basque, u"eu", u"Basque", u"Euskara"},
    {TranscriptionLanguage::icelandic, u"is", u"Icelandic", u"Íslenska"},
    {TranscriptionLanguage::armenian, u"hy", u"Armenian", u"Հայերեն"},
    {TranscriptionLanguage::nepali, u"ne", u"Nepali", u"नेपाली"},
    {TranscriptionLanguage::mongolian, u"mn", u"Mongolian", u"Монгол хэл"},
    {TranscriptionLanguage::bosnian, u"bs", u"Bosnian", u"Bosanski"},
    {TranscriptionLanguage::kazakh, u"kk", u"Kazakh", u"Қазақ тілі"},
    {TranscriptionLanguage::albanian, u"sq", u"Albanian", u"Shqip"},
    {TranscriptionLanguage::swahili, u"sw", u"Swahili", u"Kiswahili"},
    {TranscriptionLanguage::galician, u"gl", u"Galician", u"Galego"},
    {TranscriptionLanguage::marathi, u"mr", u"Marathi", u"मराठी"},
    {TranscriptionLanguage::punjabi, u"pa", u"Punjabi", u"ਪੰਜਾਬੀ"},
    {TranscriptionLanguage::sinhala, u"si", u"Sinhala", u"සිංහල"},
    {TranscriptionLanguage::khmer, u"km", u"Khmer", u"ភាសាខ្មែរ"},
    {TranscriptionLanguage::shona, u"sn", u"Shona", u"ChiShona"},
    {TranscriptionLanguage::yoruba, u"yo", u"Yoruba", u"Èdè Yorùbá"},
    {TranscriptionLanguage::somali, u"so", u"Somali", u"Soomaali"},
    {TranscriptionLanguage::afrikaans, u"af", u"Afrikaans", u"Afrikaans"},
    {TranscriptionLanguage::occitan, u"oc", u"Occitan", u"Occitan"},
    {TranscriptionLanguage::georgian, u"ka", u"Georgian", u"ქართული"},
    {TranscriptionLanguage::belarusian, u"be", u"Belarusian", u"Беларуская"},
    {TranscriptionLanguage::tajik, u"tg", u"Tajik", u"Тоҷикӣ"},
    {TranscriptionLanguage::sindhi, u"sd", u"Sindhi", u"سنڌي"},
    {TranscriptionLanguage::gujarati, u"gu", u"Gujarati", u"ગુજરાતી"},
    {TranscriptionLanguage::amharic, u"am", u"Amharic", u"አማርኛ"},
    {TranscriptionLanguage::yiddish, u"yi", u"Yiddish", u"ייִדיש"},
    {TranscriptionLanguage::lao, u"lo", u"Lao", u"ພາສາລາວ"},
    {TranscriptionLanguage::uzbek, u"uz", u"Uzbek", u"Oʻzbekcha"},
    {TranscriptionLanguage::faroese, u"fo", u"Faroese", u"Føroyskt"},
    {TranscriptionLanguage::haitianCreole, u"ht", u"Haitian Creole", u"Kreyòl ayisyen"},
    {TranscriptionLanguage::pashto, u"ps", u"Pashto", u"پښتو"},
    {TranscriptionLanguage::turkmen, u"tk", u"Turkmen", u"Türkmençe"},
    {TranscriptionLanguage::nynorsk, u"nn", u"Norwegian Nynorsk", u"Norsk nynorsk"},
    {TranscriptionLanguage::maltese, u"mt", u"Maltese", u"Malti"},
    {TranscriptionLanguage::sanskrit, u"sa", u"Sanskrit", u"संस्कृतम्"},
    {TranscriptionLanguage::luxembourgish, u"lb", u"Luxembourgish", u"Lëtzebuergesch"},
    {TranscriptionLanguage::myanmar, u"my", u"Burmese", u"မြန်မာဘာသာ"},
    {TranscriptionLanguage::tibetan, u"bo", u"Tibetan", u"བོད་ཡིག"},
    {TranscriptionLanguage::tagalog, u"tl", u"Tagalog", u"Filipino"},
    {TranscriptionLanguage::malagasy, u"mg", u"Malagasy", u"Malagasy"},
    {TranscriptionLanguage::assamese, u"as", u"Assamese", u"অসমীয়া"},
    {TranscriptionLanguage::tatar, u"tt", u"Tatar", u"Татарча"},
    {TranscriptionLanguage::hawaiian, u"haw", u"Hawaiian", u"ʻŌlelo Hawaiʻi"},
    {TranscriptionLanguage::lingala, u"ln", u"Lingala", u"Lingála"},
    {TranscriptionLanguage::hausa, u"ha", u"Hausa", u"Hausa"},
    {TranscriptionLanguage::bashkir, u"ba", u"Bashkir", u"Башҡортса"},
    {TranscriptionLanguage::javanese, u"jw", u"Javanese", u"Basa Jawa"},
    {TranscriptionLanguage::sundanese, u"su", u"Sundanese", u"Basa Sunda"},
    {TranscriptionLanguage::kashmiri, u"ks", u"Kashmiri", u"کٲشُر"},
    {TranscriptionLanguage::maithili, u"mai", u"Maithili", u"मैथिली"},
    {TranscriptionLanguage::odia, u"or", u"Odia", u"ଓଡ଼ିଆ"},
}};

// Every lookup indexes kLanguages by the case's value, so each row must sit
// at the position of its case.
constexpr bool rowsFollowDeclarationOrder() {
    for (std::size_t i = 0; i < kLanguages.size(); ++i) {
        if (static_cast<std::size_t>(kLanguages[i].language) != i)
            return false;
    }
    return true;
}
// Stops the build when a row is out of place, for example when german, whose value is 2, stands at
// position 1.
static_assert(rowsFollowDeclarationOrder());
// Ties the count to the last case: odia has the value 104, and 104 + 1 is 105. When a case is
// added behind it, this line must name the new last case.
static_assert(static_cast<std::size_t>(TranscriptionLanguage::odia) + 1 == kTranscriptionLanguageCount);

// The value must be a declared case, since the index is used unchecked. Languages that arrive as
// text should come through transcriptionLanguageFromCode, which yields only cases from the table.
const LanguageEntry& entryOf(TranscriptionLanguage language) {
    return kLanguages[static_cast<std::size_t>(language)];
}

// The position in this list is the rank, from 0 for english to 39 for georgian, so moving an entry
// reorders the model cards. A language listed twice would take its later rank, because inserting
// into the hash overwrites. The length is fixed: with an entry removed and 40 left as it is, the
// free place would become automatic and give that case a rank.
constexpr std::array<TranscriptionLanguage, 40> kModelCardPriority = {
    TranscriptionLanguage::english,    TranscriptionLanguage::german,
    TranscriptionLanguage::dutch,      TranscriptionLanguage::russian,
    TranscriptionLanguage::polish,     TranscriptionLanguage::japanese,
    TranscriptionLanguage::french,     TranscriptionLanguage::korean,
    TranscriptionLanguage::spanish,    TranscriptionLanguage::finnish,
    TranscriptionLanguage::simplifiedChinese, TranscriptionLanguage::swedish,
    TranscriptionLanguage::italian,    TranscriptionLanguage::portuguese,
    TranscriptionLanguage::traditionalChinese, TranscriptionLanguage::turkish,
    TranscriptionLanguage::czech,      TranscriptionLanguage::norwegian,
    TranscriptionLanguage::ukrainian,  TranscriptionLanguage::cantonese,
    TranscriptionLanguage::slovak,     TranscriptionLanguage::danish,
    TranscriptionLanguage::arabic,     TranscriptionLanguage::indonesian,
    TranscriptionLanguage::vietnamese, TranscriptionLanguage::hungarian,
    TranscriptionLanguage::greek,      TranscriptionLanguage::thai,
    TranscriptionLanguage::malay,      TranscriptionLanguage::romanian,
    TranscriptionLanguage::bulgarian,  TranscriptionLanguage::croatian,
    TranscriptionLanguage::serbian,    TranscriptionLanguage::slovenian,
    TranscriptionLanguage::latvian,    TranscriptionLanguage::lithuanian,
    TranscriptionLanguage::estonian,   TranscriptionLanguage::maltese,
    TranscriptionLanguage::icelandic,  TranscriptionLanguage::georgian,
};

// Turns the list into a hash, so that each comparison during a sort costs two lookups instead of
// two scans. The local static is built by the first call, and C++ lets only one thread build it
// while others wait.
const QHash<TranscriptionLanguage, int>& modelCardPriority() {
    static const QHash<TranscriptionLanguage, int> ranks = [] {
        QHash<TranscriptionLanguage, int> built;
        for (std::size_t rank = 0; rank < kModelCardPriority.size(); ++rank)
            built.insert(kModelCardPriority[rank], static_cast<int>(rank));
        return built;
    }();
    return ranks;
}

// The table read backwards: "de" gives german. Keys keep the table's lower-case spelling, so "DE"
// is not found.
const QHash<QString, TranscriptionLanguage>& languagesByCode() {
    static const QHash<QString, TranscriptionLanguage> byCode = [] {
        QHash<QString, TranscriptionLanguage> built;
        for (const LanguageEntry& entry : kLanguages)
            built.insert(QString::fromUtf16(entry.code), entry.language);
        return built;
    }();
    return byCode;
}

} // namespace

QString transcriptionLanguageCode(TranscriptionLanguage language) {
    return QString::fromUtf16(entryOf(language).code);
}

std::optional<TranscriptionLanguage> transcriptionLanguageFromCode(QStringView code) {
    const auto& byCode = languagesByCode();
    const auto found = byCode.constFind(code.toString());
    if (found == byCode.cend())
        return std::nullopt;
    return *found;
}

QString transcriptionLanguageEnglishName(TranscriptionLanguage language) {
    return QString::fromUtf16(entryOf(language).englishName);
}

QString transcriptionLanguageNativeName(TranscriptionLanguage language) {
    // The row of automatic has an empty native name, so this case must be caught before the table
    // is read. The translation is looked up on each call and not cached, so it follows a change of
    // the installed translators.
    if (language == TranscriptionLanguage::automatic)
        return QCoreApplication::translate("TranscriptionLanguage", "Auto", "Auto detect language");
    return QString::fromUtf16(entryOf(language).nativeName);
}

// Takes the cases in row order, which the compile-time check ties to the declaration order. The
// list is built once, and the returned reference stays valid between calls.
const std::vector<TranscriptionLanguage>& allTranscriptionLanguages() {
    static const std::vector<TranscriptionLanguage> all = [] {
        std::vector<TranscriptionLanguage> built;
        built.reserve(kLanguages.size());
        for (const LanguageEntry& entry : kLanguages)
            built.push_back(entry.language);
        return built;
    }();
    return all;
}

// Lower-cases the identifier, cuts it at hyphens and underscores and lets the first piece decide:
// "pt-BR" becomes "pt" and "br" and gives portuguese. Chinese is the exception, where the later
// pieces choose between two cases.
std::optional<TranscriptionLanguage> transcriptionLanguageFromSystemPreferredLanguage(QStringView firstPreferredLanguage) {
    QString normalised = firstPreferredLanguage.toString();
    normalised.replace(u'_', u'-');
    normalised = normalised.toLower();
    // Empty parts are dropped, so an empty text, or one made of separators alone, leaves no pieces
    // and gives none.
    const QStringList pieces = normalised.split(u'-', Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return std::nullopt;

    const QString& first = pieces.constFirst();
    // Chinese cannot go through the code lookup, because the table holds "zh-cn" and "zh-tw" but
    // no bare "zh".
    if (first == u"zh") {
        for (const QString& piece : pieces) {
            // The script or region may stand at any position: "zh-Hant-TW" matches at "hant" and
            // "zh_TW" at "tw". A bare "zh" or "zh-Hans-CN" matches nothing and falls to
            // Simplified.
            if (piece == u"hant" || piece == u"tw" || piece == u"hk" || piece == u"mo")
                return TranscriptionLanguage::traditionalChinese;
        }
        return TranscriptionLanguage::simplifiedChinese;
    }
    // Identifiers the system uses where our codes differ.
    if (first == u"yue")
        return TranscriptionLanguage::cantonese;
    // No row has the code "fil"; the one for tagalog is "tl", so the final lookup would find
    // nothing. The same goes for "nb", "iw" and "in" below, whose rows carry "no", "he" and "id".
    if (first == u"fil")
        return TranscriptionLanguage::tagalog;
    if (first == u"nb")
        return TranscriptionLanguage::norwegian;
    if (first == u"iw")
        return TranscriptionLanguage::hebrew;
    if (first == u"in")
        return TranscriptionLanguage::indonesian;
    // Only the first piece is looked up, so "en-GB" gives english and a code without a row gives
    // none. The table also holds "auto", so that text gives automatic.
    return transcriptionLanguageFromCode(first);
}

// An unlisted language gives none and no made-up number, which leaves its place in an order to the
// caller.
std::optional<int> transcriptionLanguageModelCardPriority(TranscriptionLanguage language) {
    const auto& ranks = modelCardPriority();
    const auto found = ranks.constFind(language);
    if (found == ranks.cend())
        return std::nullopt;
    return *found;
}

bool transcriptionLanguageModelCardOrder(TranscriptionLanguage a, TranscriptionLanguage b) {
    // Unlisted languages share the greatest int, which no rank from 0 to 39 reaches. They
    // therefore come after the listed ones and tie with each other.
    constexpr int kUnlisted = std::numeric_limits<int>::max();
    const int rankA = transcriptionLanguageModelCardPriority(a).value_or(kUnlisted);
    const int rankB = transcriptionLanguageModelCardPriority(b).value_or(kUnlisted);
    // Two different listed languages never share a rank, so names decide only among the unlisted:
    // hindi comes before tamil. A language compared with itself has equal ranks and equal names
    // and gives false, as a strict order requires.
    if (rankA != rankB)
        return rankA < rankB;
    // QString's operator< compares UTF-16 code units, which for these names
    // is code-point order.
    return transcriptionLanguageEnglishName(a) < transcriptionLanguageEnglishName(b);
}

bool transcriptionLanguageUsesTraditionalChineseScript(TranscriptionLanguage selected,
                                                      const std::optional<QString>& detectedCode,
                                                      bool defaultValue) {
    // An explicit choice settles the matter, and the detected code is then ignored. Cantonese
    // reaches the fallback here like the other languages that are not one of the two Chinese
    // cases.
    if (selected != TranscriptionLanguage::automatic) {
        if (selected == TranscriptionLanguage::traditionalChinese)
            return true;
        if (selected == TranscriptionLanguage::simplifiedChinese)
            return false;
        return defaultValue;
    }
    if (!detectedCode)
        return defaultValue;
    // The region markers include their separator, so that letters inside a language code are not
    // taken for a region: a bare "mo" would also match "mon". Both separators are listed because
    // the detected code is not normalised.
    static constexpr std::array<QStringView, 7> kTraditionalMarkers = {
        u"hant", u"-tw", u"_tw", u"-hk", u"_hk", u"-mo", u"_mo"};
    // The markers are lower case and compared exactly, so "zh-TW" must become "zh-tw" before "-tw"
    // can match.
    const QString code = detectedCode->toLower();
    // This loop must run before the "zh" test, since "zh-hant" satisfies both and has to give
    // true. The markers are not tied to Chinese codes: "yue-HK" matches through "-hk".
    for (QStringView marker : kTraditionalMarkers) {
        if (code.contains(marker))
            return true;
    }
    // Chinese without a marker, such as "zh" or "zh-cn", counts as Simplified. A plain "yue" does
    // not start with "zh" and keeps the fallback.
    if (code.startsWith(u"zh"))
        return false;
    return defaultValue;
}
