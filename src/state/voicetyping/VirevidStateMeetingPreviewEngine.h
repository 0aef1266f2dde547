#pragma once

#include "voicetyping/MeetingLivePreviewEngine.h"

#include <QPointer>

class VirevidState;

// The app-wide state as the meeting live preview's engine. The preview
// holds its engine weakly, so whoever makes previews keeps this adapter; it
// holds the state weakly in turn and answers "engine gone" once the state
// is gone. GUI thread.
class VirevidStateMeetingPreviewEngine final : public MeetingLivePreviewEngine {
public:
    explicit VirevidStateMeetingPreviewEngine(VirevidState* state);

    MeetingPreviewAvailability availability() override;
    QCoro::Task<MeetingPreviewCallOutcome> transcribe(std::vector<float> samples, std::stop_token stop) override;

private:
    QPointer<VirevidState> m_state;
};
