/*
 * Pins how recognition backends are stored, which languages each one has, and how a requested
 * language becomes the one actually used. Three layers have to agree: sets of support codes,
 * ordered language lists derived from the same coverage, and the yes/no support check, which also
 * admits automatic. Picker lists, the choice of a first usable language and the identifier for
 * receipts rest on the same facts. Apple Speech is the exception throughout, because its languages
 * come from a mapping or set passed in by the caller.
 */
#include "recognition/catalog/ASRBackend.h"

#include "recognition/catalog/CatalogPrinters.h"
#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Kept by hand: a new enumerator has to be added here, or the round trip through its raw text goes
// unchecked.
constexpr ASRBackend kAllBackends[] = {ASRBackend::virevid, ASRBackend::parakeet, ASRBackend::senseVoice,
                                      ASRBackend::qwen3Asr17BMLX8Bit, ASRBackend::appleSpeechTranscriber};

// Splits at single blanks and keeps empty parts, so a doubled or trailing blank in an expected
// list adds an empty code and fails the comparison.
QStringList splitCodes(const QString& codes) {
    return codes.split(u' ');
}

} // namespace

// Stored files hold raw texts; anything but an exact match must not decode.
TEST(ASRBackend, decodesOnlyExactRawTexts) {
    // The rejected texts cover a changed first letter, changed inner case, a shortened name, a
    // trailing blank and the empty text. The trailing blank shows that decoding does not trim.
    struct Case { QStringView raw; std::optional<ASRBackend> expected; };
    const Case cases[] = {
        {u"virevid", ASRBackend::virevid},
        {u"parakeet", ASRBackend::parakeet},
        {u"senseVoice", ASRBackend::senseVoice},
        {u"qwen3Asr17BMLX8Bit", ASRBackend::qwen3Asr17BMLX8Bit},
        {u"appleSpeechTranscriber", ASRBackend::appleSpeechTranscriber},
        {u"Virevid", std::nullopt},
        {u"Parakeet", std::nullopt},
        {u"sensevoice", std::nullopt},
        {u"qwen3Asr", std::nullopt},
        {u"appleSpeech", std::nullopt},
        {u"virevid ", std::nullopt},
        {u"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw.toString().toStdString());
        EXPECT_EQ(asrBackendFromRaw(c.raw), c.expected);
    }
    // Checks the other direction as well: whatever text is written for a backend must decode to
    // that same backend, or a saved choice would be lost on reading.
    for (ASRBackend backend : kAllBackends)
        EXPECT_EQ(asrBackendFromRaw(asrBackendRawText(backend)), backend);
}

TEST(ASRBackend, holdsTheLanguageSetsBySupportCode) {
    // These sets hold support codes, not language codes. Being sets, they say nothing about order;
    // the list test below does that.
    EXPECT_EQ(virevidExcludedLanguageCodes(), (QSet<QString>{u"ks"_s, u"mai"_s, u"or"_s}));
    EXPECT_EQ(parakeetLanguageCodes().size(), 25);
    EXPECT_EQ(senseVoiceLanguageCodes(), (QSet<QString>{u"zh"_s, u"en"_s, u"ja"_s, u"ko"_s, u"yue"_s}));
    EXPECT_EQ(qwen3LanguageCodes().size(), 30);
    // Both Chinese scripts are stored under the one code "zh", so a lookup with the language code
    // "zh-cn" misses. Callers have to convert to the support code first.
    EXPECT_TRUE(qwen3LanguageCodes().contains(u"zh"_s));
    EXPECT_FALSE(qwen3LanguageCodes().contains(u"zh-cn"_s));

    // Simplified and traditional Chinese fold into one code while Cantonese keeps its own. Without
    // the folding, neither script would be found in the sets above.
    EXPECT_EQ(transcriptionLanguageSupportCode(TranscriptionLanguage::simplifiedChinese), u"zh"_s);
    EXPECT_EQ(transcriptionLanguageSupportCode(TranscriptionLanguage::traditionalChinese), u"zh"_s);
    EXPECT_EQ(transcriptionLanguageSupportCode(TranscriptionLanguage::cantonese), u"yue"_s);
    EXPECT_EQ(transcriptionLanguageSupportCode(TranscriptionLanguage::automatic), u"auto"_s);

    EXPECT_TRUE(isInSenseVoiceLanguageSet(TranscriptionLanguage::traditionalChinese));
    EXPECT_TRUE(isInQwen3LanguageSet(TranscriptionLanguage::simplifiedChinese));
    EXPECT_FALSE(isInParakeetLanguageSet(TranscriptionLanguage::simplifiedChinese));
    EXPECT_TRUE(isInParakeetLanguageSet(TranscriptionLanguage::ukrainian));
    // Automatic maps to "auto", which is not a member of these sets. Set membership alone
    // therefore refuses it, and the support functions have to admit it separately.
    EXPECT_FALSE(isInParakeetLanguageSet(TranscriptionLanguage::automatic));
    EXPECT_FALSE(isInQwen3LanguageSet(TranscriptionLanguage::automatic));
}

TEST(ASRBackend, buildsPerBackendListsInDeclarationOrder) {
    // The codes are compared as an ordered list, so both a missing language and a moved one fail.
    EXPECT_EQ(codesOf(parakeetLanguages()),
              splitCodes(u"en de nl es ru fr pt pl sv it fi uk el cs ro da hu hr bg lt sk lv sl et mt"_s));
    EXPECT_EQ(codesOf(senseVoiceLanguages()), splitCodes(u"en ko zh-cn zh-tw yue ja"_s));
    // This list has 31 entries for 30 support codes, because zh-cn and zh-tw both come from "zh".
    // The blank that ends the first literal matters: the two literals are joined before splitting,
    // and without it "hu" and "th" would become one code.
    EXPECT_EQ(codesOf(qwen3Languages()),
              splitCodes(u"en de nl es ru ko fr zh-cn zh-tw yue ja pt tr pl ar sv it id hi fi vi el ms cs ro da hu "
                         u"th fa mk tl"_s));

    // The expected list is derived by removal, which keeps declaration order. The three excluded
    // support codes go, and so does "auto", since the per-backend lists name real languages only.
    QStringList expectedVirevid = codesOf(allTranscriptionLanguages());
    for (const QString& excluded : {u"auto"_s, u"ks"_s, u"mai"_s, u"or"_s})
        ASSERT_TRUE(expectedVirevid.removeOne(excluded));
    EXPECT_EQ(codesOf(virevidLanguages()), expectedVirevid);
    // Guards the derived comparison: if languages were dropped from the full list, both sides
    // above would shrink together and still match. With the four removed codes the full list has
    // 105 entries.
    EXPECT_EQ(virevidLanguages().size(), 101u);
}

// Parakeet refuses even English here, although English is in its language set: as a backend it
// accepts a request for automatic only. Apple Speech accepts each language asked about, and its
// real limits are applied elsewhere through mappings.
TEST(ASRBackend, decidesWhichRequestedLanguagesABackendTakes) {
    struct Case { ASRBackend backend; TranscriptionLanguage language; bool expected; };
    const Case cases[] = {
        {ASRBackend::parakeet, TranscriptionLanguage::automatic, true},
        {ASRBackend::parakeet, TranscriptionLanguage::english, false},
        {ASRBackend::virevid, TranscriptionLanguage::automatic, true},
        {ASRBackend::virevid, TranscriptionLanguage::odia, false},
        {ASRBackend::virevid, TranscriptionLanguage::kashmiri, false},
        {ASRBackend::virevid, TranscriptionLanguage::maithili, false},
        {ASRBackend::virevid, TranscriptionLanguage::cantonese, true},
        {ASRBackend::virevid, TranscriptionLanguage::traditionalChinese, true},
        {ASRBackend::senseVoice, TranscriptionLanguage::automatic, true},
        {ASRBackend::senseVoice, TranscriptionLanguage::simplifiedChinese, true},
        {ASRBackend::senseVoice, TranscriptionLanguage::traditionalChinese, true},
        {ASRBackend::senseVoice, TranscriptionLanguage::russian, false},
        {ASRBackend::qwen3Asr17BMLX8Bit, TranscriptionLanguage::automatic, true},
        {ASRBackend::qwen3Asr17BMLX8Bit, TranscriptionLanguage::tagalog, true},
        {ASRBackend::qwen3Asr17BMLX8Bit, TranscriptionLanguage::ukrainian, false},
        {ASRBackend::appleSpeechTranscriber, TranscriptionLanguage::odia, true},
        {ASRBackend::appleSpeechTranscriber, TranscriptionLanguage::automatic, true},
    };
    // Holds English only, yet Odia must still be accepted for Apple Speech below. Passing mappings
    // must not change the answer of the support check for these cases.
    const QHash<TranscriptionLanguage, QString> mappings = {{TranscriptionLanguage::english, u"en_US"_s}};
    for (const Case& c : cases) {
        SCOPED_TRACE(asrBackendRawText(c.backend).toStdString() + " " +
                     transcriptionLanguageCode(c.language).toStdString());
        EXPECT_EQ(asrBackendSupportsLanguage(c.backend, c.language), c.expected);
        EXPECT_EQ(asrBackendSupportsLanguage(c.backend, c.language, mappings), c.expected);
    }
}

// Runs through the full language list, so a language added later is checked without a new table
// row. It ties the per-backend helpers, the general check and the code sets together; a change to
// just one of them fails here.
TEST(ASRBackend, supportAgreesWithTheBackendsLists) {
    for (TranscriptionLanguage language : allTranscriptionLanguages()) {
        SCOPED_TRACE(transcriptionLanguageCode(language).toStdString());
        // Automatic is in no code set, so it has to be allowed for explicitly in the expectations.
        const bool automatic = language == TranscriptionLanguage::automatic;
        EXPECT_EQ(asrBackendSupportsLanguage(ASRBackend::parakeet, language), automatic);
        EXPECT_EQ(senseVoiceSupportsLanguage(language), automatic || isInSenseVoiceLanguageSet(language));
        EXPECT_EQ(qwen3SupportsLanguage(language), automatic || isInQwen3LanguageSet(language));
        EXPECT_EQ(senseVoiceSupportsLanguage(language), asrBackendSupportsLanguage(ASRBackend::senseVoice, language));
        EXPECT_EQ(qwen3SupportsLanguage(language),
                  asrBackendSupportsLanguage(ASRBackend::qwen3Asr17BMLX8Bit, language));
        EXPECT_TRUE(asrBackendSupportsLanguage(ASRBackend::appleSpeechTranscriber, language));
    }
}

TEST(ASRBackend, offersPickerListsPerBackend) {
    const QHash<TranscriptionLanguage, QString> none;
    // Offered lists differ from the plain per-backend lists in that automatic comes first. For
    // Parakeet it is the only entry, matching the support check.
    EXPECT_EQ(codesOf(asrBackendOfferedLanguages(ASRBackend::parakeet, none)), QStringList{u"auto"_s});
    EXPECT_EQ(codesOf(asrBackendOfferedLanguages(ASRBackend::senseVoice, none)),
              splitCodes(u"auto en ko zh-cn zh-tw yue ja"_s));
    const auto virevid = asrBackendOfferedLanguages(ASRBackend::virevid, none);
    // Automatic plus the 101 listed languages. The size is asserted, not merely expected, because
    // front() on an empty vector is undefined.
    ASSERT_EQ(virevid.size(), 102u);
    EXPECT_EQ(virevid.front(), TranscriptionLanguage::automatic);
    const auto qwen3 = asrBackendOfferedLanguages(ASRBackend::qwen3Asr17BMLX8Bit, none);
    // Automatic plus 31 languages, the two Chinese scripts counted apart.
    ASSERT_EQ(qwen3.size(), 32u);
    EXPECT_EQ(qwen3.front(), TranscriptionLanguage::automatic);
    // Without mappings Apple Speech offers nothing at all, not even automatic, although the
    // support check accepts it.
    EXPECT_TRUE(asrBackendOfferedLanguages(ASRBackend::appleSpeechTranscriber, none).empty());

    const QHash<TranscriptionLanguage, QString> mappings = {
        {TranscriptionLanguage::japanese, u"ja_JP"_s},
        {TranscriptionLanguage::english, u"en_US"_s},
        {TranscriptionLanguage::german, u"de_DE"_s},
    };
    // A QHash has no defined iteration order, so the result must be sorted into declaration order:
    // Japanese is entered first but comes out last. Automatic is not added, unlike for the other
    // backends.
    EXPECT_EQ(codesOf(asrBackendOfferedLanguages(ASRBackend::appleSpeechTranscriber, mappings)),
              splitCodes(u"en de ja"_s));
    EXPECT_EQ(appleSpeechLanguageSet(mappings),
              (QSet<TranscriptionLanguage>{TranscriptionLanguage::japanese, TranscriptionLanguage::english,
                                           TranscriptionLanguage::german}));
}

// The candidates are tried in the order requested, fallback, automatic, and the first one the
// backend takes is returned. An absent or automatic request is passed over so that a concrete
// fallback gets its chance: automatic with fallback English gives English on Virevid. Russian with
// fallback German on SenseVoice fails twice and ends at automatic.
TEST(ASRBackend, keepsTheFirstLanguageTheBackendCanTake) {
    using L = TranscriptionLanguage;
    // No set differs from a set lacking the language only in meaning; for Apple Speech both can
    // end without a result. Automatic is then no rescue either, unless the set itself contains it.
    const std::optional<QSet<L>> noSet;
    const std::optional<QSet<L>> englishGerman = QSet<L>{L::english, L::german};
    const std::optional<QSet<L>> withAutomatic = QSet<L>{L::automatic, L::french};
    struct Case {
        const char* name;
        std::optional<L> requested;
        L fallback;
        ASRBackend backend;
        // A reference to one of the three optionals above, which outlive the table.
        const std::optional<QSet<L>>& appleSet;
        std::optional<L> expected;
    };
    const Case cases[] = {
        {"parakeet takes only automatic", L::english, L::french, ASRBackend::parakeet, noSet, L::automatic},
        {"sensevoice keeps traditional", L::traditionalChinese, L::english, ASRBackend::senseVoice, noSet,
         L::traditionalChinese},
        {"sensevoice falls back", L::russian, L::english, ASRBackend::senseVoice, noSet, L::english},
        {"sensevoice falls to automatic", L::russian, L::german, ASRBackend::senseVoice, noSet, L::automatic},
        {"automatic request skipped", L::automatic, L::english, ASRBackend::virevid, noSet, L::english},
        {"absent request skipped", std::nullopt, L::german, ASRBackend::qwen3Asr17BMLX8Bit, noSet, L::german},
        {"both automatic", L::automatic, L::automatic, ASRBackend::virevid, noSet, L::automatic},
        {"virevid refuses odia", L::odia, L::odia, ASRBackend::virevid, noSet, L::automatic},
        {"apple without set", L::english, L::english, ASRBackend::appleSpeechTranscriber, noSet, std::nullopt},
        {"apple without set automatic", L::automatic, L::automatic, ASRBackend::appleSpeechTranscriber, noSet,
         std::nullopt},
        {"apple set takes fallback", L::japanese, L::german, ASRBackend::appleSpeechTranscriber, englishGerman,
         L::german},
        {"apple set takes request", L::english, L::german, ASRBackend::appleSpeechTranscriber, englishGerman,
         L::english},
        {"apple set lacks all", L::japanese, L::russian, ASRBackend::appleSpeechTranscriber, englishGerman,
         std::nullopt},
        {"apple set holds automatic", L::japanese, L::russian, ASRBackend::appleSpeechTranscriber, withAutomatic,
         L::automatic},
        {"set ignored for other backends", L::japanese, L::german, ASRBackend::senseVoice, englishGerman,
         L::japanese},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(asrBackendFirstSupportedLanguage(c.requested, c.fallback, c.backend, c.appleSet), c.expected);
    }
}

// The form of the identifier depends on the backend: a short code for Virevid and SenseVoice, an
// English language name for Qwen3, a locale-style identifier for Apple Speech. Where the model is
// left to detect the language, "model_auto" is reported, as for Parakeet even with English
// requested, or for Qwen3 with unsupported Ukrainian.
TEST(ASRBackend, namesTheEffectiveLanguageForRouteReceipts) {
    using L = TranscriptionLanguage;
    // Only the first entry counts: automatic on Apple Speech gives "en-GB". The current locale
    // "fr_FR" passed below must not appear in a result while this list has entries.
    const QStringList preferred = {u"en-GB"_s, u"de-DE"_s};
    struct Case { ASRBackend backend; L language; QStringView expected; };
    const Case cases[] = {
        {ASRBackend::virevid, L::automatic, u"auto"},
        {ASRBackend::virevid, L::traditionalChinese, u"zh"},
        {ASRBackend::virevid, L::simplifiedChinese, u"zh"},
        {ASRBackend::virevid, L::javanese, u"jw"},
        {ASRBackend::parakeet, L::automatic, u"model_auto"},
        {ASRBackend::parakeet, L::english, u"model_auto"},
        {ASRBackend::senseVoice, L::automatic, u"auto"},
        {ASRBackend::senseVoice, L::simplifiedChinese, u"zh"},
        {ASRBackend::senseVoice, L::cantonese, u"yue"},
        {ASRBackend::qwen3Asr17BMLX8Bit, L::ukrainian, u"model_auto"},
        {ASRBackend::qwen3Asr17BMLX8Bit, L::automatic, u"model_auto"},
        {ASRBackend::qwen3Asr17BMLX8Bit, L::tagalog, u"Filipino"},
        {ASRBackend::qwen3Asr17BMLX8Bit, L::traditionalChinese, u"Chinese"},
        {ASRBackend::qwen3Asr17BMLX8Bit, L::german, u"German"},
        {ASRBackend::appleSpeechTranscriber, L::automatic, u"en-GB"},
        {ASRBackend::appleSpeechTranscriber, L::simplifiedChinese, u"zh-Hans"},
        {ASRBackend::appleSpeechTranscriber, L::traditionalChinese, u"zh-Hant"},
        {ASRBackend::appleSpeechTranscriber, L::cantonese, u"yue"},
        {ASRBackend::appleSpeechTranscriber, L::norwegian, u"no"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(asrBackendRawText(c.backend).toStdString() + " " +
                     transcriptionLanguageCode(c.language).toStdString());
        EXPECT_EQ(asrBackendEffectiveLanguageIdentifier(c.language, c.backend, preferred, u"fr_FR"),
                  c.expected.toString());
    }
}

TEST(ASRBackend, usesTheCurrentLocaleWhenNoLanguageIsPreferred) {
    EXPECT_EQ(asrBackendEffectiveLanguageIdentifier(TranscriptionLanguage::automatic, ASRBackend::appleSpeechTranscriber,
                                                    {}, u"de_AT"),
              u"de_AT"_s);
    // An explicit language is named by itself; neither the empty preference list nor the region of
    // the current locale affects it.
    EXPECT_EQ(asrBackendEffectiveLanguageIdentifier(TranscriptionLanguage::english, ASRBackend::appleSpeechTranscriber,
                                                    {}, u"de_AT"),
              u"en"_s);
}

// Text is trimmed at both ends first, and whatever is then empty counts as absent. Callers can so
// treat a missing identifier and a blank one alike. Blanks inside the text stay, since only the
// ends are trimmed.
TEST(ASRBackend, readsTheResolvedLocaleOnlyWhenItHoldsText) {
    struct Case { const char* name; std::optional<QString> stored; std::optional<QString> expected; };
    const Case cases[] = {
        {"no receipt or identifier", std::nullopt, std::nullopt},
        {"empty", u""_s, std::nullopt},
        {"blanks", u"    "_s, std::nullopt},
        {"whitespace and newlines", u" \t\n\r "_s, std::nullopt},
        {"trimmed", u"  en_US\n"_s, u"en_US"_s},
        {"inner blank kept", u"zh Hant"_s, u"zh Hant"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(resolvedLocaleIdentifierIfPresent(c.stored), c.expected);
    }
}
