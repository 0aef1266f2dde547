// The detection diagnostics: the outcome record's recording rule, its raw
// values, the mode and targets, and the two lines of the diagnostics report.

#include "meeting/detection/MeetingDetectionDiagnostics.h"

#include "meeting/detection/MicFallbackDiagnostics.h"
#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace detection_diagnostics_test {

using Outcome = MeetingDetectionDiagnostics::Outcome;
using WindowCounts = MeetingEvidenceSnapshot::WindowTitleCounts;

constexpr double kNow = 50'000.0;

const MeetingDetectionSwitches kZoomTeamsMeet{true, true, true, false, false, false};
const MeetingDetectionSwitches kAllOn{true, true, true, true, true, true};
const MeetingDetectionSwitches kAllOff{};

} // namespace detection_diagnostics_test

using namespace detection_diagnostics_test;

// Every case decodes from its own raw text only; near misses and the case
// names themselves decode to nothing.
TEST(MeetingDetectionDiagnostics, mapsOutcomesToRawValuesBothWays) {
    const std::pair<Outcome, QString> outcomes[] = {
        {Outcome::none, u"none"_s},
        {Outcome::zoom, u"zoom"_s},
        {Outcome::teams, u"teams"_s},
        {Outcome::googleMeet, u"google_meet"_s},
        {Outcome::genericMic, u"generic_mic"_s},
        {Outcome::videoSite, u"video_site"_s},
        {Outcome::micFallback, u"mic_fallback"_s},
        {Outcome::captureFailed, u"capture_failed"_s},
        {Outcome::droppedStale, u"dropped_stale"_s},
    };
    for (const auto& [outcome, raw] : outcomes) {
        SCOPED_TRACE(raw.toStdString());
        EXPECT_EQ(rawText(outcome), raw);
        EXPECT_EQ(meetingDetectionOutcomeFromRaw(raw), outcome);
    }
    for (const QString& other : {u""_s, u"googleMeet"_s, u"Zoom"_s, u" zoom"_s, u"zoom "_s, u"capture-failed"_s}) {
        SCOPED_TRACE(other.toStdString());
        EXPECT_EQ(meetingDetectionOutcomeFromRaw(other), std::nullopt);
    }
}

TEST(MeetingDetectionDiagnostics, recordsEvaluatedAndSkippedRounds) {
    MeetingDetectionDiagnostics record;
    const WindowCounts counts{12, 3, std::nullopt, std::nullopt};

    record.recordEvaluatedPoll(Outcome::zoom, 100.0, counts);
    MeetingDetectionDiagnostics expected;
    expected.evaluatedPolls = 1;
    expected.lastPollAt = 100.0;
    expected.lastOutcome = Outcome::zoom;
    expected.lastDetectedOutcome = Outcome::zoom;
    expected.lastDetectedAt = 100.0;
    expected.windowCounts = counts;
    expected.windowCountsAt = 100.0;
    EXPECT_EQ(record, expected);

    // Nothing found: the detection stays, and a snapshot without counts
    // keeps the earlier counts with their time.
    record.recordEvaluatedPoll(Outcome::none, 102.0, std::nullopt);
    expected.evaluatedPolls = 2;
    expected.lastPollAt = 102.0;
    expected.lastOutcome = Outcome::none;
    EXPECT_EQ(record, expected);

    // A skipped round changes the round's fields only.
    record.recordSkippedPoll(Outcome::captureFailed, 104.0);
    expected.skippedPolls = 1;
    expected.lastPollAt = 104.0;
    expected.lastOutcome = Outcome::captureFailed;
    EXPECT_EQ(record, expected);

    const WindowCounts later{4, 0, 2, 1};
    record.recordEvaluatedPoll(Outcome::micFallback, 106.0, later);
    expected.evaluatedPolls = 3;
    expected.lastPollAt = 106.0;
    expected.lastOutcome = Outcome::micFallback;
    expected.lastDetectedOutcome = Outcome::micFallback;
    expected.lastDetectedAt = 106.0;
    expected.windowCounts = later;
    expected.windowCountsAt = 106.0;
    EXPECT_EQ(record, expected);

    record.recordSkippedPoll(Outcome::droppedStale, 108.0);
    expected.skippedPolls = 2;
    expected.lastPollAt = 108.0;
    expected.lastOutcome = Outcome::droppedStale;
    EXPECT_EQ(record, expected);
}

