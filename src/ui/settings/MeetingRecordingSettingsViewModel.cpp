/*
 * Puts the stored meeting settings and the system audio permission behind one object the settings
 * page can bind to. Switch values are not copied: getters read the settings, setters write to
 * them, and the settings' own change signals are passed on, so a change made elsewhere reaches the
 * page the same way. Permission state is kept here and comes from two paths, a re-check when the
 * section appears, detection is turned on or the application becomes active, and the answer to the
 * Grant button. Both end in setPermissionAccess, which signals only real changes and keeps the
 * instruction text in step.
 */
#include "ui/settings/MeetingRecordingSettingsViewModel.h"

#include "core/Log.h"
#include "meeting/settings/StoredMeetingRecordingSettings.h"
#include "platform/screencapture/ScreenCaptureAccess.h"
#include "state/VirevidState.h"
#include "ui/design/RestartAppTexts.h"
#include "ui/settings/MeetingRecordingSettingsTexts.h"
#include "ui/settings/SettingsPageServices.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <exception>

using namespace Qt::Literals::StringLiterals;

namespace MeetingTexts = MeetingRecordingSettingsTexts;

namespace {

// Shared by every log line below, so the section's messages can be found under one tag.
const QString kMeetingSettingsSectionTag = u"MeetingRecordingSettings"_s;

} // namespace

// Subscribes to the settings but reads no permission yet: m_permissionAccess keeps its initial
// value until appeared() or another trigger asks. Each connection has this object as its context
// and ends with it.
MeetingRecordingSettingsViewModel::MeetingRecordingSettingsViewModel(const SettingsPageServices& services,
                                                                     QObject* parent)
    : QObject(parent), m_state(services.state), m_settings(services.meetingSettings),
      m_screenCapture(services.screenCaptureAccess), m_screenRecordingAccess(services.screenRecordingAccess) {
    // Turning detection on looks at the permission again, since meetings
    // now need it; turning it off starts nothing.
    connect(&m_settings, &MeetingRecordingSettings::isEnabledChanged, this, [this] {
        // Passed on before the permission is looked at, so a listener learns of the switch first
        // and of any change in the permission row after it.
        Q_EMIT isEnabledChanged();
        if (m_settings.isEnabled())
            refreshPermissionAccess(true);
    });
    // The page sees the recording mode as a plain switch, so a mode change is announced under the
    // switch's name.
    connect(&m_settings, &StoredMeetingRecordingSettings::recordingModeChanged, this,
            &MeetingRecordingSettingsViewModel::autoRecordEnabledChanged);
    // From here on the settings' signals are forwarded unchanged. The setters below emit nothing
    // themselves; without these connections a bound switch would miss changes, including those
    // made outside this page.
    connect(&m_settings, &StoredMeetingRecordingSettings::showLiveTranscriptPanelChanged, this,
            &MeetingRecordingSettingsViewModel::showLiveTranscriptPanelChanged);
    connect(&m_settings, &StoredMeetingRecordingSettings::hideRecordingIndicatorChanged, this,
            &MeetingRecordingSettingsViewModel::hideRecordingIndicatorChanged);
    connect(&m_settings, &StoredMeetingRecordingSettings::detectZoomChanged, this,
            &MeetingRecordingSettingsViewModel::detectZoomChanged);
    connect(&m_settings, &StoredMeetingRecordingSettings::detectTeamsChanged, this,
            &MeetingRecordingSettingsViewModel::detectTeamsChanged);
    connect(&m_settings, &StoredMeetingRecordingSettings::detectGoogleMeetChanged, this,
            &MeetingRecordingSettingsViewModel::detectGoogleMeetChanged);
    connect(&m_settings, &StoredMeetingRecordingSettings::detectGenericMicUsageChanged, this,
            &MeetingRecordingSettingsViewModel::detectGenericMicUsageChanged);
    connect(&m_settings, &StoredMeetingRecordingSettings::detectAnyMicUsageChanged, this,
            &MeetingRecordingSettingsViewModel::detectAnyMicUsageChanged);
    connect(&m_settings, &StoredMeetingRecordingSettings::detectVideoSitesChanged, this,
            &MeetingRecordingSettingsViewModel::detectVideoSitesChanged);

    // A grant made elsewhere while the page is shown is noticed when the
    // user comes back; there is no polling.
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        // Connected only when a GUI application exists, since a plain QCoreApplication has no such
        // signal. Without one, the permission is still checked by appeared() and by turning
        // detection on.
        connect(application, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                applicationDidBecomeActive();
        });
    }
}

