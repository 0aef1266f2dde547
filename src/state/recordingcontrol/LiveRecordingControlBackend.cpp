/*
 * Serves recording requests that come from shortcuts or the local API, by reading the live app
 * state and passing actions on to the recording state and the meeting coordinator. Queries answer
 * with an empty or false value when the app state is gone. Actions first go through
 * stateForAction, which turns them into nothing under a test runner. An ordinary recording is
 * started and stopped by the same toggle, so the current state is checked before each call.
 * Meetings take a separate path and also need an OS that can capture them.
 */
#include "state/recordingcontrol/LiveRecordingControlBackend.h"

#include "core/Clock.h"
#include "core/Log.h"
#include "library/record/Message.h"
#include "library/status/StatusTexts.h"
#include "meeting/capture/MeetingCaptureManager.h"
#include "meeting/coordinator/MeetingCoordinator.h"
#include "meeting/detection/MeetingDetector.h"
#include "meeting/coordinator/MeetingStopTransaction.h"
#include "meeting/store/MeetingStopTrigger.h"
#include "platform/os/OsFeatures.h"
#include "platform/permissions/MicrophoneAuthorization.h"
#include "platform/screencapture/ScreenCaptureAccess.h"
#include "platform/testhost/TestHost.h"
#include "state/VirevidState.h"
#include "state/localapi/HistoryReporting.h"
#include "state/models/ModelsState.h"
#include "state/recording/RecordingState.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr QStringView kTag = u"RecordingControl";

// Rounds to the nearest millisecond instead of cutting off: 12.3456 s becomes 12346 ms, not 12345.
// The result is in UTC.
QDateTime wallClockDate(double secondsSince1970) {
    return QDateTime::fromMSecsSinceEpoch(std::llround(secondsSince1970 * 1000.0), Qt::UTC);
}

} // namespace

LiveRecordingControlBackend::LiveRecordingControlBackend(QPointer<VirevidState> state,
                                                         LiveRecordingControlServices services)
    : m_state(std::move(state)), m_services(std::move(services)) {}

// Gate for the actions: null means that the caller must do nothing, and the reason has been
// logged. The test runner is checked first, so under it even a live state is not handed out.
VirevidState* LiveRecordingControlBackend::stateForAction(QStringView action) const {
    if (m_services.hostedByTestRunner) {
        logSkippedUnderTestHost(u"recording control "_s + action.toString());
        return nullptr;
    }
    if (m_state)
        return m_state.data();
    logLine(kTag, action.toString() + u" skipped: app state unavailable"_s);
    return nullptr;
}

bool LiveRecordingControlBackend::isModelLoaded() const {
    return m_state && m_state->isModelLoaded();
}

std::optional<QString> LiveRecordingControlBackend::modelLoadError() const {
    return m_state ? m_state->modelLoadError() : std::nullopt;
}

// Matches the toggle's own refusal, which blocks a start while this count is not zero.
bool LiveRecordingControlBackend::isModelSwitching() const {
    return m_state && m_state->models().pendingModelSwitchCount > 0;
}

MicrophoneAuthorizationStatus LiveRecordingControlBackend::microphoneAuthorization() const {
    return m_services.microphone.status();
}

bool LiveRecordingControlBackend::isRecordingStopInProgress() const {
    return m_state && m_state->recording().recordingStopInProgress;
}

bool LiveRecordingControlBackend::isPauseAvailable() const {
    return m_state && m_state->recording().isPauseAvailable();
}

// Describes an ordinary recording or a dictation; meetings have a snapshot of their own. Empty
// means that neither is running.
std::optional<AppRecordingSnapshot> LiveRecordingControlBackend::appSnapshot() const {
    if (!m_state || !m_state->isRecording())
        return std::nullopt;
    const RecordingState& recording = m_state->recording();
    AppRecordingSnapshot snapshot;
    snapshot.kind = recording.currentRecordingSourceType == MessageSourceType::fnQuick
                        ? AppRecordingSnapshot::Kind::voiceTyping
                        : AppRecordingSnapshot::Kind::recording;
    if (recording.recordingStartTime)
        snapshot.startedAt = wallClockDate(*recording.recordingStartTime);
    if (snapshot.kind == AppRecordingSnapshot::Kind::recording && recording.isPauseAvailable()) {
        // Active time only: a paused stretch does not count, and a segment
        // that seems to start in the future adds nothing.
        const double now = m_services.clock.monotonicSeconds();
        // The timeline is measured on the monotonic clock, the start time below on the wall clock;
        // the two must not be mixed. A recording of 60 s with a pause of 20 s reports 40 s.
        snapshot.duration = std::max(0.0, recording.recordingActiveTimeline.activeDuration(now));
    } else if (recording.recordingStartTime) {
        // For dictations and recordings without pause support. The wall clock can be set back: a
        // start at 1000.0 read at 1012.5 gives 12.5 s, read at 990.0 it gives 0 instead of -10.
        snapshot.duration = std::max(0.0, m_services.clock.nowSeconds() - *recording.recordingStartTime);
    }
    snapshot.isPaused = m_state->isRecordingPaused();
    return snapshot;
}

