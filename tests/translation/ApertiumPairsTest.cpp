/*
 * Tests how language identifiers become Apertium's modes and Debian's package names, using plain
 * values and no running program. An identifier is first reduced to a source key, then looked up
 * with the target in the table of pairs, and the mode found there is compared with the parsed
 * output of the mode listing. That comparison tells installed pairs from merely supported ones,
 * and a separate function says which side of an unsupported pair is to blame.
 */
#include "translation/apertium/ApertiumPairs.h"

#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

// Sources come as the language recogniser or a caller names them.
TEST(ApertiumPairs, takesTheBaseLanguageOfAnIdentifierAsTheSourceKey) {
    struct Case {
        QString identifier;
        std::optional<QString> key;
    };
    // What follows "-" or "_" is cut off and the rest lower-cased; two or three letters are
    // accepted. Croatian, Bosnian and Serbian share the key "sh". Digits, dots and slashes give no
    // key, so "../x" cannot get into a name built from one.
    const Case cases[] = {
        {u"en"_s, u"en"_s},          {u"en-GB"_s, u"en"_s},      {u"pt_BR"_s, u"pt"_s},
        {u"ES"_s, u"es"_s},          {u"zh-Hans"_s, u"zh"_s},    {u"hr"_s, u"sh"_s},
        {u"sr-Latn"_s, u"sh"_s},     {u"bs"_s, u"sh"_s},         {u"szl"_s, u"szl"_s},
        {u""_s, std::nullopt},       {u"-en"_s, std::nullopt},   {u"e"_s, std::nullopt},
        {u"english"_s, std::nullopt}, {u"e1"_s, std::nullopt},   {u"../x"_s, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.identifier.toStdString());
        EXPECT_EQ(apertiumSourceKey(c.identifier), c.key);
    }
}

TEST(ApertiumPairs, namesTheModesAndPackagesDebianInstalls) {
    struct Case {
        QString source;
        QString target;
        std::optional<QString> mode;
        QString package;
    };
    // The mode carries the direction and the package does not: both directions of English and
    // Spanish come from one package. A region is dropped from the source ("pt-PT" is looked up as
    // "pt") but counts in the target, where "pt-BR" has a mode from Spanish and plain "pt" has
    // none.
    const Case cases[] = {
        {u"en"_s, u"es"_s, u"eng-spa"_s, u"apertium-eng-spa"_s},
        {u"es"_s, u"en"_s, u"spa-eng"_s, u"apertium-eng-spa"_s},
        {u"es"_s, u"pt-BR"_s, u"es-pt_BR"_s, u"apertium-es-pt"_s},
        {u"es"_s, u"fr"_s, u"es-fr"_s, u"apertium-fr-es"_s},
        {u"hr"_s, u"en"_s, u"hbs-eng"_s, u"apertium-hbs-eng"_s},
        {u"pt-PT"_s, u"es"_s, u"pt-es"_s, u"apertium-es-pt"_s},
        {u"en"_s, u"de"_s, std::nullopt, {}},
        {u"en"_s, u"en"_s, std::nullopt, {}},
        {u"es"_s, u"pt"_s, std::nullopt, {}},
        {u"zh-Hans"_s, u"en"_s, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.source + u" to "_s + c.target).toStdString());
        const std::optional<ApertiumPair> pair = apertiumPair(c.source, c.target);
        EXPECT_EQ(pair ? std::optional<QString>(pair->mode) : std::nullopt, c.mode);
        if (pair) {
            EXPECT_EQ(pair->package, c.package);
        }
    }
}

// Only the table's modes ever reach the program, and each pair has one.
TEST(ApertiumPairs, tableReachesOnlyTargetListCodesWithOnePairEach) {
    const QList<ApertiumPair>& pairs = apertiumPairs();
    for (qsizetype i = 0; i < pairs.size(); ++i) {
        SCOPED_TRACE(pairs[i].mode.toStdString());
        EXPECT_TRUE(apertiumLanguageCode(pairs[i].target).has_value());
        EXPECT_TRUE(pairs[i].package.startsWith(u"apertium-"_s));
        // Starting at i + 1 compares each two entries once and no entry with itself.
        for (qsizetype j = i + 1; j < pairs.size(); ++j)
            EXPECT_FALSE(pairs[i].source == pairs[j].source && pairs[i].target == pairs[j].target);
    }
}

TEST(ApertiumPairs, tellsInstalledSupportedAndUnsupportedPairsApart) {
    // Indentation and the blank line are skipped. "spa-eng_US" stays a mode of its own and is not
    // shortened to "spa-eng".
    const QSet<QString> modes = parseApertiumModeList("  eng-spa\n  spa-eng\n\n  spa-eng_US\n");
    EXPECT_EQ(modes, (QSet<QString>{u"eng-spa"_s, u"spa-eng"_s, u"spa-eng_US"_s}));
    EXPECT_EQ(apertiumPairStatus(u"en", u"es", modes), LanguageAvailabilityStatus::installed);
    EXPECT_EQ(apertiumPairStatus(u"es-MX", u"en", modes), LanguageAvailabilityStatus::installed);
    // Spanish to French is in the table but not in the listing, so it is supported; English to
    // German is in neither. With an empty listing a known pair is still supported.
    EXPECT_EQ(apertiumPairStatus(u"es", u"fr", modes), LanguageAvailabilityStatus::supported);
    EXPECT_EQ(apertiumPairStatus(u"en", u"de", modes), LanguageAvailabilityStatus::unsupported);
    EXPECT_EQ(apertiumPairStatus(u"es", u"pt-BR", {}), LanguageAvailabilityStatus::supported);
}

TEST(ApertiumPairs, refusesByWhatIsMissing) {
    // French is a target from Spanish, so English to French fails on the pairing alone. German is
    // no target in the table, and Japanese is no source, whatever the other side is.
    EXPECT_EQ(apertiumRefusal(u"en", u"de"), TranslationErrorCode::unsupportedTargetLanguage);
    EXPECT_EQ(apertiumRefusal(u"en", u"xx"), TranslationErrorCode::unsupportedTargetLanguage);
    EXPECT_EQ(apertiumRefusal(u"ja", u"es"), TranslationErrorCode::unsupportedSourceLanguage);
    EXPECT_EQ(apertiumRefusal(u"", u"es"), TranslationErrorCode::unsupportedSourceLanguage);
    EXPECT_EQ(apertiumRefusal(u"en", u"fr"), TranslationErrorCode::unsupportedLanguagePairing);
}
