// Recording control's live backend over a state after start-up that records
// on the fake recorders, and over the meeting coordinator on that state.
#include "state/recordingcontrol/LiveRecordingControlBackend.h"
#include "state/recordingcontrol/SharedRecordingControl.h"

#include "api/recordingcontrol/RecordingControl.h"
#include "api/RecordingStatusFromControl.h"
#include "library/record/Message.h"
#include "library/status/StatusTexts.h"
#include "meeting/store/MeetingStopTrigger.h"
#include "state/meeting/VirevidMeetingAppState.h"

#include "RecordingScene.h"
#include "StateAfterStartUp.h"
#include "fakes/meeting/HeldScreenRecordingAccessResolver.h"
#include "fakes/platform/FakeMicrophoneAuthorization.h"
#include "fakes/platform/FakeScreenCaptureAccess.h"
#include "meeting/coordinator/MeetingCoordinatorFixture.h"
#include "support/PrintTo.h"
#include "state/models/ModelsState.h"

#include <QDateTime>
#include <QDirIterator>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// Seconds since the epoch, set on the fake clock before the state is made. A recording begun
// before a test passes time therefore starts at exactly this moment, which the expectations write
// out.
constexpr double kStartWallClock = 1'800'000'000.0;

// The meeting coordinator over the scene's state, on the harness's clock.
struct MeetingsOverState : MeetingCoordinatorFakes {
    // The coordinator is built from the base's fakes and from appState. Bases are initialised
    // before members and appState is declared before the coordinator, so both exist by then;
    // swapping the two members would break this.
    MeetingsOverState(VirevidState& state, FakeClock& clock) : appState(state), coordinator(services(appState, clock)) {
        coordinator.configure();
    }
    // Lets the coordinator finish outstanding work while appState and the fakes still exist; they
    // are destroyed after this body.
    ~MeetingsOverState() { drain(coordinator); }

    VirevidMeetingAppState appState;
    MeetingCoordinator coordinator;
};

// Puts a state, a meeting coordinator and fakes for the platform's permissions behind one backend.
// A test builds the backend with makeBackend(), acts on it, moves time with pass(), and compares
// what the backend reports with the state and the coordinator read directly.
class LiveRecordingControlBackendTest : public RecordingScene {
protected:
    LiveRecordingControlBackendTest() {
        // The clock is set first, because the state and the coordinator are made on it.
        harness.clock.setNowSeconds(kStartWallClock);
        makeState();
        markMessageIndexLoaded(*state);
        meetings = std::make_unique<MeetingsOverState>(*state, harness.clock);
    }
    ~LiveRecordingControlBackendTest() override {
        // The shared control belongs to the whole process. Removing it here also covers a test
        // that a failed assertion ended before its own uninstall.
        SharedRecordingControl::uninstall();
        // Some tests have reset the state by now, and a failed assertion may have left a recording
        // running, which is stopped while the fixture is still complete.
        if (state && state->isRecording())
            stop();
        settle();
    }

    // The manual start starts the app the test names; none starts an
    // unnamed meeting.
    LiveRecordingControlServices services(bool hostedByTestRunner = false) {
        // One fake clock serves as time source and as timers, so advancing it moves both. The
        // manual start captures this fixture, so a backend must not call it once the fixture is
        // gone.
        return LiveRecordingControlServices{
            .clock = harness.clock,
            .timers = harness.clock,
            .osFeatures = harness.osFeatures,
            .microphone = microphone,
            .screenCapture = screenCapture,
            .screenRecording = resolver,
            .meetings = meetings->coordinator,
            .detector = meetings->detector,
            .startManualMeeting = [this]() -> std::optional<MeetingApp> {
                // Counted, so a test can show that a skipped start never came this far. The
                // coordinator needs an app in either case and gets `other` for an unnamed meeting,
                // while the caller is told nullopt.
                ++manualStarts;
                meetings->coordinator.startMeeting(manualApp.value_or(MeetingApp::other), false);
                return manualApp;
            },
            .hostedByTestRunner = hostedByTestRunner,
        };
    }
    std::shared_ptr<LiveRecordingControlBackend> makeBackend(bool hostedByTestRunner = false) {
        // The backend gets a plain pointer and does not own the state: tests reset the state under
        // a living backend and check that it notices.
        return std::make_shared<LiveRecordingControlBackend>(state.get(), services(hostedByTestRunner));
    }

    // The clock moves first, then settle() gives the work that became due a chance to run before
    // the test reads anything.
    void pass(double seconds) {
        harness.clock.advance(seconds);
        settle();
    }
    // nullopt can mean no recording or a recording without a duration; a test that has to tell
    // them apart reads appSnapshot() itself.
    std::optional<double> duration() const { return backend->appSnapshot().value_or(AppRecordingSnapshot{}).duration; }

