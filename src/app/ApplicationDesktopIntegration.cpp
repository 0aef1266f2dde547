// The application object's place on the desktop: the status item with its
// menu and hot keys, and the session bus's and the launcher's actions.

#include "app/VirevidCppDemoApp.h"

#include "api/recordingcontrol/RecordingControl.h"
#include "app/AppDelegate.h"
#include "app/AppInfo.h"
#include "app/AppRuntime.h"
#include "app/ApplicationDesktopActions.h"
#include "app/ApplicationMeetingEntries.h"
#include "app/ApplicationMeetings.h"
#include "app/ApplicationServices.h"
#include "app/ApplicationStatusBarMeetings.h"
#include "app/BuildConstants.h"
#include "app/StatusBarControllerFactory.h"
#include "app/quit/QuitController.h"
#include "audio/devices/MicrophoneManager.h"
#include "core/Error.h"
#include "core/Log.h"
#include "meeting/coordinator/MeetingCoordinator.h"
#include "platform/os/OsFeatures.h"
#include "platform/pulse/PulseAudioDevices.h"
#include "platform/statusitem/QtSystemTrayStatusItem.h"
#include "platform/update/Updater.h"
#include "state/VirevidState.h"
#include "state/voicetyping/VoiceTypingState.h"
#include "ui/shell/AppToastQueue.h"
#include "voicetyping/AccessibilityManager.h"

#include <QApplication>
#include <QByteArrayView>
#include <QPointer>

using namespace Qt::Literals::StringLiterals;

namespace {

// The toggle hot key's dictation, which nobody awaits: it catches at its top.
QCoro::Task<void> toggleRecordWithTypingDetached(QPointer<VirevidState> state) {
    try {
        if (!state)
            co_return;
        QCoro::Task<void> toggling = state->voiceTyping().toggleRecordWithTyping();
        co_await std::move(toggling);
    } catch (...) {
        logLine(u"toggleRecordWithTyping: failed: "_s + errorLogValue(std::current_exception()));
    }
}

} // namespace

// The status item's controller, which the state makes during its start-up
// work: the toggle key dictates into the application in front with the
// Accessibility grant and records an ordinary note without it.
void VirevidCppDemoApp::attachStatusBar() {
    ApplicationServices& services = m_services;
    auto* factory = dynamic_cast<StatusBarControllerFactory*>(services.statusBar.get());
    if (!factory)
        return;
    // Qt picks the tray protocol when the first icon is made; a desktop
    // without any still gets the item, which then reports itself missing.
    m_statusItem = std::make_unique<QtSystemTrayStatusItem>(*services.desktopAppearance);
    // Meeting rows only where meetings can be recorded; the manual start goes
    // through the main window's entries, made with the window content.
    if (services.osFeatures->meetingCaptureAvailable()) {
        m_statusBarMeetings = std::make_unique<ApplicationStatusBarMeetings>(
            services.meetingCoordination->coordinator(),
            [this]() -> MeetingEntryContext* { return m_meetingEntries ? &m_meetingEntries->context() : nullptr; });
    }
    AccessibilityManager* accessibility = services.accessibility.get();
    factory->attach({
        .state = *m_state,
        .timers = *services.timers,
        .hotKeys = *services.globalHotKeys,
        .hasAccessibilityPermission = [accessibility] { return accessibility->hasAccessibilityPermission(); },
        .toggleDictation =
            [state = QPointer<VirevidState>(m_state.get())] {
                QCoro::Task<void> toggling = toggleRecordWithTypingDetached(state);
                Q_UNUSED(toggling);
            },
        .item = m_statusItem.get(),
        .beep = [] { QApplication::beep(); },
        .microphones = services.microphones.get(),
        .audioDevices = services.audioDevices.get(),
        .meetings = m_statusBarMeetings.get(),
        .showMainWindow = [this] { m_delegate->showMainWindow(); },
        // A build without an update server offers no check at all.
        .checkForUpdates = QByteArrayView(BuildConstants::kUpdateFeedHost).isEmpty()
                               ? std::function<void()>()
                               : std::function<void()>([this] {
                                     if (m_sparkleUpdater)
                                         m_sparkleUpdater->checkForUpdates();
                                 }),
        .hasSupportAddress = !QByteArrayView(BuildConstants::kSupportEmail).isEmpty(),
        .quit = [this] { m_quit->performQuit(QuitEntry::terminateAction); },
        .shortVersion = AppInfo::shortVersion(),
        .buildNumber = QString::fromUtf8(BuildConstants::kBuildNumber),
    });
}

void VirevidCppDemoApp::makeDesktopActions(ApplicationServices& services) {
    ApplicationDesktopActions::Services actions;
    // The process-wide control over the live backend, made once the state is there.
    actions.recordingControl = [] { return RecordingControl::shared(); };
    actions.state = [] { return AppRuntime::state(); };
    actions.clock = services.clock;
    actions.timers = services.timers;
    ApplicationMeetings* meetings = services.meetingCoordination.get();
    actions.toasts = [meetings]() -> AppToastQueue* { return meetings ? meetings->toasts() : nullptr; };
    m_desktopActions = std::make_unique<ApplicationDesktopActions>(std::move(actions));
}
