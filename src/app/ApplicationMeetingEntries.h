#pragma once

#include "ui/meetingentry/MeetingEntryContext.h"
#include "ui/meetingentry/MeetingEntryModel.h"
#include "ui/meetingentry/MeetingManualStartModel.h"

class MeetingCoordinator;
class MeetingDetector;
class OsFeatures;
class VirevidState;

// The in-app meeting entries' context in the running program: meeting
// detection's state, the coordinator's recording flag and its starts and
// stops in flight, the app state's model and recording flags, and the
// system gate of meeting recording. Everything must outlive it. GUI thread.
class ApplicationMeetingEntryContext final : public MeetingEntryContext {
public:
    ApplicationMeetingEntryContext(MeetingDetector& detector, MeetingCoordinator& coordinator, VirevidState& state,
                                   const OsFeatures& os, QObject* parent = nullptr);

    bool systemSupportsMeetingRecording() const override { return m_supportsMeetingRecording; }
    MeetingDetectionState detectionState() const override;
    bool isMeetingRecording() const override;
    bool isMeetingStartingOrFinishing() const override;
    bool isModelLoaded() const override;
    bool isAppRecording() const override;
    void hidePrompt() override;
    void startMeeting(const MeetingEntryStart::Request& request) override;
    void prepareUnnamedMeeting(const QString& name) override;

private:
    MeetingDetector& m_detector;
    MeetingCoordinator& m_coordinator;
    VirevidState& m_state;
    // Read once: the system does not change under a running process.
    const bool m_supportsMeetingRecording;
};

// The process's one capsule model and one manual start model over that
// context, for the main window (which attaches them when it is first shown),
// the status-bar menu and the recording-control service. Made once the
// app-wide state exists and taken down before it and the coordinator.
class ApplicationMeetingEntries final {
public:
    ApplicationMeetingEntries(MeetingDetector& detector, MeetingCoordinator& coordinator, VirevidState& state,
                              const OsFeatures& os)
        : m_context(detector, coordinator, state, os), m_entry(m_context), m_manualStart(m_context) {}

    MeetingEntryContext& context() { return m_context; }
    MeetingEntryModel& entry() { return m_entry; }
    MeetingManualStartModel& manualStart() { return m_manualStart; }

private:
    ApplicationMeetingEntryContext m_context;
    MeetingEntryModel m_entry;
    MeetingManualStartModel m_manualStart;
};
