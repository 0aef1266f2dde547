// The meeting coordinator in the composed program: the one object behind the
// shell's meeting control, the model manager's meeting question and the
// library's, configured and started by the start-up, asked by the quit.
#include "app/ApplicationMeetings.h"

#include "app/AppInfo.h"
#include "app/ApplicationServices.h"
#include "app/VirevidCppDemoApp.h"
#include "app/quit/QuitController.h"
#include "core/LinuxFileOps.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "meeting/coordinator/MeetingCoordinator.h"
#include "meeting/detection/MeetingStartStopActivity.h"
#include "meeting/store/MeetingSessionFinalisation.h"
#include "meeting/store/MeetingStoreFiles.h"
#include "meeting/store/MeetingTranscriptStorage.h"
#include "platform/screencapture/ScreenCaptureAccess.h"
#include "state/VirevidState.h"
#include "state/meeting/MeetingState.h"
#include "support/LogCapture.h"
#include "support/PrivateHomeEnvironment.h"
#include "support/PrivatePulseAudio.h"
#include "support/SpinUntil.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QWindow>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using Journal = MeetingSessionJournal;

TEST(ApplicationMeetings, oneCoordinatorAnswersTheShellTheModelsAndTheLibrary) {
    PrivatePulseAudio daemon{{u"module-null-sink sink_name=speakers"_s}};
    TempDir home;
    PrivateHomeEnvironment environment(home.path(), daemon.server());
    std::unique_ptr<ApplicationServices> services = ApplicationServices::createForLinux(
        std::make_unique<FakeSettingsStore>(), QCoreApplication::applicationFilePath());

    ASSERT_NE(services->meetingCoordination, nullptr);
    MeetingCoordinator& coordinator = services->meetingCoordination->coordinator();
    EXPECT_EQ(services->meetings, static_cast<MeetingControl*>(&coordinator));
    EXPECT_EQ(services->meetingLifecycle, static_cast<MeetingLifecycleQuery*>(&coordinator));
    EXPECT_FALSE(services->meetingCoordination->libraryServices().isCapturing());
    // The library's meeting services answer from the program's meeting store:
    // a tombstone in its meetings folder marks the session as discarded.
    const std::optional<QString> meetings = services->meetingStore->meetingsDirectory();
    ASSERT_TRUE(meetings);
    const QUuid discarded = QUuid::createUuid();
    ASSERT_TRUE(QDir().mkpath(*meetings + u"/.discard"_s));
    writeMeetingDiscardTombstoneFile({discarded, QUuid::createUuid(), std::nullopt, QDateTime::currentDateTimeUtc()},
                                     meetingDiscardTombstonePath(*meetings, discarded), LinuxFileOps::shared());
    EXPECT_TRUE(services->meetingCoordination->libraryServices().discardMarkerState(discarded));
    EXPECT_FALSE(services->meetingCoordination->libraryServices().discardMarkerState(QUuid::createUuid()));
    services.reset();
}

