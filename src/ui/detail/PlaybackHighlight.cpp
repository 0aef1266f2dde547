#include "ui/detail/PlaybackHighlight.h"

#include "core/Redaction.h"

namespace {

// A paragraph's end is stretched a little: a tick just past its last word
// still belongs to it rather than to the gap after it.
constexpr double kParagraphEndTolerance = 0.1;

const TranscriptParagraph* playingParagraph(const QList<TranscriptParagraph>& paragraphs, double seconds) {
    for (const TranscriptParagraph& paragraph : paragraphs) {
        if (paragraph.startTime <= seconds && seconds < paragraph.endTime + kParagraphEndTolerance)
            return &paragraph;
    }
    for (auto it = paragraphs.crbegin(); it != paragraphs.crend(); ++it) {
        if (it->startTime <= seconds)
            return &*it;
    }
    return nullptr;
}

const TranscriptParagraph::Segment* playingSegment(const TranscriptParagraph& paragraph, double seconds) {
    const QList<TranscriptParagraph::Segment>& segments = paragraph.originalSegments;
    for (const TranscriptParagraph::Segment& segment : segments) {
        if (segment.startTime <= seconds && seconds < segment.endTime)
            return &segment;
    }
    for (auto it = segments.crbegin(); it != segments.crend(); ++it) {
        if (it->startTime <= seconds)
            return &*it;
    }
    return nullptr;
}

bool fitsText(const CharacterRange& range, const QString& text) {
    // Characters never outnumber code units: a range past those is out at
    // once, without counting.
    return range.start < range.end && range.end <= text.size() && range.end <= userPerceivedCharacterCount(text);
}

} // namespace

PlaybackHighlight nextPlaybackHighlight(const QList<TranscriptParagraph>& paragraphs, double seconds,
                                        bool isPlaying, const PlaybackHighlight& current) {
    if (!isPlaying)
        return {};
    const TranscriptParagraph* paragraph = playingParagraph(paragraphs, seconds);
    if (!paragraph)
        return {};
    const bool sameParagraph = current.paragraphId == paragraph->id;
    const TranscriptParagraph::Segment* segment = playingSegment(*paragraph, seconds);
    if (segment && fitsText(segment->rangeInParagraph, paragraph->text))
        return {paragraph->id, segment->rangeInParagraph};
    if (sameParagraph)
        return current;
    return {paragraph->id, current.range};
}
