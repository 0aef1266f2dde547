/*
 * Pins down, with tables of words and characters, when a full stop really ends a sentence, then
 * checks how timed tokens are grouped into sentences by that judgement. The same question is put
 * at two levels: to a whole word with the word after it, and to one character within running text.
 * The stripping of quotes and brackets is tested separately, and the grouping tests add words
 * split over tokens and a maximum duration. The calls share no state, so the tests can run in any
 * order.
 */
#include "text/SentenceBoundaryRules.h"

#include "core/GraphemeClusters.h"
#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

TEST(SentenceBoundaryRules, tellsSentenceEndsFromAbbreviationsInitialsAndOrdinals) {
    struct Case {
        QString word;
        // No value means that no word follows, and then "Home." still counts as a boundary.
        std::optional<QString> next;
        bool boundary;
    };
    // Many rows differ in one input only, to show what tips the answer: "No." is an abbreviation
    // before "5" but a sentence before "Way", and "3." is an ordinal before "Oktober" but not
    // before "Apples". "Hello" is expected to be a boundary although it has no full stop, so a
    // caller must look for the ending mark itself. In "(Oktober,)" the month is still recognised,
    // while in "Oktober)," the comma outside the bracket hides it.
    const Case cases[] = {
        {u"Dr."_s, u"Smith"_s, false},
        {u"dr."_s, u"smith"_s, false},
        {u"Home."_s, u"Then"_s, true},
        {u"No."_s, u"5"_s, false},
        {u"No."_s, u"Way"_s, true},
        {u"J."_s, u"Smith"_s, false},
        {u"A."_s, u"the"_s, false},
        {u"a."_s, u"B."_s, false},
        {u"a."_s, u"Bbbbb."_s, true},
        {u"3."_s, u"Oktober"_s, false},
        {u"3."_s, u"Weltkrieg"_s, false},
        {u"3."_s, u"IV"_s, false},
        {u"3."_s, u"Apples"_s, true},
        {u"1234."_s, u"Next"_s, true},
        {u"3."_s, u"A"_s, true},
        {u"3."_s, u"(Oktober,)"_s, false},
        {u"3."_s, u"Oktober),"_s, true},
        {u"Wait..."_s, u"Then"_s, true},
        {u"end."_s, u","_s, false},
        {u"«Dr.»"_s, u"Smith"_s, false},
        {u"(z.B.)"_s, u"Äpfel"_s, false},
        {u"Hello"_s, u"world"_s, true},
        {u"Home."_s, std::nullopt, true},
        {u"."_s, u"Then"_s, true},
        {u"Home."_s, u"\u201C"_s, true},
        // Lower-casing and canonical equivalence in the word lists.
        {u"NAPŘ."_s, u"Tak"_s, false},
        {u"napr\u030C."_s, u"Tak"_s, false},
        {u"ПРОФ."_s, u"Иванов"_s, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.word + u" / "_s + c.next.value_or(u"none"_s)).toStdString());
        // The view points into the string held by the case, so c must stay a reference into the
        // table and not a temporary.
        const std::optional<QStringView> next = c.next ? std::optional<QStringView>(*c.next) : std::nullopt;
        EXPECT_EQ(SentenceBoundaryRules::isSentenceBoundary(c.word, next), c.boundary);
    }
}

TEST(SentenceBoundaryRules, judgesWhetherAWordEndsASentence) {
    struct Case {
        QString word;
        std::optional<QString> next;
        bool ends;
    };
    // Unlike the boundary check, this one wants an ending mark: "word" before "next" gives false.
    // A question or exclamation mark ends the sentence even before a lower-case word, and also
    // from inside a bracket.
    const Case cases[] = {
        {u"really?"_s, u"yes"_s, true}, {u"(wow!)"_s, u"ok"_s, true},  {u"Dr."_s, u"Smith"_s, false},
        {u"Home."_s, u"Then"_s, true},  {u"word"_s, u"next"_s, false}, {u"\")\""_s, std::nullopt, false},
        {u""_s, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word.toStdString());
        const std::optional<QStringView> next = c.next ? std::optional<QStringView>(*c.next) : std::nullopt;
        EXPECT_EQ(SentenceBoundaryRules::endsSentence(c.word, next), c.ends);
    }
}

TEST(SentenceBoundaryRules, stripsClosersAndOpenersAfterTrimming) {
    // White space goes at both ends, but only closers are stripped here, so the opening « stays.
    EXPECT_EQ(SentenceBoundaryRules::stripTrailingClosers(u" «Dr.»\"\n"_s), u"«Dr."_s);
    EXPECT_EQ(SentenceBoundaryRules::stripLeadingOpeners(u" ¿¡(“Qué"_s), u"Qué"_s);
    EXPECT_EQ(SentenceBoundaryRules::stripTrailingClosers(u")]}"_s), u""_s);
    EXPECT_EQ(SentenceBoundaryRules::stripLeadingOpeners(u""_s), u""_s);
}

