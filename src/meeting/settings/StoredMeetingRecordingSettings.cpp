#include "meeting/settings/StoredMeetingRecordingSettings.h"

#include "core/Clock.h"
#include "core/Log.h"
#include "core/ThreadPoolTask.h"
#include "core/TimerSleep.h"
#include "platform/screencapture/ScreenCaptureAccess.h"
#include "platform/settings/SettingsStore.h"
#include "platform/testhost/TestHost.h"
#include "voicetyping/AccessibilityManager.h"

#include <QMetaObject>

#include <chrono>
#include <cmath>
#include <utility>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace StoredKeys = MeetingRecordingSettingKeys;

namespace {

const QString kMeetingSettingsTag = u"MeetingSettings"_s;
const QString kGrantRequestTag = u"MeetingRecordingSettings"_s;
// The pane opens a moment after the system's own request, which would
// otherwise come up over it.
constexpr auto kGrantSettingsPaneDelay = 500ms;

// The detector's polling timers need a period: a hand-edited zero, a
// negative number or a NaN would make them spin or never fire.
double usableMeetingDetectionInterval(double seconds) {
    return std::isfinite(seconds) && seconds > 0 ? seconds : StoredKeys::detectionInterval.defaultValue;
}

} // namespace

StoredMeetingRecordingSettings::StoredMeetingRecordingSettings(SettingsStore& settings, QObject* parent)
    : StoredMeetingRecordingSettings(Services{settings}, parent) {}

StoredMeetingRecordingSettings::StoredMeetingRecordingSettings(Services services, QObject* parent)
    : MeetingRecordingSettings(parent), m_services(std::move(services)), m_settings(m_services.settings) {
    // A user who has not finished the general onboarding gets meeting
    // recording on; one who has (an update from before meeting recording)
    // chooses it on the settings page. While the store could not be read,
    // every key reads as absent and the onboarding flag says nothing about
    // the user, so the derived default is the one that watches nothing.
    if (const std::optional<bool> stored = m_settings.boolValue(StoredKeys::isEnabled.name))
        m_isEnabled = *stored;
    else if (m_settings.readState() != SettingsStore::ReadState::read)
        m_isEnabled = false;
    else
        m_isEnabled = !StoredKeys::generalOnboardingCompleted.read(m_settings);

    const QString storedMode = StoredKeys::recordingMode.read(m_settings);
    m_recordingMode = meetingRecordingModeFromRaw(storedMode).value_or(MeetingRecordingMode::askFirst);

    // Older builds recorded detected meetings without asking; their users
    // choose automatic recording again, once. The flag is set first, so a
    // later choice of automatic survives every restart.
    if (!StoredKeys::automaticModeReoptInDone.read(m_settings)) {
        StoredKeys::automaticModeReoptInDone.write(m_settings, true);
        if (m_recordingMode == MeetingRecordingMode::automatic) {
            logLine(kMeetingSettingsTag,
                    u"Legacy automatic mode found — resetting to askFirst (MQ-100 re-opt-in)"_s);
            m_recordingMode = MeetingRecordingMode::askFirst;
            StoredKeys::recordingMode.write(m_settings, rawText(m_recordingMode));
        }
    }

    m_detectZoom = StoredKeys::detectZoom.read(m_settings);
    m_detectTeams = StoredKeys::detectTeams.read(m_settings);
    m_detectGoogleMeet = StoredKeys::detectGoogleMeet.read(m_settings);
    m_detectGenericMicUsage = StoredKeys::detectGenericMicUsage.read(m_settings);
    m_detectAnyMicUsage = StoredKeys::detectAnyMicUsage.read(m_settings);
    m_detectVideoSites = StoredKeys::detectVideoSites.read(m_settings);
    // Mended in memory only: loading writes nothing, and a later assignment
    // stores a usable value.
    m_detectionInterval = usableMeetingDetectionInterval(StoredKeys::detectionInterval.read(m_settings));
    m_includeMicrophone = StoredKeys::includeMicrophone.read(m_settings);
    m_showLiveTranscriptPanel = StoredKeys::showLiveTranscriptPanel.read(m_settings);
    m_hideRecordingIndicator = StoredKeys::hideRecordingIndicator.read(m_settings);
    m_autoDiarizeMeetings = StoredKeys::autoDiarizeMeetings.read(m_settings);
    m_hasCompletedOnboarding = StoredKeys::hasCompletedOnboarding.read(m_settings);
}

