/*
 * Drives the idle-sleep hold against a fake inhibitor and a fake clock, and checks three things
 * after each step: whether the system hold is taken, how often it was acquired, and which lines
 * reached the log. Activity is keyed by a source together with an owner's address. The first
 * active key takes the one system hold and the last to clear gives it up, unless the four-hour cap
 * ends it sooner. Time moves only through the fixture, so every duration below is exact.
 */
#include "audio/power/InhibitorIdleSystemSleepHold.h"

#include "PowerTestSupport.h"
#include "fakes/core/FakeClock.h"
#include "fakes/platform/FakeSleepInhibitor.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using Source = IdleSystemSleepHold::Source;

namespace {

struct IdleSleep : ::testing::Test {
    FakeClock clock;
    FakeSleepInhibitor inhibitor;
    LogCapture log;
    // Declared after the clock, inhibitor and log, so it is built after them and destroyed before
    // them.
    InhibitorIdleSystemSleepHold hold{inhibitor, {clock, clock}};
    // Only the addresses of these three are passed, as owners; their values are not read.
    int first = 0;
    int second = 0;
    int third = 0;

    // The cap check may go on in a posted step after its timer fires, so the event loop has to run
    // before a test looks at the result.
    void advance(double seconds) {
        clock.advance(seconds);
        runPostedSteps();
    }
};

} // namespace

TEST_F(IdleSleep, logsTheFirstTakeAndItsReleaseWithTheSecondsHeld) {
    hold.setActive(true, Source::transcriptionGate, &first);
    EXPECT_EQ(inhibitor.activeHolds(), 1);
    EXPECT_EQ(inhibitor.reasons(), QStringList{u"Murmurscribe is transcribing"_s});
    // The log drops the fraction: 75.6 s is reported as 75, where rounding would give 76.
    advance(75.6);
    hold.setActive(false, Source::transcriptionGate, &first);
    EXPECT_EQ(inhibitor.activeHolds(), 0);
    EXPECT_EQ(log.lines(), (QStringList{u"[IdleSleep] holding idle system sleep off (first: transcription)"_s,
                                        u"[IdleSleep] released (last: transcription, held_s=75)"_s}));
}

// A brief hold soon after the last one stays quiet; one held longer than a
// minute still reports its release.
TEST_F(IdleSleep, keepsBriefHoldsSoonAfterAnotherOutOfTheLog) {
    hold.setActive(true, Source::transcriptionGate, &first);
    advance(5);
    hold.setActive(false, Source::transcriptionGate, &first);
    log.clear();

    advance(30);
    hold.setActive(true, Source::imports, &first);
    // Exactly 60 s still counts as brief; the 61 s below is the first length that reports. That
    // release is logged although its take was not, so a release line can stand alone.
    advance(60);
    hold.setActive(false, Source::imports, &first);
    EXPECT_EQ(log.lines(), QStringList{});
    EXPECT_EQ(inhibitor.acquisitions(), 2);

    advance(30);
    hold.setActive(true, Source::imports, &first);
    advance(61);
    hold.setActive(false, Source::imports, &first);
    EXPECT_EQ(log.lines(), QStringList{u"[IdleSleep] released (last: import, held_s=61)"_s});
    EXPECT_EQ(inhibitor.activeHolds(), 0);
}

// Sources and owners hold independently; the system sees one hold.
TEST_F(IdleSleep, takesOneHoldForManySourcesAndReleasesItWithTheLast) {
    hold.setActive(true, Source::imports, &first);
    hold.setActive(true, Source::imports, &second);
    hold.setActive(true, Source::transcriptionGate, &first);
    advance(100);
    // The same owner under two sources makes two keys, so clearing both of them still leaves the
    // second owner's import.
    hold.setActive(false, Source::imports, &first);
    hold.setActive(false, Source::transcriptionGate, &first);
    EXPECT_TRUE(hold.isHeld());
    hold.setActive(false, Source::imports, &second);
    EXPECT_FALSE(hold.isHeld());
    EXPECT_EQ(inhibitor.acquisitions(), 1);
    EXPECT_EQ(log.lines(), (QStringList{u"[IdleSleep] holding idle system sleep off (first: import)"_s,
                                        u"[IdleSleep] released (last: import, held_s=100)"_s}));
}

