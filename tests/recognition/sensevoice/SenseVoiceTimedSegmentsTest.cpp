/*
 * Exercises the static text functions of SenseVoiceContext, which turn recognised text and a time
 * span into timed segments and back into plain or timestamped text. appendTimedSegments grows a
 * vector the caller owns, and its result depends on what that vector already holds, so the order
 * of appends matters. The splitting helpers are also called directly, to pin down the cut
 * positions that the appended segments then show. No state is shared between the tests; each
 * builds its own vector.
 */
#include "recognition/SegmentTimestamp.h"
#include "recognition/sensevoice/SenseVoiceContext.h"
#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

using Segment = SenseVoiceContext::TimedTranscriptSegment;
using Segments = std::vector<Segment>;

// "abcdef " repeated: a blank every seven characters, no punctuation.
QString wordsOfSeven(int words) {
    // The final blank is trimmed, so n words give 7n - 1 characters, with blanks at the indexes 6,
    // 13, 20 and so on. The expected cut positions below rely on this: 43 words make 300
    // characters.
    QString text;
    for (int i = 0; i < words; ++i)
        text += u"abcdef "_s;
    return text.trimmed();
}

} // namespace

TEST(SenseVoiceTimedSegments, punctuationStartingAChunkClosesThePreviousSentence) {
    Segments segments;
    SenseVoiceContext::appendTimedSegments(u"Hello world"_s, segments, 0, 30);
    // The comma moves back to the segment before it, and the blanks around it are dropped. The
    // times do not move with it: the first segment still ends at 30 and the second still starts
    // there.
    SenseVoiceContext::appendTimedSegments(u" , again. "_s, segments, 30, 32);
    const Segments expected {{0, 30, u"Hello world,"_s}, {30, 32, u"again."_s}};
    EXPECT_EQ(segments, expected);
    EXPECT_EQ(SenseVoiceContext::joinedSegmentText(segments), u"Hello world, again."_s);

    // Punctuation alone joins the last segment and adds none.
    SenseVoiceContext::appendTimedSegments(u"!!"_s, segments, 32, 33);
    EXPECT_EQ(segments.size(), 2u);
    EXPECT_EQ(segments.back().text, u"again.!!"_s);
    // With nothing before it, the punctuation stays in the text.
    Segments fresh;
    SenseVoiceContext::appendTimedSegments(u", hi"_s, fresh, 0, 1);
    EXPECT_EQ(fresh, (Segments {{0, 1, u", hi"_s}}));
}

TEST(SenseVoiceTimedSegments, spreadsTheSpanByVisibleCharacters) {
    Segments segments;
    // The first sentence has 7 visible characters and the second 6, punctuation included. Spread
    // over 13 seconds, each character takes one second, so the boundary falls at 7.
    SenseVoiceContext::appendTimedSegments(u"今天天气很好。我们出去吧！"_s, segments, 0, 13);
    const Segments expected {{0, 7, u"今天天气很好。"_s}, {7, 13, u"我们出去吧！"_s}};
    EXPECT_EQ(segments, expected);
    EXPECT_EQ(SenseVoiceContext::joinedSegmentText(segments), u"今天天气很好。我们出去吧！"_s);

    // Blanks weigh nothing; the last piece ends exactly at the end.
    Segments english;
    SenseVoiceContext::appendTimedSegments(u"Go   now. Thanks!"_s, english, 10, 10.9);
    ASSERT_EQ(english.size(), 2u);
    // "Go   now." counts 6 visible characters and "Thanks!" 7, so the first piece gets 6/13 of the
    // 0.9 seconds and ends near 10.415.
    EXPECT_DOUBLE_EQ(english[0].end, 10 + 0.9 * 6 / 13);
    EXPECT_EQ(english[1].start, english[0].end);
    EXPECT_EQ(english[1].end, 10.9);
}

TEST(SenseVoiceTimedSegments, textWithoutVisibleCharactersAddsNothing) {
    for (const QString& text : {u""_s, u"   "_s, u"\n\t \u3000"_s}) {
        // The segment already present shows that blank text neither adds an entry nor stretches
        // the previous end from 1 to 2. U+3000, the ideographic space, counts as blank too.
        Segments segments {{0, 1, u"kept"_s}};
        SenseVoiceContext::appendTimedSegments(text, segments, 1, 2);
        EXPECT_EQ(segments, (Segments {{0, 1, u"kept"_s}}));
    }
}