    // Both are asked, so a meeting whose start is still in progress does not count as recording.
    bool meetingRecords() const { return meetings->coordinator.isRecording() && !meetings->coordinator.isStartingMeeting(); }
    // Read from the coordinator's journal and not from the backend, which gives an independent
    // value to compare the backend's note id with. Without an active session it is nullopt.
    std::optional<QUuid> journalNote() const {
        const std::optional<MeetingSessionJournal>& journal = meetings->coordinator.activeSessionJournal();
        return journal ? std::optional<QUuid>(journal->messageID) : std::nullopt;
    }

    FakeMicrophoneAuthorization microphone{MicrophoneAuthorizationStatus::authorized};
    FakeScreenCaptureAccess screenCapture;
    HeldScreenRecordingAccessResolver resolver;
    std::unique_ptr<MeetingsOverState> meetings;
    // nullopt here makes the manual start an unnamed meeting.
    std::optional<MeetingApp> manualApp = MeetingApp::zoom;
    int manualStarts = 0;
    // Empty until a test assigns it. Declared last, so it is destroyed before the coordinator and
    // the fakes it was given.
    std::shared_ptr<LiveRecordingControlBackend> backend;
};

// How a meeting start of recording control ended: its report or the code of
// its refusal.
struct MeetingStartAnswer {
    // False means that no answer has come yet; both optionals are then empty.
    bool done = false;
    std::optional<RecordingControlReport> report;
    std::optional<RecordingControlError::Code> refusal;
};

// The control is held by reference and has to outlive the task. The answer is a shared pointer
// copied into the coroutine, so it stays valid however long the task waits. Either a report or a
// refusal code is stored, not both; an exception of another type would leave `done` false.
QCoro::Task<> answerMeetingStart(RecordingControl& control, std::shared_ptr<MeetingStartAnswer> answer) {
    try {
        answer->report = co_await control.startMeeting(RecordingControlOrigin::localAPI);
    } catch (const RecordingControlError& error) {
        answer->refusal = error.code();
    }
    answer->done = true;
}

// Sets the text alone. Tests that need an edit, a status or the Recycle Bin add it to the returned
// note.
std::shared_ptr<Message> libraryNote(double createdAt, const QString& text,
                                     MessageSourceType source = MessageSourceType::recorded) {
    auto note = std::make_shared<Message>(QUuid::createUuid(), u"2027-01-02 10:00"_s, createdAt, source, std::nullopt);
    note->setText(text);
    return note;
}

} // namespace

// The active time is 30 seconds before the pause and 5 after it, 35 in all; the 60 seconds of
// pause do not count. The wall clock meanwhile runs 30 + 60 + 5 = 95 seconds, the number expected
// once the stop is under way.
TEST_F(LiveRecordingControlBackendTest, anOrdinaryRecordingReportsItsActiveTimeAcrossAPause) {
    backend = makeBackend();
    EXPECT_EQ(backend->appSnapshot(), std::nullopt);
    runTask(backend->startRecording());
    // Waits on the state itself, since the start's task may end before the recording runs.
    ASSERT_TRUE(spinUntil([&] { return state->isRecording(); }));
    ASSERT_TRUE(backend->isPauseAvailable());

    pass(30);
    std::optional<AppRecordingSnapshot> snapshot = backend->appSnapshot();
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->kind, AppRecordingSnapshot::Kind::recording);
    EXPECT_EQ(snapshot->startedAt, QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC));
    EXPECT_EQ(snapshot->duration, 30.0);
    EXPECT_FALSE(snapshot->isPaused);

    runTask(backend->pauseRecording());
    ASSERT_TRUE(state->isRecordingPaused());
    pass(60);
    snapshot = backend->appSnapshot();
    ASSERT_TRUE(snapshot);
    EXPECT_TRUE(snapshot->isPaused);
    EXPECT_EQ(snapshot->duration, 30.0);

    runTask(backend->resumeRecording());
    ASSERT_FALSE(state->isRecordingPaused());
    pass(5);
    EXPECT_EQ(duration(), 35.0);

    // Once its stop is under way pause is gone, and so is the active time:
    // the wall-clock time since the start is all there is.
    state->recording().recordingStopInProgress = true;
    // The flag was set by hand to hold this moment open for reading; it is cleared again before
    // the real stop below.
    EXPECT_FALSE(backend->isPauseAvailable());
    EXPECT_TRUE(backend->isRecordingStopInProgress());
    EXPECT_EQ(duration(), 95.0);
    state->recording().recordingStopInProgress = false;

    // Taken before the stop, so that the note the stop makes is the one that is not in this set.
    const QSet<QUuid> before = backend->noteIDs();
    runTask(backend->stopRecording());
    EXPECT_FALSE(state->isRecording());
    EXPECT_EQ(backend->appSnapshot(), std::nullopt);
    const std::optional<QUuid> made = backend->newestNoteID(before);
    ASSERT_TRUE(made);
    EXPECT_TRUE(backend->noteIDs().contains(*made));
    const std::optional<RecordingControlNote> note = backend->note(*made);
    ASSERT_TRUE(note);
    EXPECT_TRUE(note->isRecorded);
    EXPECT_FALSE(note->isPending);
    // A failed toggle would show up in the log and not as an exception here.
    EXPECT_EQ(log.count(u"[RecordingToggle] Recording toggle failed unexpectedly"_s), 0);
}

