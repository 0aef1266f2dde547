/*
 * Answers the status menu's questions and passes on its commands, keeping no meeting state of its
 * own, so each answer is the coordinator's current one.
 */
#include "app/ApplicationStatusBarMeetings.h"

#include "meeting/coordinator/MeetingCoordinator.h"
#include "meeting/detection/MeetingStartStopActivity.h"
#include "meeting/store/MeetingStopTrigger.h"
#include "ui/meetingentry/MeetingEntryStart.h"

bool ApplicationStatusBarMeetings::isRecording() const {
    return m_coordinator.isRecording();
}

bool ApplicationStatusBarMeetings::isStartingOrStopping() const {
    return m_coordinator.startStopActivity().inFlight();
}

bool ApplicationStatusBarMeetings::canReopenLiveTranscriptPanel() const {
    return m_coordinator.canReopenLiveTranscriptPanel();
}

void ApplicationStatusBarMeetings::startManualMeeting() {
    // The context is fetched anew for each start; an unset function and a null result both end
    // here.
    if (MeetingEntryContext* context = m_entryContext ? m_entryContext() : nullptr)
        MeetingEntryStart::startManualMeeting(*context);
}

void ApplicationStatusBarMeetings::stopMeeting() {
    // The trigger tells the coordinator where the stop came from.
    m_coordinator.stopMeeting(MeetingStopTrigger::menuBar);
}

void ApplicationStatusBarMeetings::reopenLiveTranscriptPanel() {
    m_coordinator.reopenLiveTranscriptPanel();
}
