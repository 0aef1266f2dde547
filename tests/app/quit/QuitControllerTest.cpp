/*
 * Checks how a request to quit becomes a refusal, an offer to quit anyway, a stop of what is
 * running, or an ordered exit. The fixture's fakes write into one CallRecorder, so a test can
 * compare the order of steps across meeting, windows, sounds, API and exit as a single list.
 * performQuit() returns its decision at once but posts its alert, so deliverQueuedCalls() must run
 * before a test looks for the dialog. The exit function records and returns, which lets one
 * controller go through several quits. Cases that need their own meeting, save or exit build a
 * separate controller that still shares the fixture's watchdog and edits.
 */
#include "app/quit/QuitController.h"

#include "app/watchdog/MainThreadWatchdog.h"
#include "core/InFlightEditFlusher.h"
#include "core/LinuxFileOps.h"
#include "core/OpenEditDraftFile.h"
#include "fakes/CallRecorder.h"
#include "fakes/api/FakeLocalApiControl.h"
#include "fakes/audio/FakeSoundCues.h"
#include "fakes/core/FakeClock.h"
#include "fakes/core/FaultInjectingFileOps.h"
#include "fakes/meeting/FakeMeetingControl.h"
#include "fakes/platform/FakeDialogService.h"
#include "fakes/platform/FakeOsFeatures.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "fakes/platform/FakeSingleInstance.h"
#include "fakes/ui/FakeFloatingRecorderControl.h"
#include "models/DeviceMemoryUtil.h"
#include "platform/signals/TerminationSignals.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>
#include <stdexcept>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The text that the fixture's exit function records for status 0.
const QString kExit = u"exit(0)"_s;
// What one decision asks the meeting, in this order. Questions are recorded like actions, so a
// full list of an allowed quit begins with them.
const QStringList kDecisionQueries{u"meeting.stopTransactionElapsed"_s, u"meeting.hasUnstoppedMeeting"_s,
                                   u"meeting.isCapturing"_s};
// The windows closed while meeting capture is available; without it just the first two steps
// remain.
const QStringList kWindowStep{u"recorder.closeWindow"_s, u"meeting.closePrompt"_s,
                              u"meeting.closeRecordingIndicatorWindow"_s, u"meeting.closePermissionPanel"_s};
// The edits are flushed before the library is saved, because the flush is what commits their words
// for that save. The exit comes last, as nothing can run after it in the real program.
const QStringList kExitSteps{u"edits.flush"_s, u"library.flushLibraryForTermination"_s,
                             u"sound.emergencyUnmuteBeforeExit"_s, u"api.shutdown"_s, kExit};

// Serves both to repeat a case for each entry and as a burst of further requests while a stop is
// under way.
const QuitEntry kAllEntries[] = {QuitEntry::quitEvent, QuitEntry::terminateAction, QuitEntry::sigterm,
                                 QuitEntry::sessionLogout};

// Tests compare the whole spec, so a changed word, button or style fails them.
AlertSpec refusalAlert() {
    AlertSpec alert;
    alert.title = u"Cannot Quit While Recording"_s;
    alert.message = u"A recording is in progress. Stop it before quitting Murmurscribe."_s;
    alert.buttons = {u"OK"_s};
    alert.style = AlertSpec::Style::warning;
    alert.activateApplication = true;
    return alert;
}

// The order of the buttons carries meaning: press(0) keeps waiting and press(1) quits.
AlertSpec stalledAlert() {
    AlertSpec alert;
    alert.title = u"Still Finishing This Meeting"_s;
    alert.message = u"Murmurscribe is taking longer than expected to finish this meeting. The meeting audio is "
                    u"already saved — if you quit now, you can rebuild the transcript later with Re-Transcribe."_s;
    alert.buttons = {u"Keep Waiting"_s, u"Quit Anyway"_s};
    alert.style = AlertSpec::Style::warning;
    alert.activateApplication = true;
    return alert;
}

// Delivers what was posted so far without running an event loop, which lets a test look at the
// state before and after the alert appears.
void deliverQueuedCalls() {
    QCoreApplication::sendPostedEvents();
}

// The quit controller over fakes that all write into one call recorder; the
// exit function records instead of ending the test.
class QuitControllerTest : public ::testing::Test {
protected:
    QuitControllerTest() {
        edits.registerFlush(u"open-editor"_s, [this] { recorder.record(u"edits.flush"_s); });
    }
    void TearDown() override { TerminationSignals::sigtermReceived().store(0); }

    // The state at the moment the exit function is called. It has to be captured there, because in
    // these tests the code goes on after the exit.
    struct AtExit {
        bool quitMarked = false;
        bool inGrace = false;
        bool sentinelPresent = false;
        int settingsSyncs = 0;
    };

