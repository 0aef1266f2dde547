/*
 * Pins down how a model's answer becomes a note title and what the model is asked.
 * sanitizeGeneratedTitle reduces the answer to one bare line; judgeGeneratedTitle applies the
 * length limits to that result and returns either a title or a rejection, with log lines for both.
 * The remaining tests fix the prompt, built from an instruction and a transcript excerpt, and the
 * size of that excerpt.
 */
#include "state/derived/GeneratedTitle.h"

#include "core/Redaction.h"
#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// One user-perceived character of three code units: "e" and two combining marks.
const QString kStackedE = u"e\u0301\u0323"_s;

} // namespace

// The rows depend on the order of the steps: reasoning goes first, then the first line with text
// is taken, then one prefix, the outer quotes and the closing punctuation come off. For the first
// row that gives the quoted phrase, the phrase with its full stop, and at last "Weekly budget
// review". Reasoning that is never closed swallows the rest, leaving an empty title. A lone
// quotation mark stays, because two are needed for removal.
TEST(GeneratedTitle, sanitizesTheModelsAnswer) {
    struct Case {
        QString answer;
        QString title;
    };
    const Case cases[] = {
        {u"Title: \u201CWeekly budget review.\u201D"_s, u"Weekly budget review"_s},
        {u"  Weekly budget review\n"_s, u"Weekly budget review"_s},
        {u"Weekly budget review\nA second line"_s, u"Weekly budget review"_s},
        // A line feed in a carriage-return pair ends the line too: the title
        // is one line.
        {u"Weekly budget\r\nreview"_s, u"Weekly budget"_s},
        {u"\n\nTitle: Plan\n"_s, u"Plan"_s},
        {u"<think>Which language?</think>\n\"Plan\""_s, u"Plan"_s},
        {u"<think>never closed, Plan"_s, u""_s},
        {u"\u6807\u9898\uFF1A\u4F1A\u8BAE\u7EAA\u8981\u3002"_s, u"\u4F1A\u8BAE\u7EAA\u8981"_s},
        {u"\u6807\u9898:\u300C\u4F1A\u8BAE\u300D"_s, u"\u4F1A\u8BAE"_s},
        {u"TITLE:Plan"_s, u"Plan"_s},
        // One prefix only, the first of the table that matches.
        {u"Title: title: Plan"_s, u"title: Plan"_s},
        // A combining mark on the colon makes it another character.
        {u"Title:\u0301 Plan"_s, u"Title:\u0301 Plan"_s},
        {u"Plan?!.\uFF01\uFF1F\u3002"_s, u"Plan"_s},
        {u"Plan \u2026"_s, u"Plan \u2026"_s},
        // Any two quotation characters, not only a pair, are removed.
        {u"'Plan\u201D"_s, u"Plan"_s},
        {u"\u300EPlan\u300F"_s, u"Plan"_s},
        {u"\"Plan\" and more"_s, u"\"Plan\" and more"_s},
        // The quotes come off before the closing punctuation: a full stop
        // outside them leaves them on.
        {u"\"Plan\"."_s, u"\"Plan\""_s},
        {u"\""_s, u"\""_s},
        {u"\"\""_s, u""_s},
        {u"\u201C  Plan  \u201D"_s, u"Plan"_s},
        {u"Caf"_s + kStackedE + u"."_s, u"Caf"_s + kStackedE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer.toStdString());
        EXPECT_EQ(sanitizeGeneratedTitle(c.answer), c.title);
    }
}