TEST_F(LiveRecordingControlBackendTest, aDictationIsReportedAsVoiceTypingAndLeftAlone) {
    backend = makeBackend();
    // The same id starts the dictation and ends it at the close of the test.
    const QUuid session = QUuid::createUuid();
    startDictation(session);
    pass(7);

    const std::optional<AppRecordingSnapshot> snapshot = backend->appSnapshot();
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->kind, AppRecordingSnapshot::Kind::voiceTyping);
    // No pause for a dictation: its time is the wall clock's.
    EXPECT_EQ(snapshot->duration, 7.0);
    EXPECT_FALSE(snapshot->isPaused);

    // Taken while the dictation runs, so the calls of its own start are in it already; start and
    // stop must add none.
    const QStringList calls = harness.calls();
    runTask(backend->startRecording());
    runTask(backend->stopRecording());
    settle();
    EXPECT_EQ(harness.calls(), calls);
    EXPECT_TRUE(state->isRecording());
    // A stop followed by a new start would also leave isRecording() true, so the source type is
    // compared too: it is still the dictation.
    EXPECT_EQ(state->recording().currentRecordingSourceType, MessageSourceType::fnQuick);
    stop(false, session);
}

TEST_F(LiveRecordingControlBackendTest, aTestHostSkipsEveryActionWithItsLine) {
    backend = makeBackend(/*hostedByTestRunner=*/true);
    runTask(backend->startRecording());
    runTask(backend->pauseRecording());
    runTask(backend->resumeRecording());
    runTask(backend->stopRecording());
    // The meeting actions are plain calls without a task to wait for, so settle() follows before
    // the log is read.
    backend->startMeeting(RecordingControlOrigin::shortcuts);
    backend->stopMeeting(RecordingControlOrigin::shortcuts);
    settle();

    const QStringList expected = {
        u"[AppRuntime] hosting XCTest — skipped recording control record.start"_s,
        u"[AppRuntime] hosting XCTest — skipped recording control record.pause"_s,
        u"[AppRuntime] hosting XCTest — skipped recording control record.resume"_s,
        u"[AppRuntime] hosting XCTest — skipped recording control record.stop"_s,
        u"[AppRuntime] hosting XCTest — skipped recording control meeting.start"_s,
        u"[AppRuntime] hosting XCTest — skipped recording control meeting.stop"_s,
    };
    // Other code writes to the same log. The filter keeps the order of the remaining lines, so the
    // comparison also catches a missing, doubled or swapped one.
    QStringList skipped = log.lines();
    skipped.removeIf([](const QString& line) { return !line.startsWith(u"[AppRuntime]"_s); });
    EXPECT_EQ(skipped, expected);
    // The lines alone would not prove that the work was left undone, so the state, the manual
    // start and the coordinator are looked at as well.
    EXPECT_FALSE(state->isRecording());
    EXPECT_EQ(manualStarts, 0);
    EXPECT_FALSE(meetings->coordinator.isSessionBusy());
    // The readings are no actions and still answer.
    EXPECT_TRUE(backend->isModelLoaded());
}

