/*
 * Checks the warnings a running meeting capture gives about its two sides, the system audio and
 * the microphone. HealthRig drives a MeetingCaptureService over fakes: levels, stream stops and
 * route receipts go in through the fakes' callbacks, a fake clock moves the timers, and posted
 * events are delivered by hand. What comes out is the single published warning, the changes told
 * to the owner, the lost flags and the log. The first tests check the texts and the silence rule
 * as plain functions; the later ones check how silence, restarts and route changes compete for
 * that one warning.
 */
#include "meeting/capture/MeetingCaptureHealth.h"

#include "core/LinuxFileOps.h"
#include "fakes/meeting/GrantedCaptureSurroundings.h"
#include "fakes/core/FakeClock.h"
#include "fakes/meeting/FakeMicrophoneCapture.h"
#include "fakes/meeting/FakeSystemAudioCapture.h"
#include "meeting/ScreenRecordingPermissionCache.h"
#include "meeting/capture/MeetingCaptureService.h"
#include "meeting/capture/MeetingSystemStreamRestart.h"
#include "platform/screencapture/ScreenCaptureAccess.h"
#include "platform/systemaudio/SystemAudioSource.h"
#include "support/LogCapture.h"
#include "support/RunTask.h"
#include "support/TempDir.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;
using HealthWarning = MeetingCaptureHealthWarning;
using HealthWarnings = std::vector<std::optional<MeetingCaptureHealthWarning>>;
using RouteOutcome = MeetingMicrophoneRestartOutcome;
using RouteCategory = MeetingMicrophoneRouteCategory;

namespace {

// Takes every stop into one episode that ends after `episodeSeconds` on the
// fake clock, by recovering or by giving up.
class TimedStreamRestart final : public MeetingSystemStreamRestart {
public:
    explicit TimedStreamRestart(FakeClock& clock) : m_clock(clock) {}

    // Read when a stop arrives, so a test has to set it before the stream is stopped; recovers is
    // read only when the episode ends.
    double episodeSeconds = 1.0;
    bool recovers = true;
    // Counts episodes, not stops: a second stop during a running episode leaves it unchanged.
    int episodes = 0;

    // Goes back to idle without reporting an outcome, so an old episode can't end inside a new
    // capture.
    void reset() override {
        m_end.reset();
        m_restarting = false;
    }
    // Returns true on both paths, so no stop is passed back as unhandled. A stop during an episode
    // is absorbed without a new timer or a second onRestarting, and the episode keeps the error it
    // began with.
    bool handleStreamStop(std::exception_ptr error) override {
        if (m_restarting)
            return true;
        ++episodes;
        m_restarting = true;
        if (onRestarting)
            onRestarting();
        // The timer counts whole milliseconds, so an episode of 2.5 s becomes 2500.
        m_end = m_clock.singleShot(std::chrono::milliseconds(std::llround(episodeSeconds * 1000)), nullptr,
                                   [this, error] {
                                       // Cleared before the callbacks run, so a listener that asks
                                       // isRestarting() while handling the outcome already gets
                                       // false.
                                       m_restarting = false;
                                       // Reports one attempt and the planned length as the time
                                       // taken. Both callbacks are checked first, since the
                                       // service may have detached them by the time the episode
                                       // ends.
                                       if (recovers && onRecovered)
                                           onRecovered(1, episodeSeconds);
                                       if (!recovers && onGaveUp)
                                           onGaveUp(error, MeetingSystemStreamGiveUpReason::budget);
                                   });
        return true;
    }
    void noteSilencePadded(double) override {}
    void timelineRejected(const QString&) override {}
    bool isRestarting() const override { return m_restarting; }

private:
    FakeClock& m_clock;
    bool m_restarting = false;
    std::unique_ptr<TimerSource::Timer> m_end;
};

// The capture callbacks take effect through posted events. Sending them here delivers them without
// running an event loop, so the test decides exactly when they arrive.
void deliverHealthEvents() {
    QCoreApplication::sendPostedEvents();
}

std::exception_ptr streamConnectionLost() {
    return std::make_exception_ptr(SystemAudioStreamError(SystemAudioStreamError::connectionLost, u"lost"_s));
}

// Leaves restartedInPlace, the substitution flag and the new category unset, which is a case of
// its own in the route table below. Tests that need them fill them in.
MeetingMicrophoneRestartReceipt routeRecoveryReceipt(RouteOutcome outcome) {
    MeetingMicrophoneRestartReceipt receipt;
    receipt.reason = MeetingMicrophoneRestartReason::configurationChange;
    receipt.outcome = outcome;
    receipt.attempts = 1;
    receipt.elapsedSeconds = 0.4;
    return receipt;
}

// One capture manager over fakes, running on a fake clock from its start.
class HealthRig {
public:
    // Connected before start(), so no change is missed. told keeps each call in order, and an
    // empty entry in it means that the warning was withdrawn.
    HealthRig() {
        manager.onCaptureHealthWarningChanged = [this](std::optional<HealthWarning> warning) {
            told.push_back(warning);
        };
        manager.onCaptureInterrupted = [this](std::exception_ptr) { ++interruptions; };
    }

