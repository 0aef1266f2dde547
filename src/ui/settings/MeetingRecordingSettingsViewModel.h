#pragma once

#include "meeting/capture/MeetingCaptureManager.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

class ScreenCaptureAccess;
class StoredMeetingRecordingSettings;
class VirevidState;
struct SettingsPageServices;

// The Meeting Recording section: detection, how a meeting starts, its windows
// and applications, and the system-audio permission. Every switch writes the
// one meeting settings object, which stores it at once and which the
// detector reads; the section itself keeps only the permission it shows and
// whether its Grant is answered yet. GUI thread.
class MeetingRecordingSettingsViewModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("built by the settings page")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString enableTitle READ enableTitle CONSTANT)
    Q_PROPERTY(QString enableDescription READ enableDescription CONSTANT)
    Q_PROPERTY(bool isEnabled READ isEnabled NOTIFY isEnabledChanged)

    Q_PROPERTY(QString permissionTitle READ permissionTitle CONSTANT)
    Q_PROPERTY(bool permissionGranted READ permissionGranted NOTIFY permissionAccessChanged)
    Q_PROPERTY(bool permissionNeedsRestart READ permissionNeedsRestart NOTIFY permissionAccessChanged)
    Q_PROPERTY(QString permissionStatusText READ permissionStatusText NOTIFY permissionAccessChanged)
    // Empty until a Grant is answered with the permission still missing.
    Q_PROPERTY(QString permissionInstruction READ permissionInstruction NOTIFY permissionInstructionChanged)
    Q_PROPERTY(bool isCheckingGrant READ isCheckingGrant NOTIFY isCheckingGrantChanged)
    Q_PROPERTY(QString grantLabel READ grantLabel CONSTANT)
    Q_PROPERTY(QString restartLabel READ restartLabel CONSTANT)

    Q_PROPERTY(QString autoRecordTitle READ autoRecordTitle CONSTANT)
    Q_PROPERTY(QString autoRecordDescription READ autoRecordDescription CONSTANT)
    Q_PROPERTY(bool autoRecordEnabled READ autoRecordEnabled NOTIFY autoRecordEnabledChanged)
    Q_PROPERTY(QString showLiveTranscriptPanelTitle READ showLiveTranscriptPanelTitle CONSTANT)
    Q_PROPERTY(QString showLiveTranscriptPanelDescription READ showLiveTranscriptPanelDescription CONSTANT)
    Q_PROPERTY(bool showLiveTranscriptPanel READ showLiveTranscriptPanel NOTIFY showLiveTranscriptPanelChanged)
    Q_PROPERTY(QString hideRecordingIndicatorTitle READ hideRecordingIndicatorTitle CONSTANT)
    Q_PROPERTY(QString hideRecordingIndicatorDescription READ hideRecordingIndicatorDescription CONSTANT)
    Q_PROPERTY(bool hideRecordingIndicator READ hideRecordingIndicator NOTIFY hideRecordingIndicatorChanged)

    Q_PROPERTY(QString detectAppsCaption READ detectAppsCaption CONSTANT)
    Q_PROPERTY(QString browserManualStopNote READ browserManualStopNote CONSTANT)
    Q_PROPERTY(bool detectZoom READ detectZoom NOTIFY detectZoomChanged)
    Q_PROPERTY(bool detectTeams READ detectTeams NOTIFY detectTeamsChanged)
    Q_PROPERTY(bool detectGoogleMeet READ detectGoogleMeet NOTIFY detectGoogleMeetChanged)
    Q_PROPERTY(QString otherMeetingAppsTitle READ otherMeetingAppsTitle CONSTANT)
    Q_PROPERTY(QString otherMeetingAppsSubtitle READ otherMeetingAppsSubtitle CONSTANT)
    Q_PROPERTY(bool detectGenericMicUsage READ detectGenericMicUsage NOTIFY detectGenericMicUsageChanged)
    Q_PROPERTY(QString anyMicUsageTitle READ anyMicUsageTitle CONSTANT)
    Q_PROPERTY(QString anyMicUsageSubtitle READ anyMicUsageSubtitle CONSTANT)
    Q_PROPERTY(bool detectAnyMicUsage READ detectAnyMicUsage NOTIFY detectAnyMicUsageChanged)
    Q_PROPERTY(QString videoSitesTitle READ videoSitesTitle CONSTANT)
    Q_PROPERTY(QString videoSitesSubtitle READ videoSitesSubtitle CONSTANT)
    Q_PROPERTY(bool detectVideoSites READ detectVideoSites NOTIFY detectVideoSitesChanged)