TEST_F(LiveRecordingControlBackendTest, withTheStateGoneActionsAreSkippedAndReadingsAreEmpty) {
    // Gives the readings something other than their empty values first: a note, a pending switch,
    // a load error. Without this the empty answers after the reset could not be put down to the
    // missing state.
    state->setMessages({libraryNote(kStartWallClock, u"Kept"_s)});
    state->models().pendingModelSwitchCount = 1;
    state->setModelLoadError(u"Model file damaged"_s);
    backend = makeBackend();
    EXPECT_TRUE(backend->isModelSwitching());
    EXPECT_EQ(backend->modelLoadError(), u"Model file damaged"_s);
    EXPECT_EQ(backend->noteIDs().size(), 1);

    // The backend holds it weakly and finds it gone.
    state.reset();

    const char* actions[] = {"record.start", "record.stop", "record.pause", "record.resume", "meeting.start",
                             "meeting.stop"};
    runTask(backend->startRecording());
    runTask(backend->stopRecording());
    runTask(backend->pauseRecording());
    runTask(backend->resumeRecording());
    backend->startMeeting(RecordingControlOrigin::localAPI);
    backend->stopMeeting(RecordingControlOrigin::localAPI);
    // One line for each action under its own name, so an action that logged twice or under
    // another's name fails.
    for (const char* action : actions) {
        SCOPED_TRACE(action);
        EXPECT_EQ(log.count(u"[RecordingControl] "_s + QLatin1StringView(action) + u" skipped: app state unavailable"_s),
                  1);
    }
    EXPECT_EQ(manualStarts, 0);
    EXPECT_EQ(backend->appSnapshot(), std::nullopt);
    EXPECT_TRUE(backend->noteIDs().isEmpty());
    EXPECT_EQ(backend->newestNoteID({}), std::nullopt);
    EXPECT_FALSE(backend->isModelLoaded());
    EXPECT_FALSE(backend->isModelSwitching());
    EXPECT_EQ(backend->modelLoadError(), std::nullopt);
    EXPECT_FALSE(backend->isPauseAvailable());
    EXPECT_FALSE(backend->isRecordingStopInProgress());
    // What needs no state keeps answering.
    EXPECT_EQ(backend->meetingSnapshot(), MeetingSnapshot::idle());
    // The feature flag and the microphone come from the services handed over at construction, not
    // from the state.
    EXPECT_TRUE(backend->isMeetingRecordingSupported());
    EXPECT_EQ(backend->microphoneAuthorization(), MicrophoneAuthorizationStatus::authorized);
}

TEST_F(LiveRecordingControlBackendTest, theMeetingSnapshotFollowsTheCoordinatorThroughStartRecordingAndStop) {
    backend = makeBackend();
    EXPECT_EQ(backend->meetingSnapshot(), MeetingSnapshot::idle());

    // Armed before the start, so the capture waits inside it and the starting phase stays
    // readable. The stop is held the same way further down.
    meetings->capture.startHold.arm();
    backend->startMeeting(RecordingControlOrigin::localAPI);
    // Checked without waiting: the manual start is called within startMeeting() itself.
    EXPECT_EQ(manualStarts, 1);
    EXPECT_EQ(log.count(u"[RecordingControl] meeting.start app=Zoom (detected)"_s), 1);
    ASSERT_TRUE(spinUntil([&] { return meetings->capture.startHold.isWaiting(); }));
    // The whole snapshot is compared, so app name, start time and duration have to be empty in
    // this phase. The note id is known already, because the journal exists while the capture is
    // still starting.
    MeetingSnapshot starting;
    starting.phase = MeetingSnapshot::Phase::starting;
    starting.noteID = journalNote();
    EXPECT_EQ(backend->meetingSnapshot(), starting);

    meetings->capture.startHold.release();
    ASSERT_TRUE(spinUntil([&] { return meetingRecords(); }));
    pass(3);
    const MeetingSnapshot recording = backend->meetingSnapshot();
    EXPECT_EQ(recording.phase, MeetingSnapshot::Phase::recording);
    EXPECT_EQ(recording.appName, u"Zoom"_s);
    ASSERT_TRUE(meetings->coordinator.activeTranscript());
    EXPECT_EQ(recording.startedAt, meetings->coordinator.activeTranscript()->startDate);
    EXPECT_EQ(recording.duration, meetings->coordinator.recordingDuration());
    // Two missing or two null ids would compare equal as well, so the journal is required to hold
    // a real one first.
    ASSERT_TRUE(journalNote());
    EXPECT_FALSE(journalNote()->isNull());
    EXPECT_EQ(recording.noteID, journalNote());

    meetings->capture.stopHold.arm();
    backend->stopMeeting(RecordingControlOrigin::shortcuts);
    ASSERT_TRUE(spinUntil([&] { return meetings->capture.stopHold.isWaiting(); }));
    // The stop has taken over while the coordinator still says it records.
    EXPECT_TRUE(meetings->coordinator.isRecording());
    // Name, start and duration are gone again in this phase; the note id stays the one that was
    // recording.
    MeetingSnapshot finishing;
    finishing.phase = MeetingSnapshot::Phase::finishing;
    finishing.noteID = recording.noteID;
    EXPECT_EQ(backend->meetingSnapshot(), finishing);
    ASSERT_TRUE(meetings->coordinator.activeSessionJournal());
    // The origin given to stopMeeting() becomes the stop trigger in the session's journal.
    EXPECT_EQ(meetings->coordinator.activeSessionJournal()->stopTrigger, MeetingStopTrigger::shortcuts);

    meetings->capture.stopHold.release();
    ASSERT_TRUE(spinUntil([&] { return !meetings->coordinator.isSessionBusy(); }));
    EXPECT_EQ(backend->meetingSnapshot(), MeetingSnapshot::idle());
}