// The order of the tests decides the phase: a running stop comes before recording, and recording
// before a meeting that is merely not stopped yet. If none applies, the meeting is idle.
MeetingSnapshot LiveRecordingControlBackend::meetingSnapshot() const {
    if (!isMeetingRecordingSupported())
        return MeetingSnapshot::idle();
    const MeetingCoordinator& meetings = m_services.meetings;
    MeetingSnapshot snapshot;
    const std::shared_ptr<const MeetingStopTransaction> stop = meetings.stopTransaction();
    // A transaction that has completed may still be held, so its presence alone does not mean
    // finishing; it must have a task, a start time and no completion.
    if (stop && stop->hasTask() && !stop->didComplete() && stop->startedAt()) {
        // The stop has taken over, even while the capture still reports
        // that it records.
        snapshot.phase = MeetingSnapshot::Phase::finishing;
    } else if (meetings.isRecording()) {
        snapshot.phase = MeetingSnapshot::Phase::recording;
        if (meetings.recordingApp())
            snapshot.appName = meetings.recordingAppDisplayName();
        if (const std::shared_ptr<const MeetingTranscript> transcript = meetings.activeTranscript())
            snapshot.startedAt = transcript->startDate;
        snapshot.duration = meetings.recordingDuration();
    } else if (meetings.hasUnstoppedMeeting()) {
        // Reached when a meeting exists but neither records nor is being stopped.
        snapshot.phase = MeetingSnapshot::Phase::starting;
    } else {
        return MeetingSnapshot::idle();
    }
    // Applies to all three active phases, as the journal may be there before recording begins and
    // while the stop runs.
    if (const std::optional<MeetingSessionJournal>& journal = meetings.activeSessionJournal())
        snapshot.noteID = journal->messageID;
    return snapshot;
}

std::optional<QUuid> LiveRecordingControlBackend::lastRecordedMeetingNoteID() const {
    return isMeetingRecordingSupported() ? m_services.meetings.lastRecordedNoteID() : std::nullopt;
}

bool LiveRecordingControlBackend::isMeetingRecordingSupported() const {
    return m_services.osFeatures.meetingCaptureAvailable();
}

// Leaves out deleted notes. A set taken before a recording can be passed to newestNoteID as
// `excluding`, so that notes which were already there are not taken for the new one.
QSet<QUuid> LiveRecordingControlBackend::noteIDs() const {
    QSet<QUuid> ids;
    if (!m_state)
        return ids;
    for (const std::shared_ptr<Message>& note : m_state->messages()) {
        if (!note->isDeleted())
            ids.insert(note->id());
    }
    return ids;
}

// The check for a running recording is essential, since the toggle would stop it. A refused or
// failed start is not reported to the caller, who has to look at the snapshot.
QCoro::Task<> LiveRecordingControlBackend::startRecording() {
    VirevidState* state = stateForAction(u"record.start");
    // Anything recording already, a dictation included, is left alone.
    if (!state || state->isRecording())
        co_return;
    co_await RecordingState::toggleRecordDetached(QPointer<VirevidState>(state), false, std::nullopt, std::nullopt,
                                                  false, false);
}

// When idle, the toggle would start a recording, hence the check. The await lasts through the
// making of the note, except when another stop is already under way: the toggle then returns at
// once.
QCoro::Task<> LiveRecordingControlBackend::stopRecording() {
    VirevidState* state = stateForAction(u"record.stop");
    // A dictation is never stopped from outside.
    if (!state || !state->isRecording() ||
        state->recording().currentRecordingSourceType != MessageSourceType::recorded)
        co_return;
    co_await RecordingState::toggleRecordDetached(QPointer<VirevidState>(state), false, std::nullopt, std::nullopt,
                                                  false, false);
}

// Whether a pause is possible now is left to pauseRecording. An exception from it reaches the
// caller, unlike in start and stop, where toggleRecordDetached logs it.
QCoro::Task<> LiveRecordingControlBackend::pauseRecording() {
    if (VirevidState* state = stateForAction(u"record.pause"))
        co_await state->recording().pauseRecording();
}

