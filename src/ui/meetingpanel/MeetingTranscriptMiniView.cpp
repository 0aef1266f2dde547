/*
 * Holds the state behind the live panel and sends a signal only when a value really changes. Two
 * paths feed it: the transcript's change signal, which updates name, markers and phase, and the
 * one-second tick, which updates the duration and audio levels or, once recording has ended, polls
 * the stop. Both use refreshDerived to work out silence and transcript lag from what they stored.
 * User actions go out through the callbacks, and their effect on the meeting comes back through
 * the transcript.
 */
#include "ui/meetingpanel/MeetingTranscriptMiniView.h"

#include "core/LocalizedText.h"
#include "meeting/capture/MeetingCaptureManager.h"
#include "ui/meetingpanel/LiveMeetingTranscript.h"
#include "ui/meetingpanel/MeetingMarkersModel.h"
#include "ui/meetingpanel/MeetingMarkersTexts.h"

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

// The header's group for the screen reader; the key is its own English.
constexpr LocalizedText kRecordingLabel{"MeetingTranscriptMiniView", "Recording...",
                                        "Accessibility label of the live panel's duration"};

// The clock has to give seconds since the epoch, like the start date. A start at 10,000 ms and a
// clock at 75.5 s give 65.5; a missing start date gives 0.
double secondsSince(const QDateTime& start, double nowSeconds) {
    if (!start.isValid())
        return 0;
    return nowSeconds - static_cast<double>(start.toMSecsSinceEpoch()) / 1000.0;
}

} // namespace

// An absent transcript is replaced by an empty one, so m_transcript is never null and the other
// methods use it unchecked. The clock member is declared before m_lastAudibleAt and is therefore
// ready when that is initialised.
MeetingTranscriptMiniView::MeetingTranscriptMiniView(const Services& services, Content content, QObject* parent)
    : QObject(parent), m_clock(services.clock), m_timers(services.timers), m_captureManager(services.captureManager),
      m_listServices(services.listServices), m_grantRequester(services.grantRequester),
      m_isStopInFlight(services.isStopInFlight),
      m_transcript(content.transcript ? std::move(content.transcript)
                                      : std::make_shared<LiveMeetingTranscript>(nullptr)),
      m_livePreview(std::move(content.livePreview)), m_chrome(content.chrome),
      m_onAddMarker(std::move(content.onAddMarker)), m_onStop(std::move(content.onStop)),
      m_onClose(std::move(content.onClose)), m_markers(new MeetingMarkersModel(this)),
      m_lastAudibleAt(m_clock.monotonicSeconds()) {
    const MeetingTranscript& transcript = m_transcript->transcript();
    m_meetingName = transcript.meetingName;
    m_isRecording = transcript.isRecording;
    // Filled before the connection below, so the initial markers are not announced as a change.
    m_markers->setMarkers(transcript.markers);
    connect(m_markers, &MeetingMarkersModel::countChanged, this, &MeetingTranscriptMiniView::markerCountChanged);
    connect(m_transcript.get(), &LiveMeetingTranscript::changed, this,
            &MeetingTranscriptMiniView::handleTranscriptChange);
    // As the view is shown; the duration reads 00:00 until the first tick.
    m_stopInFlight = m_isStopInFlight && m_isStopInFlight();
    refreshDerived();
    m_tick = m_timers.repeating(kTickInterval, this, [this] { tick(); });
}

MeetingTranscriptMiniView::~MeetingTranscriptMiniView() = default;

QObject* MeetingTranscriptMiniView::transcriptObject() const {
    return m_transcript.get();
}

QObject* MeetingTranscriptMiniView::captureManagerObject() const {
    return m_captureManager.data();
}

QObject* MeetingTranscriptMiniView::previewFeed() const {
    return m_livePreview ? m_livePreview->feed.data() : nullptr;
}

QObject* MeetingTranscriptMiniView::previewTail() const {
    return m_livePreview ? m_livePreview->tail.data() : nullptr;
}

QString MeetingTranscriptMiniView::meetingName() const {
    return m_meetingName;
}

// Gives the last announced state, not the transcript's current one, so that the phase never
// changes without phaseChanged.
bool MeetingTranscriptMiniView::isRecording() const {
    return m_isRecording;
}

bool MeetingTranscriptMiniView::hasMarkers() const {
    return m_markers->count() > 0;
}

QString MeetingTranscriptMiniView::markerCountText() const {
    return MeetingMarkersTexts::countText(m_markers->count());
}

QString MeetingTranscriptMiniView::addMarkerText() const {
    return m_markerFeedbackVisible ? MeetingMarkersTexts::kMarkerAdded.text() : MeetingMarkersTexts::kAddMarker.text();
}

void MeetingTranscriptMiniView::setChrome(const LivePanelChrome& chrome) {
    if (chrome == m_chrome)
        return;
    m_chrome = chrome;
    Q_EMIT chromeChanged();
}

QString MeetingTranscriptMiniView::recordingLabel() {
    return kRecordingLabel.text();
}

QString MeetingTranscriptMiniView::markersTitle() {
    return MeetingMarkersTexts::kTitle.text();
}

QString MeetingTranscriptMiniView::addMarkerHelp() {
    return MeetingMarkersTexts::kAddMarkerHelp.text();
}

// Fractions are cut off, not rounded: 59.9 reads 00:59, and 3725.9 becomes 3725 and reads 1:02:05.
// NaN and infinity read 00:00.
QString MeetingTranscriptMiniView::formattedDuration(double seconds) {
    // Beyond any real length the cast would overflow.
    const qint64 whole = std::isfinite(seconds) && seconds > 0 && seconds < 1e15 ? static_cast<qint64>(seconds) : 0;
    if (whole < 3600)
        return QString::asprintf("%02lld:%02lld", whole / 60, whole % 60);
    return QString::asprintf("%lld:%02lld:%02lld", whole / 3600, (whole % 3600) / 60, whole % 60);
}

