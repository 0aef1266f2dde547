#pragma once

#include "meeting/capture/MeetingCaptureManager.h"
#include "meeting/coordinator/MeetingDetector.h"
#include "meeting/coordinator/MeetingWindows.h"
#include "meeting/pipeline/ChunkedTranscriptionPipeline.h"
#include "meeting/store/MeetingSessionStore.h"
#include "state/library/LibraryNeighbours.h"

#include <memory>

class Clock;
class IdleSystemSleepHold;
class MeetingCoordinator;
class SettingsStore;
class TimerSource;

// The app-wide state as the coordinator reads it, handed over once the
// state exists: the coordinator is made before it, since the state and the
// model manager are built over the coordinator. Until then nothing else
// records and cues are on.
class AttachedMeetingAppState final : public MeetingAppState {
public:
    void attach(MeetingAppState* state) { m_state = state; }
    bool isRecording() const override;
    bool isSoundEffectsEnabled() const override;

private:
    MeetingAppState* m_state = nullptr;
    NullMeetingAppState m_none;
};

// What the library asks of the meetings, answered by the coordinator; the
// store's parts stay null until a meeting store exists. A session that is
// being stopped is no interrupted one even after its capture ended, so the
// reload's recovery waits for the whole stop, not only the capture.
class CoordinatorMeetingLibraryServices final : public NullMeetingLibraryServices {
public:
    explicit CoordinatorMeetingLibraryServices(const MeetingCoordinator& coordinator) : m_coordinator(coordinator) {}
    bool isCapturing() const override;
    QSet<QUuid> reTranscribingMessageIDs() const override;

private:
    const MeetingCoordinator& m_coordinator;
};

// The meeting coordinator of the running program over what this build has
// of its neighbours: capture, pipeline, live preview, detection, windows and
// store are their null forms (a start fails with no capture source); the
// idle-sleep hold, the user defaults, the clock and the timers are the
// program's own. Everything here lives as long as the coordinator.
class ApplicationMeetings final {
public:
    struct Services {
        IdleSystemSleepHold& sleepHold;
        SettingsStore& defaults;
        const Clock& clock;
        TimerSource& timers;
    };

    explicit ApplicationMeetings(const Services& services);
    ~ApplicationMeetings();
    ApplicationMeetings(const ApplicationMeetings&) = delete;
    ApplicationMeetings& operator=(const ApplicationMeetings&) = delete;

    MeetingCoordinator& coordinator() { return *m_coordinator; }
    AttachedMeetingAppState& appState() { return m_appState; }
    MeetingLibraryServices& libraryServices() { return *m_library; }

private:
    NullMeetingDetector m_detector;
    NullMeetingCaptureManager m_capture;
    NullMeetingRecordingSettings m_settings;
    NullMeetingPromptWindow m_prompt;
    NullMeetingTranscriptPanel m_panel;
    NullMeetingRecordingPanels m_panels;
    NullMeetingSessionStore m_store;
    NullChunkedTranscriptionPipelineFactory m_pipelines;
    NullMeetingLivePreviewFactory m_livePreviews;
    AttachedMeetingAppState m_appState;
    std::unique_ptr<MeetingCoordinator> m_coordinator;
    std::unique_ptr<CoordinatorMeetingLibraryServices> m_library;
};
