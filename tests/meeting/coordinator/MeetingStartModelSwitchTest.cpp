// The coordinator's view of the real app-wide state, and a meeting start
// that waits for a real speech model change on the scripted runtime.
#include "state/StateHarness.h"

#include "state/VirevidState.h"
#include "state/meeting/VirevidMeetingAppState.h"
#include "state/models/ModelsState.h"
#include "recognition/dispatch/TranscriptionOperationGate.h"

#include "support/LogCapture.h"
#include "support/RunTask.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// A state whose gates run on the harness's fake clock, so that a switch
// can be held in flight for as long as a test needs.
class MeetingStateFixture : public ::testing::Test {
protected:
    MeetingStateFixture() {
        harness.settings.seed(u"activeASRBackend"_s, u"virevid"_s);
        harness.transcriptionGateOverride = &transcription;
        harness.modelSwitchGateOverride = &modelSwitch;
        harness.models.largeDownloaded = true;
        harness.models.smallDownloaded = true;
        state = harness.makeState();
    }
    ~MeetingStateFixture() override {
        QThreadPool::globalInstance()->waitForDone();
        settle();
        state.reset();
        QThreadPool::globalInstance()->waitForDone();
        settle();
    }

    static void settle() {
        for (int round = 0; round < 20; ++round) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }
    TranscriptionOperationGate::Lease hold(TranscriptionOperationGate& gate) {
        return runTask(gate.acquire(TranscriptionGateOperation::fileTranscription, 1));
    }

    LogCapture log;
    StateHarness harness;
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
    EXPECT_TRUE(view.isSoundEffectsEnabled());
    EXPECT_EQ(view.pendingModelSwitchCount(), 0);
    EXPECT_EQ(view.activeBackend(), QString());
}

} // namespace