public:
    // The reason the re-checks hand the access resolution, and the words of
    // their log line.
    static constexpr QStringView kRecheckReason = u"settings_row";
    // The tag the restart's log lines begin with.
    static constexpr QStringView kRestartLogTag = u"[ScreenRecording]";

    explicit MeetingRecordingSettingsViewModel(const SettingsPageServices& services, QObject* parent = nullptr);
    ~MeetingRecordingSettingsViewModel() override;

    // The status line under the permission's title for each state.
    static QString permissionStatusText(ScreenRecordingAccessState access);

    QString title() const;
    QString enableTitle() const;
    QString enableDescription() const;
    bool isEnabled() const;

    QString permissionTitle() const;
    ScreenRecordingAccessState permissionAccess() const { return m_permissionAccess; }
    bool permissionGranted() const { return m_permissionAccess == ScreenRecordingAccessState::granted; }
    bool permissionNeedsRestart() const { return m_permissionAccess == ScreenRecordingAccessState::needsRestart; }
    QString permissionStatusText() const { return permissionStatusText(m_permissionAccess); }
    QString permissionInstruction() const;
    bool isCheckingGrant() const { return m_isCheckingGrant; }
    QString grantLabel() const;
    QString restartLabel() const;

    QString autoRecordTitle() const;
    QString autoRecordDescription() const;
    // On exactly while detected meetings are recorded without asking; a
    // stored "manual" reads as off.
    bool autoRecordEnabled() const;
    QString showLiveTranscriptPanelTitle() const;
    QString showLiveTranscriptPanelDescription() const;
    bool showLiveTranscriptPanel() const;
    QString hideRecordingIndicatorTitle() const;
    QString hideRecordingIndicatorDescription() const;
    bool hideRecordingIndicator() const;

    QString detectAppsCaption() const;
    QString browserManualStopNote() const;
    bool detectZoom() const;
    bool detectTeams() const;
    bool detectGoogleMeet() const;
    QString otherMeetingAppsTitle() const;
    QString otherMeetingAppsSubtitle() const;
    bool detectGenericMicUsage() const;
    QString anyMicUsageTitle() const;
    QString anyMicUsageSubtitle() const;
    bool detectAnyMicUsage() const;
    QString videoSitesTitle() const;
    QString videoSitesSubtitle() const;
    bool detectVideoSites() const;

    Q_INVOKABLE void setIsEnabled(bool enabled);
    // On stores "automatic", off "askFirst": once turned on and off again
    // the mode asks first, whatever it was before.
    Q_INVOKABLE void setAutoRecordEnabled(bool enabled);
    Q_INVOKABLE void setShowLiveTranscriptPanel(bool enabled);
    Q_INVOKABLE void setHideRecordingIndicator(bool enabled);
    Q_INVOKABLE void setDetectZoom(bool enabled);
    Q_INVOKABLE void setDetectTeams(bool enabled);
    Q_INVOKABLE void setDetectGoogleMeet(bool enabled);
    Q_INVOKABLE void setDetectGenericMicUsage(bool enabled);
    Q_INVOKABLE void setDetectAnyMicUsage(bool enabled);
    Q_INVOKABLE void setDetectVideoSites(bool enabled);

    // The section came on screen: a re-check that logs a missing permission.
    Q_INVOKABLE void appeared();
    // Asks for the permission through the settings' one grant request; a
    // click while the last one is unanswered does nothing.
    Q_INVOKABLE void requestGrant();
    // Quits and reopens the program so that a grant made meanwhile takes
    // effect; refused while the program is busy, which the state reports.
    Q_INVOKABLE void restart();

    // The program became the active one again, as after a visit to the
    // system's own settings: a quiet re-check.
    void applicationDidBecomeActive();

Q_SIGNALS:
    void isEnabledChanged();
    void permissionAccessChanged();
    void permissionInstructionChanged();
    void isCheckingGrantChanged();
    void autoRecordEnabledChanged();
    void showLiveTranscriptPanelChanged();
    void hideRecordingIndicatorChanged();
    void detectZoomChanged();
    void detectTeamsChanged();
    void detectGoogleMeetChanged();
    void detectGenericMicUsageChanged();
    void detectAnyMicUsageChanged();
    void detectVideoSitesChanged();

private:
    // Re-checks are not serialised: the one that finishes last is shown.
    void refreshPermissionAccess(bool logWhenNotGranted);
    static QCoro::Task<> resolvePermissionAccess(QPointer<MeetingRecordingSettingsViewModel> self);
    void setPermissionAccess(ScreenRecordingAccessState access);
    void setCheckingGrant(bool checking);
    void setShowsInstruction(bool shows);

    VirevidState& m_state;
    StoredMeetingRecordingSettings& m_settings;
    const ScreenCaptureAccess& m_screenCapture;
    ScreenRecordingAccessResolver& m_screenRecordingAccess;
    ScreenRecordingAccessState m_permissionAccess = ScreenRecordingAccessState::notGranted;
    bool m_isCheckingGrant = false;
    bool m_showsInstruction = false;
};
