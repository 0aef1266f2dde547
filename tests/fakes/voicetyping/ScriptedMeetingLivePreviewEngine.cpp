/*
 * Answers availability and transcription from queues the test fills and keeps a record of each
 * call. transcribe() enters the call first, may then wait on the timers, and completes the record
 * at the end.
 */
#include "fakes/voicetyping/ScriptedMeetingLivePreviewEngine.h"

#include "core/TimerSleep.h"

#include <QCoro/QCoroTask>

namespace {

template <typename T>
T nextScripted(std::deque<T>& queue, T fallback) {
    if (queue.empty())
        return fallback;
    T value = queue.front();
    // The last value stays and repeats: a queue of A and B answers A, B, B and so on.
    if (queue.size() > 1)
        queue.pop_front();
    return value;
}

} // namespace

MeetingPreviewAvailability ScriptedMeetingLivePreviewEngine::availability() {
    ++m_availabilityAsked;
    return nextScripted(availabilities, MeetingPreviewAvailability::ready());
}

QCoro::Task<MeetingPreviewCallOutcome> ScriptedMeetingLivePreviewEngine::transcribe(std::vector<float> samples,
                                                                                    std::stop_token stop) {
    // More calls may be added while this one sleeps, so its record is found again by index.
    const size_t index = m_calls.size();
    m_calls.push_back({qint64(samples.size()), false, false});
    // Chosen before the wait, so later changes to the script do not reach this call; with `answer`
    // set, the queue is not used up.
    const MeetingPreviewCallOutcome outcome =
        answer ? answer(samples) : nextScripted(outcomes, MeetingPreviewCallOutcome::text(QString()));
    if (callDuration && m_timers) {
        co_await sleepOnTimer(*m_timers, *callDuration, stop);
    }
    // A stop is only noted; the scripted outcome is returned all the same.
    m_calls[index].cancelled = stop.stop_requested();
    m_calls[index].finished = true;
    co_return outcome;
}
