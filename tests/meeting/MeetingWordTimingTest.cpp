#include "meeting/pipeline/MeetingWordTiming.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace Qt::Literals::StringLiterals;
using namespace MeetingWordTiming;

namespace word_timing_test {

// A word found in `text` by its first occurrence at or after `from`.
struct WordSpec {
    QString word;
    std::optional<double> start;
    std::optional<double> end;
};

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

TEST(MeetingSentenceCheck, NormalisesOnlyTextsWithLineBreaks) {
    EXPECT_EQ(normalizedSentenceText(u"  two  spaces "_s), u"two  spaces"_s);
    EXPECT_EQ(normalizedSentenceText(u" one\n  two\t three "_s), u"one two three"_s);
    EXPECT_EQ(normalizedSentenceText(u"a\u2028b"_s), u"a b"_s);
}

} // namespace word_timing_test
