/*
 * Carries the live preview from start to stop: a timer loop runs rounds, a verdict decides whether
 * a round may go on, and new audio is moved from the tap into per-track queues of sealed
 * stretches. Positions are counted in samples per track, and `consumed` is the reference from
 * which start times, end times and gaps are worked out. Lost audio goes through openGapOnTrack,
 * which saves grey text first, and the next readNewAudio closes the gap. Changes to the board
 * reach the feed and tail through publish, while listeners hear of them through send and
 * tellCommitted.
 */
#include "voicetyping/MeetingLivePreviewController.h"

#include "core/Clock.h"
#include "core/LocalizedText.h"
#include "core/Log.h"
#include "core/TaskHandle.h"
#include "core/TimerSleep.h"
#include "voicetyping/MeetingLivePreviewFeed.h"
#include "voicetyping/MeetingLivePreviewTap.h"

#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr LocalizedText kLivePreviewSpeakerMe{"MeetingLivePreview", "speaker_me",
                                              "Meeting speaker label for local user", "Me"};
constexpr LocalizedText kLivePreviewSpeakerOthers{"MeetingLivePreview", "speaker_others",
                                                  "Meeting speaker label for remote participants", "Others"};

// run() uses these enum values as indexes into a two-element array, so they must stay 0 and 1.
constexpr std::array kLivePreviewStreams{MeetingAudioStream::system, MeetingAudioStream::microphone};

// A template because the controller's PendingSeal is private and cannot be named from a free
// function.
template <typename Seals>
qint64 pendingSampleCount(const Seals& pending) {
    qint64 total = 0;
    for (const auto& seal : pending)
        total += qint64(seal.samples.size());
    return total;
}

} // namespace

MeetingLivePreviewController::MeetingLivePreviewController(const Clock& clock, TimerSource& timers,
                                                           Parameters parameters, QObject* parent)
    : QObject(parent), m_clock(clock), m_timers(timers), m_feed(new MeetingLivePreviewFeed(this)),
      m_tail(new MeetingLivePreviewTail(this)),
      m_tap(std::make_shared<MeetingLivePreviewTap>(parameters.configuration.backlogCapSamples)),
      m_board(parameters.labelsSpeakers), m_configuration(parameters.configuration),
      m_engine(std::move(parameters.engine)), m_isRecording(std::move(parameters.isRecording)),
      m_isPanelVisible(std::move(parameters.isPanelVisible)), m_thermalState(std::move(parameters.thermalState)),
      m_isLowPowerMode(std::move(parameters.isLowPowerMode)) {
    const LivePreviewSegmenter segmenter(LivePreviewSegmenter::configurationFor(m_configuration.maxSegmentSeconds));
    for (TrackRun& track : m_runs)
        track.planner = LivePreviewPlanner(segmenter, 0);
    log = [](const QString& line) { logLine(line); };
    // The parameter hides the public member of the same name, hence `this->`. The lambda refers to
    // the Clock itself, which must outlive this object.
    this->clock = [&source = m_clock] { return source.monotonicSeconds(); };
    // Through a guard: the feed answers empty once its controller is being destroyed.
    m_feed->setCopyText([self = QPointer<MeetingLivePreviewController>(this)] {
        return self ? self->composeCopyText() : QString();
    });
}

// A loop asleep on its timer is woken by the cancellation, finds its QPointer null or the handle
// cancelled, and returns without touching the controller.
MeetingLivePreviewController::~MeetingLivePreviewController() {
    cancelLoop();
}

// --- Start and stop ------------------------------------------------------------------

void MeetingLivePreviewController::start(bool runsLoop) {
    if (m_loop || m_isStopped)
        return;
    m_tap->reset(true);
    send({.kind = u"start"_s});
    if (!runsLoop)
        return;
    // The handle must exist before runLoop is called, because a QCoro task starts at once. The
    // task outlives the local variable holding it, so cancelling m_loop is what ends it.
    m_loop = std::make_shared<TaskHandle>();
    const QCoro::Task<> looping =
        runLoop(QPointer<MeetingLivePreviewController>(this), m_timers, m_configuration.tickSeconds, m_loop);
}

