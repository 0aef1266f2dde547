/*
 * Runs the rounds of a scripted live preview. Samples collect in the tap; tick() goes through a
 * series of checks, hands the microphone samples to the engine and turns the outcome into a new
 * tail, a skip or a counted failure. Ticks do no round before start(), nor after a stop or once a
 * disabling reason is set. The factory at the end shares ownership of the controllers it makes, so
 * a test can drive and inspect them later.
 */
#include "fakes/voicetyping/ScriptedMeetingLivePreviewController.h"

#include <QCoro/QCoroTask>

using namespace Qt::Literals::StringLiterals;

void ScriptedMeetingLivePreviewTap::append(MeetingAudioStream track, const std::vector<float>& samples) {
    // The lock lets samples be appended on one thread while another takes them.
    std::lock_guard lock(m_mutex);
    std::vector<float>& kept = m_samples[track];
    kept.insert(kept.end(), samples.begin(), samples.end());
}

std::vector<float> ScriptedMeetingLivePreviewTap::takeSamples(MeetingAudioStream track) {
    std::lock_guard lock(m_mutex);
    // Leaves an empty vector behind; a track that never had samples gives an empty one too.
    return std::exchange(m_samples[track], {});
}

ScriptedMeetingLivePreviewController::ScriptedMeetingLivePreviewController(Parameters parameters)
    : m_parameters(std::move(parameters)) {}

void ScriptedMeetingLivePreviewController::publishRows(std::vector<Board::Row> rows) {
    // Replaced before the signal, so a slot that reads board() sees the new rows.
    m_board.rows = std::move(rows);
    Q_EMIT rowsChanged();
}

void ScriptedMeetingLivePreviewController::publishTail(std::vector<Board::TailLine> lines) {
    m_board.tailLines = std::move(lines);
    Q_EMIT tailLinesChanged();
}

void ScriptedMeetingLivePreviewController::start(bool runsOwnLoop) {
    // Only the first start counts, and a start after stop() leaves the controller unstarted.
    if (m_started || m_stopReason)
        return;
    m_started = true;
    // The choice is only recorded: no loop is run here, and rounds come from tick() alone.
    m_startedWithOwnLoop = runsOwnLoop;
}

void ScriptedMeetingLivePreviewController::stop(const QString& reason) {
    ++m_stopCount;
    // A repeated stop replaces the earlier reason.
    m_stopReason = reason;
}

void ScriptedMeetingLivePreviewController::skip(const QString& reason) {
    ++m_stats.skippedRounds;
    m_skipReasons.push_back(reason);
}

QCoro::Task<> ScriptedMeetingLivePreviewController::tick() {
    ++m_ticks;
    // The in-flight flag keeps rounds from overlapping: a tick that comes while an engine call is
    // waiting only raises the tick count.
    if (!m_started || m_stopReason || m_disabledReason || m_roundInFlight)
        co_return;
    if (m_parameters.isRecording && !m_parameters.isRecording()) {
        m_disabledReason = u"not recording"_s;
        co_return;
    }
    // Held until the coroutine ends, so the engine outlives the call even if its owner lets go of
    // it meanwhile.
    const std::shared_ptr<MeetingLivePreviewEngine> engine = m_parameters.engine.lock();
    if (!engine) {
        m_disabledReason = u"engine gone"_s;
        co_return;
    }
    const MeetingPreviewAvailability availability = engine->availability();
    switch (availability.kind) {
    case MeetingPreviewAvailability::Kind::unsupported:
        m_disabledReason = availability.message;
        co_return;
    case MeetingPreviewAvailability::Kind::notReady:
        // Skipping before the call leaves the samples in the tap for a later round.
        skip(availability.message);
        co_return;
    case MeetingPreviewAvailability::Kind::busy:
        skip(u"gate busy"_s);
        co_return;
    case MeetingPreviewAvailability::Kind::ready:
        break;
    }
    m_roundInFlight = true;
    // Stopping does not cancel a call in flight: its owner does.
    QCoro::Task<MeetingPreviewCallOutcome> calling =
        engine->transcribe(m_tap->takeSamples(MeetingAudioStream::microphone), {});
    const MeetingPreviewCallOutcome outcome = co_await std::move(calling);
    m_roundInFlight = false;
    // A stop during the call drops its outcome: no tail is published and no statistic changes.
    if (m_stopReason)
        co_return;
    switch (outcome.kind) {
    case MeetingPreviewCallOutcome::Kind::text: {
        ++m_stats.provisionalCalls;
        m_consecutiveFailures = 0;
        publishTail({Board::TailLine{.stream = MeetingAudioStream::microphone, .ink = {}, .gray = outcome.value}});
        break;
    }
    case MeetingPreviewCallOutcome::Kind::skipped:
        // The samples of this round are already taken and do not come back; the failure streak
        // stays as it was.
        skip(outcome.value);
        break;
    case MeetingPreviewCallOutcome::Kind::failed:
        ++m_stats.failedCalls;
        // With a maximum of 3, two failures, a text and two more failures keep the preview
        // enabled, since the text reset the count; one more failure disables it.
        if (++m_consecutiveFailures >= m_parameters.configuration.maxConsecutiveFailures)
            m_disabledReason = QString::number(m_consecutiveFailures) + u" preview calls failed in a row"_s;
        break;
    }
}

MeetingLivePreviewController::Factory ScriptedMeetingLivePreviewControllers::factory() {
    // Captures `this`, so this object has to outlive the returned function.
    return [this](MeetingLivePreviewController::Parameters parameters) {
        auto controller = std::make_shared<ScriptedMeetingLivePreviewController>(std::move(parameters));
        // Stored before the action runs, so that last() already gives the new controller there.
        m_made.push_back(controller);
        if (m_onMake)
            m_onMake(*controller);
        return std::static_pointer_cast<MeetingLivePreviewController>(controller);
    };
}
