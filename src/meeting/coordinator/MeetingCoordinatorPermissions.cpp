// The Screen Recording permission around a meeting: the waiting panel and
// the polling of a start refused for want of the grant, the offer after a
// meeting recorded without system audio, and the re-grant request.

#include "meeting/coordinator/MeetingCoordinator.h"

#include "core/Log.h"
#include "core/ThreadPoolTask.h"
#include "meeting/ScreenRecordingPermissionCache.h"
#include "meeting/capture/MeetingCaptureManager.h"
#include "meeting/capture/ScreenRecordingRelaunch.h"
#include "meeting/common/MeetingLogText.h"
#include "meeting/coordinator/ScreenRecordingPanelTexts.h"
#include "meeting/coordinator/ScreenRecordingPermissionPanels.h"
#include "meeting/detection/MeetingDetector.h"
#include "meeting/detection/MeetingWindows.h"
#include "platform/screencapture/ScreenCaptureAccess.h"
#include "platform/settings/SettingsStore.h"
#include "voicetyping/AccessibilityManager.h"

#include <QPointer>

#include <chrono>
#include <utility>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

constexpr auto kPermissionPollInterval = 2s;
constexpr int kPermissionPollMaxTicks = 30;
constexpr auto kSettingsPaneDelay = 500ms;
const QString kRegrantLaterBuildKey = u"permissionRepair.meetingScreenCaptureRegrantLaterBuild"_s;
const QString kRelaunchLogTag = u"[ScreenRecording]"_s;

QString failureLogText(MeetingSystemAudioFailureKind kind) {
    return kind == MeetingSystemAudioFailureKind::permissionDenied ? u"permission_denied"_s : u"capture_failed"_s;
}

} // namespace

// --- The offer after a meeting ---------------------------------------------------------

void MeetingCoordinator::offerScreenCaptureRegrant() {
    const std::optional<MeetingSystemAudioFailureKind> failure = std::exchange(m_sessionSystemAudioFailure, {});
    if (!failure)
        return;
    const bool preflight = screenCapturePreflight();
    const QString build = appBuildIdentifier();
    const std::optional<QString> laterBuild = m_defaults.stringValue(kRegrantLaterBuildKey);
    if (*failure != MeetingSystemAudioFailureKind::permissionDenied || preflight || laterBuild == build) {
        logLine(kCoordinatorTag, u"Screen Recording re-grant prompt not shown failure="_s + failureLogText(*failure) +
                                     u" preflight="_s + boolText(preflight) + u" laterBuild="_s +
                                     laterBuild.value_or(u"none"_s) + u" build="_s + build);
        return;
    }
    std::optional<QUuid> session;
    if (m_activeTranscript)
        session = m_activeTranscript->sessionID;
    const MeetingSystemAudioFailureKind kind = *failure;
    startTask([session, kind, build](MeetingCoordinator& coordinator) {
        return offerRegrantAfterProbe(QPointer<MeetingCoordinator>(&coordinator), session, kind, build);
    });
}

QCoro::Task<> MeetingCoordinator::offerRegrantAfterProbe(QPointer<MeetingCoordinator> self,
                                                         std::optional<QUuid> session,
                                                         MeetingSystemAudioFailureKind failure, QString build) {
    // Without a resolver the system asks for no grant: it is there.
    ScreenRecordingAccess access{ScreenRecordingAccessState::granted, false, false};
    if (self && self->m_screenRecordingAccess) {
        QCoro::Task<ScreenRecordingAccess> resolving =
            self->m_screenRecordingAccess->resolveScreenRecordingAccessState(u"after_meeting"_s);
        access = co_await std::move(resolving);
    }
    // The probe may take seconds; an offer over a meeting begun meanwhile
    // would be about the wrong meeting.
    std::optional<QUuid> active;
    if (self && self->m_activeTranscript)
        active = self->m_activeTranscript->sessionID;
    if (!self || !shouldOfferRegrantForSession(session, active, self->m_isStartingMeeting)) {
        logLine(kCoordinatorTag, u"Screen Recording re-grant prompt not shown: a new meeting started during the probe"_s);
        co_return;
    }
    const std::optional<QString> laterBuild = self->m_defaults.stringValue(kRegrantLaterBuildKey);
    if (failure == MeetingSystemAudioFailureKind::permissionDenied &&
        access.state != ScreenRecordingAccessState::granted && laterBuild != build) {
        if (access.state == ScreenRecordingAccessState::needsRestart) {
            logLine(kCoordinatorTag, u"Offering restart-to-finish after mic-only meeting build="_s + build);
            self->showPermissionRequiredAlert(true, false);
        } else {
            logLine(kCoordinatorTag, u"Offering Screen Recording re-grant after mic-only meeting build="_s + build);
            self->showPermissionRequiredAlert(false, false);
        }
        co_return;
    }
    logLine(kCoordinatorTag, u"Screen Recording re-grant prompt not shown access="_s + rawText(access.state));
}

