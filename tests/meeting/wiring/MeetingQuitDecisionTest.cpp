#include "app/quit/QuitController.h"

#include "app/watchdog/MainThreadWatchdog.h"
#include "core/InFlightEditFlusher.h"
#include "fakes/api/FakeLocalApiControl.h"
#include "fakes/audio/FakeSoundCues.h"
#include "fakes/platform/FakeDialogService.h"
#include "fakes/platform/FakeOsFeatures.h"
#include "fakes/ui/FakeFloatingRecorderControl.h"
#include "meeting/coordinator/MeetingCoordinatorFixture.h"
#include "meeting/coordinator/MeetingStopTransaction.h"
#include "models/DeviceMemoryUtil.h"
#include "support/LogCapture.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// The quit decision and the quit path of the shell over the real
// coordinator, which fakes bring into each phase of a meeting.
class MeetingQuitDecision : public MeetingCoordinatorFixture {
protected:
    MeetingQuitDecision() { coordinator->configure(); }
    ~MeetingQuitDecision() override {
        if (capture.stopHold.isWaiting())
            capture.stopHold.release();
    }

    QuitController& controller() {
        if (!m_controller) {
            m_controller = std::make_unique<QuitController>(QuitDependencies{
                .isRecording = [] { return false; },
                .flushLibraryForTermination = [] { return true; },
                .meetings = *coordinator,
                .osFeatures = os,
                .clock = clock,
                .dialogs = dialogs,
                .floatingRecorder = floatingRecorder,
                .soundCues = sounds,
                .localApi = api,
                .settings = quitSettings,
                .deviceMemory = deviceMemory,
                .watchdog = watchdog,
                .editFlusher = edits,
                .isInstallingUpdate = [] { return false; },
                .hostedByTestRunner = false,
                .exitProcess = [this](int status) { exits.push_back(status); },
            });
        }
        return *m_controller;
    }

    FakeOsFeatures os;
    FakeDialogService dialogs;
    FakeFloatingRecorderControl floatingRecorder;
    FakeSoundCues sounds;
    FakeLocalApiControl api;
    FakeSettingsStore quitSettings;
    DeviceMemoryUtil deviceMemory{quitSettings, clock, {}};
    MainThreadWatchdog watchdog{MainThreadWatchdog::Hooks{
        .createDetachedThread = [](MainThreadWatchdog::ThreadEntry, void*) { return 0; },
        .monotonicSeconds = [] { return 0.0; },
        .forceExit = [] {},
    }};
    InFlightEditFlusher edits;
    std::vector<int> exits;

private:
    std::unique_ptr<QuitController> m_controller;
};

} // namespace

// A quit is refused from the start of a meeting until its stop has taken
// over; a stop that runs longer than 20 s offers to quit anyway; a finished
// meeting lets the quit through.
TEST_F(MeetingQuitDecision, followsTheMeetingThroughItsPhases) {
    using Decision = QuitWhileRecordingDecision;
    EXPECT_EQ(controller().evaluateQuitDecision(), Decision::allow);

    capture.startHold.arm();
    coordinator->startMeeting(MeetingApp::zoom, false);
    ASSERT_TRUE(spinUntil([&] { return capture.startHold.isWaiting(); }));
    EXPECT_EQ(controller().evaluateQuitDecision(), Decision::refuse);

    capture.startHold.release();
    ASSERT_TRUE(spinUntil([&] { return coordinator->isRecording() && !coordinator->isStartingMeeting(); }));
    EXPECT_EQ(controller().evaluateQuitDecision(), Decision::refuse);

    capture.stopHold.arm();
    const double stopAt = clock.nowSeconds();
    coordinator->stopMeeting(MeetingStopTrigger::userButton);
    ASSERT_TRUE(spinUntil([&] { return capture.stopHold.isWaiting(); }));
    // The capture still stopping holds the quit back however long it takes.
    clock.setNowSeconds(stopAt + 30);
    EXPECT_EQ(controller().evaluateQuitDecision(), Decision::refuse);

    // Once the capture has ended, only the stop's own time counts.
    capture.capturing = false;
    clock.setNowSeconds(stopAt + 20);
    EXPECT_EQ(controller().evaluateQuitDecision(), Decision::refuse);
    LogCapture log;
    clock.setNowSeconds(stopAt + 21);
    EXPECT_EQ(controller().evaluateQuitDecision(), Decision::offerQuitAnyway);
    EXPECT_TRUE(log.contains(u"[AppDelegate] Meeting stop transaction stalled for 21s; offering Quit Anyway"_s))
        << log.lines().join(u'\n').toStdString();

    capture.stopHold.release();
    ASSERT_TRUE(spinUntil([&] { return coordinator->stopTransaction()->didComplete(); }));
    EXPECT_EQ(controller().evaluateQuitDecision(), Decision::allow);
    EXPECT_TRUE(exits.empty());
}

// The application's end during a recording hands the meeting to its stop,
// which journals the quit and ends the session.
TEST_F(MeetingQuitDecision, theEndOfTheApplicationStopsARecordingMeetingThroughItsStop) {
    startRecording();
    const QString session = folder();
    ASSERT_FALSE(session.isEmpty());
    capture.stopResult = MeetingCaptureStopResult{};

    controller().applicationWillTerminate();
    ASSERT_TRUE(spinUntil([&] {
        return coordinator->stopTransaction() && coordinator->stopTransaction()->didComplete() &&
               !coordinator->isSessionBusy();
    }));
    EXPECT_EQ(capture.stops, 1);
    EXPECT_FALSE(coordinator->isRecording());
    const MeetingSessionJournal journal = journalOnDisk(session);
    EXPECT_EQ(journal.stopTrigger, MeetingStopTrigger::appQuit);
    EXPECT_TRUE(exits.empty());
}
