#pragma once

#include "core/Clock.h"
#include "meeting/detection/MeetingDetectionDiagnostics.h"
#include "meeting/detection/MeetingDetector.h"
#include "meeting/detection/MeetingEvidenceCollector.h"
#include "meeting/detection/MeetingEvidenceSnapshot.h"
#include "meeting/detection/MeetingEvidenceSources.h"
#include "meeting/detection/MeetingMicrophoneFallback.h"
#include "meeting/detection/SustainedMicUsageTracker.h"

#include <QCoro/QCoroTask>
#include <QMetaObject>
#include <QSet>
#include <QString>
#include <QStringView>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class MeetingDetectionPermissionHint;
class MeetingRecordingSettings;
class MeetingWorkspace;

// How a Teams recording's end is confirmed from its window titles.
struct TeamsMeetingEndConfirmationState {
    bool hasObservedActiveMeeting = false;
    int consecutiveEndedPolls = 0;
    bool operator==(const TeamsMeetingEndConfirmationState&) const = default;
};

// A generic or video-site detection: the name the meeting gets and the
// application behind it.
struct GenericMeetingCandidate {
    QString name;
    QString bundleID;
    bool operator==(const GenericMeetingCandidate&) const = default;
};

// Notices that the user is in a call and tells the coordinator: a Zoom
// meeting process, Teams and Google Meet window titles, sustained use of the
// default input with a call app or meeting page in front, a video site in
// the front browser, and, while titles are unreadable, the microphone
// fallback. While a meeting records it watches the recorded app and asks
// the coordinator to stop when the call ends or the app quits.
//
// Everything here runs on the GUI thread except the captures, which run on
// the evidence collector's worker; a check waits for its capture without
// blocking the GUI thread, and events meanwhile raise generations instead of
// locking. Times are the clock's monotonic seconds. Titles never reach a log
// line; a name made from one keeps no URL query or fragment.
// Design notes: docs/design/meeting-detector.md.
class MeetingDetectionService final : public MeetingDetector {
    Q_OBJECT

public:
    struct Services {
        MeetingRecordingSettings& settings;
        const Clock& clock;
        TimerSource& timers;
        MeetingEvidenceCollector& collector;
        // Every capture of the detector; runs on the collector's worker, so
        // what it refers to must outlive the collector.
        MeetingEvidenceCollector::Capture capture;
        // Launches and ends of applications; none: no events, and no running
        // list is kept fresh.
        MeetingWorkspace* workspace = nullptr;
        // None: no hint.
        MeetingDetectionPermissionHint* hint = nullptr;
        // This application's own identifier: never an any-mic candidate.
        QString ownBundleIdentifier;
        // Unset: `isHostedByTestRunner`. Under a test runner nothing is
        // scheduled or observed.
        std::function<bool()> hostedByTestRunner = nullptr;
    };

    static constexpr double kCaptureTimeout = 15.0;
    static constexpr double kRecordingMonitorInterval = 3.0;
    static constexpr double kLaunchCheckDelay = 2.0;
    static constexpr int kTeamsEndedPollsToStop = 5;
    static constexpr int kStaleRecaptures = 3;

    // Subscribes to the settings' switch; its current value follows on the
    // next turn of the event loop.
    explicit MeetingDetectionService(Services services, QObject* parent = nullptr);
    ~MeetingDetectionService() override;

    // --- MeetingDetector ---------------------------------------------------------
    MeetingDetectionState detectionState() const override { return m_state; }
    void startMonitoring() override;
    void stopMonitoring(bool keepMicFallbackHolds) override;
    void recordingDidStart(MeetingApp app, const MeetingAppDetectionState& session) override;
    void recordingDidStop() override;
    void clearPromptedSession(MeetingApp app) override;
    const MeetingAppDetectionState& appDetectionState() const override { return m_shared; }
    void prepareUnnamedMeeting(const QString& name) override;
    void handlePermissionCacheDenied() override;

    std::optional<MeetingApp> detectedApp() const { return m_detectedApp; }
    bool isMonitoring() const { return m_isMonitoring; }
    const std::optional<TeamsMeetingEndConfirmationState>& teamsMeetingEndState() const {
        return m_teamsMeetingEndState;
    }
    bool monitoringBlockedByPermission() const { return m_monitoringBlockedByPermission; }
    const QSet<QString>& promptedMeetingSessions() const { return m_promptedMeetingSessions; }
    const QSet<QString>& recordingSourceBundleIDs() const { return m_recordingSourceBundleIDs; }
    const SustainedMicUsageTracker& genericMicUsage() const { return m_genericMicUsage; }
    const MeetingDetectionDiagnostics& detectionDiagnostics() const { return m_detectionDiagnostics; }
    MeetingMicrophoneFallback& microphoneFallback() { return *m_fallback; }

    // What the timers and observers are, for the tests.
    bool hasPollingTimer() const { return m_pollingTimer != nullptr; }
    bool hasRecordingMonitorTimer() const { return m_recordingMonitorTimer != nullptr; }
    bool hasMicFallbackTimer() const { return m_micFallbackTimer != nullptr; }
    bool observesWorkspace() const { return !m_workspaceObservers.empty(); }
    // A polling check, a recording-monitor capture or a fallback tick runs.
    bool isCheckInFlight() const {
        return m_meetingCheckInFlight || m_recordingCheckInFlight || m_fallback->checkInFlight();
    }