StoredMeetingRecordingSettings::~StoredMeetingRecordingSettings() = default;

void StoredMeetingRecordingSettings::assign(bool& member, bool value, const SettingKey<bool>& key, Notify changed) {
    const bool differs = member != value;
    member = value;
    if (differs)
        Q_EMIT(this->*changed)();
    key.write(m_settings, value);
}

void StoredMeetingRecordingSettings::setIsEnabled(bool value) {
    assign(m_isEnabled, value, StoredKeys::isEnabled, &MeetingRecordingSettings::isEnabledChanged);
}

void StoredMeetingRecordingSettings::setRecordingMode(MeetingRecordingMode mode) {
    const bool differs = m_recordingMode != mode;
    m_recordingMode = mode;
    if (differs)
        Q_EMIT recordingModeChanged();
    StoredKeys::recordingMode.write(m_settings, rawText(mode));
}

void StoredMeetingRecordingSettings::setRecordingModeRawText(const QString& raw) {
    if (const std::optional<MeetingRecordingMode> mode = meetingRecordingModeFromRaw(raw))
        setRecordingMode(*mode);
}

void StoredMeetingRecordingSettings::setDetectZoom(bool value) {
    assign(m_detectZoom, value, StoredKeys::detectZoom, &StoredMeetingRecordingSettings::detectZoomChanged);
}

void StoredMeetingRecordingSettings::setDetectTeams(bool value) {
    assign(m_detectTeams, value, StoredKeys::detectTeams, &StoredMeetingRecordingSettings::detectTeamsChanged);
}

void StoredMeetingRecordingSettings::setDetectGoogleMeet(bool value) {
    assign(m_detectGoogleMeet, value, StoredKeys::detectGoogleMeet,
           &StoredMeetingRecordingSettings::detectGoogleMeetChanged);
}

void StoredMeetingRecordingSettings::setDetectGenericMicUsage(bool value) {
    assign(m_detectGenericMicUsage, value, StoredKeys::detectGenericMicUsage,
           &StoredMeetingRecordingSettings::detectGenericMicUsageChanged);
}

void StoredMeetingRecordingSettings::setDetectAnyMicUsage(bool value) {
    assign(m_detectAnyMicUsage, value, StoredKeys::detectAnyMicUsage,
           &StoredMeetingRecordingSettings::detectAnyMicUsageChanged);
}

void StoredMeetingRecordingSettings::setDetectVideoSites(bool value) {
    assign(m_detectVideoSites, value, StoredKeys::detectVideoSites,
           &StoredMeetingRecordingSettings::detectVideoSitesChanged);
}

void StoredMeetingRecordingSettings::setDetectionInterval(double seconds) {
    const double usable = usableMeetingDetectionInterval(seconds);
    const bool differs = m_detectionInterval != usable;
    m_detectionInterval = usable;
    if (differs)
        Q_EMIT detectionIntervalChanged();
    StoredKeys::detectionInterval.write(m_settings, usable);
}

void StoredMeetingRecordingSettings::setShowLiveTranscriptPanel(bool value) {
    assign(m_showLiveTranscriptPanel, value, StoredKeys::showLiveTranscriptPanel,
           &StoredMeetingRecordingSettings::showLiveTranscriptPanelChanged);
}

void StoredMeetingRecordingSettings::setHideRecordingIndicator(bool value) {
    assign(m_hideRecordingIndicator, value, StoredKeys::hideRecordingIndicator,
           &StoredMeetingRecordingSettings::hideRecordingIndicatorChanged);
}

void StoredMeetingRecordingSettings::setHasCompletedOnboarding(bool value) {
    assign(m_hasCompletedOnboarding, value, StoredKeys::hasCompletedOnboarding,
           &StoredMeetingRecordingSettings::hasCompletedOnboardingChanged);
}

