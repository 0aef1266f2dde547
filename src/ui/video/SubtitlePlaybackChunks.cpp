/*
 * Prepares cue texts for display during playback and picks the piece to show at a time.
 * Preparation collapses blanks, measures by grapheme cluster and packs words greedily, cutting
 * only words that are too wide by themselves. The lookup then goes from the time to a cue through
 * the timeline, from the cue's id to its chunks, and from the elapsed share of the cue to one
 * chunk.
 */
#include "SubtitlePlaybackChunks.h"

#include "core/GraphemeClusters.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr char32_t kLastNarrowSubtitleScalar = 0x2E7F;
constexpr char16_t kFirstCombiningUnit = 0x0300;

int subtitleCharacterWidth(QStringView character) { return containsWideScalar(character) ? 2 : 1; }

}  // namespace

bool containsWideScalar(QStringView character) {
    // Every code unit of a scalar above U+FFFF is a surrogate, which lies
    // above the line itself, so comparing code units finds the same scalars.
    for (QChar unit : character) {
        if (unit.unicode() > kLastNarrowSubtitleScalar) return true;
    }
    return false;
}

int subtitleDisplayWidth(QStringView text) {
    // Below U+0300, where the combining marks begin, only CR LF joins into one
    // character, and all of it is narrow: most subtitles are measured without
    // the break iterator.
    bool plain = true;
    for (qsizetype i = 0; i < text.size() && plain; ++i) {
        const char16_t unit = text[i].unicode();
        plain = unit < kFirstCombiningUnit && !(unit == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n');
    }
    if (plain) return int(text.size());
    int width = 0;
    // A base letter with its combining marks is one cluster and adds 1; a CJK ideograph adds 2.
    for (QStringView character : graphemeClusters(text)) width += subtitleCharacterWidth(character);
    return width;
}

QStringList splitPlaybackWord(QStringView word, int widthLimit) {
    if (subtitleDisplayWidth(word) <= widthLimit) return {word.toString()};
    QStringList pieces;
    QString current;
    int currentWidth = 0;
    for (QStringView character : graphemeClusters(word)) {
        const int width = subtitleCharacterWidth(character);
        // With a limit of 5, four wide characters give two pieces of two, since a third would
        // reach 6. The test for an empty piece lets a character wider than the limit stand alone,
        // so no empty piece is ever stored.
        if (!current.isEmpty() && currentWidth + width > widthLimit) {
            pieces.append(current);
            current.clear();
            currentWidth = 0;
        }
        current += character;
        currentWidth += width;
    }
    if (!current.isEmpty()) pieces.append(current);
    return pieces;
}

QStringList makePlaybackChunks(const QString& text, int widthLimit) {
    // Compiled once and shared by all calls; the initialisation of a local static is thread-safe,
    // which matters as this runs on the pool too.
    static const QRegularExpression blanks(u"\\s+"_s);
    const QStringList words = text.split(blanks, Qt::SkipEmptyParts);
    const QString normalised = words.join(u' ');
    if (normalised.isEmpty()) return {};
    const int limit = widthLimit < 9 ? 8 : widthLimit;
    if (subtitleDisplayWidth(normalised) <= limit) return {normalised};

    QStringList chunks;
    QString current;
    for (const QString& word : words) {
        for (const QString& piece : splitPlaybackWord(word, limit)) {
            QString candidate = current.isEmpty() ? piece : current + u' ' + piece;
            // At a limit of 8, "one two three" gives "one two" (7 wide) and "three". A further
            // piece of a cut word does not fit behind the one before it, so no blank is ever put
            // inside a word.
            if (subtitleDisplayWidth(candidate) > limit) {
                if (!current.isEmpty()) chunks.append(current);
                current = piece;
            } else {
                current = std::move(candidate);
            }
        }
    }
    // The last chunk is still being filled when the words run out and is stored here.
    if (!current.isEmpty()) chunks.append(current);
    if (chunks.isEmpty()) return {normalised};
    return chunks;
}

QString playbackChunk(const QStringList& chunks, const EditableSubtitleSegment& segment, double t) {
    const qsizetype count = chunks.size();
    // A blank cue has no chunks and shows its text as it is.
    if (count == 0) return segment.text;
    if (count == 1) return chunks.front();
    const double span = segment.endTime - segment.startTime;
    // Written as a negated test so that a NaN span is caught as well; without a usable span or
    // time the first chunk is shown.
    if (!(std::isfinite(span) && span > 0) || !std::isfinite(t)) return chunks.front();
    // A cue from 10 to 16 with three chunks at t = 13 gives 0.5, then 1.5, so index 1. The upper
    // bound stays below 1 so that a time at or past the end gives the last chunk, not an index
    // equal to the count.
    const double fraction = std::clamp((t - segment.startTime) / span, 0.0, 0.999999);
    const qsizetype index = std::min(count - 1, qsizetype(fraction * double(count)));
    return chunks[index];
}

std::optional<QString> subtitleText(double t, const QList<EditableSubtitleSegment>& segments,
                                    const EditableSubtitleTimeline& timeline,
                                    const SubtitlePlaybackChunkMap& playbackChunksBySegmentID) {
    const auto index = timeline.segmentIndex(segments, t);
    if (!index) return std::nullopt;
    const EditableSubtitleSegment& segment = segments[*index];
    const auto found = playbackChunksBySegmentID.constFind(segment.id);
    // A cue whose id has no entry shows its whole text as a single chunk, without any cutting.
    if (found == playbackChunksBySegmentID.constEnd()) return playbackChunk({segment.text}, segment, t);
    return playbackChunk(*found, segment, t);
}

SubtitlePlaybackChunkMap makePlaybackChunkMap(const QList<EditableSubtitleSegment>& segments) {
    SubtitlePlaybackChunkMap map;
    map.reserve(segments.size());
    for (const EditableSubtitleSegment& segment : segments) {
        map.insert(segment.id, makePlaybackChunks(segment.text, kSubtitlePlaybackChunkWidth));
    }
    return map;
}