    // Built at the first call, so testHost, stopForTermination and stateGone must be set before
    // it. `recording`, `installingUpdate` and `flushThrows` are read through lambdas each time and
    // may change later.
    QuitController& controller() {
        if (!m_controller) {
            QuitDependencies deps{
                .isRecording = [this] {
                    // The count proves when the recording was not asked about at all. The flag is
                    // copied here because its value after the quit would not tell whether it was
                    // cleared before or after the decision.
                    ++recordingReads;
                    sigtermFlagAtDecision = TerminationSignals::sigtermReceived().load();
                    return recording;
                },
                .flushLibraryForTermination = [this] {
                    recorder.record(u"library.flushLibraryForTermination"_s);
                    // Both are read inside the save, the step that may hang: the watchdog must
                    // know of the quit by then.
                    quitMarkedAtFlush = watchdog.isQuitRequested();
                    graceAtFlush = watchdog.isInTerminationGrace();
                    // Thrown after the step was recorded, so the failed save still has its place
                    // in the list of calls.
                    if (flushThrows)
                        throw std::runtime_error("disk full");
                    return true;
                },
                .meetings = meetings,
                .osFeatures = os,
                .clock = clock,
                .dialogs = dialogs,
                .floatingRecorder = floatingRecorder,
                .soundCues = sounds,
                .localApi = api,
                .settings = settings,
                .deviceMemory = deviceMemory,
                .watchdog = watchdog,
                .editFlusher = edits,
                .isInstallingUpdate = [this] { return installingUpdate; },
                .hostedByTestRunner = testHost,
                .exitProcess = [this](int status) {
                    recorder.record(u"exit(%1)"_s.arg(status));
                    atExit = {watchdog.isQuitRequested(), watchdog.isInTerminationGrace(),
                              settings.contains(u"virevidMetalInFlight"_s), settings.syncCount()};
                },
                .singleInstance = &singleInstance,
                .stopRecordingForTermination = stopForTermination,
            };
            // An empty function stands for a state object that no longer exists; the decision then
            // counts as not recording.
            if (stateGone)
                deps.isRecording = {};
            m_controller = std::make_unique<QuitController>(std::move(deps));
        }
        return *m_controller;
    }

    // The dependencies of a controller built apart from the fixture's own, for a
    // case that brings its own meeting, recording answer and exit.
    QuitDependencies separateDependencies(FakeMeetingControl& meeting, bool recordingNow,
                                          std::function<void(int)> exitProcess) {
        // Sets no function to stop a recording, no single instance and no test host; a case adds
        // what it needs before it builds the controller. What it registers with `edits` or
        // `watchdog` reaches this controller too, as both are the fixture's.
        return QuitDependencies{
            .isRecording = [recordingNow] { return recordingNow; },
            .flushLibraryForTermination = [] { return true; },
            .meetings = meeting,
            .osFeatures = os,
            .clock = clock,
            .dialogs = dialogs,
            .floatingRecorder = floatingRecorder,
            .soundCues = sounds,
            .localApi = api,
            .settings = settings,
            .deviceMemory = deviceMemory,
            .watchdog = watchdog,
            .editFlusher = edits,
            .isInstallingUpdate = [] { return false; },
            .exitProcess = std::move(exitProcess),
        };
    }

    // Leaves the marker as this very process would have set it, with its own process id. The
    // ordered exit is expected to have removed it by the time the exit function runs.
    void seedOwnSentinel() {
        settings.seed(u"virevidMetalInFlight"_s, true);
        settings.seed(u"virevidMetalInFlightSince"_s, 12.0);
        settings.seed(u"virevidMetalInFlightPID"_s, static_cast<qint64>(::getpid()));
    }

    // Declared before the fakes that are given its address, so that it is built before them and
    // destroyed after them.
    CallRecorder recorder;
    FakeMeetingControl meetings{&recorder};
    FakeOsFeatures os;
    FakeClock clock;
    FakeDialogService dialogs;
    FakeFloatingRecorderControl floatingRecorder{&recorder};
    FakeSoundCues sounds{&recorder};
    FakeLocalApiControl api{&recorder};
    FakeSettingsStore settings;
    DeviceMemoryUtil deviceMemory{settings, clock, {}};
    // start() is not called on it: the clock stands still and no cycle runs. It holds the quit
    // mark, the grace and the drafts file for the controller.
    MainThreadWatchdog watchdog{MainThreadWatchdog::Hooks{
        .createDetachedThread = [](MainThreadWatchdog::ThreadEntry, void*) { return 0; },
        .monotonicSeconds = [] { return 0.0; },
        .forceExit = [] {},
    }};
    InFlightEditFlusher edits;
    FakeSingleInstance singleInstance;

    bool recording = false;
    std::function<void(std::function<void()>)> stopForTermination;
    bool installingUpdate = false;
    bool testHost = false;
    bool stateGone = false;
    bool flushThrows = false;

    int recordingReads = 0;
    // -1 says that no decision has asked yet, as the flag itself is stored here as 0 or 1.
    int sigtermFlagAtDecision = -1;
    bool quitMarkedAtFlush = false;
    bool graceAtFlush = false;
    // Stays empty until the exit function has run, so tests check for a value before they read it.
    std::optional<AtExit> atExit;

private:
    // The last member, hence the first one destroyed, while the fakes it works with still exist.
    std::unique_ptr<QuitController> m_controller;
};

