// The coordinator's view of the real app-wide state, and a meeting start
// that waits for a real speech model change on the scripted runtime.
#include "state/StateHarness.h"

#include "MeetingCoordinatorFixture.h"

#include "state/VirevidState.h"
#include "state/meeting/VirevidMeetingAppState.h"
#include "state/models/ModelsState.h"
#include "recognition/dispatch/TranscriptionOperationGate.h"

#include "support/LogCapture.h"
#include "support/RunTask.h"

#include <QCoreApplication>
#include <QDir>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// A state whose gates run on the harness's fake clock, so that a switch
// can be held in flight for as long as a test needs.
class MeetingStateFixture : public ::testing::Test {
protected:
    // The gate overrides, the backend setting and the downloaded flags are all in place before
    // makeState(), so that the state is built over them.
    MeetingStateFixture() {
        harness.settings.seed(u"activeASRBackend"_s, u"virevid"_s);
        harness.transcriptionGateOverride = &transcription;
        harness.modelSwitchGateOverride = &modelSwitch;
        harness.models.largeDownloaded = true;
        harness.models.smallDownloaded = true;
        state = harness.makeState();
    }
    ~MeetingStateFixture() override {
        // Pool work and posted events are drained while the state still exists, since they may
        // refer to it. The second round takes up whatever its destruction set going.
        QThreadPool::globalInstance()->waitForDone();
        settle();
        state.reset();
        QThreadPool::globalInstance()->waitForDone();
        settle();
    }

    // Handling one event can post another, hence repeated rounds. This delivers events only and
    // leaves the fake clock alone, so a wait on that clock stays put until a test advances it.
    static void settle() {
        for (int round = 0; round < 20; ++round) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }
    // Takes the gate as a file transcription would. The caller keeps the lease and must pass it to
    // release() to let a waiting model change through.
    TranscriptionOperationGate::Lease hold(TranscriptionOperationGate& gate) {
        return runTask(gate.acquire(TranscriptionGateOperation::fileTranscription, 1));
    }

    LogCapture log;
    StateHarness harness;
    // Both gates take the harness's clock, so they must be declared after the harness. The harness
    // in turn holds pointers to them, which is why the destructor resets the state before any
    // member goes.
    TranscriptionOperationGate transcription{harness.clock, harness.clock, nullptr};
    TranscriptionOperationGate modelSwitch{harness.clock, harness.clock, nullptr};
    std::unique_ptr<VirevidState> state;
};

TEST_F(MeetingStateFixture, theAdapterReadsTheStateAndAnswersForNoneOnceItIsGone) {
    VirevidMeetingAppState view(*state);
    EXPECT_TRUE(view.isAvailable());
    EXPECT_FALSE(view.isRecording());
    EXPECT_TRUE(view.isSoundEffectsEnabled());
    EXPECT_EQ(view.activeBackend(), u"virevid"_s);
    EXPECT_EQ(view.pendingModelSwitchCount(), 0);

    state->setRecording(true);
    state->setSoundEffectsEnabled(false);
    state->setActiveBackend(u"parakeet"_s);
    EXPECT_TRUE(view.isRecording());
    EXPECT_FALSE(view.isSoundEffectsEnabled());
    EXPECT_EQ(view.activeBackend(), u"parakeet"_s);
    state->setRecording(false);

    // A change held at its transcription gate counts as one switch under way.
    const TranscriptionOperationGate::Lease running = hold(transcription);
    QCoro::Task<void> changing = state->models().changeModel(VirevidModel::small);
    settle();
    EXPECT_EQ(view.pendingModelSwitchCount(), 1);
    transcription.release(running);
    settle();
    EXPECT_TRUE(changing.isReady());
    EXPECT_EQ(view.pendingModelSwitchCount(), 0);

    state.reset();
    EXPECT_FALSE(view.isAvailable());
    EXPECT_FALSE(view.isRecording());
    // True although the state last held false: this is the adapter's answer for no state, not a
    // remembered value. The empty backend below shows the same after "parakeet".
    EXPECT_TRUE(view.isSoundEffectsEnabled());
    EXPECT_EQ(view.pendingModelSwitchCount(), 0);
    EXPECT_EQ(view.activeBackend(), QString());
}

