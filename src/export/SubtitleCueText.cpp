/*
 * Finds where the words of a text begin by walking ICU's word boundaries and keeping the tokens
 * that are words.
 */
#include "export/SubtitleCueText.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <memory>

namespace SubtitleCueText {

QList<qsizetype> wordTokenStarts(QStringView text) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> words(icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !words)
        return {};
    // Reads the caller's buffer without copying it, so text must outlive the iteration.
    const icu::UnicodeString unicode(false, reinterpret_cast<const UChar*>(text.utf16()),
                                     static_cast<int32_t>(text.size()));
    words->setText(unicode);
    QList<qsizetype> starts;
    int32_t start = words->first();
    for (int32_t end = words->next(); end != icu::BreakIterator::DONE; start = end, end = words->next()) {
        // The status describes the token that ends here; values below the limit mean blanks or
        // punctuation. "Hi, Bob" gives 0 and 4.
        if (words->getRuleStatus() >= UBRK_WORD_NONE_LIMIT)
            starts.append(start);
    }
    return starts;
}

} // namespace SubtitleCueText
