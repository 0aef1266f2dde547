/*
 * Supplies the checks, waits and endings that the recording and meeting requests are built from.
 * The checks read the backend and either let the request go on or end it through refuse, which
 * logs and throws; a request that gets its result ends in report, which logs and returns that
 * result with a fresh status. The waits are polling loops that alternate a test with one sleep
 * through the injected clock and sleep functions. Control returns to the event loop during those
 * sleeps, so the backend and the static request state can change between two tests.
 */
#include "api/recordingcontrol/RecordingControl.h"

#include "core/Clock.h"
#include "core/Log.h"
#include "core/TimerSleep.h"

#include <chrono>
#include <cmath>
#include <exception>

using namespace Qt::Literals::StringLiterals;

namespace {

// Rounds to the nearest millisecond: 0.1 gives 100 ms, 0.0004 gives 0 ms, and -2 is raised to 0
// first.
std::chrono::milliseconds recordingControlSleepDelay(double seconds) {
    return std::chrono::milliseconds(std::llround(std::max(seconds, 0.0) * 1000.0));
}

void logRecordingControlEnd(RecordingControlOrigin origin, QStringView action, QStringView end) {
    logLine(u"RecordingControl", u"origin=%1 action=%2 %3"_s.arg(rawText(origin), action, end));
}

// An empty error text counts as no error; otherwise a refusal would end in a colon with nothing
// after it.
bool holdsText(const std::optional<QString>& text) {
    return text && !text->isEmpty();
}

} // namespace

// No lock guards these two statics. Coroutines on the one GUI thread interleave only where they
// suspend, so a test and a change that belong together must have no co_await between them.
RecordingControl::RequestState RecordingControl::s_requests;
std::shared_ptr<RecordingControl::RecordingStop> RecordingControl::s_recordingStop;

RecordingControl::RecordingControl(std::shared_ptr<RecordingControlBackend> backend, Timing timing, Now now,
                                   Sleep sleep)
    : m_backend(std::move(backend)), m_timing(timing), m_now(std::move(now)), m_sleep(std::move(sleep)) {}

RecordingControl::RecordingControl(std::shared_ptr<RecordingControlBackend> backend, const Clock& clock,
                                   TimerSource& timers, Timing timing)
    : RecordingControl(
          std::move(backend), timing, [&clock] { return clock.monotonicSeconds(); },
          [&timers](double seconds, std::stop_token stop) {
              return sleepOnTimer(timers, recordingControlSleepDelay(seconds), std::move(stop));
          }) {}

RecordingControl::RecordingControl(std::shared_ptr<RecordingControlBackend> backend, const Clock& clock,
                                   TimerSource& timers)
    : RecordingControl(std::move(backend), clock, timers, Timing{}) {}

RecordingControlStatus RecordingControl::currentStatus() const {
    return {m_backend->appSnapshot(), m_backend->meetingSnapshot()};
}

// Hands out a copy, so changing the result leaves the counters as they are.
RecordingControl::RequestState RecordingControl::requestState() {
    return s_requests;
}

// --- Ends of a request ---------------------------------------------------------------

RecordingControlReport RecordingControl::report(RecordingControlOrigin origin, QStringView action,
                                                RecordingControlReport::Outcome outcome, QString message,
                                                std::optional<QUuid> noteID,
                                                std::optional<RecordingControlNote> note) const {
    logRecordingControlEnd(origin, action, u"outcome="_s + recordingOutcomeRawValue(outcome));
    // The status is read here, at the end of the request, so it shows the state after the action
    // and after any wait.
    return {outcome, std::move(message), currentStatus(), std::move(noteID), std::move(note)};
}

void RecordingControl::refuse(RecordingControlOrigin origin, QStringView action, RecordingControlError::Code code,
                              QString message) const {
    // Logged first, because the throw leaves at once. Callers rely on this never returning and put
    // no return after it.
    logRecordingControlEnd(origin, action, u"refused="_s + RecordingControlError::rawText(code));
    throw RecordingControlError(code, std::move(message));
}

void RecordingControl::throwIfStopRequested(bool stopRequested, RecordingControlOrigin origin,
                                            QStringView action) const {
    if (stopRequested)
        refuse(origin, action, RecordingControlError::Code::cancelled,
               u"A stop request arrived while this start was in progress; nothing was started"_s);
}

// Concerns the caller's own token, while throwIfStopRequested covers a stop made by another
// request. Both give the code cancelled and differ only in the message.
void RecordingControl::throwIfCancelled(const std::stop_token& stop, RecordingControlOrigin origin,
                                        QStringView action) const {
    if (stop.stop_requested())
        refuse(origin, action, RecordingControlError::Code::cancelled,
               u"The request was cancelled before anything was started"_s);
}

