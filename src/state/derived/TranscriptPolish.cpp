/*
 * Prepares a transcript for rewriting by the model and decides whether the answer may replace it.
 * The prompt, the token limit and the verdict belong to the same trimmed input, since the limit
 * and the length check are measured against it; polishTimeout takes the limit that
 * polishTokenLimit gave. A refused answer leaves the verdict's text unset and names the reason in
 * its last log line.
 */
#include "state/derived/TranscriptPolish.h"

#include "core/Redaction.h"
#include "state/derived/AnswerText.h"

#include <algorithm>
#include <array>

using namespace Qt::Literals::StringLiterals;

const QString& polishInstruction() {
    static const QString instruction =
        u"Clean up this voice transcript. Rules:\n"
        u"- Keep the original meaning and all information intact. Do NOT add, remove, or rephrase content.\n"
        u"- Fix punctuation: add periods, commas, and question marks where natural pauses occur.\n"
        u"- Remove filler words (\u55EF, \u554A, \u90A3\u4E2A, um, uh, you know, like) that don't carry meaning.\n"
        u"- If a word appears to be a homophone transcription error AND you are highly confident of the correct word,"
        u" fix it. Otherwise leave it as-is.\n"
        u"- Do NOT restructure paragraphs or rewrite sentences.\n"
        u"- Output the cleaned transcript only. No explanation.\n"
        u"\n"
        u"Transcript:\n"
        u"\"\"\"\n"_s;
    return instruction;
}

QString polishPrompt(const QString& trimmedInput) {
    return polishInstruction() + trimmedInput + u"\n\"\"\""_s;
}

// 100 characters give 130 tokens; 20 would give 26 and are raised to 32, and 1000 would give 1300
// and are held at 1024.
int polishTokenLimit(const QString& trimmedInput) {
    const double wanted = 1.3 * static_cast<double>(userPerceivedCharacterCount(trimmedInput));
    // Clamped as a double first: a text of billions of characters must not
    // overflow the conversion.
    return static_cast<int>(std::clamp(wanted, double(kPolishSmallestTokenLimit), double(kPolishLargestTokenLimit)));
}

std::chrono::milliseconds polishTimeout(int tokenLimit) {
    // Widened before the multiplication so that a large limit cannot overflow an int. 130 tokens
    // would give 13 seconds and are raised to 15; 1024 give 102.4 seconds.
    return std::max(std::chrono::milliseconds(qint64(tokenLimit) * 100), kPolishShortestTimeout);
}

QString sanitizePolishedText(const QString& answer) {
    static constexpr std::array<QStringView, 11> endMarkers = {
        u"<end_of_turn>", u"<start_of_turn>", u"<eos>",     u"<bos>",    u"<pad>",    u"<|endoftext|>",
        u"<|eot_id|>",    u"<|im_end|>",      u"<|im_start|>", u"<turn|>", u"<|turn>",
    };
    static constexpr std::array<QStringView, 4> prefixes = {u"Polished:", u"polished:", u"Output:", u"output:"};
    QString s = trimmedAnswer(answer);
    // Each marker found shortens the text, so it ends before the earliest one whatever their order
    // in the list. An answer that begins with a marker becomes empty and is refused by
    // judgePolishedAnswer.
    for (const QStringView marker : endMarkers) {
        const qsizetype at = s.indexOf(marker);
        if (at >= 0)
            s.truncate(at);
    }
    s = trimmedAnswer(s);
    // The inner trim matters for the next step: after "Output:" a space may stand before an
    // opening quote and would hide it from withoutEnclosingQuotes.
    s = trimmedAnswer(withoutFirstMatchingPrefix(s, prefixes));
    return trimmedAnswer(withoutEnclosingQuotes(s));
}

PolishVerdict judgePolishedAnswer(const QString& trimmedInput, const QString& answer, bool hitTokenLimit) {
    PolishVerdict verdict;
    const QString s = sanitizePolishedText(answer);
    const qsizetype inputLength = userPerceivedCharacterCount(trimmedInput);
    const qsizetype answerLength = userPerceivedCharacterCount(answer);
    const qsizetype sanitizedLength = userPerceivedCharacterCount(s);
    verdict.logLines << u"[TranscriptPolish] input (%1 chars)"_s.arg(inputLength)
                     << u"[TranscriptPolish] output (%1 chars, hash=%2)"_s.arg(answerLength).arg(shortHash(answer))
                     << u"[TranscriptPolish] sanitized (%1 chars)"_s.arg(sanitizedLength);
    // Tested before the token limit, so an answer that is empty after cleaning is logged as such
    // even when it also hit the limit.
    if (s.isEmpty()) {
        verdict.logLines << u"[TranscriptPolish] fallback-to-raw: empty after sanitize"_s;
        return verdict;
    }
    if (hitTokenLimit) {
        verdict.logLines << u"[TranscriptPolish] fallback-to-raw: token limit reached"_s;
        return verdict;
    }
    // An empty input counts as one character, which keeps the ratio logged below from dividing by
    // zero.
    const double n = static_cast<double>(std::max<qsizetype>(inputLength, 1));
    const double m = static_cast<double>(sanitizedLength);
    // For an input of 100 characters, 20 to 249 are accepted; 250 is refused and logged as
    // ratio=2.50.
    if (0.2 * n <= m && m < 2.5 * n) {
        verdict.logLines << u"[TranscriptPolish] accepted"_s;
        verdict.polished = s;
        return verdict;
    }
    verdict.logLines << u"[TranscriptPolish] fallback-to-raw: ratio="_s + QString::number(m / n, 'f', 2);
    return verdict;
}

QString polishCompletionFailedLine(const QString& errorDescription) {
    return u"[TranscriptPolish] LLM failed: "_s + errorDescription;
}
