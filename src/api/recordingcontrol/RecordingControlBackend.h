#pragma once

#include "api/recordingcontrol/RecordingControlOrigin.h"
#include "api/recordingcontrol/RecordingControlReport.h"
#include "api/recordingcontrol/RecordingControlSnapshots.h"
#include "platform/permissions/MicrophoneAuthorization.h"

#include <QSet>
#include <QString>
#include <QUuid>
#include <QCoro/QCoroTask>

#include <optional>

// Whether meetings may capture the other side's audio now, or only after the
// program restarts.
enum class MeetingScreenAccess { granted, notGranted, needsRestart };

// The only way recording control reads or changes the app. Every member is
// used on the GUI thread and none throws. The actions may return before their
// effect shows: recording control watches the properties for it.
class RecordingControlBackend {
public:
    virtual ~RecordingControlBackend() = default;

    virtual bool isModelLoaded() const = 0;
    // The last load failure's text; none while there is none.
    virtual std::optional<QString> modelLoadError() const = 0;
    virtual bool isModelSwitching() const = 0;
    // Not determined while the sound server does not answer.
    virtual MicrophoneAuthorizationStatus microphoneAuthorization() const = 0;
    // The previous recording is still being stopped and saved.
    virtual bool isRecordingStopInProgress() const = 0;
    virtual bool isPauseAvailable() const = 0;
    // Empty when neither an ordinary recording nor a dictation runs.
    virtual std::optional<AppRecordingSnapshot> appSnapshot() const = 0;
    virtual MeetingSnapshot meetingSnapshot() const = 0;
    // The note of the latest meeting that reached the phase `recording`, kept
    // after that meeting ended; none before any did. A meeting may record and
    // end between two looks at its phase: this says that it did record.
    virtual std::optional<QUuid> lastRecordedMeetingNoteID() const = 0;
    virtual bool isMeetingRecordingSupported() const = 0;
    // Every note outside the Recycle Bin.
    virtual QSet<QUuid> noteIDs() const = 0;

    // Asks the app to start an ordinary recording; the recording may show
    // before or after this returns.
    virtual QCoro::Task<> startRecording() = 0;
    // Returns when the app's stop has run to its end: recorder stopped, note
    // saved and transcribed. The note may show, pending, before that.
    virtual QCoro::Task<> stopRecording() = 0;
    virtual QCoro::Task<> pauseRecording() = 0;
    virtual QCoro::Task<> resumeRecording() = 0;
    virtual QCoro::Task<MeetingScreenAccess> screenRecordingAccess() = 0;
    // Both return at once; the meeting's phase shows the progress.
    virtual void startMeeting(RecordingControlOrigin origin) = 0;
    virtual void stopMeeting(RecordingControlOrigin origin) = 0;

    // The newest note outside the Recycle Bin whose id is not in `excluding`,
    // whatever its source (the caller looks at isRecorded); of notes made at
    // the same moment the one earlier in the library list.
    virtual std::optional<QUuid> newestNoteID(const QSet<QUuid>& excluding) const = 0;
    // The note outside the Recycle Bin with that id.
    virtual std::optional<RecordingControlNote> note(const QUuid& id) const = 0;
};
