#include "state/recording/RecordingState.h"

#include "state/VirevidState.h"

#include "audio/capture/RecorderControl.h"
#include "audio/recorder/AUHALRecorderControl.h"
#include "core/Error.h"
#include "core/Log.h"

#include <QMetaObject>
#include <QPointer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>

using namespace Qt::Literals::StringLiterals;

namespace {

QString limitText(double seconds) { return QString::number(seconds, 'f', 1); }

std::chrono::milliseconds timerDelay(double seconds) {
    return std::chrono::milliseconds(std::llround(std::max(0.0, seconds) * 1000.0));
}

// The limit's stop runs on a later turn of the event loop, never inside the
// timer's own callback or inside the resume that found the limit used up: the
// resume finishes first (its status text included) and the stop then has the
// last word. The turn is dropped with the state; by then the recording may
// have been paused or ended, so it checks again.
void queueMaxDurationStop(VirevidState& state, quint64 generation, QString line) {
    QPointer<VirevidState> self(&state);
    auto stop = [self, generation, line = std::move(line)] {
        if (!self || self->recording().recordingPauseGeneration != generation || !self->isRecording() ||
            self->isRecordingPaused())
            return;
        logLine(line);
        // Runs on by itself once dropped; it catches at its top.
        QCoro::Task<void> stopping =
            RecordingState::toggleRecordDetached(self, false, std::nullopt, std::nullopt, false, false);
        Q_UNUSED(stopping);
    };
    QMetaObject::invokeMethod(&state, std::move(stop), Qt::QueuedConnection);
}

// Pauses or resumes the recorder that started the recording, even when the
// setting was flipped since: the other one would act on nothing. Gives the
// recorder's failure, if any. The recorders are taken before the first
// suspension, so the state may go while it waits. (The task's own value
// cannot be an exception_ptr: the task keeps its exception in one.)
struct RecorderSwitch {
    std::exception_ptr failure;
};

QCoro::Task<RecorderSwitch> switchActiveRecorder(const VirevidState& state, bool pause) {
    const bool onAUHAL = state.recording().activeRecorderIsAUHAL.value_or(state.useAUHALRecorder());
    const std::shared_ptr<AUHALRecorderControl> unit = onAUHAL ? state.recording().auhalRecorder : nullptr;
    const std::shared_ptr<RecorderControl> capture = onAUHAL ? nullptr : state.recording().recorder;
    try {
        if (unit) {
            QCoro::Task<> switching = pause ? unit->pauseRecording() : unit->resumeRecording();
            co_await std::move(switching);
        } else if (capture) {
            QCoro::Task<> switching = pause ? capture->pauseRecording() : capture->resumeRecording();
            co_await std::move(switching);
        }
    } catch (...) {
        co_return RecorderSwitch{std::current_exception()};
    }
    co_return RecorderSwitch{};
}

QString failureDetail(const std::exception_ptr& error) {
    QString detail = u"unexpected error"_s;
    visitError(error, [&](const std::exception& caught) {
        if (const auto* known = dynamic_cast<const Error*>(&caught))
            detail = known->logDetail();
    });
    return detail;
}

} // namespace

bool RecordingState::isPauseAvailable() const {
    return m_state.isRecording() && currentRecordingSourceType == MessageSourceType::recorded && !recordingStopInProgress;
}

QCoro::Task<void> RecordingState::pauseRecording() {
    if (!isPauseAvailable() || m_state.isRecordingPaused() || m_state.isRecordingPauseTransitionInProgress())
        co_return;
    const quint64 generation = recordingPauseGeneration;
    m_state.setRecordingPauseTransitionInProgress(true);
    recordingActiveTimeline.pause(m_services.clock.monotonicSeconds());
    pauseMaxDurationTimer();

    QPointer<VirevidState> self(&m_state);
    const std::exception_ptr failure = (co_await switchActiveRecorder(m_state, true)).failure;
    if (!self || self->recording().recordingPauseGeneration != generation || !self->recording().isPauseAvailable())
        co_return;
    if (failure) {
        // The recorder records on: so does the timeline, and the limit counts again.
        logLine(u"VirevidState: Recording pause failed: "_s + failureDetail(failure));
        recordingActiveTimeline.resume(m_services.clock.monotonicSeconds());
        m_state.setRecordingPauseTransitionInProgress(false);
        resumeMaxDurationTimer();
        co_return;
    }
    m_state.setRecordingPaused(true);
    m_state.setRecordingPauseTransitionInProgress(false);
    m_state.updateStatusText(recordingStatusText());
}

