// The four requests on the app's ordinary recording: start, stop, pause and
// resume.
#include "api/recordingcontrol/RecordingControl.h"

#include "core/Log.h"

#include <exception>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr QStringView kRecordStart = u"record.start";
constexpr QStringView kRecordStop = u"record.stop";
constexpr QStringView kRecordPause = u"record.pause";
constexpr QStringView kRecordResume = u"record.resume";

// Starts with a semicolon because it is joined straight onto a finished clause.
const QString kStatusHint = u"; it may still start, or it may have failed — check `murmurscribe status`"_s;

// False for no snapshot and for a dictation alike, which keeps pause and resume away from
// dictations. When it is true the snapshot has a value and may be dereferenced.
bool isOrdinaryRecording(const std::optional<AppRecordingSnapshot>& snapshot) {
    return snapshot && snapshot->kind == AppRecordingSnapshot::Kind::recording;
}

} // namespace

// Returns a report when a recording already runs, throws when something else is in the way, and
// gives no value when the start may go on. The meeting and the previous save are looked at only
// when the app shows no capture of its own.
std::optional<RecordingControlReport> RecordingControl::checkRecordingStart(RecordingControlOrigin origin) const {
    using Code = RecordingControlError::Code;
    const std::optional<AppRecordingSnapshot> app = m_backend->appSnapshot();
    if (!app) {
        const MeetingSnapshot::Phase phase = m_backend->meetingSnapshot().phase;
        // A meeting in the finishing phase is let through: it no longer blocks an ordinary
        // recording.
        if (phase == MeetingSnapshot::Phase::starting || phase == MeetingSnapshot::Phase::recording)
            refuse(origin, kRecordStart, Code::meetingInProgress,
                   u"A meeting is being recorded; stop it first (murmurscribe meeting stop)"_s);
        if (m_backend->isRecordingStopInProgress())
            refuse(origin, kRecordStart, Code::previousRecordingSaving,
                   u"The previous recording is still being saved; try again in a moment"_s);
        return std::nullopt;
    }
    if (app->kind == AppRecordingSnapshot::Kind::voiceTyping)
        refuse(origin, kRecordStart, Code::voiceTypingInProgress,
               u"A Voice Typing dictation is in progress; start the recording after it ends"_s);
    return report(origin, kRecordStart, RecordingControlReport::Outcome::alreadyRecording,
                  u"A recording is already in progress"_s);
}