// The longest title is counted in user-perceived characters, not code units.
TEST(GeneratedTitle, acceptsTitlesUpToEightyCharactersAndRejectsTheRest) {
    struct Case {
        const char* name;
        QString answer;
        std::optional<QString> title;
        std::optional<QString> rejection;
    };
    const QString eighty(80, u'a');
    // 80 characters but 240 code units, so a limit that counted code units would refuse this
    // title.
    const QString stackedEighty = kStackedE.repeated(80);
    const Case cases[] = {
        {"80 letters", eighty, eighty, std::nullopt},
        {"81 letters", eighty + u'a', std::nullopt, u"[AutoTitle] rejected: empty=false, len=81"_s},
        {"80 stacked letters", stackedEighty, stackedEighty, std::nullopt},
        {"81 stacked letters", stackedEighty + kStackedE, std::nullopt, u"[AutoTitle] rejected: empty=false, len=81"_s},
        {"80 after the quotes", u"Title: \""_s + eighty + u".\""_s, eighty, std::nullopt},
        {"unclosed reasoning", u"<think>hmm"_s, std::nullopt, u"[AutoTitle] rejected: empty=true, len=0"_s},
        {"only punctuation", u"?!"_s, std::nullopt, u"[AutoTitle] rejected: empty=true, len=0"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GeneratedTitleVerdict verdict = judgeGeneratedTitle(c.answer);
        EXPECT_EQ(verdict.title, c.title);
        // The raw and sanitized lines are written for accepted and rejected answers alike; a
        // rejection adds a third. The check is fatal because index 2 is read next.
        ASSERT_EQ(verdict.logLines.size(), c.rejection ? 3 : 2);
        if (c.rejection) {
            EXPECT_EQ(verdict.logLines.at(2), *c.rejection);
        }
    }
}

TEST(GeneratedTitle, logsLengthsAndHashesButNoText) {
    const QString answer = u"Title: \u201CSecret merger plans.\u201D\nmore"_s;
    const GeneratedTitleVerdict verdict = judgeGeneratedTitle(answer);
    ASSERT_EQ(verdict.title, u"Secret merger plans"_s);
    // The raw count covers the whole answer: 7 for the prefix, 22 for the quoted phrase, 1 for the
    // line break and 4 for "more" make 34. The title has 19, its full stop being gone. Each hash
    // is taken over the same text as the length beside it.
    EXPECT_EQ(verdict.logLines,
              (QStringList{u"[AutoTitle] raw output (34 chars, hash=%1)"_s.arg(shortHash(answer)),
                           u"[AutoTitle] sanitized (19 chars, hash=%1)"_s.arg(shortHash(u"Secret merger plans"_s))}));
    // The word occurs in both the answer and the title, so a leak of either one's beginning would
    // be found.
    for (const QString& line : verdict.logLines)
        EXPECT_FALSE(line.contains(u"Secret"_s)) << line.toStdString();
}

TEST(GeneratedTitle, promptIsTheInstructionTheExcerptAndTheTitleCue) {
    const QStringList lines = titleInstruction().split(u'\n');
    // split keeps empty pieces, so the empty twelfth one means that the instruction ends in a line
    // break. The excerpt therefore starts on its own line below the opening quotes.
    ASSERT_EQ(lines.size(), 12);
    EXPECT_EQ(lines.at(0), u"You are a title generator. Work through the following steps silently, then output only "
                           u"the result."_s);
    EXPECT_TRUE(lines.at(1).isEmpty());
    EXPECT_EQ(lines.at(3), u"Step 2: Write a concise 5\u201310 word title in that same language."_s);
    EXPECT_TRUE(lines.at(4).isEmpty());
    EXPECT_TRUE(lines.at(8).isEmpty());
    EXPECT_EQ(lines.at(9), u"Transcript:"_s);
    EXPECT_EQ(lines.at(10), u"\"\"\""_s);
    EXPECT_TRUE(lines.at(11).isEmpty());

    // The excerpt is closed by its own row of quotes, and the prompt ends right after the cue,
    // with no space or line break. An answer that repeats the cue is covered by the prefix step of
    // the sanitizer.
    EXPECT_EQ(titlePrompt(u"We met."_s), titleInstruction() + u"We met.\n\"\"\"\n\nTitle:"_s);
}

TEST(GeneratedTitle, excerptIsTheFirst1200Characters) {
    // 1300 characters make 3900 code units. The cut must fall after 1200 characters, or 3600
    // units, without splitting a letter from its marks.
    const QString longText = kStackedE.repeated(1300);
    EXPECT_EQ(titleExcerpt(longText), kStackedE.repeated(1200));
    EXPECT_EQ(titleExcerpt(u"Short note"_s), u"Short note"_s);
}