// --- The re-grant panel ----------------------------------------------------------------

void MeetingCoordinator::showPermissionRequiredAlert(bool needsRestart, bool showsHeadline) {
    closeScreenCaptureRegrantPanel();
    std::optional<QString> headline;
    if (showsHeadline)
        headline = ScreenRecordingPanelTexts::kScreenRecordingTitle.text();
    QPointer<MeetingCoordinator> self(this);
    ScreenRecordingPermissionPanels::RegrantActions actions;
    actions.onRegrant = [self] {
        if (!self)
            return;
        self->closeScreenCaptureRegrantPanel();
        self->startTask([](MeetingCoordinator& coordinator) {
            return handleRegrantClick(QPointer<MeetingCoordinator>(&coordinator));
        });
    };
    actions.onRestart = [self] {
        if (self)
            self->handleRegrantRestart();
    };
    actions.onLater = [self, showsHeadline] {
        if (self)
            self->handleRegrantLater(showsHeadline);
    };
    m_permissionPanels.showPermissionRequiredAlert(needsRestart, headline, std::move(actions));
}

void MeetingCoordinator::closeScreenCaptureRegrantPanel() {
    m_permissionPanels.closeScreenCaptureRegrantPanel();
}

QCoro::Task<> MeetingCoordinator::handleRegrantClick(QPointer<MeetingCoordinator> self) {
    ScreenRecordingAccess access{ScreenRecordingAccessState::granted, false, false};
    if (self && self->m_screenRecordingAccess) {
        QCoro::Task<ScreenRecordingAccess> resolving =
            self->m_screenRecordingAccess->resolveScreenRecordingAccessState(u"regrant_click"_s);
        access = co_await std::move(resolving);
    }
    if (!self)
        co_return;
    if (access.state == ScreenRecordingAccessState::needsRestart) {
        logLine(kCoordinatorTag, u"Screen Recording re-grant skipped — granted, needs restart; offering restart"_s);
        self->showPermissionRequiredAlert(true, false);
        co_return;
    }
    // A grant, or one a restart did not make effective, is not reset: only
    // the settings page can help then.
    self->requestScreenRecordingRegrant(access.state == ScreenRecordingAccessState::notGranted &&
                                        !access.restartPersisted);
}

void MeetingCoordinator::handleRegrantRestart() {
    // The relaunch belongs to the app-wide state; without it nothing quits.
    if (!m_appState || !m_appState->isAvailable())
        return;
    // When the relaunch goes ahead the process ends here; a refusal leaves
    // the panel open and has been logged by the relaunch.
    m_relaunch.relaunchForScreenRecordingPermission(kRelaunchLogTag);
}

void MeetingCoordinator::handleRegrantLater(bool showsHeadline) {
    // The start flow's panel asks about this meeting only; Later there
    // postpones no future offer.
    if (!showsHeadline) {
        const QString build = appBuildIdentifier();
        m_defaults.setValue(kRegrantLaterBuildKey, build);
        logLine(kCoordinatorTag, u"Screen Recording re-grant postponed by user build="_s + build);
    }
    closeScreenCaptureRegrantPanel();
}

void MeetingCoordinator::requestScreenRecordingRegrant(bool reset) {
    logLine(kCoordinatorTag, u"Screen Recording re-grant requested by user reset="_s + boolText(reset));
    startTask([reset](MeetingCoordinator& coordinator) {
        return runRegrantRequest(QPointer<MeetingCoordinator>(&coordinator), reset);
    });
}

QCoro::Task<> MeetingCoordinator::runRegrantRequest(QPointer<MeetingCoordinator> self, bool reset) {
    if (reset) {
        // The reset waits for a system tool where one exists: never on the
        // GUI thread.
        QCoro::Task<> resetting = runOnThreadPool([] { resetPrivacyPermission(u"ScreenCapture"_s, ApplicationBundleInfo{}); });
        co_await std::move(resetting);
    }
    if (!self)
        co_return;
    if (reset && self->m_screenCaptureAccess)
        self->m_screenCaptureAccess->request();
    MeetingCoordinator* coordinator = self;
    self->m_settingsPaneTimer =
        self->m_timers.singleShot(kSettingsPaneDelay, coordinator, [coordinator] { coordinator->openScreenRecordingSettings(); });
}

