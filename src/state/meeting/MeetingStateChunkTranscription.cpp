// One meeting window behind the transcription gate: the wait for the gate
// and the model, the attempt on the active backend, one retry after a short
// pause, and the rebuild of a backend context that keeps failing, at most
// once in 90 s and waited for at most 90 s. Nothing here throws to the
// caller: a window ends completed or failed, each decision in one log line.
// GUI thread.
#include "state/meeting/MeetingState.h"

#include "audio/power/AwakeTime.h"
#include "core/CancelledError.h"
#include "core/Error.h"
#include "core/Log.h"
#include "core/OneShotResult.h"
#include "core/TaskHandle.h"
#include "core/WithTimeout.h"
#include "recognition/catalog/ASRBackend.h"
#include "recognition/dispatch/TranscriptionGateOperation.h"
#include "recognition/dispatch/TranscriptionOperationGate.h"
#include "state/MeetingASRFailure.h"
#include "state/VirevidState.h"
#include "state/VirevidStateServices.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <exception>
#include <memory>
#include <utility>

using namespace Qt::Literals::StringLiterals;

// Named: the state library builds in unity batches.
namespace meeting_chunk_transcription {

using Outcome = MeetingChunkTranscriptionOutcome;

constexpr QStringView kTag = u"MeetingASR";
constexpr double kGateWaitSeconds = 30;
constexpr double kRetryPauseSeconds = 0.5;
// At most one rebuild starts in this span, counted from the previous start;
// it is also how long a window waits for the rebuild's answer.
constexpr double kRebuildSpacingSeconds = 90;
constexpr double kRebuildWaitSeconds = 90;
constexpr int kModelPolls = 1200;
constexpr double kModelPollSeconds = 0.05;

// The stored backend; an identifier that names none counts as Parakeet.
ASRBackend activeBackendOf(const VirevidState& state) {
    return asrBackendFromRaw(state.activeBackend()).value_or(ASRBackend::parakeet);
}

// The error's localised description, as the log lines show it.
QString describeChunkFailure(const std::exception_ptr& error) {
    return errorUserDescription(error, u"unknown error"_s);
}

// One rebuild, awaited by the window that started it. The window frees the
// backend when the answer comes in time; when it gave up waiting, the
// rebuild frees the backend itself once it ends. Touched on the GUI thread
// only.
struct RebuildRun {
    std::shared_ptr<TaskHandle> handle = std::make_shared<TaskHandle>();
    std::shared_ptr<OneShotResult<bool>> forWindow = std::make_shared<OneShotResult<bool>>();
    bool windowGaveUp = false;
    bool ended = false;
};

// Frees the backend a rebuild that outlived its window's wait held.
void releaseLateRebuild(const QPointer<VirevidState>& state, const RebuildRun& run) {
    if (!state)
        return;
    MeetingState& meetings = state->meetings();
    if (meetings.meetingContextRebuildTask == run.handle)
        meetings.meetingContextRebuildTask.reset();
    logLine(kTag, u"Late context rebuild completed \u2014 backend released"_s);
}

// Detached on the GUI thread; holds the state weakly, so a state that went
// meanwhile answers false.
QCoro::Task<> runRebuild(QPointer<VirevidState> state, ASRBackend backend, std::shared_ptr<RebuildRun> run) {
    bool answer = false;
    if (state) {
        try {
            QCoro::Task<bool> rebuilding = state->meetings().rebuildMeetingASRContext(backend);
            answer = co_await std::move(rebuilding);
        } catch (...) {
            // The rebuild answers instead of throwing; should it throw all
            // the same, it did not recover the backend.
            logLine(kTag, u"Context rebuild failed: "_s + describeChunkFailure(std::current_exception()));
            answer = false;
        }
    }
    run->forWindow->resolve(answer);
    run->ended = true;
    if (run->windowGaveUp)
        releaseLateRebuild(state, *run);
}

QCoro::Task<bool> awaitAnswer(std::shared_ptr<OneShotResult<bool>> answer) {
    QObject anchor;
    co_return co_await answer->wait(anchor);
}

// One attempt at the window: its text, or nothing with the failure left in
// `error`. The caller checks that the state still lives either way.
QCoro::Task<std::optional<MeetingState::MeetingChunkText>>
attemptChunk(MeetingState& meetings, std::vector<float> samples, std::stop_token stop, std::exception_ptr& error) {
    try {
        QCoro::Task<MeetingState::MeetingChunkText> attempt =
            meetings.transcribeMeetingChunkOnce(std::move(samples), std::move(stop));
        co_return co_await std::move(attempt);
    } catch (...) {
        error = std::current_exception();
    }
    co_return std::nullopt;
}

// A heard window ends the run of failed ones.
Outcome succeeded(MeetingState& meetings, MeetingState::MeetingChunkText heard) {
    meetings.meetingChunkConsecutiveFailures = 0;
    return Outcome::completed(std::move(heard.text), std::move(heard.words));
}

} // namespace meeting_chunk_transcription

