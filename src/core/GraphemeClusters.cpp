#include "core/GraphemeClusters.h"

#include <unicode/ubrk.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <optional>

namespace {

// A character break iterator of its own over the text, or null. ICU's rules
// rather than QTextBoundaryFinder's: Qt 6.4 splits a flag (a pair of regional
// indicators) that follows an emoji ZWJ sequence into two characters.
class CharacterBreaks {
public:
    explicit CharacterBreaks(QStringView text) {
        if (text.isEmpty())
            return;
        UBreakIterator* const iterator = threadIterator();
        if (!iterator)
            return;
        UErrorCode status = U_ZERO_ERROR;
        ubrk_setText(iterator, reinterpret_cast<const UChar*>(text.utf16()), static_cast<int32_t>(text.size()),
                     &status);
        if (U_SUCCESS(status))
            m_iterator = iterator;
    }
    CharacterBreaks(const CharacterBreaks&) = delete;
    CharacterBreaks& operator=(const CharacterBreaks&) = delete;

    bool isValid() const { return m_iterator != nullptr; }
    // The first boundary after a position, or -1 at the end.
    qsizetype following(qsizetype position) { return ubrk_following(m_iterator, static_cast<int32_t>(position)); }
    // The start of the text's last character (ICU steps back from the end
    // without reading the whole text).
    qsizetype startOfLast() {
        ubrk_last(m_iterator);
        return ubrk_previous(m_iterator);
    }

private:
    // One iterator per thread, cloned once and pointed at each text in
    // turn: cloning costs far more than reading a short line. No two
    // CharacterBreaks are alive at once on a thread, as every one lives
    // inside a single call here.
    static UBreakIterator* threadIterator() {
        static const UBreakIterator* const prototype = [] {
            UErrorCode status = U_ZERO_ERROR;
            UBreakIterator* opened = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
            return U_SUCCESS(status) ? opened : nullptr;
        }();
        if (!prototype)
            return nullptr;
        struct Owned {
            UBreakIterator* iterator = nullptr;
            ~Owned() {
                if (iterator)
                    ubrk_close(iterator);
            }
        };
        thread_local Owned owned = [] {
            UErrorCode status = U_ZERO_ERROR;
            UBreakIterator* cloned = ubrk_clone(prototype, &status);
            return Owned {U_SUCCESS(status) ? cloned : nullptr};
        }();
        return owned.iterator;
    }

    UBreakIterator* m_iterator = nullptr;
};

// Between two code units below U+0300 there is always a character boundary,
// but for CR LF: nothing there extends, joins, pairs or prepends (those rules
// start at the combining marks, U+0300). The same holds beside a scalar of
// the BMP whose Grapheme_Cluster_Break is Other (most letters and CJK
// ideographs): every rule that keeps two scalars together needs a class
// other than Other, Control, CR or LF on one side of them. Latin and CJK
// text mostly needs no break iterator at all, and ICU is asked only about
// the stretches around the other code units.
constexpr char16_t kFirstJoiningCodeUnit = 0x0300;

bool neverJoins(char16_t unit) {
    return unit < kFirstJoiningCodeUnit ||
           (!QChar::isSurrogate(unit) &&
            u_getIntPropertyValue(unit, UCHAR_GRAPHEME_CLUSTER_BREAK) == U_GCB_OTHER);
}

bool certainBoundaryBefore(QStringView text, qsizetype position) {
    if (position <= 0 || position >= text.size())
        return true;
    const char16_t before = text[position - 1].unicode();
    const char16_t after = text[position].unicode();
    return neverJoins(before) && neverJoins(after) && !(before == u'\r' && after == u'\n');
}

} // namespace

QList<qsizetype> graphemeClusterBoundaries(QStringView text) {
    const qsizetype size = text.size();
    // A text has at most one character per code unit. The positions are
    // written through a pointer and the list cut to length at the end:
    // appending one by one costs more than finding most of the boundaries.
    QList<qsizetype> boundaries(size + 1);
    qsizetype* const out = boundaries.data();
    qsizetype count = 0;
    out[count++] = 0;
    std::optional<CharacterBreaks> breaks;
    qsizetype position = 0;
    while (position < size) {
        if (certainBoundaryBefore(text, position + 1)) {
            out[count++] = ++position;
            continue;
        }
        if (!breaks)
            breaks.emplace(text);
        if (!breaks->isValid()) {
            // Without ICU's rules every code unit counts as a character.
            out[count++] = ++position;
            continue;
        }
        position = breaks->following(position);
        if (position == UBRK_DONE)
            position = size;
        out[count++] = position;
    }
    boundaries.resize(count);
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
    // The characters up to the first stretch that needs the break iterator.
    qsizetype end = 0;
    qsizetype taken = 0;
    while (taken < count && end < text.size() && certainBoundaryBefore(text, end + 1)) {
        ++end;
        ++taken;
    }
    if (taken == count || end == text.size())
        return text.first(end);
    CharacterBreaks breaks(text);
    if (!breaks.isValid())
        return text.first(std::min(end + count - taken, text.size()));
    for (; taken < count; ++taken) {
        const qsizetype next = breaks.following(end);
        if (next == UBRK_DONE)
            break;
        end = next;
    }
    return text.first(end);
}

QStringView lastUserPerceivedCharacter(QStringView text) {
    if (text.isEmpty())
        return text;
    if (certainBoundaryBefore(text, text.size() - 1))
        return text.last(1);
    CharacterBreaks breaks(text);
    if (!breaks.isValid())
        return text.last(1);
    const qsizetype start = breaks.startOfLast();
    return start == UBRK_DONE ? text : text.sliced(start);
}

char32_t firstScalar(QStringView text) {
    if (text.isEmpty())
        return 0;
    const QChar first = text.front();
    if (first.isHighSurrogate() && text.size() > 1 && text[1].isLowSurrogate())
        return QChar::surrogateToUcs4(first, text[1]);
    return first.unicode();
}

bool isSingleScalar(QStringView character) {
    return character.size() == 1 ||
           (character.size() == 2 && character[0].isHighSurrogate() && character[1].isLowSurrogate());
}
