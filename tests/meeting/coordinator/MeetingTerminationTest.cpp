// A meeting when the program is told to end: the stop a termination asks
// for, its bound, its shortened transcription, and what is on disk when the
// program may exit. And a meeting whose start finds the disk full.

#include "meeting/coordinator/MeetingCoordinatorFixture.h"

#include "fakes/core/FaultInjectingFileOps.h"
#include "fakes/platform/FakeVolumeCapacity.h"
#include "meeting/capture/MeetingCaptureErrors.h"
#include "support/LogCapture.h"

#include <cerrno>

using namespace Qt::Literals::StringLiterals;

namespace meeting_termination_test {
namespace {

using Journal = MeetingSessionJournal;

class MeetingTermination : public MeetingCoordinatorFixture {
protected:
    // Asks for the termination stop and counts its calls of `done`.
    void terminate() {
        coordinator->stopForTermination([this] { ++doneCalls; });
    }
    int doneCalls = 0;
};

TEST_F(MeetingTermination, withoutAMeetingTheExitGoesOnAtOnce) {
    terminate();
    EXPECT_EQ(doneCalls, 1);
    EXPECT_EQ(capture.stops, 0);
}

// The live text that waited for its delayed save is on disk at once, the
// stop runs as the quit's stop (appQuit), and the exit is let go once the
// meeting has ended, once.
TEST_F(MeetingTermination, aRecordingMeetingIsStoppedWithItsTextOnDiskBeforeTheExit) {
    startRecording();
    const QString session = folder();
    ASSERT_TRUE(pipeline().deliverSegment(remoteSecond(u"waiting for its save"_s, 1.0, true)));
    LogCapture log;

    terminate();
    EXPECT_EQ(segmentTextsOf(manifestOnDisk(session).segments), QStringList{u"waiting for its save"_s});
    EXPECT_EQ(journalOnDisk(session).lifecycle, Journal::Lifecycle::terminationRequested);
    EXPECT_EQ(doneCalls, 0);

    ASSERT_TRUE(spinUntil([&] { return doneCalls > 0; }));
    EXPECT_EQ(capture.stops, 1);
    EXPECT_FALSE(coordinator->isSessionBusy());
    EXPECT_EQ(journalOnDisk(session).stopTrigger, MeetingStopTrigger::appQuit);
    EXPECT_TRUE(log.contains(u"[MeetingCoordinator] The meeting stopped for the termination"_s));
    clock.advance(MeetingControl::kTerminationStopSeconds + 1);
    runPostedTasks();
    EXPECT_EQ(doneCalls, 1);
}

// A stop that does not end in time: the exit is let go after the bound,
// with the whole text shown in the manifest for the next start's recovery.
TEST_F(MeetingTermination, aStopThatHangsLetsTheExitGoAfterTheBoundWithTheTextSaved) {
    startRecording();
    const QString session = folder();
    ASSERT_TRUE(pipeline().deliverSegment(remoteSecond(u"said before"_s, 1.0, false)));
    capture.stopHold.arm();
    LogCapture log;

    terminate();
    ASSERT_TRUE(spinUntil([&] { return capture.stopHold.isWaiting(); }));
    ASSERT_TRUE(pipeline().deliverSegment(remoteSecond(u"said while it stops"_s, 2.0, true)));
    clock.advance(MeetingControl::kTerminationStopSeconds - 0.5);
    EXPECT_EQ(doneCalls, 0);
    clock.advance(0.5);
    EXPECT_EQ(doneCalls, 1);
    EXPECT_EQ(segmentTextsOf(manifestOnDisk(session).segments),
              (QStringList{u"said before"_s, u"said while it stops"_s}));
    EXPECT_TRUE(log.contains(u"[MeetingCoordinator] The meeting did not finish within 8 s of the termination; its "
                             u"session is left for the recovery at the next start"_s));

    capture.stopHold.release();
    ASSERT_TRUE(spinUntil([&] { return !coordinator->isSessionBusy(); }));
    EXPECT_EQ(doneCalls, 1) << "the late end of the stop lets nothing go twice";
}

// A termination after Stop joins that stop rather than starting another,
// and cuts its transcription short: nothing is transcribed later than 3 s
// after the termination.
TEST_F(MeetingTermination, aTerminationAfterStopJoinsItAndShortensItsDeadline) {
    startRecording();
    capture.stopHold.arm();
    coordinator->stopMeeting(MeetingStopTrigger::userButton);
    ASSERT_TRUE(spinUntil([&] { return capture.stopHold.isWaiting(); }));
    const std::optional<double> before = coordinator->stopTransactionDeadline();
    ASSERT_TRUE(before);
    EXPECT_NEAR(*before - clock.monotonicSeconds(), 300.0, 1e-6);

    terminate();
    runPostedTasks();
    EXPECT_EQ(doneCalls, 0);
    const std::optional<double> after = coordinator->stopTransactionDeadline();
    ASSERT_TRUE(after);
    EXPECT_NEAR(*after - clock.monotonicSeconds(), 3.0, 1e-6);

    capture.stopHold.release();
    ASSERT_TRUE(spinUntil([&] { return doneCalls > 0; }));
    EXPECT_EQ(capture.stops, 1);
    EXPECT_EQ(doneCalls, 1);
}

// A termination while the capture starts is served by the start, which
// stops the meeting as soon as it records.
TEST_F(MeetingTermination, aTerminationWhileTheMeetingStartsEndsOnceTheStartHasStoppedIt) {
    capture.startHold.arm();
    coordinator->startMeeting(MeetingApp::zoom, false);
    ASSERT_TRUE(spinUntil([&] { return capture.startHold.isWaiting(); }));

    terminate();
    runPostedTasks();
    EXPECT_EQ(doneCalls, 0);
    EXPECT_EQ(capture.stops, 0);

    capture.startHold.release();
    ASSERT_TRUE(spinUntil([&] { return doneCalls > 0; }));
    EXPECT_EQ(capture.stops, 1);
    EXPECT_FALSE(coordinator->isRecording());
}

// A full disk at the start: the user reads that the disk is full, whether
// the store's own writes said so or the capture failed on a volume without
// room; any other failure keeps its own text.
TEST_F(MeetingTermination, aStartOnAFullDiskSaysTheDiskIsFull) {
    struct Case {
        const char* name;
        std::exception_ptr failure;
        std::optional<qint64> freeBytes;
        bool diskFull;
    };
    const Case cases[] = {
        {"no capture source on a full volume",
         std::make_exception_ptr(CaptureError(CaptureError::Kind::noAvailableCaptureSource)), 4096, true},
        {"a file the store could not write",
         std::make_exception_ptr(CaptureError(
             CaptureError::Kind::audioFileCreationFailed, u"x"_s,
             std::make_exception_ptr(MeetingStoreError(MeetingStoreError::Kind::writeFailed, u"y"_s, ENOSPC)))),
         std::nullopt, true},
        {"no capture source with room",
         std::make_exception_ptr(CaptureError(CaptureError::Kind::noAvailableCaptureSource)), qint64(1) << 30, false},
        {"a volume that gives no figure",
         std::make_exception_ptr(CaptureError(CaptureError::Kind::noAvailableCaptureSource)), std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeVolumeCapacity volumes;
        volumes.available = c.freeBytes;
        MeetingCoordinatorServices withVolumes = services(appState, clock);
        withVolumes.volumeCapacity = &volumes;
        coordinator = std::make_unique<MeetingCoordinator>(withVolumes);
        panels.alerts.clear();
        capture.startFailure = c.failure;

        coordinator->startMeeting(MeetingApp::zoom, false);
        ASSERT_TRUE(spinUntil([&] { return !panels.alerts.isEmpty(); }));
        EXPECT_EQ(panels.alerts.last().contains(u"The disk is full"_s), c.diskFull)
            << panels.alerts.last().toStdString();
        ASSERT_TRUE(spinUntil([&] { return coordinator->startStopActivity().starts() == 0; }));
    }
}

// The program's store over a disk that says ENOSPC: the notice names the
// full disk, the text stays, and once the disk takes writes again the
// manifest holds all of it and the notice goes.
TEST(MeetingStorageFull, aWriteRefusedForSpaceIsToldAsAFullDiskAndTheTextIsWrittenLater) {
    FaultInjectingFileOps files;
    MeetingCoordinatorFakes fakes;
    MeetingTranscriptStorage faultyStorage(meetingStoreOverFolder(fakes.meetings.path(), files, &fakes.generations));
    ObservedMeetingStore faulty(faultyStorage);
    FakeMeetingAppState appState;
    FakeClock clock;
    MeetingCoordinatorServices services{fakes.detector, fakes.capture,  fakes.settings,  fakes.prompt, fakes.panel,
                                        fakes.panels,   faulty,         fakes.pipelines, fakes.previews, fakes.sleep,
                                        fakes.defaults, appState,       clock,           clock};
    MeetingCoordinator coordinator(services);
    coordinator.startMeeting(MeetingApp::zoom, false);
    ASSERT_TRUE(spinUntil([&] { return coordinator.isRecording() && !coordinator.isStartingMeeting(); }));
    const QString session = *coordinator.activeMeetingFolderURL();
    FakeMeetingTranscriptionPipeline& pipeline = *fakes.pipelines.made.back();

    for (int i = 0; i < 40; ++i)
        files.failNext(FileOps::Op::write, ENOSPC);
    EXPECT_TRUE(pipeline.deliverSegment(remoteSecond(u"heard while the disk is full"_s, 1.0, false)));
    ASSERT_FALSE(fakes.panel.storageProblems.isEmpty());
    EXPECT_EQ(fakes.panel.storageProblems.last(), MeetingCoordinator::storageProblemText(true));
    EXPECT_TRUE(fakes.panel.storageProblems.last()->contains(u"disk is full"_s));
    EXPECT_TRUE(pipeline.deliverSegment(remoteSecond(u"and more"_s, 2.0, true)));
    EXPECT_EQ(fakes.panel.storageProblems.size(), 1) << "told once";

    files.clearFaults();
    clock.advance(2.0);
    const MeetingTranscript onDisk = MeetingTranscript::fromData(readMeetingManifest(session, LinuxFileOps::shared()));
    EXPECT_EQ(segmentTextsOf(onDisk.segments), (QStringList{u"heard while the disk is full"_s, u"and more"_s}));
    EXPECT_EQ(fakes.panel.storageProblems.last(), std::nullopt);

    fakes.capture.stopHold.release();
    coordinator.stopMeeting(MeetingStopTrigger::userButton);
    ASSERT_TRUE(spinUntil([&] { return !coordinator.isSessionBusy(); }));
}

} // namespace
} // namespace meeting_termination_test