QCoro::Task<> LiveRecordingControlBackend::resumeRecording() {
    if (VirevidState* state = stateForAction(u"record.resume"))
        co_await state->recording().resumeRecording();
}

QCoro::Task<MeetingScreenAccess> LiveRecordingControlBackend::screenRecordingAccess() {
    // The quick check settles the granted case; the resolver is awaited only when it says no, and
    // can then tell a needed restart from a missing grant.
    if (m_services.screenCapture.preflight())
        co_return MeetingScreenAccess::granted;
    const ScreenRecordingAccess access =
        co_await m_services.screenRecording.resolveScreenRecordingAccessState(u"recording_control"_s);
    switch (access.state) {
    case ScreenRecordingAccessState::granted: co_return MeetingScreenAccess::granted;
    case ScreenRecordingAccessState::needsRestart: co_return MeetingScreenAccess::needsRestart;
    case ScreenRecordingAccessState::notGranted: break;
    }
    co_return MeetingScreenAccess::notGranted;
}

void LiveRecordingControlBackend::startMeeting(RecordingControlOrigin) {
    // The origin takes no part: the meeting is recorded as started by hand.
    if (!stateForAction(u"meeting.start") || !isMeetingRecordingSupported() || !m_services.startManualMeeting)
        return;
    // An empty result is not a failure: the meeting is then one without a known app, and just the
    // log line differs.
    if (const std::optional<MeetingApp> app = m_services.startManualMeeting()) {
        logLine(kTag, u"meeting.start app="_s + meetingAppLoggableName(*app, m_services.detector.appDetectionState()) +
                          u" (detected)"_s);
    } else {
        logLine(kTag, u"meeting.start generic (no known meeting app detected)"_s);
    }
}

void LiveRecordingControlBackend::stopMeeting(RecordingControlOrigin origin) {
    if (!stateForAction(u"meeting.stop") || !isMeetingRecordingSupported())
        return;
    // Any origin other than shortcuts is recorded as the local API.
    m_services.meetings.stopMeeting(origin == RecordingControlOrigin::shortcuts ? MeetingStopTrigger::shortcuts
                                                                                : MeetingStopTrigger::localAPI);
}

std::optional<QUuid> LiveRecordingControlBackend::newestNoteID(const QSet<QUuid>& excluding) const {
    if (!m_state)
        return std::nullopt;
    // A plain pointer is enough: the message list keeps the notes alive and nothing suspends
    // before the ID is copied out.
    const Message* newest = nullptr;
    for (const std::shared_ptr<Message>& note : m_state->messages()) {
        if (note->isDeleted() || excluding.contains(note->id()))
            continue;
        // Strictly later only: of equal times the one earlier in the list stays.
        if (!newest || note->createdAt() > newest->createdAt())
            newest = note.get();
    }
    return newest ? std::optional<QUuid>(newest->id()) : std::nullopt;
}

// A deleted note is treated like an unknown ID and gives an empty result.
std::optional<RecordingControlNote> LiveRecordingControlBackend::note(const QUuid& id) const {
    if (!m_state)
        return std::nullopt;
    const QList<std::shared_ptr<Message>>& notes = m_state->messages();
    const auto found = std::find_if(notes.begin(), notes.end(), [&](const std::shared_ptr<Message>& note) {
        return note->id() == id && !note->isDeleted();
    });
    if (found == notes.end())
        return std::nullopt;
    const Message& note = **found;
    RecordingControlNote reported;
    reported.id = id;
    reported.status = localApiStatusName(note);
    const std::shared_ptr<Message>& transcribing = m_state->currentTranscribingMessage();
    const StatusTexts& placeholders = StatusTexts::shared();
    // Pending is also read from the text itself: a note waiting for its transcript carries one of
    // the two placeholders, even when it is not the one being transcribed now.
    reported.isPending = (transcribing && transcribing->id() == id) || note.text() == placeholders.processingAudio ||
                         note.text() == placeholders.transcribing;
    // The text is filled in only for a finished note with normal status, so a placeholder is not
    // passed off as a transcript.
    if (!reported.isPending && reported.status == u"normal"_s) {
        const std::optional<QString>& edited = note.editedText();
        // An edit that is present but empty does not count; the note's own text is reported then.
        reported.text = edited && !edited->isEmpty() ? *edited : note.text();
    }
    reported.isRecorded = note.sourceType() == MessageSourceType::recorded;
    return reported;
}
