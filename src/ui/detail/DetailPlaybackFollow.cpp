/*
 * Turns the page's playback signals into a highlight and into requests to scroll. A moved position
 * or a stop queues a highlight check on a zero-delay timer; the check works out the new highlight,
 * hands it to the paragraph model and, where the paragraph changed, queues a second timer that
 * asks the view to centre its row. Speaker chunks take a shorter path, straight from
 * followSpeakerChunk to a signal. The pill is worked out beside this from its own inputs and
 * announced only when its visibility or its padding differs from what was last announced.
 */
#include "ui/detail/DetailPlaybackFollow.h"

#include "core/Log.h"
#include "ui/detail/DetailParagraphListModel.h"
#include "ui/detail/DetailedTranscriptionViewModel.h"

using namespace Qt::Literals::StringLiterals;

// The seen position and playing flag start from the page's present values, so the first signal is
// measured against the state at construction, not against zero and stopped.
DetailPlaybackFollow::DetailPlaybackFollow(DetailedTranscriptionViewModel& page, TimerSource& timers,
                                           DetailParagraphListModel& paragraphs, DetailParagraphSearchModel& shown,
                                           QObject* parent)
    : QObject(parent), m_page(page), m_timers(timers), m_paragraphs(paragraphs), m_shown(shown),
      m_seenTime(page.currentPlaybackTime()), m_seenPlaying(page.isPlaying()) {
    connect(&m_page, &DetailedTranscriptionViewModel::currentPlaybackTimeChanged, this,
            &DetailPlaybackFollow::playbackChanged);
    connect(&m_page, &DetailedTranscriptionViewModel::playbackFlagsChanged, this,
            &DetailPlaybackFollow::playbackChanged);
    // The pill hangs on following, the playback flags and whether the note
    // has audio (the player's room).
    m_pillBottomPadding = pillBottomPadding();
    connect(&m_page, &DetailedTranscriptionViewModel::followChanged, this, &DetailPlaybackFollow::pillInputsChanged);
    // This signal also reaches playbackChanged. The two slots keep separate state, so neither
    // depends on running first.
    connect(&m_page, &DetailedTranscriptionViewModel::playbackFlagsChanged, this,
            &DetailPlaybackFollow::pillInputsChanged);
    connect(&m_page, &DetailedTranscriptionViewModel::noteChanged, this, &DetailPlaybackFollow::pillInputsChanged);
}

// Gathers the input signals into one pillChanged. The doubles can be compared exactly, as the
// padding is one of two constants: audio appearing under a visible player moves it from 20 to 84
// and announces once.
void DetailPlaybackFollow::pillInputsChanged() {
    const bool shows = showsBackToCurrent();
    const double padding = pillBottomPadding();
    if (shows == m_showedPill && padding == m_pillBottomPadding)
        return;
    m_showedPill = shows;
    m_pillBottomPadding = padding;
    Q_EMIT pillChanged();
}

DetailPlaybackFollow::~DetailPlaybackFollow() = default;

bool DetailPlaybackFollow::speakerViewShown() const {
    return m_page.showSpeakerView() && m_page.hasSpeakerTranscript();
}

// A paused player hides the pill even while following stays paused; resuming the audio brings it
// back without another scroll by hand.
bool DetailPlaybackFollow::showsBackToCurrent() const {
    return m_page.followPaused() && m_page.isPlaying() && !m_page.isAudioPaused();
}

// Both conditions are needed for the larger padding: the visible flag starts out true, so a note
// without audio would otherwise leave room for a player.
double DetailPlaybackFollow::pillBottomPadding() const {
    return m_page.audioFileExists() && m_isPlayerVisible ? kPillBottomPaddingOverPlayer : kPillBottomPadding;
}

void DetailPlaybackFollow::setPlayerVisible(bool visible) {
    if (visible == m_isPlayerVisible)
        return;
    m_isPlayerVisible = visible;
    pillInputsChanged();
}

void DetailPlaybackFollow::setTranscriptScrollFrame(const QRectF& frame) {
    if (frame == m_transcriptScrollFrame)
        return;
    m_transcriptScrollFrame = frame;
    Q_EMIT transcriptScrollFrameChanged();
}

// A new position is looked up on the next turn, and only if the position
// still stands then: of a burst of positions only the last is worked out.
// A stop is looked up too, so that a stop at the position where it played
// still clears the highlight.
void DetailPlaybackFollow::playbackChanged() {
    const double seconds = m_page.currentPlaybackTime();
    const bool playing = m_page.isPlaying();
    // Last seen at 12.5 and playing, then a flags signal at 12.5 and not playing: moved is false,
    // stopped is true, and the check is queued.
    const bool moved = seconds != m_seenTime;
    const bool stopped = m_seenPlaying && !playing;
    m_seenTime = seconds;
    m_seenPlaying = playing;
    if (moved || stopped)
        scheduleHighlightCheck(seconds);
}