TEST(SenseVoiceTimedSegments, cutsSentencesAtTerminatorsWithTheirClosers) {
    struct Case {
        QString text;
        QStringList sentences;
    };
    // An ASCII period cuts only when a blank or a closer follows: "3.14" stays whole, while "e.g.
    // this" is cut after "e.g.". Full-width terminators need no blank. Runs such as "?!" and
    // closing quotes or brackets stay with the sentence they end. Blank input gives one empty
    // string, not an empty list.
    const Case cases[] = {
        {u"Version 3.14 is out. Try it"_s, {u"Version 3.14 is out."_s, u"Try it"_s}},
        {u"他说：“好。”然后走了。"_s, {u"他说：“好。”"_s, u"然后走了。"_s}},
        {u"Wait... what? Yes."_s, {u"Wait..."_s, u"what?"_s, u"Yes."_s}},
        {u"Really?! (Yes.) No"_s, {u"Really?!"_s, u"(Yes.)"_s, u"No"_s}},
        {u"See e.g. this; then that"_s, {u"See e.g."_s, u"this;"_s, u"then that"_s}},
        {u"本当？ はい…"_s, {u"本当？"_s, u"はい…"_s}},
        {u"  no terminator  "_s, {u"no terminator"_s}},
        {u"."_s, {u"."_s}},
        {u"   "_s, {u""_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(SenseVoiceContext::splitSentences(c.text), c.sentences);
    }
}

TEST(SenseVoiceTimedSegments, cutsOverlongSentencesByTheirScriptsLimits) {
    // 300 characters without a comma: cut after the first blank at 260 or
    // more, which is the 266th character.
    const QString plain = wordsOfSeven(43);
    ASSERT_EQ(plain.size(), 300);
    // The blanks near the limit are the 259th and the 266th character; the first comes too early.
    // The blank at the cut belongs to neither piece, hence first(265) and sliced(266).
    EXPECT_EQ(SenseVoiceContext::splitLongSentence(plain),
              (QStringList {plain.first(265), plain.sliced(266)}));

    // A comma as the 151st character: past the soft limit, the cut comes there.
    QString comma = plain;
    // Index 150 lies inside a word, so this cut depends on the comma alone. No character is
    // dropped here: the pieces have 151 and 149 characters and join up to the input.
    comma[150] = u',';
    EXPECT_EQ(SenseVoiceContext::splitLongSentence(comma), (QStringList {comma.first(151), comma.sliced(151)}));

    // Up to the hard limit the sentence stays whole, commas or not.
    EXPECT_EQ(SenseVoiceContext::splitLongSentence(comma.first(260)), QStringList {comma.first(260)});

    // CJK text: 110 characters at most, cut after a CJK character there.
    const QString han = QString(120, QChar(u'字'));
    EXPECT_EQ(SenseVoiceContext::splitLongSentence(han), (QStringList {han.first(110), han.sliced(110)}));
    // A full-width comma past 48 characters cuts.
    QString hanComma = han;
    hanComma[60] = u'，';
    EXPECT_EQ(SenseVoiceContext::splitLongSentence(hanComma),
              (QStringList {hanComma.first(61), hanComma.sliced(61)}));
    // Hangul takes the CJK limits but is cut at blanks, not after its letters.
    QString hangul;
    for (int i = 0; i < 40; ++i)
        hangul += u"안녕 "_s;
    // Forty groups of three characters, less the last blank, make 119. The blanks sit at 2, 5, 8
    // and so on, so the first one past 110 characters is at index 110; it is dropped, leaving 8
    // characters for the second piece.
    hangul = hangul.trimmed();
    const QStringList pieces = SenseVoiceContext::splitLongSentence(hangul);
    EXPECT_EQ(pieces, (QStringList {hangul.first(110), hangul.sliced(111)}));
}

TEST(SenseVoiceTimedSegments, aLongSentenceBecomesSeveralTimedSegments) {
    // The only terminator is at the very end, so all 306 characters form one sentence and just the
    // length limit can cut it.
    const QString sentence = wordsOfSeven(43) + u" Done."_s;
    Segments segments;
    SenseVoiceContext::appendTimedSegments(sentence, segments, 0, 100);
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_EQ(segments[0].text, sentence.first(265));
    EXPECT_EQ(segments[1].text, sentence.sliced(266));
    EXPECT_EQ(segments[0].start, 0);
    // Of the 263 visible characters 228 fall in the first piece, so it ends near 86.7. The loose
    // bound checks that time follows the text's share instead of being halved.
    EXPECT_GT(segments[0].end, 80);
    EXPECT_EQ(segments[1].start, segments[0].end);
    EXPECT_EQ(segments[1].end, 100);
}

TEST(SenseVoiceTimedSegments, joinsWithABlankOnlyBetweenWordsOfSpacedScripts) {
    struct Case {
        QStringList texts;
        QString joined;
    };
    // The characters on both sides of a joint decide. An existing blank, closing punctuation or a
    // quote at the start of the next text, or an opening bracket before it, suppresses the blank,
    // and so does a CJK or kana character on either side. The full stop in "好。" is not such a
    // character, so a blank follows it. Empty texts are passed over and never produce a double
    // blank.
    const Case cases[] = {
        {{u"Hello"_s, u"world"_s}, u"Hello world"_s},
        {{u"Hello"_s, u", world"_s}, u"Hello, world"_s},
        {{u"He said"_s, u"\"hi\""_s}, u"He said\"hi\""_s},
        {{u"(“"_s, u"quoted"_s}, u"(“quoted"_s},
        {{u"ends "_s, u"next"_s}, u"ends next"_s},
        {{u"ends"_s, u"\tnext"_s}, u"ends\tnext"_s},
        {{u"好"_s, u"Next"_s}, u"好Next"_s},
        {{u"好。"_s, u"Next"_s}, u"好。 Next"_s},
        {{u"Done."_s, u"カタカナ"_s}, u"Done.カタカナ"_s},
        {{u"안녕하세요."_s, u"감사합니다."_s}, u"안녕하세요. 감사합니다."_s},
        {{u""_s, u"b"_s, u"c"_s}, u"b c"_s},
        {{u"a"_s, u""_s, u"c"_s}, u"a c"_s},
        {{}, u""_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.texts.join(u'|').toStdString());
        Segments segments;
        for (const QString& text : c.texts)
            segments.push_back({0, 0, text});
        EXPECT_EQ(SenseVoiceContext::joinedSegmentText(segments), c.joined);
    }
}

TEST(SenseVoiceTimedSegments, writesOneTimedLinePerSegment) {
    // The times have more than three decimals to show the cut to milliseconds: 61.2345 becomes
    // 01.234, and 3725.0019 is 1 hour, 2 minutes and 5.001 seconds. Lines are separated by a
    // newline, with none after the last.
    const Segments segments {{61.2345, 62, u"First."_s}, {62, 3725.0019, u"Second."_s}};
    EXPECT_EQ(SenseVoiceContext::timestampedSegmentText(segments),
              u"[00:01:01.234 --> 00:01:02.000]  First.\n[00:01:02.000 --> 01:02:05.001]  Second."_s);
    EXPECT_EQ(SenseVoiceContext::timestampedSegmentText({}), u""_s);
}

TEST(SenseVoiceTimedSegments, timestampsTruncateToWholeMilliseconds) {
    struct Case {
        double seconds;
        const char* text;
    };
    // Rounding would carry 59.9999 into the next minute; truncation keeps it at 59.999. Hours grow
    // past two digits instead of wrapping, and negative or NaN input gives zero.
    const Case cases[] = {
        {0, "00:00:00.000"},         {0.0009, "00:00:00.000"},   {61.2345, "00:01:01.234"},
        {59.9999, "00:00:59.999"},   {3599.9996, "00:59:59.999"}, {360000.5, "100:00:00.500"},
        {-1, "00:00:00.000"},        {std::nan(""), "00:00:00.000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(formatSegmentTimestamp(c.seconds), QString::fromLatin1(c.text));
    }
}

TEST(SenseVoiceTimedSegments, classifiesScriptsAndPunctuation) {
    EXPECT_TRUE(SenseVoiceContext::isCJKOrKana(u"字"));
    EXPECT_TRUE(SenseVoiceContext::isCJKOrKana(u"か"));
    EXPECT_TRUE(SenseVoiceContext::isCJKOrKana(u"カ"));
    // Hangul is what separates the two classifiers: Korean is written with blanks between words,
    // so it must not be treated like Chinese or Japanese where blanks are placed.
    EXPECT_FALSE(SenseVoiceContext::isCJKOrKana(u"한"));
    EXPECT_TRUE(SenseVoiceContext::isCJKKanaOrHangul(u"한"));
    EXPECT_FALSE(SenseVoiceContext::isCJKKanaOrHangul(u"a"));
    EXPECT_FALSE(SenseVoiceContext::isCJKKanaOrHangul(u""));
    // The run stops at the first character that does not attach to the text before it. An opening
    // bracket belongs to what follows, so it ends the run at once.
    EXPECT_EQ(SenseVoiceContext::leadingAttachingPunctuation(u"」，、then"_s), u"」，、"_s);
    EXPECT_EQ(SenseVoiceContext::leadingAttachingPunctuation(u"(no"_s), u""_s);
}
