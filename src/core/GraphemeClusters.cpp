#include "core/GraphemeClusters.h"

#include <unicode/ubrk.h>

#include <algorithm>

namespace {

// A character break iterator of its own over the text, or null. ICU's rules
// rather than QTextBoundaryFinder's: Qt 6.4 splits a flag (a pair of regional
// indicators) that follows an emoji ZWJ sequence into two characters.
class CharacterBreaks {
public:
    explicit CharacterBreaks(QStringView text) {
        static const UBreakIterator* const prototype = [] {
            UErrorCode status = U_ZERO_ERROR;
            UBreakIterator* opened = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
            return U_SUCCESS(status) ? opened : nullptr;
        }();
        if (!prototype || text.isEmpty())
            return;
        UErrorCode status = U_ZERO_ERROR;
        m_iterator = ubrk_clone(prototype, &status);
        if (U_FAILURE(status)) {
            m_iterator = nullptr;
            return;
        }
        ubrk_setText(m_iterator, reinterpret_cast<const UChar*>(text.utf16()), static_cast<int32_t>(text.size()),
                     &status);
        if (U_FAILURE(status)) {
            ubrk_close(m_iterator);
            m_iterator = nullptr;
        }
    }
    ~CharacterBreaks() {
        if (m_iterator)
            ubrk_close(m_iterator);
    }
    CharacterBreaks(const CharacterBreaks&) = delete;
    CharacterBreaks& operator=(const CharacterBreaks&) = delete;

    bool isValid() const { return m_iterator != nullptr; }
    // The end of the next character, or -1 after the last.
    qsizetype next() { return ubrk_next(m_iterator); }
    // The start of the text's last character (ICU steps back from the end
    // without reading the whole text).
    qsizetype startOfLast() {
        ubrk_last(m_iterator);
        return ubrk_previous(m_iterator);
    }

private:
    UBreakIterator* m_iterator = nullptr;
};

} // namespace

QList<qsizetype> graphemeClusterBoundaries(QStringView text) {
    QList<qsizetype> boundaries{0};
    if (text.isEmpty())
        return boundaries;
    CharacterBreaks breaks(text);
    if (!breaks.isValid()) {
        // Without ICU's rules every code unit counts as a character.
        for (qsizetype i = 1; i <= text.size(); ++i)
            boundaries.append(i);
        return boundaries;
    }
    for (qsizetype end = breaks.next(); end != UBRK_DONE; end = breaks.next())
        boundaries.append(end);
    return boundaries;
}

QList<QStringView> graphemeClusters(QStringView text) {
    const QList<qsizetype> boundaries = graphemeClusterBoundaries(text);
    QList<QStringView> clusters;
    clusters.reserve(boundaries.size() - 1);
    for (qsizetype i = 0; i + 1 < boundaries.size(); ++i)
        clusters.append(text.sliced(boundaries[i], boundaries[i + 1] - boundaries[i]));
    return clusters;
}

QStringView leadingUserPerceivedCharacters(QStringView text, qsizetype count) {
    if (count <= 0)
        return text.first(0);
    CharacterBreaks breaks(text);
    if (!breaks.isValid())
        return text.first(std::min(count, text.size()));
    qsizetype end = 0;
    for (qsizetype taken = 0; taken < count; ++taken) {
        const qsizetype next = breaks.next();
        if (next == UBRK_DONE)
            break;
        end = next;
    }
    return text.first(end);
}

QStringView lastUserPerceivedCharacter(QStringView text) {
    if (text.isEmpty())
        return text;
    CharacterBreaks breaks(text);
    if (!breaks.isValid())
        return text.last(1);
    const qsizetype start = breaks.startOfLast();
    return start == UBRK_DONE ? text : text.sliced(start);
}
