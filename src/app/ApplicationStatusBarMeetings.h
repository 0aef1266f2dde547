#pragma once

#include "ui/statusbar/StatusBarMeetings.h"

#include <functional>

class MeetingCoordinator;
class MeetingEntryContext;

// The status menu's meeting rows over the coordinator, and its manual start
// through the main window's shared entry context, which the root makes after
// the status item; a start before it exists does nothing. GUI thread.
class ApplicationStatusBarMeetings final : public StatusBarMeetings {
public:
    ApplicationStatusBarMeetings(MeetingCoordinator& coordinator, std::function<MeetingEntryContext*()> entryContext)
        : m_coordinator(coordinator), m_entryContext(std::move(entryContext)) {}

    bool isRecording() const override;
    bool isStartingOrStopping() const override;
    bool canReopenLiveTranscriptPanel() const override;
    void startManualMeeting() override;
    void stopMeeting() override;
    void reopenLiveTranscriptPanel() override;

private:
    MeetingCoordinator& m_coordinator;
    std::function<MeetingEntryContext*()> m_entryContext;
};
