#pragma once

#include "meeting/detection/MeetingEvidenceSnapshot.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// Whether and how detection runs, as the diagnostics line names it.
enum class MeetingDetectionMode {
    disabled,
    on,
    onWithoutScreenRecording,
    blockedScreenRecording,
    off,
};

QString rawText(MeetingDetectionMode mode);

// `micFallbackPreflight` is the last snapshot's screen-capture preflight,
// none while unknown.
MeetingDetectionMode meetingDetectionMode(bool isEnabled, bool isMonitoring, std::optional<bool> micFallbackPreflight,
                                          bool monitoringBlockedByPermission);

// The six detection settings the diagnostics line lists.
struct MeetingDetectionSwitches {
    bool detectZoom = false;
    bool detectTeams = false;
    bool detectGoogleMeet = false;
    bool detectGenericMicUsage = false;
    bool detectAnyMicUsage = false;
    bool detectVideoSites = false;
    bool operator==(const MeetingDetectionSwitches&) const = default;
};

// The names of the switched-on targets, in the fixed order "zoom", "teams",
// "meet", "generic_mic", "any_mic", "video_sites".
QStringList meetingDetectionTargetNames(const MeetingDetectionSwitches& switches);

// What the polling check of meeting detection last did, for the diagnostics
// report: counts, outcomes and times only, never a title, a name or an id.
// Times are monotonic seconds. A value; GUI thread.
struct MeetingDetectionDiagnostics {
    enum class Outcome {
        none,
        zoom,
        teams,
        googleMeet,
        genericMic,
        videoSite,
        micFallback,
        captureFailed,
        droppedStale,
    };

    int evaluatedPolls = 0;
    int skippedPolls = 0;
    std::optional<double> lastPollAt;
    std::optional<Outcome> lastOutcome;
    std::optional<Outcome> lastDetectedOutcome;
    std::optional<double> lastDetectedAt;
    // Of the last evaluated snapshot that had them.
    std::optional<MeetingEvidenceSnapshot::WindowTitleCounts> windowCounts;
    std::optional<double> windowCountsAt;
    bool operator==(const MeetingDetectionDiagnostics&) const = default;

    // A round that evaluated a snapshot, with the snapshot's on-screen
    // window counts when it had them. Any outcome but `none` is a detection.
    void recordEvaluatedPoll(Outcome outcome, double now,
                             const std::optional<MeetingEvidenceSnapshot::WindowTitleCounts>& snapshotWindowCounts);
    // A round that ended without evaluation: `captureFailed` or `droppedStale`.
    void recordSkippedPoll(Outcome outcome, double now);

    // "meeting_detection=<mode> tiers=… polls=… skipped=… last_poll=…
    // last_outcome=… last_detected=… windows=…", ages counted back from
    // `now`. Mode and targets come from closed sets, so nothing but fixed
    // words, counts and ages can reach the line.
    QString summaryLine(MeetingDetectionMode mode, const MeetingDetectionSwitches& switches, double now) const;
};

QString rawText(MeetingDetectionDiagnostics::Outcome outcome);
// Only the exact raw texts decode.
std::optional<MeetingDetectionDiagnostics::Outcome> meetingDetectionOutcomeFromRaw(QStringView raw);

// The diagnostics report's account of meeting detection: the detection line,
// a line break, and the microphone fallback's status line as the fallback
// gives it.
QString meetingDetectionDiagnosticsSummary(const MeetingDetectionDiagnostics& diagnostics, MeetingDetectionMode mode,
                                           const MeetingDetectionSwitches& switches, double now,
                                           const QString& micFallbackSummaryLine);
