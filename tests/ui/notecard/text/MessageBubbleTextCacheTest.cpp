/*
 * Checks the cached answers a message bubble asks of its texts: whether a text is long, and what a
 * meeting transcript or a voice-over translation says in plain lines. The counters from
 * computations() tell a reused answer from one worked out again. The caching tests keep one cache
 * for their whole run, so the counts add up and the order of the calls is part of the check.
 */
#include "ui/notecard/MessageBubbleTextCache.h"

#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// `lines` lines of letters making `characters` characters, line feeds
// included.
QString textOfLinesAndCharacters(int lines, int characters) {
    // The line feeds between the lines take lines - 1 of the characters: 1000 characters on 25
    // lines leave 976 letters.
    const int letters = characters - (lines - 1);
    QStringList parts;
    // The remainder goes to the first lines, one letter each: 976 letters on 25 lines give one
    // line of 40 and 24 lines of 39.
    for (int i = 0; i < lines; ++i)
        parts.append(QString(letters / lines + (i < letters % lines ? 1 : 0), u'a'));
    return parts.join(u'\n');
}

QString repeated(const QString& piece, int times) {
    QString text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

} // namespace

TEST(MessageBubbleTextCache, longTextIsOverTwentyFiveLinesOrAThousandCharacters) {
    // A family of four code points joined by zero-width joiners: one character.
    const QString family = u"\U0001F469\u200D\U0001F469\u200D\U0001F467"_s;
    // A text that exactly meets both limits is still short. The 26-line text has just 100
    // characters and the 1001-character one just 25 lines, so each goes over a single limit.
    struct Case {
        const char* name;
        QString text;
        bool expected;
    };
    const Case cases[] = {
        {"25 lines, 1000 characters", textOfLinesAndCharacters(25, 1000), false},
        {"26 lines", textOfLinesAndCharacters(26, 100), true},
        {"1001 characters", textOfLinesAndCharacters(25, 1001), true},
        {"25 lines and a final line feed", textOfLinesAndCharacters(25, 100) + u'\n', true},
        {"1000 emoji of several code points", repeated(family, 1000), false},
        {"1001 emoji of several code points", repeated(family, 1001), true},
        {"empty", QString(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new cache for each case, so no answer can be left over from the case before.
        MessageBubbleTextCache cache;
        EXPECT_EQ(cache.isLongText(c.text), c.expected);
    }
}

TEST(MessageBubbleTextCache, eachEntryComputesOncePerRunOfEqualTexts) {
    const QString shortText = u"short"_s;
    const QString longText = textOfLinesAndCharacters(30, 100);
    MessageBubbleTextCache cache;

    EXPECT_FALSE(cache.isLongText(shortText));
    EXPECT_FALSE(cache.isLongText(shortText));
    EXPECT_EQ(cache.computations().longText, 1);
    // Only the last text is kept, so alternating computes every time.
    EXPECT_TRUE(cache.isLongText(longText));
    EXPECT_FALSE(cache.isLongText(shortText));
    EXPECT_TRUE(cache.isLongText(longText));
    // One computation for the first short text, then one for each of the three changes of text.
    EXPECT_EQ(cache.computations().longText, 4);

    const QString meeting = u"[00:00:01.000 --> 00:00:02.000] Anna: hello\n(silence)"_s;
    EXPECT_EQ(cache.meetingText(meeting), u"hello"_s);
    EXPECT_EQ(cache.meetingText(meeting), u"hello"_s);
    EXPECT_EQ(cache.computations().meetingText, 1);
    EXPECT_EQ(cache.meetingText(u"[00:00:03.000 --> 00:00:04.000] bye"_s), u"bye"_s);
    EXPECT_EQ(cache.meetingText(meeting), u"hello"_s);
    // Two changes of text since the count of 1: to the other line and back to the first.
    EXPECT_EQ(cache.computations().meetingText, 3);

    // The entries are independent: none of the above touched the third.
    const MessageBubbleTextCache::Computations expected{4, 3, 0};
    EXPECT_EQ(cache.computations(), expected);
}

TEST(MessageBubbleTextCache, voiceOverTranslationIsItsParagraphsOnePerLine) {
    MessageBubbleTextCache cache;
    const QString stored = uR"(["Erster Absatz.", " ", "Zweiter Absatz."])"_s;
    EXPECT_EQ(cache.voiceOverTranslationText(stored), u"Erster Absatz.\nZweiter Absatz."_s);
    EXPECT_EQ(cache.voiceOverTranslationText(stored), u"Erster Absatz.\nZweiter Absatz."_s);
    EXPECT_EQ(cache.computations().voiceOverTranslation, 1);
    // Text that is no JSON array is split at its line feeds, and the run of four leaves no empty
    // line behind.
    EXPECT_EQ(cache.voiceOverTranslationText(u"Un.\n\n\n\nDeux."_s), u"Un.\nDeux."_s);
    EXPECT_EQ(cache.computations().voiceOverTranslation, 2);
}
