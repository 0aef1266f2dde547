/*
 * Checks turning accumulated segments into plain and timestamped text, and the filters both
 * outputs share: blank or punctuation-only text, a high no-speech probability, decoding loops and
 * texts repeated too often. The cases feed segment lists through the two writers and compare what
 * comes out, so a segment must be kept or dropped in both alike. Times are in 10 ms units
 * throughout.
 */
#include "recognition/virevid/VirevidTranscriptText.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

using Segments = std::vector<AccumulatedSegment>;

// Segments one second apart, each a second long, in the library's form.
Segments spokenSegments(const QStringList& texts, float noSpeechProb = 0.1f) {
    // Index i spans i * 100 to i * 100 + 100, so the text at index 6 is stamped 6 s to 7 s.
    Segments segments;
    for (qsizetype i = 0; i < texts.size(); ++i)
        segments.push_back({texts[i], i * 100, i * 100 + 100, noSpeechProb});
    return segments;
}

} // namespace

TEST(VirevidTranscriptText, theTextsJoinTheSegmentsUntouchedAndStampEachLine) {
    // 6'150 units are 61.5 s, hence 00:01:01.500. The second text ends in its own line break,
    // which is kept, so its stamped line ends in two.
    const Segments segments {{u" Hello there."_s, 6'150, 6'412, 0.2f}, {u" How are you?\n"_s, 6'412, 6'700, 0.0f}};
    EXPECT_EQ(VirevidTranscriptText::transcriptionText(segments), u" Hello there. How are you?\n"_s);
    EXPECT_EQ(VirevidTranscriptText::timestampedTranscriptionText(segments),
              u"[00:01:01.500 --> 00:01:04.120]   Hello there.\n"
              "[00:01:04.120 --> 00:01:07.000]   How are you?\n\n"_s);
    EXPECT_EQ(VirevidTranscriptText::transcriptionText({}), QString());
    EXPECT_EQ(VirevidTranscriptText::timestampedTranscriptionText({}), QString());
}

