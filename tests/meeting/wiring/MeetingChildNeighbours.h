#pragma once

#include "core/Clock.h"
#include "fakes/audio/FakeIdleSystemSleepHold.h"
#include "fakes/meeting/FakeMeetingDetector.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "meeting/coordinator/MeetingCoordinator.h"
#include "meeting/detection/MeetingWindows.h"
#include "meeting/pipeline/MeetingTranscriptionPipeline.h"

// The coordinator's neighbours a meeting child does without: a detector
// that reports nothing, no windows, settings or previews. The child brings
// its capture, store, pipelines and note list, and runs on the real clock
// and timers.
struct MeetingChildNeighbours {
    MeetingCoordinatorServices services(MeetingCaptureManager& capture, MeetingSessionStore& store,
                                        ChunkedTranscriptionPipelineFactory& pipelines, MeetingAppState& appState) {
        return {detector, capture, settings, prompt, panel, panels, store, pipelines, previews, sleep, defaults,
                appState, SystemClock::shared(), QtTimerSource::shared()};
    }

    FakeMeetingDetector detector;
    NullMeetingRecordingSettings settings;
    NullMeetingPromptWindow prompt;
    NullMeetingTranscriptPanel panel;
    NullMeetingRecordingPanels panels;
    NullMeetingLivePreviewFactory previews;
    FakeIdleSystemSleepHold sleep;
    FakeSettingsStore defaults;
};
