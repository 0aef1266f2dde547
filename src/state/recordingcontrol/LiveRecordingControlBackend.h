#pragma once

#include "api/recordingcontrol/RecordingControlBackend.h"
#include "meeting/detection/MeetingApp.h"

#include <QPointer>
#include <QStringView>

#include <functional>
#include <optional>

class Clock;
class MeetingCoordinator;
class MeetingDetector;
class MicrophoneAuthorization;
class OsFeatures;
class ScreenCaptureAccess;
class ScreenRecordingAccessResolver;
class TimerSource;
class VirevidState;

// What the live backend drives besides the app state. Everything outlives
// the backend; the meeting coordinator and detection are the program's one
// pair, which exist before the state and without it.
struct LiveRecordingControlServices {
    const Clock& clock;
    TimerSource& timers;
    // Whether this system can record meetings at all.
    const OsFeatures& osFeatures;
    // Not determined while the sound server does not answer.
    const MicrophoneAuthorization& microphone;
    // The preflight, and the resolver asked when it does not pass.
    const ScreenCaptureAccess& screenCapture;
    ScreenRecordingAccessResolver& screenRecording;
    MeetingCoordinator& meetings;
    // Names an `other` meeting by what detection last saw.
    const MeetingDetector& detector;
    // The manual start the main window's entries share: the detected Zoom,
    // Teams or Google Meet meeting, else an unnamed one; gives the app it
    // started for, none for an unnamed meeting. It lives with the windows,
    // so the composition root hands it in.
    std::function<std::optional<MeetingApp>()> startManualMeeting;
    // The process runs under a test host: the six actions do nothing.
    bool hostedByTestRunner = false;
};

// Recording control's view of the running program: the app state's
// recording (held weakly, so the backend never keeps the state alive), the
// meeting coordinator's session and the system's permissions. Snapshots are
// read fresh on every call. Without the state the readings give their empty
// values and every action logs that it was skipped; the meeting snapshot,
// the microphone and the meeting gate still answer. GUI thread.
class LiveRecordingControlBackend final : public RecordingControlBackend {
public:
    LiveRecordingControlBackend(QPointer<VirevidState> state, LiveRecordingControlServices services);

    bool isModelLoaded() const override;
    std::optional<QString> modelLoadError() const override;
    bool isModelSwitching() const override;
    MicrophoneAuthorizationStatus microphoneAuthorization() const override;
    bool isRecordingStopInProgress() const override;
    bool isPauseAvailable() const override;
    std::optional<AppRecordingSnapshot> appSnapshot() const override;
    MeetingSnapshot meetingSnapshot() const override;
    std::optional<QUuid> lastRecordedMeetingNoteID() const override;
    bool isMeetingRecordingSupported() const override;
    QSet<QUuid> noteIDs() const override;

    QCoro::Task<> startRecording() override;
    QCoro::Task<> stopRecording() override;
    QCoro::Task<> pauseRecording() override;
    QCoro::Task<> resumeRecording() override;
    QCoro::Task<MeetingScreenAccess> screenRecordingAccess() override;
    void startMeeting(RecordingControlOrigin origin) override;
    void stopMeeting(RecordingControlOrigin origin) override;

    std::optional<QUuid> newestNoteID(const QSet<QUuid>& excluding) const override;
    std::optional<RecordingControlNote> note(const QUuid& id) const override;

private:
    // The state when the action may go on; none after logging why it is
    // skipped (a test host, or the state is gone).
    VirevidState* stateForAction(QStringView action) const;

    QPointer<VirevidState> m_state;
    LiveRecordingControlServices m_services;
};
