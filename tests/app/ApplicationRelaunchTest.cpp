// The relaunch in the composed program: the state's two hooks and the
// coordinator's restart button reach one relaunch over the state's busy
// flags.
#include "app/ApplicationMeetings.h"

#include "app/ApplicationServices.h"
#include "app/VirevidCppDemoApp.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "meeting/coordinator/MeetingCoordinator.h"
#include "state/VirevidState.h"
#include "ui/meeting/ScreenCaptureRegrantPanelViewModel.h"
#include "support/LogCapture.h"
#include "support/PrivateHomeEnvironment.h"
#include "support/PrivatePulseAudio.h"
#include "support/SpinUntil.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWindow>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

// A busy program refuses every restart before anything is started, so this
// test process is never quit; the line shows the state's own flag.
TEST(ApplicationRelaunch, stateHooksAndCoordinatorReachTheRelaunch) {
    PrivatePulseAudio daemon{{u"module-null-sink sink_name=speakers"_s}};
    TempDir home;
    PrivateHomeEnvironment environment(home.path(), daemon.server());
    std::unique_ptr<ApplicationServices> services = ApplicationServices::createForLinux(
        std::make_unique<FakeSettingsStore>(), QCoreApplication::applicationFilePath());
    {
        VirevidCppDemoApp app(*services, nullptr, /*hostedByTestRunner=*/true, 0.0);
        ASSERT_TRUE(app.state().relaunchApp);
        ASSERT_TRUE(app.state().relaunchForScreenRecordingPermission);
        app.state().setRecording(true);
        LogCapture log;
        app.state().relaunchApp(u"Apple Speech"_s);
        EXPECT_FALSE(app.state().relaunchForScreenRecordingPermission(u"[ScreenRecording]"_s));
        // Device connections finish on their own threads and may log in
        // between; only the restart lines are this test's.
        const QStringList lines = log.lines().filter(u"restart request"_s);
        ASSERT_EQ(lines.size(), 2) << lines.join(u'\n').toStdString();
        EXPECT_TRUE(lines[0].startsWith(u"[Apple Speech] restart request refused — app is busy: RestartBlockers(isRecording: true"_s))
            << lines[0].toStdString();
        EXPECT_TRUE(lines[1].startsWith(u"[ScreenRecording] restart request refused — app is busy: RestartBlockers(isRecording: true"_s))
            << lines[1].toStdString();
        EXPECT_FALSE(services->settings->contains(u"permissionRepair.screenRecordingRestartRequestedAt"_s));

        // The restart button of the coordinator's panel in restart mode,
        // once the start-up has handed it the state.
        MeetingCoordinator& coordinator = services->meetingCoordination->coordinator();
        app.state().completeInitialization();
        ASSERT_TRUE(spinUntil([&] { return log.contains(u"[MeetingCoordinator] Configured with VirevidState"_s); }));
        coordinator.showPermissionRequiredAlert(true, false);
        ScreenCaptureRegrantPanelViewModel* panel = nullptr;
        ASSERT_TRUE(spinUntil([&] {
            for (QWindow* window : QGuiApplication::topLevelWindows()) {
                if (window->objectName() == u"screenCaptureRegrantPanel"_s && window->isVisible())
                    panel = window->property("viewModel").value<ScreenCaptureRegrantPanelViewModel*>();
            }
            return panel != nullptr;
        }));
        log.clear();
        panel->primaryAction();
        ASSERT_TRUE(spinUntil([&] { return !log.lines().filter(u"restart request"_s).isEmpty(); }));
        EXPECT_TRUE(log.lines().filter(u"restart request"_s).first().startsWith(
            u"[ScreenRecording] restart request refused — app is busy: RestartBlockers(isRecording: true"_s))
            << log.lines().join(u'\n').toStdString();
        app.state().setRecording(false);
    }
    services.reset();
}
