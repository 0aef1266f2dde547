/*
 * Tests the choice of a translation language from end to end: the list of targets with their
 * localized names, the mapping of locale identifiers to target codes, the detection of a text's
 * language, and the suggestion of a target. The last step takes a detected code, a saved code and
 * the system's languages as plain arguments, so its rows depend on no stored setting.
 */
#include "translation/TranslationLanguages.h"

#include <QSet>

#include <gtest/gtest.h>

#include <ostream>

using namespace Qt::Literals::StringLiterals;

namespace {

// Returns an empty string for a code that is not listed, so a missing language shows up as a
// failed name comparison.
QString codeNamed(const QList<TranslationTargetLanguage>& languages, const QString& code) {
    for (const TranslationTargetLanguage& language : languages) {
        if (language.code == code)
            return language.name;
    }
    return {};
}

} // namespace

// The same twenty codes under every locale, named in it and sorted by name.
TEST(TranslationTargetLanguages, areTheTwentyCodesNamedAndSortedInTheLocale) {
    // The two iterators come from separate calls, so the function must hand out the same container
    // each time. Collecting into a set makes the size check below count distinct codes.
    const QSet<QString> codes(translationTargetCodes().begin(), translationTargetCodes().end());
    ASSERT_EQ(codes.size(), 20);
    const QList<TranslationTargetLanguage> english = translationTargetLanguagesFor(u"en"_s);
    const QList<TranslationTargetLanguage> german = translationTargetLanguagesFor(u"de"_s);
    const QList<TranslationTargetLanguage> japanese = translationTargetLanguagesFor(u"ja"_s);
    for (const auto* list : {&english, &german, &japanese}) {
        // Twenty entries whose set of codes equals the twenty expected ones leave no room for a
        // duplicate or a missing code.
        ASSERT_EQ(list->size(), 20);
        QSet<QString> listed;
        for (const TranslationTargetLanguage& language : *list)
            listed.insert(language.code);
        EXPECT_EQ(listed, codes);
    }
    EXPECT_EQ(english.first().code, u"ar"_s);
    EXPECT_EQ(codeNamed(english, u"de"_s), u"German"_s);
    EXPECT_EQ(codeNamed(german, u"de"_s), u"Deutsch"_s);
    EXPECT_EQ(codeNamed(english, u"pt-BR"_s), u"Portuguese (Brazil)"_s);
    QStringList englishCodes, germanCodes, japaneseCodes;
    for (const auto& language : english)
        englishCodes.append(language.code);
    for (const auto& language : german)
        germanCodes.append(language.code);
    for (const auto& language : japanese)
        japaneseCodes.append(language.code);
    // "Deutsch" comes before "Englisch", "German" after "English".
    EXPECT_LT(germanCodes.indexOf(u"de"_s), germanCodes.indexOf(u"en"_s));
    EXPECT_GT(englishCodes.indexOf(u"de"_s), englishCodes.indexOf(u"en"_s));
    // The Japanese list is only required to differ in order from the English one; the ordering
    // loop below leaves it out.
    EXPECT_NE(englishCodes, japaneseCodes);
    // Each list ascends by name as its locale sorts, ignoring case.
    for (const auto* list : {&english, &german}) {
        // Starts at 1 because each entry is compared with the one before it; equal names are
        // allowed.
        for (qsizetype i = 1; i < list->size(); ++i)
            EXPECT_LE(QString::localeAwareCompare((*list)[i - 1].name.toLower(), (*list)[i].name.toLower()), 0)
                << (*list)[i - 1].name.toStdString() << " before " << (*list)[i].name.toStdString();
    }
}

