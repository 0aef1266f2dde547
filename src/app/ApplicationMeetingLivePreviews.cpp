/*
 * Holds one preview engine over the attached state and hands it to each controller it makes,
 * together with the caller's callbacks and a power-saving query. attachState must come before
 * make, which otherwise yields null.
 */
#include "app/ApplicationMeetingLivePreviews.h"

#include "core/Clock.h"
#include "platform/power/LowPowerMode.h"
#include "state/voicetyping/VirevidStateMeetingPreviewEngine.h"
#include "voicetyping/MeetingLivePreviewController.h"

#include <utility>

ApplicationMeetingLivePreviews::ApplicationMeetingLivePreviews(const Clock& clock, TimerSource& timers,
                                                               std::shared_ptr<const LowPowerMode> lowPowerMode)
    : m_clock(clock), m_timers(timers), m_lowPowerMode(std::move(lowPowerMode)) {}

ApplicationMeetingLivePreviews::~ApplicationMeetingLivePreviews() = default;

void ApplicationMeetingLivePreviews::attachState(VirevidState* state) {
    // Attaching the same state again still builds a new engine, so previews made earlier lose
    // theirs in that case too.
    m_engine = state ? std::make_shared<VirevidStateMeetingPreviewEngine>(state) : nullptr;
}

std::shared_ptr<MeetingLivePreviewController> ApplicationMeetingLivePreviews::make(
    bool includeMicrophone, const MeetingLivePreviewController::Configuration& configuration,
    std::function<bool()> isRecording, std::function<bool()> isPanelVisible) {
    if (!m_engine)
        return nullptr;
    MeetingLivePreviewController::Parameters parameters;
    parameters.engine = m_engine;
    parameters.labelsSpeakers = includeMicrophone;
    parameters.configuration = configuration;
    parameters.isRecording = std::move(isRecording);
    parameters.isPanelVisible = std::move(isPanelVisible);
    parameters.thermalState = [] { return 0; };
    // Captures the shared pointer rather than this, so the query still works once the factory is
    // gone. It asks afresh at each call, and a null pointer counts as not saving power.
    parameters.isLowPowerMode = [lowPowerMode = m_lowPowerMode] {
        return lowPowerMode && lowPowerMode->isLowPowerModeEnabled();
    };
    return std::make_shared<MeetingLivePreviewController>(m_clock, m_timers, std::move(parameters));
}
