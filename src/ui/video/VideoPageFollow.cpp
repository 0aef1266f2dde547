/*
 * Tracks which cue is under the playhead and decides when the list should scroll to it. Time
 * updates change the active cue and, unless following is paused, request a scroll; wheel turns can
 * pause following, and returnToCurrentSegment resumes it. Setters signal only real changes, and
 * the scrolling itself is left to whoever handles the request.
 */
#include "ui/video/VideoPageFollow.h"

#include "ui/detail/DetailTextHelpers.h"

#include <utility>

VideoPageFollow::VideoPageFollow(SegmentIndexAtTime segmentIndexAt, SegmentCount segmentCount, QObject* parent)
    : QObject(parent), m_segmentIndexAt(std::move(segmentIndexAt)), m_segmentCount(std::move(segmentCount)) {}

void VideoPageFollow::setFollowPaused(bool paused) {
    if (paused == m_followPaused)
        return;
    m_followPaused = paused;
    Q_EMIT followPausedChanged();
}

void VideoPageFollow::clearActiveSegment() {
    if (!m_activeSegmentIndex)
        return;
    m_activeSegmentIndex.reset();
    Q_EMIT activeSegmentIndexChanged();
}

void VideoPageFollow::setSubtitleListFrame(const QRectF& frame) {
    if (frame == m_subtitleListFrame)
        return;
    m_subtitleListFrame = frame;
    Q_EMIT subtitleListFrameChanged();
}

void VideoPageFollow::setBackToCurrentPointsUp(bool pointsUp) {
    if (pointsUp == m_backToCurrentPointsUp)
        return;
    m_backToCurrentPointsUp = pointsUp;
    Q_EMIT backToCurrentPointsUpChanged();
}

// The count is asked for at each check, so an index kept from a longer cue list is rejected rather
// than scrolled to.
bool VideoPageFollow::isSegmentIndex(const std::optional<int>& index) const {
    return index && *index >= 0 && *index < m_segmentCount();
}

void VideoPageFollow::updateActiveSegment(double seconds) {
    const std::optional<int> index = m_segmentIndexAt(seconds);
    // Two empty values compare equal too, so time passing between cues signals nothing.
    if (index == m_activeSegmentIndex)
        return;
    m_activeSegmentIndex = index;
    Q_EMIT activeSegmentIndexChanged();
    if (!m_followPaused && isSegmentIndex(index))
        Q_EMIT scrollToSegmentRequested(*index, kFollowScrollMilliseconds);
}

void VideoPageFollow::scrollWheelMoved(double deltaY, const QPointF& position, bool isPlaying, bool isPaused) {
    handleScrollWheel(deltaY, position, isPlaying, isPaused);
}

void VideoPageFollow::handleScrollWheel(double deltaY, std::optional<QPointF> position, bool isPlaying,
                                        bool isPaused) {
    // The detail page's rule without its speaker view: once paused, a
    // further turn changes nothing.
    TranscriptScrollPageState page;
    page.isPlaying = isPlaying;
    page.isAudioPaused = isPaused;
    page.transcriptScrollFrame = m_subtitleListFrame;
    page.followPaused = m_followPaused;
    page.backToCurrentPointsUp = m_backToCurrentPointsUp;
    // A list without height has not been laid out, so a wheel turn cannot be over it.
    if (!(m_subtitleListFrame.height() > 0))
        return;
    const TranscriptScrollWheelOutcome outcome = handleTranscriptScrollWheel(page, {deltaY, position});
    // An unset field in the outcome means no change. The direction goes first, so the pill already
    // points the right way when the pause is signalled.
    if (outcome.backToCurrentPointsUp)
        setBackToCurrentPointsUp(*outcome.backToCurrentPointsUp);
    if (outcome.followPaused)
        setFollowPaused(*outcome.followPaused);
}

void VideoPageFollow::updateBackToCurrentDirection(const QRectF& rowFrame) {
    if (!m_followPaused || !(m_subtitleListFrame.height() > 0) || !(rowFrame.height() > 0))
        return;
    // Window y grows downwards: a row centred at 80 in a list centred at 300 lies above, so the
    // pill points up. Equal centres point down.
    setBackToCurrentPointsUp(rowFrame.center().y() < m_subtitleListFrame.center().y());
}

// Resumes following even when no cue is active; the scroll is then left to the next cue that
// becomes active.
void VideoPageFollow::returnToCurrentSegment() {
    setFollowPaused(false);
    if (isSegmentIndex(m_activeSegmentIndex))
        Q_EMIT scrollToSegmentRequested(*m_activeSegmentIndex, kReturnScrollMilliseconds);
}

bool VideoPageFollow::showsBackToCurrent(bool followPaused, bool isPlaying, bool isPaused) {
    return followPaused && isPlaying && !isPaused;
}