// Static, with a guarded pointer, because the controller may be destroyed while the coroutine is
// suspended. `timers` is a plain reference and must outlive the loop.
QCoro::Task<> MeetingLivePreviewController::runLoop(QPointer<MeetingLivePreviewController> self,
                                                    TimerSource& timers, double tickSeconds,
                                                    std::shared_ptr<TaskHandle> loop) {
    // A negative or non-finite period becomes 0, as rounding NaN or infinity to an integer gives
    // no defined value. A period of 0.25 gives 250 ms.
    const double period = std::isfinite(tickSeconds) ? std::max(tickSeconds, 0.0) : 0.0;
    const auto delay = std::chrono::milliseconds(std::llround(period * 1000.0));
    while (true) {
        co_await sleepOnTimer(timers, delay, loop->stopToken());
        if (!self || loop->isCancelled())
            co_return;
        // The next sleep begins only after the round has ended, so rounds of this loop never
        // overlap and a slow one delays those after it.
        QCoro::Task<> round = self->tick();
        co_await std::move(round);
        // The round may have outlived the controller, so the null check has to come before the
        // member reads.
        if (!self || self->m_isStopped || self->m_disabledReason || loop->isCancelled())
            co_return;
    }
}

// The handle is taken out of m_loop before it is cancelled, so calling this again is harmless.
void MeetingLivePreviewController::cancelLoop() {
    if (const std::shared_ptr<TaskHandle> loop = std::exchange(m_loop, nullptr))
        loop->cancel();
    // A fresh source replaces the triggered one, since a stop request cannot be withdrawn and
    // would otherwise hit later calls too.
    std::exchange(m_callCancel, std::stop_source()).request_stop();
}

// The flag and the new session number are set before anything else, so a call still out belongs to
// an ended session when it returns.
void MeetingLivePreviewController::stop(const QString& reason) {
    if (m_isStopped)
        return;
    m_isStopped = true;
    ++m_sessionID;
    cancelLoop();
    if (!m_configuration.keepsTextAtStop) {
        m_tap->stopAccepting();
        send({.kind = u"stop"_s, .reason = reason});
        return;
    }

    // Speech that was heard but never recognised gets an ellipsis where it
    // began, so the reader knows the preview's text ends short of it.
    const LivePreviewSegmenter& segmenter = run(MeetingAudioStream::system).planner.segmenter();
    // Worked out before commitAllGray, because the choice of start depends on grey text still
    // being there. The markers are placed afterwards, behind the committed words.
    std::array<std::optional<double>, 2> unrecognisedFrom;
    for (const MeetingAudioStream stream : kLivePreviewStreams) {
        const TrackRun& track = run(stream);
        // An open gap already stands for the lost speech here.
        if (track.gapOpen)
            continue;
        const MeetingLivePreviewTap::Drained drained = m_tap->drain(stream);
        const bool showsGray = !m_board.grayText(stream).isEmpty();
        std::vector<float> heard;
        for (const PendingSeal& seal : track.pending) {
            if (seal.transcribe)
                heard.insert(heard.end(), seal.samples.begin(), seal.samples.end());
        }
        // Grey text already stands for the open tail, so that audio must not count as
        // unrecognised.
        if (!showsGray)
            heard.insert(heard.end(), track.planner.open().begin(), track.planner.open().end());
        heard.insert(heard.end(), drained.samples.begin(), drained.samples.end());
        // Less than one second is ignored: at 16,000 samples a second, 15,999 samples get no
        // marker and 16,000 go on to the speech tests.
        if (qint64(heard.size()) < kSampleRate)
            continue;
        if (!segmenter.holdsSpeech(segmenter.frameLevels(heard)) || !hasSpeechEvidence(heard, stream, false))
            continue;
        // The samples just drained were not added to `consumed`, so with grey text shown and
        // nothing pending, the marker lands where they begin.
        unrecognisedFrom[size_t(stream)] = unshownSpeechStart(stream, showsGray);
    }
    m_tap->stopAccepting();
    m_board.commitAllGray();
    for (const MeetingAudioStream stream : kLivePreviewStreams) {
        if (const std::optional<double> at = unrecognisedFrom[size_t(stream)])
            m_board.placeGapMarker(stream, *at, false);
    }
    for (TrackRun& track : m_runs)
        track.provisionalSamples = 0;
    send({.kind = u"stop"_s, .reason = reason});
    publish();
    // The copy text stays what the preview showed when it ended.
    m_feed->setCopyText([frozen = composeCopyText()] { return frozen; });
}

// --- The round's verdict -------------------------------------------------------------