TEST_F(QuitControllerTest, printsDecisionsAsCaseNames) {
    EXPECT_EQ(rawText(QuitWhileRecordingDecision::allow), u"allow"_s);
    EXPECT_EQ(rawText(QuitWhileRecordingDecision::refuse), u"refuse"_s);
    EXPECT_EQ(rawText(QuitWhileRecordingDecision::offerQuitAnyway), u"offerQuitAnyway"_s);
}

TEST_F(QuitControllerTest, decidesFromRecordingAndMeetingState) {
    struct Case {
        const char* name;
        bool meetingGate;
        bool stateGone;
        bool recording;
        bool capturing;
        bool unstopped;
        // No value means that no stop is under way, which differs from 0.0, a stop that has just
        // begun and already blocks the quit.
        std::optional<double> stopElapsed;
        QuitWhileRecordingDecision expected;
    };
    using D = QuitWhileRecordingDecision;
    // The limit itself still refuses: 20.0 seconds is a refusal, 20.5 an offer. A running
    // recording or capture outweighs a stalled stop, so 25.0 seconds beside either is refused.
    // With the meeting gate off, the last two rows set every meeting value and show that none of
    // them counts.
    const Case cases[] = {
        {"nothing runs", true, false, false, false, false, std::nullopt, D::allow},
        {"the state object is gone", true, true, false, false, false, std::nullopt, D::allow},
        {"a recording", true, false, true, false, false, std::nullopt, D::refuse},
        {"a meeting capture", true, false, false, true, false, std::nullopt, D::refuse},
        {"an unstopped meeting", true, false, false, false, true, std::nullopt, D::refuse},
        {"a stop transaction that just began", true, false, false, false, false, 0.0, D::refuse},
        {"a stop transaction of exactly 20 s", true, false, false, false, false, 20.0, D::refuse},
        {"a stop transaction of 20.5 s", true, false, false, false, false, 20.5, D::offerQuitAnyway},
        {"a stalled stop transaction while recording", true, false, true, false, false, 25.0, D::refuse},
        {"a stalled stop transaction while capturing", true, false, false, true, false, 25.0, D::refuse},
        {"without meetings a recording still refuses", false, false, true, true, true, 25.0, D::refuse},
        {"without meetings only the recording counts", false, false, false, true, true, 25.0, D::allow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeOsFeatures features;
        features.meetingCapture = c.meetingGate;
        FakeMeetingControl meeting;
        meeting.capturing = c.capturing;
        meeting.unstoppedMeeting = c.unstopped;
        meeting.stopElapsed = c.stopElapsed;
        const bool recordingNow = c.recording;
        LogCapture log;
        // The functions for the save and the update check can stay empty, since
        // evaluateQuitDecision() alone is called.
        QuitController quit({
            .isRecording = c.stateGone ? std::function<bool()>{} : [recordingNow] { return recordingNow; },
            .flushLibraryForTermination = {},
            .meetings = meeting,
            .osFeatures = features,
            .clock = clock,
            .dialogs = dialogs,
            .floatingRecorder = floatingRecorder,
            .soundCues = sounds,
            .localApi = api,
            .settings = settings,
            .deviceMemory = deviceMemory,
            .watchdog = watchdog,
            .editFlusher = edits,
            .isInstallingUpdate = {},
            .exitProcess = [](int) { ADD_FAILURE() << "a decision never exits"; },
        });

        EXPECT_EQ(quit.evaluateQuitDecision(), c.expected);

        if (c.meetingGate) {
            // The stop is asked about exactly once and with the clock's current time, even in the
            // rows where a recording already settles the answer.
            EXPECT_EQ(meeting.elapsedAskedAt, QList<double>{clock.nowSeconds()});
        } else {
            EXPECT_TRUE(meeting.calls().isEmpty()) << "the meeting machinery is left alone";
        }
        // The line appears once for an offer and in no other case. It names the limit of 20
        // seconds, not the time that really passed, which is 20.5 in that row.
        const bool offered = c.expected == D::offerQuitAnyway;
        EXPECT_EQ(log.contains(u"[AppDelegate] Meeting stop transaction stalled for 20s; offering Quit Anyway"_s),
                  offered);
        EXPECT_EQ(log.countStartingWith(u"[AppDelegate] Meeting stop transaction stalled"_s), offered ? 1 : 0);
    }
}

TEST_F(QuitControllerTest, refusedQuitShowsRefusalAlertAndKeepsRunning) {
    recording = true;
    for (const QuitEntry entry : kAllEntries) {
        SCOPED_TRACE(static_cast<int>(entry));
        dialogs.clear();
        recorder.clear();

        EXPECT_EQ(controller().performQuit(entry), QuitWhileRecordingDecision::refuse);
        EXPECT_EQ(dialogs.count(), 0) << "the alert waits until the entry has returned";
        deliverQueuedCalls();

        ASSERT_EQ(dialogs.count(), 1);
        EXPECT_EQ(dialogs.last(), refusalAlert());
        // Pressed before the steps are checked, so that the answer to the alert is covered as
        // well: OK must lead to nothing.
        dialogs.press(0);
        QStringList steps = recorder.calls();
        // The decision does question the meeting, so the questions are taken out; what remains
        // would be an action, and a refused quit may have none.
        steps.removeIf(FakeMeetingControl::isQuery);
        EXPECT_TRUE(steps.isEmpty()) << "no window closed, nothing flushed, no exit: "
                                     << steps.join(u", "_s).toStdString();
        // A mark left behind by a refused quit would make the watchdog end a program that is meant
        // to keep running.
        EXPECT_FALSE(watchdog.isQuitRequested());
    }
}

TEST_F(QuitControllerTest, sigtermEntryClearsTheFlagBeforeDeciding) {
    recording = true;
    TerminationSignals::sigtermReceived().store(1);

    controller().performQuit(QuitEntry::sigterm);

    // The flag must be down before the decision, since this quit is refused and the program lives
    // on. With the flag still at 1, the watchdog would force an exit as soon as a heartbeat was
    // more than three seconds old.
    EXPECT_EQ(sigtermFlagAtDecision, 0);
    EXPECT_EQ(TerminationSignals::sigtermReceived().load(), 0);
    deliverQueuedCalls();
    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_EQ(dialogs.last(), refusalAlert());
    // No function to stop the recording is set in this test, which is why the signal is refused
    // here and not turned into a stop.
    EXPECT_FALSE(recorder.calls().contains(kExit));
}

// A logout or shutdown sends the signal and ends the program by force soon
// after: the recording is stopped and its note saved, then the ordered exit
// runs. Nothing exits before the note is saved, and no other quit cuts in.
TEST_F(QuitControllerTest, aTerminationSignalDuringARecordingStopsItAndExitsOnceItsNoteIsSaved) {
    recording = true;
    std::function<void()> noteSaved;
    // Keeps the callback instead of calling it, so the test decides how long the note takes to
    // save. It must be assigned before the first controller() call, which copies it.
    stopForTermination = [&](std::function<void()> saved) {
        recorder.record(u"state.stopRecordingForTermination"_s);
        noteSaved = std::move(saved);
    };
    LogCapture log;

    EXPECT_EQ(controller().performQuit(QuitEntry::sigterm), QuitWhileRecordingDecision::allow);
    // The last two questions come twice: once in the decision, and again before the recording is
    // stopped.
    EXPECT_EQ(recorder.calls(), kDecisionQueries + kDecisionQueries.mid(1) +
                                    QStringList{u"state.stopRecordingForTermination"_s});
    EXPECT_TRUE(log.contains(
        u"[AppDelegate] termination signal during a recording: stopping it and saving its note before the exit"_s));
    ASSERT_TRUE(noteSaved);

    recorder.clear();
    // Each of the four entries finds the stop already under way. The empty list below means that
    // not even the questions of a decision were asked.
    for (const QuitEntry entry : kAllEntries)
        controller().performQuit(entry);
    deliverQueuedCalls();
    EXPECT_TRUE(recorder.calls().isEmpty()) << "neither a second decision nor an exit while the note saves";
    EXPECT_EQ(dialogs.count(), 0);

    // By the time the callback comes the recording is over. The exit that follows starts with the
    // windows, without a new round of questions.
    recording = false;
    noteSaved();
    EXPECT_EQ(recorder.calls(), kWindowStep + kExitSteps);
    ASSERT_TRUE(atExit.has_value());
    EXPECT_TRUE(atExit->quitMarked);
    EXPECT_EQ(dialogs.count(), 0);
}

// Only a signal stops a recording by itself: the user's own quit is still
// refused, and so is a logout's request while only a recording runs.
TEST_F(QuitControllerTest, onlyASignalAgainstARecordingAloneStopsIt) {
    struct Case {
        const char* name;
        QuitEntry entry;
    };
    const Case cases[] = {
        {"Ctrl+Q", QuitEntry::terminateAction},
        {"a session-bus quit", QuitEntry::quitEvent},
        {"a logout's commit request", QuitEntry::sessionLogout},
    };
    recording = true;
    int stops = 0;
    // A stop function is present, so the refusals below come from the kind of entry and not from a
    // missing function.
    stopForTermination = [&](std::function<void()>) { ++stops; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.clear();
        EXPECT_EQ(controller().performQuit(c.entry), QuitWhileRecordingDecision::refuse);
        deliverQueuedCalls();
        ASSERT_EQ(dialogs.count(), 1);
        EXPECT_EQ(dialogs.last(), refusalAlert());
    }
    EXPECT_EQ(stops, 0);
    EXPECT_FALSE(recorder.calls().contains(kExit));
}

// A meeting in any phase that blocks a quit (starting or recording, its
// capture still running, its stop under way, stalled or not) is stopped by a
// signal or the session's end and saved, then the program exits: no alert,
// however many signals come meanwhile.
TEST_F(QuitControllerTest, aTerminationDuringAMeetingStopsItAndExitsOnceItIsSaved) {
    struct Case {
        const char* name;
        QuitEntry entry;
        bool unstopped;
        bool capturing;
        std::optional<double> stopElapsed;
    };
    // Without a termination these states would be refused, or at 25.0 seconds offered as a quit
    // anyway. A signal or logout gets `allow` in each of them.
    const Case cases[] = {
        {"a signal while it records", QuitEntry::sigterm, true, true, std::nullopt},
        {"a signal while its capture still runs", QuitEntry::sigterm, false, true, std::nullopt},
        {"a signal after Stop", QuitEntry::sigterm, false, false, 3.0},
        {"a signal after a stalled Stop", QuitEntry::sigterm, false, false, 25.0},
        {"a logout while it records", QuitEntry::sessionLogout, true, true, std::nullopt},
        {"a logout after Stop", QuitEntry::sessionLogout, false, false, 3.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeMeetingControl meeting;
        meeting.unstoppedMeeting = c.unstopped;
        meeting.capturing = c.capturing;
        meeting.stopElapsed = c.stopElapsed;
        int exits = 0;
        QuitController quit(separateDependencies(meeting, false, [&exits](int status) {
            EXPECT_EQ(status, 0);
            ++exits;
        }));
        dialogs.clear();
        LogCapture log;

        EXPECT_EQ(quit.performQuit(c.entry), QuitWhileRecordingDecision::allow);
        EXPECT_TRUE(log.contains(
            u"[AppDelegate] termination during a meeting: stopping it and saving it as a note before the exit"_s));
        // The fake keeps the callback given to its stop, so the meeting counts as unsaved until
        // the test calls it.
        ASSERT_TRUE(meeting.terminationStopDone);
        for (const QuitEntry entry : kAllEntries)
            EXPECT_EQ(quit.performQuit(entry), QuitWhileRecordingDecision::allow);
        deliverQueuedCalls();
        EXPECT_EQ(meeting.calls().count(u"meeting.stopForTermination"_s), 1) << "one stop for every request";
        EXPECT_EQ(dialogs.count(), 0);
        EXPECT_EQ(exits, 0) << "nothing exits before the meeting is saved";

        // Puts the meeting into the state of a finished one before its callback reports it saved.
        meeting.unstoppedMeeting = false;
        meeting.capturing = false;
        meeting.stopElapsed.reset();
        meeting.terminationStopDone();
        EXPECT_EQ(exits, 1);
        EXPECT_EQ(dialogs.count(), 0);
    }
}

// A recording beside the meeting is stopped as well; the exit waits for the
// later of the two, in either order.
TEST_F(QuitControllerTest, aTerminationStopsARecordingBesideTheMeetingAndWaitsForBoth) {
    // Both orders are needed: an exit tied to just one of the two callbacks would pass one round
    // and fail the other.
    for (const bool recordingEndsFirst : {true, false}) {
        SCOPED_TRACE(recordingEndsFirst ? "the recording ends first" : "the meeting ends first");
        FakeMeetingControl meeting;
        meeting.unstoppedMeeting = true;
        std::function<void()> noteSaved;
        int exits = 0;
        QuitDependencies deps = separateDependencies(meeting, true, [&exits](int) { ++exits; });
        // separateDependencies() leaves this function unset, and without it the recording could
        // not be stopped.
        deps.stopRecordingForTermination = [&noteSaved](std::function<void()> saved) { noteSaved = std::move(saved); };
        QuitController quit(std::move(deps));

        quit.performQuit(QuitEntry::sigterm);
        ASSERT_TRUE(noteSaved);
        ASSERT_TRUE(meeting.terminationStopDone);
        (recordingEndsFirst ? noteSaved : meeting.terminationStopDone)();
        // One of the two is saved, the other is not, so an exit now would lose it. The second
        // callback then leads to one exit, not to one for each callback.
        EXPECT_EQ(exits, 0);
        (recordingEndsFirst ? meeting.terminationStopDone : noteSaved)();
        EXPECT_EQ(exits, 1);
    }
}

// The user's own quit during a meeting still asks first: only a signal or
// the session's end stops the meeting by itself.
TEST_F(QuitControllerTest, theUsersOwnQuitDuringAMeetingIsStillRefused) {
    meetings.unstoppedMeeting = true;
    for (const QuitEntry entry : {QuitEntry::terminateAction, QuitEntry::quitEvent}) {
        dialogs.clear();
        EXPECT_EQ(controller().performQuit(entry), QuitWhileRecordingDecision::refuse);
        deliverQueuedCalls();
        ASSERT_EQ(dialogs.count(), 1);
        EXPECT_EQ(dialogs.last(), refusalAlert());
    }
    // Refusing is not enough: the meeting must not have been stopped behind the alert either.
    EXPECT_FALSE(meetings.calls().contains(u"meeting.stopForTermination"_s));
    EXPECT_FALSE(recorder.calls().contains(kExit));
}

TEST_F(QuitControllerTest, allowedQuitRunsTheOrderedExit) {
    for (const QuitEntry entry : kAllEntries) {
        SCOPED_TRACE(static_cast<int>(entry));
        recorder.clear();
        // The same controller exits four times, so the last round's snapshot must go or it would
        // hide a round that never reached the exit.
        atExit.reset();
        // Seeded in each round because the exit before it removed the marker.
        seedOwnSentinel();
        // Registered again so that every round has an editor to flush, whatever became of the one
        // before.
        edits.registerFlush(u"open-editor"_s, [this] { recorder.record(u"edits.flush"_s); });

        EXPECT_EQ(controller().performQuit(entry), QuitWhileRecordingDecision::allow);

        EXPECT_EQ(recorder.calls(), kDecisionQueries + kWindowStep + kExitSteps);
        // The watchdog knows of the quit before the flush, which may hang.
        EXPECT_TRUE(quitMarkedAtFlush);
        EXPECT_TRUE(graceAtFlush);
        ASSERT_TRUE(atExit.has_value());
        EXPECT_TRUE(atExit->quitMarked);
        // The grace covers the save, as graceAtFlush shows, and is over before the exit. From then
        // on the watchdog gives a hanging exit no more than its last second.
        EXPECT_FALSE(atExit->inGrace);
        EXPECT_FALSE(atExit->sentinelPresent);
        EXPECT_GE(atExit->settingsSyncs, 1);
        deliverQueuedCalls();
        EXPECT_EQ(dialogs.count(), 0);
    }
}

// The exit's flush commits the open edit and closes its editor; the words
// are stored only by the library's save after it, so a forced exit during
// that save must still find their draft.
TEST_F(QuitControllerTest, theOrderedExitKeepsTheDraftsOfTheEditsItCommits) {
    const OpenEditDraft draft{QUuid::createUuid(), OpenEditKind::paragraphEdit, u"The weather is lovely today."_s};
    edits.keepDraft(u"paragraphEdit"_s, draft);
    // Behaves like an editor that closes when its edit is committed: it takes its own entry out
    // during the flush.
    edits.registerFlush(u"paragraphEdit"_s, [this] { edits.remove(u"paragraphEdit"_s); });
    std::optional<QList<OpenEditDraft>> draftsAtSave;
    QuitDependencies deps = separateDependencies(meetings, false, [](int) {});
    deps.flushLibraryForTermination = [&] {
        // Read in the middle of the save, after the flush has closed the editor. The draft must
        // still be listed here although contains() no longer finds the edit.
        draftsAtSave = edits.drafts();
        return true;
    };
    QuitController quit(std::move(deps));

    // Goes straight to the exit, without a decision or an alert.
    quit.finishQuitAndExit(true);

    EXPECT_FALSE(edits.contains(u"paragraphEdit"_s));
    EXPECT_EQ(draftsAtSave, QList<OpenEditDraft>{draft});
}

// The exit's flush commits the open edits, but a save that fails (a full
// disk, an unwritable index) or throws stores none of them: their drafts go
// into the file a forced exit leaves, for the next start to give back, and
// the exit goes on with its status of an unsaved library. A file that cannot
// be written is said so, without the words.
TEST_F(QuitControllerTest, anExitWhoseSaveFailsLeavesTheDraftsOfTheEditsItCommitted) {
    // Rows name just the flags they need; the rest stay false. A row without flags is a save that
    // returns false and goes through finishQuitAndExit().
    struct Case {
        const char* name;
        bool saveThrows = false;
        bool byQtsTermination = false;
        bool fileFails = false;
    };
    const Case cases[] = {
        {"a failed save"},
        {"a throwing save", true},
        {"a failed save at Qt's termination", false, true},
        {"a failed save and a file that cannot be written", false, false, true},
    };
    const OpenEditDraft draft{QUuid::createUuid(), OpenEditKind::noteCardEdit, u"Secret words\nof the card"_s};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir folder;
        FaultInjectingFileOps files;
        const OpenEditDraftFile file(files, OpenEditDraftFile::pathInStateFolder(folder.path()));
        // Accepted in every round because this watchdog is never started; each round gives it a
        // file in a fresh folder.
        watchdog.keepOpenEditDraftsAtForcedExit(edits, file);
        edits.keepDraft(u"noteCardEdit"_s, draft);
        edits.registerFlush(u"noteCardEdit"_s, [this] { edits.remove(u"noteCardEdit"_s); });
        // Makes the next write fail as on a full disk. The library save is a lambda that writes
        // nothing, so the failure falls on the drafts file.
        if (c.fileFails)
            files.failNext(FileOps::Op::write, ENOSPC);
        std::optional<int> status;
        std::optional<OpenEditDraftFile::Read> fileAtExit;
        QuitDependencies deps = separateDependencies(meetings, false, [&](int code) {
            status = code;
            // Read inside the exit function, because in the real program a file written after this
            // point would never come to be.
            fileAtExit = file.read();
        });
        deps.flushLibraryForTermination = [&c, &file]() -> bool {
            // The drafts are written once the save has failed, not ahead of it, so no file may
            // exist yet.
            EXPECT_FALSE(QFile::exists(file.path()));
            if (c.saveThrows)
                throw std::runtime_error("disk full");
            return false;
        };
        QuitController quit(std::move(deps));
        LogCapture log;

        // This path does not call the exit function, so there is no status to check and the file
        // is read after the call returns.
        if (c.byQtsTermination)
            quit.applicationWillTerminate();
        else
            quit.finishQuitAndExit(true);

        EXPECT_FALSE(edits.contains(u"noteCardEdit"_s));
        if (!c.byQtsTermination) {
            EXPECT_EQ(status, MainThreadWatchdog::kUnsavedExitStatus);
            ASSERT_TRUE(fileAtExit.has_value());
        }
        const OpenEditDraftFile::Read left = c.byQtsTermination ? file.read() : *fileAtExit;
        if (c.fileFails) {
            // A failed write leaves no file at all, so the next start does not come upon half of
            // one.
            EXPECT_EQ(left.outcome, OpenEditDraftFile::Read::Outcome::missing);
            EXPECT_TRUE(log.contains(u"[AppDelegate] ❌ open edit drafts not written count=1 errno=%1"_s.arg(ENOSPC)));
        } else {
            EXPECT_EQ(left.drafts, QList<OpenEditDraft>{draft});
            // Readable and writable by the owner alone, since the file holds the user's own words.
            EXPECT_EQ(permissionBits(file.path()), 0600u);
            EXPECT_TRUE(log.contains(u"[AppDelegate] open edit drafts written count=1"_s));
        }
        // Checked in every case, written or not: the log may give the number of drafts but never
        // their text.
        for (const QString& line : log.lines())
            EXPECT_FALSE(line.contains(u"Secret"_s)) << line.toStdString();
    }
}

// A save that stores the committed edits leaves no file behind.
TEST_F(QuitControllerTest, anExitWhoseSaveSucceedsLeavesNoDraftsFile) {
    TempDir folder;
    const OpenEditDraftFile file(LinuxFileOps::shared(), OpenEditDraftFile::pathInStateFolder(folder.path()));
    watchdog.keepOpenEditDraftsAtForcedExit(edits, file);
    edits.keepDraft(u"noteCardEdit"_s, {QUuid::createUuid(), OpenEditKind::noteCardEdit, u"words"_s});
    std::optional<int> status;
    QuitController quit(separateDependencies(meetings, false, [&status](int code) { status = code; }));

    quit.finishQuitAndExit(true);

    EXPECT_EQ(status, 0);
    // Hidden entries are included so that a leftover temporary file would be noticed too, not just
    // the drafts file.
    EXPECT_TRUE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

TEST_F(QuitControllerTest, allowedQuitWithoutMeetingsClosesOnlyTheCommonWindows) {
    os.meetingCapture = false;

    controller().performQuit(QuitEntry::terminateAction);

    // No meeting question comes first: with meeting capture off the decision asks the recording
    // alone.
    const QStringList expected =
        QStringList{u"recorder.closeWindow"_s, u"meeting.closePrompt"_s} + kExitSteps;
    EXPECT_EQ(recorder.calls(), expected);
}

TEST_F(QuitControllerTest, failingExitStepDoesNotStopTheExit) {
    flushThrows = true;
    LogCapture log;

    controller().performQuit(QuitEntry::terminateAction);

    // The exit goes on, and its status tells that the library was not saved.
    QStringList steps = kExitSteps;
    // Just the last step differs. Unmuting the sound and shutting down the API still happen after
    // the save has thrown.
    steps.last() = u"exit(1)"_s;
    EXPECT_EQ(recorder.calls(), kDecisionQueries + kWindowStep + steps);
    EXPECT_TRUE(log.contains(u"[AppDelegate] quit step failed step=termination flush"_s));
    EXPECT_TRUE(log.contains(u"[AppDelegate] exiting with status=1: the library could not be saved"_s));
}

TEST_F(QuitControllerTest, quitAnywayExitsWithoutANewDecision) {
    meetings.stopElapsed = 20.5;
    EXPECT_EQ(controller().performQuit(QuitEntry::terminateAction), QuitWhileRecordingDecision::offerQuitAnyway);
    deliverQueuedCalls();
    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_EQ(dialogs.last(), stalledAlert());
    // Clears the questions of the first decision, so that the list after the button press would
    // show any new one.
    recorder.clear();

    dialogs.press(1);

    EXPECT_EQ(recorder.calls(), kWindowStep + kExitSteps);
    ASSERT_TRUE(atExit.has_value());
    EXPECT_TRUE(atExit->quitMarked);
}

TEST_F(QuitControllerTest, keepWaitingDoesNothingAndALaterQuitDecidesAfresh) {
    meetings.stopElapsed = 30.0;
    controller().performQuit(QuitEntry::quitEvent);
    deliverQueuedCalls();
    recorder.clear();

    dialogs.press(0);
    EXPECT_TRUE(recorder.calls().isEmpty());

    // The stop has ended meanwhile. The later quit reads the state anew and is allowed; nothing
    // from the first offer is remembered.
    meetings.stopElapsed = std::nullopt;
    EXPECT_EQ(controller().performQuit(QuitEntry::quitEvent), QuitWhileRecordingDecision::allow);
    EXPECT_EQ(recorder.calls(), kDecisionQueries + kWindowStep + kExitSteps);
}

TEST_F(QuitControllerTest, dismissedStalledAlertDoesNothing) {
    meetings.stopElapsed = 30.0;
    controller().performQuit(QuitEntry::quitEvent);
    deliverQueuedCalls();
    recorder.clear();

    // -1 stands for an alert closed without a button, which must never count as Quit Anyway.
    dialogs.press(-1);

    EXPECT_TRUE(recorder.calls().isEmpty());
}

TEST_F(QuitControllerTest, twoBlockedQuitsScheduleTwoAlerts) {
    recording = true;
    controller().performQuit(QuitEntry::terminateAction);
    controller().performQuit(QuitEntry::sigterm);
    EXPECT_EQ(dialogs.count(), 0);

    // Each blocked quit posts its own alert; they are not merged into one, although both are still
    // waiting when the events are delivered.
    deliverQueuedCalls();

    ASSERT_EQ(dialogs.count(), 2);
    EXPECT_EQ(dialogs.alert(0), refusalAlert());
    EXPECT_EQ(dialogs.alert(1), refusalAlert());
}

TEST_F(QuitControllerTest, updateInstallExitsWithoutDecisionWindowsOrWatchdog) {
    // The recording would refuse a normal quit. It is set to show that an update install does not
    // even ask about it.
    installingUpdate = true;
    recording = true;

    EXPECT_EQ(controller().performQuit(QuitEntry::terminateAction), QuitWhileRecordingDecision::allow);

    EXPECT_EQ(recordingReads, 0);
    EXPECT_EQ(recorder.calls(), kExitSteps);
    ASSERT_TRUE(atExit.has_value());
    // Without the mark, the watchdog puts no time limit on this exit as it would on a normal quit.
    EXPECT_FALSE(atExit->quitMarked);
    EXPECT_FALSE(quitMarkedAtFlush);
}

TEST_F(QuitControllerTest, updateInstallShortcutIsOnlyForTheTerminateAction) {
    installingUpdate = true;
    recording = true;

    // Both entries go through the normal decision despite the running install, and the recording
    // refuses them.
    EXPECT_EQ(controller().performQuit(QuitEntry::sigterm), QuitWhileRecordingDecision::refuse);
    EXPECT_EQ(controller().performQuit(QuitEntry::quitEvent), QuitWhileRecordingDecision::refuse);
    EXPECT_FALSE(recorder.calls().contains(kExit));
}

TEST_F(QuitControllerTest, installedInterceptorsTakeSessionBusQuits) {
    controller().installTerminationInterceptors();
    // Called twice on purpose: a second connection would run the decision and the exit twice for
    // one request.
    controller().installTerminationInterceptors();

    singleInstance.emitQuit();

    EXPECT_EQ(recorder.calls(), kDecisionQueries + kWindowStep + kExitSteps) << "one connection, one quit";
}

TEST_F(QuitControllerTest, testHostInstallsNoInterceptor) {
    // Must be set before controller() is first called, since the value is taken when the
    // controller is built.
    testHost = true;
    LogCapture log;

    controller().installTerminationInterceptors();
    singleInstance.emitQuit();
    deliverQueuedCalls();

    EXPECT_TRUE(log.contains(u"[AppRuntime] hosting XCTest — skipped termination interceptors"_s));
    EXPECT_TRUE(recorder.calls().isEmpty());
    EXPECT_EQ(recordingReads, 0);
    EXPECT_EQ(dialogs.count(), 0);
}

TEST_F(QuitControllerTest, willTerminateFlushesStopsServerAndCleansUpMeetings) {
    LogCapture log;

    controller().applicationWillTerminate();

    EXPECT_TRUE(log.contains(u"[AppDelegate] applicationWillTerminate called"_s));
    // Differs from the ordered exit: the API stops before the windows close, the meeting is
    // cleaned up, and neither the sound step nor an exit is run.
    const QStringList expected{u"edits.flush"_s,
                               u"library.flushLibraryForTermination"_s,
                               u"api.shutdown"_s,
                               u"recorder.closeWindow"_s,
                               u"meeting.closePrompt"_s,
                               u"meeting.cleanup"_s,
                               u"meeting.closeRecordingIndicatorWindow"_s,
                               u"meeting.closePermissionPanel"_s};
    EXPECT_EQ(recorder.calls(), expected);
    EXPECT_FALSE(watchdog.isQuitRequested());
}

TEST_F(QuitControllerTest, willTerminateWithoutMeetingsLeavesMeetingMachineryAlone) {
    os.meetingCapture = false;

    controller().applicationWillTerminate();

    // The save and the API shutdown do not depend on meetings; what drops out is the cleanup and
    // the two meeting windows after the prompt.
    const QStringList expected{u"edits.flush"_s, u"library.flushLibraryForTermination"_s, u"api.shutdown"_s,
                               u"recorder.closeWindow"_s, u"meeting.closePrompt"_s};
    EXPECT_EQ(recorder.calls(), expected);
}

TEST_F(QuitControllerTest, willTerminateUnderTestHostOnlyPrintsItsLine) {
    testHost = true;
    LogCapture log;

    controller().applicationWillTerminate();

    // Compares all captured lines, so a second line from any later step would fail the test as
    // well.
    EXPECT_EQ(log.lines(), QStringList{u"[AppDelegate] applicationWillTerminate called"_s});
    EXPECT_TRUE(recorder.calls().isEmpty());
}

} // namespace
