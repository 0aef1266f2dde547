/*
 * Fixes how timed text segments turn into subtitle cues. Most tests call a single step, such as
 * wrapping, cutting, merging a short tail or lengthening, while those that go through
 * standardCues() run buildCues() with all steps under one set of limits. Expected values follow
 * from these limits: a cue holds two lines of 42 characters and should last at most seven seconds,
 * and a longer segment is cut into pieces that share its time by their characters. Text that holds
 * CJK follows rules of its own for line width, for cuts and for joining pieces.
 */
#include "text/SubtitleCueBuilder.h"

#include "text/RecognitionTextHelpers.h"
#include "support/PrintTo.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

// Many expected strings below are worked out from these limits, so changing one of them means
// working the strings out again.
constexpr int kLineChars = 42;
constexpr int kCueLines = 2;
// Sets how many pieces a long segment asks for: 20 seconds need three, because two would cover
// only 14.
constexpr double kCueSeconds = 7;

QList<SubtitleCue> standardCues(const QList<SubtitleCueBuilder::Segment>& segments, bool sort = false) {
    return SubtitleCueBuilder::buildCues(segments, kLineChars, kCueLines, sort, kCueSeconds);
}

// Repeats the numerals one to ten, so a character shows its own position and a wrong cut is easy
// to see. cjkText(13), for example, ends in 三, and the text after that cut has to begin with 四.
QString cjkText(int characters) {
    const QString digits = u"一二三四五六七八九十"_s;
    QString text;
    for (int i = 0; i < characters; ++i)
        text += digits[i % digits.size()];
    return text;
}

} // namespace