QCoro::Task<RecordingControlReport> RecordingControl::startRecording(RecordingControlOrigin origin,
                                                                     std::stop_token stop) {
    // Taken before the first suspension. A stop that arrives while this start waits raises the
    // shared number, say from 7 to 8, and the comparisons below then end the start.
    const qint64 generation = s_requests.recordingStopGeneration;
    PendingStart pending(s_requests.pendingRecordingStarts);
    QCoro::Task<> gate = passStartGate(stop);
    co_await std::move(gate);
    const StartInFlight inFlight;

    throwIfStopRequested(s_requests.recordingStopGeneration != generation, origin, kRecordStart);
    if (std::optional<RecordingControlReport> ended = checkRecordingStart(origin))
        co_return std::move(*ended);
    checkModelAndMicrophone(origin, kRecordStart);
    QCoro::Task<bool> modelWait = waitForModel(origin, kRecordStart, stop);
    // After a true result the answers from before the wait may be out of date, so the same checks
    // run once more.
    if (co_await std::move(modelWait)) {
        if (std::optional<RecordingControlReport> ended = checkRecordingStart(origin))
            co_return std::move(*ended);
        checkModelAndMicrophone(origin, kRecordStart);
    }
    // Repeated because a stop may have come during the model wait. Nothing suspends from here to
    // the launch, so this answer still holds there.
    throwIfStopRequested(s_requests.recordingStopGeneration != generation, origin, kRecordStart);
    throwIfCancelled(stop, origin, kRecordStart);

    // From here a stop no longer counts this start as pending but sees it
    // launching, and waits for it: nothing suspends between the two.
    pending.release();
    s_requests.recordingStartLaunching = true;
    // Clears the flag also when the app's start throws; left set, it would make later stops wait
    // for a launch that is over.
    struct LaunchEnd {
        ~LaunchEnd() { s_requests.recordingStartLaunching = false; }
    } launchEnd;
    QCoro::Task<> starting = m_backend->startRecording();
    co_await std::move(starting);

    // The app's start may return before the recording shows, so its return alone does not count as
    // started.
    const auto shows = [this] { return isOrdinaryRecording(m_backend->appSnapshot()); };
    QCoro::Task<WaitEnd> showing = pollUntil(m_timing.recordStart, shows, stop);
    const WaitEnd end = co_await std::move(showing);
    // Cleared here as well as in the guard, so that it is already off while the report is made.
    s_requests.recordingStartLaunching = false;
    switch (end) {
    case WaitEnd::held:
        co_return report(origin, kRecordStart, RecordingControlReport::Outcome::started, u"Recording started"_s);
    case WaitEnd::cancelled:
        co_return report(origin, kRecordStart, RecordingControlReport::Outcome::starting,
                         u"Stopped waiting (the request was cancelled)"_s + kStatusHint);
    case WaitEnd::limitPassed:
        break;
    }
    // The limit is rounded to whole seconds for the text: 4.6 would read as 5.
    co_return report(origin, kRecordStart, RecordingControlReport::Outcome::starting,
                     u"The recording has not started after %1 s"_s.arg(std::llround(m_timing.recordStart)) +
                         kStatusHint);
}

// Walks from the newest note to older ones until one is recorded. The caller's set grows with
// every note passed over, so a later call with the same set does not look at those again.
std::optional<QUuid> RecordingControl::newestRecordedNote(QSet<QUuid>& skipped) const {
    // Each pass skips one more note, so this ends within the library's size.
    while (const std::optional<QUuid> id = m_backend->newestNoteID(skipped)) {
        const std::optional<RecordingControlNote> found = m_backend->note(*id);
        if (found && found->isRecorded)
            return id;
        skipped.insert(*id);
    }
    return std::nullopt;
}

// Takes shared pointers by value, so the coroutine keeps the backend and the stop's state alive
// after the request that began it has ended.
QCoro::Task<> RecordingControl::stopRecordingDetached(std::shared_ptr<RecordingControlBackend> backend,
                                                      std::shared_ptr<RecordingStop> stopping) {
    // No one awaits this coroutine, so a failure is logged here. Catching it also lets the lines
    // below run: without done, the requests waiting on this stop would go on until their time
    // limit.
    try {
        QCoro::Task<> stop = backend->stopRecording();
        co_await std::move(stop);
    } catch (...) {
        logLine(u"RecordingControl", u"record.stop failed: "_s + errorLogValue(std::current_exception()));
    }
    stopping->completion->done = true;
    // Cleared only if it is still this stop's entry. Afterwards a new stop request begins afresh
    // and does not join this one.
    if (s_recordingStop == stopping)
        s_recordingStop.reset();
}