void DetailPlaybackFollow::scheduleHighlightCheck(double seconds) {
    m_highlightCheck = m_timers.singleShot(std::chrono::milliseconds(0), this, [this, seconds] {
        if (m_page.currentPlaybackTime() == seconds)
            updateHighlight(seconds);
    });
}

void DetailPlaybackFollow::updateHighlight(double seconds) {
    const PlaybackHighlight next =
        nextPlaybackHighlight(m_paragraphs.paragraphs(), seconds, m_page.isPlaying(), m_highlight);
    if (next == m_highlight)
        return;
    // Must be worked out before m_highlight is overwritten, or the comparison would always find
    // the same paragraph.
    const bool paragraphChanged = next.paragraphId != m_highlight.paragraphId;
    m_highlight = next;
    // The rows are updated before the signal goes out, so a slot on highlightChanged finds the
    // model already in step.
    m_paragraphs.setHighlight(m_highlight.paragraphId, m_highlight.range);
    Q_EMIT highlightChanged();
    // Losing the highlight also counts as a changed paragraph, but there is then no row to go to.
    // A new range within the same paragraph does not scroll.
    if (paragraphChanged && m_highlight.paragraphId)
        followParagraph(*m_highlight.paragraphId);
}

void DetailPlaybackFollow::followParagraph(int paragraphId) {
    if (speakerViewShown() || m_page.followPaused())
        return;
    m_followScroll = m_timers.singleShot(std::chrono::milliseconds(0), this, [this, paragraphId] {
        // By this turn playback may have reached another paragraph, or the speaker view may have
        // opened, which scrolls by chunks instead.
        if (m_highlight.paragraphId != paragraphId || speakerViewShown())
            return;
        logLine(u"Scrolling to paragraph: %1"_s.arg(paragraphId));
        const int row = shownRow(paragraphId);
        if (row >= 0)
            Q_EMIT scrollToRow(row);
    });
}

// Goes from paragraph id to source row to shown row. With two earlier rows hidden by the search,
// source row 5 becomes shown row 3; a hidden paragraph maps to an invalid index, whose row is -1.
int DetailPlaybackFollow::shownRow(int paragraphId) const {
    const int row = m_paragraphs.rowOfParagraph(paragraphId);
    if (row < 0)
        return -1;
    return m_shown.mapFromSource(m_paragraphs.index(row)).row();
}

void DetailPlaybackFollow::followSpeakerChunk(const QString& chunkId) {
    // Remembered even while following is paused, so that scrollBackToCurrent has the latest chunk
    // to return to.
    m_lastFollowChunkID = chunkId;
    if (m_page.followPaused())
        return;
    if (speakerViewShown()) {
        logLine(u"Scrolling to speaker chunk: "_s + chunkId + u" (scrollTo)"_s);
        Q_EMIT scrollToSpeakerChunk(chunkId);
    } else {
        logLine(u"Scrolling to speaker chunk: "_s + chunkId + u" (blocked: speaker view not shown)"_s);
    }
}

// The scroll is asked for here because followParagraph runs only when the paragraph changes;
// clearing the pause alone would leave the list where it is until the next paragraph. Which view
// to scroll is decided on the later turn, and nothing is emitted where no chunk or paragraph is
// known.
void DetailPlaybackFollow::scrollBackToCurrent() {
    m_page.setFollowPaused(false);
    m_backScroll = m_timers.singleShot(std::chrono::milliseconds(0), this, [this] {
        if (speakerViewShown()) {
            if (m_lastFollowChunkID)
                Q_EMIT scrollToSpeakerChunk(*m_lastFollowChunkID);
            return;
        }
        if (!m_highlight.paragraphId)
            return;
        const int row = shownRow(*m_highlight.paragraphId);
        if (row >= 0)
            Q_EMIT scrollToRow(row);
    });
}

void DetailPlaybackFollow::playingRowMoved(const QRectF& rowFrame) {
    if (!m_page.followPaused() || m_transcriptScrollFrame.height() <= 0)
        return;
    // Window y grows downwards. With a scroll area centred at 400, a row centred at 250 makes the
    // pill point up and one at 900 makes it point down; equal centres count as down. An area
    // without height has no usable centre and was turned away above.
    m_page.setBackToCurrentPointsUp(rowFrame.center().y() < m_transcriptScrollFrame.center().y());
}
