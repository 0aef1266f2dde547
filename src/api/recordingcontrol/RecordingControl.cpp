#include "api/recordingcontrol/RecordingControl.h"

#include "core/Clock.h"
#include "core/Log.h"
#include "core/TimerSleep.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {


// Touched only on the GUI thread, by every instance.
RecordingControl::RequestState g_requests;

void logEnd(RecordingControlOrigin origin, QStringView action, const QString& end) {
    logLine(u"RecordingControl", u"origin=%1 action=%2 %3"_s.arg(rawText(origin), action, end));
}

std::chrono::milliseconds sleepDelay(double seconds) {
    return std::chrono::milliseconds(std::llround(std::max(seconds, 0.0) * 1000.0));
}

} // namespace

RecordingControl::RecordingControl(std::shared_ptr<RecordingControlBackend> backend, Timing timing, Now now,
                                   Sleep sleep)
    : m_backend(std::move(backend)), m_timing(timing), m_now(std::move(now)), m_sleep(std::move(sleep)) {}

RecordingControl::RecordingControl(std::shared_ptr<RecordingControlBackend> backend, const Clock& clock,
                                   TimerSource& timers, Timing timing)
    : RecordingControl(
          std::move(backend), timing, [&clock] { return clock.monotonicSeconds(); },
          [&timers](double seconds, std::stop_token stop) {
              return sleepOnTimer(timers, sleepDelay(seconds), std::move(stop));
          }) {}

RecordingControl::RecordingControl(std::shared_ptr<RecordingControlBackend> backend, const Clock& clock,
                                   TimerSource& timers)
    : RecordingControl(std::move(backend), clock, timers, Timing{}) {}

RecordingControlStatus RecordingControl::currentStatus() const {
    return {m_backend->appSnapshot(), m_backend->meetingSnapshot()};
}

RecordingControl::RequestState RecordingControl::requestState() {
    return g_requests;
}

void RecordingControl::throwIfStopRequested(bool stopRequested, RecordingControlOrigin origin,
                                            QStringView action) const {
    if (!stopRequested)
        return;
    logEnd(origin, action, u"refused=cancelled"_s);
    throw RecordingControlError(RecordingControlError::Code::cancelled,
                                u"A stop request arrived while this start was in progress; nothing was started"_s);
}

void RecordingControl::throwIfCancelled(const std::stop_token& stop, RecordingControlOrigin origin,
                                        QStringView action) const {
    if (!stop.stop_requested())
        return;
    logEnd(origin, action, u"refused=cancelled"_s);
    throw RecordingControlError(RecordingControlError::Code::cancelled, u"The request was cancelled before anything was started"_s);
}

QCoro::Task<RecordingControlReport> RecordingControl::startRecording(RecordingControlOrigin, std::stop_token) {
    co_return RecordingControlReport{RecordingControlReport::Outcome::notRecording, u"No recording in progress"_s, currentStatus(), {}, {}};
}

QCoro::Task<RecordingControlReport> RecordingControl::stopRecording(RecordingControlOrigin, bool, std::stop_token) {
    co_return RecordingControlReport{RecordingControlReport::Outcome::notRecording, u"No recording in progress"_s, currentStatus(), {}, {}};
}

QCoro::Task<RecordingControlReport> RecordingControl::pauseRecording(RecordingControlOrigin) {
    co_return RecordingControlReport{RecordingControlReport::Outcome::notRecording, u"No recording in progress"_s, currentStatus(), {}, {}};
}

QCoro::Task<RecordingControlReport> RecordingControl::resumeRecording(RecordingControlOrigin) {
    co_return RecordingControlReport{RecordingControlReport::Outcome::notRecording, u"No recording in progress"_s, currentStatus(), {}, {}};
}

QCoro::Task<RecordingControlReport> RecordingControl::startMeeting(RecordingControlOrigin, std::stop_token) {
    co_return RecordingControlReport{RecordingControlReport::Outcome::notRecording, u"No meeting is being recorded"_s, currentStatus(), {}, {}};
}

QCoro::Task<RecordingControlReport> RecordingControl::stopMeeting(RecordingControlOrigin, bool, std::stop_token) {
    co_return RecordingControlReport{RecordingControlReport::Outcome::notRecording, u"No meeting is being recorded"_s, currentStatus(), {}, {}};
}