QCoro::Task<MeetingChunkTranscriptionOutcome> MeetingState::transcribeMeetingChunkGated(std::vector<float> samples,
                                                                                        std::stop_token stop) {
    using namespace meeting_chunk_transcription;
    try {
        QCoro::Task<Outcome> gated = m_state.transcriptionGate.acquireTranscriptionGate(
            TranscriptionGateOperation::meetingChunk, kGateWaitSeconds,
            [this, samples = std::move(samples), stop]() mutable {
                return transcribeMeetingChunk(std::move(samples), stop);
            },
            stop);
        co_return co_await std::move(gated);
    } catch (const CancelledError&) {
        logLine(kTag, u"Chunk cancelled while waiting for the transcription gate"_s);
    } catch (...) {
        logLine(kTag, u"Chunk gate failed: "_s + describeChunkFailure(std::current_exception()));
    }
    co_return Outcome::failed();
}

QCoro::Task<MeetingChunkTranscriptionOutcome> MeetingState::transcribeMeetingChunk(std::vector<float> samples,
                                                                                   std::stop_token stop) {
    using namespace meeting_chunk_transcription;
    if (samples.empty())
        co_return Outcome::completed(std::nullopt, std::nullopt);
    if (meetingContextRebuildTask) {
        logLine(kTag, u"Backend context rebuild still in flight \u2014 chunk recorded as failed without ASR"_s);
        co_return Outcome::failed();
    }
    QPointer<VirevidState> state(&m_state);
    if (activeBackendOf(m_state) == ASRBackend::parakeet) {
        QCoro::Task<bool> loading = ensureMeetingParakeetContextLoaded(stop);
        const bool loaded = co_await std::move(loading);
        if (!state || !loaded)
            co_return Outcome::failed();
    }
    QCoro::Task<bool> waiting = waitForMeetingModelReady(stop);
    const bool ready = co_await std::move(waiting);
    if (!state)
        co_return Outcome::failed();
    if (!ready) {
        logLine(kTag, u"Model not ready; skipping chunk"_s);
        co_return Outcome::failed();
    }

    // The samples stay with this window for the retry and the third attempt.
    std::exception_ptr first;
    QCoro::Task<std::optional<MeetingChunkText>> attempt = attemptChunk(*this, samples, stop, first);
    std::optional<MeetingChunkText> heard = co_await std::move(attempt);
    if (!state)
        co_return Outcome::failed();
    if (heard)
        co_return succeeded(*this, std::move(*heard));
    if (!isRetryableMeetingChunkError(first)) {
        logLine(kTag, u"Deterministic chunk failure; retry skipped: "_s + describeChunkFailure(first));
        co_return Outcome::failed();
    }
    logLine(kTag, u"Chunk transcription failed, retrying once: "_s + describeChunkFailure(first));

    std::exception_ptr second;
    QCoro::Task<bool> pausing =
        sleepForAwakeTime(AwakeClock{m_services.clock, m_services.timers}, kRetryPauseSeconds, stop);
    const bool paused = co_await std::move(pausing);
    if (!state)
        co_return Outcome::failed();
    if (!paused) {
        second = std::make_exception_ptr(CancelledError());
    } else {
        QCoro::Task<std::optional<MeetingChunkText>> retry = attemptChunk(*this, samples, stop, second);
        heard = co_await std::move(retry);
        if (!state)
            co_return Outcome::failed();
        if (heard)
            co_return succeeded(*this, std::move(*heard));
    }

    if (stop.stop_requested())
        co_return Outcome::failed();
    if (!isRetryableMeetingChunkError(second)) {
        logLine(kTag, u"Retry produced a deterministic failure; context rebuild skipped: "_s + describeChunkFailure(second));
        co_return Outcome::failed();
    }
    ++meetingChunkConsecutiveFailures;
    logLine(kTag, u"Chunk failed after retry (consecutive #%1): "_s.arg(meetingChunkConsecutiveFailures) +
                      describeChunkFailure(second));

    const AwakeClock awake{m_services.clock, m_services.timers};
    const double now = awake.now();
    if (lastMeetingASRContextRebuild && now - *lastMeetingASRContextRebuild <= kRebuildSpacingSeconds)
        co_return Outcome::failed();
    lastMeetingASRContextRebuild = now;
    const ASRBackend backend = activeBackendOf(m_state);
    logLine(kTag, u"Rebuilding "_s + asrBackendRawText(backend) +
                      u" inference context to clear suspected poisoned state"_s);

    const auto run = std::make_shared<RebuildRun>();
    meetingContextRebuildTask = run->handle;
    runRebuild(state, backend, run);
    QCoro::Task<std::optional<bool>> answering =
        withTimeoutOrNone(m_services.timers, kRebuildWaitSeconds, awaitAnswer(run->forWindow));
    const std::optional<bool> answer = co_await std::move(answering);
    if (!state)
        co_return Outcome::failed();
    if (!answer) {
        logLine(kTag, u"Context rebuild did not return within %1s \u2014 backend reserved until it does"_s.arg(
                          kRebuildWaitSeconds));
        // A rebuild that ended in the very turn the wait ran out found no
        // one to free the backend for.
        run->windowGaveUp = true;
        if (run->ended)
            releaseLateRebuild(state, *run);
        logLine(kTag, u"Context rebuild did not recover this chunk \u2014 dropped"_s);
        co_return Outcome::failed();
    }
    if (meetingContextRebuildTask == run->handle)
        meetingContextRebuildTask.reset();
    if (!*answer) {
        logLine(kTag, u"Context rebuild did not recover this chunk \u2014 dropped"_s);
        co_return Outcome::failed();
    }

    std::exception_ptr third;
    QCoro::Task<std::optional<MeetingChunkText>> last = attemptChunk(*this, std::move(samples), stop, third);
    heard = co_await std::move(last);
    if (!state)
        co_return Outcome::failed();
    if (heard) {
        logLine(kTag, u"Context rebuild recovered this chunk"_s);
        co_return succeeded(*this, std::move(*heard));
    }
    logLine(kTag, u"Rebuilt context still failed: "_s + describeChunkFailure(third));
    logLine(kTag, u"Context rebuild did not recover this chunk \u2014 dropped"_s);
    co_return Outcome::failed();
}

QCoro::Task<bool> MeetingState::waitForMeetingModelReady(std::stop_token stop) {
    using namespace meeting_chunk_transcription;
    if (m_state.isModelLoaded())
        co_return true;
    QPointer<VirevidState> state(&m_state);
    const AwakeClock awake{m_services.clock, m_services.timers};
    for (int poll = 1; poll <= kModelPolls; ++poll) {
        // A sleep cut short by a stop is no error: this poll sees the stop.
        QCoro::Task<bool> sleeping = sleepForAwakeTime(awake, kModelPollSeconds, stop);
        co_await std::move(sleeping);
        if (!state || stop.stop_requested())
            co_return false;
        if (m_state.isModelLoaded())
            co_return true;
        if (const std::optional<QString> error = m_state.modelLoadError(); error && !error->isEmpty()) {
            logLine(kTag, u"Model load failed while waiting; failing chunk: "_s + *error);
            co_return false;
        }
    }
    logLine(kTag, u"Model still loading after 60s; failing chunk"_s);
    co_return false;
}
