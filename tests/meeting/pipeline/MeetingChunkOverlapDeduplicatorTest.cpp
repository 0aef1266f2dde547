/*
 * Checks how the repeated beginning of a meeting chunk is cut off when it matches the end of the
 * text before it. The first test runs deduplicate as a whole; the others take the pieces
 * separately: units cuts folded text into words or characters that remember their place in the
 * source, usesCharacterUnits picks between the two, and isSignificantOverlap judges whether a
 * match is long enough to remove. updatedTail joins a finished chunk to the running tail and
 * shortens it, which gives the next comparison its left side.
 */
#include "meeting/pipeline/MeetingChunkOverlapDeduplicator.h"

#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace Dedup = MeetingChunkOverlapDeduplicator;

// The result is either what follows the match, without leading spaces, or the text exactly as it
// was passed in, outer spaces included. Trimming before a match is known would break the rows that
// expect the spaces back.
TEST(MeetingChunkOverlapDeduplicator, removesOnlyASignificantRepeatedBeginning) {
    struct Case {
        const char* name;
        QString tail;
        QString text;
        QString expected;
    };
    // In the last row the match is "numbers are fine 好". Counted as words it has four words and 15
    // characters, which is too short to remove; counted as characters it has 15 units, more than
    // the ten that are needed, so it goes.
    const Case cases[] = {
        {"six repeated words go with the comma after the last",
         u"we should ship the new build on Friday"_s, u"Ship the new build on Friday, and then start testing"_s,
         u"and then start testing"_s},
        {"five repeated words",
         u"so first let us review the quarterly numbers now"_s, u"review the quarterly numbers now please"_s,
         u"please"_s},
        {"three words are never enough", u"we meet on Friday then"_s, u"on Friday then we go"_s,
         u"on Friday then we go"_s},
        {"four short words of 15 characters or fewer stay", u"and it is so on"_s, u"it is so on the list"_s,
         u"it is so on the list"_s},
        {"an 11-character overlap is removed", u"我们今天讨论一下这个项目的进度"_s,
         u"讨论一下这个项目的进度然后安排工作"_s, u"然后安排工作"_s},
        {"a 9-character overlap stays", u"我们今天讨论一下这个项目的"_s,
         u"讨论一下这个项目的然后安排工作"_s, u"讨论一下这个项目的然后安排工作"_s},
        {"case, accents, width and punctuation do not prevent a match",
         u"we will meet at the CAFÉ near the station"_s, u"Cafe, near the ＳＴＡＴＩＯＮ! Bring the slides"_s,
         u"Bring the slides"_s},
        {"a text of one unit is returned unchanged", u"the end of the meeting"_s, u"  meeting  "_s,
         u"  meeting  "_s},
        {"no match returns the text untrimmed", u"we should ship the new build"_s, u"  something else entirely "_s,
         u"  something else entirely "_s},
        {"an empty tail returns the text", u""_s, u" hello there "_s, u" hello there "_s},
        {"a text that only repeats the tail stays whole", u"so let us review the quarterly numbers now"_s,
         u"review the quarterly numbers now"_s, u"review the quarterly numbers now"_s},
        {"one CJK character makes the comparison character by character",
         u"the quarterly numbers are fine 好"_s, u"numbers are fine 好 then we stop"_s, u"then we stop"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Dedup::deduplicate(c.tail, c.text), c.expected);
    }
}

TEST(MeetingChunkOverlapDeduplicator, cutsUnitsFromFoldedLettersAndNumbers) {
    const QList<Dedup::Unit> words = Dedup::units(u"  Friday, — 3rd  Café"_s, false);
    ASSERT_EQ(words.size(), 3);
    // Offsets refer to the source and the end is exclusive. Friday fills 2 to 7 and the comma at 8
    // belongs to the word, which gives the end 9; cutting there takes the comma away too. The dash
    // at 10 stands alone, has no letter or number and makes no unit.
    EXPECT_EQ(words[0], (Dedup::Unit{u"friday"_s, 2, 9}));
    EXPECT_EQ(words[1], (Dedup::Unit{u"3rd"_s, 12, 15}));
    EXPECT_EQ(words[2], (Dedup::Unit{u"cafe"_s, 17, 21}));

    // A character made of a base and its accent is one unit.
    const QList<Dedup::Unit> characters = Dedup::units(u"好，e\u0301!"_s, true);
    ASSERT_EQ(characters.size(), 2);
    // Character units leave punctuation out of their range, unlike word units: 好 ends at 1, before
    // the comma.
    EXPECT_EQ(characters[0], (Dedup::Unit{u"好"_s, 0, 1}));
    EXPECT_EQ(characters[1], (Dedup::Unit{u"e"_s, 2, 4}));
}

