#pragma once

#include "meeting/capture/ScreenRecordingAccessResolution.h"
#include "meeting/detection/MeetingWindows.h"
#include "meeting/settings/ScreenRecordingGrantRequester.h"
#include "platform/settings/SettingKey.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class ScreenCaptureAccess;
class SettingsStore;
class TimerSource;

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
// Read only: the program never stores these two.
inline const SettingKey<bool> includeMicrophone{QStringLiteral("meetingRecording.includeMicrophone"), true};
inline const SettingKey<bool> autoDiarizeMeetings{QStringLiteral("meetingRecording.autoDiarizeMeetings"), false};
// The meeting part of the onboarding, apart from the general flag below.
inline const SettingKey<bool> hasCompletedOnboarding{QStringLiteral("meetingRecording.hasCompletedOnboarding"), false};

// Set once the stored automatic mode of older builds has been reset to
// ask-first; from then on a chosen automatic mode is kept.
inline const SettingKey<bool> automaticModeReoptInDone{QStringLiteral("meetingAutoRecordReoptIn_1_5_7"), false};

// The application's general onboarding flag, only read here: a service does
// not reach the app-wide state's own declaration of it.
inline const SettingKey<bool> generalOnboardingCompleted{QStringLiteral("hasCompletedOnboarding"), false};

} // namespace MeetingRecordingSettingKeys

// The meeting recording settings over the user's settings store: read once
// at construction, held in memory, and stored again on every assignment.
// A setter tells its observers only when the value changed, and stores the
// value in either case, so an assignment of the current value turns a
// derived default into a stored choice. Also the one place that asks the
// user for the Screen Recording grant. GUI thread.
class StoredMeetingRecordingSettings final : public MeetingRecordingSettings, public ScreenRecordingGrantRequester {
    Q_OBJECT
    Q_PROPERTY(bool isEnabled READ isEnabled WRITE setIsEnabled NOTIFY isEnabledChanged)
    // The raw text ("askFirst", "automatic", "manual"), as a page binds it.
    Q_PROPERTY(QString recordingMode READ recordingModeRawText WRITE setRecordingModeRawText
                   NOTIFY recordingModeChanged)
    Q_PROPERTY(bool isAutomaticMode READ isAutomaticMode NOTIFY recordingModeChanged)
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
    Q_PROPERTY(bool includeMicrophone READ includeMicrophone CONSTANT)
    Q_PROPERTY(bool showLiveTranscriptPanel READ showLiveTranscriptPanel WRITE setShowLiveTranscriptPanel
                   NOTIFY showLiveTranscriptPanelChanged)
    Q_PROPERTY(bool hideRecordingIndicator READ hideRecordingIndicator WRITE setHideRecordingIndicator
                   NOTIFY hideRecordingIndicatorChanged)
    Q_PROPERTY(bool autoDiarizeMeetings READ autoDiarizeMeetings CONSTANT)
    Q_PROPERTY(bool hasCompletedOnboarding READ hasCompletedOnboarding WRITE setHasCompletedOnboarding
                   NOTIFY hasCompletedOnboardingChanged)

public:
    // What the Screen Recording grant request uses; the settings alone make
    // no request that reaches the system.
    struct Services {
        SettingsStore& settings;
        // None: the access counts as granted, as the coordinator has it.
        ScreenRecordingAccessResolver* screenRecordingAccess = nullptr;
        // None: no system request and no settings pane.
        const ScreenCaptureAccess* screenCaptureAccess = nullptr;
        // For the half second before the settings pane; none: Qt's timers.
        TimerSource* timers = nullptr;
        // Resets this program's Screen Recording grant; runs on a worker
        // thread. None: `resetPrivacyPermission` of "ScreenCapture".
        std::function<void()> resetScreenRecordingGrant = nullptr;
        // None: `isHostedByTestRunner`.
        std::function<bool()> hostedByTestRunner = nullptr;
    };

    // Reads every setting. Writes nothing but the one-time reset of an old
    // automatic mode: its flag and, when the stored mode was automatic,
    // "askFirst".
    explicit StoredMeetingRecordingSettings(Services services, QObject* parent = nullptr);
    explicit StoredMeetingRecordingSettings(SettingsStore& settings, QObject* parent = nullptr);
    ~StoredMeetingRecordingSettings() override;

    bool isEnabled() const override { return m_isEnabled; }
    MeetingRecordingMode recordingMode() const override { return m_recordingMode; }
    QString recordingModeRawText() const { return rawText(m_recordingMode); }
    bool isAutomaticMode() const { return m_recordingMode == MeetingRecordingMode::automatic; }
    bool detectZoom() const override { return m_detectZoom; }
    bool detectTeams() const override { return m_detectTeams; }
    bool detectGoogleMeet() const override { return m_detectGoogleMeet; }
    bool detectGenericMicUsage() const override { return m_detectGenericMicUsage; }
    bool detectAnyMicUsage() const override { return m_detectAnyMicUsage; }
    bool detectVideoSites() const override { return m_detectVideoSites; }
    // Always a positive, finite number of seconds: the detector's timers run
    // on it.
    double detectionInterval() const override { return m_detectionInterval; }
    bool includeMicrophone() const { return m_includeMicrophone; }
    bool showLiveTranscriptPanel() const override { return m_showLiveTranscriptPanel; }
    bool hideRecordingIndicator() const override { return m_hideRecordingIndicator; }
    // Loaded for the settings page; no step of a meeting reads it.
    bool autoDiarizeMeetings() const { return m_autoDiarizeMeetings; }
    bool hasCompletedOnboarding() const { return m_hasCompletedOnboarding; }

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
    void setHasCompletedOnboarding(bool value);

    // When the onboarding flow ends: a derived `isEnabled` becomes the
    // user's stored choice, then the meeting onboarding is marked done.
    void completeOnboarding();

    // The gate that keeps this program's grant requests single.
    const ScreenRecordingGrantRequestGate& screenRecordingGrantGate() const { return m_grantGate; }
    // Resolves the access, answers the completion, then asks the system,
    // opens its settings pane or only logs, as the state calls for. Under a
    // test runner nothing runs and the completion is never called.
    void requestScreenRecordingGrant(ScreenRecordingGrantEntry entry, Completion completion) override;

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
    void hasCompletedOnboardingChanged();

private:
    using Notify = void (StoredMeetingRecordingSettings::*)();
    void assign(bool& member, bool value, const SettingKey<bool>& key, Notify changed);
    bool hostedByTestRunner() const;
    static QCoro::Task<> runScreenRecordingGrantRequest(QPointer<StoredMeetingRecordingSettings> self,
                                                        ScreenRecordingGrantEntry entry, Completion completion);

    Services m_services;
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
    bool m_includeMicrophone = true;
    bool m_showLiveTranscriptPanel = true;
    bool m_hideRecordingIndicator = false;
    bool m_autoDiarizeMeetings = false;
    bool m_hasCompletedOnboarding = false;
    ScreenRecordingGrantRequestGate m_grantGate;
};