// --- Waits ---------------------------------------------------------------------------

QCoro::Task<RecordingControl::WaitEnd> RecordingControl::pollUntil(double limit, std::function<bool()> test,
                                                                   std::stop_token stop) const {
    const double startedAt = m_now();
    for (;;) {
        // Tested before the token and the limit, so a condition that already holds wins over both,
        // and a limit of 0 still gets one test.
        if (test())
            co_return WaitEnd::held;
        if (stop.stop_requested())
            co_return WaitEnd::cancelled;
        // Checked only between sleeps, so a wait can overrun: with a limit of 20 begun at 100, it
        // ends at the first failed test at or after 120.
        if (m_now() >= startedAt + limit)
            co_return WaitEnd::limitPassed;
        QCoro::Task<> pause = m_sleep(m_timing.pollInterval, stop);
        co_await std::move(pause);
    }
}

QCoro::Task<> RecordingControl::passStartGate(std::stop_token stop) const {
    for (;;) {
        // Tested before the gate, so a cancelled request fails even when no start is in flight. It
        // throws directly because there is no origin or action here to log.
        if (stop.stop_requested())
            throw RecordingControlError(RecordingControlError::Code::cancelled,
                                        u"The request was cancelled before anything was started"_s);
        // This wait has no limit of its own; it lasts until the other start's StartInFlight is
        // destroyed. Waiters are not queued: the first to poll after that goes through.
        if (!s_requests.startInFlight)
            co_return;
        QCoro::Task<> pause = m_sleep(m_timing.pollInterval, stop);
        co_await std::move(pause);
    }
}

// --- Checks shared by both starts ----------------------------------------------------

void RecordingControl::checkModelAndMicrophone(RecordingControlOrigin origin, QStringView action) const {
    using Code = RecordingControlError::Code;
    if (m_backend->isModelSwitching())
        refuse(origin, action, Code::modelSwitching,
               u"The transcription model is being switched; try again in a moment"_s);
    const std::optional<QString> loadError = m_backend->modelLoadError();
    // A model that is not loaded but has no error passes, since it may still be loading;
    // waitForModel deals with that. An error beside a loaded model is ignored.
    if (!m_backend->isModelLoaded() && holdsText(loadError))
        refuse(origin, action, Code::modelNotReady, u"The transcription model is not loaded: "_s + *loadError);
    switch (m_backend->microphoneAuthorization()) {
    case MicrophoneAuthorizationStatus::authorized:
        return;
    case MicrophoneAuthorizationStatus::notDetermined:
        // The sound-server layer has no prompt: it answers "not determined"
        // only while neither PulseAudio nor PipeWire answers.
        refuse(origin, action, Code::microphoneAccess,
               u"Murmurscribe cannot reach the sound server (PulseAudio or PipeWire); start it and try again"_s);
    case MicrophoneAuthorizationStatus::denied:
    case MicrophoneAuthorizationStatus::restricted:
        refuse(origin, action, Code::microphoneAccess,
               u"Murmurscribe has no microphone access; allow it in your desktop's privacy settings"_s);
    }
}

// False means the model was ready at once. True tells the caller that time has passed, so what it
// checked earlier may no longer hold.
QCoro::Task<bool> RecordingControl::waitForModel(RecordingControlOrigin origin, QStringView action,
                                                 std::stop_token stop) const {
    if (m_backend->isModelLoaded())
        co_return false;
    // A load error ends the wait too, so a failure after 3 seconds is refused then and not after
    // the full modelLoad limit.
    const auto readyOrFailed = [this] { return m_backend->isModelLoaded() || holdsText(m_backend->modelLoadError()); };
    QCoro::Task<WaitEnd> waiting = pollUntil(m_timing.modelLoad, readyOrFailed, stop);
    const WaitEnd end = co_await std::move(waiting);
    // Asks the token and not the wait's end, so a cancellation is honoured even if the model
    // became ready at the same test.
    throwIfCancelled(stop, origin, action);
    // Held can also mean that loading failed, so the model is asked again.
    if (end == WaitEnd::held && m_backend->isModelLoaded())
        co_return true;
    const std::optional<QString> loadError = m_backend->modelLoadError();
    refuse(origin, action, RecordingControlError::Code::modelNotReady,
           holdsText(loadError) ? u"The transcription model is not loaded: "_s + *loadError
                                : u"The transcription model is not loaded yet; try again in a moment"_s);
}
