/*
 * Tests the compact string that keeps sentence times beside a transcript text, and the JSON form
 * of a single sentence. The string has three fields split by "|": the format number 1, a
 * fingerprint of the text, and items of the form count:start-end with times in milliseconds.
 * Encoding works only if the sentences cover the text exactly; decoding cuts the same text by the
 * counts and gives nothing at all if any part does not fit.
 */
#include "meeting/store/MeetingTimedSentence.h"

#include "support/PrintTo.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Qt::Literals::StringLiterals;
using namespace MeetingWordTimingAligner;

namespace {

// 25 characters: "Hello there." with its following space is 13, "How are you?" is 12.
const QString kSentenceTimesText = u"Hello there. How are you?"_s;

QString sentenceTimesFor(const QString& text, const QString& items) {
    return u"1|"_s + textFingerprint(text) + u'|' + items;
}

} // namespace

TEST(MeetingSentenceTimes, fingerprintsTheUtf8BytesWithFnv1a) {
    // The published FNV-1a 64 test values.
    EXPECT_EQ(textFingerprint(u""_s), u"cbf29ce484222325"_s);
    EXPECT_EQ(textFingerprint(u"a"_s), u"af63dc4c8601ec8c"_s);
    EXPECT_EQ(textFingerprint(u"foobar"_s), u"85944171f73967e8"_s);
    // Over UTF-8, not UTF-16: "é" is the two bytes C3 A9.
    EXPECT_EQ(textFingerprint(u"\u00e9"_s).size(), 16);
    // The two spellings of é look alike but have different bytes, C3 A9 against 65 CC 81.
    // Normalising a stored text would therefore change its fingerprint and make its sentence times
    // unreadable.
    EXPECT_NE(textFingerprint(u"\u00e9"_s), textFingerprint(u"e\u0301"_s));
}

TEST(MeetingSentenceTimes, countsTheSpaceAfterASentenceAsItsOwn) {
    const QList<MeetingTimedSentence> sentences{{u"Hello there."_s, 0.0, 1.5}, {u"How are you?"_s, 1.5, 3.25}};
    const std::optional<QString> stored = encodeSentenceTimes(sentences, kSentenceTimesText);
    EXPECT_EQ(stored, sentenceTimesFor(kSentenceTimesText, u"13:0-1500,12:1500-3250"_s));
    EXPECT_EQ(decodeSentenceTimes(*stored, kSentenceTimesText), sentences);
    // The counts would still fall inside this longer text; the changed fingerprint is what rejects
    // them.
    EXPECT_EQ(decodeSentenceTimes(*stored, u"Hello there. How are you doing?"_s), std::nullopt);
}

// "Hi ", the emoji, the full stop and the space make 3 + 1 + 1 + 1 = 6 characters, although the
// emoji alone takes 8 UTF-16 units. In the second text the line break counts as one character and
// comes back as a space.
TEST(MeetingSentenceTimes, countsUserPerceivedCharactersAndNormalisesLineBreaks) {
    // A family emoji is one character of several code units.
    const QString text = u"Hi \U0001F468\u200D\U0001F469\u200D\U0001F467. Yes."_s;
    const QList<MeetingTimedSentence> sentences{{u"Hi \U0001F468\u200D\U0001F469\u200D\U0001F467."_s, 1, 2},
                                                {u"Yes."_s, 2, 3}};
    const std::optional<QString> stored = encodeSentenceTimes(sentences, text);
    EXPECT_EQ(stored, sentenceTimesFor(text, u"6:1000-2000,4:2000-3000"_s));
    EXPECT_EQ(decodeSentenceTimes(*stored, text), sentences);

    const QString broken = u"Fine. How are\nyou?"_s;
    const QList<MeetingTimedSentence> normalised{{u"Fine."_s, 0, 1}, {u"How are you?"_s, 1, 2}};
    const std::optional<QString> kept = encodeSentenceTimes(normalised, broken);
    ASSERT_TRUE(kept);
    EXPECT_EQ(decodeSentenceTimes(*kept, broken), normalised);
}

// 1000.4 rounds down to 1000, while the tie at 1000.5 goes up to 1001; rounding half to even would
// give 1000 for both.
TEST(MeetingSentenceTimes, roundsMillisecondsHalfAwayFromZero) {
    const std::optional<QString> stored = encodeSentenceTimes({{u"Hi."_s, 1.0004, 1.0005}}, u"Hi."_s);
    EXPECT_EQ(stored, sentenceTimesFor(u"Hi."_s, u"3:1000-1001"_s));
}