void StoredMeetingRecordingSettings::completeOnboarding() {
    // A value of another type counts as nothing stored, as it does at load:
    // `isEnabled` was derived, and the user saw and kept the derived value.
    if (!m_settings.boolValue(StoredKeys::isEnabled.name))
        setIsEnabled(m_isEnabled);
    setHasCompletedOnboarding(true);
}

// --- The Screen Recording grant request --------------------------------------------------

bool StoredMeetingRecordingSettings::hostedByTestRunner() const {
    return m_services.hostedByTestRunner ? m_services.hostedByTestRunner() : isHostedByTestRunner();
}

void StoredMeetingRecordingSettings::requestScreenRecordingGrant(ScreenRecordingGrantEntry entry,
                                                                 Completion completion) {
    if (hostedByTestRunner()) {
        logSkippedUnderTestHost(u"Screen Recording grant request entry="_s + rawText(entry));
        return;
    }
    QPointer<StoredMeetingRecordingSettings> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, entry, completion = std::move(completion)]() mutable {
            [[maybe_unused]] QCoro::Task<> task = runScreenRecordingGrantRequest(self, entry, std::move(completion));
        },
        Qt::QueuedConnection);
}

QCoro::Task<> StoredMeetingRecordingSettings::runScreenRecordingGrantRequest(
    QPointer<StoredMeetingRecordingSettings> self, ScreenRecordingGrantEntry entry, Completion completion) {
    if (!self)
        co_return;
    const QString word = rawText(entry);
    // A request while one runs gets that request's answer, and no second
    // system prompt or settings pane comes up.
    if (!self->m_grantGate.begin(completion)) {
        logLine(kGrantRequestTag,
                u"Screen Recording grant entry="_s + word + u" ignored — a grant request is already running"_s);
        co_return;
    }
    ScreenRecordingAccess access{ScreenRecordingAccessState::granted, false, false};
    if (ScreenRecordingAccessResolver* resolver = self->m_services.screenRecordingAccess) {
        QCoro::Task<ScreenRecordingAccess> resolving = resolver->resolveScreenRecordingAccessState(word);
        access = co_await std::move(resolving);
    }
    if (!self)
        co_return;
    if (completion)
        completion(access.state);
    if (!self)
        co_return;
    self->m_grantGate.finish(access.state);

    const ScreenRecordingGrantPlan plan =
        screenRecordingGrantPlan(access, entry == ScreenRecordingGrantEntry::grantButton);
    logLine(kGrantRequestTag, u"Screen Recording grant entry="_s + word + u" state="_s + rawText(access.state) +
                                  u" fresh_read_failed="_s + boolText(access.noAnswer) + u" plan="_s + rawText(plan));
    if (plan == ScreenRecordingGrantPlan::reportOnly) {
        logLine(kGrantRequestTag, u"Screen Recording granted but needs a restart — no reset, no request"_s);
        self->m_grantGate.reset();
        co_return;
    }
    if (plan == ScreenRecordingGrantPlan::resetRequestOpen) {
        // The reset waits for a system tool where one exists: never on the
        // GUI thread.
        std::function<void()> reset = self->m_services.resetScreenRecordingGrant;
        if (!reset)
            reset = [] { resetPrivacyPermission(u"ScreenCapture"_s, ApplicationBundleInfo{}); };
        QCoro::Task<> resetting = runOnThreadPool(std::move(reset));
        co_await std::move(resetting);
        if (!self)
            co_return;
    }
    if (requestsAccess(plan) && self->m_services.screenCaptureAccess)
        self->m_services.screenCaptureAccess->request();
    TimerSource& timers = self->m_services.timers ? *self->m_services.timers : QtTimerSource::shared();
    QCoro::Task<> waiting = sleepOnTimer(timers, kGrantSettingsPaneDelay);
    co_await std::move(waiting);
    if (!self)
        co_return;
    // Where there is no settings page (Linux), this logs that it cannot open.
    if (self->m_services.screenCaptureAccess)
        self->m_services.screenCaptureAccess->openSettings();
    self->m_grantGate.reset();
}
