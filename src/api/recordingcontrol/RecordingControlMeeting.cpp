// The two meeting requests: start a meeting recording, and stop it.
#include "api/recordingcontrol/RecordingControl.h"

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr QStringView kMeetingStart = u"meeting.start";
constexpr QStringView kMeetingStop = u"meeting.stop";

// A meeting that never leaves idle after its launch has not started.
constexpr double kMeetingLaunchSettleSeconds = 3;

} // namespace

// Has three ways out: a report when a meeting already records, a thrown refusal when something is
// in the way, and no value when the start may go on. startMeeting calls it before and after its
// waits, because the state can change while it is suspended.
std::optional<RecordingControlReport> RecordingControl::checkMeetingStart(RecordingControlOrigin origin) const {
    using Code = RecordingControlError::Code;
    switch (m_backend->meetingSnapshot().phase) {
    case MeetingSnapshot::Phase::recording:
        return report(origin, kMeetingStart, RecordingControlReport::Outcome::alreadyRecording,
                      u"A meeting is already being recorded"_s);
    case MeetingSnapshot::Phase::finishing:
        refuse(origin, kMeetingStart, Code::meetingSaving,
               u"The previous meeting is still being saved; try again when it has finished"_s);
    case MeetingSnapshot::Phase::starting:
        refuse(origin, kMeetingStart, Code::meetingStarting,
               u"A meeting recording is already starting; check `murmurscribe status` in a moment"_s);
    case MeetingSnapshot::Phase::idle:
        break;
    }
    // The meeting side is idle here, so only the app's own capture can still stand in the way.
    const std::optional<AppRecordingSnapshot> app = m_backend->appSnapshot();
    if (!app)
        return std::nullopt;
    if (app->kind == AppRecordingSnapshot::Kind::recording)
        refuse(origin, kMeetingStart, Code::recordingInProgress,
               u"A recording is in progress; stop it first (murmurscribe record stop)"_s);
    // refuse does not return, so this function needs no return after it. With an ordinary
    // recording handled above, what is left is a dictation.
    refuse(origin, kMeetingStart, Code::voiceTypingInProgress,
           u"A Voice Typing dictation is in progress; start the meeting after it ends"_s);
}

QCoro::Task<RecordingControlReport> RecordingControl::startMeeting(RecordingControlOrigin origin,
                                                                   std::stop_token stop) {
    using Code = RecordingControlError::Code;
    using Outcome = RecordingControlReport::Outcome;
    using Phase = MeetingSnapshot::Phase;
    // Read before the first suspension and compared after the waits. If it is 4 here and a stop
    // makes it 5 while this start waits, 5 != 4 ends the start before it launches.
    const qint64 generation = s_requests.meetingStopGeneration;
    // Counted from before the gate, so that a stopMeeting arriving during any wait below finds a
    // start to cancel.
    PendingStart pending(s_requests.pendingMeetingStarts);
    QCoro::Task<> gate = passStartGate(stop);
    co_await std::move(gate);
    const StartInFlight inFlight;

    throwIfStopRequested(s_requests.meetingStopGeneration != generation, origin, kMeetingStart);
    if (!m_backend->isMeetingRecordingSupported())
        refuse(origin, kMeetingStart, Code::meetingUnsupported, u"Meeting recording is not available on this computer"_s);
    if (std::optional<RecordingControlReport> ended = checkMeetingStart(origin))
        co_return std::move(*ended);
    checkModelAndMicrophone(origin, kMeetingStart);
    // Whatever the wait gave, every check runs again below.
    QCoro::Task<bool> modelWait = waitForModel(origin, kMeetingStart, stop);
    co_await std::move(modelWait);
    QCoro::Task<MeetingScreenAccess> accessCheck = m_backend->screenRecordingAccess();
    switch (co_await std::move(accessCheck)) {
    case MeetingScreenAccess::notGranted:
        refuse(origin, kMeetingStart, Code::screenRecordingAccess,
               u"Meeting recording needs system audio from the sound server; start a meeting recording from "
               u"the Murmurscribe tray icon once to grant it"_s);
    case MeetingScreenAccess::needsRestart:
        refuse(origin, kMeetingStart, Code::screenRecordingNeedsRestart,
               u"System audio recording is on but applies after Murmurscribe restarts; restart the app "
               u"and try again"_s);
    case MeetingScreenAccess::granted:
        break;
    }
    // The waits for the model and for the access answer let other requests run, so a meeting or
    // recording may have begun since the first look.
    if (std::optional<RecordingControlReport> ended = checkMeetingStart(origin))
        co_return std::move(*ended);
    checkModelAndMicrophone(origin, kMeetingStart);
    // From this check to the launch nothing suspends, so no stop can slip in between unseen.
    throwIfStopRequested(s_requests.meetingStopGeneration != generation, origin, kMeetingStart);
    throwIfCancelled(stop, origin, kMeetingStart);

    // From the launch on, a stop has to go by the meeting's phase; still counted as pending, this
    // start would be reported as cancelled although it was launched.
    pending.release();
    // Must be read before the launch: a meeting that records at once would otherwise become its
    // own baseline and never count as new.
    const std::optional<QUuid> recordedBefore = m_backend->lastRecordedMeetingNoteID();
    m_backend->startMeeting(origin);
    const double launchedAt = m_now();
    // A meeting that recorded since the launch started, even when it ended
    // before a look saw it record.
    const auto recordedSinceLaunch = [&]() -> std::optional<QUuid> {
        // With note A before the launch, a later B gives B, while A again gives none.
        const std::optional<QUuid> recorded = m_backend->lastRecordedMeetingNoteID();
        return recorded != recordedBefore ? recorded : std::nullopt;
    };

    // Idle or finishing settle the start as failed once the meeting was seen
    // starting, or once it has had a few seconds to show up at all.
    bool settled = false;
    // Holds whether the look before the current one saw the phase starting.
    bool previousSawStarting = false;
    const auto startedOrSettled = [&] {
        const Phase phase = m_backend->meetingSnapshot().phase;
        // The exchange hands back the previous look's answer and stores this one. Starting
        // followed by idle therefore settles at that idle look, while idle from the beginning
        // settles only once more than 3 seconds have passed: at 2.5 it goes on, at 3.1 it ends.
        const bool sawStarting = std::exchange(previousSawStarting, phase == Phase::starting);
        if (phase == Phase::recording || recordedSinceLaunch())
            settled = true;
        else if (phase != Phase::starting && (sawStarting || m_now() - launchedAt > kMeetingLaunchSettleSeconds))
            settled = true;
        return settled;
    };
    // The wait's result is not used; the state is read afresh below, since settled stands for
    // success and failure alike.
    QCoro::Task<WaitEnd> starting = pollUntil(m_timing.meetingStart, startedOrSettled, stop);
    co_await std::move(starting);

    // Success is tested before cancellation, so a request cancelled just as the meeting began to
    // record still reports started.
    const MeetingSnapshot last = m_backend->meetingSnapshot();
    if (last.phase == Phase::recording)
        co_return report(origin, kMeetingStart, Outcome::started, u"Meeting recording started"_s, last.noteID);
    if (const std::optional<QUuid> recorded = recordedSinceLaunch())
        co_return report(origin, kMeetingStart, Outcome::started, u"Meeting recording started"_s, recorded);
    // Cancelling here ends only the waiting. The launch has been handed to the app and is not
    // taken back, hence starting and not a refusal.
    if (stop.stop_requested())
        co_return report(origin, kMeetingStart, Outcome::starting,
                         u"Stopped waiting (the request was cancelled); the meeting recording may still start — "
                         u"check `murmurscribe status`"_s,
                         last.noteID);
    if (!settled && last.phase == Phase::starting)
        co_return report(origin, kMeetingStart, Outcome::starting,
                         u"The meeting recording is still starting; check `murmurscribe status`"_s, last.noteID);
    refuse(origin, kMeetingStart, Code::didNotStart,
           u"The meeting recording did not start; open Murmurscribe to see why"_s);
}