    // Counters of the checks.
    quint64 evidenceGeneration() const { return m_evidenceGeneration; }
    int recordingMonitorGeneration() const { return m_recordingMonitorGeneration; }
    int mergedCheckRequests() const { return m_mergedCheckRequests; }
    int skippedRecordingChecks() const { return m_skippedRecordingChecks; }
    int staleEvidenceRecollects() const { return m_staleEvidenceRecollects; }
    int droppedEvidenceRounds() const { return m_droppedEvidenceRounds; }
    int failedEvidenceCaptures() const { return m_failedEvidenceCaptures; }

    // The library's answers for the microphone fallback: it holds a meeting
    // note; it is loaded and usable. Unset: false.
    std::function<bool()> recordedMeetingQuery;
    std::function<bool()> libraryAvailableQuery;

    // --- Workspace events ----------------------------------------------------------
    void appDidLaunch(const MeetingEvidenceApplication& application);
    void appDidTerminate(const MeetingEvidenceApplication& application);
    void handleAppTerminated(const QString& bundleID);
    void invalidateEvidence(QStringView reason);

    // --- The polling check -----------------------------------------------------------
    // One round, or a request merged into the one in flight.
    QCoro::Task<> checkForMeeting();
    MeetingEvidenceRequest detectionTargets() const;
    void pollMeetingState(const MeetingEvidenceSnapshot& snapshot);
    void reportMeetingDetected(MeetingApp app);
    std::optional<GenericMeetingCandidate> genericMicAppCandidate(const MeetingEvidenceSnapshot& snapshot);
    std::optional<GenericMeetingCandidate> matchBrowserVideoSite(const MeetingEvidenceSnapshot& snapshot) const;
    void handleGenericDetection(const QString& name, const QString& bundleID, bool viaVideoSite);
    QString diagnosticsSummary() const;

    // --- The recording monitor ---------------------------------------------------------
    QCoro::Task<> checkRecordingMonitor(MeetingApp app);
    QCoro::Task<> seedTeamsEndState(int generation);

    // The session key of an app under the current detection state.
    QString meetingSessionKey(MeetingApp app) const;

Q_SIGNALS:
    void detectedAppChanged();
    void isMonitoringChanged();

private:
    // What the microphone fallback reads and changes of the detector.
    class FallbackHooks;
    friend class FallbackHooks;
    bool appIsRecording() const;
    void reportOtherMeeting();

    void applyIsEnabled();
    void startMicFallbackPolling();
    void observeWorkspaceApps();
    void startRecordingMonitor(MeetingApp app, const MeetingAppDetectionState& session);
    void stopRecordingMonitor();
    bool hostedByTestRunner() const;
    bool isRunning(const MeetingEvidenceSnapshot& snapshot, MeetingApp app) const;
    std::optional<QString> googleMeetBrowser(const MeetingEvidenceSnapshot& snapshot);
    void recordEvaluatedPoll(MeetingDetectionDiagnostics::Outcome outcome, const MeetingEvidenceSnapshot& snapshot);
    QCoro::Task<std::optional<MeetingEvidenceSnapshot>> collect(MeetingEvidenceRequest request);
    // A capture of 1 s or more is logged with its label (logSlowEvidenceCapture).
    QCoro::Task<std::optional<MeetingEvidenceSnapshot>> collectLoggingSlow(MeetingEvidenceRequest request,
                                                                           QStringView label);
    // Runs `work` as a GUI-thread task on a later turn, while the detector lives.
    void startTask(std::function<QCoro::Task<>(MeetingDetectionService&)> work);
    void scheduleLaunchCheck();

    void setState(const MeetingDetectionState& state);
    void setDetectedApp(std::optional<MeetingApp> app);
    void setMonitoring(bool monitoring);
    // `monitoring` while monitoring, else `idle`.
    void settleState();

    Services m_services;
    MeetingDetectionState m_state;
    std::optional<MeetingApp> m_detectedApp;
    bool m_isMonitoring = false;
    MeetingAppDetectionState m_shared;
    std::unique_ptr<TimerSource::Timer> m_pollingTimer;
    std::unique_ptr<TimerSource::Timer> m_recordingMonitorTimer;
    std::unique_ptr<TimerSource::Timer> m_micFallbackTimer;
    std::vector<std::unique_ptr<TimerSource::Timer>> m_launchChecks;
    std::optional<TeamsMeetingEndConfirmationState> m_teamsMeetingEndState;
    QSet<QString> m_promptedMeetingSessions;
    SustainedMicUsageTracker m_genericMicUsage;
    bool m_meetingCheckInFlight = false;
    bool m_meetingCheckRequestedAgain = false;
    bool m_recordingCheckInFlight = false;
    int m_recordingMonitorGeneration = 0;
    quint64 m_evidenceGeneration = 0;
    int m_mergedCheckRequests = 0;
    int m_skippedRecordingChecks = 0;
    int m_staleEvidenceRecollects = 0;
    int m_droppedEvidenceRounds = 0;
    int m_failedEvidenceCaptures = 0;
    MeetingDetectionDiagnostics m_detectionDiagnostics;
    bool m_monitoringBlockedByPermission = false;
    bool m_micFallbackSwitchPendingRecordingEnd = false;
    QSet<QString> m_recordingSourceBundleIDs;
    std::vector<QMetaObject::Connection> m_workspaceObservers;
    std::unique_ptr<MicFallbackSettings> m_fallbackSettings;
    std::unique_ptr<FallbackHooks> m_fallbackHooks;
    std::unique_ptr<MeetingMicrophoneFallback> m_fallback;
    // Tasks that resume after the detector is gone touch nothing.
    std::shared_ptr<int> m_lifetime = std::make_shared<int>(0);
};

// A name made from a window title without the query and fragment of any web
// address in it, so that a meeting link's passcode ("?pwd=…") never becomes
// a meeting's name, folder or journal entry.
QString meetingNameWithoutURLQueries(const QString& title);
