/*
 * Checks the table of transcription languages and the lookups built on it. The full list of
 * languages and their codes is fixed first, and later tests walk that list to prove a rule for
 * each language. Three ways of reading a language text are kept apart: stored codes match exactly,
 * system language tags are interpreted loosely, and a detected language only helps to choose the
 * Chinese script. The remaining tests cover display names, the names used in Qwen3 prompts and the
 * sort order of model cards.
 */
#include "text/TranscriptionLanguage.h"

#include "recognition/catalog/ASRBackend.h"

#include "recognition/catalog/CatalogPrinters.h"
#include "support/PrintTo.h"

#include <QCoreApplication>
#include <QSet>
#include <QTranslator>

#include <gtest/gtest.h>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

// An unknown code records a failure without ending the test, since ADD_FAILURE is not fatal. The
// automatic fallback merely lets the caller go on, so its later checks may fail too.
TranscriptionLanguage languageWithCode(const QString& code) {
    const auto language = transcriptionLanguageFromCode(code);
    if (!language)
        ADD_FAILURE() << "no language with code " << code.toStdString();
    return language.value_or(TranscriptionLanguage::automatic);
}

// Answers one key of one context, so a test can tell a localised text from its source.
class SingleKeyTranslator final : public QTranslator {
public:
    // The context and key are kept as bare pointers, so they must outlive the translator; string
    // literals do.
    SingleKeyTranslator(const char* context, const char* key, QString translation)
        : m_context(context), m_key(key), m_translation(std::move(translation)) {}

    // A null string means no translation here, so Qt goes on to the next translator and finally to
    // the source text.
    QString translate(const char* context, const char* sourceText, const char*, int) const override {
        if (qstrcmp(context, m_context) == 0 && qstrcmp(sourceText, m_key) == 0)
            return m_translation;
        return {};
    }
    // The base class reports empty when no translation file is loaded, and installTranslator
    // returns false for an empty translator, which would stop the test at its ASSERT_TRUE.
    bool isEmpty() const override { return false; }

private:
    const char* m_context;
    const char* m_key;
    QString m_translation;
};

} // namespace

TEST(TranscriptionLanguage, listsEveryCaseInDeclarationOrder) {
    // Written out by hand so that a moved, added or removed language shows up as a difference in
    // codes.
    const QString expected =
        u"auto en de nl es ru ko fr zh-cn zh-tw yue ja pt tr pl ca ar sv it id hi fi vi he uk el ms cs ro da hu "
        u"ta no th ur hr bg lt la mi ml cy sk te fa lv bn sr az sl kn et mk br eu is hy ne mn bs kk sq sw gl mr "
        u"pa si km sn yo so af oc ka be tg sd gu am yi lo uz fo ht ps tk nn mt sa lb my bo tl mg as tt haw ln ha "
        u"ba jw su ks mai or"_s;
    EXPECT_EQ(codesOf(allTranscriptionLanguages()), expected.split(u' '));
    ASSERT_EQ(allTranscriptionLanguages().size(), kTranscriptionLanguageCount);
    EXPECT_EQ(allTranscriptionLanguages().front(), TranscriptionLanguage::automatic);
    EXPECT_EQ(allTranscriptionLanguages().back(), TranscriptionLanguage::odia);
}

TEST(TranscriptionLanguage, codesAreUniqueLowerCaseAndRoundTrip) {
    QSet<QString> codes;
    QSet<TranscriptionLanguage> languages;
    for (TranscriptionLanguage language : allTranscriptionLanguages()) {
        const QString code = transcriptionLanguageCode(language);
        SCOPED_TRACE(code.toStdString());
        EXPECT_EQ(code, code.toLower());
        EXPECT_FALSE(code.isEmpty());
        EXPECT_EQ(transcriptionLanguageFromCode(code), language);
        codes.insert(code);
        languages.insert(language);
    }
    // The loop alone would miss a repeated entry, as it would pass each check twice. Sets drop
    // repeats, so their sizes fall below the constant if a code or language occurs more than once.
    EXPECT_EQ(static_cast<std::size_t>(codes.size()), kTranscriptionLanguageCount);
    EXPECT_EQ(static_cast<std::size_t>(languages.size()), kTranscriptionLanguageCount);
}