MeetingRecordingSettingsViewModel::~MeetingRecordingSettingsViewModel() = default;

// Has no default branch, so a compiler that warns about unhandled enumerators can point here when
// a state is added. Until then, an unlisted value falls out of the switch and reads as "required",
// the cautious answer.
QString MeetingRecordingSettingsViewModel::permissionStatusText(ScreenRecordingAccessState access) {
    switch (access) {
    case ScreenRecordingAccessState::granted:
        return MeetingTexts::kPermissionGranted.text();
    case ScreenRecordingAccessState::needsRestart:
        return MeetingTexts::kPermissionNeedsRestart.text();
    case ScreenRecordingAccessState::notGranted:
        break;
    }
    return MeetingTexts::kPermissionRequired.text();
}

// --- Texts ---------------------------------------------------------------------------

QString MeetingRecordingSettingsViewModel::title() const { return MeetingTexts::kTitle.text(); }
// These getters look their text up at each call and keep no copy.
QString MeetingRecordingSettingsViewModel::enableTitle() const { return MeetingTexts::kEnable.text(); }
QString MeetingRecordingSettingsViewModel::enableDescription() const { return MeetingTexts::kEnableDescription.text(); }
QString MeetingRecordingSettingsViewModel::permissionTitle() const { return MeetingTexts::kPermission.text(); }
QString MeetingRecordingSettingsViewModel::grantLabel() const { return MeetingTexts::kGrant.text(); }
// Taken from the shared restart texts rather than this section's own.
QString MeetingRecordingSettingsViewModel::restartLabel() const { return RestartAppTexts::kRestartApp.text(); }
QString MeetingRecordingSettingsViewModel::autoRecordTitle() const { return MeetingTexts::kAutoRecord.text(); }
QString MeetingRecordingSettingsViewModel::autoRecordDescription() const {
    return MeetingTexts::kAutoRecordDescription.text();
}
QString MeetingRecordingSettingsViewModel::showLiveTranscriptPanelTitle() const {
    return MeetingTexts::kShowLivePanel.text();
}
QString MeetingRecordingSettingsViewModel::showLiveTranscriptPanelDescription() const {
    return MeetingTexts::kShowLivePanelDescription.text();
}
QString MeetingRecordingSettingsViewModel::hideRecordingIndicatorTitle() const {
    return MeetingTexts::kHideIndicator.text();
}
QString MeetingRecordingSettingsViewModel::hideRecordingIndicatorDescription() const {
    return MeetingTexts::kHideIndicatorDescription.text();
}
QString MeetingRecordingSettingsViewModel::detectAppsCaption() const { return MeetingTexts::kDetectApps.text(); }
QString MeetingRecordingSettingsViewModel::browserManualStopNote() const {
    return MeetingTexts::kBrowserManualStop.text();
}
QString MeetingRecordingSettingsViewModel::otherMeetingAppsTitle() const { return MeetingTexts::kOtherMeetingApps.text(); }
QString MeetingRecordingSettingsViewModel::otherMeetingAppsSubtitle() const {
    return MeetingTexts::kOtherMeetingAppsSubtitle.text();
}
QString MeetingRecordingSettingsViewModel::anyMicUsageTitle() const { return MeetingTexts::kAnyMicUsage.text(); }
QString MeetingRecordingSettingsViewModel::anyMicUsageSubtitle() const { return MeetingTexts::kAnyMicUsageSubtitle.text(); }
QString MeetingRecordingSettingsViewModel::videoSitesTitle() const { return MeetingTexts::kVideoSites.text(); }
QString MeetingRecordingSettingsViewModel::videoSitesSubtitle() const { return MeetingTexts::kVideoSitesSubtitle.text(); }

// Needs both a failed grant request and access that is still missing. For example, Grant answers
// notGranted and the text appears; a later re-check finds the grant and the text goes, although
// m_showsInstruction stays set. Should access then fall back to notGranted, the text returns
// without another press.
QString MeetingRecordingSettingsViewModel::permissionInstruction() const {
    if (!m_showsInstruction || m_permissionAccess != ScreenRecordingAccessState::notGranted)
        return {};
    return MeetingTexts::kPermissionInstruction.text();
}

// --- Bound settings --------------------------------------------------------------------