void MeetingTranscriptMiniView::handleTranscriptChange() {
    const MeetingTranscript& transcript = m_transcript->transcript();
    if (transcript.meetingName != m_meetingName) {
        m_meetingName = transcript.meetingName;
        Q_EMIT meetingNameChanged();
    }
    m_markers->setMarkers(transcript.markers);
    if (transcript.isRecording != m_isRecording) {
        // The phase is computed from this flag and the stop flag together, so both are set before
        // the one signal; otherwise a listener could read a mixed state.
        m_isRecording = transcript.isRecording;
        // Read at once, so a stop that already ended gives stopped directly.
        m_stopInFlight = m_isStopInFlight && m_isStopInFlight();
        Q_EMIT phaseChanged();
    }
    refreshDerived();
}

void MeetingTranscriptMiniView::refreshStopInFlight() {
    // Calling an empty std::function throws, hence the test first; no callback counts as no stop
    // running.
    const bool inFlight = m_isStopInFlight && m_isStopInFlight();
    if (inFlight == m_stopInFlight)
        return;
    m_stopInFlight = inFlight;
    Q_EMIT phaseChanged();
}

void MeetingTranscriptMiniView::tick() {
    // A change nobody published still reaches the sections by the next tick.
    if (m_transcript->transcript().isRecording != m_isRecording)
        handleTranscriptChange();
    // The stop state is a plain callback without a signal, so it has to be polled for the phase to
    // move on once the stop has completed.
    if (!m_transcript->transcript().isRecording)
        refreshStopInFlight();
    const MeetingTranscript& transcript = m_transcript->transcript();
    // Leaves the duration at its last recorded value after the meeting has ended.
    if (!transcript.isRecording)
        return;
    // Wall-clock time, as the start date is; a clock set back reads 0
    // rather than a negative duration.
    const double elapsed = std::max(0.0, secondsSince(transcript.startDate, m_clock.nowSeconds()));
    if (elapsed != m_elapsed) {
        m_elapsed = elapsed;
        Q_EMIT elapsedChanged();
    }
    const bool audible = m_captureManager && (m_captureManager->systemAudioLevel() >= kAudibleLevel ||
                                              m_captureManager->microphoneLevel() >= kAudibleLevel);
    if (audible) {
        // Never reset in this view: from the first sound on, refreshDerived measures quiet from
        // m_lastAudibleAt instead of using the duration.
        m_hasObservedAudibleInput = true;
        m_lastAudibleAt = m_clock.monotonicSeconds();
    }
    // Runs last, as it reads the duration and the audible time set above; earlier it would judge
    // by the previous tick.
    refreshDerived();
}

void MeetingTranscriptMiniView::refreshDerived() {
    // Quiet is measured on the monotonic clock, which a changed wall clock
    // leaves alone.
    const double quiet = m_hasObservedAudibleInput ? m_clock.monotonicSeconds() - m_lastAudibleAt : m_elapsed;
    // With the last sound at 100 s on the monotonic clock, 111.9 is not yet silent and 112 is.
    // Before any sound, the duration itself has to reach 12.
    const bool silent = quiet >= kSilenceSeconds;
    if (silent != m_isSilent) {
        m_isSilent = silent;
        Q_EMIT isSilentChanged();
    }
    const QList<TranscriptSegment>& segments = m_transcript->transcript().segments;
    // With no segment yet, the whole duration counts as lag.
    double lag = m_elapsed;
    if (!segments.isEmpty()) {
        // Segments are stored as they arrived, so the last one need not end latest. Ends of 30, 42
        // and 38 with a duration of 50 give a lag of 8.
        double latestEnd = segments.front().endTime;
        for (const TranscriptSegment& segment : segments)
            latestEnd = std::max(latestEnd, segment.endTime);
        // A segment may end after the duration of the last tick, say 50.6 against 50; that reads
        // as 0 rather than a negative lag.
        lag = std::max(0.0, m_elapsed - latestEnd);
    }
    if (lag != m_transcriptLag) {
        m_transcriptLag = lag;
        Q_EMIT transcriptLagChanged();
    }
}

void MeetingTranscriptMiniView::addMarker() {
    if (!m_onAddMarker || !m_onAddMarker())
        return;
    setMarkerFeedbackVisible(true);
    // A second success does not prolong the confirmation: with markers at 0 s and 1 s it hides at
    // 1.2 s, and the reset at 2.2 s finds it hidden and does nothing.
    m_feedbackResets.start(m_timers, kMarkerFeedbackDuration, this, [this] { setMarkerFeedbackVisible(false); });
}

void MeetingTranscriptMiniView::setMarkerFeedbackVisible(bool visible) {
    if (visible == m_markerFeedbackVisible)
        return;
    m_markerFeedbackVisible = visible;
    Q_EMIT markerFeedbackVisibleChanged();
}

// Changes no state here; the phase follows once the transcript reports that recording has ended.
void MeetingTranscriptMiniView::stop() {
    if (m_onStop)
        m_onStop();
}

void MeetingTranscriptMiniView::close() {
    if (m_onClose)
        m_onClose();
}

// An empty text clears the problem, and repeating the current text sends no signal.
void MeetingTranscriptMiniView::setStorageProblem(const QString& text) {
    if (text == m_storageProblem)
        return;
    m_storageProblem = text;
    Q_EMIT storageProblemChanged();
}
