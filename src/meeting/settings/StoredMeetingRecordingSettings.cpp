#include "meeting/settings/StoredMeetingRecordingSettings.h"

#include "platform/settings/SettingsStore.h"

#include <cmath>

namespace StoredKeys = MeetingRecordingSettingKeys;

namespace {

// The detector's polling timers need a period: a hand-edited zero, a
// negative number or a NaN would make them spin or never fire.
double usableMeetingDetectionInterval(double seconds) {
    return std::isfinite(seconds) && seconds > 0 ? seconds : StoredKeys::detectionInterval.defaultValue;
}

} // namespace

StoredMeetingRecordingSettings::StoredMeetingRecordingSettings(SettingsStore& settings, QObject* parent)
    : MeetingRecordingSettings(parent), m_settings(settings) {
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

    m_detectZoom = StoredKeys::detectZoom.read(m_settings);
    m_detectTeams = StoredKeys::detectTeams.read(m_settings);
    m_detectGoogleMeet = StoredKeys::detectGoogleMeet.read(m_settings);
    m_detectGenericMicUsage = StoredKeys::detectGenericMicUsage.read(m_settings);
    m_detectAnyMicUsage = StoredKeys::detectAnyMicUsage.read(m_settings);
    m_detectVideoSites = StoredKeys::detectVideoSites.read(m_settings);
    // Mended in memory only: loading writes nothing, and a later assignment
    // stores a usable value.
    m_detectionInterval = usableMeetingDetectionInterval(StoredKeys::detectionInterval.read(m_settings));
    m_showLiveTranscriptPanel = StoredKeys::showLiveTranscriptPanel.read(m_settings);
    m_hideRecordingIndicator = StoredKeys::hideRecordingIndicator.read(m_settings);
}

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
