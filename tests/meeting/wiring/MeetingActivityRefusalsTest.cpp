/*
 * Walks a meeting coordinator built over fakes through the phases of a meeting and checks in each
 * what a model switch, a model delete and a library reload may do. The capture's start and stop
 * holds freeze the coordinator partway, so a phase can be examined while it lasts. Phases have to
 * be entered in order, since each continues from the one before. Results are read from the
 * selected model, the recorded repair steps and the log.
 */
#include "app/ApplicationMeetings.h"

#include "fakes/library/FakeLibraryRepairSteps.h"
#include "fakes/library/ReloadAndWait.h"
#include "fakes/library/TranscriptStorageFixture.h"
#include "fakes/core/FaultInjectingFileOps.h"
#include "fakes/platform/FakeOsFeatures.h"
#include "fakes/platform/FakeTemporaryFolders.h"
#include "fakes/platform/FakeVolumeCapacity.h"
#include "fakes/recognition/FakeEngineModelChecks.h"
#include "library/storage/TranscriptStorage.h"
#include "meeting/coordinator/MeetingCoordinatorFixture.h"
#include "meeting/coordinator/MeetingStopTransaction.h"
#include "models/ModelDiskCapacity.h"
#include "models/ModelInstallWork.h"
#include "models/manager/ModelManager.h"
#include "models/ModelStore.h"
#include "models/ModelStoreFixture.h"
#include "state/StateHarness.h"
#include "state/VirevidState.h"
#include "state/library/LibraryContext.h"
#include "state/library/StateLibraryLifecycle.h"
#include "support/LogCapture.h"
#include "support/RunTask.h"
#include "state/models/ModelsState.h"

#include <QDir>
#include <QFile>

using namespace Qt::Literals::StringLiterals;

namespace {

// Listed in the order a meeting passes through them. The stop is split in two because the capture
// can report itself ended while the stop transaction is still running.
enum class Phase { idle, starting, recording, stoppingWithCapture, stoppingAfterCapture, stopped };

const char* phaseName(Phase phase) {
    switch (phase) {
    case Phase::idle: return "idle";
    case Phase::starting: return "starting";
    case Phase::recording: return "recording";
    case Phase::stoppingWithCapture: return "stopping, capture still stopping";
    case Phase::stoppingAfterCapture: return "stopping, capture ended";
    case Phase::stopped: return "stopped";
    }
    // Reached only by a value outside the enum, since each enumerator returns above.
    return "?";
}

// The coordinator over fakes, brought into each phase of a meeting in turn,
// with the real model manager and the real library load asking it.
class MeetingActivityRefusals : public MeetingCoordinatorFixture {
protected:
    MeetingActivityRefusals() {
        coordinator->configure();
        QDir().mkpath(root.path() + u"/home"_s);
        QDir().mkpath(libraryFixture.defaultLibrary());
        libraryFixture.settings.setValue(u"hasCompletedOnboarding"_s, true);
        // The state takes the library when it is built, and the library's context takes the state,
        // so the two are joined here once both exist. This has to come before the first reload.
        library.attach(LibraryContext{*state, *storage, libraryServices, work, libraryFixture.clock,
                                      libraryFixture.clock});
        library.setRepairSteps(steps);
    }
    ~MeetingActivityRefusals() override {
        // A stop still held must end before the fixture takes the coordinator down.
        if (capture.stopHold.isWaiting())
            capture.stopHold.release();
        // The state goes before the wait, so that saves it might still queue on its way out are
        // waited for too.
        state.reset();
        storage->waitForPendingSaves();
    }

    // Called once the test has laid its installs on disk. The manager gets the same coordinator
    // that the library services ask.
    std::unique_ptr<ModelManager> makeManager() {
        return std::make_unique<ModelManager>(ModelManager::Services{
            modelStore, modelSettings, temporaryFolders, engines, *coordinator, os, capacity, clock, clock,
            std::nullopt, {}});
    }