QCoro::Task<RecordingControlReport> RecordingControl::stopRecording(RecordingControlOrigin origin, bool wait,
                                                                    std::stop_token stop) {
    using Outcome = RecordingControlReport::Outcome;
    // A start has been launched but its recording does not show yet. Answering now would say that
    // nothing is recording, and the recording would then appear and run on.
    if (!m_backend->appSnapshot() && s_requests.recordingStartLaunching) {
        const auto settled = [] { return !s_requests.recordingStartLaunching; };
        // One second longer than the start's own polling limit, which leaves that start time to
        // give up and clear the flag first.
        QCoro::Task<WaitEnd> settling = pollUntil(m_timing.recordStart + 1, settled, stop);
        co_await std::move(settling);
    }
    // Read after the wait above, so starts that queued up during it are cancelled too. The
    // launched start has released its count and is not among them.
    const bool cancelledStart = s_requests.pendingRecordingStarts >= 1;
    if (cancelledStart)
        ++s_requests.recordingStopGeneration;

    // The app's stop of this recording is under way: whatever the snapshot
    // shows meanwhile, the recording this request means is that one.
    std::shared_ptr<RecordingStop> stopping = s_recordingStop;
    const bool joined = stopping != nullptr;
    const std::optional<AppRecordingSnapshot> app = m_backend->appSnapshot();
    // With no stop to join and no capture there is nothing to stop; the outcome only tells whether
    // a waiting start was cancelled.
    if (!joined && !app) {
        if (cancelledStart)
            co_return report(origin, kRecordStop, Outcome::cancelledPendingStart,
                             u"No recording was running; the start request in progress was cancelled before it "
                             u"reached the microphone"_s);
        co_return report(origin, kRecordStop, Outcome::notRecording,
                         m_backend->isRecordingStopInProgress()
                             ? u"No recording in progress (the last one is being saved)"_s
                             : u"No recording in progress"_s);
    }
    // A dictation is never stopped from here. When a stop was joined this test is skipped, since a
    // dictation that began meanwhile does not change which recording is meant.
    if (!joined && app->kind == AppRecordingSnapshot::Kind::voiceTyping) {
        if (cancelledStart)
            co_return report(origin, kRecordStop, Outcome::cancelledPendingStart,
                             u"The start request in progress was cancelled; a Voice Typing dictation is running "
                             u"and is left alone"_s);
        co_return report(origin, kRecordStop, Outcome::notRecording,
                         u"No recording in progress; a Voice Typing dictation is running and is left alone"_s);
    }

    if (!joined) {
        // Notes that existed before the stop are never the recording's;
        // neither is an import, a dictation or a meeting that lands while it
        // is saved.
        stopping = std::make_shared<RecordingStop>();
        // Must be taken before the app's stop begins: a note added during the stop would otherwise
        // count as old and never be found.
        stopping->notesBefore = m_backend->noteIDs();
        // Set before the call below, because a QCoro task starts running at once. If the app's
        // stop ended without suspending, setting this afterwards would leave a finished stop for
        // later requests to join.
        s_recordingStop = stopping;
        // Not a child of this request: the app's stop runs to its end
        // whatever becomes of the caller.
        stopRecordingDetached(m_backend, stopping);
    }
    // A copy for this request: the search adds to it, and notesBefore is shared with the requests
    // that joined the same stop.
    QSet<QUuid> skipped = stopping->notesBefore;
    std::optional<QUuid> noteID;
    // The first note found is settled for all requests on this stop. If one finds A and a newer
    // recorded note B lands later, a joined request still reports A.
    const auto lookForNote = [&] {
        if (!noteID)
            noteID = stopping->noteID ? stopping->noteID : newestRecordedNote(skipped);
        if (noteID)
            stopping->noteID = noteID;
    };
    const std::shared_ptr<Completion> completion = stopping->completion;

    // Looks for the note before testing done, so a stop that has just ended still gets a search.
    // Ending on done also spares the full wait when no note is saved.
    const auto noteOrStopped = [&] {
        lookForNote();
        return noteID.has_value() || completion->done;
    };
    QCoro::Task<WaitEnd> appearing = pollUntil(m_timing.noteAppears, noteOrStopped, stop);
    co_await std::move(appearing);

    QString message;
    std::optional<RecordingControlNote> note;
    // Without wait the report carries the note's id but not its contents.
    if (!wait) {
        if (stop.stop_requested())
            message = u"Recording stopped; stopped waiting for its note (the request was cancelled)"_s;
        else if (!noteID)
            message = u"Recording stopped, but its note could not be found (it may not have been saved)"_s;
        else
            message = u"Recording stopped; transcribing"_s;
    } else {
        if (!completion->done) {
            // Either the app's stop ends or the note stops being pending, whichever comes first. A
            // note that cannot be read counts as not final, and the wait goes on.
            const auto stoppedOrFinal = [&] {
                if (completion->done)
                    return true;
                lookForNote();
                if (!noteID)
                    return false;
                const std::optional<RecordingControlNote> current = m_backend->note(*noteID);
                return current && !current->isPending;
            };
            QCoro::Task<WaitEnd> finishing = pollUntil(m_timing.finish, stoppedOrFinal, stop);
            co_await std::move(finishing);
        }
        // Searched once more because the wait can end on done without a look, and is skipped
        // altogether when the stop had already ended.
        lookForNote();
        if (noteID)
            note = m_backend->note(*noteID);
        if (stop.stop_requested())
            message = u"Recording stopped; stopped waiting for its note (the request was cancelled)"_s;
        else if (!noteID)
            message = u"Recording stopped, but its note could not be found (it may not have been saved)"_s;
        else if (note && note->isPending)
            message = u"Recording stopped; the transcript is not ready yet"_s;
        else
            message = u"Recording stopped and transcribed"_s;
    }
    // Both additions can apply to one message: a request may join a running stop and cancel a
    // waiting start.
    if (joined)
        message += u" (its stop was already under way)"_s;
    if (cancelledStart)
        message += u" (a start request in progress was cancelled)"_s;
    co_return report(origin, kRecordStop, Outcome::stopped, message, noteID, note);
}

