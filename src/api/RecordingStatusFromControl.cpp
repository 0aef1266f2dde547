/*
 * Folds the app's recording snapshot and the meeting snapshot into the one status record that
 * clients see. The app's snapshot is looked at first and returns early, so the meeting's phase
 * picks the record only when the app has no recording of its own. Status queries and the relay's
 * reports both go through this function and so follow the same rules.
 */
#include "api/RecordingStatusFromControl.h"

RecordingStatus recordingStatusFromControl(const RecordingControlStatus& status) {
    const MeetingSnapshot& meeting = status.meeting;
    const bool finishing = meeting.phase == MeetingSnapshot::Phase::finishing;
    if (const std::optional<AppRecordingSnapshot>& app = status.app) {
        RecordingStatus record;
        record.activity = RecordingActivity{
            app->kind == AppRecordingSnapshot::Kind::voiceTyping ? RecordingKind::voiceTyping : RecordingKind::recording,
            app->isPaused ? LocalAPI::RecordingState::paused : LocalAPI::RecordingState::recording};
        record.startedAt = app->startedAt;
        record.durationSec = app->duration;
        // A meeting that is starting or recording beside the app's own recording leaves no trace
        // in the record; only a finishing one adds its note id.
        if (finishing)
            record.meetingNoteId = meeting.noteID;
        record.meetingFinishing = finishing;
        return record;
    }
    switch (meeting.phase) {
    case MeetingSnapshot::Phase::recording:
    case MeetingSnapshot::Phase::starting: {
        RecordingStatus record;
        record.activity = RecordingActivity{RecordingKind::meeting, meeting.phase == MeetingSnapshot::Phase::recording
                                                                        ? LocalAPI::RecordingState::recording
                                                                        : LocalAPI::RecordingState::starting};
        record.startedAt = meeting.startedAt;
        record.durationSec = meeting.duration;
        record.meetingApp = meeting.appName;
        record.meetingNoteId = meeting.noteID;
        return record;
    }
    case MeetingSnapshot::Phase::finishing: {
        RecordingStatus record;
        record.meetingNoteId = meeting.noteID;
        record.meetingFinishing = true;
        return record;
    }
    case MeetingSnapshot::Phase::idle:
        break;
    }
    return RecordingStatus::inactive();
}

RecordingStatus BackendLocalApiRecordingStatus::currentStatus() {
    return recordingStatusFromControl(RecordingControlStatus{m_backend->appSnapshot(), m_backend->meetingSnapshot()});
}
