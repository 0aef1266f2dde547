// The microphone fallback over a fake detector and a fake clock: how long a
// host must hold the microphone, when it is prompted for again, what a
// recording does to it, the requests it adds, its ticks and its status.

#include "meeting/detection/MeetingMicrophoneFallback.h"

#include "core/OneShotResult.h"
#include "fakes/core/FakeClock.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/RunTask.h"
#include "support/SpinUntil.h"

#include <QObject>

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace mic_fallback_test {

const QString kTeams = u"com.microsoft.teams2"_s;
const QString kClassicTeams = u"com.microsoft.teams"_s;
const QString kChrome = u"com.google.Chrome"_s;
const QString kFirefox = u"org.mozilla.firefox"_s;
// A browser for which testBrowsers() lists no names, so a prompt for it can only show the bundle
// identifier.
const QString kBare = u"com.example.Bare"_s;

// Pairs a bundle identifier with lower-case names. The naming test expects the first listed name
// with capitals when the snapshot brings no usable one: "google chrome" becomes "Google Chrome".
QList<MicFallbackBrowser> testBrowsers() {
    return {{kChrome, {u"google chrome"_s, u"chrome"_s}}, {kFirefox, {u"firefox"_s}}, {kBare, {}}};
}

// The fallback keeps a reference to this object and asks the getters again on each evaluation, so
// a test can change a field between two calls and see the effect at once.
class FakeFallbackSettings final : public MicFallbackSettings {
public:
    bool enabled = true;
    bool googleMeet = true;
    bool teams = true;
    double interval = 2;

    bool isEnabled() const override { return enabled; }
    bool detectGoogleMeet() const override { return googleMeet; }
    bool detectTeams() const override { return teams; }
    double detectionInterval() const override { return interval; }
};

using SnapshotGate = OneShotResult<std::optional<MicFallbackSnapshot>>;

// Replaces the detector's state machine with a plain enum and records what the fallback does to
// it. The defaults let a tick go through: a timer exists, full monitoring is off and a meeting has
// been recorded before.
class FakeFallbackDetector final : public MicFallbackDetectorHooks {
public:
    enum class State { idle, monitoring, meetingActiveOther, meetingActiveTeams, recording };
    State state = State::idle;
    bool appRecording = false;
    bool lifecycleActive = false;
    bool recordedMeeting = true;
    bool libraryAvailable = true;
    MeetingAppDetectionState detection;
    int meetingReports = 0;
    std::vector<double> detectionsRecorded;

    bool timer = true;
    bool monitoring = false;
    // A test raises this while a capture is under way, as an application launch would; the
    // fallback then discards the result.
    quint64 generation = 0;
    QList<MicFallbackRequest> requests;
    // Empty means that the capture gave nothing, which differs from a snapshot in which no host
    // holds the microphone.
    std::optional<MicFallbackSnapshot> nextSnapshot;
    // When set, a capture waits for it.
    std::shared_ptr<SnapshotGate> gate;
    // Makes the capture end with an exception instead of a result.
    bool failCapture = false;

    bool isRecording() const override { return state == State::recording; }
    bool isOtherMeetingActive() const override { return state == State::meetingActiveOther; }
    // Goes to idle, whereas a report goes to meetingActiveOther, so the state alone tells a test
    // which of the two came last.
    void endOtherMeeting() override { state = State::idle; }
    void reportOtherMeeting() override {
        state = State::meetingActiveOther;
        ++meetingReports;
    }
    // Hands out a mutable reference: the fallback writes the name and the bundle identifier
    // straight into this field.
    MeetingAppDetectionState& appDetectionState() override { return detection; }
    bool isAppRecording() const override { return appRecording; }
    bool isMeetingLifecycleActive() const override { return lifecycleActive; }
    bool hasRecordedMeetingBefore() const override { return recordedMeeting; }
    bool isLibraryAvailable() const override { return libraryAvailable; }
    void recordMicFallbackDetection(double now, const MicFallbackSnapshot&) override {
        detectionsRecorded.push_back(now);
    }
    bool hasMicFallbackTimer() const override { return timer; }
    bool isMonitoring() const override { return monitoring; }
    quint64 evidenceGeneration() const override { return generation; }
    // The request is noted before anything can suspend or throw, so a test can count captures that
    // are still waiting or that failed.
    QCoro::Task<std::optional<MicFallbackSnapshot>> collectMicFallbackEvidence(MicFallbackRequest request) override {
        requests.append(request);
        if (failCapture)
            throw std::runtime_error("queue gone");
        // The local copy keeps the gate alive while the coroutine is suspended, even if a test
        // replaces the member in the meantime.
        if (const std::shared_ptr<SnapshotGate> waitOn = gate) {
            QObject anchor;
            co_return co_await waitOn->wait(anchor);
        }
        co_return nextSnapshot;
    }
};

// The snapshot leaves the screen-recording preflight unset, so the answer latched earlier decides
// whether it is evaluated.
MicFallbackSnapshot holding(double at, QSet<QString> hosts) {
    MicFallbackSnapshot snapshot;
    snapshot.capturedAt = at;
    snapshot.micProcesses = MicProcessEvidence::available({std::move(hosts), true});
    return snapshot;
}

// For the kinds of evidence that name no hosts, such as unavailable or not requested.
MicFallbackSnapshot withEvidence(double at, MicProcessEvidence evidence) {
    MicFallbackSnapshot snapshot;
    snapshot.capturedAt = at;
    snapshot.micProcesses = std::move(evidence);
    return snapshot;
}

class MeetingMicrophoneFallbackTest : public ::testing::Test {
protected:
    // Latches "titles are not readable". Without an answer the fallback's status is
    // preflightUnknown and it evaluates nothing, so tests of that phase build their own objects
    // instead of using this fixture.
    MeetingMicrophoneFallbackTest() { fallback.latchPreflight(false, clock.monotonicSeconds()); }

    // One evaluation at `at`; whether it prompted.
    bool sight(double at, QSet<QString> hosts) { return fallback.evaluateMicFallback(holding(at, std::move(hosts))); }

    FakeClock clock;
    FakeFallbackSettings settings;
    FakeFallbackDetector detector;
    // Declared last because it holds references to the members above: it is built after them and
    // destroyed before them.
    MeetingMicrophoneFallback fallback{detector, settings, clock, testBrowsers()};
};

// One evaluation in a table: the seconds since the start of the case and whether that evaluation
// has to prompt.
struct Sighting {
    double at;
    bool prompts;
};


// The cases fix two limits. For Teams the needed time is 3.5 times the interval: 17.5 s at 5 s, 7
// s at 2 s, none at 0 s. A browser needs 20 s at the intervals tried here. The longest permitted
// gap grows with the interval too, yet at 1 s a gap of 7 s still passes. After a restart the time
// counts from the new start: 16 + 17.5 = 33.5.
TEST_F(MeetingMicrophoneFallbackTest, promptsOnceAHostHasHeldTheMicrophoneLongEnough) {
    struct Case {
        const char* name;
        QString host;
        double interval;
        std::vector<Sighting> sightings;
    };
    const Case cases[] = {
        {"Teams at 5 s needs 17.5 s", kTeams, 5, {{0, false}, {5, false}, {10, false}, {15, false}, {17, false},
                                                  {17.5, true}}},
        {"Teams at 2 s needs 7 s", kTeams, 2, {{0, false}, {2, false}, {4, false}, {6, false}, {7, true}}},
        {"Teams at 0 s prompts at once", kTeams, 0, {{0, true}}},
        {"a 16-s gap at 5 s restarts the span", kTeams, 5, {{0, false}, {16, false}, {30, false}, {33.5, true}}},
        {"a 14-s gap at 5 s keeps it", kTeams, 5, {{0, false}, {14, false}, {17.5, true}}},
        {"at 1 s a 7-s gap keeps it", kTeams, 1, {{0, false}, {7, true}}},
        {"at 1 s an 11-s gap restarts it", kTeams, 1, {{0, false}, {11, false}, {14, false}, {14.5, true}}},
        {"a browser needs 20 s at 5 s", kChrome, 5, {{0, false}, {5, false}, {10, false}, {15, false},
                                                    {19.9, false}, {20, true}}},
        {"a browser needs 20 s at 0 s", kChrome, 0, {{0, false}, {10, false}, {20, true}}},
        {"a browser needs 20 s at 10 s", kChrome, 10, {{0, false}, {10, false}, {20, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings.interval = c.interval;
        // The cases reuse the same hosts and times. A host that has been prompted for would stay
        // silent in the next case if the tracker were not emptied.
        fallback.resetTracker(false);
        detector.meetingReports = 0;
        int prompts = 0;
        for (const Sighting& s : c.sightings) {
            SCOPED_TRACE(s.at);
            EXPECT_EQ(sight(1000 + s.at, {c.host}), s.prompts);
            prompts += s.prompts ? 1 : 0;
        }
        EXPECT_EQ(detector.meetingReports, prompts);
        EXPECT_EQ(fallback.tracker().prompted.contains(c.host), prompts > 0);
    }
}

// Teams has a fixed name, whatever the running application calls itself. For a browser, a
// non-empty running name under its own identifier comes first, then the listed name, then the
// bundle identifier. Another browser's running name is not borrowed.
TEST_F(MeetingMicrophoneFallbackTest, namesTheHostAndReportsAnOtherMeeting) {
    struct Case {
        QString host;
        QHash<QString, QString> runningBrowsers;
        QString name;
    };
    const Case cases[] = {
        {kTeams, {}, u"Microsoft Teams"_s},
        {kClassicTeams, {{kClassicTeams, u"Teams classic"_s}}, u"Microsoft Teams"_s},
        {kChrome, {{kChrome, u"Chromium"_s}}, u"Chromium"_s},
        {kChrome, {{kFirefox, u"Firefox ESR"_s}}, u"Google Chrome"_s},
        {kChrome, {{kChrome, u""_s}}, u"Google Chrome"_s},
        {kFirefox, {}, u"Firefox"_s},
        {kBare, {}, kBare},
    };
    settings.interval = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host.toStdString());
        fallback.resetTracker(false);
        detector.state = FakeFallbackDetector::State::monitoring;
        // Set beforehand so that the check below can show that a report clears it.
        detector.detection.genericIsVideoSite = true;
        LogCapture log;
        // At interval 0 Teams prompts at 1000, while a browser reaches its 20 s only at 1020.
        // Steps of 10 s do not break the span, so the same three times serve both kinds of host.
        for (const double at : {1000.0, 1010.0, 1020.0}) {
            MicFallbackSnapshot snapshot = holding(at, {c.host});
            snapshot.runningBrowserNamesByBundleIdentifier = c.runningBrowsers;
            fallback.evaluateMicFallback(snapshot);
        }
        // For Teams the last two evaluations prompt for nothing, yet the meeting stays active:
        // evaluateMicFallback() does not end it. That is left to the tick.
        EXPECT_EQ(detector.state, FakeFallbackDetector::State::meetingActiveOther);
        EXPECT_EQ(detector.detection.otherAppName, c.name);
        EXPECT_EQ(detector.detection.lastGenericBundleIdentifier, c.host);
        EXPECT_FALSE(detector.detection.genericIsVideoSite);
        EXPECT_EQ(fallback.micFallbackDetectedBundleID(), c.host);
        EXPECT_EQ(log.count(u"[MeetingDetector] Microphone fallback (titles unreadable): "_s + c.name +
                            u" has held the microphone — prompting only"_s),
                  1);
    }
}

// One prompt per evaluation, in ascending order of the hosts.
TEST_F(MeetingMicrophoneFallbackTest, promptsForOneHostPerEvaluation) {
    settings.interval = 0;
    EXPECT_TRUE(sight(1000, {kTeams, kClassicTeams}));
    // At interval 0 both hosts qualify at once. "com.microsoft.teams" sorts before
    // "com.microsoft.teams2" and therefore gets the first prompt; the other one has to wait for
    // the next evaluation.
    EXPECT_EQ(fallback.micFallbackDetectedBundleID(), kClassicTeams);
    EXPECT_TRUE(sight(1002, {kTeams, kClassicTeams}));
    EXPECT_EQ(fallback.micFallbackDetectedBundleID(), kTeams);
    EXPECT_FALSE(sight(1004, {kTeams, kClassicTeams}));
    EXPECT_EQ(fallback.diagnostics().prompts, 2);
}

// Whether a host is forgotten is decided in an evaluation that no longer sees it. In the first
// case the last such evaluation is at 80, exactly 60 s after the last hold at 20, and the host is
// back at 81 without a new prompt. In the second case it is at 81, one second over, and the host
// counts as new.
TEST_F(MeetingMicrophoneFallbackTest, promptsAgainOnlyAfterTheHostLetGoForMoreThanAMinute) {
    struct Case {
        const char* name;
        double releasedFor;
        bool promptsAgain;
    };
    const Case cases[] = {{"60 s", 60, false}, {"61 s", 61, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fallback.resetTracker(false);
        detector.meetingReports = 0;
        // At interval 2 the threshold is 7 s, so the last step of this loop gives the one prompt.
        for (double at = 0; at <= 7; at += 1)
            sight(1000 + at, {kTeams});
        for (double at = 8; at <= 20; at += 2)
            EXPECT_FALSE(sight(1000 + at, {kTeams}));
        ASSERT_EQ(detector.meetingReports, 1);

        // Released after the hold at 20, ticks going on without it.
        const double back = 20 + c.releasedFor;
        for (double at = 22; at < back; at += 2)
            EXPECT_FALSE(sight(1000 + at, {}));
        // The loop above stops before this moment, so the release is evaluated at exactly 60 or 61
        // s.
        EXPECT_FALSE(sight(1000 + back, {}));
        bool prompted = false;
        double promptedAt = 0;
        // Looks on for 10 s after the return, longer than the threshold of 7 s, so a missing
        // prompt is not just one that is still to come.
        for (double at = back + 1; at <= back + 1 + 10 && !prompted; at += 1) {
            prompted = sight(1000 + at, {kTeams});
            promptedAt = at;
        }
        EXPECT_EQ(prompted, c.promptsAgain);
        if (c.promptsAgain) {
            // With the release of 61 s the host is back at 82 and prompts at 89; the time held
            // before the release counts for nothing.
            EXPECT_EQ(promptedAt, back + 1 + 7) << "a new full threshold";
        }
    }
}

// Three separate conditions stand for a recording: the detector's state, the application's own
// recording and a meeting that is starting or stopping. Any one of them keeps spans from building
// up, while the time of the last hold goes on being updated.
TEST_F(MeetingMicrophoneFallbackTest, aRecordingOnlyRefreshesTheHoldsAndAFullThresholdFollowsIt) {
    struct Case {
        const char* name;
        FakeFallbackDetector::State state;
        bool appRecording;
        bool lifecycleActive;
    };
    const Case cases[] = {
        {"a meeting recording", FakeFallbackDetector::State::recording, false, false},
        {"a note recording", FakeFallbackDetector::State::monitoring, true, false},
        {"a meeting starting or stopping", FakeFallbackDetector::State::monitoring, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fallback.resetTracker(false);
        detector.meetingReports = 0;
        detector.state = c.state;
        detector.appRecording = c.appRecording;
        detector.lifecycleActive = c.lifecycleActive;
        for (double at = 0; at <= 30; at += 2)
            EXPECT_FALSE(sight(1000 + at, {kTeams}));
        EXPECT_TRUE(fallback.tracker().spans.isEmpty());
        EXPECT_EQ(fallback.tracker().lastHeldAt.value(kTeams), 1030);

        detector.state = FakeFallbackDetector::State::monitoring;
        detector.appRecording = false;
        detector.lifecycleActive = false;
        // The 30 s held during the recording do not count. A span starts here at 1032, has lasted
        // only 6 s at 1038 and reaches the threshold of 7 s at 1039.
        EXPECT_FALSE(sight(1032, {kTeams}));
        EXPECT_FALSE(sight(1038, {kTeams}));
        EXPECT_TRUE(sight(1039, {kTeams}));
    }
}

// The hold seen on each evaluation during the recording keeps the host from counting as released.
// Without that update the last hold would be 202 s old at 1202, well over a minute, and at
// interval 0 the host would be prompted for again.
TEST_F(MeetingMicrophoneFallbackTest, aHostPromptedBeforeARecordingIsNotPromptedForWhileItKeepsHolding) {
    settings.interval = 0;
    ASSERT_TRUE(sight(1000, {kTeams}));
    detector.state = FakeFallbackDetector::State::recording;
    for (double at = 1002; at <= 1200; at += 2)
        sight(at, {kTeams});
    detector.state = FakeFallbackDetector::State::monitoring;
    EXPECT_FALSE(sight(1202, {kTeams}));
    EXPECT_EQ(detector.meetingReports, 1);
}

TEST_F(MeetingMicrophoneFallbackTest, treatsEachKindOfEvidenceAsItSays) {
    settings.interval = 2;
    sight(1000, {kTeams});
    sight(1002, {kTeams});
    fallback.evaluateMicFallback(withEvidence(1004, MicProcessEvidence::unavailable()));
    // Unreadable evidence breaks the span but remembers the hold.
    EXPECT_TRUE(fallback.tracker().spans.isEmpty());
    // Still 1002, not 1004: an evaluation that could not read the processes neither confirms a
    // hold nor ends it.
    EXPECT_EQ(fallback.tracker().lastHeldAt.value(kTeams), 1002);

    // Starts a new span, so that the next check has something to lose.
    sight(1006, {kTeams});
    fallback.evaluateMicFallback(withEvidence(1008, MicProcessEvidence::deviceBusyNoInputProcess()));
    EXPECT_TRUE(fallback.tracker().spans.isEmpty()) << "nobody holds it";

    const MicFallbackDiagnostics before = fallback.diagnostics();
    LogCapture log;
    // Evidence that was not asked for tells nothing, so it changes neither the counters nor the
    // logged kind.
    EXPECT_FALSE(fallback.evaluateMicFallback(withEvidence(1010, MicProcessEvidence::notRequested())));
    EXPECT_EQ(fallback.diagnostics(), before);
    EXPECT_TRUE(log.lines().isEmpty());
    // In the order of the summary line: 5 runs, none gated, 4 enumerations, 1 busy device without
    // an input process, 1 unavailable, no prompts. The unavailable reading is the one run that
    // does not count as an enumeration.
    EXPECT_EQ(before, (MicFallbackDiagnostics{5, 0, 4, 1, 1, 0}));

    // Hosts not watched never count.
    sight(1012, {u"com.example.Recorder"_s});
    EXPECT_TRUE(fallback.tracker().spans.isEmpty());
}

// Six evaluations give four lines, because each kind is compared with the one before it. The
// repeat at 1006 is silent. The last reading is logged as available although it lists no host,
// since the kind matters and not the content.
TEST_F(MeetingMicrophoneFallbackTest, logsTheEvidenceKindOnlyWhenItChanges) {
    LogCapture log;
    sight(1000, {kTeams});
    sight(1002, {kTeams});
    fallback.evaluateMicFallback(withEvidence(1004, MicProcessEvidence::unavailable()));
    fallback.evaluateMicFallback(withEvidence(1006, MicProcessEvidence::unavailable()));
    fallback.evaluateMicFallback(withEvidence(1008, MicProcessEvidence::deviceBusyNoInputProcess()));
    fallback.evaluateMicFallback(withEvidence(1010, MicProcessEvidence::available({{}, false})));
    EXPECT_EQ(log.lines(), (QStringList{
                               u"[MeetingDetector] microphone fallback evidence: available"_s,
                               u"[MeetingDetector] microphone fallback evidence: unavailable"_s,
                               u"[MeetingDetector] microphone fallback evidence: device_busy_no_input_process"_s,
                               u"[MeetingDetector] microphone fallback evidence: available"_s,
                           }));
}

TEST_F(MeetingMicrophoneFallbackTest, staysOffUntilTheUserHasRecordedAMeetingAndLatchesIt) {
    // Must be cleared before the first query, because one positive answer is latched and cannot be
    // taken back afterwards.
    detector.recordedMeeting = false;
    MicFallbackRequest request;
    fallback.addMicFallbackRequest(request);
    EXPECT_EQ(request, MicFallbackRequest{});
    EXPECT_TRUE(fallback.micFallbackHosts().isEmpty());
    EXPECT_FALSE(sight(1000, {kTeams}));
    // An evaluation that is switched off this way is not counted as a run, nor as a gated one.
    EXPECT_EQ(fallback.diagnostics().runs, 0);
    EXPECT_EQ(fallback.summaryLine(), u"meeting_mic_fallback=off reason=never_recorded_meeting runs=0 gated=0 "
                                      "enumerations=0 device_busy_no_input=0 unavailable=0 prompts=0"_s);
    detector.libraryAvailable = false;
    // An unavailable library has its own status, so "could not look" is kept apart from "never
    // recorded".
    EXPECT_EQ(fallback.micFallbackStatus(), MicFallbackDiagnostics::Status::libraryUnavailable);

    detector.recordedMeeting = true;
    // Asking for the status is enough to latch the answer; no evaluation is needed in between.
    EXPECT_EQ(fallback.micFallbackStatus(), MicFallbackDiagnostics::Status::active);
    EXPECT_TRUE(fallback.recordedMeetingLatched());
    // With the answer turned back to false the hosts are still watched, which shows that the latch
    // and not the library decides from now on.
    detector.recordedMeeting = false;
    EXPECT_EQ(fallback.micFallbackHosts(), (QSet<QString>{kChrome, kFirefox, kBare, kTeams, kClassicTeams}));
}

// The Google Meet switch brings in the browsers and the Teams switch both Teams identifiers. The
// main switch overrides the two. An empty set of hosts is reported as switchesOff, whichever
// switch caused it.
TEST_F(MeetingMicrophoneFallbackTest, watchesTheHostsItsSwitchesName) {
    struct Case {
        const char* name;
        bool enabled;
        bool googleMeet;
        bool teams;
        QSet<QString> hosts;
        MicFallbackDiagnostics::Status status;
    };
    using Status = MicFallbackDiagnostics::Status;
    const Case cases[] = {
        {"both", true, true, true, {kChrome, kFirefox, kBare, kTeams, kClassicTeams}, Status::active},
        {"Google Meet", true, true, false, {kChrome, kFirefox, kBare}, Status::active},
        {"Teams", true, false, true, {kTeams, kClassicTeams}, Status::active},
        {"neither", true, false, false, {}, Status::switchesOff},
        {"recording off", false, true, true, {}, Status::switchesOff},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings.enabled = c.enabled;
        settings.googleMeet = c.googleMeet;
        settings.teams = c.teams;
        EXPECT_EQ(fallback.micFallbackHosts(), c.hosts);
        EXPECT_EQ(fallback.micFallbackStatus(), c.status);
    }
}

TEST_F(MeetingMicrophoneFallbackTest, switchedOffEmptiesTheWholeTracker) {
    settings.interval = 0;
    sight(1000, {kTeams});
    // Adds a browser that is still short of its 20 s, so the tracker holds a prompted host and an
    // unfinished span when the switches go off.
    sight(1002, {kTeams, kChrome});
    ASSERT_FALSE(fallback.tracker().prompted.isEmpty());
    settings.teams = false;
    settings.googleMeet = false;
    EXPECT_FALSE(sight(1004, {kTeams}));
    // A single evaluation with the switches off is enough to drop spans, prompts and hold times
    // together. Switched on again, the fallback starts from nothing.
    EXPECT_EQ(fallback.tracker(), MicProcessUsageTracker{});
    EXPECT_EQ(fallback.micFallbackStatus(), MicFallbackDiagnostics::Status::switchesOff);
}

// Built without the fixture, whose constructor would already have latched an answer. The course is
// from unknown to denied to granted, and the last step cannot be undone.
TEST(MeetingMicrophoneFallback, latchesThePreflightAndIsOffForGoodOnceTitlesAreReadable) {
    FakeClock clock;
    FakeFallbackSettings settings;
    settings.interval = 0;
    FakeFallbackDetector detector;
    MeetingMicrophoneFallback fallback(detector, settings, clock, testBrowsers());
    using Status = MicFallbackDiagnostics::Status;

    EXPECT_EQ(fallback.micFallbackStatus(), Status::preflightUnknown);
    EXPECT_FALSE(fallback.evaluateMicFallback(holding(1000, {kTeams})));
    EXPECT_EQ(fallback.diagnostics().runs, 0) << "nothing is evaluated before the preflight is known";

    MicFallbackSnapshot denied = holding(1001, {kTeams});
    denied.screenRecordingPreflight = false;
    // The answer is latched before the hosts are looked at, so the snapshot that brings it can
    // prompt in the same call.
    EXPECT_TRUE(fallback.evaluateMicFallback(denied)) << "the snapshot's own answer counts";
    EXPECT_EQ(fallback.micFallbackPreflight(), false);
    EXPECT_EQ(fallback.micFallbackPreflightReadAt(), clock.monotonicSeconds());
    EXPECT_EQ(fallback.micFallbackStatus(), Status::active);

    clock.advance(5.0);
    // A host that has not been prompted for yet: at interval 0 it would prompt at once, so the
    // missing prompt is due to the granted preflight.
    MicFallbackSnapshot granted = holding(1006, {kClassicTeams});
    granted.screenRecordingPreflight = true;
    EXPECT_FALSE(fallback.evaluateMicFallback(granted));
    // A later "denied" must not replace "granted", or the fallback would come back after titles
    // had been readable.
    fallback.latchPreflight(false, clock.monotonicSeconds());
    EXPECT_EQ(fallback.micFallbackPreflight(), true);
    EXPECT_EQ(fallback.micFallbackStatus(), Status::screenRecordingOK);
    MicFallbackRequest request;
    fallback.addMicFallbackRequest(request);
    EXPECT_EQ(request, MicFallbackRequest{});
}

// The request holds the preflight, the hosts and whether browser names are wanted. Until a
// preflight answer is known, only that is asked for; looking up microphone processes before would
// be wasted if titles turn out to be readable.
TEST(MeetingMicrophoneFallback, asksForThePreflightFirstThenForTheMicrophoneAndRefreshesThePreflight) {
    FakeClock clock;
    FakeFallbackSettings settings;
    FakeFallbackDetector detector;
    MeetingMicrophoneFallback fallback(detector, settings, clock, testBrowsers());
    const QSet<QString> all{kChrome, kFirefox, kBare, kTeams, kClassicTeams};

    MicFallbackRequest first;
    fallback.addMicFallbackRequest(first);
    EXPECT_EQ(first, (MicFallbackRequest{true, {}, false}));

    fallback.latchPreflight(false, clock.monotonicSeconds());
    // At 29 s the latched answer is still fresh; one more second makes it 30 s old, and the
    // preflight is asked for again alongside the hosts.
    clock.advance(29.0);
    MicFallbackRequest fresh;
    fallback.addMicFallbackRequest(fresh);
    EXPECT_EQ(fresh, (MicFallbackRequest{false, all, true}));

    clock.advance(1.0);
    MicFallbackRequest stale;
    fallback.addMicFallbackRequest(stale);
    EXPECT_EQ(stale, (MicFallbackRequest{true, all, true}));

    settings.googleMeet = false;
    MicFallbackRequest teamsOnly;
    fallback.addMicFallbackRequest(teamsOnly);
    // Without the browsers no browser names are needed. The preflight is still asked for because
    // no newer answer has been latched.
    EXPECT_EQ(teamsOnly, (MicFallbackRequest{true, {kTeams, kClassicTeams}, false}));
    // The fallback adds its wishes to a request that a poll may have filled already, so it may set
    // a field but must not clear one.
    MicFallbackRequest pollWithBrowsers{false, {}, true};
    fallback.addMicFallbackRequest(pollWithBrowsers);
    EXPECT_TRUE(pollWithBrowsers.browserNames) << "a poll's own browser names stay asked for";
}

// Follows two whole ticks, from request through capture to evaluation. The first one prompts. In
// the second the host still holds the microphone but has had its prompt, and a tick that does not
// prompt ends the other meeting that is active.
TEST_F(MeetingMicrophoneFallbackTest, aTickAppliesItsCaptureAndTheNextQuietTickEndsTheOtherMeeting) {
    settings.interval = 0;
    // Makes the preflight latched by the fixture older than 30 s, so the tick's request has to
    // include it.
    clock.advance(31.0);
    detector.nextSnapshot = holding(1031, {kTeams});
    runTask(fallback.runMicFallbackCheck());
    ASSERT_EQ(detector.requests.size(), 1);
    EXPECT_TRUE(detector.requests[0].screenRecordingPreflight);
    EXPECT_EQ(detector.state, FakeFallbackDetector::State::meetingActiveOther);
    EXPECT_EQ(detector.detectionsRecorded, std::vector<double>{clock.monotonicSeconds()});
    EXPECT_FALSE(fallback.checkInFlight());

    detector.nextSnapshot = holding(1033, {kTeams});
    runTask(fallback.runMicFallbackCheck());
    EXPECT_EQ(detector.state, FakeFallbackDetector::State::idle);
    EXPECT_EQ(detector.detectionsRecorded.size(), 1U);
}

// A new detector and a new fallback for each case, with no preflight latched. The first two cases
// would therefore have a preflight to ask for; only the missing timer or the running full
// monitoring stops them.
TEST_F(MeetingMicrophoneFallbackTest, aTickCapturesNothingWhenItHasNothingToAsk) {
    struct Case {
        const char* name;
        bool timer;
        bool monitoring;
        bool recordedMeeting;
    };
    const Case cases[] = {
        {"no timer", false, false, true},
        {"full monitoring runs", true, true, true},
        {"nothing to ask", true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeFallbackDetector idle;
        idle.timer = c.timer;
        idle.monitoring = c.monitoring;
        idle.recordedMeeting = c.recordedMeeting;
        // A snapshot is ready, so a tick that did capture would also find something to work on.
        idle.nextSnapshot = holding(1000, {kTeams});
        MeetingMicrophoneFallback quiet(idle, settings, clock, testBrowsers());
        runTask(quiet.runMicFallbackCheck());
        EXPECT_TRUE(idle.requests.isEmpty());
    }
}

// A tick compares the situation after its capture with the one before. An application launch, a
// lost timer or full monitoring that has started makes the result stale, and it is dropped before
// any evaluation.
TEST_F(MeetingMicrophoneFallbackTest, ticksNeverOverlapAndDropWhatWentStaleMeanwhile) {
    settings.interval = 0;
    struct Case {
        const char* name;
        std::function<void(FakeFallbackDetector&)> meanwhile;
        bool applied;
    };
    const Case cases[] = {
        {"nothing happened", [](FakeFallbackDetector&) {}, true},
        {"an application launched", [](FakeFallbackDetector& d) { ++d.generation; }, false},
        {"the timer went", [](FakeFallbackDetector& d) { d.timer = false; }, false},
        {"monitoring started", [](FakeFallbackDetector& d) { d.monitoring = true; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fallback.resetTracker(false);
        // Assigns new values to the same object, because the fallback holds a reference to it.
        // This also brings the counters and the list of requests back to empty.
        detector = {};
        detector.gate = std::make_shared<SnapshotGate>();
        // The fallback is shared by the cases, so its run count is compared with the value before
        // the tick.
        const int runsBefore = fallback.diagnostics().runs;
        // The lambda captures nothing and takes the fallback as a parameter. The closure is a
        // temporary that is gone while the coroutine is still suspended, so captures would dangle,
        // but parameters live in the coroutine frame.
        RunningTask<bool> first([](MeetingMicrophoneFallback& f) -> QCoro::Task<bool> {
            co_await f.runMicFallbackCheck();
            co_return true;
        }(fallback));
        // The task runs up to its first suspension when it is created, so the tick is already
        // waiting at the gate here.
        ASSERT_TRUE(fallback.checkInFlight());
        runTask(fallback.runMicFallbackCheck());
        EXPECT_EQ(detector.requests.size(), 1) << "the second tick waits for nothing";

        // The change has to come before the gate resolves; after that the tick would have finished
        // its comparison.
        c.meanwhile(detector);
        detector.gate->resolve(holding(1000, {kTeams}));
        ASSERT_TRUE(spinUntil([&] { return first.done(); }));
        // A dropped result must clear the flag as well, or no later tick could start.
        EXPECT_FALSE(fallback.checkInFlight());
        EXPECT_EQ(detector.meetingReports, c.applied ? 1 : 0);
        EXPECT_EQ(fallback.diagnostics().runs - runsBefore, c.applied ? 1 : 0);
    }
}

// Neither an empty capture nor one that throws may leave the in-flight flag set, since the flag
// turns later ticks away. The exception ends inside the tick and shows up only as a log line.
TEST_F(MeetingMicrophoneFallbackTest, aTickWhoseCaptureGaveNothingOrFailedEndsItsFlight) {
    detector.nextSnapshot.reset();
    runTask(fallback.runMicFallbackCheck());
    EXPECT_EQ(detector.requests.size(), 1);
    EXPECT_FALSE(fallback.checkInFlight());

    LogCapture log;
    detector.nextSnapshot = holding(1000, {kTeams});
    detector.failCapture = true;
    runTask(fallback.runMicFallbackCheck());
    EXPECT_EQ(detector.requests.size(), 2);
    EXPECT_FALSE(fallback.checkInFlight());
    EXPECT_TRUE(log.contains(u"[MeetingDetector] microphone fallback capture failed: queue gone"_s));
    // Two captures were made, but neither brought a snapshot, so nothing was evaluated.
    EXPECT_EQ(fallback.diagnostics().runs, 0);

    detector.failCapture = false;
    runTask(fallback.runMicFallbackCheck());
    EXPECT_EQ(fallback.diagnostics().runs, 1) << "the next tick tries again";
}

// The tick is suspended in its capture when the object it belongs to is destroyed. On resuming it
// has to notice this before it uses any member, and the task must still come to an end.
TEST(MeetingMicrophoneFallback, aCaptureThatEndsAfterTheFallbackIsGoneTouchesNothing) {
    FakeClock clock;
    FakeFallbackSettings settings;
    FakeFallbackDetector detector;
    detector.gate = std::make_shared<SnapshotGate>();
    // Held by pointer so that the test can destroy it in the middle of a tick; the detector and
    // the gate live on.
    auto fallback = std::make_unique<MeetingMicrophoneFallback>(detector, settings, clock, testBrowsers());
    fallback->latchPreflight(false, clock.monotonicSeconds());
    // At interval 0 Teams would prompt at the first sighting, so a result evaluated by mistake
    // would show in the detector.
    settings.interval = 0;
    RunningTask<bool> tick([](MeetingMicrophoneFallback& f) -> QCoro::Task<bool> {
        co_await f.runMicFallbackCheck();
        co_return true;
    }(*fallback));
    ASSERT_EQ(detector.requests.size(), 1);
    // Must come before resolve(), so that the coroutine resumes only after its owner is gone.
    fallback.reset();
    detector.gate->resolve(holding(1000, {kTeams}));
    ASSERT_TRUE(spinUntil([&] { return tick.done(); }));
    EXPECT_EQ(detector.meetingReports, 0);
    EXPECT_EQ(detector.state, FakeFallbackDetector::State::idle);
}

// Calls the report directly, past the evaluation, to show that it checks for a recording itself.
// Neither the detection nor the remembered bundle identifier may change, or a running recording
// would get another meeting's name.
TEST_F(MeetingMicrophoneFallbackTest, aDetectionDuringARecordingChangesNothing) {
    detector.state = FakeFallbackDetector::State::recording;
    fallback.reportMicFallbackDetection(u"Microsoft Teams"_s, kTeams);
    EXPECT_EQ(detector.detection, MeetingAppDetectionState{});
    EXPECT_EQ(fallback.micFallbackDetectedBundleID(), std::nullopt);
    EXPECT_EQ(detector.meetingReports, 0);
}

// With true, only the spans go and the prompted hosts stay, so restarting monitoring does not
// prompt a second time for the same call. With false, everything goes, and at interval 0 the same
// host prompts again on its next sighting.
TEST_F(MeetingMicrophoneFallbackTest, stoppingMonitoringKeepsTheHoldsOnlyWhenAsked) {
    settings.interval = 0;
    sight(1000, {kTeams});
    fallback.resetTracker(true);
    EXPECT_TRUE(fallback.tracker().spans.isEmpty());
    EXPECT_TRUE(fallback.tracker().prompted.contains(kTeams));
    EXPECT_FALSE(sight(1002, {kTeams})) << "still prompted";
    fallback.resetTracker(false);
    EXPECT_EQ(fallback.tracker(), MicProcessUsageTracker{});
    EXPECT_TRUE(sight(1004, {kTeams}));
}

} // namespace mic_fallback_test
