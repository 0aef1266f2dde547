/*
 * Adapts the detector, the coordinator and the app state to the one context the meeting entries
 * read. Apart from the system gate, no value is stored: getters ask their source at each call, and
 * the constructor joins the sources' signals into one `changed`, after which the entries can read
 * again. Actions are passed straight on without checking those flags.
 */
#include "app/ApplicationMeetingEntries.h"

#include "meeting/coordinator/MeetingCoordinator.h"
#include "meeting/detection/MeetingDetector.h"
#include "meeting/detection/MeetingStartStopActivity.h"
#include "platform/os/OsFeatures.h"
#include "state/VirevidState.h"

ApplicationMeetingEntryContext::ApplicationMeetingEntryContext(MeetingDetector& detector,
                                                               MeetingCoordinator& coordinator, VirevidState& state,
                                                               const OsFeatures& os, QObject* parent)
    : MeetingEntryContext(parent),
      m_detector(detector),
      m_coordinator(coordinator),
      m_state(state),
      m_supportsMeetingRecording(os.meetingCaptureAvailable()) {
    // Each source signal is chained to `changed`, which doesn't say what changed. A getter over a
    // new source needs its own connection here, or listeners would keep showing the old value.
    connect(&m_detector, &MeetingDetector::stateChanged, this, &MeetingEntryContext::changed);
    connect(&m_coordinator, &MeetingCoordinator::isRecordingChanged, this, &MeetingEntryContext::changed);
    // Starts and stops in flight are signalled by the activity object, not by the coordinator
    // itself.
    connect(&m_coordinator.startStopActivity(), &MeetingStartStopActivity::inFlightChanged, this,
            &MeetingEntryContext::changed);
    connect(&m_state, &VirevidState::isModelLoadedChanged, this, &MeetingEntryContext::changed);
    connect(&m_state, &VirevidState::isRecordingChanged, this, &MeetingEntryContext::changed);
}

MeetingDetectionState ApplicationMeetingEntryContext::detectionState() const {
    return m_detector.detectionState();
}

bool ApplicationMeetingEntryContext::isMeetingRecording() const {
    return m_coordinator.isRecording();
}

bool ApplicationMeetingEntryContext::isMeetingStartingOrFinishing() const {
    return m_coordinator.startStopActivity().inFlight();
}

bool ApplicationMeetingEntryContext::isModelLoaded() const {
    return m_state.isModelLoaded();
}

bool ApplicationMeetingEntryContext::isAppRecording() const {
    return m_state.isRecording();
}

void ApplicationMeetingEntryContext::hidePrompt() {
    m_coordinator.hidePrompt();
}

void ApplicationMeetingEntryContext::startMeeting(const MeetingEntryStart::Request& request) {
    // Only the request's app is passed on, marked as not automatic.
    m_coordinator.startMeeting(request.app, /*automatic=*/false);
}

void ApplicationMeetingEntryContext::prepareUnnamedMeeting(const QString& name) {
    m_detector.prepareUnnamedMeeting(name);
}