    // Takes the meeting from where it stands to `phase`.
    void enter(Phase phase) {
        // Each case takes one step from the phase before it: recording, for instance, releases the
        // hold that starting armed, and does nothing useful from idle. A failed ASSERT leaves only
        // this function, so the caller has to check for it.
        switch (phase) {
        case Phase::idle:
            return;
        case Phase::starting:
            // Armed before the start, or the capture could run past the hold before the test
            // looks.
            capture.startHold.arm();
            coordinator->startMeeting(MeetingApp::zoom, false);
            ASSERT_TRUE(spinUntil([&] { return capture.startHold.isWaiting(); }));
            return;
        case Phase::recording:
            capture.startHold.release();
            // Both conditions are needed: a recording whose start has not finished would still
            // count as starting, and the checks would not be testing this phase alone.
            ASSERT_TRUE(spinUntil([&] { return coordinator->isRecording() && !coordinator->isStartingMeeting(); }));
            return;
        case Phase::stoppingWithCapture:
            capture.stopHold.arm();
            coordinator->stopMeeting(MeetingStopTrigger::userButton);
            ASSERT_TRUE(spinUntil([&] { return capture.stopHold.isWaiting(); }));
            return;
        // The stop hold stays taken from the phase before, so the transaction cannot finish here.
        case Phase::stoppingAfterCapture:
            // The capture reports itself stopped as soon as its stop begins;
            // the transaction goes on with the tracks.
            capture.capturing = false;
            return;
        case Phase::stopped:
            capture.stopHold.release();
            // Waits for the whole transaction and not just for the capture, because the refusals
            // are expected to last until then.
            ASSERT_TRUE(spinUntil([&] { return coordinator->stopTransaction()->didComplete(); }));
            return;
        }
    }

    // Declared first because the initialisers of the model store and the temporary folders below
    // read its path, and members are built in declaration order.
    TempDir root;
    FaultInjectingFileOps modelFiles;
    FakeSettingsStore modelSettings;
    ModelStore modelStore{modelFiles, modelSettings, {root.path() + u"/share"_s, root.path() + u"/home"_s}};
    // Lies under the share folder given to modelStore, so installs the test writes here are the
    // ones the store finds.
    QString modelStorePath() const { return root.path() + u"/share/Murmurscribe/Models"_s; }
    FakeTemporaryFolders temporaryFolders{root.path() + u"/private-tmp"_s};
    FakeEngineModelChecks engines;
    FakeOsFeatures os;
    FakeVolumeCapacity volume;
    VolumeModelDiskCapacity capacity{volume, modelFiles};

    TranscriptStorageFixture libraryFixture;
    StateHarness harness;
    std::unique_ptr<TranscriptStorage> storage = libraryFixture.makeStorage();
    FakeLibraryRepairSteps steps;
    CoordinatorMeetingLibraryServices libraryServices{*coordinator, meetingStore};
    NullNoteWorkControl work;
    StateLibraryLifecycle library{*storage};
    // Declared last, as its initialiser uses the harness, the library and the storage above.
    std::unique_ptr<VirevidState> state = std::make_unique<VirevidState>(
        harness.servicesWith(libraryFixture.settings, libraryFixture.clock, library, *storage), true);
};

} // namespace