TEST_F(IdleSleep, ignoresRepeatedAndUnknownKeys) {
    hold.setActive(false, Source::meetingStop, &first);
    EXPECT_FALSE(hold.isHeld());
    hold.setActive(true, Source::meetingStop, &first);
    // Keys form a set, not a count: after two takes the single release at the end is enough.
    hold.setActive(true, Source::meetingStop, &first);
    hold.setActive(false, Source::speakerDetection, &first);
    hold.setActive(false, Source::meetingStop, &second);
    EXPECT_TRUE(hold.isHeld());
    hold.setActive(false, Source::meetingStop, &first);
    EXPECT_FALSE(hold.isHeld());
    EXPECT_EQ(inhibitor.acquisitions(), 1);
    EXPECT_EQ(log.countStartingWith(u"[IdleSleep] holding"_s), 1);
}

// Four hours of awake time at most, a suspend not counted; then nothing is
// taken until every source has cleared.
TEST_F(IdleSleep, letsGoAfterFourAwakeHoursUntilEverySourceClears) {
    hold.setActive(true, Source::transcriptionGate, &first);
    hold.setActive(true, Source::imports, &first);
    hold.setActive(true, Source::imports, &second);
    advance(7'200);
    // Moves the wall time by 28,800 s without running the timers, as a suspend does. Awake time
    // goes on from 7,200 to 14,399 s, one second short of the cap, and the log later says 14400,
    // not 43200.
    clock.setNowSeconds(clock.nowSeconds() + 8 * 3'600);
    advance(7'199);
    EXPECT_TRUE(hold.isHeld());
    log.clear();
    advance(1);
    EXPECT_FALSE(hold.isHeld());
    EXPECT_EQ(hold.capCount(), 1);
    EXPECT_EQ(log.lines(), QStringList{u"[IdleSleep] cap sources=import,import,transcription held_s=14400 — "
                                       "released; not re-taken until every source clears"_s});

    log.clear();
    // A source that starts after the cap gets no hold and logs nothing.
    hold.setActive(true, Source::speakerDetection, &third);
    EXPECT_FALSE(hold.isHeld());
    hold.setActive(false, Source::transcriptionGate, &first);
    hold.setActive(false, Source::imports, &first);
    hold.setActive(false, Source::imports, &second);
    hold.setActive(false, Source::speakerDetection, &third);
    EXPECT_EQ(log.lines(), QStringList{u"[IdleSleep] cap re-armed (all sources cleared)"_s});

    hold.setActive(true, Source::meetingStop, &first);
    EXPECT_TRUE(hold.isHeld());
    EXPECT_EQ(inhibitor.acquisitions(), 2);
    EXPECT_EQ(inhibitor.activeHolds(), 1);
}

// A release cancels the cap check and a new take starts its own four hours.
TEST_F(IdleSleep, startsTheCapAfreshWithEveryTake) {
    hold.setActive(true, Source::transcriptionGate, &first);
    advance(10'000);
    hold.setActive(false, Source::transcriptionGate, &first);
    hold.setActive(true, Source::transcriptionGate, &first);
    // Had the first take's check survived, it would fire 4,400 s into this step. The second take
    // reaches 14,400 s only with the 4,400 s added below.
    advance(10'000);
    EXPECT_TRUE(hold.isHeld());
    EXPECT_EQ(hold.capCount(), 0);
    advance(4'400);
    EXPECT_FALSE(hold.isHeld());
    EXPECT_EQ(hold.capCount(), 1);
}

TEST(IdleSystemSleepHoldSource, convertsOnlyItsExactRawTexts) {
    const std::pair<Source, QString> known[] = {{Source::transcriptionGate, u"transcription"_s},
                                                {Source::imports, u"import"_s},
                                                {Source::meetingStop, u"meeting-stop"_s},
                                                {Source::speakerDetection, u"speaker-detection"_s}};
    for (const auto& [source, raw] : known) {
        EXPECT_EQ(idleSleepSourceRawText(source), raw);
        EXPECT_EQ(idleSleepSourceFromRaw(raw), source);
    }
    // The enumerator's own name is no raw text, and case counts.
    EXPECT_EQ(idleSleepSourceFromRaw(u"imports"), std::nullopt);
    EXPECT_EQ(idleSleepSourceFromRaw(u"Import"), std::nullopt);
    EXPECT_EQ(idleSleepSourceFromRaw(u""), std::nullopt);
}
