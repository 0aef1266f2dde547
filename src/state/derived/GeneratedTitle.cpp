/*
 * Builds the prompt for a note's title and turns the model's answer into a title or a rejection.
 * The excerpt goes between the instruction and an open "Title:", and judgeGeneratedTitle later
 * cleans the answer with sanitizeGeneratedTitle and measures what is left. The functions only
 * return strings and verdicts; sending the prompt, printing the lines and storing the title are
 * left to the caller.
 */
#include "state/derived/GeneratedTitle.h"

#include "core/GraphemeClusters.h"
#include "core/Log.h"
#include "core/Redaction.h"
#include "llm/ChatPromptTemplates.h"
#include "state/derived/AnswerText.h"

#include <algorithm>
#include <array>

using namespace Qt::Literals::StringLiterals;

namespace {

QString titleLengthAndHash(const QString& text) {
    return u"%1 chars, hash=%2"_s.arg(userPerceivedCharacterCount(text)).arg(shortHash(text));
}

// The first line of a text. A line feed inside a carriage-return pair is one
// character of its own, but it breaks the line all the same: a title is
// saved and shown as one line.
QString titleFirstLine(const QString& text) {
    // The clusters are views into text, so the pointer difference is an offset in UTF-16 units. In
    // "Plan\r\nMore" the pair is one cluster at offset 4, which leaves "Plan"; cutting at the line
    // feed itself would keep the carriage return.
    for (const QStringView character : graphemeClusters(text)) {
        if (character.contains(u'\n'))
            return text.first(character.data() - text.constData());
    }
    return text;
}

} // namespace

const QString& titleInstruction() {
    static const QString instruction =
        u"You are a title generator. Work through the following steps silently, then output only the result.\n"
        u"\n"
        u"Step 1: Identify the dominant language of the transcript below.\n"
        u"Step 2: Write a concise 5\u201310 word title in that same language.\n"
        u"\n"
        u"Rules:\n"
        u"- The title MUST be in the language identified in Step 1. Never translate.\n"
        u"- Output ONLY the final title. No step numbers, no language name, no quotes, no trailing punctuation,"
        u" no explanation, no \"Title:\" prefix.\n"
        u"\n"
        u"Transcript:\n"
        u"\"\"\"\n"_s;
    return instruction;
}

QString titleExcerpt(const QString& noteText) {
    return leadingUserPerceivedCharacters(noteText, kTitleExcerptCharacters).toString();
}

QString titlePrompt(const QString& excerpt) {
    return titleInstruction() + excerpt + u"\n\"\"\"\n\nTitle:"_s;
}

QString sanitizeGeneratedTitle(const QString& answer) {
    static constexpr std::array<QStringView, 5> prefixes = {
        u"Title:", u"title:", u"TITLE:", u"\u6807\u9898\uFF1A", u"\u6807\u9898:",
    };
    static constexpr std::array<QStringView, 6> closingPunctuation = {
        u".", u"\u3002", u"!", u"?", u"\uFF01", u"\uFF1F",
    };
    // Trimmed before the line is cut: an answer that begins with a line break would otherwise have
    // an empty first line.
    QString s = trimmedAnswer(stripThinkBlock(answer));
    s = titleFirstLine(s);
    // The prefix goes before the quotes, and the trim between them bares the opening quote. Title:
    // "Trip plan." becomes "Trip plan." in quotes, then Trip plan. without them, and the loop
    // below takes the full stop.
    s = withoutFirstMatchingPrefix(s, prefixes);
    s = trimmedAnswer(s);
    s = withoutEnclosingQuotes(s);
    // Repeats so that "Really?!" loses both marks. An answer of nothing but full stops runs empty,
    // which ends the loop and is rejected by judgeGeneratedTitle.
    for (;;) {
        const QStringView last = lastUserPerceivedCharacter(s);
        if (last.isEmpty() || std::find(closingPunctuation.begin(), closingPunctuation.end(), last)
                                  == closingPunctuation.end())
            break;
        s.chop(last.size());
    }
    return trimmedAnswer(s);
}

GeneratedTitleVerdict judgeGeneratedTitle(const QString& answer) {
    GeneratedTitleVerdict verdict;
    verdict.logLines << u"[AutoTitle] raw output ("_s + titleLengthAndHash(answer) + u')';
    const QString title = sanitizeGeneratedTitle(answer);
    verdict.logLines << u"[AutoTitle] sanitized ("_s + titleLengthAndHash(title) + u')';
    const qsizetype length = userPerceivedCharacterCount(title);
    // A title of exactly 80 characters passes; one of 81 is rejected whole, not shortened.
    if (title.isEmpty() || length > kLongestGeneratedTitle) {
        verdict.logLines << u"[AutoTitle] rejected: empty=%1, len=%2"_s.arg(boolText(title.isEmpty())).arg(length);
        return verdict;
    }
    verdict.title = title;
    return verdict;
}

QString titleCompletionFailedLine(const QString& errorDescription) {
    return u"[AutoTitle] LLM complete failed: "_s + errorDescription;
}

QString titleRenamedMeanwhileLine() {
    return u"[AutoTitle] skipped: user renamed the message while the title was generating"_s;
}