TEST(VirevidTranscriptText, timeStampsCountHoursWithoutWrapping) {
    // Hours grow past two digits instead of wrapping at a day: 36'000'000 units are 360,000 s, or
    // 100 h. For -150, which is -1,500 ms, seconds and milliseconds each carry the sign.
    const std::vector<std::pair<qint64, QString>> cases {
        {0, u"00:00:00.000"_s},          {1, u"00:00:00.010"_s},          {3'000, u"00:00:30.000"_s},
        {8'639'999, u"23:59:59.990"_s},  {8'640'000, u"24:00:00.000"_s},  {36'000'000, u"100:00:00.000"_s},
        {-150, u"00:00:-1.-500"_s},
    };
    for (const auto& [t, text] : cases)
        EXPECT_EQ(VirevidTranscriptText::timeStamp(t), text) << t;
}

TEST(VirevidTranscriptText, segmentsThatAreNotSpeechAreLeftOut) {
    struct Case {
        QString text;
        float noSpeechProb;
        bool kept;
    };
    // The probability limit is exclusive, so 0.7 stays and 0.71 goes. Text needs something besides
    // blanks and punctuation, which +1 has.
    const std::vector<Case> cases {
        {u" \n\t "_s, 0.0f, false},
        {u" ."_s, 0.0f, false},
        {u" …"_s, 0.0f, false},
        {u" ?!"_s, 0.0f, false},
        {u" 「…」"_s, 0.0f, false},
        {u" Fine."_s, 0.71f, false},
        {u" Fine."_s, 0.7f, true},
        {u" la la la la la la la"_s, 0.0f, false},
        {u" yes, yes, yes"_s, 0.0f, false},
        {u" yes, yes"_s, 0.0f, true},
        {u" +1"_s, 0.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // The kept first segment shows that dropping its neighbour leaves the rest alone. Each
        // stamped line opens with one bracket and no case text contains one, so counting them
        // counts lines.
        const Segments segments {{u" Before."_s, 0, 100, 0.0f}, {c.text, 100, 200, c.noSpeechProb}};
        const QString plain = VirevidTranscriptText::transcriptionText(segments);
        const QString stamped = VirevidTranscriptText::timestampedTranscriptionText(segments);
        EXPECT_EQ(plain, c.kept ? u" Before."_s + c.text : u" Before."_s);
        EXPECT_EQ(stamped.count(u'['), c.kept ? 2 : 1);
    }
}

TEST(VirevidTranscriptText, aTextRepeatedMoreThanFourTimesIsWrittenOnceAtItsFirstPlace) {
    // The text occurs five times only if the one with other blanks around it counts as the same,
    // so outer blanks are ignored in the comparison.
    const QStringList five {u" Thank you."_s, u" Go on."_s, u" Thank you."_s, u" Thank you."_s,
                            u"Thank you.  "_s, u" Thank you."_s, u" End."_s};
    EXPECT_EQ(VirevidTranscriptText::transcriptionText(spokenSegments(five)), u" Thank you. Go on. End."_s);
    const QString stamped = VirevidTranscriptText::timestampedTranscriptionText(spokenSegments(five));
    // The dropped repeats leave a gap from 2 s to 6 s; later segments are not moved up.
    EXPECT_EQ(stamped,
              u"[00:00:00.000 --> 00:00:01.000]   Thank you.\n"
              "[00:00:01.000 --> 00:00:02.000]   Go on.\n"
              "[00:00:06.000 --> 00:00:07.000]   End.\n"_s);

    const QStringList four {u" Thank you."_s, u" Go on."_s, u" Thank you."_s, u" Thank you."_s, u" Thank you."_s};
    EXPECT_EQ(VirevidTranscriptText::transcriptionText(spokenSegments(four)),
              u" Thank you. Go on. Thank you. Thank you. Thank you."_s);

    // Only the segments that remain are counted: a fifth one dropped for
    // its no-speech probability does not make the others repeats.
    Segments withNoise = spokenSegments(four);
    withNoise.push_back({u" Thank you."_s, 500, 600, 0.9f});
    EXPECT_EQ(VirevidTranscriptText::timestampedTranscriptionText(withNoise).count(u"Thank you."_s), 4);
}

TEST(VirevidTranscriptText, recognisesDecodingLoops) {
    // The length is counted in whole characters, not code units: nine letters with combining
    // accents are 18 units and still too short, ten are enough. Blanks count towards it, as the
    // nine ideographs of the last loop case reach ten only with their three blanks. The five lines
    // holding la are a single word, and neither letter makes up more than half of it. Three
    // repeats of a phrase are a loop, two are not.
    const std::vector<std::pair<QString, bool>> cases {
        // A run of one word, compared in lower case; line breaks do not split.
        {u"la la la la la la la"_s, true},
        {u"No no NO maybe"_s, true},
        {u"la\nla\nla\nla\nla"_s, false},
        {u"so we go we go on"_s, false},
        // One phrase between separators, pieces trimmed, empty ones dropped.
        {u"yes, yes, yes"_s, true},
        {u"yes ,, yes ;  yes|yes"_s, true},
        {u"没问题，没问题，没问题"_s, true},
        {u"hello there, hello there"_s, false},
        {u"yes, yes"_s, false},
        // One character making up more than half of more than five.
        {u"哈哈哈哈哈哈哈哈哈哈"_s, true},
        {u"a.a.a.a.a.a"_s, true},
        {u"!!!!!!!!!!a"_s, false},
        {u"aaaaaaaaa"_s, false},
        {u"aaaaaaaaaa"_s, true},
        // Nine characters are never tested, whatever they hold.
        {u"哈哈哈哈哈哈哈哈哈"_s, false},
        {u"a\u0301a\u0301a\u0301a\u0301a\u0301a\u0301a\u0301a\u0301a\u0301"_s, false},
        {u"a\u0301a\u0301a\u0301a\u0301a\u0301a\u0301a\u0301a\u0301a\u0301a\u0301"_s, true},
        // A pair of words dominating the text.
        {u"go on go on go on now"_s, true},
        {u"I think that I think that I think that we"_s, false},
        {u"The meeting starts at nine, and the notes follow."_s, false},
        // Ideographs are counted as characters and split into words by blanks.
        {u"你好 你好 你好 朋友们"_s, true},
        {u"我们同意把发布改到星期四。"_s, false},
    };
    for (const auto& [text, loop] : cases)
        EXPECT_EQ(VirevidTranscriptText::looksLikeRepetition(text), loop) << text.toStdString();
}