// From the start of a meeting to the end of its stop, a model switch and a
// model delete are refused and a library reload leaves the meeting sessions
// unrecovered; before and after, all three go through.
TEST_F(MeetingActivityRefusals, modelSwitchDeleteAndReloadRecoveryWaitForTheWholeMeeting) {
    // Both models are installed so that a switch has a target in either direction and a missing
    // install cannot be what holds it back.
    ModelStoreFixture::makeVirevidInstall(modelStorePath(), VirevidModel::small, VirevidModelFormat::q8_0);
    ModelStoreFixture::makeVirevidInstall(modelStorePath(), VirevidModel::largeTurbo, VirevidModelFormat::q8_0);
    const std::unique_ptr<ModelManager> manager = makeManager();
    manager->selectModel(VirevidModel::largeTurbo);
    ASSERT_EQ(manager->currentModel(), VirevidModel::largeTurbo);
    const QString recovery = u"recoverInterruptedMeetingSessions"_s;

    struct Case {
        Phase phase;
        bool refused;
    };
    const Case cases[] = {
        {Phase::idle, false},
        {Phase::starting, true},
        {Phase::recording, true},
        {Phase::stoppingWithCapture, true},
        {Phase::stoppingAfterCapture, true},
        {Phase::stopped, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(phaseName(c.phase));
        // Ends the test if a wait inside enter() failed; otherwise the checks would run in the
        // wrong phase.
        ASSERT_NO_FATAL_FAILURE(enter(c.phase));
        // Made anew in each round, so a blocked line from an earlier phase cannot satisfy this
        // one.
        LogCapture log;

        // Picks whichever model is not selected. Idle switches from largeTurbo to small; the four
        // refused phases each ask for largeTurbo and stay on small; stopped finally switches to
        // largeTurbo.
        const VirevidModel other =
            manager->currentModel() == VirevidModel::small ? VirevidModel::largeTurbo : VirevidModel::small;
        manager->selectModel(other);
        EXPECT_EQ(manager->currentModel() != other, c.refused);

        // Without this, the recovery call recorded in the idle round would still be listed in the
        // starting round.
        steps.clear();
        ASSERT_TRUE(reloadAndWait(library));
        EXPECT_EQ(steps.calls().contains(recovery), !c.refused) << steps.calls().join(u", "_s).toStdString();
        // The rest of the repairs run either way.
        EXPECT_TRUE(steps.calls().contains(u"reconcileMeetingMessageMirrors"_s));

        // The delete is tried only where it must be refused: in the idle round it would remove the
        // install that later rounds depend on. Small is the selected model in these phases, so the
        // log line is checked to show that the meeting was the reason.
        if (c.refused) {
            manager->deleteSmall();
            EXPECT_TRUE(modelStore.isDownloaded(VirevidModel::small));
            EXPECT_TRUE(log.contains(u"[ModelManager] deleteSmall blocked: meeting lifecycle in progress"_s));
        }
    }
    // The last round left largeTurbo selected and the meeting over, so nothing holds small back
    // now.
    manager->deleteSmall();
    EXPECT_FALSE(modelStore.isDownloaded(VirevidModel::small));
}

// The library's other meeting question is the coordinator's own set.
TEST_F(MeetingActivityRefusals, theLibraryAsksTheCoordinatorWhichMeetingsAreReTranscribed) {
    EXPECT_TRUE(libraryServices.reTranscribingMessageIDs().isEmpty());
    EXPECT_FALSE(libraryServices.isCapturing());
    // A capture that outlived its session still counts as one.
    capture.capturing = true;
    EXPECT_TRUE(libraryServices.isCapturing());
}

namespace {

// The app-wide state's own model switch over the real coordinator.
class MeetingStateModelSwitchRefusals : public MeetingCoordinatorFixture {
protected:
    MeetingStateModelSwitchRefusals() {
        coordinator->configure();
        // The override and the seeded setting have to be in place before services() is called,
        // because the state is built from what it returns. That is why the state is made in this
        // body and not in a member initialiser.
        harness.meetingsOverride = coordinator.get();
        harness.settings.seed(u"activeASRBackend"_s, u"virevid"_s);
        state = std::make_unique<VirevidState>(harness.services(), true);
    }
    ~MeetingStateModelSwitchRefusals() override {
        if (capture.stopHold.isWaiting())
            capture.stopHold.release();
        // Released while the harness and the coordinator it was built on still exist.
        state.reset();
    }

    StateHarness harness;
    std::unique_ptr<VirevidState> state;
};

} // namespace

// The state's switch asks the coordinator before anything else: refused
// while a meeting records or stops, let through (to its install check) when
// none runs.
TEST_F(MeetingStateModelSwitchRefusals, aModelChangeWaitsForTheMeetingToEnd) {
    const QString blocked = u"[VirevidState] changeModel(Virevid Small) blocked: meeting recording in progress (MQ-118)"_s;
    const QString notInstalled = u"[VirevidState] Cannot change to model Virevid Small - not installed"_s;
    // With small not installed, a switch that gets past the meeting check ends at the install
    // check, which logs its own line. That makes both outcomes readable from the log.
    harness.models.smallDownloaded = false;
    // Names the outcome of one attempt from the lines logged during it. If neither line appears
    // the result is "?", which fails whichever outcome was expected.
    const auto changeModel = [&] {
        LogCapture log;
        runTask(state->models().changeModel(VirevidModel::small));
        return log.contains(blocked) ? u"blocked"_s : log.contains(notInstalled) ? u"through"_s : u"?"_s;
    };

    EXPECT_EQ(changeModel(), u"through"_s);
    startRecording();
    EXPECT_EQ(changeModel(), u"blocked"_s);
    capture.stopHold.arm();
    coordinator->stopMeeting(MeetingStopTrigger::userButton);
    ASSERT_TRUE(spinUntil([&] { return capture.stopHold.isWaiting(); }));
    // The capture now says it has ended while its stop is still held, so the refusal below has to
    // come from the unfinished transaction.
    capture.capturing = false;
    EXPECT_EQ(changeModel(), u"blocked"_s);
    capture.stopHold.release();
    ASSERT_TRUE(spinUntil([&] { return coordinator->stopTransaction()->didComplete(); }));
    EXPECT_EQ(changeModel(), u"through"_s);
    // Four attempts were made, two blocked and two let through, and none may leave a switch
    // counted as pending.
    EXPECT_EQ(state->models().pendingModelSwitchCount, 0);
}