// One bad sentence refuses the whole list, so no partial times are stored. NaN needs its own
// check, since "end < start" is false for it. The last row is 2e9 s, or 2e12 ms, above the largest
// time the reader accepts.
TEST(MeetingSentenceTimes, hasNoFormForSentencesThatDoNotTileTheText) {
    const struct {
        const char* name;
        QList<MeetingTimedSentence> sentences;
    } cases[] = {
        {"none", {}},
        {"a word missing", {{u"Hello there."_s, 0, 1}, {u"How you?"_s, 1, 2}}},
        {"a word added", {{u"Hello there."_s, 0, 1}, {u"How are you now?"_s, 1, 2}}},
        {"same letters, other spacing inside", {{u"Hello there.How"_s, 0, 1}, {u"are you?"_s, 1, 2}}},
        {"a negative start", {{u"Hello there."_s, -1, 1}, {u"How are you?"_s, 1, 2}}},
        {"an end before its start", {{u"Hello there."_s, 1, 0.5}, {u"How are you?"_s, 1, 2}}},
        {"a time that is not a number",
         {{u"Hello there."_s, 0, std::numeric_limits<double>::quiet_NaN()}, {u"How are you?"_s, 1, 2}}},
        {"a time too large to store", {{u"Hello there."_s, 0, 1}, {u"How are you?"_s, 1, 2e9}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(encodeSentenceTimes(c.sentences, kSentenceTimesText), std::nullopt);
    }
}

TEST(MeetingSentenceTimes, readsNothingFromAValueThatDoesNotFitTheText) {
    const QString& text = kSentenceTimesText;
    // Rows built with the true fingerprint get past that check and are refused for the reason in
    // their name.
    const QString hash = textFingerprint(text);
    const struct {
        const char* name;
        QString stored;
        // The default lets a row leave out the text; only the whitespace row brings its own.
        QString text = kSentenceTimesText;
    } cases[] = {
        {"empty", u""_s},
        {"format 2", u"2|"_s + hash + u"|13:0-1500,12:1500-3250"_s},
        {"a wrong hash", u"1|0000000000000000|13:0-1500,12:1500-3250"_s},
        {"a fourth field", u"1|"_s + hash + u"|13:0-1500,12:1500-3250|"_s},
        {"no items", u"1|"_s + hash + u"|"_s},
        {"zero characters", u"1|"_s + hash + u"|0:0-0,13:0-1500,12:1500-3250"_s},
        {"an end before its start", u"1|"_s + hash + u"|13:1500-0,12:1500-3250"_s},
        {"short of the text", u"1|"_s + hash + u"|13:0-1500,11:1500-3250"_s},
        {"past the text", u"1|"_s + hash + u"|13:0-1500,13:1500-3250"_s},
        {"a signed count", u"1|"_s + hash + u"|+13:0-1500,12:1500-3250"_s},
        {"a time that is not a decimal", u"1|"_s + hash + u"|13:0x1-1500,12:1500-3250"_s},
        {"three times", u"1|"_s + hash + u"|13:0-1-1500,12:1500-3250"_s},
        {"past the largest time", u"1|"_s + hash + u"|13:0-1500,12:1500-1000000000001"_s},
        {"a whitespace-only sentence", sentenceTimesFor(u"Hi.  Yes."_s, u"3:0-1,1:1-2,5:2-3"_s), u"Hi.  Yes."_s},
    };
    // The row short of the text covers 13 + 11 = 24 of 25 characters, the one past it 26. In the
    // whitespace row the counts do add up, 3 + 1 + 5 = 9, but the middle sentence is a lone space.
    // The zero-character row also adds up to 25 and is refused for its empty item.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decodeSentenceTimes(c.stored, c.text), std::nullopt);
    }
    // Empty pieces between items are skipped, not refused.
    EXPECT_TRUE(decodeSentenceTimes(u"1|"_s + hash + u"|13:0-1500,,12:1500-3250,"_s, text));
}

// The JSON form keeps seconds as doubles; 1.25 and 2.5 are exact in binary, so plain equality
// works. All three keys are required, and reading throws if one is gone.
TEST(MeetingTimedSentence, roundTripsItsKeyedForm) {
    const MeetingTimedSentence sentence{u"Hi."_s, 1.25, 2.5};
    const QJsonObject object = sentence.toJson();
    EXPECT_EQ(object.value(u"start"_s).toDouble(), 1.25);
    EXPECT_EQ(MeetingTimedSentence::fromJson(object), sentence);
    for (const QString& key : {u"text"_s, u"start"_s, u"end"_s}) {
        QJsonObject missing = object;
        missing.remove(key);
        EXPECT_ANY_THROW(MeetingTimedSentence::fromJson(missing));
    }
}
