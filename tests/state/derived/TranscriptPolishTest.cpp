/*
 * Covers the polishing of a transcript by a language model, from request to verdict. The input's
 * length sets a token limit, and that limit sets the timeout; the prompt wraps the transcript in
 * an instruction. The answer is then sanitized and judged against the input: judgePolishedAnswer
 * returns the cleaned text or nothing, and its log lines tell why the raw transcript is kept.
 */
#include "state/derived/TranscriptPolish.h"

#include "core/Redaction.h"
#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// One user-perceived character of two code units.
const QString kAccentedE = u"e\u0301"_s;

} // namespace

// The limit is 1.3 tokens per character, rounded down and held between 32 and 1024; the timeout is
// 100 ms per token but at least 15 s. So 100 characters give 130 tokens, whose 13 s are raised to
// 15 s, while 787 give 1023.1, cut to 1023, and 102.3 s. From 1000 characters on, both values stay
// at their upper bound.
TEST(TranscriptPolish, tokenLimitAndTimeoutFollowTheInputsLength) {
    struct Case {
        QString input;
        int tokenLimit;
        std::chrono::milliseconds timeout;
    };
    const Case cases[] = {
        {QString(), 32, 15s},
        {QString(10, u'a'), 32, 15s},
        {QString(100, u'a'), 130, 15s},
        {QString(200, u'a'), 260, 26s},
        {QString(787, u'a'), 1023, 102'300ms},
        {QString(1000, u'a'), 1024, 102'400ms},
        {QString(100'000, u'a'), 1024, 102'400ms},
        // Characters, not code units.
        {kAccentedE.repeated(200), 260, 26s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input.size());
        // The timeout is computed from the limit just returned, not from the text, so the upper
        // bound on tokens bounds the wait as well.
        const int limit = polishTokenLimit(c.input);
        EXPECT_EQ(limit, c.tokenLimit);
        EXPECT_EQ(polishTimeout(limit), c.timeout);
    }
}

// Everything from the earliest end marker on is dropped, so an answer that opens with a marker
// becomes empty. One prefix and one outer pair of quotes come off after that; inner quotes stay,
// and so do quotes that do not enclose the whole text. Unlike a title, the text keeps its closing
// punctuation.
TEST(TranscriptPolish, sanitizesTheModelsAnswer) {
    struct Case {
        QString answer;
        QString text;
    };
    const Case cases[] = {
        {u"We met at noon.<end_of_turn>\n<start_of_turn>user\nmore"_s, u"We met at noon."_s},
        {u"Polished: We met."_s, u"We met."_s},
        {u"  output:\n \u201CWe met.\u201D  "_s, u"We met."_s},
        // One prefix only.
        {u"Output: Polished: We met."_s, u"Polished: We met."_s},
        {u"We met.<|im_end|><|im_start|>assistant"_s, u"We met."_s},
        {u"We met. <eos>x<|eot_id|>"_s, u"We met."_s},
        {u"We met.<turn|>"_s, u"We met."_s},
        {u"<end_of_turn>We met."_s, u""_s},
        {u"\"We said \"hi\"\""_s, u"We said \"hi\""_s},
        {u"\"We met.\" Then we left."_s, u"\"We met.\" Then we left."_s},
        {u"\u300C\u6211\u4EEC\u5F00\u4F1A\u4E86\u3002\u300D"_s, u"\u6211\u4EEC\u5F00\u4F1A\u4E86\u3002"_s},
        {u"We met."_s, u"We met."_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer.toStdString());
        EXPECT_EQ(sanitizePolishedText(c.answer), c.text);
    }
}

// At least a fifth and less than two and a half times the input's length,
// in characters, and never an answer the token limit cut off: its text
// would lose the rest of the transcript.
TEST(TranscriptPolish, trustsOnlyACompleteAnswerOfAPlausibleLength) {
    struct Case {
        const char* name;
        QString input;
        QString answer;
        bool hitTokenLimit;
        std::optional<QString> verdictLine;
    };
    const QString hundred(100, u'a');
    const QString thousand(1000, u'a');
    // Lengths of 20 and 249 against 100 are the last accepted values at either end; 19 and 250 are
    // refused. The row with blank text and the token limit hit shows that emptiness is reported
    // before the cut. The two rows of 790 characters differ in the flag alone, so a plausible
    // ratio of 0.79 does not rescue a cut answer.
    const Case cases[] = {
        {"a fifth", hundred, QString(20, u'b'), false, std::nullopt},
        {"under a fifth", hundred, QString(19, u'b'), false, u"[TranscriptPolish] fallback-to-raw: ratio=0.19"_s},
        {"under two and a half", hundred, QString(249, u'b'), false, std::nullopt},
        {"two and a half", hundred, QString(250, u'b'), false, u"[TranscriptPolish] fallback-to-raw: ratio=2.50"_s},
        {"a fifth in characters", kAccentedE.repeated(100), kAccentedE.repeated(20), false, std::nullopt},
        {"under a fifth in characters", kAccentedE.repeated(100), kAccentedE.repeated(19), false,
         u"[TranscriptPolish] fallback-to-raw: ratio=0.19"_s},
        {"only markers", hundred, u"<end_of_turn>"_s, false,
         u"[TranscriptPolish] fallback-to-raw: empty after sanitize"_s},
        {"empty", hundred, u"  \n"_s, true, u"[TranscriptPolish] fallback-to-raw: empty after sanitize"_s},
        {"cut at the limit", thousand, QString(790, u'b'), true,
         u"[TranscriptPolish] fallback-to-raw: token limit reached"_s},
        {"as long but complete", thousand, QString(790, u'b'), false, std::nullopt},
        {"cut, otherwise plausible", hundred, QString(100, u'b'), true,
         u"[TranscriptPolish] fallback-to-raw: token limit reached"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PolishVerdict verdict = judgePolishedAnswer(c.input, c.answer, c.hitTokenLimit);
        // Input, output, sanitized and verdict: four lines whatever the outcome, so the verdict
        // can be read at index 3.
        ASSERT_EQ(verdict.logLines.size(), 4);
        if (c.verdictLine) {
            EXPECT_EQ(verdict.polished, std::nullopt);
            EXPECT_EQ(verdict.logLines.at(3), *c.verdictLine);
        } else {
            // What is accepted is the sanitized text, never the raw answer with its markers or
            // prefix.
            EXPECT_EQ(verdict.polished, sanitizePolishedText(c.answer));
            EXPECT_EQ(verdict.logLines.at(3), u"[TranscriptPolish] accepted"_s);
        }
    }
}

TEST(TranscriptPolish, logsLengthsAndHashesButNoText) {
    const QString input = u"um so the secret merger is on uh friday"_s;
    const QString answer = u"Polished: So the secret merger is on Friday.<end_of_turn>"_s;
    const PolishVerdict verdict = judgePolishedAnswer(input, answer, false);
    ASSERT_EQ(verdict.polished, u"So the secret merger is on Friday."_s);
    // The output length counts the answer as received: 10 for the prefix, 34 for the sentence and
    // 13 for the marker make 57. Sanitizing leaves the 34.
    EXPECT_EQ(verdict.logLines,
              (QStringList{u"[TranscriptPolish] input (39 chars)"_s,
                           u"[TranscriptPolish] output (57 chars, hash=%1)"_s.arg(shortHash(answer)),
                           u"[TranscriptPolish] sanitized (34 chars)"_s, u"[TranscriptPolish] accepted"_s}));
    // The search is case-sensitive; input and answer both hold the word in lower case, so a copy
    // of either would be caught.
    for (const QString& line : verdict.logLines)
        EXPECT_FALSE(line.contains(u"secret"_s)) << line.toStdString();
    // The failure line repeats the message it is given word for word, so that message must not
    // contain transcript text.
    EXPECT_EQ(polishCompletionFailedLine(u"The model timed out."_s),
              u"[TranscriptPolish] LLM failed: The model timed out."_s);
}

TEST(TranscriptPolish, promptIsTheInstructionAndTheTranscript) {
    const QStringList lines = polishInstruction().split(u'\n');
    // As the eleventh piece is empty, the instruction ends in a line break and the transcript
    // begins on the line below the opening quotes.
    ASSERT_EQ(lines.size(), 11);
    EXPECT_EQ(lines.at(0), u"Clean up this voice transcript. Rules:"_s);
    EXPECT_EQ(lines.at(3), u"- Remove filler words (\u55EF, \u554A, \u90A3\u4E2A, um, uh, you know, like) that don't "
                           u"carry meaning."_s);
    EXPECT_TRUE(lines.at(7).isEmpty());
    EXPECT_EQ(lines.at(8), u"Transcript:"_s);
    EXPECT_EQ(lines.at(9), u"\"\"\""_s);
    EXPECT_TRUE(lines.at(10).isEmpty());
    // The closing quotes end the prompt; unlike the title prompt, no cue follows them.
    EXPECT_EQ(polishPrompt(u"We met."_s), polishInstruction() + u"We met.\n\"\"\""_s);
}