bool MeetingRecordingSettingsViewModel::isEnabled() const { return m_settings.isEnabled(); }
// Derived from the recording mode; there is no separate stored switch for it.
bool MeetingRecordingSettingsViewModel::autoRecordEnabled() const { return m_settings.isAutomaticMode(); }
bool MeetingRecordingSettingsViewModel::showLiveTranscriptPanel() const { return m_settings.showLiveTranscriptPanel(); }
bool MeetingRecordingSettingsViewModel::hideRecordingIndicator() const { return m_settings.hideRecordingIndicator(); }
bool MeetingRecordingSettingsViewModel::detectZoom() const { return m_settings.detectZoom(); }
bool MeetingRecordingSettingsViewModel::detectTeams() const { return m_settings.detectTeams(); }
bool MeetingRecordingSettingsViewModel::detectGoogleMeet() const { return m_settings.detectGoogleMeet(); }
bool MeetingRecordingSettingsViewModel::detectGenericMicUsage() const { return m_settings.detectGenericMicUsage(); }
bool MeetingRecordingSettingsViewModel::detectAnyMicUsage() const { return m_settings.detectAnyMicUsage(); }
bool MeetingRecordingSettingsViewModel::detectVideoSites() const { return m_settings.detectVideoSites(); }

// Like the setters below, writes through and emits nothing: the page hears of the change from the
// settings' signal, which for this switch also starts a permission check when it is turned on.
void MeetingRecordingSettingsViewModel::setIsEnabled(bool enabled) { m_settings.setIsEnabled(enabled); }

// Maps the switch onto the two modes: on is automatic, off is askFirst. Should a third mode be
// added, switching off and on again would not restore it.
void MeetingRecordingSettingsViewModel::setAutoRecordEnabled(bool enabled) {
    m_settings.setRecordingMode(enabled ? MeetingRecordingMode::automatic : MeetingRecordingMode::askFirst);
}

void MeetingRecordingSettingsViewModel::setShowLiveTranscriptPanel(bool enabled) {
    m_settings.setShowLiveTranscriptPanel(enabled);
}

void MeetingRecordingSettingsViewModel::setHideRecordingIndicator(bool enabled) {
    m_settings.setHideRecordingIndicator(enabled);
}

void MeetingRecordingSettingsViewModel::setDetectZoom(bool enabled) { m_settings.setDetectZoom(enabled); }
void MeetingRecordingSettingsViewModel::setDetectTeams(bool enabled) { m_settings.setDetectTeams(enabled); }
void MeetingRecordingSettingsViewModel::setDetectGoogleMeet(bool enabled) { m_settings.setDetectGoogleMeet(enabled); }
void MeetingRecordingSettingsViewModel::setDetectGenericMicUsage(bool enabled) {
    m_settings.setDetectGenericMicUsage(enabled);
}
void MeetingRecordingSettingsViewModel::setDetectAnyMicUsage(bool enabled) {
    m_settings.setDetectAnyMicUsage(enabled);
}
void MeetingRecordingSettingsViewModel::setDetectVideoSites(bool enabled) { m_settings.setDetectVideoSites(enabled); }

// --- The permission ----------------------------------------------------------------------

void MeetingRecordingSettingsViewModel::appeared() { refreshPermissionAccess(true); }

// Passes false because this runs at every return to the application, and a missing permission
// would otherwise add the same log line each time.
void MeetingRecordingSettingsViewModel::applicationDidBecomeActive() { refreshPermissionAccess(false); }

// Answers at once when preflight succeeds. When it fails, the row keeps its old status until the
// resolution ends, since a failed preflight alone does not tell notGranted from needsRestart.
void MeetingRecordingSettingsViewModel::refreshPermissionAccess(bool logWhenNotGranted) {
    // The quick answer needs no resolution, which may start a probe.
    if (m_screenCapture.preflight()) {
        setPermissionAccess(ScreenRecordingAccessState::granted);
        return;
    }
    if (logWhenNotGranted)
        logLine(kMeetingSettingsSectionTag, u"Screen recording permission not granted"_s);
    // The task is dropped on purpose: a QCoro task starts running at the call and goes on after
    // its handle is gone. That is why it gets a QPointer, and why it has to deal with its own
    // exceptions.
    [[maybe_unused]] QCoro::Task<> resolving = resolvePermissionAccess(QPointer(this));
}