// The start-up configures the coordinator and starts detection, which this
// build's meeting settings keep off; a meeting started by hand records into
// the library's meetings folder through the program's store, holds the quit
// back while it runs and nothing once it stopped.
TEST(ApplicationMeetings, theStartUpConfiguresTheCoordinatorAndTheQuitAsksIt) {
    PrivatePulseAudio daemon{{u"module-null-sink sink_name=speakers"_s}};
    TempDir home;
    PrivateHomeEnvironment environment(home.path(), daemon.server());
    std::unique_ptr<ApplicationServices> services = ApplicationServices::createForLinux(
        std::make_unique<FakeSettingsStore>(), QCoreApplication::applicationFilePath());
    MeetingCoordinator& coordinator = services->meetingCoordination->coordinator();
    {
        VirevidCppDemoApp app(*services, nullptr, /*hostedByTestRunner=*/true, 0.0);
        LogCapture log;
        app.state().completeInitialization();
        EXPECT_TRUE(spinUntil([&] {
            return log.contains(u"[MeetingCoordinator] Configured with VirevidState"_s) &&
                   log.contains(u"[MeetingCoordinator] Started meeting detection"_s);
        })) << log.lines().join(u'\n').toStdString();
        // A fresh installation detects meetings; under the test host the
        // detector schedules nothing.
        EXPECT_TRUE(services->meetingCoordination->settings().isEnabled());
        EXPECT_TRUE(log.contains(u"[AppRuntime] hosting XCTest — skipped meeting detection polling"_s));
        // Configured, the coordinator reads the app-wide state's switch, not
        // the stored value behind it.
        app.state().setSoundEffectsEnabled(false);
        services->settings->setValue(u"soundEffectsEnabled"_s, true);
        EXPECT_FALSE(coordinator.soundEffectsEnabled());

        log.clear();
        coordinator.startMeeting(MeetingApp::zoom, false);
        // The program's meeting store makes the session folder inside the
        // library's meetings folder, and finds it again by its session.
        ASSERT_TRUE(spinUntil([&] { return coordinator.isRecording() && !coordinator.isStartingMeeting(); }))
            << log.lines().join(u'\n').toStdString();
        MeetingTranscriptStorage& store = *services->meetingStore;
        const QString folder = coordinator.activeMeetingFolderURL().value_or(QString());
        const QUuid session = coordinator.activeTranscript()->sessionID;
        ASSERT_TRUE(store.meetingsDirectory());
        EXPECT_TRUE(folder.startsWith(*store.meetingsDirectory() + u'/')) << folder.toStdString();
        EXPECT_EQ(store.locateSessionFolder(session), folder);
        // The journal names the build that recorded it, so that recovery can
        // still owe a note to a session of this build whose audio never
        // reached the disk.
        Journal journal = readMeetingSessionJournal(folder, LinuxFileOps::shared());
        EXPECT_EQ(journal.appVersion, AppInfo::shortVersion());
        journal.systemTrack.state = Journal::TrackState::missing;
        journal.microphoneTrack.reset();
        journal.interruptedWhileRecording = true;
        EXPECT_TRUE(isOwedUnreadableNote(journal, false));
        EXPECT_NE(app.quit().evaluateQuitDecision(), QuitWhileRecordingDecision::allow);
        coordinator.stopMeeting(MeetingStopTrigger::userButton);
        ASSERT_TRUE(spinUntil([&] {
            return !coordinator.isMeetingLifecycleActive() && coordinator.startStopActivity().stops() == 0;
        })) << log.lines().join(u'\n').toStdString();
        EXPECT_FALSE(coordinator.isRecording());
        EXPECT_TRUE(QFileInfo::exists(folder + u"/manifest.json"_s));
        EXPECT_EQ(app.quit().evaluateQuitDecision(), QuitWhileRecordingDecision::allow);
    }
    services.reset();
}

// --- Screen Recording panels and the toast ---------------------------------------------

// The program answers Screen Recording from the sound server, shows the
// coordinator's panels as windows and the recovery notice as its toast.
TEST(ApplicationMeetings, theProgramsScreenRecordingAnswerPanelsAndRecoveryToast) {
    PrivatePulseAudio daemon{{u"module-null-sink sink_name=speakers"_s}};
    TempDir home;
    PrivateHomeEnvironment environment(home.path(), daemon.server());
    std::unique_ptr<ApplicationServices> services = ApplicationServices::createForLinux(
        std::make_unique<FakeSettingsStore>(), QCoreApplication::applicationFilePath());
    EXPECT_TRUE(spinUntil([&] { return services->screenCapture->preflight(); }));
    MeetingCoordinator& coordinator = services->meetingCoordination->coordinator();
    const auto shownWindow = [](const QString& name) {
        for (QWindow* window : QGuiApplication::topLevelWindows()) {
            if (window->objectName() == name && window->isVisible())
                return true;
        }
        return false;
    };
    {
        VirevidCppDemoApp app(*services, nullptr, /*hostedByTestRunner=*/true, 0.0);
        coordinator.showPermissionRequiredAlert(true, true);
        EXPECT_TRUE(spinUntil([&] { return shownWindow(u"screenCaptureRegrantPanel"_s); }));
        coordinator.showScreenRecordingPermissionPanel();
        EXPECT_TRUE(spinUntil([&] { return shownWindow(u"screenRecordingPermissionPanel"_s); }));
        coordinator.closePermissionPanel();
        EXPECT_FALSE(shownWindow(u"screenRecordingPermissionPanel"_s));

        // This test process is no test runner's host: the toast shows.
        MeetingRecoveryNotice& notice = app.state().meetings().meetingRecoveryNotice;
        notice.markPending();
        notice.markStartupDone();
        EXPECT_FALSE(shownWindow(u"appToastWindow"_s));
        EXPECT_TRUE(spinUntil([&] { return shownWindow(u"appToastWindow"_s); }));
    }
    services.reset();
}
