#pragma once

#include "meeting/coordinator/MeetingWindows.h"
#include "platform/settings/SettingKey.h"

#include <QObject>
#include <QString>

class SettingsStore;

// The stored meeting recording settings, each key declared once with the
// default of a fresh installation.
namespace MeetingRecordingSettingKeys {

// Its default is not a constant: absent, it follows the general onboarding
// flag below.
inline const SettingKey<bool> isEnabled{QStringLiteral("meetingRecording.isEnabled"), false};
// Raw text of MeetingRecordingMode.
inline const SettingKey<QString> recordingMode{QStringLiteral("meetingRecording.recordingMode"),
                                               QStringLiteral("askFirst")};
inline const SettingKey<bool> detectZoom{QStringLiteral("meetingRecording.detectZoom"), true};
inline const SettingKey<bool> detectTeams{QStringLiteral("meetingRecording.detectTeams"), true};
inline const SettingKey<bool> detectGoogleMeet{QStringLiteral("meetingRecording.detectGoogleMeet"), true};
inline const SettingKey<bool> detectGenericMicUsage{QStringLiteral("meetingRecording.detectGenericMicUsage"), false};
inline const SettingKey<bool> detectAnyMicUsage{QStringLiteral("meetingRecording.detectAnyMicUsage"), false};
inline const SettingKey<bool> detectVideoSites{QStringLiteral("meetingRecording.detectVideoSites"), false};
// Seconds, stored as a double.
inline const SettingKey<double> detectionInterval{QStringLiteral("meetingRecording.detectionInterval"), 2.0};
inline const SettingKey<bool> showLiveTranscriptPanel{QStringLiteral("meetingRecording.showLiveTranscriptPanel"), true};
inline const SettingKey<bool> hideRecordingIndicator{QStringLiteral("meetingRecording.hideRecordingIndicator"), false};

// The application's general onboarding flag, only read here: a service does
// not reach the app-wide state's own declaration of it.
inline const SettingKey<bool> generalOnboardingCompleted{QStringLiteral("hasCompletedOnboarding"), false};

} // namespace MeetingRecordingSettingKeys

// The meeting recording settings over the user's settings store: read once
// at construction, held in memory, and stored again on every assignment.
// A setter tells its observers only when the value changed, and stores the
// value in either case, so an assignment of the current value turns a
// derived default into a stored choice. GUI thread.
class StoredMeetingRecordingSettings final : public MeetingRecordingSettings {
    Q_OBJECT
    Q_PROPERTY(bool isEnabled READ isEnabled WRITE setIsEnabled NOTIFY isEnabledChanged)
    // The raw text ("askFirst", "automatic", "manual"), as a page binds it.
    Q_PROPERTY(QString recordingMode READ recordingModeRawText WRITE setRecordingModeRawText
                   NOTIFY recordingModeChanged)
    Q_PROPERTY(bool detectZoom READ detectZoom WRITE setDetectZoom NOTIFY detectZoomChanged)
    Q_PROPERTY(bool detectTeams READ detectTeams WRITE setDetectTeams NOTIFY detectTeamsChanged)
    Q_PROPERTY(bool detectGoogleMeet READ detectGoogleMeet WRITE setDetectGoogleMeet NOTIFY detectGoogleMeetChanged)
    Q_PROPERTY(bool detectGenericMicUsage READ detectGenericMicUsage WRITE setDetectGenericMicUsage
                   NOTIFY detectGenericMicUsageChanged)
    Q_PROPERTY(bool detectAnyMicUsage READ detectAnyMicUsage WRITE setDetectAnyMicUsage
                   NOTIFY detectAnyMicUsageChanged)
    Q_PROPERTY(bool detectVideoSites READ detectVideoSites WRITE setDetectVideoSites NOTIFY detectVideoSitesChanged)
    Q_PROPERTY(double detectionInterval READ detectionInterval WRITE setDetectionInterval
                   NOTIFY detectionIntervalChanged)
    Q_PROPERTY(bool showLiveTranscriptPanel READ showLiveTranscriptPanel WRITE setShowLiveTranscriptPanel
                   NOTIFY showLiveTranscriptPanelChanged)
    Q_PROPERTY(bool hideRecordingIndicator READ hideRecordingIndicator WRITE setHideRecordingIndicator
                   NOTIFY hideRecordingIndicatorChanged)

public:
    // Reads every setting; writes nothing.
    explicit StoredMeetingRecordingSettings(SettingsStore& settings, QObject* parent = nullptr);

    bool isEnabled() const override { return m_isEnabled; }
    MeetingRecordingMode recordingMode() const override { return m_recordingMode; }
    QString recordingModeRawText() const { return rawText(m_recordingMode); }
    bool detectZoom() const override { return m_detectZoom; }
    bool detectTeams() const override { return m_detectTeams; }
    bool detectGoogleMeet() const override { return m_detectGoogleMeet; }
    bool detectGenericMicUsage() const override { return m_detectGenericMicUsage; }
    bool detectAnyMicUsage() const override { return m_detectAnyMicUsage; }
    bool detectVideoSites() const override { return m_detectVideoSites; }
    // Always a positive, finite number of seconds: the detector's timers run
    // on it.
    double detectionInterval() const override { return m_detectionInterval; }
    bool showLiveTranscriptPanel() const override { return m_showLiveTranscriptPanel; }
    bool hideRecordingIndicator() const override { return m_hideRecordingIndicator; }

    void setIsEnabled(bool value);
    void setRecordingMode(MeetingRecordingMode mode);
    // A text that is no raw value changes and stores nothing.
    void setRecordingModeRawText(const QString& raw);
    void setDetectZoom(bool value);
    void setDetectTeams(bool value);
    void setDetectGoogleMeet(bool value);
    void setDetectGenericMicUsage(bool value);
    void setDetectAnyMicUsage(bool value);
    void setDetectVideoSites(bool value);
    // An interval that is not a positive, finite number becomes the default
    // (and is stored as such).
    void setDetectionInterval(double seconds);
    void setShowLiveTranscriptPanel(bool value);
    void setHideRecordingIndicator(bool value);

Q_SIGNALS:
    void recordingModeChanged();
    void detectZoomChanged();
    void detectTeamsChanged();
    void detectGoogleMeetChanged();
    void detectGenericMicUsageChanged();
    void detectAnyMicUsageChanged();
    void detectVideoSitesChanged();
    void detectionIntervalChanged();
    void showLiveTranscriptPanelChanged();
    void hideRecordingIndicatorChanged();

private:
    using Notify = void (StoredMeetingRecordingSettings::*)();
    void assign(bool& member, bool value, const SettingKey<bool>& key, Notify changed);

    SettingsStore& m_settings;
    bool m_isEnabled = false;
    MeetingRecordingMode m_recordingMode = MeetingRecordingMode::askFirst;
    bool m_detectZoom = true;
    bool m_detectTeams = true;
    bool m_detectGoogleMeet = true;
    bool m_detectGenericMicUsage = false;
    bool m_detectAnyMicUsage = false;
    bool m_detectVideoSites = false;
    double m_detectionInterval = 2.0;
    bool m_showLiveTranscriptPanel = true;
    bool m_hideRecordingIndicator = false;
};
