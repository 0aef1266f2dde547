#pragma once

#include "meeting/detection/MeetingApp.h"
#include "meeting/detection/MicFallbackDiagnostics.h"
#include "meeting/detection/MicProcessEvidence.h"
#include "meeting/detection/MicProcessUsageTracker.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class Clock;
struct MeetingEvidenceSnapshot;

// The parts of an evidence request the fallback sets.
struct MicFallbackRequest {
    // Ask for the screen-capture preflight.
    bool screenRecordingPreflight = false;
    // Ask which of these hosts hold the microphone.
    QSet<QString> micProcessHosts;
    // Record the running browsers' names.
    bool browserNames = false;
    bool operator==(const MicFallbackRequest&) const = default;
};

// The parts of an evidence snapshot the fallback reads.
struct MicFallbackSnapshot {
    // Monotonic seconds at the end of the capture.
    double capturedAt = 0;
    std::optional<bool> screenRecordingPreflight;
    MicProcessEvidence micProcesses;
    QHash<QString, QString> runningBrowserNamesByBundleIdentifier;
    // The whole capture these parts were taken from, handed back to the
    // detector for its own records; none where only these parts exist.
    std::shared_ptr<const MeetingEvidenceSnapshot> source;
};

// The detection settings the fallback reads, at every decision.
class MicFallbackSettings {
public:
    virtual ~MicFallbackSettings() = default;
    virtual bool isEnabled() const = 0;
    virtual bool detectGoogleMeet() const = 0;
    virtual bool detectTeams() const = 0;
    // Seconds between polls.
    virtual double detectionInterval() const = 0;
};

// A known browser: its application id and the fragments of its window
// owners' names, the first of which names it when the browser's own name is
// not known.
struct MicFallbackBrowser {
    QString bundleIdentifier;
    QStringList ownerNameFragments;
};

// What the fallback reads and changes of the detector that owns it. GUI
// thread; it outlives the fallback.
class MicFallbackDetectorHooks {
public:
    virtual ~MicFallbackDetectorHooks() = default;

    // The detector's state is `recording`, with any app.
    virtual bool isRecording() const = 0;
    // The detector's state is `meetingActive` with `other`.
    virtual bool isOtherMeetingActive() const = 0;
    // State `idle`, no detected app.
    virtual void endOtherMeeting() = 0;
    // Detected app `other`, state `meetingActive` with it, and the
    // coordinator's meeting-detected callback with `other` when it is set.
    virtual void reportOtherMeeting() = 0;
    virtual MeetingAppDetectionState& appDetectionState() = 0;

    // The coordinator's callbacks; false while unset.
    virtual bool isAppRecording() const = 0;
    virtual bool isMeetingLifecycleActive() const = 0;
    // The library's answers.
    virtual bool hasRecordedMeetingBefore() const = 0;
    virtual bool isLibraryAvailable() const = 0;

    // A tick's evaluation raised a prompt at `now`; the detector counts it as
    // a detecting poll in its detection diagnostics.
    virtual void recordMicFallbackDetection(double now, const MicFallbackSnapshot& snapshot) = 0;

    // For the timer's tick: whether the fallback timer exists, whether full
    // monitoring runs, the detector's evidence generation, and one capture
    // through the evidence collector (time-out 15 s; none when it timed out
    // or the collector's queue is stuck). The capture must not block the GUI
    // thread.
    virtual bool hasMicFallbackTimer() const = 0;
    virtual bool isMonitoring() const = 0;
    virtual quint64 evidenceGeneration() const = 0;
    virtual QCoro::Task<std::optional<MicFallbackSnapshot>> collectMicFallbackEvidence(MicFallbackRequest request) = 0;
};

// The microphone fallback of meeting detection: while window titles cannot
// be read, a browser or Teams that holds the microphone long enough raises
// one prompt for a meeting of app `other`. Pure decisions over snapshots; the
// detector owns the timer and the capture. GUI thread.
class MeetingMicrophoneFallback {
public:
    MeetingMicrophoneFallback(MicFallbackDetectorHooks& detector, const MicFallbackSettings& settings,
                              const Clock& clock, QList<MicFallbackBrowser> browsers);
    ~MeetingMicrophoneFallback();
    MeetingMicrophoneFallback(const MeetingMicrophoneFallback&) = delete;
    MeetingMicrophoneFallback& operator=(const MeetingMicrophoneFallback&) = delete;

    // The watched hosts: the browsers with Google Meet detection, Teams with
    // Teams detection; none while meeting recording is off or before the user
    // has recorded a meeting.
    QSet<QString> micFallbackHosts();
    // Adds the fallback's parts to a poll's or tick's request.
    void addMicFallbackRequest(MicFallbackRequest& request);
    // One timer tick: a capture for the fallback, evaluated unless the
    // evidence went stale, the timer went or monitoring started meanwhile.
    // Ticks never overlap. Never throws, so the timer may drop the task.
    QCoro::Task<> runMicFallbackCheck();
    void applyMicFallbackSnapshot(const MicFallbackSnapshot& snapshot);
    // True when this evaluation raised a prompt (at most one).
    bool evaluateMicFallback(const MicFallbackSnapshot& snapshot);
    void reportMicFallbackDetection(const QString& name, const QString& host);
    // Logs the evidence kind when it differs from the one logged last.
    void noteMicFallbackEvidenceKind(const MicProcessEvidence& evidence);
    MicFallbackDiagnostics::Status micFallbackStatus();
    // The diagnostics report's line for the current status.
    QString summaryLine();

    // A capture's preflight answer, read at `now`: once true it stays true.
    void latchPreflight(std::optional<bool> answer, double now);
    // Monitoring stopped: the spans go; the holds and prompts too unless kept.
    void resetTracker(bool keepHolds);

    std::optional<bool> micFallbackPreflight() const { return m_preflight; }
    std::optional<double> micFallbackPreflightReadAt() const { return m_preflightReadAt; }
    const MicProcessUsageTracker& tracker() const { return m_tracker; }
    const MicFallbackDiagnostics& diagnostics() const { return m_diagnostics; }
    bool recordedMeetingLatched() const { return m_recordedMeetingLatched; }
    bool checkInFlight() const { return m_checkInFlight; }
    // The host of the last fallback detection; the poll reads and clears it.
    const std::optional<QString>& micFallbackDetectedBundleID() const { return m_detectedBundleID; }
    void clearMicFallbackDetectedBundleID() { m_detectedBundleID.reset(); }

private:
    bool hasRecordedMeeting();
    bool isBrowser(const QString& host) const;
    QString hostDisplayName(const QString& host, const MicFallbackSnapshot& snapshot) const;

    MicFallbackDetectorHooks& m_detector;
    const MicFallbackSettings& m_settings;
    const Clock& m_clock;
    QList<MicFallbackBrowser> m_browsers;

    std::optional<bool> m_preflight;
    std::optional<double> m_preflightReadAt;
    MicProcessUsageTracker m_tracker;
    MicFallbackDiagnostics m_diagnostics;
    bool m_recordedMeetingLatched = false;
    std::optional<QString> m_lastEvidenceKind;
    bool m_checkInFlight = false;
    std::optional<QString> m_detectedBundleID;
    // A tick's capture may end after the fallback is gone; it then touches
    // nothing.
    std::shared_ptr<int> m_lifetime = std::make_shared<int>(0);
};
