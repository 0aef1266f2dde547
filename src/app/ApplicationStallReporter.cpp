/*
 * Builds the stall reporter and the callback that tells it what the program was busy with, packed
 * into one unsigned set of flags. The callback keeps no state: each call reads Qt's activation
 * state, the app state and, through a deferred function, the meeting coordinator.
 */
#include "app/ApplicationStallReporter.h"

#include "app/AppInfo.h"
#include "app/AppRuntime.h"
#include "app/ApplicationMeetings.h"
#include "core/LinuxFileOps.h"
#include "diagnostics/MainThreadStallActivity.h"
#include "diagnosticsreport/MainThreadStallReporter.h"
#include "diagnosticsreport/SamplerMainThreadStackCapture.h"
#include "meeting/coordinator/MeetingCoordinator.h"
#include "meeting/coordinator/MeetingStopTransaction.h"
#include "state/VirevidState.h"
#include "state/voicetyping/VoiceTypingState.h"

#include <QGuiApplication>

std::unique_ptr<MainThreadStallReporter> makeApplicationStallReporter(SettingsStore& settings, const Clock& clock) {
    // Never destroyed: the watchdog thread may sample until the process ends.
    static MainThreadStackCapture* const capture = new SamplerMainThreadStackCapture();
    return std::make_unique<MainThreadStallReporter>(MainThreadStallReporter::Services {
        MainThreadStallStore(LinuxFileOps::shared(), MainThreadStallStore::pathInStateFolder(AppInfo::stateFolder())),
        *capture,
        settings,
        clock,
        AppInfo::programVersion(),
        {},
    });
}

namespace {

MainThreadStallActivity::Meeting meetingActivity(MeetingCoordinator& coordinator) {
    // The shared pointer keeps this transaction alive across all the checks below, even if the
    // coordinator replaces its own.
    const std::shared_ptr<const MeetingStopTransaction> stop = coordinator.stopTransaction();
    // A stop counts as running only once it has a task and a start time, and until it completes;
    // no transaction gives false.
    return {
        coordinator.isRecording(),
        stop && stop->hasTask() && !stop->didComplete() && stop->startedAt().has_value(),
        coordinator.isCapturing(),
    };
}

} // namespace

StallReporter::ActivityProvider applicationStallActivity(ApplicationMeetings* meetings) {
    return [meetings]() -> unsigned {
        // The cast yields null without an application object or with a non-GUI one, so the
        // activation state is then not asked for.
        const bool active = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) &&
                            QGuiApplication::applicationState() == Qt::ApplicationActive;
        // Stays empty while there is no app state, which differs from a state whose flags are all
        // false.
        std::optional<MainThreadStallActivity::LiveState> live;
        if (const VirevidState* state = AppRuntime::state())
            live = MainThreadStallActivity::LiveState {state->isRecording(), state->isTranscribing(),
                                                       state->voiceTyping().isVoiceTypingSessionActive(),
                                                       state->isInitializationCompleted()};
        // Handed on as a function so that the coordinator is not touched here; it stays empty when
        // `meetings` is null.
        std::function<MainThreadStallActivity::Meeting()> meeting;
        if (meetings)
            meeting = [meetings] { return meetingActivity(meetings->coordinator()); };
        return MainThreadStallActivity::current(active, live, meeting).rawValue();
    };
}
