/*
 * Strips a microphone notice and untidy spacing from a transcript with a fixed sequence of regular
 * expressions, and decides whether a text counts as a transcript. The usability test runs the
 * clean-up only to see whether something is left; its status, prefix and letter checks look at the
 * trimmed original.
 */
#include "text/TranscriptCleanup.h"

#include "text/IcuRegex.h"
#include "text/StatusPlaceholderTexts.h"

#include <QList>

#include <unicode/uchar.h>

#include <optional>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

struct TidyRule {
    std::optional<IcuRegex> regex;
    QString replacement;
};

struct CleanupExpressions {
    // The dash class holds a hyphen-minus, an em dash and an en dash.
    std::optional<IcuRegex> notice = IcuRegex::compile(
        uR"re(\bno\s+audio\s+detected\s*(?:[,.;:!?]|[-—–])?\s*(?:please\s+)?check\s+(?:your\s+)?microphone\b)re",
        IcuRegex::caseInsensitive);
    // The rules run in array order. Blanks around line feeds must go before runs of line feeds are
    // shortened: "a\n \n\nb" first becomes "a\n\n\nb" and then "a\n\nb".
    TidyRule tidy[4] = {
        {IcuRegex::compile(uR"re([ \t]+([,.!?;:]))re"), u"$1"_s},
        {IcuRegex::compile(uR"re([ \t]{2,})re"), u" "_s},
        {IcuRegex::compile(uR"re([ \t]*\n[ \t]*)re"), u"\n"_s},
        {IcuRegex::compile(uR"re(\n{3,})re"), u"\n\n"_s},
    };
};

const CleanupExpressions& expressions() {
    static const CleanupExpressions compiled;
    return compiled;
}

} // namespace

bool containsLetterOrDecimalDigit(const QString& text) {
    for (const char32_t c : text.toUcs4()) {
        // The mask covers the letter categories and Nd together, so a number of another category,
        // such as "½", does not count.
        if (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_ND_MASK))
            return true;
    }
    return false;
}

QString cleanTranscriptionText(const QString& text) {
    const CleanupExpressions& compiled = expressions();
    // An expression that holds no value is skipped, and the text passes that step unchanged.
    QString cleaned = compiled.notice ? compiled.notice->replaceAll(text, u"") : text;
    for (const TidyRule& rule : compiled.tidy) {
        if (rule.regex)
            cleaned = rule.regex->replaceAll(cleaned, rule.replacement);
    }
    return cleaned.trimmed();
}

bool isUsableTranscriptionText(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || cleanTranscriptionText(trimmed).isEmpty())
        return false;
    if (isProgramStatusText(trimmed))
        return false;
    // Matched with case and only at the start, unlike the whole-text comparison of
    // isProgramStatusText.
    if (trimmed.startsWith(u"Error:"_s) || trimmed.startsWith(u"Failed to"_s))
        return false;
    return containsLetterOrDecimalDigit(trimmed);
}

bool isProgramStatusText(const QString& text) {
    const QString trimmed = text.trimmed();
    return trimmed == kNoSpeechDetectedText.text() || allStatusPlaceholderTexts().contains(trimmed) ||
           trimmed == kVoiceTypingFailedAudioSavedText.text() || trimmed == kTranscriptionCancelledAudioKeptText.text();
}

bool isTextWithoutLetters(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return true;
    // By code point, so that letters outside the Basic Multilingual Plane count.
    for (const char32_t codePoint : trimmed.toUcs4()) {
        if (QChar::isLetter(codePoint))
            return false;
    }
    return true;
}
