/*
 * Composes a paragraph's segments into one text with links, search marks and a playing band. A new
 * paragraph or search runs recompose, which ends in updateBand; highlight changes run updateBand
 * alone, over the spans the last recompose left. A clicked link comes back through openSegmentLink
 * and leaves as segmentTapped.
 */
#include "ui/qml/detail/TranscriptSegmentComposition.h"

#include "ui/design/SegmentLink.h"
#include "ui/detail/TranscriptSegmentText.h"

#include <QTimer>

using namespace Qt::Literals::StringLiterals;

TranscriptSegmentComposition::TranscriptSegmentComposition(QObject* parent) : QObject(parent) {}

void TranscriptSegmentComposition::setParagraph(const TranscriptParagraph& paragraph) {
    if (paragraph == m_paragraph)
        return;
    m_paragraph = paragraph;
    Q_EMIT inputsChanged();
    recompose();
}

void TranscriptSegmentComposition::setHighlighted(bool highlighted) {
    if (highlighted == m_isHighlighted)
        return;
    m_isHighlighted = highlighted;
    Q_EMIT inputsChanged();
    updateBand();
}

void TranscriptSegmentComposition::setHighlightRange(const QVariant& range) {
    if (range == m_highlightRange)
        return;
    m_highlightRange = range;
    Q_EMIT inputsChanged();
    updateBand();
}

void TranscriptSegmentComposition::setHighlightFeed(PlaybackRangeFeed* feed) {
    if (feed == m_highlightFeed)
        return;
    // Otherwise moves of the old feed would go on updating this band.
    if (m_highlightFeed)
        disconnect(m_highlightFeed, nullptr, this, nullptr);
    m_highlightFeed = feed;
    // Every row hears the feed; only the playing one has a band to move.
    if (feed) {
        connect(feed, &PlaybackRangeFeed::rangeChanged, this, [this] {
            // A row that skipped moves catches up when it is highlighted, since setHighlighted
            // calls updateBand itself.
            if (m_isHighlighted)
                updateBand();
        });
    }
    Q_EMIT inputsChanged();
    updateBand();
}

void TranscriptSegmentComposition::setSearchText(const QString& searchText) {
    if (searchText == m_searchText)
        return;
    m_searchText = searchText;
    Q_EMIT inputsChanged();
    recompose();
}

void TranscriptSegmentComposition::recompose() {
    const ComposedSegmentText composed = composeSegmentText(m_paragraph, m_searchText);
    // Replaced before any signal below, because a handler may change the highlight and so reach
    // updateBand, which needs spans that match m_paragraph.
    m_segmentSpans = composed.segmentSpans;
    QVariantList links;
    for (const ComposedSegmentText::Link& link : composed.links)
        links.append(QVariantMap{{u"start"_s, int(link.range.start)},
                                 {u"end"_s, int(link.range.end)},
                                 {u"address"_s, link.address}});
    QVariantList marks;
    for (const CharacterRange& mark : composed.searchMarks)
        marks.append(QVariantMap{{u"start"_s, int(mark.start)}, {u"end"_s, int(mark.end)}});
    // The text goes out first, since links and marks count in its characters.
    if (composed.text != m_text) {
        m_text = composed.text;
        Q_EMIT textChanged();
    }
    if (links != m_links) {
        m_links = std::move(links);
        Q_EMIT linksChanged();
    }
    if (marks != m_searchMarks) {
        m_searchMarks = std::move(marks);
        Q_EMIT searchMarksChanged();
    }
    updateBand();
}

void TranscriptSegmentComposition::updateBand() {
    std::optional<CharacterRange> playing;
    // A feed that is set wins even when it has no range. If it is destroyed the QPointer turns
    // null, and the next update reads highlightRange instead.
    if (m_highlightFeed) {
        playing = m_highlightFeed->range();
    } else {
        const QVariantMap range = m_highlightRange.toMap();
        // A range that lacks either key, or an undefined one, leaves nothing playing.
        if (range.contains(u"start"_s) && range.contains(u"end"_s))
            playing = CharacterRange{range.value(u"start"_s).toInt(), range.value(u"end"_s).toInt()};
    }
    const std::optional<CharacterRange> composed = segmentTextBand(m_paragraph, m_segmentSpans, m_isHighlighted, playing);
    const QVariantMap band{{u"start"_s, composed ? int(composed->start) : 0}, {u"end"_s, composed ? int(composed->end) : 0}};
    m_bandFeed.setRange(composed ? *composed : CharacterRange{});
    // m_band starts as an empty map, so the first update emits even for {0, 0}; later updates emit
    // only when an end moves.
    if (band == m_band)
        return;
    m_band = band;
    Q_EMIT bandChanged();
}

void TranscriptSegmentComposition::openSegmentLink(const QString& address) {
    const std::optional<double> seconds = segmentLinkTime(address);
    if (!seconds)
        return;
    // Waiting a turn lets the click's own handling return before listeners act on the tap. With
    // this object as context, the call is dropped if the object is destroyed first.
    QTimer::singleShot(0, this, [this, time = *seconds] { Q_EMIT segmentTapped(time); });
}
