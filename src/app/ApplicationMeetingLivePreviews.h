#pragma once

#include "meeting/pipeline/MeetingTranscriptionPipeline.h"

#include <functional>
#include <memory>

class Clock;
class LowPowerMode;
class TimerSource;
class VirevidState;
class VirevidStateMeetingPreviewEngine;

// The program's live previews of meetings: each a controller over the
// app-wide state as its engine, on the program's clock and timers, pausing
// while the system saves power. The controllers hold their engine weakly,
// so this factory keeps it; until a state is attached no preview is made.
// Linux reports no thermal state that a preview should yield to, so the
// previews see a nominal one. GUI thread.
class ApplicationMeetingLivePreviews final : public MeetingLivePreviewFactory {
public:
    // `lowPowerMode` is shared with the previews made, which may outlive
    // this factory.
    ApplicationMeetingLivePreviews(const Clock& clock, TimerSource& timers, std::shared_ptr<const LowPowerMode> lowPowerMode);
    ~ApplicationMeetingLivePreviews() override;
    ApplicationMeetingLivePreviews(const ApplicationMeetingLivePreviews&) = delete;
    ApplicationMeetingLivePreviews& operator=(const ApplicationMeetingLivePreviews&) = delete;

    // Previews transcribe through `state` from here on; null makes none. A
    // preview made before loses its engine and switches itself off.
    void attachState(VirevidState* state);

    // Both tracks present (the microphone included) label their speakers.
    std::shared_ptr<MeetingLivePreviewController> make(bool includeMicrophone,
                                                       const MeetingLivePreviewController::Configuration& configuration,
                                                       std::function<bool()> isRecording,
                                                       std::function<bool()> isPanelVisible) override;

private:
    const Clock& m_clock;
    TimerSource& m_timers;
    std::shared_ptr<const LowPowerMode> m_lowPowerMode;
    std::shared_ptr<VirevidStateMeetingPreviewEngine> m_engine;
};