    void start(bool includeMicrophone = true, MeetingAudioHostKind host = MeetingAudioHostKind::app) {
        // The capture begins on the built-in microphone without a fallback. Route tests expect
        // this category whenever a receipt doesn't change it.
        microphone.startResult = {RouteCategory::automatic, RouteCategory::builtIn, false};
        // The microphone's path stays empty unless that side is recorded, so the destinations
        // always agree with includeMicrophone.
        MeetingTrackDestinations where{folder.file(u"session/system.m4a"_s), std::nullopt};
        if (includeMicrophone)
            where.microphoneAudioURL = folder.file(u"session/mic.wav"_s);
        runTask(manager.startCapture(u"us.zoom.xos"_s, includeMicrophone, host, where));
        // Taken from the monotonic clock, which the capture's offsets refer to; recoverRoute()
        // adds its offset to this value.
        epoch = clock.monotonicSeconds();
    }

    // `seconds` of capture in steps of `step`, each beginning with one level
    // reading per side.
    void speak(double seconds, float systemLevel, float microphoneLevel, double step = 1.0) {
        // The small tolerance keeps a rounding error in the summed steps from adding one step too
        // many.
        for (double done = 0; done < seconds - 1e-9; done += step) {
            // The levels are read at the beginning of a step and the clock moves afterwards. After
            // speak(1, ...) from the start the last sound therefore lies at 0 s, not at 1 s, and
            // the 45 s in the tests below count from there.
            system.onAudioLevel(systemLevel);
            microphone.onAudioLevel(microphoneLevel);
            // Delivered before the clock moves, so the levels count at the time they were read.
            // The second delivery below is for what the timers posted during the step.
            deliverHealthEvents();
            clock.advance(step);
            deliverHealthEvents();
        }
    }

    // The offset is in seconds since the start of capture and may be negative, which one test uses
    // for an event from before it.
    void recoverRoute(const MeetingMicrophoneRestartReceipt& receipt, double atOffset) {
        microphone.onRouteRecovery(receipt, epoch + atOffset);
        deliverHealthEvents();
    }

    TempDir folder;
    FakeClock clock;
    FakeSystemAudioCapture system;
    FakeMicrophoneCapture microphone;
    OneMeetingAppContent content;
    GrantedScreenCaptureAccess screenAccess;
    ScreenRecordingPermissionCache cache;
    TimedStreamRestart restart{clock};
    LinuxFileOps files;
    LogCapture log;
    // Holds references to the fakes above, so it has to be declared after them: they are then
    // built before it and destroyed after it.
    MeetingCaptureService manager{{system, microphone, content, screenAccess, cache, restart, files, clock, clock}};
    double epoch = 0;
    HealthWarnings told;
    int interruptions = 0;
};

// Stops right before the measured number, so it serves both to count these lines and, with the
// rest appended, to check one line in full.
constexpr QStringView kSystemSilentLogLine =
    u"[MeetingCapture] ⚠️ Meeting system audio looks silent — systemSilentFor=";
constexpr QStringView kMicrophoneSilentLogLine =
    u"[MeetingCapture] ⚠️ Meeting microphone looks silent — micSilentFor=";

} // namespace

TEST(MeetingCaptureHealth, eachWarningHasItsTextAndOnlyTheFixableOnesAHint) {
    // The optionals are dereferenced at once: these three hints have to exist. They are later
    // compared as values, which leaves their wording free apart from a few required words.
    const QString microphoneHint = *recoveryHelpTexts(HealthWarning::microphoneSilent, MeetingAudioHostKind::app);
    const QString appHint = *recoveryHelpTexts(HealthWarning::systemAudioSilent, MeetingAudioHostKind::app);
    const QString browserHint = *recoveryHelpTexts(HealthWarning::systemAudioSilent, MeetingAudioHostKind::browser);
    EXPECT_NE(appHint, browserHint);
    EXPECT_NE(microphoneHint, appHint);
    struct Case {
        HealthWarning warning;
        QString message;
        std::optional<QString> hint;
    };
    // An interrupted system stream shares its message with a silent one but has no hint, since the
    // user can't repair the stream. For the microphone both cases carry the same hint. The last
    // two warnings tell of a switch already made and need no action.
    const Case cases[] = {
        {HealthWarning::systemAudioSilent, u"Meeting system audio looks silent"_s, appHint},
        {HealthWarning::systemAudioInterrupted, u"Meeting system audio looks silent"_s, std::nullopt},
        {HealthWarning::microphoneSilent, u"Meeting microphone looks silent"_s, microphoneHint},
        {HealthWarning::microphoneInterrupted, u"Meeting microphone looks silent"_s, microphoneHint},
        {HealthWarning::microphoneSwitchedToBuiltIn,
         u"Your microphone stopped responding: recording goes on with the built-in microphone"_s, std::nullopt},
        {HealthWarning::selectedMicrophoneUnavailable,
         u"The selected microphone is unavailable: recording the system default microphone"_s, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.warning));
        EXPECT_EQ(message(c.warning), c.message);
        EXPECT_EQ(recoveryHelpTexts(c.warning, MeetingAudioHostKind::app), c.hint);
    }
    // The hints speak of this desktop's sound settings and output device.
    for (const QString& hint : {microphoneHint, appHint, browserHint}) {
        EXPECT_TRUE(hint.contains(u"sound settings"_s)) << hint.toStdString();
        EXPECT_FALSE(hint.contains(u'_')) << hint.toStdString();
    }
    EXPECT_TRUE(appHint.contains(u"output device"_s));
    EXPECT_TRUE(browserHint.contains(u"output device"_s));
}