MeetingLivePreviewController::Verdict MeetingLivePreviewController::verdict() const {
    using Kind = Verdict::Kind;
    // The order of the checks is the priority: off, then pause, then skip. An unsupported engine
    // therefore switches the preview off even while the panel is hidden, and a hidden panel pauses
    // it even while the engine is busy.
    const bool recording = !m_isRecording || m_isRecording();
    const std::shared_ptr<MeetingLivePreviewEngine> engine = m_engine.lock();
    if (!engine)
        return {Kind::off, recording ? u"engine gone"_s : u"not recording"_s};
    if (!recording)
        return {Kind::off, u"not recording"_s};
    const MeetingPreviewAvailability availability = engine->availability();
    if (availability.kind == MeetingPreviewAvailability::Kind::unsupported)
        return {Kind::off, availability.message};
    if (m_isPanelVisible && !m_isPanelVisible())
        return {Kind::pause, u"panel not visible"_s};
    const int thermal = m_thermalState ? m_thermalState() : 0;
    // Level 1 still runs; 2 and above pause.
    if (thermal >= 2)
        return {Kind::pause, u"thermal "_s + QString::number(thermal)};
    if (m_isLowPowerMode && m_isLowPowerMode())
        return {Kind::pause, u"low power mode"_s};
    if (availability.kind == MeetingPreviewAvailability::Kind::notReady)
        return {Kind::skip, availability.message};
    if (availability.kind == MeetingPreviewAvailability::Kind::busy)
        return {Kind::skip, u"gate busy"_s};
    return {Kind::run, {}};
}

void MeetingLivePreviewController::apply(const Verdict& verdict) {
    switch (verdict.kind) {
    case Verdict::Kind::run:
        return;
    case Verdict::Kind::pause:
        pause(verdict.reason);
        return;
    case Verdict::Kind::off:
        disable(verdict.reason);
        return;
    // A skip touches no track, so waiting audio is kept for a later round. Pause and off discard
    // it by opening gaps.
    case Verdict::Kind::skip:
        ++m_stats.skippedRounds;
        send({.kind = u"skip_round"_s, .reason = verdict.reason});
        return;
    }
}

// --- Reading, gaps, pauses -----------------------------------------------------------

void MeetingLivePreviewController::readNewAudio(MeetingAudioStream stream) {
    const MeetingLivePreviewTap::Drained drained = m_tap->drain(stream);
    TrackRun& track = run(stream);
    // A drain that starts beyond `consumed` means samples were lost in between. With 160,000
    // consumed and a drain starting at 192,000, 2 s are counted as dropped and the gap closes at
    // 12 s. A gap left by a pause is closed here too.
    if (track.consumed < drained.start || track.gapOpen) {
        openGapOnTrack(stream);
        m_stats.droppedSeconds += livePreviewSeconds(std::max<qint64>(drained.start - track.consumed, 0));
        // Moved only after openGapOnTrack, which needs the old position for the gap's start. The
        // maximum keeps the position from running backwards.
        track.consumed = std::max(track.consumed, drained.start);
        track.gapOpen = false;
        const double resumedAt = livePreviewSeconds(track.consumed);
        m_board.closeGap(stream, resumedAt);
        send({.kind = u"gap_close"_s, .stream = stream, .end = resumedAt});
    }
    if (m_configuration.skipsSilentRounds) {
        const std::vector<float> levels = track.planner.segmenter().frameLevels(drained.samples);
        // One frame at -60 or louder makes the grey text out of date; no frames at all count as
        // silence. Silent audio leaves provisionalUpToDate as it was.
        const bool heardSomething =
            std::any_of(levels.begin(), levels.end(), [](float level) { return level >= -60.0f; });
        track.newAudioSilent = !heardSomething;
        if (heardSomething)
            track.provisionalUpToDate = false;
    }
    if (drained.samples.empty())
        return;

    track.planner.appendOpen(drained.samples);
    const qint64 received = track.consumed + qint64(drained.samples.size());
    while (std::optional<LivePreviewPlanner::Seal> seal = track.planner.takeSeal()) {
        track.provisionalUpToDate = false;
        // The open tail is the newest audio, so a seal ends where the remaining tail begins. With
        // 320,000 received and 80,000 still open, the end is 15 s. A seal of 96,000 samples,
        // 16,000 of them context, adds 5 s of its own and so starts at 10 s. The size must be read
        // before the samples are moved out below.
        const double end = livePreviewSeconds(received - qint64(track.planner.open().size()));
        const double start = end - livePreviewSeconds(qint64(seal->samples.size()) - seal->contextCount);
        track.pending.push_back({std::move(seal->samples), start, end, seal->forced, seal->transcribe});
    }
    // Set before the backlog loop, because keepGray uses it as the end of the text it commits.
    track.consumed = received;

    // The oldest stretches go first until the total fits; a total equal to the cap stays. The open
    // tail counts towards the total but is never dropped here, so it alone may exceed the cap.
    while (!track.pending.empty() && pendingSampleCount(track.pending) + qint64(track.planner.open().size()) >
                                         m_configuration.backlogCapSamples) {
        const PendingSeal dropped = std::move(track.pending.front());
        track.pending.pop_front();
        if (!m_board.grayText(stream).isEmpty())
            keepGray(stream, u"backlog drop"_s);
        m_stats.droppedSeconds += livePreviewSeconds(qint64(dropped.samples.size()));
        m_board.markDropped(stream, dropped.start, dropped.end);
        send({.kind = u"backlog_drop"_s, .stream = stream, .start = dropped.start, .end = dropped.end});
    }
}