TEST(SentenceBoundaryRules, findsSentenceEndingCharacters) {
    struct Case {
        QString text;
        // Counts grapheme clusters, not UTF-16 units, and must lie inside the text because it
        // indexes the list directly.
        qsizetype index;
        bool end;
    };
    // The ideographic stop needs no space after it, while the stop in "3.14" is no end. In
    // "Wait... Then" index 4 is the first of three dots and already counts as an end. In "Go home.
    // \n Then" the stop at index 7 is judged across the mixed white space.
    const Case cases[] = {
        {u"好。好"_s, 1, true},       {u"end."_s, 3, true},       {u"3.14"_s, 1, false},
        {u"e.g, so"_s, 1, false},     {u"e.g, so"_s, 3, false},   {u"Wait... Then"_s, 4, true},
        {u"Dr. Smith"_s, 2, false},   {u"Home. Then"_s, 4, true}, {u"a , b"_s, 0, false},
        {u"Go home.  \n Then"_s, 7, true}, {u"No. 5"_s, 2, false}, {u"Why?"_s, 3, true},
        {u"home.\u201D Then"_s, 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString() + " @" + std::to_string(c.index));
        // The clusters are views, so the text they were cut from must outlive them.
        const QList<QStringView> characters = graphemeClusters(c.text);
        EXPECT_EQ(SentenceBoundaryRules::isSentenceEnd(characters[c.index], characters, c.index), c.end);
    }
}

TEST(SentenceBoundaryRules, groupsTimedTokensIntoSentences) {
    using SentenceBoundaryRules::TimedSegment;
    // The "▁" marks the start of a word; a token without it, such as ".", continues the word
    // before.
    const QList<SentenceBoundaryRules::TimedToken> tokens = {
        {u"▁Hello"_s, 0.0, 0.4}, {u"▁world"_s, 0.5, 0.9}, {u"."_s, 0.9, 1.0},  {u"▁How"_s, 1.5, 1.7},
        {u"▁are"_s, 1.8, 2.0},   {u"▁you"_s, 2.1, 2.4},   {u"?"_s, 2.4, 2.5},
    };
    EXPECT_EQ(SentenceBoundaryRules::timedSentences(tokens, 30),
              (QList<TimedSegment>{{0.0, 1.0, u"▁Hello▁world."_s}, {1.5, 2.5, u"▁How▁are▁you?"_s}}));
    // With a maximum of 0 each word closes its own segment, yet "." stays with "▁world" because a
    // cut waits for a word start.
    EXPECT_EQ(SentenceBoundaryRules::timedSentences(tokens, 0),
              (QList<TimedSegment>{{0.0, 0.4, u"▁Hello"_s},
                                   {0.5, 1.0, u"▁world."_s},
                                   {1.5, 1.7, u"▁How"_s},
                                   {1.8, 2.0, u"▁are"_s},
                                   {2.1, 2.5, u"▁you?"_s}}));
    // Text without an ending mark is still returned once the tokens run out.
    EXPECT_EQ(SentenceBoundaryRules::timedSentences({{u"only"_s, 1, 2}}, 30),
              (QList<TimedSegment>{{1, 2, u"only"_s}}));
    EXPECT_TRUE(SentenceBoundaryRules::timedSentences({}, 30).isEmpty());
}

// An abbreviation split over tokens is judged on the whole word, and a
// sentence past the maximum closes at the next word start.
TEST(SentenceBoundaryRules, judgesWholeWordsAndTheMaximumDuration) {
    using SentenceBoundaryRules::TimedSegment;
    // Here a leading space marks the word start. Judged alone, "." would end a sentence after
    // "Dr"; joined to "Dr." before "Smith" it does not.
    const QList<SentenceBoundaryRules::TimedToken> abbreviation = {
        {u" Dr"_s, 0, 1}, {u"."_s, 1, 2}, {u" Smith"_s, 2, 3}, {u" came"_s, 3, 4}, {u"."_s, 4, 5}, {u" Then"_s, 5, 6},
    };
    EXPECT_EQ(SentenceBoundaryRules::timedSentences(abbreviation, 30),
              (QList<TimedSegment>{{0, 5, u" Dr. Smith came."_s}, {5, 6, u" Then"_s}}));
    // The token "s" takes the sentence to 31, past the limit of 30, but it belongs to " two". The
    // cut therefore comes at " three", and the first segment is longer than the maximum.
    const QList<SentenceBoundaryRules::TimedToken> long_ = {
        {u" one"_s, 0, 10}, {u" two"_s, 10, 20}, {u"s"_s, 20, 31}, {u" three"_s, 31, 32},
    };
    EXPECT_EQ(SentenceBoundaryRules::timedSentences(long_, 30),
              (QList<TimedSegment>{{0, 31, u" one twos"_s}, {31, 32, u" three"_s}}));
}