// An unnamed meeting is named as it was when it was asked for ("Meeting"
// when detection had no name for it); what detection names later is another
// application's, not this meeting's.
TEST_F(LiveRecordingControlBackendTest, anUnnamedMeetingKeepsTheNameItWasStartedUnder) {
    backend = makeBackend();
    manualApp = std::nullopt;
    // Detection has no name at the moment of asking. Names set after the start must not reach the
    // snapshot.
    meetings->detector.state.otherAppName.reset();
    backend->startMeeting(RecordingControlOrigin::shortcuts);
    // The log takes this form when the manual start returns no app; a named one is logged with
    // "app=" and its name.
    EXPECT_EQ(log.count(u"[RecordingControl] meeting.start generic (no known meeting app detected)"_s), 1);
    meetings->detector.state.otherAppName = u"Jitsi Meet"_s;
    ASSERT_TRUE(spinUntil([&] { return meetingRecords(); }));
    ASSERT_EQ(meetings->coordinator.recordingApp(), MeetingApp::other);
    EXPECT_EQ(backend->meetingSnapshot().appName, u"Meeting"_s);
    // A second change after the first reading rules out a name that was merely fixed when the
    // snapshot was first read.
    meetings->detector.state.otherAppName = u"Slack"_s;
    EXPECT_EQ(backend->meetingSnapshot().appName, u"Meeting"_s);

    backend->stopMeeting(RecordingControlOrigin::localAPI);
    ASSERT_TRUE(spinUntil([&] { return !meetings->coordinator.isSessionBusy(); }));
}

// What the local API answers a meeting start during a call: a start that
// the call's end called off before the capture ran did not start and left
// nothing; one that recorded started, even when the call's end stopped it
// before the answer was given.
TEST_F(LiveRecordingControlBackendTest, aMeetingStartIsAnsweredByWhatItCameToWhenTheCallEndsMeanwhile) {
    backend = makeBackend();
    // Waits on the fake clock, so it looks again when the test passes time and not by itself.
    RecordingControl control(backend, harness.clock, harness.clock);
    MeetingsOverState& m = *meetings;
    // Passes a tenth of a second at a time until the answer is in, at most 100 times, which is ten
    // seconds on the fake clock. The callers then assert `done`, so a start that is not answered
    // fails the test and does not hang it.
    const auto answerOnce = [&](const std::shared_ptr<MeetingStartAnswer>& answer) {
        for (int poll = 0; poll < 100 && !answer->done; ++poll)
            pass(0.1);
    };

    // The call ends while the capture starts.
    m.capture.startHold.arm();
    auto calledOff = std::make_shared<MeetingStartAnswer>();
    // A QCoro task runs as soon as it is called, up to its first wait, so the request is under way
    // when the next line starts to wait.
    QCoro::Task<> asking = answerMeetingStart(control, calledOff);
    ASSERT_TRUE(spinUntil([&] { return m.capture.startHold.isWaiting(); }));
    // The end of the call arrives while the capture is held. Releasing the hold afterwards lets
    // the start go on and find itself called off.
    m.detector.end(MeetingApp::zoom, MeetingStopTrigger::pollingAutoStop);
    m.capture.startHold.release();
    ASSERT_TRUE(spinUntil([&] { return !m.coordinator.isSessionBusy(); }));
    answerOnce(calledOff);
    ASSERT_TRUE(calledOff->done);
    EXPECT_EQ(calledOff->refusal, RecordingControlError::Code::didNotStart);
    // No session file below the meetings folder: the called-off start has left nothing on disk.
    EXPECT_FALSE(
        QDirIterator(m.meetings.path(), {u"session.json"_s}, QDir::Files, QDirIterator::Subdirectories).hasNext());

    // The call ends right after the meeting began to record, before recording
    // control looked again.
    m.capture.stopHold.arm();
    auto recorded = std::make_shared<MeetingStartAnswer>();
    QCoro::Task<> askingAgain = answerMeetingStart(control, recorded);
    ASSERT_TRUE(spinUntil([&] { return meetingRecords(); }));
    // Read while the meeting records, because the journal is there only as long as the session is
    // active.
    const std::optional<QUuid> note = journalNote();
    m.detector.end(MeetingApp::zoom, MeetingStopTrigger::pollingAutoStop);
    ASSERT_TRUE(spinUntil([&] { return m.capture.stopHold.isWaiting(); }));
    // The stop is held in progress here, so recording control looks at a meeting that has recorded
    // and is not idle yet. It must answer "started" with that meeting's note.
    answerOnce(recorded);
    ASSERT_TRUE(recorded->done);
    EXPECT_EQ(recorded->refusal, std::nullopt);
    ASSERT_TRUE(recorded->report);
    EXPECT_EQ(recorded->report->outcome, RecordingControlReport::Outcome::started);
    EXPECT_EQ(recorded->report->noteID, note);
    // Released after the answer, so the session ends before the control and the fixture are
    // destroyed.
    m.capture.stopHold.release();
    ASSERT_TRUE(spinUntil([&] { return !m.coordinator.isSessionBusy(); }));
}

