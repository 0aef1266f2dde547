#pragma once

#include "voicetyping/MeetingLivePreviewEngine.h"

#include <QtGlobal>

#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

class TimerSource;

// A live-preview engine that answers what the test scripted: availabilities
// and call outcomes in order, the last of each repeating (ready and an empty
// text when nothing is scripted). A call may take time on the given timer
// source (a fake clock), ending early when its caller cancels it. Records
// every call. GUI thread.
class ScriptedMeetingLivePreviewEngine final : public MeetingLivePreviewEngine {
public:
    explicit ScriptedMeetingLivePreviewEngine(TimerSource* timers = nullptr) : m_timers(timers) {}

    std::deque<MeetingPreviewAvailability> availabilities;
    std::deque<MeetingPreviewCallOutcome> outcomes;
    // When set, answers in place of `outcomes`.
    std::function<MeetingPreviewCallOutcome(const std::vector<float>& samples)> answer;
    // How long each call takes on the timer source; none: it answers at once.
    std::optional<std::chrono::milliseconds> callDuration;

    struct Call {
        qint64 sampleCount = 0;
        bool cancelled = false;
        bool finished = false;
    };
    const std::vector<Call>& calls() const { return m_calls; }
    int availabilityAsked() const { return m_availabilityAsked; }

    MeetingPreviewAvailability availability() override;
    QCoro::Task<MeetingPreviewCallOutcome> transcribe(std::vector<float> samples, std::stop_token stop) override;

private:
    TimerSource* m_timers;
    std::vector<Call> m_calls;
    int m_availabilityAsked = 0;
};