TEST(MeetingChunkOverlapDeduplicator, choosesCharacterUnitsForScriptsWithoutSpaces) {
    struct Case {
        QString text;
        bool characters;
    };
    // 𠀀 lies outside the basic plane and takes two UTF-16 units, so a check that looks at single
    // QChars would miss it. Accented Latin, digits and Cyrillic stay with words.
    const Case cases[] = {
        {u"plain English words"_s, false}, {u"déjà vu, 123"_s, false}, {u"สวัสดี"_s, true},
        {u"မင်္ဂလာပါ"_s, true},             {u"안녕하세요"_s, true},        {u"ᄀ"_s, true},
        {u"ㄱ"_s, true},                    {u"ひらがな"_s, true},          {u"カタカナ"_s, true},
        {u"一"_s, true},                    {u"㐀"_s, true},                {u"𠀀"_s, true},
        {u"សួស្តី"_s, true},                 {u"Привет"_s, false},           {u""_s, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(Dedup::usesCharacterUnits(c.text), c.characters);
    }
}

TEST(MeetingChunkOverlapDeduplicator, judgesOverlapsByUnitAndCharacterCounts) {
    EXPECT_TRUE(Dedup::isSignificantOverlap(Dedup::units(u"ship the new build on friday"_s, false), false));
    EXPECT_FALSE(Dedup::isSignificantOverlap(Dedup::units(u"it is so on"_s, false), false));
    // Four words of 16 characters are enough; three long words are not.
    EXPECT_TRUE(Dedup::isSignificantOverlap(Dedup::units(u"abcd efgh ijkl mnop"_s, false), false));
    EXPECT_FALSE(Dedup::isSignificantOverlap(Dedup::units(u"extraordinary circumstances everywhere"_s, false), false));
    // Ten characters are just enough and nine are not.
    EXPECT_TRUE(Dedup::isSignificantOverlap(Dedup::units(u"一二三四五六七八九十"_s, true), true));
    EXPECT_FALSE(Dedup::isSignificantOverlap(Dedup::units(u"一二三四五六七八九"_s, true), true));
}

TEST(MeetingChunkOverlapDeduplicator, keepsTheLastFortyWordsOrHundredSixtyCharacters) {
    QStringList first;
    for (int i = 1; i <= 20; ++i)
        first << u"w%1"_s.arg(i);
    QStringList second;
    for (int i = 21; i <= 45; ++i)
        second << u"w%1"_s.arg(i);
    // The 45 words are five over the limit, so w1 to w5 drop off the front. The newline at the end
    // must not survive.
    const QString tail = Dedup::updatedTail(first.join(u' '), second.join(u' ') + u"\n"_s);
    EXPECT_TRUE(tail.startsWith(u"w6 w7"_s)) << tail.toStdString();
    EXPECT_TRUE(tail.endsWith(u"w45"_s)) << tail.toStdString();
    EXPECT_EQ(Dedup::units(tail, false).size(), 40);

    const QString cjk = QString(150, QChar(u'好'));
    // 150 and 4 characters stay below 160, so nothing is cut; the joining space is not counted.
    EXPECT_EQ(Dedup::updatedTail(cjk, u"我们开会"_s), cjk + u" 我们开会"_s);
    // 150 and 12 characters make 162, so the two oldest go and 148 of the first text remain.
    const QString cut = Dedup::updatedTail(cjk, u"一二三四五六七八九十十一"_s);
    EXPECT_EQ(Dedup::units(cut, true).size(), 160);
    EXPECT_TRUE(cut.endsWith(u"好 一二三四五六七八九十十一"_s)) << cut.toStdString();

    // An empty addition leaves the tail untouched, even its last space, while an empty tail takes
    // the new text trimmed and without a joining space.
    EXPECT_EQ(Dedup::updatedTail(u"kept as it is "_s, u""_s), u"kept as it is "_s);
    EXPECT_EQ(Dedup::updatedTail(u""_s, u"  first words "_s), u"first words"_s);
}