TEST(MeetingCaptureHealth, aMeetingWithoutSystemAudioIsExplainedByWhyItFailed) {
    const auto app = MeetingAudioHostKind::app;
    const auto browser = MeetingAudioHostKind::browser;
    const MeetingSystemAudioWarningTexts denied =
        systemAudioWarningTexts(MeetingSystemAudioFailureKind::permissionDenied, app);
    const MeetingSystemAudioWarningTexts failed =
        systemAudioWarningTexts(MeetingSystemAudioFailureKind::captureFailed, app);
    EXPECT_EQ(denied.title, u"System audio needs permission: recording the microphone only"_s);
    EXPECT_EQ(failed.title, u"System audio unavailable: recording the microphone only"_s);
    EXPECT_TRUE(denied.detail.contains(u"sound settings"_s));
    // The permission text doesn't depend on whether the meeting runs in an app or a browser; the
    // text for a failed capture does.
    EXPECT_EQ(systemAudioWarningTexts(MeetingSystemAudioFailureKind::permissionDenied, browser), denied);
    // A failed capture or an unknown reason points at where the meeting plays.
    EXPECT_EQ(failed.detail, recoveryHelpTexts(HealthWarning::systemAudioSilent, app));
    EXPECT_EQ(systemAudioWarningTexts(std::nullopt, app), failed);
    const MeetingSystemAudioWarningTexts inBrowser = systemAudioWarningTexts(std::nullopt, browser);
    EXPECT_EQ(inBrowser.title, failed.title);
    EXPECT_EQ(inBrowser.detail, recoveryHelpTexts(HealthWarning::systemAudioSilent, browser));
}

TEST(MeetingCaptureHealth, levelsPrintAsTheShortestFloatText) {
    struct Case {
        float level;
        QString text;
    };
    // Whole numbers keep their ".0", and 0.1F prints as 0.1. Widened to double first, it would
    // print as 0.10000000149011612, so the shortest text has to be found for the float itself.
    const Case cases[] = {{0.0F, u"0.0"_s}, {1.0F, u"1.0"_s}, {0.1F, u"0.1"_s}, {0.25F, u"0.25"_s},
                          {1e-05F, u"1e-05"_s}, {0.0123F, u"0.0123"_s}};
    for (const Case& c : cases)
        EXPECT_EQ(levelText(c.level), c.text);
}