TEST(NormalizedTranslationLanguageCode, mapsIdentifiersToTargetCodes) {
    struct Case {
        QString identifier;
        std::optional<QString> code;
    };
    // An explicit script outranks the region: "zh-Hant-CN" stays Hant and "zh-Hans-TW" stays Hans.
    // Without a script, TW, HK and MO give Hant, and the other Chinese rows give Hans. Every
    // Portuguese identifier here maps to "pt-BR", the one Portuguese target. Languages that are
    // not targets, and identifiers without a language part such as "-US", give no code.
    const Case cases[] = {
        {u"zh"_s, u"zh-Hans"_s},      {u"zh-TW"_s, u"zh-Hant"_s},      {u"zh-HK"_s, u"zh-Hant"_s},
        {u"zh_MO"_s, u"zh-Hant"_s},   {u"zh-Hant-CN"_s, u"zh-Hant"_s}, {u"zh-Hans-TW"_s, u"zh-Hans"_s},
        {u"zh-SG"_s, u"zh-Hans"_s},   {u"zh-Hans-HK"_s, u"zh-Hans"_s}, {u"pt"_s, u"pt-BR"_s},
        {u"pt-PT"_s, u"pt-BR"_s},     {u"pt-BR"_s, u"pt-BR"_s},        {u"en-US"_s, u"en"_s},
        {u"en_GB.UTF-8"_s, u"en"_s},  {u"DE"_s, u"de"_s},              {u"sr-Latn-RS"_s, std::nullopt},
        {u"sv"_s, std::nullopt},      {u"da"_s, std::nullopt},         {u""_s, std::nullopt},
        {u"-US"_s, std::nullopt},     {u"1234"_s, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(normalizedTranslationLanguageCode(c.identifier), c.code) << c.identifier.toStdString();
}

TEST(DetectDominantLanguage, readsTheFirst400CharactersAndCleansMeetingText) {
    const QString french = u"Bonjour à tous, nous sommes réunis aujourd'hui pour parler de la nouvelle "
                           u"bibliothèque municipale et de ses horaires d'ouverture pendant les vacances d'été. "
                           u"Les enfants pourront emprunter des livres et participer à des ateliers de lecture. "
                           u"Nous espérons que cette initiative plaira aux familles du quartier et aux écoles. "_s;
    QString english;
    for (int i = 0; i < 40; ++i)
        english += u"This long English passage follows the French opening and goes on for many lines. "_s;
    // Guards the next check: with at least 300 French characters in front, French fills most of
    // the first 400. The English part has 3,240 characters (40 times 81), so reading the whole
    // text would tip the result to English.
    ASSERT_GE(french.size(), 300);
    EXPECT_EQ(detectDominantLanguage(french + english, false), u"fr"_s);
    EXPECT_EQ(detectDominantLanguage(english + french, false), u"en"_s);

    // With cleaning on, a text made only of "(silence)" lines must give no language, just as an
    // empty text does.
    EXPECT_EQ(detectDominantLanguage(u"(silence)\n  (silence)\n\n(silence)"_s, true), std::nullopt);
    EXPECT_EQ(detectDominantLanguage(u""_s, false), std::nullopt);
    // The timestamps and labels of a meeting would otherwise make the text
    // look like no language at all.
    QString meeting;
    // Stopping at 6 keeps both numbers to one digit after the fixed 0, so the last line runs from
    // 00:00:05.000 to 00:00:06.000 and every timestamp keeps its shape.
    for (int i = 0; i < 6; ++i)
        meeting += u"[00:00:0%1.000 --> 00:00:0%2.000] Sprecher 1: Guten Morgen, wir besprechen heute die "
                   u"Planung für das nächste Quartal und die Verteilung der Aufgaben im Team.\n"_s.arg(i).arg(i + 1);
    EXPECT_EQ(detectDominantLanguage(meeting, true), u"de"_s);
}

TEST(PreferredTranslationTargetCode, prefersTheSavedTargetThenTheFirstSystemLanguage) {
    struct Case {
        std::optional<QString> detected;
        QString saved;
        QStringList preferred;
        std::optional<QString> expected;
    };
    // A saved target wins even when it equals the detected language. Otherwise only the first
    // system language counts: with "sv" first there is no suggestion, although "en" follows. A
    // suggestion in the text's own language is dropped, and that comparison ignores script and
    // region: "zh-Hans-CN" is no target for "zh-Hant" text, nor "pt-PT" for "pt". For "fr" text,
    // "de-CH" becomes "de".
    const Case cases[] = {
        {u"ja"_s, u"ja"_s, {u"en"_s}, u"ja"_s},
        {u"de"_s, u""_s, {u"de-CH"_s, u"en"_s}, std::nullopt},
        {u"fr"_s, u""_s, {u"de-CH"_s, u"en"_s}, u"de"_s},
        {u"de"_s, u""_s, {u"sv"_s, u"en"_s}, std::nullopt},
        {std::nullopt, u""_s, {u"en-GB"_s}, u"en"_s},
        {u"en"_s, u""_s, {}, std::nullopt},
        {u"zh-Hant"_s, u""_s, {u"zh-Hans-CN"_s}, std::nullopt},
        {u"pt"_s, u""_s, {u"pt-PT"_s}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(preferredTranslationTargetCode(c.detected, c.saved, c.preferred), c.expected)
            << c.saved.toStdString() << " " << c.preferred.join(u',').toStdString();
}
