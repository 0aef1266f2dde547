// The coordinator over the real capture manager: a microphone writer that has
// not closed within the stop's grace reaches the store as a quarantined
// session, and its close lifts the quarantine.

#include "meeting/coordinator/MeetingCoordinatorFixture.h"

#include "core/StoredJson.h"
#include "fakes/core/FaultInjectingFileOps.h"
#include "fakes/meeting/FakeMicrophoneCapture.h"
#include "fakes/meeting/FakeSystemAudioCapture.h"
#include "fakes/meeting/GrantedCaptureSurroundings.h"
#include "meeting/ScreenRecordingPermissionCache.h"
#include "meeting/capture/MeetingCaptureService.h"
#include "meeting/capture/MeetingSystemStreamRestart.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Puts a real MeetingCaptureService between the coordinator and fake audio sources, so a stop runs
// the capture's own handling of a pending writer. Capture and coordinator share one fake clock,
// and advancing it moves both.
class MeetingCoordinatorOverCaptureService : public ::testing::Test, protected MeetingCoordinatorFakes {
protected:
    MeetingCoordinatorOverCaptureService()
        : coordinator(std::make_unique<MeetingCoordinator>(MeetingCoordinatorServices{
              detector, manager, settings, prompt, panel, panels, store, pipelines, previews, sleep, defaults,
              appState, clock, clock})) {}

    // Runs before any member is destroyed: starts and stops still in flight, and pool work, must
    // end while the capture service and the fakes they use exist.
    ~MeetingCoordinatorOverCaptureService() override {
        spinUntil([&] {
            return coordinator->startStopActivity().starts() == 0 && coordinator->startStopActivity().stops() == 0;
        });
        QThreadPool::globalInstance()->waitForDone();
    }

    FakeMeetingAppState appState;
    FakeClock clock;
    FakeSystemAudioCapture system;
    FakeMicrophoneCapture microphone;
    OneMeetingAppContent content;
    GrantedScreenCaptureAccess screenAccess;
    ScreenRecordingPermissionCache cache;
    NullMeetingSystemStreamRestart restart;
    FaultInjectingFileOps files;
    MeetingCaptureService manager{{system, microphone, content, screenAccess, cache, restart, files, clock, clock}};
    // Declared last, so it is built after the objects it is given and destroyed before them.
    std::unique_ptr<MeetingCoordinator> coordinator;
};

TEST_F(MeetingCoordinatorOverCaptureService, aMicrophoneWriterStillOpenAfterTheGraceIsQuarantinedUntilItCloses) {
    LogCapture log;
    coordinator->startMeeting(MeetingApp::zoom, false);
    ASSERT_TRUE(spinUntil([&] { return coordinator->isRecording() && !coordinator->isStartingMeeting(); }));
    ASSERT_TRUE(manager.isCapturing());
    ASSERT_FALSE(manager.microphoneUnavailable());
    // Read while recording, since the stop ends the active session and the id is needed for the
    // checks afterwards.
    const QUuid sessionID = coordinator->activeSessionJournal()->sessionID;
    const auto writerClose = std::make_shared<MeetingMicrophoneWriterCompletion>();
    // Must be set before the stop, when the fake reports its writer as pending. The test keeps its
    // own hold on the completion so that it can close the writer later.
    microphone.stopOutcome = MicrophoneStopOutcome::writerPending;
    microphone.writerCloseAtStop = writerClose;

    coordinator->stopMeeting(MeetingStopTrigger::userButton);
    const QString quarantined = u"[MeetingCoordinator] mic.wav writer still open after Stop — session "_s +
                                StoredJson::uuidText(sessionID) + u" quarantined until it closes"_s;
    // The stop waits out the writer's grace on the capture's clock.
    ASSERT_TRUE(spinUntil([&] { return microphone.stops == 1; }));
    // Time moves only once the microphone's stop was seen, so that it counts toward the grace.
    // Each simulated second is followed by up to 20 ms of event loop for the stop to go on, and
    // the loop ends as soon as the quarantine is logged, after eleven steps at the latest.
    for (int second = 0; second < 11 && !log.contains(quarantined); ++second) {
        clock.advance(1.0);
        spinUntil([&] { return log.contains(quarantined); }, std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(log.contains(quarantined)) << log.lines().join(u'\n').toStdString();
    EXPECT_TRUE(log.contains(u"[MeetingCapture] ⚠️ Mic WAV writer was pending at stop; closed within grace=false — "
                             u"track recorded as interrupted"_s));
    // The quarantine outlives the recording: the coordinator no longer records, yet the store
    // still holds the session as pending.
    EXPECT_TRUE(store.isWriterPendingSession(sessionID));
    EXPECT_FALSE(coordinator->isRecording());

    writerClose->markClosed();
    ASSERT_TRUE(spinUntil([&] { return !store.isWriterPendingSession(sessionID); }));
    // Waited for separately, as the store's mark may clear before the line is logged. Only the
    // line's beginning is compared, which leaves the re-attach result open, and the count of one
    // rules out a second lifting up to then.
    EXPECT_TRUE(spinUntil([&] {
        return log.countStartingWith(u"[MeetingCoordinator] mic.wav writer closed for "_s +
                                     StoredJson::uuidText(sessionID) + u"; quarantine lifted, re-attach="_s) == 1;
    })) << log.lines().join(u'\n').toStdString();
}

} // namespace