// Seconds on one wall clock; the check runs at now = 100.
TEST(MeetingCaptureHealth, findsOnlyASideThatFellSilentWhileTheOtherSpoke) {
    struct Case {
        const char* name;
        OneSidedSilenceReading reading;
        std::optional<OneSidedSilence> expected;
    };
    // Each side has two times: when it was last audible at all, and when it was last active, that
    // is, loud enough to count as speech. Silence is measured from the first, and the other side's
    // speech is judged by the second.
    const auto reading = [](std::optional<double> systemAudible, std::optional<double> systemActive,
                            std::optional<double> micAudible, std::optional<double> micActive) {
        OneSidedSilenceReading r;
        r.now = 100;
        r.includeMicrophone = true;
        r.lastSystemAudibleAt = systemAudible;
        r.lastSystemActiveAt = systemActive;
        r.lastMicrophoneAudibleAt = micAudible;
        r.lastMicrophoneActiveAt = micActive;
        return r;
    };
    // Works on its own copy, so a row can change one field without touching the reading that the
    // other rows use.
    const auto with = [](OneSidedSilenceReading r, auto change) {
        change(r);
        return r;
    };
    // The system was last heard 100 - 55 = 45 s ago and the microphone spoke 1 s ago. In the
    // reading below the system was active at 92, exactly 8 s ago. Both limits are thus met exactly
    // and have to be inclusive.
    const OneSidedSilenceReading systemSilent = reading(55, 55, 99, 99);
    const OneSidedSilenceReading micSilent = reading(99, 92, 55, 55);
    const OneSidedSilence systemFinding{HealthWarning::systemAudioSilent, 45};
    const OneSidedSilence micFinding{HealthWarning::microphoneSilent, 45};
    // The rows step just past each limit: 44.9 s of silence is too short and speech 8.1 s ago is
    // too old. A recovery at 60 restarts the count, leaving 100 - 60 = 40 s. A recovery at 20 is
    // older than the last sound at 55, so the count stays 45 s. A side that was never heard can't
    // have fallen silent.
    const Case cases[] = {
        {"system silent 45 s while you speak", systemSilent, systemFinding},
        {"system silent 44.9 s", reading(55.1, 55.1, 99, 99), std::nullopt},
        {"you last spoke 8.1 s ago", reading(55, 55, 99, 91.9), std::nullopt},
        {"you spoke 8 s ago", reading(55, 55, 99, 92), systemFinding},
        {"both silent after speaking", reading(10, 10, 10, 10), std::nullopt},
        {"system never heard", reading(std::nullopt, std::nullopt, 99, 99), std::nullopt},
        {"restart running", with(systemSilent, [](auto& r) { r.systemRestarting = true; }), std::nullopt},
        {"recovered 40 s ago", with(systemSilent, [](auto& r) { r.lastSystemStreamRecoveredAt = 60; }),
         std::nullopt},
        {"recovered before the last sound",
         with(systemSilent, [](auto& r) { r.lastSystemStreamRecoveredAt = 20; }), systemFinding},
        {"no system audio", with(systemSilent, [](auto& r) { r.systemAudioUnavailable = true; }), std::nullopt},
        {"you silent 45 s while they speak", micSilent, micFinding},
        {"microphone never heard", reading(99, 92, std::nullopt, std::nullopt), std::nullopt},
        {"they spoke 8.1 s ago", reading(99, 91.9, 55, 55), std::nullopt},
        {"microphone not recorded", with(micSilent, [](auto& r) { r.includeMicrophone = false; }), std::nullopt},
        {"microphone unavailable", with(micSilent, [](auto& r) { r.microphoneUnavailable = true; }),
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<OneSidedSilence> found = findOneSidedSilence(c.reading);
        ASSERT_EQ(found.has_value(), c.expected.has_value());
        if (found) {
            EXPECT_EQ(found->warning, c.expected->warning);
            // The times are differences of doubles, so they are compared with a tolerance.
            EXPECT_NEAR(found->silentSeconds, c.expected->silentSeconds, 1e-9);
        }
    }
}

// The other side falls silent while you speak: one warning, at the first
// check at or after 45 s, until they are heard again.
TEST(MeetingCaptureHealthTest, warnsOnceWhenTheOtherSideFallsSilentWhileYouSpeak) {
    HealthRig rig;
    rig.start();
    rig.speak(1, 0.3F, 0.1F);
    // The clock now stands at 44 s with the last system sound at 0 s. The next second reaches 45
    // s, which is just enough.
    rig.speak(43, 0.0F, 0.1F);
    EXPECT_FALSE(rig.manager.healthWarning());
    rig.speak(1, 0.0F, 0.1F);
    EXPECT_EQ(rig.manager.healthWarning(), HealthWarning::systemAudioSilent);
    // The peaks still show the 0.3 from the first second although the side has been silent since,
    // so the line tells that it did work once.
    EXPECT_TRUE(rig.log.contains(kSystemSilentLogLine.toString() + u"45.0s, systemPeak=0.3, micPeak=0.1"_s));
    // Another minute of the same silence passes many checks, yet adds neither a log line nor a
    // call to the owner.
    rig.speak(60, 0.0F, 0.1F);
    EXPECT_EQ(rig.log.countStartingWith(kSystemSilentLogLine.toString()), 1);
    EXPECT_EQ(rig.told, HealthWarnings{HealthWarning::systemAudioSilent});

    // One audible reading at 105 s withdraws the warning and lets it be raised again. The next 50
    // s run to 156 s, past the 45 s of new silence reached at 150 s.
    rig.speak(1, 0.2F, 0.1F);
    EXPECT_FALSE(rig.manager.healthWarning());
    rig.speak(50, 0.0F, 0.1F);
    EXPECT_EQ(rig.manager.healthWarning(), HealthWarning::systemAudioSilent);
    EXPECT_EQ(rig.log.countStartingWith(kSystemSilentLogLine.toString()), 2);
    EXPECT_EQ(rig.told, (HealthWarnings{HealthWarning::systemAudioSilent, std::nullopt,
                                        HealthWarning::systemAudioSilent}));
}

TEST(MeetingCaptureHealthTest, warnsOnlyOfASideThatWasHeardAndFellSilentWhileTheOtherSpoke) {
    struct Phase {
        double seconds;
        float system;
        float microphone;
    };
    struct Case {
        const char* name;
        bool includeMicrophone;
        std::vector<Phase> phases;
        std::optional<HealthWarning> expected;
    };
    // In the first row the microphone was last heard at 0 s, and 60 s of capture leave time for
    // the warning. A level of 0.01 is audible but is not speech, so it proves nothing about the
    // silent microphone. With no microphone track there is no second side to judge.
    const Case cases[] = {
        {"you fall silent while they speak", true, {{1, 0.3F, 0.3F}, {59, 0.3F, 0.0F}},
         HealthWarning::microphoneSilent},
        {"both fall silent", true, {{1, 0.3F, 0.3F}, {120, 0.0F, 0.0F}}, std::nullopt},
        {"your microphone is never heard", true, {{120, 0.3F, 0.0F}}, std::nullopt},
        {"the other side is never heard", true, {{120, 0.0F, 0.3F}}, std::nullopt},
        {"they are audible but never speak up", true, {{1, 0.3F, 0.3F}, {59, 0.01F, 0.0F}}, std::nullopt},
        {"no microphone track", false, {{1, 0.3F, 0.3F}, {59, 0.3F, 0.0F}}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HealthRig rig;
        rig.start(c.includeMicrophone);
        for (const Phase& phase : c.phases)
            rig.speak(phase.seconds, phase.system, phase.microphone);
        EXPECT_EQ(rig.manager.healthWarning(), c.expected);
        // The one warning expected in this table is the microphone's, so its log line appears once
        // in that row and nowhere else.
        EXPECT_EQ(rig.log.countStartingWith(kMicrophoneSilentLogLine.toString()), c.expected ? 1 : 0);
        EXPECT_EQ(rig.log.countStartingWith(kSystemSilentLogLine.toString()), 0);
    }
}

// A wall clock set forward by a minute makes the silence long at once; the
// check still waits for 10 s of capture.
TEST(MeetingCaptureHealthTest, theCheckWaitsForTenSecondsOfCapture) {
    HealthRig rig;
    rig.start();
    // Capture stands at 1 s. After the jump the system seems silent for over a minute, so the
    // length of the silence no longer holds the warning back.
    rig.speak(1, 0.3F, 0.3F);
    rig.clock.setNowSeconds(rig.clock.nowSeconds() + 60);
    // Reaches 9 s of capture: the check at 5 s has passed without judging the silence. The next
    // second brings the check at 10 s, which may.
    rig.speak(8, 0.0F, 0.3F);
    EXPECT_FALSE(rig.manager.healthWarning()) << "checked at 5 s of capture";
    rig.speak(1, 0.0F, 0.3F);
    EXPECT_EQ(rig.manager.healthWarning(), HealthWarning::systemAudioSilent);
}

TEST(MeetingCaptureHealthTest, aRecoveredStreamCountsItsSilenceFromTheRecovery) {
    HealthRig rig;
    rig.restart.episodeSeconds = 2.0;
    rig.start();
    rig.speak(1, 0.3F, 0.1F);
    // The clock reaches 30 s here; the stream then stops and its episode of 2 s ends at 32 s.
    rig.speak(29, 0.0F, 0.1F);
    rig.system.onStreamStopped(streamConnectionLost());
    // At 77 s the silence since the recovery is 45 s, but the last check ran at 75 s and saw only
    // 43 s. The next one, at 80 s, finds 48 s, the number in the log line. Counted from the last
    // sound at 0 s, the warning would have come much earlier.
    rig.speak(47, 0.0F, 0.1F);
    EXPECT_FALSE(rig.manager.healthWarning()) << "45 s after the recovery at 32 s is 77 s";
    rig.speak(3, 0.0F, 0.1F);
    EXPECT_EQ(rig.manager.healthWarning(), HealthWarning::systemAudioSilent);
    EXPECT_TRUE(rig.log.contains(kSystemSilentLogLine.toString() + u"48.0s, systemPeak=0.3, micPeak=0.1"_s));
}

// A restart within 3 s of awake time shows nothing; a longer one shows the
// banner from 3 s until it recovers, then the warning from before it.
TEST(MeetingCaptureHealthTest, aSlowRestartShowsTheBannerUntilItRecovers) {
    struct Case {
        double restartSeconds;
        HealthWarnings toldDuringRestart;
    };
    const Case cases[] = {
        {2.5, {}},
        {4.0, {HealthWarning::systemAudioInterrupted, HealthWarning::microphoneSilent}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.restartSeconds);
        HealthRig rig;
        rig.restart.episodeSeconds = c.restartSeconds;
        rig.start();
        // Puts a warning in place for the banner to cover. Setting it tells the owner as well, so
        // the list is cleared and holds only what the restart causes.
        rig.manager.setHealthWarning(HealthWarning::microphoneSilent);
        rig.told.clear();
        rig.system.onStreamStopped(streamConnectionLost());
        // Delivered before the clock moves, so the episode and the banner's delay both begin at
        // offset 0.
        deliverHealthEvents();
        ASSERT_EQ(rig.restart.episodes, 1);
        std::optional<double> bannerShownAt;
        std::optional<double> bannerGoneAt;
        // Looks every 0.5 s and notes the first time the banner is there and the first time it is
        // gone. Multiples of 0.5 are exact in binary, so the times can be compared for equality.
        for (double at = 0.5; at <= 6.0; at += 0.5) {
            // Neither side is ever heard in this test, so no silence warning can mix with the
            // banner.
            rig.speak(0.5, 0.0F, 0.0F, 0.5);
            const bool shown = rig.manager.healthWarning() == HealthWarning::systemAudioInterrupted;
            if (shown && !bannerShownAt)
                bannerShownAt = at;
            if (!shown && bannerShownAt && !bannerGoneAt)
                bannerGoneAt = at;
        }
        EXPECT_EQ(rig.told, c.toldDuringRestart);
        EXPECT_EQ(rig.manager.healthWarning(), HealthWarning::microphoneSilent);
        if (c.restartSeconds > 3.0) {
            EXPECT_EQ(bannerShownAt, 3.0);
            EXPECT_EQ(bannerGoneAt, c.restartSeconds);
        } else {
            EXPECT_FALSE(bannerShownAt);
        }
        // A restart that recovers, however slow, doesn't count as an interruption of the capture.
        EXPECT_EQ(rig.interruptions, 0);
    }
}

TEST(MeetingCaptureHealthTest, aRestartThatGivesUpKeepsTheBannerAndEndsTheSystemTrackOnce) {
    HealthRig rig;
    rig.restart.episodeSeconds = 5.0;
    rig.restart.recovers = false;
    rig.start();
    rig.system.onStreamStopped(streamConnectionLost());
    deliverHealthEvents();
    // Covers the banner at 3 s and the giving up at 5 s, then 5 s more. The banner isn't announced
    // again when the restarter gives up, and the owner hears of the interruption once.
    rig.speak(10, 0.0F, 0.0F, 0.5);
    EXPECT_EQ(rig.manager.healthWarning(), HealthWarning::systemAudioInterrupted);
    EXPECT_EQ(rig.told, HealthWarnings{HealthWarning::systemAudioInterrupted});
    EXPECT_EQ(rig.interruptions, 1);
    ASSERT_TRUE(rig.manager.systemFailureReceipt());
    EXPECT_EQ(rig.manager.systemFailureReceipt()->stage, MeetingSystemAudioFailureReceipt::Stage::streamStopped);
    // The code comes from the error of the original stop, which the restarter kept through the
    // episode and handed back when it gave up.
    EXPECT_EQ(rig.manager.systemFailureReceipt()->errorCode, SystemAudioStreamError::connectionLost);
}

TEST(MeetingCaptureHealthTest, aStopDuringTheBannerDelayShowsNothingAndDetachesTheRestarter) {
    HealthRig rig;
    rig.restart.episodeSeconds = 10.0;
    rig.start();
    rig.system.onStreamStopped(streamConnectionLost());
    deliverHealthEvents();
    rig.speak(1, 0.0F, 0.0F);
    // One second in, neither the banner's delay of 3 s nor the episode of 10 s has run out, so
    // both are pending when the capture stops.
    runTask(rig.manager.stopCapture());
    // The restarter outlives the capture. A callback still connected would let its late outcome
    // reach a capture that has ended.
    EXPECT_FALSE(rig.restart.onRestarting);
    EXPECT_FALSE(rig.restart.onRecovered);
    EXPECT_FALSE(rig.restart.onGaveUp);
    // Goes past the end of both waits, so anything still pending would show itself now.
    rig.clock.advance(20.0);
    deliverHealthEvents();
    EXPECT_FALSE(rig.manager.healthWarning());
    EXPECT_TRUE(rig.told.empty());
}

TEST(MeetingCaptureHealthTest, routeRecoveriesSetOrClearTheMicrophoneWarnings) {
    using O = RouteOutcome;
    using C = RouteCategory;
    using W = HealthWarning;
    constexpr std::nullopt_t none = std::nullopt;
    // Unset and false are separate values here: an unset restartedInPlace is handled like a
    // restart that was not in place.
    const auto receipt = [](O outcome, std::optional<bool> inPlace, std::optional<bool> substituted,
                            std::optional<C> newCategory) {
        MeetingMicrophoneRestartReceipt r = routeRecoveryReceipt(outcome);
        r.restartedInPlace = inPlace;
        r.substitutedForSelectedDevice = substituted;
        r.newCategory = newCategory;
        return r;
    };
    struct Case {
        const char* name;
        std::optional<W> before;
        MeetingMicrophoneRestartReceipt receipt;
        std::optional<W> after;
        C category;
        bool fallback;
    };
    // A restart in place changes nothing, even with a substitute and a new category in the
    // receipt. Any other restart clears the route warnings but leaves a silence warning, which has
    // a different cause. Falling back always switches the warning and sets the fallback flag, and
    // the category stays built-in unless the receipt names one. Failure and an exhausted budget
    // end alike, while a recovery abandoned by the stop leaves everything as it was.
    const Case cases[] = {
        {"restarted in place", W::microphoneInterrupted, receipt(O::restarted, true, true, C::usb),
         W::microphoneInterrupted, C::builtIn, false},
        {"restarted on a substitute", none, receipt(O::restarted, false, true, C::usb),
         W::selectedMicrophoneUnavailable, C::usb, true},
        {"restarted clears an interruption", W::microphoneInterrupted, receipt(O::restarted, none, none, C::usb), none,
         C::usb, false},
        {"restarted clears the built-in switch", W::microphoneSwitchedToBuiltIn,
         receipt(O::restarted, false, false, none), none, C::builtIn, false},
        {"restarted clears a substitute", W::selectedMicrophoneUnavailable,
         receipt(O::restarted, false, false, C::bluetooth), none, C::bluetooth, false},
        {"restarted keeps a silence warning", W::microphoneSilent, receipt(O::restarted, false, false, none),
         W::microphoneSilent, C::builtIn, false},
        {"fell back without a category", none, receipt(O::fellBackToBuiltIn, none, none, none),
         W::microphoneSwitchedToBuiltIn, C::builtIn, true},
        {"fell back to a named category", W::systemAudioSilent, receipt(O::fellBackToBuiltIn, none, none, C::usb),
         W::microphoneSwitchedToBuiltIn, C::usb, true},
        {"failed", W::microphoneSwitchedToBuiltIn, receipt(O::failed, none, none, none), W::microphoneInterrupted,
         C::builtIn, false},
        {"budget exhausted", none, receipt(O::budgetExhausted, none, none, none), W::microphoneInterrupted,
         C::builtIn, false},
        {"abandoned by the stop", W::microphoneInterrupted, receipt(O::abandonedByStop, none, none, C::usb),
         W::microphoneInterrupted, C::builtIn, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HealthRig rig;
        rig.start();
        rig.manager.setHealthWarning(c.before);
        // Setting the warning above has told the owner already; that call must not be counted as
        // an effect of the receipt.
        rig.told.clear();
        rig.recoverRoute(c.receipt, 12.34);
        EXPECT_EQ(rig.manager.healthWarning(), c.after);
        // The owner hears of a change only.
        EXPECT_EQ(rig.told, c.after == c.before ? HealthWarnings{} : HealthWarnings{c.after});
        EXPECT_EQ(rig.manager.microphoneEffectiveRouteCategory(), c.category);
        EXPECT_EQ(rig.manager.microphoneRouteFallback(), c.fallback);
        ASSERT_EQ(rig.manager.microphoneRestartReceipts().size(), 1U);
        // The receipt keeps the full offset of 12.34 s; only the log line rounds it to 12.3.
        EXPECT_NEAR(*rig.manager.microphoneRestartReceipts()[0].offsetSeconds, 12.34, 1e-9);
        EXPECT_TRUE(rig.log.contains(u"[MeetingCapture] Microphone route recovery outcome="_s +
                                     rawText(c.receipt.outcome) + u" reason=configuration_change offset=12.3s"_s));
    }
}

// One warning is published at a time, but a side lost on the way counts as
// lost until its stream is back, whichever warning is shown: a failed
// microphone under the system stream's banner, and the banner's side under
// the microphone's warning. A lost side's meter drops to silence at once.
TEST(MeetingCaptureHealthTest, eachSideLostOnTheWayStaysLostUntilItsStreamIsBack) {
    HealthRig rig;
    rig.restart.episodeSeconds = 5.0;
    rig.start();
    // Gives both meters a level above zero first, as a later drop to zero would otherwise prove
    // nothing.
    rig.speak(2, 0.05F, 0.05F);
    ASSERT_GT(rig.manager.microphoneLevel(), 0.0F);
    ASSERT_GT(rig.manager.systemAudioLevel(), 0.0F);

    // The flag and the meter follow the receipt at once, without waiting for another level
    // reading, which a dead microphone would never send.
    rig.recoverRoute(routeRecoveryReceipt(RouteOutcome::failed), 2);
    EXPECT_TRUE(rig.manager.microphoneLost());
    EXPECT_FALSE(rig.manager.systemAudioLost());
    EXPECT_FLOAT_EQ(rig.manager.microphoneLevel(), 0);

    // The system stream dies: its meter drops at once, the side is lost
    // once the banner shows, and the banner takes the one warning.
    rig.system.onStreamStopped(streamConnectionLost());
    deliverHealthEvents();
    EXPECT_FLOAT_EQ(rig.manager.systemAudioLevel(), 0);
    // Not lost yet: a short restart should pass unnoticed, so the flag waits for the same 3 s as
    // the banner although the meter is already at zero.
    EXPECT_FALSE(rig.manager.systemAudioLost());
    rig.clock.advance(3.0);
    deliverHealthEvents();
    EXPECT_EQ(rig.manager.healthWarning(), HealthWarning::systemAudioInterrupted);
    EXPECT_TRUE(rig.manager.systemAudioLost());
    // The banner has pushed the microphone's warning aside, so the flag can't be derived from the
    // published warning and has to be kept for each side.
    EXPECT_TRUE(rig.manager.microphoneLost());

    // Back after 5 s: the microphone's warning returns, and it is still lost.
    rig.clock.advance(2.0);
    deliverHealthEvents();
    EXPECT_FALSE(rig.manager.systemAudioLost());
    EXPECT_EQ(rig.manager.healthWarning(), HealthWarning::microphoneInterrupted);
    EXPECT_TRUE(rig.manager.microphoneLost());

    // The microphone back on its route; then a stop leaves nothing lost.
    MeetingMicrophoneRestartReceipt restarted = routeRecoveryReceipt(RouteOutcome::restarted);
    // Has to be false: a restart in place leaves the warning standing, as the route table shows.
    restarted.restartedInPlace = false;
    rig.recoverRoute(restarted, 9);
    EXPECT_FALSE(rig.manager.microphoneLost());
    EXPECT_EQ(rig.manager.healthWarning(), std::nullopt);
    // An exhausted budget makes the side lost just as a failure does. It gives the stop below
    // something to clear.
    rig.recoverRoute(routeRecoveryReceipt(RouteOutcome::budgetExhausted), 10);
    EXPECT_TRUE(rig.manager.microphoneLost());
    runTask(rig.manager.stopCapture());
    EXPECT_FALSE(rig.manager.microphoneLost());
    EXPECT_FALSE(rig.manager.systemAudioLost());
}

TEST(MeetingCaptureHealthTest, keepsFiftyRouteReceiptsAndStillFollowsTheFiftyFirst) {
    HealthRig rig;
    rig.start();
    MeetingMicrophoneRestartReceipt inPlace = routeRecoveryReceipt(RouteOutcome::restarted);
    inPlace.restartedInPlace = true;
    // Offsets 0 to 49 fill the list, so the last stored receipt is the one at 49 s. Restarts in
    // place leave the warning alone, and the one found at the end can only come from the receipt
    // that follows.
    for (int i = 0; i < 50; ++i)
        rig.recoverRoute(inPlace, i);
    // The 51st is not stored and doesn't push out an older one, yet it still sets the warning and
    // writes its log line. The limit applies to the record alone.
    rig.recoverRoute(routeRecoveryReceipt(RouteOutcome::failed), 60);
    EXPECT_EQ(rig.manager.microphoneRestartReceipts().size(), 50U);
    EXPECT_EQ(rig.manager.microphoneRestartReceipts().back().offsetSeconds, 49.0);
    EXPECT_EQ(rig.manager.microphoneRestartReceipts().back().outcome, RouteOutcome::restarted);
    EXPECT_EQ(rig.manager.healthWarning(), HealthWarning::microphoneInterrupted);
    EXPECT_TRUE(
        rig.log.contains(u"[MeetingCapture] Microphone route recovery outcome=failed reason=configuration_change "
                         u"offset=60.0s"_s));
    // An event stamped before the capture's epoch is placed at its start.
    HealthRig early;
    early.start();
    early.recoverRoute(inPlace, -3);
    EXPECT_EQ(early.manager.microphoneRestartReceipts().at(0).offsetSeconds, 0.0);
}

// A route that settles while the system banner shows must not bring its old
// warning back when the stream recovers.
TEST(MeetingCaptureHealthTest, aSettledRouteIsNotRestoredWhenTheBannerGoes) {
    HealthRig rig;
    rig.restart.episodeSeconds = 5.0;
    rig.start();
    rig.recoverRoute(routeRecoveryReceipt(RouteOutcome::failed), 1);
    rig.system.onStreamStopped(streamConnectionLost());
    deliverHealthEvents();
    // Three seconds after the stop the banner shows and covers the microphone's warning, which is
    // kept to be put back later.
    rig.speak(3, 0.0F, 0.0F, 0.5);
    ASSERT_EQ(rig.manager.healthWarning(), HealthWarning::systemAudioInterrupted);
    MeetingMicrophoneRestartReceipt restarted = routeRecoveryReceipt(RouteOutcome::restarted);
    restarted.restartedInPlace = false;
    // The banner stays, because the system stream is still down, but the kept warning has to be
    // dropped now. Otherwise the recovery 2 s later would restore a warning about a microphone
    // that works again.
    rig.recoverRoute(restarted, 4);
    EXPECT_EQ(rig.manager.healthWarning(), HealthWarning::systemAudioInterrupted);
    rig.speak(3, 0.0F, 0.0F, 0.5);
    EXPECT_FALSE(rig.manager.healthWarning());
    // The last change goes straight from the banner to nothing, with no microphone warning in
    // between.
    EXPECT_EQ(rig.told, (HealthWarnings{HealthWarning::microphoneInterrupted, HealthWarning::systemAudioInterrupted,
                                        std::nullopt}));
}

// The silence warning of a side is raised once until that side is heard
// again, also when another warning replaced it meanwhile.
TEST(MeetingCaptureHealthTest, aSideHeardAgainCanBeReportedSilentAgainAfterAnotherWarningReplacedIt) {
    HealthRig rig;
    rig.start();
    rig.speak(1, 0.3F, 0.1F);
    // The clock stands at 45 s and the system was last heard at 0 s, so its warning has just been
    // raised.
    rig.speak(44, 0.0F, 0.1F);
    ASSERT_EQ(rig.manager.healthWarning(), HealthWarning::systemAudioSilent);
    rig.recoverRoute(routeRecoveryReceipt(RouteOutcome::failed), 45);
    ASSERT_EQ(rig.manager.healthWarning(), HealthWarning::microphoneInterrupted);
    // The system is heard at 45 s while the microphone's warning is showing. The system's own
    // warning is not there to be withdrawn, but hearing the side must still allow it to be raised
    // again.
    rig.speak(1, 0.3F, 0.1F);
    MeetingMicrophoneRestartReceipt restarted = routeRecoveryReceipt(RouteOutcome::restarted);
    restarted.restartedInPlace = false;
    rig.recoverRoute(restarted, 46);
    ASSERT_FALSE(rig.manager.healthWarning());
    // Runs from 46 s to 96 s. The new silence counts from 45 s and reaches its 45 s at the check
    // at 90 s, which writes the second log line.
    rig.speak(50, 0.0F, 0.1F);
    EXPECT_EQ(rig.manager.healthWarning(), HealthWarning::systemAudioSilent);
    EXPECT_EQ(rig.log.countStartingWith(kSystemSilentLogLine.toString()), 2);
}

TEST(MeetingCaptureHealthTest, theWindowsTextsFollowThePublishedHost) {
    HealthRig rig;
    // The host kind is given once, at the start. The manager's own text functions take no host and
    // have to match the free functions called with the browser.
    rig.start(true, MeetingAudioHostKind::browser);
    EXPECT_EQ(rig.manager.recoveryHelpTexts(HealthWarning::systemAudioSilent),
              recoveryHelpTexts(HealthWarning::systemAudioSilent, MeetingAudioHostKind::browser));
    // No system failure has been recorded in this capture, so the texts are those for an unknown
    // reason.
    EXPECT_EQ(rig.manager.systemAudioWarningTexts(),
              systemAudioWarningTexts(std::nullopt, MeetingAudioHostKind::browser));
    runTask(rig.manager.stopCapture());
    // Stopping has to cancel the repeating silence check too; a timer left behind would go on
    // firing after the capture has ended.
    EXPECT_EQ(rig.clock.pendingTimerCount(), 0);
}