TEST(SubtitleCueBuilder, formatsTimestampsForSrtAndWebVtt) {
    struct Case {
        QString separator;
        double seconds;
        QString text;
    };
    // 59.9996 rounds to 60.000 seconds and has to carry into the minutes, not print as 60 seconds.
    // Half a millisecond rounds up to 001. 3725.25 is one hour, two minutes and 5.25 seconds, and
    // 360000 seconds are 100 hours, so the hour field may grow past two digits. Negative, NaN and
    // infinite times all print as zero.
    const Case cases[] = {
        {u","_s, 59.9996, u"00:01:00,000"_s},
        {u"."_s, 3725.25, u"01:02:05.250"_s},
        {u","_s, -3, u"00:00:00,000"_s},
        {u","_s, 0.0005, u"00:00:00,001"_s},
        {u"."_s, 360000, u"100:00:00.000"_s},
        {u","_s, std::numeric_limits<double>::quiet_NaN(), u"00:00:00,000"_s},
        {u","_s, std::numeric_limits<double>::infinity(), u"00:00:00,000"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(SubtitleCue::formatTimestamp(c.separator, c.seconds), c.text);
    }
}

TEST(SubtitleCueBuilder, detectsCjkScalarsAndCollapsesWhitespace) {
    struct Case {
        QString text;
        bool cjk;
        QString collapsed;
    };
    // Hangul and katakana count as CJK here, but U+20000, an ideograph outside the 16-bit range,
    // does not. The ideographic space U+3000 is whitespace too and collapses to a plain blank.
    const Case cases[] = {
        {u"  a \n\t b  "_s, false, u"a b"_s}, {u""_s, false, u""_s},       {u"한국어"_s, true, u"한국어"_s},
        {u"カタカナ"_s, true, u"カタカナ"_s},   {u"\U00020000"_s, false, u"\U00020000"_s},
        {u"x\u3000中"_s, true, u"x 中"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(SubtitleCueBuilder::containsCJK(c.text), c.cjk);
        // The free helper and the class method have to agree on every case.
        EXPECT_EQ(containsCJKScalars(c.text), c.cjk);
        EXPECT_EQ(SubtitleCueBuilder::collapseWhitespace(c.text), c.collapsed);
    }
    QStringList lines;
    // A text of nothing but whitespace adds no line at all, not an empty one.
    appendTrimmedLine(u" \n "_s, lines);
    appendTrimmedLine(u" kept \n"_s, lines);
    EXPECT_EQ(lines, QStringList{u"kept"_s});
}

TEST(SubtitleCueBuilder, wrapsGreedilyWithThePrefixOnTheFirstLine) {
    struct Case {
        const char* name;
        QString text;
        QString prefix;
        int width;
        QStringList lines;
    };
    const QString words = u"aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kkkk"_s;
    const QString longWord = u"supercalifragilisticexpialidociousxxxxxxxxxxxxxxxx"_s;
    // Eight words with their blanks take 39 characters and a ninth would make 44, so the first
    // line ends after hhhh. Behind the prefix 31 characters remain: six words take 29, seven would
    // take 34. The second line carries no prefix and has the full width again. In the last case
    // the blank text is kept as it is, so the line is the prefix followed by that blank.
    const Case cases[] = {
        {"no prefix", words, u""_s, 42, {u"aaaa bbbb cccc dddd eeee ffff gggg hhhh"_s, u"iiii jjjj kkkk"_s}},
        {"prefix of 11 characters leaves 31", words, u"Speaker 1: "_s, 42,
         {u"Speaker 1: aaaa bbbb cccc dddd eeee ffff"_s, u"gggg hhhh iiii jjjj kkkk"_s}},
        {"a long word stands alone", u"short "_s + longWord + u" end"_s, u""_s, 42, {u"short"_s, longWord, u"end"_s}},
        {"width below 8 counts as 8", u"ab cd ef gh"_s, u""_s, 3, {u"ab cd ef"_s, u"gh"_s}},
        {"CJK breaks between any characters", cjkText(25), u""_s, 21, {cjkText(21), u"二三四五"_s}},
        {"nothing to emit", u" "_s, u"P: "_s, 42, {u"P:  "_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SubtitleCueBuilder::wrapLines(c.text, c.prefix, c.width), c.lines);
    }
}

TEST(SubtitleCueBuilder, balancesTwoLines) {
    // Greedy wrapping would give lines of 39 and 14 characters; balancing moves the break to make
    // them 29 and 24.
    EXPECT_EQ(SubtitleCueBuilder::wrapBalanced(u"aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kkkk"_s, u""_s, 42),
              (QStringList{u"aaaa bbbb cccc dddd eeee ffff"_s, u"gggg hhhh iiii jjjj kkkk"_s}));
    // 25 characters are fewer than 42, and still the text takes two lines: CJK text gets fewer
    // characters to a line than the width says. The odd character goes to the first line.
    const QStringList cjk = SubtitleCueBuilder::wrapBalanced(cjkText(25), u""_s, 42);
    EXPECT_EQ(cjk, (QStringList{cjkText(13), u"四五六七八九十一二三四五"_s}));
    // A text that fits one line is not broken for the sake of balance.
    EXPECT_EQ(SubtitleCueBuilder::wrapBalanced(u"one line"_s, u"S: "_s, 42), QStringList{u"S: one line"_s});
}

TEST(SubtitleCueBuilder, splitsEvenly) {
    EXPECT_EQ(SubtitleCueBuilder::splitWordsEvenly(u"a b c d"_s, 2), (QStringList{u"a b"_s, u"c d"_s}));
    // Asking for more pieces than there are words gives fewer pieces, not empty ones.
    EXPECT_EQ(SubtitleCueBuilder::splitWordsEvenly(u"single"_s, 3), QStringList{u"single"_s});
    // Words stay whole, so the shares are uneven: 10, 10 and 23 characters, the last piece taking
    // what is left.
    EXPECT_EQ(SubtitleCueBuilder::splitWordsEvenly(u"aaaaaaaaaa bbbbbbbbbb cccccccccc dddddddddd e"_s, 3),
              (QStringList{u"aaaaaaaaaa"_s, u"bbbbbbbbbb"_s, u"cccccccccc dddddddddd e"_s}));
    EXPECT_EQ(SubtitleCueBuilder::splitCJKEvenly(u"一二三四五"_s, 2), (QStringList{u"一二三"_s, u"四五"_s}));
    // A joined emoji is one character of the even share.
    EXPECT_EQ(SubtitleCueBuilder::splitCJKEvenly(u"一\U0001F468\u200D\U0001F469二三"_s, 2),
              (QStringList{u"一\U0001F468\u200D\U0001F469"_s, u"二三"_s}));
}

TEST(SubtitleCueBuilder, buildsCuesPerSegmentInOrder) {
    EXPECT_TRUE(standardCues({}).isEmpty());
    const QList<SubtitleCue> cues = standardCues({
        {u" \n  "_s, 0, 1, std::nullopt},
        {u"Hello   there\nfriend"_s, 1, 3, std::nullopt},
        {u"Backwards"_s, 5, 3, std::nullopt},
    });
    // The blank segment makes no cue but still counts in the source index, so the cues carry 1 and
    // 2. A segment that ends before it starts gets its end raised to its start, here from 3 to 5.
    EXPECT_EQ(cues, (QList<SubtitleCue>{{{u"Hello there friend"_s}, 1, 3, 1}, {{u"Backwards"_s}, 5, 5, 2}}));
    // Ten non-blank characters cannot be cut into the three pieces 20 seconds ask for.
    EXPECT_EQ(standardCues({{u"ten chars!!"_s, 0, 20, u""_s}}),
              (QList<SubtitleCue>{{{u"ten chars!!"_s}, 0, 20, 0}}));
}

TEST(SubtitleCueBuilder, cutsLongCjkSegmentsIntoBalancedCues) {
    // 50 characters in 5 seconds would fit one cue of Latin text, as 84 characters and 7 seconds
    // are allowed. The cut comes from the smaller room that CJK text has in a cue.
    const QList<SubtitleCue> cues = standardCues({{cjkText(50), 0, 5, std::nullopt}});
    ASSERT_EQ(cues.size(), 2);
    EXPECT_EQ(cues[0].lines, (QStringList{cjkText(13), u"四五六七八九十一二三四五"_s}));
    EXPECT_EQ(cues[1].lines, (QStringList{u"六七八九十一二三四五六七八"_s, u"九十一二三四五六七八九十"_s}));
    // Time is shared by characters: 25 of 50 characters take 2.5 of the 5 seconds.
    EXPECT_DOUBLE_EQ(cues[0].endTime, 2.5);
    EXPECT_DOUBLE_EQ(cues[1].startTime, 2.5);
    EXPECT_DOUBLE_EQ(cues[1].endTime, 5);
}

TEST(SubtitleCueBuilder, putsThePrefixInFrontOfEveryCueOfTheSegment) {
    QString text;
    for (int i = 0; i < 30; ++i)
        text += u"word%1 "_s.arg(i, 2, 10, QChar(u'0'));
    // Four cues of seven seconds cover 28 seconds, so 30 seconds cannot do with fewer than five.
    const QList<SubtitleCue> cues = standardCues({{text, 0, 30, u"Speaker 1: "_s}});
    ASSERT_GT(cues.size(), 1);
    for (const SubtitleCue& cue : cues) {
        ASSERT_FALSE(cue.lines.isEmpty());
        EXPECT_TRUE(cue.lines.first().startsWith(u"Speaker 1: "_s)) << cue.lines.first().toStdString();
        // The prefix takes up room on the first line of each cue, so the line limit has to hold
        // with the prefix counted in.
        EXPECT_LE(cue.lines.size(), kCueLines);
        // The small allowance absorbs rounding in the divided times.
        EXPECT_LE(cue.endTime - cue.startTime, kCueSeconds + 1e-9);
    }
    EXPECT_DOUBLE_EQ(cues.last().endTime, 30);
}

// A short last piece joins the one before when the two still fit one cue
// of at most seven seconds.
TEST(SubtitleCueBuilder, mergesAShortLastPieceOnlyWhenItFits) {
    const QString a18 = QString(18, QChar(u'a'));
    const QString b18 = QString(18, QChar(u'b'));
    // The text has 18 + 18 + 1 = 37 characters without blanks, so each one takes 14.8 / 37 = 0.4
    // seconds. The second piece then starts at 7.2 and the last at 14.4. Joined they would run
    // from 7.2 to 14.8, which is too long.
    const QList<SubtitleCue> kept = standardCues({{a18 + u' ' + b18 + u" c"_s, 0, 14.8, std::nullopt}});
    ASSERT_EQ(kept.size(), 3) << "the joined cue would span 7.6 seconds";
    EXPECT_NEAR(kept[2].startTime, 14.4, 1e-9);
    EXPECT_EQ(kept[2].lines, QStringList{u"c"_s});

    const QString a30 = QString(30, QChar(u'a'));
    const QString b15 = QString(15, QChar(u'b'));
    // 30 + 15 + 1 = 46 characters again take 0.4 seconds each. The second piece starts at 12.0,
    // and with the tail it lasts 6.4 seconds, so the three pieces become two.
    const QList<SubtitleCue> merged = standardCues({{a30 + u' ' + b15 + u" c"_s, 0, 18.4, std::nullopt}});
    ASSERT_EQ(merged.size(), 2);
    EXPECT_EQ(merged[1].lines, QStringList{b15 + u" c"_s});
    EXPECT_NEAR(merged[1].startTime, 12.0, 1e-9);
    EXPECT_DOUBLE_EQ(merged[1].endTime, 18.4);
}

TEST(SubtitleCueBuilder, sortsMeetingCuesStablyByStart) {
    // Two segments start at 4. A stable sort keeps them in list order, so the source indexes come
    // out as 1, 2, 0. Without sorting the first cue stays the first segment, although it starts
    // last.
    const QList<SubtitleCueBuilder::Segment> segments = {
        {u"local"_s, 6, 7, u"Me: "_s}, {u"remote"_s, 4, 5, u"Others: "_s}, {u"also remote"_s, 4, 4.5, std::nullopt}};
    const QList<SubtitleCue> sorted = standardCues(segments, true);
    ASSERT_EQ(sorted.size(), 3);
    EXPECT_EQ(sorted[0].sourceIndex, 1);
    EXPECT_EQ(sorted[1].sourceIndex, 2);
    EXPECT_EQ(sorted[2].sourceIndex, 0);
    EXPECT_EQ(standardCues(segments, false)[0].sourceIndex, 0);
}

TEST(SubtitleCueBuilder, lengthensShortCuesUpToTheNextLaterStart) {
    const auto cue = [](double start, double end) { return SubtitleCue{{u"x"_s}, start, end, 0}; };
    struct Case {
        const char* name;
        QList<SubtitleCue> cues;
        double minimum;
        QList<double> ends;
    };
    // A cue is lengthened towards start plus minimum, but no further than the nearest later start.
    // In the second case the neighbour with the same start is no limit, so both cues run to 1.6.
    // In the fourth the next start, 0.1, lies before the cue's own end, which stays at 0.3. In the
    // last the following cue starts earlier, so it does not limit the first, which gets 5 + 1 = 6.
    const Case cases[] = {
        {"cut at the next start", {cue(0, 0.3), cue(0.5, 2)}, 1, {0.5, 2}},
        {"same start passed over", {cue(1, 1.2), cue(1, 1.1), cue(1.6, 3)}, 1, {1.6, 1.6, 3}},
        {"last cue gets the whole minimum", {cue(2, 2.1)}, 1, {3}},
        {"never shortened", {cue(0, 0.3), cue(0.1, 0.2)}, 1, {0.3, 1.1}},
        {"long enough already", {cue(0, 5), cue(1, 2)}, 1, {5, 2}},
        {"switched off", {cue(0, 0.1)}, 0, {0.1}},
        {"earlier start later in the list", {cue(5, 5.1), cue(1, 4)}, 1, {6, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<SubtitleCue> lengthened = SubtitleCueBuilder::enforceMinimumDuration(c.cues, c.minimum);
        ASSERT_EQ(lengthened.size(), c.cues.size());
        for (qsizetype i = 0; i < lengthened.size(); ++i) {
            EXPECT_DOUBLE_EQ(lengthened[i].endTime, c.ends[i]);
            // Lengthening moves ends only; a changed start would put the text out of step with the
            // speech.
            EXPECT_EQ(lengthened[i].startTime, c.cues[i].startTime);
        }
    }
}

namespace {

// The words of scripts written with blanks (Latin, Cyrillic, Hangul, digits)
// in a text, in order.
QStringList blankSeparatedWords(const QString& text) {
    // Kept static so that the pattern is compiled once and not on each call.
    static const QRegularExpression word(u"[A-Za-z0-9\\x{00C0}-\\x{024F}\\x{0400}-\\x{04FF}\\x{AC00}-\\x{D7AF}]+"_s);
    QStringList words;
    for (QRegularExpressionMatchIterator it = word.globalMatch(text); it.hasNext();)
        words.append(it.next().captured());
    return words;
}

// Takes its own copy, because remove() edits the string in place.
QString withoutWhitespace(QString text) {
    static const QRegularExpression whitespace(u"\\s+"_s);
    return text.remove(whitespace);
}

} // namespace

// In a text that holds CJK, cues and lines may break between ideographs or
// kana, but never inside a word of a script written with blanks; no
// character is lost or moved.
TEST(SubtitleCueBuilder, breaksMixedScriptTextOnlyBetweenWords) {
    struct Case {
        const char* name;
        QString sentence;
        double seconds;
    };
    const Case cases[] = {
        {"Chinese with English", u"我们在这个region里面测试了performance和latency，结果显示the quick brown fox大多数情况下都正确。"_s, 9},
        {"Japanese with English", u"今日はmachine learningの勉強会でtransformerとattentionについて話しました。"_s, 8},
        {"Chinese with Hangul", u"한국어 문장과 中文句子混合在一起，다시 한번 확인합니다 以及更多的内容。"_s, 8},
        {"Chinese with Cyrillic and numbers", u"价格是12345元，Привет мир就是你好世界，再见2026年的朋友们。"_s, 8},
        {"a word longer than a line", u"这是supercalifragilisticexpialidocious的例子，非常非常长的单词。"_s, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString text;
        // Four repeats with four times the seconds make the text long enough for several cues
        // while the pace stays the same.
        for (int i = 0; i < 4; ++i)
            text += c.sentence;
        const QStringList wordsIn = blankSeparatedWords(text);
        const QList<SubtitleCue> cues = standardCues({{text, 0, c.seconds * 4, std::nullopt}});
        ASSERT_GT(cues.size(), 2);
        QString joined;
        QStringList wordsOut;
        for (const SubtitleCue& cue : cues) {
            for (const QString& line : cue.lines) {
                joined += line;
                // Words are collected line by line and not from the joined text. A word cut at a
                // line end gives two entries here and so differs from the input, which joining
                // would hide.
                wordsOut += blankSeparatedWords(line);
            }
        }
        EXPECT_EQ(wordsOut, wordsIn);
        // Blanks at a break are dropped and the lines are joined without one, so both sides are
        // compared with whitespace removed.
        EXPECT_EQ(withoutWhitespace(joined), withoutWhitespace(text));
    }
}

TEST(SubtitleCueBuilder, cutsAndWrapsCjkTextAroundWholeWords) {
    // Six ideographs leave two places in a line of eight, too few for the word, which moves down
    // whole. With the two ideographs behind it the second line is exactly full.
    EXPECT_EQ(SubtitleCueBuilder::wrapLines(u"中文中文中文region中文"_s, QString(), 8),
              (QStringList{u"中文中文中文"_s, u"region中文"_s}));
    // The cut goes to the side of the word nearer the even share.
    EXPECT_EQ(SubtitleCueBuilder::splitCJKEvenly(u"一二三四region五六"_s, 2),
              (QStringList{u"一二三四"_s, u"region五六"_s}));
    // Half of ten characters is five, which falls between two ideographs, so the cut stays there
    // and the word is not touched.
    EXPECT_EQ(SubtitleCueBuilder::splitCJKEvenly(u"一二三四五六七re八"_s, 2),
              (QStringList{u"一二三四五"_s, u"六七re八"_s}));
    // Shares that a long word has passed get no cut of their own.
    EXPECT_EQ(SubtitleCueBuilder::splitCJKEvenly(u"abcdefghijklmnopqrst一二三四五六七八九十"_s, 5),
              (QStringList{u"abcdefghijklmnopqrst"_s, u"一二三四"_s, u"五六七八九十"_s}));
    // Eight characters in four shares ask for cuts at 2, 4 and 6. The last two fall inside the
    // word and add no piece, so two pieces come back.
    EXPECT_EQ(SubtitleCueBuilder::splitCJKEvenly(u"只有region"_s, 4), (QStringList{u"只有"_s, u"region"_s}));
}

// Pieces of a text that holds CJK join without a blank only where an
// ideograph or kana meets the seam.
TEST(SubtitleCueBuilder, mergesAShortTailWithABlankBetweenTwoWords) {
    struct Case {
        QString previous;
        QString last;
        QString joined;
    };
    // Hangul counts as CJK for detection but is written with blanks, so its pieces join with one.
    const Case cases[] = {
        {u"中文 region"_s, u"is fine"_s, u"中文 region is fine"_s},
        {u"中文"_s, u"测试"_s, u"中文测试"_s},
        {u"中文 region"_s, u"测试"_s, u"中文 region测试"_s},
        {u"한국어 문장"_s, u"입니다"_s, u"한국어 문장 입니다"_s},
        {u"テスト"_s, u"です"_s, u"テストです"_s},
        {u"plain"_s, u"words"_s, u"plain words"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.joined.toStdString());
        // The tail lasts 0.3 seconds and the whole 2.3, well within the limits, so each case
        // merges and only the seam differs. The joined piece runs from the first start to the last
        // end.
        const QList<SubtitleCueBuilder::TimedPiece> merged = SubtitleCueBuilder::mergeShortTail(
            {{c.previous, 0, 2}, {c.last, 2, 2.3}}, QString(), kLineChars, kCueLines, kCueSeconds);
        EXPECT_EQ(merged, (QList<SubtitleCueBuilder::TimedPiece>{{c.joined, 0, 2.3}}));
    }
}
