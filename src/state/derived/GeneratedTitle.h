#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <chrono>
#include <optional>

// The rules of a note title written by the local language model: the prompt
// it is sent, and how its answer becomes a title or is rejected. Pure, any
// thread; the state's title task sends the prompt and applies the verdict.
// Characters are user-perceived characters throughout.

// The first characters of the note's text that the model sees.
inline constexpr qsizetype kTitleExcerptCharacters = 1200;
inline constexpr int kTitleTokenLimit = 30;
inline constexpr std::chrono::seconds kTitleTimeout{15};
inline constexpr qsizetype kLongestGeneratedTitle = 80;

// The instruction that opens the prompt, ending in the opening triple quote.
const QString& titleInstruction();
// The first kTitleExcerptCharacters characters of a note's text.
QString titleExcerpt(const QString& noteText);
// The instruction, the excerpt, the closing triple quote and "Title:" for the
// model to go on from.
QString titlePrompt(const QString& excerpt);

// The title made from the model's answer: no reasoning block, the first line
// only, no "Title:" prefix, no enclosing quotes and no closing punctuation.
QString sanitizeGeneratedTitle(const QString& answer);

struct GeneratedTitleVerdict {
    // None when the answer gave no usable title.
    std::optional<QString> title;
    // "[AutoTitle] …" lines to print, in order. They carry lengths and short
    // hashes: a note's content never reaches the log.
    QStringList logLines;
};

// What the title task does with a completed answer: the sanitised title when
// it is neither empty nor longer than kLongestGeneratedTitle.
GeneratedTitleVerdict judgeGeneratedTitle(const QString& answer);

// The line for a completion that failed, with the error's description.
QString titleCompletionFailedLine(const QString& errorDescription);
// The line for a generated title dropped because the title was changed while
// the model worked.
QString titleRenamedMeanwhileLine();