TEST_F(LiveRecordingControlBackendTest, withoutMeetingCaptureTheMeetingIsIdleAndItsActionsDoNothing) {
    backend = makeBackend();
    // Started on the coordinator directly while the feature is still on. There is then a real
    // meeting for the snapshot to hide and for the stop to leave alone.
    meetings->coordinator.startMeeting(MeetingApp::zoom, false);
    ASSERT_TRUE(spinUntil([&] { return meetingRecords(); }));
    harness.osFeatures.meetingCapture = false;
    EXPECT_FALSE(backend->isMeetingRecordingSupported());
    EXPECT_EQ(backend->meetingSnapshot(), MeetingSnapshot::idle());

    backend->startMeeting(RecordingControlOrigin::localAPI);
    backend->stopMeeting(RecordingControlOrigin::localAPI);
    settle();
    settle();
    EXPECT_EQ(manualStarts, 0);
    EXPECT_TRUE(meetingRecords());
    EXPECT_TRUE(meetings->coordinator.hasUnstoppedMeeting());
    // The stop was dropped and not just put off: no trigger is waiting to be carried out.
    EXPECT_EQ(meetings->coordinator.pendingStopTrigger(), std::nullopt);

    // The same backend stops the meeting as soon as the flag is back, so the flag is read at each
    // call and not kept from construction.
    harness.osFeatures.meetingCapture = true;
    backend->stopMeeting(RecordingControlOrigin::localAPI);
    ASSERT_TRUE(spinUntil([&] { return !meetings->coordinator.isSessionBusy(); }));
}