QCoro::Task<RecordingControlReport> RecordingControl::pauseRecording(RecordingControlOrigin origin) {
    using Outcome = RecordingControlReport::Outcome;
    const std::optional<AppRecordingSnapshot> app = m_backend->appSnapshot();
    if (!isOrdinaryRecording(app) || !m_backend->isPauseAvailable())
        co_return report(origin, kRecordPause, Outcome::notRecording,
                         u"No recording in progress that can be paused"_s);
    if (app->isPaused)
        co_return report(origin, kRecordPause, Outcome::alreadyPaused, u"The recording is already paused"_s);
    QCoro::Task<> pausing = m_backend->pauseRecording();
    co_await std::move(pausing);
    // The app's pause returns no result, so success is read from a fresh snapshot. If the
    // recording ended meanwhile there is none, and the outcome is notPaused.
    const std::optional<AppRecordingSnapshot> after = m_backend->appSnapshot();
    if (after && after->isPaused)
        co_return report(origin, kRecordPause, Outcome::paused, u"Recording paused"_s);
    co_return report(origin, kRecordPause, Outcome::notPaused,
                     u"The recording could not be paused (it may have stopped)"_s);
}

QCoro::Task<RecordingControlReport> RecordingControl::resumeRecording(RecordingControlOrigin origin) {
    using Outcome = RecordingControlReport::Outcome;
    const std::optional<AppRecordingSnapshot> app = m_backend->appSnapshot();
    if (!isOrdinaryRecording(app) || !m_backend->isPauseAvailable())
        co_return report(origin, kRecordResume, Outcome::notRecording, u"No recording in progress"_s);
    // Mirrors pauseRecording: a recording that is already running is reported and the app is not
    // called.
    if (!app->isPaused)
        co_return report(origin, kRecordResume, Outcome::notPaused, u"The recording is not paused"_s);
    QCoro::Task<> resuming = m_backend->resumeRecording();
    co_await std::move(resuming);
    const std::optional<AppRecordingSnapshot> after = m_backend->appSnapshot();
    if (after && !after->isPaused)
        co_return report(origin, kRecordResume, Outcome::resumed, u"Recording resumed"_s);
    co_return report(origin, kRecordResume, Outcome::alreadyPaused, u"The recording could not be resumed"_s);
}
