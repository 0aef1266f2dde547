#pragma once

#include "voicetyping/MeetingLivePreviewEngine.h"

#include <functional>
#include <memory>

class TaskHandle;

// The voice-typing preview's engine: the two functions the app-wide state
// gives it, and the call in flight, which the preview cancels when its run
// ends while the meeting controller still awaits the call. Main thread; made
// through std::make_shared, so that a call keeps it alive until it returns.
class VoiceTypingLivePreviewEngine final : public MeetingLivePreviewEngine,
                                           public std::enable_shared_from_this<VoiceTypingLivePreviewEngine> {
public:
    using Availability = std::function<MeetingPreviewAvailability()>;
    // The stop token is triggered when the call is cancelled.
    using Transcribe = std::function<QCoro::Task<MeetingPreviewCallOutcome>(std::vector<float> samples,
                                                                            std::stop_token stop)>;

    VoiceTypingLivePreviewEngine(Availability availability, Transcribe transcribe);
    ~VoiceTypingLivePreviewEngine() override;

    MeetingPreviewAvailability availability() override;
    QCoro::Task<MeetingPreviewCallOutcome> transcribe(std::vector<float> samples, std::stop_token stop) override;

    bool hasCallInFlight() const { return m_inFlight != nullptr; }
    // Cancels the call in flight, if any, and forgets it.
    void cancelInFlight();

private:
    Availability m_availability;
    Transcribe m_transcribe;
    std::shared_ptr<TaskHandle> m_inFlight;
};