// Works through `self` instead of `this`, because the object may be destroyed while the coroutine
// is suspended. The pointer is taken by value so that it lives in the coroutine's frame.
QCoro::Task<> MeetingRecordingSettingsViewModel::resolvePermissionAccess(
    QPointer<MeetingRecordingSettingsViewModel> self) {
    try {
        // Used without a check, which holds only because the body runs up to its first co_await
        // inside the caller, while the object still exists. Nothing may be awaited before this
        // statement.
        QCoro::Task<ScreenRecordingAccess> resolving =
            self->m_screenRecordingAccess.resolveScreenRecordingAccessState(kRecheckReason.toString());
        const ScreenRecordingAccess access = co_await std::move(resolving);
        // The page may have closed during the wait; the result is then dropped.
        if (self)
            self->setPermissionAccess(access.state);
    } catch (const std::exception& error) {
        // Nobody awaits this task; the row keeps what it showed.
        logLine(kMeetingSettingsSectionTag,
                u"Screen recording permission re-check failed: "_s + QString::fromUtf8(error.what()));
    } catch (...) {
        // Catches what is not a std::exception, so that a failure of either kind ends in the log
        // and leaves the shown status alone.
        logLine(kMeetingSettingsSectionTag, u"Screen recording permission re-check failed"_s);
    }
}

// Asks for the permission, one request at a time: further presses are ignored until the answer
// arrives. Only the callback clears m_isCheckingGrant, so the button depends on the settings
// calling it, also after a refusal.
void MeetingRecordingSettingsViewModel::requestGrant() {
    if (m_isCheckingGrant)
        return;
    // Set before the request goes out. Were the callback to run within the call, setting it
    // afterwards would leave the flag on and block every later press.
    setCheckingGrant(true);
    QPointer<MeetingRecordingSettingsViewModel> self(this);
    m_settings.requestScreenRecordingGrant(ScreenRecordingGrantEntry::grantButton,
                                           [self](ScreenRecordingAccessState access) {
                                               // The answer can come after this object is gone,
                                               // hence the QPointer captured in place of `this`.
                                               if (!self)
                                                   return;
                                               // Access goes first and the instruction flag second,
                                               // so one answer changes the instruction text at most
                                               // once. From needsRestart to notGranted with the
                                               // flag off, this step leaves the text empty and the
                                               // next one shows it; from notGranted with the flag
                                               // on to granted, this step empties it and the next
                                               // one is silent.
                                               self->setPermissionAccess(access);
                                               // Where another system would now open its settings,
                                               // the row says what to do.
                                               self->setShowsInstruction(access ==
                                                                         ScreenRecordingAccessState::notGranted);
                                               // Comes last, so a listener that sees the check end
                                               // already finds the new status and instruction.
                                               self->setCheckingGrant(false);
                                           });
}

// Does nothing when the state has no relaunch function set, which is why it is tested before the
// call.
void MeetingRecordingSettingsViewModel::restart() {
    if (m_state.relaunchForScreenRecordingPermission)
        m_state.relaunchForScreenRecordingPermission(kRestartLogTag.toString());
}

// Every source of a new status goes through here. An equal value returns early, so repeated
// re-checks with the same outcome redraw nothing.
void MeetingRecordingSettingsViewModel::setPermissionAccess(ScreenRecordingAccessState access) {
    if (m_permissionAccess == access)
        return;
    // Taken before the assignment, because the text is derived from m_permissionAccess and the old
    // one cannot be had afterwards.
    const QString instructionBefore = permissionInstruction();
    m_permissionAccess = access;
    Q_EMIT permissionAccessChanged();
    // A new status need not change the text: needsRestart to granted is empty on both sides and
    // stays silent, while notGranted to granted with the flag set goes from the instruction to
    // empty and signals.
    if (permissionInstruction() != instructionBefore)
        Q_EMIT permissionInstructionChanged();
}

// Stores the value before signalling, so a listener that reads it back gets the new one.
void MeetingRecordingSettingsViewModel::setCheckingGrant(bool checking) {
    if (m_isCheckingGrant == checking)
        return;
    m_isCheckingGrant = checking;
    Q_EMIT isCheckingGrantChanged();
}

// The flag has no signal of its own, since only the text it helps to form is shown. Setting it
// while access is granted or needsRestart therefore announces nothing.
void MeetingRecordingSettingsViewModel::setShowsInstruction(bool shows) {
    if (m_showsInstruction == shows)
        return;
    // Compared as in setPermissionAccess: the text depends on the flag and the status together, so
    // a flipped flag alone does not prove a visible change.
    const QString instructionBefore = permissionInstruction();
    m_showsInstruction = shows;
    if (permissionInstruction() != instructionBefore)
        Q_EMIT permissionInstructionChanged();
}