QCoro::Task<RecordingControlReport> RecordingControl::stopMeeting(RecordingControlOrigin origin, bool wait,
                                                                  std::stop_token stop) {
    using Outcome = RecordingControlReport::Outcome;
    using Phase = MeetingSnapshot::Phase;
    // Pending starts are cancelled whatever the phase is, even when a meeting is recording and
    // gets stopped below. One increment reaches every waiting start, as each compares with the
    // number it read itself.
    const bool cancelledStart = s_requests.pendingMeetingStarts >= 1;
    if (cancelledStart)
        ++s_requests.meetingStopGeneration;

    // Kept for the whole request: its note id names the meeting being stopped, and later looks at
    // the phase need not carry it.
    const MeetingSnapshot initial = m_backend->meetingSnapshot();
    Outcome outcome = Outcome::stopped;
    switch (initial.phase) {
    case Phase::recording:
        m_backend->stopMeeting(origin);
        if (!wait)
            co_return report(origin, kMeetingStop, outcome, u"Meeting recording stopped; it is being saved"_s,
                             initial.noteID);
        break;
    // The app is not asked to stop a second time; with wait set, this request just joins the wait
    // for the save.
    case Phase::finishing:
        outcome = Outcome::alreadyStopping;
        if (!wait)
            co_return report(origin, kMeetingStop, outcome, u"The meeting is already stopping; it is being saved"_s,
                             initial.noteID);
        break;
    case Phase::starting:
        refuse(origin, kMeetingStop, RecordingControlError::Code::meetingStarting,
               u"The meeting recording is still starting; try again in a moment"_s);
    case Phase::idle:
        if (cancelledStart)
            co_return report(origin, kMeetingStop, Outcome::cancelledPendingStart,
                             u"No meeting was being recorded; the meeting start in progress was cancelled before "
                             u"anything was captured"_s);
        co_return report(origin, kMeetingStop, Outcome::notRecording, u"No meeting is being recorded"_s);
    }

    // Idle is taken as the end of saving; finishing keeps the wait going.
    const auto saved = [this] { return m_backend->meetingSnapshot().phase == Phase::idle; };
    QCoro::Task<WaitEnd> saving = pollUntil(m_timing.finish, saved, stop);
    co_await std::move(saving);
    // A meeting without a note id gives no note, which leads to the "not in the history yet"
    // message below.
    const std::optional<RecordingControlNote> note =
        initial.noteID ? m_backend->note(*initial.noteID) : std::optional<RecordingControlNote>();
    QString message;
    if (stop.stop_requested())
        message = u"Meeting recording stopped; stopped waiting for it to be saved (the request was cancelled)"_s;
    else if (!note)
        message = u"Meeting recording stopped, but its note is not in the history yet"_s;
    else
        message = u"Meeting recording stopped and saved"_s;
    co_return report(origin, kMeetingStop, outcome, message, initial.noteID, note);
}