// Where the speech the board does not show yet begins: the oldest sealed
// stretch still waiting, else the end of what was read when grey text
// already stands for the open tail, else the open tail's start.
double MeetingLivePreviewController::unshownSpeechStart(MeetingAudioStream stream, bool grayCoversOpen) const {
    const TrackRun& track = run(stream);
    if (!track.pending.empty())
        return track.pending.front().start;
    if (grayCoversOpen)
        return livePreviewSeconds(track.consumed);
    // With 160,000 samples read and 48,000 of them open, speech begins at 7 s; had grey text
    // covered the tail, the answer would be 10 s.
    return livePreviewSeconds(track.consumed - qint64(track.planner.open().size()));
}

void MeetingLivePreviewController::openGapOnTrack(MeetingAudioStream stream) {
    TrackRun& track = run(stream);
    if (track.gapOpen)
        return;
    // Grey text is promoted first, so words already shown survive the gap. The gap's start must
    // then be computed before the queue and the open tail are cleared, as it is derived from them.
    const int promoted = promoteGray(stream);
    const qint64 openCount = qint64(track.planner.open().size());
    const double gapStart = unshownSpeechStart(stream, promoted > 0);
    m_stats.droppedSeconds += livePreviewSeconds(pendingSampleCount(track.pending) + openCount);
    track.planner.clearOpen();
    track.planner.clearRecent();
    track.pending.clear();
    track.provisionalSamples = 0;
    // Stays set until readNewAudio runs again, which makes repeated calls during one pause do
    // nothing.
    track.gapOpen = true;
    m_board.openGap(stream, gapStart);
    send({.kind = u"gap_open"_s, .stream = stream, .start = gapStart});
}

void MeetingLivePreviewController::pause(const QString& reason) {
    // Only the first call of a pause is logged and announced. Later calls just replace the reason,
    // so resume reports the latest one.
    if (!m_pauseReason) {
        log(u"[MeetingLivePreview] paused: "_s + reason);
        send({.kind = u"pause"_s, .reason = reason});
    }
    m_pauseReason = reason;
    m_tap->stopAccepting();
    for (const MeetingAudioStream stream : kLivePreviewStreams)
        openGapOnTrack(stream);
    publish();
}

void MeetingLivePreviewController::resume() {
    const QString reason = m_pauseReason.value_or(QString());
    log(u"[MeetingLivePreview] resumed after "_s + reason);
    send({.kind = u"resume"_s, .reason = reason});
    m_pauseReason.reset();
    // The gaps stay open here; the next readNewAudio closes them at the position where audio
    // really continues.
    m_tap->resumeAccepting();
}

void MeetingLivePreviewController::disable(const QString& reason) {
    if (m_disabledReason)
        return;
    log(u"[MeetingLivePreview] off for this meeting: "_s + reason);
    send({.kind = u"disable"_s, .reason = reason});
    // The first reason is kept, as later calls return early. It is set before publish so that the
    // tail no longer shows reading.
    m_disabledReason = reason;
    m_tap->stopAccepting();
    for (const MeetingAudioStream stream : kLivePreviewStreams)
        openGapOnTrack(stream);
    cancelLoop();
    publish();
}

void MeetingLivePreviewController::keepGray(MeetingAudioStream stream, const QString& reason) {
    // A copy, because grayText returns a reference into the track that the promotion changes.
    const QString gray = m_board.grayText(stream);
    const int promoted = promoteGray(stream);
    run(stream).provisionalSamples = 0;
    if (promoted > 0)
        send({.kind = u"kept_gray"_s, .stream = stream, .text = gray, .reason = reason});
}