// Codes that differ from what an operating system reports, and the odd shapes.
TEST(TranscriptionLanguage, usesTheDistinctCodesOfSpecialLanguages) {
    // The views point at string literals, which live as long as the program, so the table can hold
    // them without copies.
    struct Case { TranscriptionLanguage language; QStringView code; };
    const Case cases[] = {
        {TranscriptionLanguage::automatic, u"auto"},
        {TranscriptionLanguage::javanese, u"jw"},
        {TranscriptionLanguage::norwegian, u"no"},
        {TranscriptionLanguage::nynorsk, u"nn"},
        {TranscriptionLanguage::hebrew, u"he"},
        {TranscriptionLanguage::indonesian, u"id"},
        {TranscriptionLanguage::tagalog, u"tl"},
        {TranscriptionLanguage::simplifiedChinese, u"zh-cn"},
        {TranscriptionLanguage::traditionalChinese, u"zh-tw"},
        {TranscriptionLanguage::cantonese, u"yue"},
        {TranscriptionLanguage::hawaiian, u"haw"},
        {TranscriptionLanguage::maithili, u"mai"},
        {TranscriptionLanguage::odia, u"or"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code.toString().toStdString());
        EXPECT_EQ(transcriptionLanguageCode(c.language), c.code.toString());
    }
}