TEST(MeetingDetectionDiagnostics, namesTheModeFromTheDetectorsState) {
    struct Case {
        bool isEnabled;
        bool isMonitoring;
        std::optional<bool> preflight;
        bool blocked;
        MeetingDetectionMode expected;
        QString raw;
    };
    const Case cases[] = {
        // Disabled whatever the monitoring state.
        {false, true, true, false, MeetingDetectionMode::disabled, u"disabled"_s},
        {false, false, false, true, MeetingDetectionMode::disabled, u"disabled"_s},
        {true, true, std::nullopt, false, MeetingDetectionMode::on, u"on"_s},
        {true, true, true, false, MeetingDetectionMode::on, u"on"_s},
        {true, true, false, false, MeetingDetectionMode::onWithoutScreenRecording, u"on_without_screen_recording"_s},
        // A block left over while monitoring runs does not hide that it runs.
        {true, true, std::nullopt, true, MeetingDetectionMode::on, u"on"_s},
        {true, false, false, true, MeetingDetectionMode::blockedScreenRecording, u"blocked_screen_recording"_s},
        // Monitoring stopped and the block cleared.
        {true, false, false, false, MeetingDetectionMode::off, u"off"_s},
        {true, false, std::nullopt, false, MeetingDetectionMode::off, u"off"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw.toStdString());
        const MeetingDetectionMode mode = meetingDetectionMode(c.isEnabled, c.isMonitoring, c.preflight, c.blocked);
        EXPECT_EQ(mode, c.expected);
        EXPECT_EQ(rawText(mode), c.raw);
    }
}

TEST(MeetingDetectionDiagnostics, listsTargetsInTheirFixedOrder) {
    EXPECT_EQ(meetingDetectionTargetNames(kAllOn),
              (QStringList{u"zoom"_s, u"teams"_s, u"meet"_s, u"generic_mic"_s, u"any_mic"_s, u"video_sites"_s}));
    EXPECT_EQ(meetingDetectionTargetNames(kAllOff), QStringList());
    MeetingDetectionSwitches some;
    some.detectVideoSites = true;
    some.detectTeams = true;
    some.detectAnyMicUsage = true;
    EXPECT_EQ(meetingDetectionTargetNames(some), (QStringList{u"teams"_s, u"any_mic"_s, u"video_sites"_s}));
}