int MeetingLivePreviewController::promoteGray(MeetingAudioStream stream) {
    const QString gray = m_board.grayText(stream);
    // Start and end are read before the board changes. Without a grey start, the text is reported
    // as a stretch of zero length at the end of what was read.
    const double end = livePreviewSeconds(run(stream).consumed);
    const double start = m_board.grayStart(stream).value_or(end);
    const int promoted = m_board.promoteGray(stream);
    if (promoted > 0)
        tellCommitted(stream, MeetingLivePreviewBoard::cleanPreviewText(gray), start, end);
    return promoted;
}

void MeetingLivePreviewController::tellCommitted(MeetingAudioStream stream, const QString& text, double start,
                                                 double end) {
    // The end is never before the start: 12.5 and 12.0 are reported as 12.5 to 12.5.
    if (onCommittedText && !text.isEmpty())
        onCommittedText(CommittedText{stream, start, std::max(start, end), text});
}

// On the microphone the far side's echo and room noise must not be
// recognised: audio counts as speech only when enough of it stands 12 dB
// above the noise floor learned from what was sealed so far.
bool MeetingLivePreviewController::hasSpeechEvidence(const std::vector<float>& samples, MeetingAudioStream stream,
                                                     bool historyOnly) const {
    if (!m_configuration.microphoneSpeechEvidence || stream != MeetingAudioStream::microphone)
        return true;
    const LivePreviewPlanner& planner = run(MeetingAudioStream::microphone).planner;
    const std::vector<float>& history = planner.history();
    // With fewer than 500 learned levels the floor is not relied on, and the audio passes as
    // speech.
    if (history.size() < 500)
        return true;
    const std::vector<float> levels = planner.segmenter().frameLevels(samples);
    // historyOnly leaves the tested audio's own levels out of the floor; otherwise they help to
    // set it.
    const float floor = historyOnly ? planner.segmenter().noiseFloor({}, history).floor
                                    : planner.segmenter().noiseFloor(levels, history).floor;
    // With a floor of -50, frames at -38 or louder count, and ten of them are needed; nine are not
    // enough.
    const auto loud = std::count_if(levels.begin(), levels.end(), [floor](float level) { return level >= floor + 12.0f; });
    return loud >= 10;
}

// --- Publishing ----------------------------------------------------------------------

void MeetingLivePreviewController::publish() {
    // The published version starts at -1 and the board's at 0, so the first call sends the rows
    // even when there are none. After that they are copied only when the version differs.
    if (m_board.rowsVersion() != m_publishedRowsVersion) {
        m_publishedRowsVersion = m_board.rowsVersion();
        m_feed->setRows(m_board.rows());
    }
    // The tail notifies only on a change.
    m_tail->setLines(m_board.tailLines());
    m_tail->setReading(!m_isStopped && !m_pauseReason && !m_disabledReason);
}

bool MeetingLivePreviewController::placeWindowText(MeetingAudioStream stream, const QString& text, double start,
                                                   double end) {
    // A refused text leaves no trace: no event and no publishing.
    if (!m_board.placeWindowText(stream, text, start, end))
        return false;
    send({.kind = u"window_row"_s, .stream = stream, .start = start, .end = end, .text = text});
    publish();
    return true;
}

QString MeetingLivePreviewController::composeCopyText() const {
    QStringList lines;
    // A microphone line starting at 65 s reads "[01:05] Me: text" with the English label. The
    // speaker is written whether or not the board labels speakers.
    for (const MeetingLivePreviewBoard::Line& line : m_board.allLines()) {
        const QString speaker = line.stream == MeetingAudioStream::microphone ? kLivePreviewSpeakerMe.text()
                                                                              : kLivePreviewSpeakerOthers.text();
        lines.append(u"["_s + MeetingLivePreviewBoard::previewTimeLabel(line.start) + u"] "_s + speaker + u": "_s +
                     line.text);
    }
    return lines.join(u'\n');
}

void MeetingLivePreviewController::send(Event event) {
    if (!onEvent)
        return;
    // Stamped here, over whatever time the caller set. If `clock` has been emptied, the
    // controller's own Clock is used.
    event.time = clock ? clock() : m_clock.monotonicSeconds();
    onEvent(event);
}
