/*
 * Reads timed lines into segments and finds where each segment stands in the note's text.
 * parseTimestampedSegments supplies the start, end and words; locateTimedSegments then searches
 * for the words from a cursor that moves forward, using one SegmentSearch for the whole run.
 * Searching and the cursor work in code units, while the ranges handed out count user-perceived
 * characters. The cursor is returned too, so a later call can go on from it.
 */
#include "ui/detail/paragraphs/TimedSegments.h"

#include "core/GraphemeClusters.h"
#include "text/CollationLocale.h"
#include "text/IcuRegex.h"
#include "text/TimestampedTranscriptLines.h"
#include "ui/notecard/NoteCardTimestamps.h"

#include <unicode/ucol.h>
#include <unicode/usearch.h>

#include <algorithm>
#include <limits>
#include <string>

using namespace Qt::Literals::StringLiterals;

namespace {

const IcuRegex& timedLinePattern() {
    // Compiled on first use and then shared; the result is unwrapped directly, so the pattern must
    // be valid.
    static const IcuRegex pattern =
        *IcuRegex::compile(uR"(\[(\d{2}:\d{2}:\d{2}\.\d{3}) --> (\d{2}:\d{2}:\d{2}\.\d{3})\])"_s);
    return pattern;
}

const UChar* segmentUtf16(QStringView text) {
    // The view need not end in a null, so callers pass the length along.
    return reinterpret_cast<const UChar*>(text.utf16());
}

// One search over the note's text whose pattern changes from segment to
// segment; without a collator it compares case-folded text.
class SegmentSearch {
public:
    // Keeps a reference, so the text must outlive the search. Text beyond 32-bit lengths, which
    // ICU takes, gets no collator and falls back to the plain search in find.
    explicit SegmentSearch(const QString& text) : m_text(text) {
        if (text.isEmpty() || text.size() > std::numeric_limits<int32_t>::max())
            return;
        UErrorCode status = U_ZERO_ERROR;
        m_collator = ucol_open(collationLocale().c_str(), &status);
        if (U_FAILURE(status)) {
            closeCollator();
            return;
        }
        // Primary strength compares base letters: by the root rules "resume" finds "Résumé".
        // Normalization makes composed and decomposed accents compare alike.
        ucol_setStrength(m_collator, UCOL_PRIMARY);
        ucol_setAttribute(m_collator, UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
        if (U_FAILURE(status))
            closeCollator();
    }
    ~SegmentSearch() {
        // The search uses the collator without owning it, so it is closed first.
        if (m_search)
            usearch_close(m_search);
        closeCollator();
    }
    SegmentSearch(const SegmentSearch&) = delete;
    SegmentSearch& operator=(const SegmentSearch&) = delete;

    // The first match at or after `from`, as start and length in code units.
    std::optional<std::pair<qsizetype, qsizetype>> find(const QString& pattern, qsizetype from) {
        if (from >= m_text.size() || pattern.isEmpty())
            return std::nullopt;
        if (!m_collator) {
            const qsizetype at = m_text.indexOf(pattern, from, Qt::CaseInsensitive);
            if (at < 0)
                return std::nullopt;
            return std::pair{at, pattern.size()};
        }
        UErrorCode status = U_ZERO_ERROR;
        const auto patternLength = static_cast<int32_t>(std::min<qsizetype>(pattern.size(), INT32_MAX));
        // Opened with the first pattern, since ICU refuses an empty one; later calls only swap the
        // pattern.
        if (!m_search) {
            m_search = usearch_openFromCollator(segmentUtf16(pattern), patternLength, segmentUtf16(m_text),
                                                static_cast<int32_t>(m_text.size()), m_collator, nullptr, &status);
            if (U_FAILURE(status)) {
                if (m_search)
                    usearch_close(m_search);
                m_search = nullptr;
                return std::nullopt;
            }
        } else {
            usearch_setPattern(m_search, segmentUtf16(pattern), patternLength, &status);
            if (U_FAILURE(status))
                return std::nullopt;
        }
        // A failed status makes the ICU calls after it return at once, so one check covers both.
        usearch_setOffset(m_search, static_cast<int32_t>(from), &status);
        const int32_t at = usearch_next(m_search, &status);
        if (U_FAILURE(status) || at == USEARCH_DONE)
            return std::nullopt;
        // Can differ from the pattern's length: "strasse" can match the six units of "straße".
        const int32_t length = usearch_getMatchedLength(m_search);
        if (length <= 0)
            return std::nullopt;
        return std::pair{qsizetype(at), qsizetype(length)};
    }

private:
    void closeCollator() {
        if (m_collator)
            ucol_close(m_collator);
        m_collator = nullptr;
    }

    const QString& m_text;
    UCollator* m_collator = nullptr;
    UStringSearch* m_search = nullptr;
};

} // namespace

QList<TimedSegment> parseTimestampedSegments(QStringView timestampedText) {
    QList<TimedSegment> segments;
    const IcuRegex& pattern = timedLinePattern();
    for (QStringView line : timedTranscriptLines(timestampedText)) {
        const QList<IcuRegex::Match> found = pattern.matches(line);
        if (found.isEmpty())
            continue;
        const IcuRegex::Match& match = found.first();
        if (match.groups.size() != 2)
            continue;
        const auto [startAt, startLength] = match.groups[0];
        const auto [endAt, endLength] = match.groups[1];
        if (startAt < 0 || endAt < 0 || startAt + startLength > line.size() || endAt + endLength > line.size())
            continue;
        // One character past the closing bracket: the blank that follows it.
        qsizetype rest = match.start + match.length;
        // A surrogate pair is stepped over whole. In "[00:00:01.000 --> 00:00:04.500] Hello" the
        // match is 31 long and rest becomes 32.
        if (rest < line.size())
            rest += (line[rest].isHighSurrogate() && rest + 1 < line.size() && line[rest + 1].isLowSurrogate()) ? 2 : 1;
        const QString text = line.sliced(std::min(rest, line.size())).trimmed().toString();
        if (text.isEmpty())
            continue;
        segments.append({text, parseClockTimestamp(line.sliced(startAt, startLength)),
                         parseClockTimestamp(line.sliced(endAt, endLength))});
    }
    return segments;
}

LocatedSegments locateTimedSegments(const QString& text, const QList<TimedSegment>& segments, qsizetype cursor) {
    LocatedSegments located;
    located.cursor = std::clamp<qsizetype>(cursor, 0, text.size());
    located.lines.reserve(segments.size());
    SegmentSearch search(text);
    QList<qsizetype> boundaries;
    for (const TimedSegment& segment : segments) {
        // A segment that is not found is still listed, without a range, and leaves the cursor
        // alone for the next one.
        LocatedTimedLine line{segment.text, std::nullopt, segment.startTime, segment.endTime};
        if (const auto found = search.find(segment.text, located.cursor)) {
            // Worked out at the first match, so a text without any is not walked.
            if (boundaries.isEmpty())
                boundaries = graphemeClusterBoundaries(text);
            const qsizetype end = found->first + found->second;
            // The characters the match touches, also where it starts or
            // ends inside one.
            const auto first = std::upper_bound(boundaries.cbegin(), boundaries.cend(), found->first) - 1;
            // With boundaries 0, 1, 3, 4, a match from unit 2 to 4 gives {1, 3}.
            const auto last = std::lower_bound(boundaries.cbegin(), boundaries.cend(), end);
            line.rangeInMessageText = CharacterRange{first - boundaries.cbegin(), last - boundaries.cbegin()};
            located.cursor = end;
        }
        located.lines.append(std::move(line));
    }
    return located;
}
