/*
 * Checks how dictated words such as "comma" become marks, and how the spacing around those marks
 * is tidied afterwards. A list of mappings drives the replacement, and a language code picks the
 * tidy rules, the mark style and the default mappings. The helpers behind that path are also
 * tested alone: bounded matching, the line feed check, the interface language and the script of a
 * spoken form. The applier at the end of the chain needs only a text and a code, and joins the
 * default mappings to the replacement.
 */
#include "text/SpokenPunctuation.h"

#include "support/PrintTo.h"
#include "text/IcuRegex.h"
#include "text/SpokenPunctuationApplier.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Each entry holds the spoken form first and the mark second.
const QList<SpokenPunctuationMapping> kCommaAndPeriod = {{u"comma"_s, u","_s}, {u"period"_s, u"."_s}};

} // namespace

TEST(SpokenPunctuation, applyReplacesSpokenFormsAndTidiesOnce) {
    struct Case {
        const char* name;
        QString text;
        QList<SpokenPunctuationMapping> mappings;
        // Selects the tidy rules: doubled full-width stops shrink to one for "ja" but stay as they
        // are for "de".
        QString code;
        QString expected;
    };
    // One visible character made of three code units, a base letter with two combining marks.
    const QString accented = u"e\u0301\u0303"_s;
    // The first row turns into "Hello , world ." and tidying then removes the spaces before the
    // marks. In the row on length, the first form has 3 characters but 7 code units, the second 4
    // characters but 6 units. The second must win, leaving the accented letter and a full stop;
    // sorting by code units would apply the first. "$1" and a backslash have a meaning in ICU
    // replacement text, so they must be escaped to come out literally.
    const Case cases[] = {
        {"ignores case, spaces before marks go", u"Hello COMMA world period"_s, kCommaAndPeriod, u"en"_s,
         u"Hello, world."_s},
        {"letters, digits and underscores bound a word", u"commander comma_1 2comma"_s, kCommaAndPeriod, u"en"_s,
         u"commander comma_1 2comma"_s},
        {"longer forms first", u"one new line two"_s, {{u"line"_s, u"\n"_s}, {u"new line"_s, u"\n"_s}}, u"en"_s,
         u"one\ntwo"_s},
        {"longer counts characters, not code units", accented + u' ' + accented + u" fg"_s,
         {{accented + u' ' + accented, u","_s}, {accented + u" fg"_s, u"."_s}}, u"en"_s, accented + u'.'},
        {"East Asian forms need no boundary", u"你好句号"_s, {{u"句号"_s, u"\u3002"_s}}, u"zh"_s, u"你好\u3002"_s},
        {"an East Asian form compares case-sensitively", u"OK句号ok句号"_s, {{u"ok句号"_s, u"!"_s}}, u"zh"_s,
         u"OK句号!"_s},
        {"nothing spoken: the text as given", u"  no marks here \t"_s, kCommaAndPeriod, u"en"_s,
         u"  no marks here \t"_s},
        {"no usable mapping", u" comma "_s, {{u" \n"_s, u","_s}}, u"en"_s, u" comma "_s},
        {"spoken forms are trimmed", u"a comma b"_s, {{u"  comma\n"_s, u","_s}}, u"en"_s, u"a, b"_s},
        {"each tidy rule runs once", u"Hello comma comma world"_s, kCommaAndPeriod, u"en"_s, u"Hello,, world"_s},
        {"line feeds are not trimmed", u" two paragraphs new paragraph"_s, {{u"new paragraph"_s, u"\n\n"_s}},
         u"en"_s, u"two paragraphs\n\n"_s},
        {"a mark starting a line goes unless a word follows", u"a\ncomma b\n,5 c\n\uFF0C d"_s, kCommaAndPeriod,
         u"en"_s, u"a\nb\n,5 c\nd"_s},
        {"a comma before a question mark goes", u"really comma?"_s, kCommaAndPeriod, u"en"_s, u"really?"_s},
        {"a mark after a straight quote goes", u"he said quote period"_s, {{u"quote"_s, u"\""_s}, {u"period"_s, u"."_s}},
         u"en"_s, u"he said \""_s},
        {"at most one empty line", u"a new paragraph new paragraph b"_s, {{u"new paragraph"_s, u"\n\n"_s}}, u"en"_s,
         u"a\n\nb"_s},
        {"full-width marks tidied for Japanese", u"こんにちは comma 。。"_s, {{u"comma"_s, u"\u3001"_s}}, u"ja"_s,
         u"こんにちは、\u3002"_s},
        {"full-width marks left for Western codes", u"a comma \u3002\u3002"_s, {{u"comma"_s, u","_s}}, u"de"_s,
         u"a, \u3002\u3002"_s},
        {"marks are literal replacements", u"pay dollar now backslash"_s,
         {{u"dollar"_s, u"$1"_s}, {u"backslash"_s, u"\\"_s}}, u"en"_s, u"pay $1 now \\"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Tidying and trimming depend on a replacement: with nothing spoken, even the outer spaces
        // survive. After one, outer spaces go but line feeds stay, or a closing "new paragraph"
        // would be lost.
        EXPECT_EQ(SpokenPunctuation::apply(c.text, c.mappings, c.code), c.expected);
    }
}

// Spoken forms enter the pattern escaped one character at a time, so a
// metacharacter or a "\E" in a localised word is matched literally.
TEST(SpokenPunctuation, boundedWordsMatchSpokenFormsLiterally) {
    struct Case {
        QString text;
        QString form;
        QString expected;
    };
    // An unescaped dot would also match "axb", and "\E" would end a quoted "\Q" section too early.
    // A form may begin or end with a sign that is no letter, as "[dot]" does. Case is folded in
    // full, so "ß" matches "SS".
    const Case cases[] = {
        {u"a.b axb"_s, u"a.b"_s, u"X axb"_s},
        {u"x\\Ey (x\\Ey) x.*"_s, u"x\\Ey"_s, u"X (X) x.*"_s},
        {u"[dot] dot"_s, u"[dot]"_s, u"X dot"_s},
        {u"so? so"_s, u"so?"_s, u"X so"_s},
        {u"STRASSE stra\u00dfe"_s, u"stra\u00dfe"_s, u"X X"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form.toStdString());
        EXPECT_EQ(SpokenPunctuation::replaceBoundedWords(c.text, {{c.form, u"X"_s}}), c.expected);
    }
    EXPECT_EQ(SpokenPunctuation::replaceBoundedWords(u"ab"_s, {{u""_s, u"X"_s}}), u"ab"_s);
}

TEST(SpokenPunctuation, isOnlyNewlinesAsksForLineFeedsAlone) {
    struct Case {
        QString text;
        bool expected;
    };
    // A carriage return or a space among the line feeds is enough for false.
    const Case cases[] = {
        {u""_s, false}, {u"\n"_s, true}, {u"\n\n"_s, true}, {u"\r\n"_s, false}, {u"\n \n"_s, false}, {u"a"_s, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(SpokenPunctuation::isOnlyNewlines(c.text), c.expected);
    }
}

TEST(SpokenPunctuation, theInterfaceLanguageIsTheFirstLocalizationsLanguage) {
    struct Case {
        QStringList localizations;
        QString expected;
    };
    // Only the part before the hyphen is kept, and later entries do not count: "pt-BR" before "en"
    // gives "pt". An empty list falls back to "en".
    const Case cases[] = {
        {{u"pt-BR"_s, u"en"_s}, u"pt"_s}, {{u"zh-Hans"_s}, u"zh"_s}, {{u"ja"_s}, u"ja"_s},
        {{}, u"en"_s},                    {{u""_s}, u"en"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.localizations.join(u',').toStdString());
        EXPECT_EQ(SpokenPunctuation::interfaceLanguageCode(c.localizations), c.expected);
    }
    // Without a list the answer depends on the surroundings of the run, so no particular code can
    // be expected.
    EXPECT_FALSE(SpokenPunctuation::interfaceLanguageCode().isEmpty());
}

TEST(SpokenPunctuation, markStyleAndDefaultMarksFollowTheLanguageCode) {
    using S = SpokenPunctuation::MarkStyle;
    struct Case {
        QString code;
        S style;
        QStringList marks;
    };
    // The code is compared as a whole: "zh-Hans" gets Western marks, so a caller must pass the
    // bare "zh" to get the Chinese ones. "\n" appears twice because "new line" and "line break"
    // are separate forms with the same mark. Japanese differs from Chinese in the comma and in the
    // quote.
    const Case cases[] = {
        {u"en"_s, S::western, {u","_s, u"."_s, u"\n"_s, u"\n"_s, u"\n\n"_s, u"\""_s}},
        {u"pt"_s, S::western, {u","_s, u"."_s, u"\n"_s, u"\n"_s, u"\n\n"_s, u"\""_s}},
        {u"zh"_s, S::chineseKorean, {u"\uFF0C"_s, u"\u3002"_s, u"\n"_s, u"\n"_s, u"\n\n"_s, u"\""_s}},
        {u"ko"_s, S::chineseKorean, {u"\uFF0C"_s, u"\u3002"_s, u"\n"_s, u"\n"_s, u"\n\n"_s, u"\""_s}},
        {u"ja"_s, S::japanese, {u"\u3001"_s, u"\u3002"_s, u"\n"_s, u"\n"_s, u"\n\n"_s, u"\u300C"_s}},
        {u"zh-Hans"_s, S::western, {u","_s, u"."_s, u"\n"_s, u"\n"_s, u"\n\n"_s, u"\""_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code.toStdString());
        EXPECT_EQ(SpokenPunctuation::markStyle(c.code), c.style);
        QStringList marks;
        for (const SpokenPunctuationMapping& mapping : SpokenPunctuation::defaultMappings(c.code))
            marks.append(mapping.punctuationMark);
        // Compares the order as well as the marks, so a reordered default list fails here.
        EXPECT_EQ(marks, c.marks);
    }
}

// Without a translation the English words apply, never the bare keys.
TEST(SpokenPunctuation, theDefaultSpokenFormsHaveEnglishWords) {
    QStringList forms;
    for (const SpokenPunctuationMapping& mapping : SpokenPunctuation::defaultMappings(u"en"))
        forms.append(mapping.spokenForm);
    EXPECT_EQ(forms, (QStringList{u"comma"_s, u"period"_s, u"new line"_s, u"line break"_s, u"new paragraph"_s,
                                  u"quote"_s}));
    const LocalizedSpokenPunctuationApplier applier;
    // Three marks meet in one text: the spaces around the paragraph break go, along with those
    // before the comma and the full stop.
    EXPECT_EQ(applier.apply(u"Dear Ada comma new paragraph thanks period"_s, u"en"_s), u"Dear Ada,\n\nthanks."_s);
    // The words spoken are English, but the marks follow the code "zh". The space before the
    // full-width comma is removed and the one after it stays.
    EXPECT_EQ(applier.apply(u"你好 comma 再见 period"_s, u"zh"_s), u"你好\uFF0C 再见\u3002"_s);
}

TEST(SpokenPunctuation, spokenFormScriptLooksAtEachCharactersFirstCodePoint) {
    using S = SpokenPunctuation::SpokenFormScript;
    struct Case {
        QString form;
        S expected;
    };
    // Latin is also the answer when nothing East Asian is found, which is why the Cyrillic word
    // gets it. Beside an East Asian character, U+00E9 and U+0250 count as Latin and give mixed,
    // while U+0370 counts as neither and leaves the form East Asian. Full-width Latin letters are
    // not taken for East Asian ones.
    const Case cases[] = {
        {u"comma"_s, S::latin},        {u"句号"_s, S::eastAsian},       {u"カンマ"_s, S::eastAsian},
        {u"쉼표"_s, S::eastAsian},     {u"iPhone句号"_s, S::mixed},     {u"запятая"_s, S::latin},
        {u""_s, S::latin},             {u"e\u0301"_s, S::latin},        {u"\uFF43\uFF4F"_s, S::latin},
        {u"\u00e9\u53e5"_s, S::mixed}, {u"\u0250\u3042"_s, S::mixed},   {u"\u0370\u3042"_s, S::eastAsian},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form.toStdString());
        EXPECT_EQ(SpokenPunctuation::spokenFormScript(c.form), c.expected);
    }
}

TEST(SpokenPunctuation, everyTidyRuleCompiles) {
    EXPECT_EQ(SpokenPunctuation::tidyRules(u"en").size(), 8);
    EXPECT_EQ(SpokenPunctuation::tidyRules(u"fr").size(), 8);
    for (QStringView code : {u"zh", u"ja", u"ko"}) {
        const QList<SpokenPunctuation::Rule>& rules = SpokenPunctuation::tidyRules(code);
        // Must be fatal, since taking the first 8 rules of a shorter list would be out of range.
        ASSERT_EQ(rules.size(), 10);
        // The East Asian lists start with the Western rules and add two, so compiling them below
        // covers the English list too.
        EXPECT_EQ(rules.first(8), SpokenPunctuation::tidyRules(u"en"));
        for (const SpokenPunctuation::Rule& rule : rules)
            EXPECT_TRUE(IcuRegex::compile(rule.pattern, IcuRegex::caseInsensitive)) << rule.pattern.toStdString();
    }
}
