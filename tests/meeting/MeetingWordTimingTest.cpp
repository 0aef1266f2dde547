/*
 * Checks the steps that give the words of a meeting text their times and build timed sentences
 * from them. Speech tokens are joined into folded words, matched against the words of the text,
 * and the timed words are then grouped into sentences; further functions carry words or sentences
 * over when the text changes. Larger sets of inputs are tables whose rows hold input and expected
 * result. Word offsets and lengths count characters, and an empty optional means that there is no
 * usable timing.
 */
#include "meeting/store/MeetingWordTiming.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace Qt::Literals::StringLiterals;
using namespace MeetingWordTimingAligner;

namespace word_timing_test {

// A word found in `text` by its first occurrence at or after `from`.
struct WordSpec {
    QString word;
    std::optional<double> start;
    std::optional<double> end;
};

// Searches from the end of the previous hit, so specs must follow text order and a repeated word
// gets its next occurrence. Offsets come from indexOf and count UTF-16 units, which equal
// characters only where each character is one unit; texts with emoji or combining marks therefore
// list their offsets by hand.
QList<MeetingTimedWord> wordsOf(const QString& text, const QList<WordSpec>& specs) {
    QList<MeetingTimedWord> words;
    qsizetype from = 0;
    for (const WordSpec& spec : specs) {
        const qsizetype at = text.indexOf(spec.word, from);
        EXPECT_GE(at, 0) << spec.word.toStdString();
        words.append({at, spec.word.size(), spec.start, spec.end});
        from = at + spec.word.size();
    }
    return words;
}

struct SentenceCase {
    const char* name;
    QString text;
    QList<WordSpec> words;
    QList<MeetingTimedSentence> sentences;
};

// GoogleTest finds this through the argument's namespace, so it must stay beside SentenceCase. The
// rows get numbers as test names, and this shows which case a number stands for.
void PrintTo(const SentenceCase& c, std::ostream* os) {
    *os << c.name;
}

class MeetingSentenceBuilding : public testing::TestWithParam<SentenceCase> {};

TEST_P(MeetingSentenceBuilding, GroupsWordsIntoTimedSentences) {
    const SentenceCase& c = GetParam();
    const auto sentences = buildSentences(c.text, wordsOf(c.text, c.words), 0, 100, false, 0);
    ASSERT_TRUE(sentences.has_value());
    EXPECT_EQ(*sentences, c.sentences);
}

// A gap of 0.8 s splits (0.4 to 1.2) and one of 0.1 s does not, but a question mark or CJK stop
// splits even over 0.1 s. The semicolon ends a sentence in Greek, where it is the question mark,
// and not in English. A joined group extends the sentence only by times it has: the dash moves the
// end of "Yes —" to 1.3, while the untimed "Maybe." leaves it at 0.4.
INSTANTIATE_TEST_SUITE_P(
    Cases, MeetingSentenceBuilding,
    testing::Values(
        SentenceCase{"PauseSplits", u"Yes Next"_s, {{u"Yes"_s, 0, 0.4}, {u"Next"_s, 1.2, 1.5}},
                     {{u"Yes"_s, 0, 0.4}, {u"Next"_s, 1.2, 1.5}}},
        SentenceCase{"ShortPauseJoins", u"Yes no"_s, {{u"Yes"_s, 0, 0.4}, {u"no"_s, 0.5, 0.8}},
                     {{u"Yes no"_s, 0, 0.8}}},
        SentenceCase{"QuestionMarkSplits", u"Ready? Go"_s, {{u"Ready?"_s, 0, 0.4}, {u"Go"_s, 0.5, 0.8}},
                     {{u"Ready?"_s, 0, 0.4}, {u"Go"_s, 0.5, 0.8}}},
        SentenceCase{"CjkStopSplits", u"好。 是"_s, {{u"好。"_s, 0, 0.3}, {u"是"_s, 0.4, 0.6}},
                     {{u"好。"_s, 0, 0.3}, {u"是"_s, 0.4, 0.6}}},
        SentenceCase{"GreekSemicolonSplits", u"Τι κάνεις; Καλά"_s,
                     {{u"Τι"_s, 0, 0.2}, {u"κάνεις;"_s, 0.3, 0.6}, {u"Καλά"_s, 0.7, 1.0}},
                     {{u"Τι κάνεις;"_s, 0, 0.6}, {u"Καλά"_s, 0.7, 1.0}}},
        SentenceCase{"EnglishSemicolonJoins", u"wait; then"_s, {{u"wait;"_s, 0, 0.3}, {u"then"_s, 0.4, 0.7}},
                     {{u"wait; then"_s, 0, 0.7}}},
        // The untimed "maybe" group joins the one before it.
        SentenceCase{"UntimedGroupJoinsPrevious", u"Yes. Maybe. Next"_s,
                     {{u"Yes."_s, 0, 0.4}, {u"Maybe."_s, std::nullopt, std::nullopt}, {u"Next"_s, 2.0, 2.5}},
                     {{u"Yes. Maybe."_s, 0, 0.4}, {u"Next"_s, 2.0, 2.5}}},
        SentenceCase{"LetterlessGroupJoinsPrevious", u"Yes — Next"_s,
                     {{u"Yes"_s, 0, 0.4}, {u"—"_s, 1.2, 1.3}, {u"Next"_s, 2.0, 2.5}},
                     {{u"Yes —"_s, 0, 1.3}, {u"Next"_s, 2.0, 2.5}}},
        // Before any timed group an untimed one waits for the first that is.
        SentenceCase{"LeadingUntimedGroupJoinsNext", u"Um. Right then"_s,
                     {{u"Um."_s, std::nullopt, std::nullopt}, {u"Right"_s, 1.0, 1.2}, {u"then"_s, 1.3, 1.5}},
                     {{u"Um. Right then"_s, 1.0, 1.5}}}));

// The last argument is added to each time before clamping: -0.5 and 2.4 become 9.5 and 12.4, which
// the segment from 10 to 12 cuts to 10 and 12. Passing true leaves the shifted times as they are.
TEST(MeetingSentenceBuildingBounds, OffsetMovesAndSegmentClamps) {
    const QString text = u"Hello there"_s;
    const auto words = wordsOf(text, {{u"Hello"_s, -0.5, 1.0}, {u"there"_s, 1.1, 2.4}});
    const auto clamped = buildSentences(text, words, 10, 12, false, 10);
    ASSERT_TRUE(clamped.has_value());
    EXPECT_EQ(*clamped, (QList<MeetingTimedSentence>{{text, 10, 12}}));
    const auto unclamped = buildSentences(text, words, 10, 12, true, 10);
    ASSERT_TRUE(unclamped.has_value());
    EXPECT_DOUBLE_EQ(unclamped->first().startTime, 9.5);
    EXPECT_DOUBLE_EQ(unclamped->first().endTime, 12.4);
}

// Four reasons for no result: no word list, no word with both a start and an end, a range ending
// at 6 + 9 = 15 in a text of 11 characters, and a negative offset. A bad range is rejected, not
// cut to fit.
TEST(MeetingSentenceBuildingBounds, NoTrustworthyTimingGivesNone) {
    const QString text = u"Hello there"_s;
    EXPECT_FALSE(buildSentences(text, std::nullopt, 0, 5, false, 0));
    EXPECT_FALSE(buildSentences(text, wordsOf(text, {{u"Hello"_s, 0.1, std::nullopt}, {u"there"_s, std::nullopt, 1.0}}),
                                0, 5, false, 0));
    EXPECT_FALSE(buildSentences(text, QList<MeetingTimedWord>{{6, 9, 0.0, 1.0}}, 0, 5, false, 0));
    EXPECT_FALSE(buildSentences(text, QList<MeetingTimedWord>{{-1, 3, 0.0, 1.0}}, 0, 5, false, 0));
}

struct RebaseCase {
    const char* name;
    QString oldText;
    QString newText;
    QList<MeetingTimedWord> words;
    std::optional<QList<MeetingTimedWord>> expected;
};

void PrintTo(const RebaseCase& c, std::ostream* os) {
    *os << c.name;
}

class MeetingWordRebasing : public testing::TestWithParam<RebaseCase> {};

TEST_P(MeetingWordRebasing, CarriesWordsOntoTheKeptEnding) {
    const RebaseCase& c = GetParam();
    EXPECT_EQ(rebaseWords(c.words, c.oldText, c.newText), c.expected);
}

const QList<MeetingTimedWord> kAgreedWords{{0, 2, 0.0, 0.2}, {3, 2, 0.3, 0.4}, {6, 7, 0.5, 0.9}, {14, 4, 1.5, 1.8}};

// Offsets drop by the length of the old text, without its trailing space, minus that of the new
// one: 18 - 4 = 14 for "Next" and 18 - 12 = 6 for "agreed. Next". Times stay. For "xt" the shift
// is 16, so "Next" at 14 would be cut in two and is dropped, which leaves no word.
INSTANTIATE_TEST_SUITE_P(
    Cases, MeetingWordRebasing,
    testing::Values(
        RebaseCase{"EndingKeepsItsWords", u"so we agreed. Next"_s, u"Next"_s, kAgreedWords,
                   QList<MeetingTimedWord>{{0, 4, 1.5, 1.8}}},
        RebaseCase{"TrailingSpaceOfOldTextIgnored", u"so we agreed. Next \n"_s, u"agreed. Next"_s, kAgreedWords,
                   QList<MeetingTimedWord>{{0, 7, 0.5, 0.9}, {8, 4, 1.5, 1.8}}},
        RebaseCase{"EqualTextsKeepWords", u"so we agreed. Next"_s, u"so we agreed. Next"_s, kAgreedWords,
                   kAgreedWords},
        RebaseCase{"OtherCaseIsNotAnEnding", u"so we agreed. Next"_s, u"next"_s, kAgreedWords, std::nullopt},
        RebaseCase{"NoWordLeftGivesNone", u"so we agreed. Next"_s, u"xt"_s, kAgreedWords, std::nullopt}));

TEST(MeetingWordRebasingAbsent, NoWordsStayNone) {
    EXPECT_FALSE(rebaseWords(std::nullopt, u"a"_s, u"a"_s));
}

// The joined sentences must give the text, apart from the amount of space between them, and their
// outer times must fit the range. A difference of 0.04 s is tolerated and one of 0.1 s is not,
// unless the last argument turns the range check off. That flag does not excuse an empty list or a
// sentence ending before it starts.
TEST(MeetingSentenceCheck, MatchesTextAndRange) {
    const QList<MeetingTimedSentence> sentences{{u"Hi there."_s, 1.0, 2.0}, {u"Bye"_s, 2.0, 3.0}};
    EXPECT_TRUE(sentencesMatch(sentences, u"Hi there.  Bye"_s, 1.0, 3.0, false));
    EXPECT_TRUE(sentencesMatch(sentences, u"Hi there. Bye"_s, 1.04, 2.96, false));
    EXPECT_FALSE(sentencesMatch(sentences, u"Hi there. Bye"_s, 1.1, 3.0, false));
    EXPECT_TRUE(sentencesMatch(sentences, u"Hi there. Bye"_s, 1.1, 3.0, true));
    EXPECT_FALSE(sentencesMatch(sentences, u"Hi there. Bye!"_s, 1.0, 3.0, false));
    EXPECT_FALSE(sentencesMatch({}, u""_s, 0, 0, true));
    EXPECT_FALSE(sentencesMatch({{u"Hi"_s, 2.0, 1.0}}, u"Hi"_s, 0, 5, true));
}

// Without a line break the text is only trimmed. With one, each run of white space, tabs included,
// becomes a single space; U+2028 counts as a break too.
TEST(MeetingSentenceCheck, NormalisesOnlyTextsWithLineBreaks) {
    EXPECT_EQ(normalizedSentenceText(u"  two  spaces "_s), u"two  spaces"_s);
    EXPECT_EQ(normalizedSentenceText(u" one\n  two\t three "_s), u"one two three"_s);
    EXPECT_EQ(normalizedSentenceText(u"a\u2028b"_s), u"a b"_s);
}

// Positions count user-perceived characters: a skin-toned emoji is one
// character (four UTF-16 units), a decomposed "é" one character (two).
TEST(MeetingWordRebasingCharacters, countsCharactersNotCodeUnits) {
    // In characters, "yes." starts at 2 and "Next" at 7, of 11 in all, so keeping "Next" shifts by
    // 11 - 4 = 7. Counting UTF-16 units would shift by 14 - 4 = 10 and lose the word at 7.
    const QString oldText = u"\U0001F44D\U0001F3FD yes. Next"_s;
    const QList<MeetingTimedWord> words{{0, 1, 0.0, 0.2}, {2, 4, 0.3, 0.6}, {7, 4, 1.0, 1.4}};
    EXPECT_EQ(rebaseWords(words, oldText, u"Next"_s), (QList<MeetingTimedWord>{{0, 4, 1.0, 1.4}}));
    EXPECT_EQ(rebaseWords(words, oldText, u"yes. Next"_s),
              (QList<MeetingTimedWord>{{0, 4, 0.3, 0.6}, {5, 4, 1.0, 1.4}}));
    // Half of a character is no ending of the text.
    EXPECT_FALSE(rebaseWords(QList<MeetingTimedWord>{{0, 2, 0.0, 1.0}}, u"e\u0301x"_s, u"\u0301x"_s));
}

TEST(MeetingSentenceBuildingCharacters, wordsAreReadByCharacters) {
    // Each accented letter is a letter plus a combining mark, so the first word has 4 characters
    // but 6 UTF-16 units; cutting by units would shorten the sentence.
    const QString text = u"e\u0301te\u0301. Next"_s;
    const auto sentences =
        buildSentences(text, QList<MeetingTimedWord>{{0, 4, 0.0, 0.4}, {5, 4, 1.0, 1.3}}, 0, 5, false, 0);
    ASSERT_TRUE(sentences.has_value());
    EXPECT_EQ(*sentences, (QList<MeetingTimedSentence>{{u"e\u0301te\u0301."_s, 0, 0.4}, {u"Next"_s, 1.0, 1.3}}));
    // Nine characters: a word may end at the last one, not after it.
    EXPECT_FALSE(
        buildSentences(text, QList<MeetingTimedWord>{{0, 4, 0.0, 0.4}, {5, 5, 1.0, 1.3}}, 0, 5, false, 0));
}

TEST(MeetingSentenceBuildingBounds, clampsIntoTheSegment) {
    const QString text = u"Hello there"_s;
    const auto words = wordsOf(text, {{u"Hello"_s, 9.5, 10.0}, {u"there"_s, 10.1, 12.4}});
    EXPECT_EQ(buildSentences(text, words, 10, 12, false, 0), (QList<MeetingTimedSentence>{{text, 10, 12}}));
}

TEST(MeetingTokenWords, joinsSubwordTokensIntoWords) {
    // A leading U+2581 or space starts a word, and a token without either continues the last one.
    // The comma adds neither text nor time, so "hello" ends at 0.4 and not at 0.45. "ay" claims to
    // end at 1.1, before its start, and the word keeps its later end of 1.3.
    const std::vector<ASRTokenTiming> tokens{
        {u"\u2581Hel"_s, 0.0, 0.2}, {u"lo"_s, 0.2, 0.4}, {u","_s, 0.4, 0.45}, {u"\u2581world"_s, 0.5, 0.9},
        // Tokens with a time that is not finite are skipped; punctuation adds nothing.
        {u" again"_s, std::nan(""), 1.2}, {u" ."_s, 1.0, 1.1}, {u" Ｏｋ"_s, 1.2, 1.3}, {u"ay"_s, 1.3, 1.1}};
    EXPECT_EQ(tokenWords(tokens),
              (QList<TokenWord>{{u"hello"_s, 0.0, 0.4}, {u"world"_s, 0.5, 0.9}, {u"okay"_s, 1.2, 1.3}}));
    EXPECT_TRUE(tokenWords({}).isEmpty());
    EXPECT_TRUE(tokenWords({{u"\u2581?"_s, 0, 1}}).isEmpty());
}

// Words are compared in this folded form, so composed and decomposed accents must come out equal.
// Digits and ideographs stay; a word of punctuation alone folds to nothing.
TEST(MeetingWordFolding, foldsCaseAccentsAndWidth) {
    EXPECT_EQ(foldedWord(u"Café,"_s), u"cafe"_s);
    EXPECT_EQ(foldedWord(u"Cafe\u0301"_s), u"cafe"_s);
    EXPECT_EQ(foldedWord(u"Ｏｋ!"_s), u"ok"_s);
    EXPECT_EQ(foldedWord(u"\u2014"_s), u""_s);
    EXPECT_EQ(foldedWord(u"42nd"_s), u"42nd"_s);
    EXPECT_EQ(foldedWord(u"\u4f60\u597d\u3002"_s), u"\u4f60\u597d"_s);
}

// "recognise" and "recognition" share their first 7 letters, over half of 11, and "meet" has 4 of
// 7, but "me" has just 2 of 7. "oat" fails against "boat" because their first letters differ.
TEST(MeetingWordNearMatch, needsTheFirstCharacterAndHalfTheLongerWord) {
    EXPECT_TRUE(isNearMatch(u"recognise", u"recognition"));
    EXPECT_FALSE(isNearMatch(u"cat", u"dog"));
    EXPECT_TRUE(isNearMatch(u"meet", u"meeting"));
    EXPECT_FALSE(isNearMatch(u"me", u"meeting"));
    EXPECT_FALSE(isNearMatch(u"", u""));
    EXPECT_FALSE(isNearMatch(u"oat", u"boat"));
}

struct AlignCase {
    const char* name;
    QString text;
    std::vector<ASRTokenTiming> tokens;
    std::optional<QList<MeetingTimedWord>> expected;
};

void PrintTo(const AlignCase& c, std::ostream* os) {
    *os << c.name;
}

// Ten words, each its own token at second k, with `different` of them heard otherwise.
AlignCase tenWords(const char* name, const QStringList& heard, std::optional<QList<MeetingTimedWord>> expected) {
    std::vector<ASRTokenTiming> tokens;
    for (qsizetype k = 0; k < heard.size(); ++k)
        tokens.push_back({u"\u2581"_s + heard[k], double(k), k + 0.5});
    return {name, u"one two three four five six seven eight nine ten"_s, tokens, expected};
}

// The expected counterpart of tenWords: the two tables give the start and length of each word in
// its fixed text and must change together with it. An index in untimed yields a word without
// times.
QList<MeetingTimedWord> tenWordsTimed(const QList<int>& untimed) {
    const QList<qsizetype> offsets{0, 4, 8, 14, 19, 24, 28, 34, 40, 45};
    const QList<qsizetype> counts{3, 3, 5, 4, 4, 3, 5, 5, 4, 3};
    QList<MeetingTimedWord> words;
    for (int k = 0; k < 10; ++k) {
        if (untimed.contains(k))
            words.append({offsets[k], counts[k], std::nullopt, std::nullopt});
        else
            words.append({offsets[k], counts[k], double(k), k + 0.5});
    }
    return words;
}

class MeetingWordAlignment : public testing::TestWithParam<AlignCase> {};

TEST_P(MeetingWordAlignment, timesTheWordsOfTheText) {
    const AlignCase& c = GetParam();
    EXPECT_EQ(alignWords(c.text, c.tokens), c.expected);
}

// Too few exact matches reject the whole text: 7 of 10 give no result, while 8 of 10 do and the
// unmatched words stay in the list without times. Folding serves the comparison only; results
// point into the text as written, so "Hello," keeps its comma and a length of 6.
INSTANTIATE_TEST_SUITE_P(
    Cases, MeetingWordAlignment,
    testing::Values(
        AlignCase{"SubwordTokensTimeWordsWithPunctuation",
                  u"Hello, world!"_s,
                  {{u"\u2581Hel"_s, 0.0, 0.2}, {u"lo"_s, 0.2, 0.4}, {u"\u2581world"_s, 0.5, 0.9}},
                  QList<MeetingTimedWord>{{0, 6, 0.0, 0.4}, {7, 6, 0.5, 0.9}}},
        AlignCase{"AccentsAndWidthFold",
                  u"Café Ｏｋ"_s,
                  {{u" cafe"_s, 0.0, 0.3}, {u" ok"_s, 0.4, 0.6}},
                  QList<MeetingTimedWord>{{0, 4, 0.0, 0.3}, {5, 2, 0.4, 0.6}}},
        tenWords("SevenOfTenIsTooFew",
                 {u"one"_s, u"two"_s, u"three"_s, u"four"_s, u"five"_s, u"six"_s, u"seven"_s, u"x"_s, u"y"_s,
                  u"z"_s},
                 std::nullopt),
        tenWords("EightOfTenTimesAllButTheOthers",
                 {u"one"_s, u"two"_s, u"three"_s, u"four"_s, u"five"_s, u"six"_s, u"seven"_s, u"eight"_s, u"x"_s,
                  u"y"_s},
                 tenWordsTimed({8, 9})),
        // "nin" is a near match of "nine" on the diagonal: timed, not counted.
        tenWords("NearMatchOnTheDiagonalIsTimed",
                 {u"one"_s, u"two"_s, u"three"_s, u"four"_s, u"five"_s, u"six"_s, u"seven"_s, u"eight"_s,
                  u"nin"_s, u"y"_s},
                 tenWordsTimed({9})),
        // The dash counts in neither side: one word of one, matched.
        AlignCase{"PunctuationWordIsNeverTimed",
                  u"Yes \u2014 right"_s,
                  {{u" yes"_s, 0.0, 0.4}, {u" right"_s, 1.0, 1.3}},
                  QList<MeetingTimedWord>{{0, 3, 0.0, 0.4}, {4, 1, std::nullopt, std::nullopt}, {6, 5, 1.0, 1.3}}},
        // An end before the start is raised to it.
        AlignCase{"EndNeverBeforeStart",
                  u"go"_s,
                  {{u" go"_s, 0.7, 0.2}},
                  QList<MeetingTimedWord>{{0, 2, 0.7, 0.7}}},
        AlignCase{"OffsetsInCharacters",
                  u"\U0001F44D\U0001F3FD Hello"_s,
                  {{u" Hello"_s, 0.1, 0.5}},
                  QList<MeetingTimedWord>{{0, 1, std::nullopt, std::nullopt}, {2, 5, 0.1, 0.5}}},
        AlignCase{"NoTokenWordsGiveNone", u"Hello"_s, {{u" ?"_s, 0.0, 0.1}}, std::nullopt},
        AlignCase{"NoAlignableWordsGiveNone", u"\u2014 ..."_s, {{u" yes"_s, 0.0, 0.1}}, std::nullopt},
        AlignCase{"EmptyTextGivesNone", u"  "_s, {{u" yes"_s, 0.0, 0.1}}, std::nullopt}));

// The size is text words times token words: 2000 by 2000 is exactly 4,000,000 and still allowed,
// 2001 by 2000 is 4,002,000 and gives no result.
TEST(MeetingWordAlignmentBounds, aTableAboveFourMillionCellsIsNotBuilt) {
    const auto align = [](int wordCount, int tokenCount) {
        QStringList words;
        for (int k = 0; k < wordCount; ++k)
            words.append(u"w"_s);
        std::vector<ASRTokenTiming> tokens(static_cast<size_t>(tokenCount), {u" w"_s, 0.0, 0.1});
        return alignWords(words.join(u' '), tokens);
    };
    EXPECT_FALSE(align(2001, 2000));
    const auto atTheBound = align(2000, 2000);
    ASSERT_TRUE(atTheBound.has_value());
    EXPECT_EQ(atTheBound->size(), 2000);
}

// Sentences that still make up the new text are kept with their times. "Hi." could be either of
// two equal sentences, so neither is chosen. Differences in white space are ignored, but the
// missing stop in "See you" is not.
TEST(MeetingSentenceRefit, keepsTheSentencesThatStillTileTheText) {
    const QList<MeetingTimedSentence> twice{{u"Hi."_s, 0, 1}, {u"Hi."_s, 1, 2}};
    EXPECT_FALSE(refitSentences(twice, u"Hi."_s));
    const QList<MeetingTimedSentence> two{{u"Thanks."_s, 0, 1}, {u"See you."_s, 1, 2}};
    EXPECT_EQ(refitSentences(two, u"See you."_s), (QList<MeetingTimedSentence>{{u"See you."_s, 1, 2}}));
    EXPECT_EQ(refitSentences(two, u"Thanks.\nSee  you."_s), two);
    EXPECT_FALSE(refitSentences(two, u"See you"_s));
    EXPECT_FALSE(refitSentences(two, u" \n"_s));
    EXPECT_FALSE(refitSentences(QList<MeetingTimedSentence>{}, u"Hi."_s));
    EXPECT_FALSE(refitSentences(std::nullopt, u"Hi."_s));
    // A decomposed "é" is one character: "e" alone does not start it.
    const QList<MeetingTimedSentence> accented{{u"e"_s, 0, 1}, {u"e\u0301"_s, 1, 2}};
    EXPECT_EQ(refitSentences(accented, u"e\u0301"_s), (QList<MeetingTimedSentence>{{u"e\u0301"_s, 1, 2}}));
}

} // namespace word_timing_test