// The coordinator over the adapter, on the harness's clock and timers.
struct MeetingOverState : MeetingCoordinatorFakes {
    MeetingOverState(VirevidState& state, FakeClock& clock) : appState(state), coordinator(services(appState, clock)) {
        coordinator.configure();
    }
    // A start or stop still under way would go on using the coordinator and its fakes, so both
    // counts must reach zero before the members are destroyed.
    ~MeetingOverState() {
        spinUntil([&] {
            return coordinator.startStopActivity().starts() == 0 && coordinator.startStopActivity().stops() == 0;
        });
    }
    // Any entry in the meetings directory counts, so this tells a test only whether a start has
    // got as far as writing there.
    bool hasSessionFolder() const { return !QDir(meetings.path()).isEmpty(); }

    // Declared before the coordinator, which is built from it and must be destroyed first.
    VirevidMeetingAppState appState;
    MeetingCoordinator coordinator;
};

class MeetingStartOverState : public MeetingStateFixture {
protected:
    // Awake time in the 50-ms steps of the start's polls.
    void advance(double seconds) {
        // The small tolerance keeps rounding in the summed steps from adding an extra one:
        // advance(0.2) makes four steps. Settling after each lets a poll run and set its next
        // timer before time moves again.
        for (double passed = 0; passed < seconds - 1e-9; passed += 0.05) {
            harness.clock.advance(0.05);
            settle();
        }
    }
};

TEST_F(MeetingStartOverState, aMeetingStartWaitsForARealModelChangeAndBeginsAfterIt) {
    MeetingOverState meeting(*state, harness.clock);
    const TranscriptionOperationGate::Lease running = hold(transcription);
    QCoro::Task<void> changing = state->models().changeModel(VirevidModel::small);
    settle();
    // Without a pending switch the start would have nothing to wait for, and the checks below
    // would mean nothing.
    ASSERT_EQ(state->models().pendingModelSwitchCount, 1);

    meeting.coordinator.startMeeting(MeetingApp::zoom, false);
    settle();
    advance(1.0);
    // Twenty steps have passed, yet the line appears once: it marks the wait, not each poll.
    EXPECT_EQ(log.count(u"[MeetingCoordinator] Waiting for in-flight ASR model switch before starting"_s), 1);
    EXPECT_TRUE(meeting.coordinator.isStartingMeeting());
    EXPECT_EQ(meeting.capture.starts, 0);
    EXPECT_FALSE(meeting.hasSessionFolder());
    EXPECT_EQ(meeting.coordinator.recordingApp(), std::nullopt);

    transcription.release(running);
    settle();
    ASSERT_TRUE(changing.isReady());
    EXPECT_EQ(state->currentModel(), VirevidModel::small);
    EXPECT_EQ(state->models().pendingModelSwitchCount, 0);
    // The switch is over, but the start notices only at its next poll, one step later.
    advance(0.05);
    ASSERT_TRUE(
        spinUntil([&] { return meeting.coordinator.isRecording() && !meeting.coordinator.isStartingMeeting(); }));
    EXPECT_EQ(meeting.capture.starts, 1);
    EXPECT_TRUE(meeting.hasSessionFolder());
    EXPECT_EQ(log.count(u"[MeetingCoordinator] Waiting for in-flight ASR model switch before starting"_s), 1);
}

// The user's stop during the wait is the start's end; the switch goes on.
TEST_F(MeetingStartOverState, aStopWhileARealModelChangeRunsEndsTheStartAndLeavesTheChange) {
    MeetingOverState meeting(*state, harness.clock);
    const TranscriptionOperationGate::Lease running = hold(transcription);
    QCoro::Task<void> changing = state->models().changeModel(VirevidModel::small);
    settle();
    meeting.coordinator.startMeeting(MeetingApp::zoom, false);
    settle();
    advance(0.2);
    ASSERT_TRUE(meeting.coordinator.isStartingMeeting());

    meeting.coordinator.stopMeeting(MeetingStopTrigger::userButton);
    // One step is enough for the waiting start to see the stop and end, with the switch still held
    // at its gate.
    advance(0.05);
    EXPECT_FALSE(meeting.coordinator.isStartingMeeting());
    EXPECT_EQ(meeting.coordinator.startStopActivity().starts(), 0);
    EXPECT_EQ(log.count(u"[MeetingCoordinator] Meeting ended while waiting for ASR model switch"_s), 1);
    EXPECT_EQ(meeting.capture.starts, 0);
    EXPECT_FALSE(meeting.hasSessionFolder());
    // Still one: the stop ended the start without cancelling the model change, which completes
    // once the gate is released.
    EXPECT_EQ(state->models().pendingModelSwitchCount, 1);

    transcription.release(running);
    settle();
    EXPECT_TRUE(changing.isReady());
    EXPECT_EQ(state->currentModel(), VirevidModel::small);
}

} // namespace