// Stored and received codes must match exactly; nothing is folded or aliased.
TEST(TranscriptionLanguage, decodesOnlyExactCodes) {
    struct Case { QStringView code; std::optional<TranscriptionLanguage> expected; };
    // Some of these refused texts are understood elsewhere: zh and the codes nb and iw are
    // accepted as system languages, but as stored codes they give no language.
    const Case cases[] = {
        {u"en", TranscriptionLanguage::english},
        {u"auto", TranscriptionLanguage::automatic},
        {u"zh-tw", TranscriptionLanguage::traditionalChinese},
        {u"jw", TranscriptionLanguage::javanese},
        {u"EN", std::nullopt},
        {u" en", std::nullopt},
        {u"en ", std::nullopt},
        {u"zh", std::nullopt},
        {u"zh-TW", std::nullopt},
        {u"zh_tw", std::nullopt},
        {u"jv", std::nullopt},
        {u"nb", std::nullopt},
        {u"iw", std::nullopt},
        {u"Auto", std::nullopt},
        {u"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code.toString().toStdString());
        EXPECT_EQ(transcriptionLanguageFromCode(c.code), c.expected);
    }
}

TEST(TranscriptionLanguage, givesEnglishAndNativeNames) {
    struct Case { TranscriptionLanguage language; QStringView englishName; QStringView nativeName; };
    // The two names are separate data and need not match in meaning: Norwegian is shown natively
    // as Norsk bokmål, and Tagalog as Filipino.
    const Case cases[] = {
        {TranscriptionLanguage::english, u"English", u"English"},
        {TranscriptionLanguage::russian, u"Russian", u"Русский"},
        {TranscriptionLanguage::traditionalChinese, u"Traditional Chinese", u"繁體中文"},
        {TranscriptionLanguage::norwegian, u"Norwegian", u"Norsk bokmål"},
        {TranscriptionLanguage::nynorsk, u"Norwegian Nynorsk", u"Norsk nynorsk"},
        {TranscriptionLanguage::myanmar, u"Burmese", u"မြန်မာဘာသာ"},
        {TranscriptionLanguage::tagalog, u"Tagalog", u"Filipino"},
        {TranscriptionLanguage::hawaiian, u"Hawaiian", u"ʻŌlelo Hawaiʻi"},
        {TranscriptionLanguage::odia, u"Odia", u"ଓଡ଼ିଆ"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.englishName.toString().toStdString());
        EXPECT_EQ(transcriptionLanguageEnglishName(c.language), c.englishName.toString());
        EXPECT_EQ(transcriptionLanguageNativeName(c.language), c.nativeName.toString());
    }
    // Covers the languages missing from the table above, automatic included, so a new language
    // cannot be left without a name.
    for (TranscriptionLanguage language : allTranscriptionLanguages()) {
        SCOPED_TRACE(transcriptionLanguageCode(language).toStdString());
        EXPECT_FALSE(transcriptionLanguageEnglishName(language).isEmpty());
        EXPECT_FALSE(transcriptionLanguageNativeName(language).isEmpty());
    }
}

TEST(TranscriptionLanguage, namesAutomaticWithItsLocalisedKey) {
    EXPECT_EQ(transcriptionLanguageEnglishName(TranscriptionLanguage::automatic), u"Auto-detect"_s);
    EXPECT_EQ(transcriptionLanguageNativeName(TranscriptionLanguage::automatic), u"Auto"_s);

    SingleKeyTranslator german("TranscriptionLanguage", "Auto", u"Automatisch"_s);
    ASSERT_TRUE(QCoreApplication::installTranslator(&german));
    // The name is read while the translator is installed and checked after its removal, so a
    // failed check leaves no translator behind. The same call gave "Auto" a moment earlier, so an
    // answer cached at first use would fail here.
    const QString localised = transcriptionLanguageNativeName(TranscriptionLanguage::automatic);
    QCoreApplication::removeTranslator(&german);
    EXPECT_EQ(localised, u"Automatisch"_s);
    EXPECT_EQ(transcriptionLanguageEnglishName(TranscriptionLanguage::automatic), u"Auto-detect"_s);
}

TEST(TranscriptionLanguage, mapsTheFirstPreferredSystemLanguage) {
    struct Case { QStringView preferred; std::optional<TranscriptionLanguage> expected; };
    // Either separator and any letter case will do, and empty parts are skipped, so "-de--DE" is
    // German. For zh the region outweighs the script: zh-Hans-HK is Traditional, while zh alone is
    // Simplified. yue stays Cantonese whatever follows. Old or variant codes such as iw, in, nb
    // and fil are mapped, but jv is not turned into jw and gives no language.
    const Case cases[] = {
        {u"zh_TW", TranscriptionLanguage::traditionalChinese},
        {u"zh-Hant-TW", TranscriptionLanguage::traditionalChinese},
        {u"zh-HK", TranscriptionLanguage::traditionalChinese},
        {u"zh-Hans-HK", TranscriptionLanguage::traditionalChinese},
        {u"zh-MO", TranscriptionLanguage::traditionalChinese},
        {u"zh", TranscriptionLanguage::simplifiedChinese},
        {u"zh-Hans", TranscriptionLanguage::simplifiedChinese},
        {u"zh-CN", TranscriptionLanguage::simplifiedChinese},
        {u"zh-SG", TranscriptionLanguage::simplifiedChinese},
        {u"yue-Hant-HK", TranscriptionLanguage::cantonese},
        {u"fil-PH", TranscriptionLanguage::tagalog},
        {u"nb-NO", TranscriptionLanguage::norwegian},
        {u"iw-IL", TranscriptionLanguage::hebrew},
        {u"in-ID", TranscriptionLanguage::indonesian},
        {u"pt-BR", TranscriptionLanguage::portuguese},
        {u"en_US", TranscriptionLanguage::english},
        {u"EN-gb", TranscriptionLanguage::english},
        {u"-de--DE", TranscriptionLanguage::german},
        {u"nn-NO", TranscriptionLanguage::nynorsk},
        {u"jv-ID", std::nullopt},
        {u"xx", std::nullopt},
        {u"auto", TranscriptionLanguage::automatic},
        {u"-_-", std::nullopt},
        {u"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preferred.toString().toStdString());
        EXPECT_EQ(transcriptionLanguageFromSystemPreferredLanguage(c.preferred), c.expected);
    }
}

TEST(TranscriptionLanguage, namesQwen3LanguagesForItsPrompt) {
    struct Case { TranscriptionLanguage language; std::optional<QString> expected; };
    // The prompt name is not simply the English name: Tagalog becomes Filipino, and both Chinese
    // scripts share the name Chinese. A language outside the Qwen3 list gives no name, and so does
    // automatic.
    const Case cases[] = {
        {TranscriptionLanguage::automatic, std::nullopt},
        {TranscriptionLanguage::ukrainian, std::nullopt},
        {TranscriptionLanguage::catalan, std::nullopt},
        {TranscriptionLanguage::tagalog, u"Filipino"_s},
        {TranscriptionLanguage::simplifiedChinese, u"Chinese"_s},
        {TranscriptionLanguage::traditionalChinese, u"Chinese"_s},
        {TranscriptionLanguage::cantonese, u"Cantonese"_s},
        {TranscriptionLanguage::macedonian, u"Macedonian"_s},
        {TranscriptionLanguage::english, u"English"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(transcriptionLanguageCode(c.language).toStdString());
        EXPECT_EQ(transcriptionLanguageQwen3PromptName(c.language), c.expected);
    }
}

TEST(TranscriptionLanguage, hasQwen3PromptNamesExactlyForQwen3Languages) {
    const std::vector<TranscriptionLanguage> qwen3 = qwen3Languages();
    for (TranscriptionLanguage language : allTranscriptionLanguages()) {
        SCOPED_TRACE(transcriptionLanguageCode(language).toStdString());
        const bool listed = std::find(qwen3.cbegin(), qwen3.cend(), language) != qwen3.cend();
        // Comparing the two truth values checks both directions: a listed language without a name
        // fails, and so does a name for an unlisted language.
        EXPECT_EQ(transcriptionLanguageQwen3PromptName(language).has_value(), listed);
    }
}

TEST(TranscriptionLanguage, ordersModelCardsByPriorityThenEnglishName) {
    std::vector<TranscriptionLanguage> languages = {TranscriptionLanguage::catalan, TranscriptionLanguage::welsh,
                                                    TranscriptionLanguage::english, TranscriptionLanguage::afrikaans};
    // English has a priority and comes first. The other three have none and follow by name:
    // Afrikaans, Catalan, Welsh.
    std::sort(languages.begin(), languages.end(), transcriptionLanguageModelCardOrder);
    EXPECT_EQ(codesOf(languages), (QStringList{u"en"_s, u"af"_s, u"ca"_s, u"cy"_s}));
}

TEST(TranscriptionLanguage, sortsEveryLanguageForAModelCard) {
    const QStringList priority =
        u"en de nl ru pl ja fr ko es fi zh-cn sv it pt zh-tw tr cs no uk yue sk da ar id vi hu el th ms ro bg hr "
        u"sr sl lv lt et mt is ka"_s.split(u' ');
    std::vector<TranscriptionLanguage> languages = allTranscriptionLanguages();
    // Starting from the reversed list shows that the comparison makes the order, rather than
    // leftovers of the declaration order.
    std::reverse(languages.begin(), languages.end());
    std::sort(languages.begin(), languages.end(), transcriptionLanguageModelCardOrder);

    const QStringList sorted = codesOf(languages);
    ASSERT_EQ(static_cast<std::size_t>(sorted.size()), kTranscriptionLanguageCount);
    EXPECT_EQ(sorted.mid(0, priority.size()), priority);
    // A priority is the position in the list, counted from 0: en has 0 and ka, the last of the 40,
    // has 39.
    for (qsizetype i = 0; i < priority.size(); ++i)
        EXPECT_EQ(transcriptionLanguageModelCardPriority(languageWithCode(priority.at(i))), static_cast<int>(i));

    QStringList unlistedNames;
    for (qsizetype i = priority.size(); i < sorted.size(); ++i) {
        const TranscriptionLanguage language = languageWithCode(sorted.at(i));
        EXPECT_EQ(transcriptionLanguageModelCardPriority(language), std::nullopt);
        unlistedNames.append(transcriptionLanguageEnglishName(language));
    }
    // The names were collected in sorted-card order, so they must already equal their own sorted
    // copy. QString's plain comparison goes by code units and not by locale, so the order does not
    // depend on the machine's language.
    QStringList byName = unlistedNames;
    std::sort(byName.begin(), byName.end());
    EXPECT_EQ(unlistedNames, byName);
    // "Auto-detect" sorts between "Assamese" and "Azerbaijani" by plain comparison.
    EXPECT_LT(unlistedNames.indexOf(u"Assamese"_s), unlistedNames.indexOf(u"Auto-detect"_s));
    EXPECT_LT(unlistedNames.indexOf(u"Auto-detect"_s), unlistedNames.indexOf(u"Azerbaijani"_s));
}

TEST(TranscriptionLanguage, modelCardOrderIsStrict) {
    for (TranscriptionLanguage language : allTranscriptionLanguages()) {
        SCOPED_TRACE(transcriptionLanguageCode(language).toStdString());
        // std::sort requires that no element comes before itself; a comparison that answered true
        // for equal elements would make its behaviour undefined.
        EXPECT_FALSE(transcriptionLanguageModelCardOrder(language, language));
    }
    // Georgian is last among the languages with a priority and Afrikaans is first by name among
    // those without, so this pair shows that a priority always outweighs the name.
    EXPECT_TRUE(transcriptionLanguageModelCardOrder(TranscriptionLanguage::georgian, TranscriptionLanguage::afrikaans));
    EXPECT_FALSE(transcriptionLanguageModelCardOrder(TranscriptionLanguage::afrikaans, TranscriptionLanguage::georgian));
}

TEST(TranscriptionLanguage, choosesChineseScript) {
    struct Case {
        const char* name;
        TranscriptionLanguage selected;
        std::optional<QString> detected;
        bool defaultValue;
        bool expectedTraditional;
    };
    // An explicit Chinese script wins over everything. Any other chosen language, even Cantonese,
    // takes the default and ignores the detection. Only automatic looks at the detected text: with
    // zh or yue in front, a part such as Hant, TW, HK or MO means Traditional, and without one the
    // answer is Simplified even if the default is true. So zhtw, whose tw is no separate part,
    // gives false. Another detected language, or none, takes the default.
    const Case cases[] = {
        {"selected Traditional", TranscriptionLanguage::traditionalChinese, u"zh"_s, false, true},
        {"selected Simplified", TranscriptionLanguage::simplifiedChinese, u"zh-Hant"_s, true, false},
        {"selected other takes default", TranscriptionLanguage::english, u"zh-Hant"_s, false, false},
        {"selected other takes default true", TranscriptionLanguage::cantonese, u"zh"_s, true, true},
        {"automatic without detection", TranscriptionLanguage::automatic, std::nullopt, true, true},
        {"automatic without detection false", TranscriptionLanguage::automatic, std::nullopt, false, false},
        {"detected zh-Hant", TranscriptionLanguage::automatic, u"zh-Hant"_s, false, true},
        {"detected ZH_TW", TranscriptionLanguage::automatic, u"ZH_TW"_s, false, true},
        {"detected zh-HK", TranscriptionLanguage::automatic, u"zh-HK"_s, false, true},
        {"detected yue_mo", TranscriptionLanguage::automatic, u"yue_mo"_s, false, true},
        {"detected zh over default", TranscriptionLanguage::automatic, u"zh"_s, true, false},
        {"detected zh-cn", TranscriptionLanguage::automatic, u"zh-cn"_s, true, false},
        {"detected ja takes default", TranscriptionLanguage::automatic, u"ja"_s, true, true},
        {"detected ja takes default false", TranscriptionLanguage::automatic, u"ja"_s, false, false},
        {"detected tw without separator", TranscriptionLanguage::automatic, u"zhtw"_s, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(transcriptionLanguageUsesTraditionalChineseScript(c.selected, c.detected, c.defaultValue),
                  c.expectedTraditional);
    }
}