// The detection line for the states the diagnostics report must tell apart.
TEST(MeetingDetectionDiagnostics, buildsTheDetectionLine) {
    MeetingDetectionDiagnostics neverPolled;

    MeetingDetectionDiagnostics onlyFailures;
    onlyFailures.recordSkippedPoll(Outcome::captureFailed, kNow - 20);
    onlyFailures.recordSkippedPoll(Outcome::captureFailed, kNow - 4);

    const auto detectedAgo = [](double seconds) {
        MeetingDetectionDiagnostics record;
        record.recordEvaluatedPoll(Outcome::googleMeet, kNow - seconds, std::nullopt);
        return record;
    };

    // The example of a running detector that saw Zoom two hours ago.
    MeetingDetectionDiagnostics zoomEarlier;
    zoomEarlier.recordEvaluatedPoll(Outcome::zoom, kNow - 7200, std::nullopt);
    zoomEarlier.evaluatedPolls = 41;
    zoomEarlier.skippedPolls = 1;
    zoomEarlier.recordEvaluatedPoll(Outcome::none, kNow - 1, WindowCounts{12, 3, std::nullopt, std::nullopt});

    MeetingDetectionDiagnostics browsersCounted;
    browsersCounted.recordEvaluatedPoll(Outcome::videoSite, kNow - 130, WindowCounts{7, 1, 0, 0});
    browsersCounted.recordEvaluatedPoll(Outcome::none, kNow - 2, std::nullopt);

    // Counts without their time (or the reverse) are no capture.
    MeetingDetectionDiagnostics countsWithoutTime;
    countsWithoutTime.windowCounts = WindowCounts{5, 0, 1, 1};
    MeetingDetectionDiagnostics detectedWithoutTime;
    detectedWithoutTime.lastDetectedOutcome = Outcome::teams;

    struct Case {
        const char* name;
        MeetingDetectionDiagnostics record;
        MeetingDetectionMode mode;
        MeetingDetectionSwitches switches;
        QString expected;
    };
    const Case cases[] = {
        {"never polled", neverPolled, MeetingDetectionMode::on, kZoomTeamsMeet,
         u"meeting_detection=on tiers=zoom,teams,meet polls=0 skipped=0 last_poll=never last_outcome=none "
         "last_detected=none windows=not_captured"_s},
        {"all targets off", neverPolled, MeetingDetectionMode::on, kAllOff,
         u"meeting_detection=on tiers=none polls=0 skipped=0 last_poll=never last_outcome=none "
         "last_detected=none windows=not_captured"_s},
        {"only failed captures", onlyFailures, MeetingDetectionMode::onWithoutScreenRecording, kAllOn,
         u"meeting_detection=on_without_screen_recording tiers=zoom,teams,meet,generic_mic,any_mic,video_sites "
         "polls=0 skipped=2 last_poll=4s last_outcome=capture_failed last_detected=none windows=not_captured"_s},
        {"detected 45 s ago", detectedAgo(45), MeetingDetectionMode::on, kZoomTeamsMeet,
         u"meeting_detection=on tiers=zoom,teams,meet polls=1 skipped=0 last_poll=45s last_outcome=google_meet "
         "last_detected=google_meet@45s windows=not_captured"_s},
        {"detected 90 s ago", detectedAgo(90), MeetingDetectionMode::on, kZoomTeamsMeet,
         u"meeting_detection=on tiers=zoom,teams,meet polls=1 skipped=0 last_poll=1m last_outcome=google_meet "
         "last_detected=google_meet@1m windows=not_captured"_s},
        {"detected 3 days ago", detectedAgo(3 * 86400), MeetingDetectionMode::off, kZoomTeamsMeet,
         u"meeting_detection=off tiers=zoom,teams,meet polls=1 skipped=0 last_poll=3d last_outcome=google_meet "
         "last_detected=google_meet@3d windows=not_captured"_s},
        {"zoom two hours ago", zoomEarlier, MeetingDetectionMode::on, kZoomTeamsMeet,
         u"meeting_detection=on tiers=zoom,teams,meet polls=42 skipped=1 last_poll=1s last_outcome=none "
         "last_detected=zoom@2h windows=12 untitled_windows=3 browser_windows=not_requested "
         "untitled_browser_windows=not_requested windows_age=1s"_s},
        {"browsers counted", browsersCounted, MeetingDetectionMode::blockedScreenRecording, kAllOff,
         u"meeting_detection=blocked_screen_recording tiers=none polls=2 skipped=0 last_poll=2s last_outcome=none "
         "last_detected=video_site@2m windows=7 untitled_windows=1 browser_windows=0 untitled_browser_windows=0 "
         "windows_age=2m"_s},
        {"counts without their time", countsWithoutTime, MeetingDetectionMode::disabled, kAllOff,
         u"meeting_detection=disabled tiers=none polls=0 skipped=0 last_poll=never last_outcome=none "
         "last_detected=none windows=not_captured"_s},
        {"detection without its time", detectedWithoutTime, MeetingDetectionMode::disabled, kAllOff,
         u"meeting_detection=disabled tiers=none polls=0 skipped=0 last_poll=never last_outcome=none "
         "last_detected=none windows=not_captured"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.record.summaryLine(c.mode, c.switches, kNow), c.expected);
    }
}

// The report gets the detection line, a line break, and the fallback's own
// line unchanged.
TEST(MeetingDetectionDiagnostics, joinsTheDetectionAndFallbackLines) {
    MeetingDetectionDiagnostics record;
    record.recordSkippedPoll(Outcome::droppedStale, kNow - 61);
    MicFallbackDiagnostics fallback;
    fallback.runs = 3;
    fallback.prompts = 1;
    const QString fallbackLine = fallback.summaryLine(MicFallbackDiagnostics::Status::neverRecordedMeeting);

    const QString summary =
        meetingDetectionDiagnosticsSummary(record, MeetingDetectionMode::on, kZoomTeamsMeet, kNow, fallbackLine);

    EXPECT_EQ(summary,
              u"meeting_detection=on tiers=zoom,teams,meet polls=0 skipped=1 last_poll=1m last_outcome=dropped_stale "
              "last_detected=none windows=not_captured\n"
              "meeting_mic_fallback=off reason=never_recorded_meeting runs=3 gated=0 enumerations=0 "
              "device_busy_no_input=0 unavailable=0 prompts=1"_s);
}