TEST_F(LiveRecordingControlBackendTest, notesAreReportedByTheirTranscriptAndWhetherTheyAreStillWorkedOn) {
    backend = makeBackend();
    // An unfinished note is recognised by its text being one of these placeholders. Taking them
    // from the program's own texts keeps the test right when their wording changes.
    const StatusTexts& placeholders = StatusTexts::shared();
    auto plain = libraryNote(kStartWallClock + 1, u"Hello there"_s);
    auto edited = libraryNote(kStartWallClock + 2, u"Helo"_s);
    edited->setEditedText(u"Hello"_s);
    auto emptyEdit = libraryNote(kStartWallClock + 3, u"Original"_s);
    emptyEdit->setEditedText(u""_s);
    auto transcribing = libraryNote(kStartWallClock + 4, placeholders.transcribing);
    auto processing = libraryNote(kStartWallClock + 5, placeholders.processingAudio);
    // Its text looks finished; it is pending only because it is made the current transcribing
    // message below.
    auto current = libraryNote(kStartWallClock + 6, u"Partial words"_s);
    auto failed = libraryNote(kStartWallClock + 7, u"Engine crashed"_s);
    failed->setTranscriptionStatus(MessageTranscriptionStatus::failed);
    failed->setTranscriptionStatusIsAuthoritative(true);
    auto imported = libraryNote(kStartWallClock + 8, u"From a file"_s, MessageSourceType::imported);
    auto recycled = libraryNote(kStartWallClock + 9, u"Thrown away"_s);
    recycled->setIsDeleted(true);
    setLibrary(*state, {plain, edited, emptyEdit, transcribing, processing, current, failed, imported, recycled});
    state->setCurrentTranscribingMessage(current);

    struct Case {
        const char* name;
        std::shared_ptr<Message> note;
        QString text;
        QString status;
        bool pending;
        bool recorded;
    };
    // Pending and failed notes both report an empty text, so the flag and the status are what
    // tells them apart. An empty edit gives way to the original text, and the imported note is the
    // one that is not recorded.
    const Case cases[] = {
        {"plain", plain, u"Hello there"_s, u"normal"_s, false, true},
        {"edited", edited, u"Hello"_s, u"normal"_s, false, true},
        {"empty edit", emptyEdit, u"Original"_s, u"normal"_s, false, true},
        {"transcribing placeholder", transcribing, u""_s, u"normal"_s, true, true},
        {"processing placeholder", processing, u""_s, u"normal"_s, true, true},
        {"being transcribed", current, u""_s, u"normal"_s, true, true},
        {"failed", failed, u""_s, u"failed"_s, false, true},
        {"imported", imported, u"From a file"_s, u"normal"_s, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(backend->note(c.note->id()),
                  (RecordingControlNote{c.note->id(), c.text, c.status, c.pending, c.recorded}));
    }
    EXPECT_EQ(backend->note(recycled->id()), std::nullopt);
    EXPECT_EQ(backend->note(QUuid::createUuid()), std::nullopt);
    EXPECT_FALSE(backend->noteIDs().contains(recycled->id()));
    // Nine notes went in and the recycled one is not counted.
    EXPECT_EQ(backend->noteIDs().size(), 8);
    // The recycled note is the newest and is never given.
    EXPECT_EQ(backend->newestNoteID({}), imported->id());
}

TEST_F(LiveRecordingControlBackendTest, ofNewNotesMadeAtOneMomentTheOneEarlierInTheListIsNewest) {
    backend = makeBackend();
    auto old = libraryNote(kStartWallClock, u"Old"_s);
    auto first = libraryNote(kStartWallClock + 10, u"First"_s);
    auto second = libraryNote(kStartWallClock + 10, u"Second"_s);
    auto older = libraryNote(kStartWallClock + 5, u"Older"_s);
    // `first` and `second` share one moment and stand behind `older`, which is five seconds
    // earlier. The list position thus decides between equal times, and the time decides otherwise.
    setLibrary(*state, {old, older, first, second});
    EXPECT_EQ(backend->newestNoteID({old->id()}), first->id());
    // Leaving out more ids walks down the order: `second`, then `older`, then nothing once the
    // whole library is left out.
    EXPECT_EQ(backend->newestNoteID({first->id()}), second->id());
    EXPECT_EQ(backend->newestNoteID({first->id(), second->id()}), older->id());
    EXPECT_EQ(backend->newestNoteID(backend->noteIDs()), std::nullopt);
}

TEST_F(LiveRecordingControlBackendTest, screenAccessIsGrantedByThePreflightWithoutAProbe) {
    backend = makeBackend();
    EXPECT_EQ(runTask(backend->screenRecordingAccess()), MeetingScreenAccess::granted);
    // An empty list of reasons means that the resolver was not asked.
    EXPECT_TRUE(resolver.reasons.isEmpty());

    // With the preflight refusing, the answer comes from the resolver, and each of its three
    // states has its own counterpart.
    screenCapture.allowed = false;
    const std::pair<ScreenRecordingAccessState, MeetingScreenAccess> answers[] = {
        {ScreenRecordingAccessState::granted, MeetingScreenAccess::granted},
        {ScreenRecordingAccessState::needsRestart, MeetingScreenAccess::needsRestart},
        {ScreenRecordingAccessState::notGranted, MeetingScreenAccess::notGranted},
    };
    for (const auto& [resolved, access] : answers) {
        resolver.answer.state = resolved;
        EXPECT_EQ(runTask(backend->screenRecordingAccess()), access);
    }
    // Three questions, three entries: the answer is asked for again on each call, and the granted
    // preflight before them added none.
    EXPECT_EQ(resolver.reasons, QStringList(3, u"recording_control"_s));
}

TEST_F(LiveRecordingControlBackendTest, microphoneAccessIsAskedEveryTime) {
    backend = makeBackend();
    EXPECT_EQ(backend->microphoneAuthorization(), MicrophoneAuthorizationStatus::authorized);
    // Changed under a living backend, so an answer kept from the first call would show.
    microphone.setStatus(MicrophoneAuthorizationStatus::notDetermined);
    EXPECT_EQ(backend->microphoneAuthorization(), MicrophoneAuthorizationStatus::notDetermined);
}

TEST_F(LiveRecordingControlBackendTest, theSharedControlComesOnceTheStateIsThereAndStaysTheSame) {
    SharedRecordingControl::install(services());
    // Asked twice while no state is set: an early call gets null and must not fix that answer for
    // later calls.
    EXPECT_EQ(RecordingControl::shared(), nullptr);
    EXPECT_EQ(RecordingControl::shared(), nullptr);

    SharedRecordingControl::setLiveState(state.get());
    RecordingControl* shared = RecordingControl::shared();
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(RecordingControl::shared(), shared);
    EXPECT_EQ(shared->timing(), RecordingControl::Timing{});
    // Over the live state: it sees the recording.
    runTask(shared->backend().startRecording());
    ASSERT_TRUE(spinUntil([&] { return state->isRecording(); }));
    EXPECT_TRUE(shared->currentStatus().app);

    // It holds the state weakly: without it the same control reads nothing.
    stop();
    state.reset();
    // Losing the state does not replace the control, so a caller that kept the pointer still has
    // the current one.
    EXPECT_EQ(RecordingControl::shared(), shared);
    EXPECT_EQ(shared->backend().appSnapshot(), std::nullopt);
    runTask(shared->backend().startRecording());
    EXPECT_EQ(log.count(u"[RecordingControl] record.start skipped: app state unavailable"_s), 1);

    SharedRecordingControl::uninstall();
    EXPECT_EQ(RecordingControl::shared(), nullptr);
}

TEST_F(LiveRecordingControlBackendTest, theStatusRecordIsMadeFromTheSnapshots) {
    const QDateTime appStart = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    const QDateTime meetingStart = QDateTime::fromSecsSinceEpoch(1'800'000'600, Qt::UTC);
    const QUuid meetingNote = QUuid::createUuid();
    const AppRecordingSnapshot dictation{AppRecordingSnapshot::Kind::voiceTyping, appStart, 4.0, false};
    const AppRecordingSnapshot paused{AppRecordingSnapshot::Kind::recording, appStart, 30.0, true};
    // Name, start and duration are filled for the recording phase alone, as the live backend
    // reports them. The note is set in each phase, so a status without it shows a choice of the
    // conversion.
    auto meeting = [&](MeetingSnapshot::Phase phase) {
        MeetingSnapshot snapshot{phase, std::nullopt, std::nullopt, std::nullopt, meetingNote};
        if (phase == MeetingSnapshot::Phase::recording) {
            snapshot.appName = u"Google Meet"_s;
            snapshot.startedAt = meetingStart;
            snapshot.duration = 12.5;
        }
        return snapshot;
    };
    auto status = [](std::optional<RecordingActivity> activity, std::optional<QDateTime> startedAt,
                     std::optional<double> duration, std::optional<QString> app, std::optional<QUuid> note,
                     bool finishing) { return RecordingStatus{activity, startedAt, duration, app, note, finishing}; };
    using Kind = RecordingKind;
    using State = LocalAPI::RecordingState;
    struct Case {
        const char* name;
        RecordingControlStatus control;
        RecordingStatus expected;
    };
    // A recording of the app supplies the activity, start and duration when there is one. A
    // finishing meeting beside it still adds its note and the finishing flag; a recording meeting
    // beside it adds nothing. Without the app's recording, a starting or recording meeting becomes
    // the activity, while a finishing one leaves the activity empty and gives just its note and
    // the flag.
    const Case cases[] = {
        {"dictation beside a finishing meeting", {dictation, meeting(MeetingSnapshot::Phase::finishing)},
         status(RecordingActivity{Kind::voiceTyping, State::recording}, appStart, 4.0, std::nullopt, meetingNote, true)},
        {"paused recording beside a recording meeting", {paused, meeting(MeetingSnapshot::Phase::recording)},
         status(RecordingActivity{Kind::recording, State::paused}, appStart, 30.0, std::nullopt, std::nullopt, false)},
        {"meeting recording", {std::nullopt, meeting(MeetingSnapshot::Phase::recording)},
         status(RecordingActivity{Kind::meeting, State::recording}, meetingStart, 12.5, u"Google Meet"_s, meetingNote,
                false)},
        {"meeting starting", {std::nullopt, meeting(MeetingSnapshot::Phase::starting)},
         status(RecordingActivity{Kind::meeting, State::starting}, std::nullopt, std::nullopt, std::nullopt,
                meetingNote, false)},
        {"meeting finishing alone", {std::nullopt, meeting(MeetingSnapshot::Phase::finishing)},
         status(std::nullopt, std::nullopt, std::nullopt, std::nullopt, meetingNote, true)},
        {"nothing", {std::nullopt, MeetingSnapshot::idle()}, RecordingStatus::inactive()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(recordingStatusFromControl(c.control), c.expected);
    }

    // The local API's status reads them from the live backend when asked.
    BackendLocalApiRecordingStatus live(makeBackend());
    // Inactive here and recording further down through the same object, so the first answer is not
    // kept.
    EXPECT_EQ(live.currentStatus(), RecordingStatus::inactive());
    startOrdinary();
    pass(2);
    // The clock still stood at kStartWallClock when the recording began, hence appStart, and two
    // seconds have passed since. An ordinary recording reports neither an app name nor a note id.
    EXPECT_EQ(live.currentStatus(),
              status(RecordingActivity{Kind::recording, State::recording}, appStart, 2.0, std::nullopt, std::nullopt,
                     false));
}
