/*
 * Covers how a stored translation is divided, first into paragraphs and then into sentences, and
 * how a full stop after an abbreviation is told from one that ends a sentence. The paragraph tests
 * accept three stored forms of the same content. The sentence tests run with the abbreviation
 * check on or off, and that check is also tested alone, on a list of grapheme clusters and an
 * index into it. Expected pieces keep their blanks, so the tables fix the exact cut positions as
 * well as the words.
 */
#include "text/TranscriptTranslationMap.h"

#include "core/GraphemeClusters.h"

#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

TEST(TranscriptTranslationMap, readsStoredTranslationParagraphs) {
    struct Case {
        const char* name;
        std::optional<QString> stored;
        QStringList expected;
    };
    // The forms are tried in order: a JSON array of strings, then U+2029, then pairs of line
    // feeds. One element that is not a string rejects the whole array, and the raw text is split
    // instead. Pairs are taken from the left: " one \n\n\ntwo\n\n" gives " one ", then "\ntwo"
    // with the third line feed, then an empty part after the last pair.
    const Case cases[] = {
        {"no translation", std::nullopt, {}},
        {"empty translation", QString(), {}},
        {"JSON array kept as stored", uR"([" Eins. ", "", "Zwei.\n\nDrei."])"_s, {u" Eins. "_s, QString(), u"Zwei.\n\nDrei."_s}},
        {"empty JSON array", u"[]"_s, {}},
        {"JSON with a number falls back to splitting", u"[\"a\", 2]\n\nb"_s, {u"[\"a\", 2]"_s, u"b"_s}},
        {"broken JSON falls back to splitting", u"[Note] one\n\ntwo"_s, {u"[Note] one"_s, u"two"_s}},
        {"a JSON array that does not open the text is text", u" [\"a\"]"_s, {u" [\"a\"]"_s}},
        {"paragraph separator wins over blank lines", u"one\u2029two\n\nstill two"_s,
         {u"one"_s, u"two\n\nstill two"_s}},
        {"paragraph separators keep empty parts", u"\u2029one\u2029"_s, {QString(), u"one"_s, QString()}},
        {"blank lines", u"one\n\ntwo"_s, {u"one"_s, u"two"_s}},
        {"four line feeds give an empty middle part", u"one\n\n\n\ntwo"_s, {u"one"_s, QString(), u"two"_s}},
        {"parts are not trimmed", u" one \n\n\ntwo\n\n"_s, {u" one "_s, u"\ntwo"_s, QString()}},
        {"a single line feed does not split", u"one\ntwo"_s, {u"one\ntwo"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TranscriptTranslationMap::paragraphs(c.stored), c.expected);
    }
}

TEST(TranscriptTranslationMap, readsTheThreeStoredFormsAlike) {
    // The form must not affect the result, so all three calls are held against one list.
    const QStringList expected{u"Hallo Welt."_s, u"Wie geht's?"_s};
    EXPECT_EQ(TranscriptTranslationMap::paragraphs(uR"(["Hallo Welt.", "Wie geht's?"])"_s), expected);
    EXPECT_EQ(TranscriptTranslationMap::paragraphs(u"Hallo Welt.\u2029Wie geht's?"_s), expected);
    EXPECT_EQ(TranscriptTranslationMap::paragraphs(u"Hallo Welt.\n\nWie geht's?"_s), expected);
}

TEST(TranscriptTranslationMap, cutsSentences) {
    struct Case {
        const char* name;
        QString text;
        // Turns on the abbreviation test for full stops: "Dr. Who came. Ok." gives three sentences
        // without it and two with it.
        bool checkAbbreviations;
        QStringList expected;
    };
    const Case cases[] = {
        {"pieces keep the blank after the previous end", u"One. Two! Three?"_s, false,
         {u"One."_s, u" Two!"_s, u" Three?"_s}},
        {"a line feed ends a sentence too", u"One.\nTwo."_s, false, {u"One."_s, u"\nTwo."_s}},
        {"a tail without an end mark joins the last sentence", u"One. Two. and more "_s, false,
         {u"One."_s, u" Two. and more "_s}},
        {"a whitespace tail is dropped", u"One. Two.  \n"_s, false, {u"One."_s, u" Two."_s}},
        {"no end mark gives the text trimmed", u"  no end here \n"_s, false, {u"no end here"_s}},
        {"a whitespace text has no sentence", u" \n\t"_s, false, {}},
        {"an empty text has no sentence", QString(), false, {}},
        {"three full stops end no sentence", u"Well... I see. Yes."_s, false, {u"Well... I see."_s, u" Yes."_s}},
        {"marks side by side end no sentence", u"Really?! Yes. Ok."_s, false, {u"Really?! Yes."_s, u" Ok."_s}},
        {"a full stop between digits ends none", u"It costs 3.50 now. Ok."_s, false,
         {u"It costs 3.50 now."_s, u" Ok."_s}},
        {"a full stop before a letter ends none", u"see example.com today. Ok."_s, false,
         {u"see example.com today."_s, u" Ok."_s}},
        {"a full stop before a carriage return and line feed ends none", u"One.\r\nTwo."_s, false,
         {u"One.\r\nTwo."_s}},
        {"full-width marks end a sentence wherever they stand", u"你好。世界！好吗？好"_s, false,
         {u"你好。"_s, u"世界！"_s, u"好吗？好"_s}},
        {"without the check a title ends a sentence", u"Dr. Who came. Ok."_s, false,
         {u"Dr."_s, u" Who came."_s, u" Ok."_s}},
        {"with the check a title ends none", u"Dr. Who came. Ok."_s, true, {u"Dr. Who came."_s, u" Ok."_s}},
        {"with the check an initial ends none", u"By J. Smith. Ok."_s, true, {u"By J. Smith."_s, u" Ok."_s}},
        {"with the check a lower-case letter is no initial", u"Plan b. Ok."_s, true, {u"Plan b."_s, u" Ok."_s}},
        {"with the check e.g. ends none", u"Fruit, e.g. apples. Ok."_s, true,
         {u"Fruit, e.g. apples."_s, u" Ok."_s}},
        {"with the check an unknown word still ends one", u"The U.S. is big."_s, true,
         {u"The U.S."_s, u" is big."_s}},
        {"with the check only full stops are tested", u"Dr! Ok."_s, true, {u"Dr!"_s, u" Ok."_s}},
        {"characters are walked whole", u"Gut 👍🏽. Ja."_s, false, {u"Gut 👍🏽."_s, u" Ja."_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TranscriptTranslationMap::sentences(c.text, c.checkAbbreviations), c.expected);
    }
}

TEST(TranscriptTranslationMap, tellsAbbreviationsByTheWordBeforeTheFullStop) {
    struct Case {
        QString text;
        // Counts grapheme clusters, not UTF-16 units, because the function receives the text
        // already split into clusters.
        qsizetype fullStopIndex;
        bool expected;
    };
    // The word is read backwards from the full stop and keeps inner stops: for "i.e." at index 3
    // it is "i.e", while for "x-dr." at index 4 it starts after the hyphen and is "dr". Listed
    // words match in any case, but a single letter counts only in upper case, so "J." is an
    // initial and "j." is not. An index past the end, as for "Dr" at 2, gives false.
    const Case cases[] = {
        {u"Dr."_s, 2, true},          {u"MRS."_s, 3, true},         {u"see Prof."_s, 8, true},
        {u"i.e."_s, 3, true},         {u"E.G."_s, 3, true},         {u"Mt."_s, 2, true},
        {u"J."_s, 1, true},           {u"É."_s, 1, true},           {u"j."_s, 1, false},
        {u"Drs."_s, 3, false},        {u"word."_s, 4, false},       {u"3."_s, 1, false},
        {u"."_s, 0, false},           {u" ."_s, 1, false},          {u"x-dr."_s, 4, true},
        {u"Dr"_s, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(TranscriptTranslationMap::isAbbreviation(graphemeClusters(c.text), c.fullStopIndex), c.expected);
    }
}

TEST(TranscriptTranslationMap, knowsTwelveAbbreviations) {
    // Entries are lower case and lack the final full stop but keep inner ones. The sets must be
    // equal, so adding an abbreviation means changing this list too.
    const QSet<QString> expected{u"mr"_s, u"mrs"_s, u"ms"_s, u"dr"_s, u"prof"_s, u"st"_s,
                                 u"jr"_s, u"sr"_s,  u"vs"_s, u"e.g"_s, u"i.e"_s,  u"mt"_s};
    EXPECT_EQ(TranscriptTranslationMap::abbreviations(), expected);
}
