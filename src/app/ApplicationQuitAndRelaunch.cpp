// The application object's quit path, over the termination signals, and the
// relaunch that ends the process through it.

#include "app/VirevidCppDemoApp.h"

#include "app/AppRuntime.h"
#include "app/ApplicationMeetings.h"
#include "app/ApplicationServices.h"
#include "app/quit/QuitController.h"
#include "app/update/GentleUpdaterDriver.h"
#include "app/watchdog/MainThreadWatchdog.h"
#include "audio/SoundCues.h"
#include "core/InFlightEditFlusher.h"
#include "meeting/capture/AppRelaunch.h"
#include "models/DeviceMemoryUtil.h"
#include "platform/process/DetachedProcessLauncher.h"
#include "platform/signals/TerminationSignals.h"
#include "state/VirevidState.h"
#include "state/hud/FloatingRecorderControl.h"
#include "state/library/LibraryState.h"
#include "state/recording/RecordingState.h"
#include "state/statusbar/StatusBarControl.h"
#include "state/systemspeech/SystemSpeechState.h"

#include <QCoreApplication>

// Call this once the services are filled: the braces dereference the meetings, clock, dialogs,
// settings and more on the spot, so an empty one among them is already an error here, not first at
// quit.
void VirevidCppDemoApp::createQuitController(ApplicationServices& services) {
    m_signals = std::make_unique<TerminationSignals>();
    QuitDependencies quit{
        [] {
            // The state is looked up when the question comes instead of being captured, so the
            // answer follows a state that was made later or is already gone; without one it is
            // false.
            const VirevidState* state = AppRuntime::state();
            return state && state->isRecording();
        },
        [] {
            VirevidState* state = AppRuntime::state();
            // True without a state, as there is nothing to flush; with one, only the outcome
            // failed gives false, so any other outcome passes.
            return !state || state->library().terminationFlush() != TerminationFlushOutcome::failed;
        },
        *services.meetings,
        *services.osFeatures,
        *services.clock,
        *services.dialogs,
        *services.floatingRecorder,
        *services.soundCues,
        *services.localApi,
        *services.settings,
        *services.deviceMemory,
        MainThreadWatchdog::shared(),
        InFlightEditFlusher::shared(),
        [this] { return m_updateDriver && m_updateDriver->isInstallingUpdate(); },
        m_hostedByTestRunner,
        {},
        m_signals.get(),
        m_instance,
    };
    // Filled in by name after the braces, and before the move below: a callback set on quit after
    // that would miss the controller.
    quit.stopRecordingForTermination = [](std::function<void()> saved) {
        VirevidState* state = AppRuntime::state();
        if (!state) {
            // saved must be called on this path too, or whoever waits for it would wait on; with
            // no state it runs at once, inside this call.
            saved();
            return;
        }
        state->recording().stopRecordingForTermination(std::move(saved));
    };
    m_quit = std::make_unique<QuitController>(std::move(quit));
}

// m_state must exist by now, since its two hooks are filled here; m_quit is read only when the
// terminate step runs, so it has to be there by then.
void VirevidCppDemoApp::createRelaunch() {
    ApplicationServices& services = m_services;
    m_relaunchLauncher = std::make_unique<QProcessDetachedLauncher>();
    FloatingRecorderControl* floatingRecorder = services.floatingRecorder.get();
    m_relaunch = std::make_unique<AppRelaunch>(AppRelaunch::Services{
        .restartBlockers = [this] { return m_state->systemSpeech().appleSpeechRestartBlockers(); },
        .showBusyPanel = [floatingRecorder] { floatingRecorder->show(FloatingRecorderState::Kind::busy); },
        .hideBusyPanel = [floatingRecorder] { floatingRecorder->hide(); },
        .updateStatusText =
            [this](const QString& text) {
                // Asked for anew each time, as it may be null; the text is then dropped.
                if (StatusBarControl* statusBar = m_state->statusBarController())
                    statusBar->updateStatusText(text);
            },
        .launcher = *m_relaunchLauncher,
        .terminate = [this] { m_quit->performQuit(QuitEntry::terminateAction); },
        .defaults = *services.settings,
        .clock = *services.clock,
        .timers = *services.timers,
        .processId = QCoreApplication::applicationPid(),
        .executablePath = QCoreApplication::applicationFilePath(),
    });
    // Both hooks below keep this bare pointer, so m_relaunch must live as long as they can be
    // called.
    AppRelaunch* relaunch = m_relaunch.get();
    m_state->relaunchApp = [relaunch](const QString& logTag) { relaunch->relaunchApp(logTag); };
    m_state->relaunchForScreenRecordingPermission = [relaunch](const QString& logTag) {
        return relaunch->relaunchForScreenRecordingPermission(logTag);
    };
    if (services.meetingCoordination)
        services.meetingCoordination->attachRelaunch(relaunch);
}
