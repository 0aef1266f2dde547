#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

// The rules of a transcript rewritten by the local language model: the
// prompt, its limits, how the answer is cleaned and when it is trusted. Pure,
// any thread; the state's polish task sends the prompt and applies the
// verdict. Characters are user-perceived characters throughout.

inline constexpr int kPolishSmallestTokenLimit = 32;
inline constexpr int kPolishLargestTokenLimit = 1024;
inline constexpr std::chrono::milliseconds kPolishShortestTimeout{15'000};

// The instruction that opens the prompt, ending in the opening triple quote.
const QString& polishInstruction();
// The instruction, the trimmed transcript and the closing triple quote.
QString polishPrompt(const QString& trimmedInput);

// 1.3 tokens a character of the trimmed input, within 32 and 1024.
int polishTokenLimit(const QString& trimmedInput);
// A tenth of a second a token, at least 15 seconds.
std::chrono::milliseconds polishTimeout(int tokenLimit);

// The answer without the chat markers the model may run on into, without a
// "Polished:" or "Output:" prefix and without enclosing quotes.
QString sanitizePolishedText(const QString& answer);

struct PolishVerdict {
    // The polished text when the answer is trusted; none keeps the input.
    std::optional<QString> polished;
    // "[TranscriptPolish] …" lines to print, in order. They carry lengths and
    // short hashes: a note's content never reaches the log.
    QStringList logLines;
};

// Whether an answer may replace the trimmed input: not empty after cleaning,
// not cut off at the token limit (the rest of the transcript would be lost),
// and at least a fifth and less than two and a half times as long.
PolishVerdict judgePolishedAnswer(const QString& trimmedInput, const QString& answer, bool hitTokenLimit);

// The line for a completion that failed, with the error's description.
QString polishCompletionFailedLine(const QString& errorDescription);