QCoro::Task<void> RecordingState::resumeRecording() {
    if (!isPauseAvailable() || !m_state.isRecordingPaused() || m_state.isRecordingPauseTransitionInProgress())
        co_return;
    const quint64 generation = recordingPauseGeneration;
    m_state.setRecordingPauseTransitionInProgress(true);

    QPointer<VirevidState> self(&m_state);
    const std::exception_ptr failure = (co_await switchActiveRecorder(m_state, false)).failure;
    if (!self || self->recording().recordingPauseGeneration != generation || !self->recording().isPauseAvailable())
        co_return;
    if (failure) {
        // Still paused: a later resume may try again.
        logLine(u"VirevidState: Recording resume failed: "_s + failureDetail(failure));
        m_state.setRecordingPauseTransitionInProgress(false);
        co_return;
    }
    recordingActiveTimeline.resume(m_services.clock.monotonicSeconds());
    m_state.setRecordingPaused(false);
    m_state.setRecordingPauseTransitionInProgress(false);
    resumeMaxDurationTimer();
    m_state.updateStatusText(recordingStatusText());
}

void RecordingState::endRecordingPauseState() {
    ++recordingPauseGeneration;
    m_state.setRecordingPaused(false);
    m_state.setRecordingPauseTransitionInProgress(false);
    recordingActiveTimeline.reset();
}

void RecordingState::beginRecordingTimeline(double uptime) {
    ++recordingPauseGeneration;
    m_state.setRecordingPaused(false);
    m_state.setRecordingPauseTransitionInProgress(false);
    // A dictation has no timeline.
    recordingActiveTimeline.start(currentRecordingSourceType == MessageSourceType::recorded, uptime);
}

void RecordingState::startMaxDurationTimer() {
    maxDurationTimer.reset();
    maxDurationElapsed = 0;
    maxDurationTimerStartDate.reset();
    if (currentRecordingSourceType == MessageSourceType::fnQuick)
        return;
    const std::optional<double> limit = maxRecordingDurationSeconds(m_state.maxRecordingDuration());
    if (!limit)
        return;
    const quint64 generation = recordingPauseGeneration;
    maxDurationTimerStartDate = m_services.clock.nowSeconds();
    const QString line = u"⏱️ Max recording duration reached (%1s), auto-stopping..."_s.arg(limitText(*limit));
    // The timer dies with the state (its context), so the callback needs no check of its own.
    maxDurationTimer = m_services.timers.singleShot(timerDelay(*limit), &m_state, [this, generation, line] {
        queueMaxDurationStop(m_state, generation, line);
    });
}

void RecordingState::stopMaxDurationTimer() {
    maxDurationTimer.reset();
    maxDurationElapsed = 0;
    maxDurationTimerStartDate.reset();
}

void RecordingState::pauseMaxDurationTimer() {
    if (maxDurationTimerStartDate) {
        // A wall clock set back meanwhile must not hand time back to the limit.
        maxDurationElapsed += std::max(0.0, m_services.clock.nowSeconds() - *maxDurationTimerStartDate);
    }
    maxDurationTimer.reset();
    maxDurationTimerStartDate.reset();
}

void RecordingState::resumeMaxDurationTimer() {
    maxDurationTimer.reset();
    if (currentRecordingSourceType == MessageSourceType::fnQuick)
        return;
    // Read anew: a limit changed while paused counts from here on.
    const std::optional<double> limit = maxRecordingDurationSeconds(m_state.maxRecordingDuration());
    if (!limit)
        return;
    const quint64 generation = recordingPauseGeneration;
    const double remaining = *limit - maxDurationElapsed;
    if (remaining <= 0) {
        queueMaxDurationStop(m_state, generation, u"⏱️ Max recording duration already exceeded, auto-stopping..."_s);
        return;
    }
    maxDurationTimerStartDate = m_services.clock.nowSeconds();
    const QString line =
        u"⏱️ Max recording duration reached after resume (%1s total), auto-stopping..."_s.arg(limitText(*limit));
    maxDurationTimer = m_services.timers.singleShot(timerDelay(remaining), &m_state, [this, generation, line] {
        queueMaxDurationStop(m_state, generation, line);
    });
}

std::optional<double> RecordingState::maxRecordingDurationSeconds(MaxRecordingDuration duration) {
    switch (duration) {
    case MaxRecordingDuration::unlimited: return std::nullopt;
    case MaxRecordingDuration::thirtyMinutes: return 1800.0;
    case MaxRecordingDuration::oneHour: return 3600.0;
    case MaxRecordingDuration::twoHours: return 7200.0;
    case MaxRecordingDuration::fourHours: return 14400.0;
    case MaxRecordingDuration::sixHours: return 21600.0;
    }
    return std::nullopt;
}