void MeetingCoordinator::openScreenRecordingSettings() {
    // Where there is no settings page the panels' texts say what to do.
    if (m_screenCaptureAccess)
        m_screenCaptureAccess->openSettings();
}

// --- The waiting panel and its polling ----------------------------------------------------

void MeetingCoordinator::showScreenRecordingPermissionPanel() {
    dismissPermissionPanelWindow();
    QPointer<MeetingCoordinator> self(this);
    m_permissionPanels.showScreenRecordingPermissionPanel([self] {
        if (self)
            self->cancelScreenRecordingPermissionRequest();
    });
    logLine(kCoordinatorTag, u"Showing Screen Recording permission panel"_s);
}

void MeetingCoordinator::dismissPermissionPanelWindow() {
    m_permissionPollingTimer.reset();
    m_permissionPollTicks.reset();
    m_permissionPanels.dismissPermissionPanelWindow();
}

void MeetingCoordinator::startPermissionPolling() {
    m_permissionPollingTimer.reset();
    const auto ticks = std::make_shared<int>(0);
    m_permissionPollTicks = ticks;
    QPointer<MeetingCoordinator> self(this);
    // The timer's context is the coordinator, so no tick comes after it.
    m_permissionPollingTimer = m_timers.repeating(kPermissionPollInterval, this, [self, ticks] {
        if (!self)
            return;
        ++*ticks;
        logLine(kCoordinatorTag,
                u"Polling Screen Recording permission (%1/%2)..."_s.arg(*ticks).arg(kPermissionPollMaxTicks));
        const std::shared_ptr<const int> count = ticks;
        self->startTask([count](MeetingCoordinator& coordinator) {
            return coordinator.pollScreenRecordingPermission(count);
        });
    });
}

QCoro::Task<> MeetingCoordinator::pollScreenRecordingPermission(std::shared_ptr<const int> ticks) {
    // A polling that was stopped or replaced before this turn has nothing
    // left to decide.
    if (m_permissionPollTicks != ticks)
        co_return;
    if (ScreenRecordingPermissionCache::shared().state() == ScreenRecordingPermissionCache::State::granted) {
        logLine(kCoordinatorTag, u"✅ Screen Recording permission granted!"_s);
        dismissPermissionPanelWindow();
        if (const std::optional<MeetingApp> app = std::exchange(m_pendingScreenCaptureApp, {})) {
            logLine(kCoordinatorTag, u"🔄 Auto-retrying recording for "_s + loggableName(*app) + u"..."_s);
            // The start's own guard keeps a start already under way single.
            QCoro::Task<> retry = runMeetingStart(*app, m_detector.appDetectionState());
            co_await std::move(retry);
        }
        co_return;
    }
    if (*ticks >= kPermissionPollMaxTicks) {
        logLine(kCoordinatorTag, u"⏱️ Permission polling timeout"_s);
        cancelScreenRecordingPermissionRequest();
    }
}

void MeetingCoordinator::cancelScreenRecordingPermissionRequest() {
    logLine(kCoordinatorTag, u"Cancelling Screen Recording permission request"_s);
    dismissPermissionPanelWindow();
    m_pendingScreenCaptureApp.reset();
    setRecordingApp(std::nullopt);
    m_detector.recordingDidStop();
}

// --- The app's activation ----------------------------------------------------------------

// The detector reacts in both directions: a denial falls back to the
// microphone, a grant brings full detection back.
void MeetingCoordinator::handlePermissionCacheChanged() {
    if (ScreenRecordingPermissionCache::shared().state() != ScreenRecordingPermissionCache::State::unknown)
        m_detector.handlePermissionCacheDenied();
}

// --- Helpers -------------------------------------------------------------------------------

QString MeetingCoordinator::appBuildIdentifier() const {
    return bundleBuildLabel(ApplicationBundleInfo{std::nullopt, m_appVersion, m_appBuild});
}

bool MeetingCoordinator::screenCapturePreflight() const {
    return !m_screenCaptureAccess || m_screenCaptureAccess->preflight();
}
