/*
 * Drives the live preview controller through scripted rounds and checks what it reports, counts,
 * logs and shows. Audio enters through the controller's tap as 16 kHz samples on the microphone or
 * the system track; a round reads it, seals finished stretches or asks a scripted engine for
 * provisional text, and the outcome is checked in events, stats, the board, the feed and the tail.
 * Recording, panel, heat and power are fixture flags behind callbacks, so a test can change them
 * between rounds. A test scripts the engine first, then makes and starts the controller, feeds
 * audio and runs a round. Time is a fake clock that the tests advance by hand, so a timeout can be
 * met almost to the millisecond.
 */
#include "voicetyping/MeetingLivePreviewController.h"
#include "voicetyping/MeetingLivePreviewBoard.h"

#include "FakeTimeDriver.h"
#include "fakes/core/FakeClock.h"
#include "fakes/voicetyping/ScriptedMeetingLivePreviewEngine.h"
#include "support/PrintTo.h"

#include <QCoro/QCoroTask>
#include <QStringList>

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <initializer_list>
#include <memory>
#include <numbers>
#include <optional>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace live_preview_controller_test {

using Controller = MeetingLivePreviewController;
using PreviewEvent = MeetingLivePreviewController::Event;
using Outcome = MeetingPreviewCallOutcome;
constexpr MeetingAudioStream kMic = MeetingAudioStream::microphone;
constexpr MeetingAudioStream kSystem = MeetingAudioStream::system;

// A speech-like steady tone at about -13.5 dB: 250 Hz, five whole periods
// per 20 ms frame, so that every frame has the same level.
std::vector<float> tone(double seconds) {
    // Rounded rather than truncated: a product such as 2.7 * 16000 may land a hair beside the
    // whole number, and one lost sample would shift boundaries that the tests state exactly, like
    // 52,800 or 232,000 samples.
    std::vector<float> samples(static_cast<size_t>(std::llround(seconds * 16000)));
    // Taking i modulo 64 repeats the same 64 values exactly, so a 20 s tone does not drift in
    // level through ever larger sine arguments.
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.3f * float(std::sin(2.0 * std::numbers::pi * double(i % 64) / 64.0));
    return samples;
}

// Exact zeros, with no noise in them. Audio that is quiet but not silent is made by scaling a tone
// down, as the noise floor test does.
std::vector<float> silence(double seconds) {
    return std::vector<float>(static_cast<size_t>(std::llround(seconds * 16000)), 0.0f);
}

// Speech and its pause joined in one buffer reach the controller in the same round, so the speech
// is sealed straight away. Fed in two rounds, the speech first draws a provisional call and leaves
// grey text behind, which is a different case in the tests below.
std::vector<float> joined(std::initializer_list<std::vector<float>> pieces) {
    std::vector<float> all;
    for (const std::vector<float>& piece : pieces)
        all.insert(all.end(), piece.begin(), piece.end());
    return all;
}

// Turns a task without a result into one with a value. The parameter is taken by value and so
// lives in the coroutine frame: the tick stays alive for as long as the wrapper does, even when a
// call is still pending.
QCoro::Task<bool> controllerRound(QCoro::Task<> round) {
    co_await std::move(round);
    co_return true;
}

// At 16 kHz the backlog cap is 60 s of audio. With 14 s as the longest segment, the tests expect
// unbroken audio to be cut at 11.04 s once more than 14 s are open: tails of 12.2 s and 13.9 s
// stay whole, one of 14.1 s is cut.
Controller::Configuration meetingConfiguration() {
    return {.tickSeconds = 2.0,
            .backlogCapSamples = 960'000,
            .maxConsecutiveFailures = 3,
            .callTimeoutSeconds = 10.0,
            .microphoneSpeechEvidence = true,
            .skipsSilentRounds = false,
            .keepsTextAtStop = true,
            .maxSegmentSeconds = 14.0};
}

// The backlog cap is 20 s here, and one failed call already reaches the failure limit. Skipping
// silent rounds is on and speech evidence for the microphone is off, the reverse of the meeting
// settings.
Controller::Configuration voiceTypingConfiguration() {
    return {.tickSeconds = 1.0,
            .backlogCapSamples = 320'000,
            .maxConsecutiveFailures = 1,
            .callTimeoutSeconds = 10.0,
            .microphoneSpeechEvidence = false,
            .skipsSilentRounds = true,
            .keepsTextAtStop = false,
            .maxSegmentSeconds = 6.0};
}

// Owns the controller and everything it is wired to. The callbacks capture the fixture, so the
// controller must not run after the fixture is gone, and a test with several cases calls make()
// again to get a fresh controller for each.
class MeetingLivePreviewControllerTest : public ::testing::Test {
protected:
    // Builds a controller but does not start it; the caller does that. The engine is taken from
    // the member at this moment, so a test that wants a new script object has to replace the
    // member before calling this.
    Controller& make(const Controller::Configuration& configuration, bool labelsSpeakers = false) {
        Controller::Parameters parameters;
        parameters.engine = engine;
        parameters.labelsSpeakers = labelsSpeakers;
        parameters.configuration = configuration;
        // These read the members at the time of the call, not now. Flipping panelVisible after
        // make() therefore takes effect in the next round.
        parameters.isRecording = [this] { return recording; };
        parameters.isPanelVisible = [this] { return panelVisible; };
        parameters.thermalState = [this] { return thermal; };
        parameters.isLowPowerMode = [this] { return lowPower; };
        // Clearing here lets a case count events and log lines from zero, for example exactly one
        // pause, whatever the previous case left behind.
        events.clear();
        logged.clear();
        controller = std::make_shared<Controller>(clock, clock, std::move(parameters));
        // Hooked up after construction, so the recorded list begins with what the controller
        // reports from here on, such as its start event.
        controller->onEvent = [this](const PreviewEvent& event) { events.push_back(event); };
        controller->log = [this](const QString& line) { logged.append(line); };
        return *controller;
    }

    // Needs a controller from make(). The samples just wait on the track's side of the tap;
    // nothing is recognised until a round reads them.
    void feed(MeetingAudioStream stream, const std::vector<float>& samples) {
        controller->tap()->append(samples, stream);
    }

    // A round whose calls answer at once: it is over without moving time.
    void round() {
        // Starting the tick runs it up to its first real wait. With an engine that answers at once
        // there is none, so it is done here; a test that sets callDuration has to start the tick
        // itself and advance the clock.
        const auto started = time.start(controllerRound(controller->tick()));
        // A fatal assertion in a helper leaves the helper, not the test, so the test body goes on
        // after a failure here.
        ASSERT_TRUE(started.done());
    }

    // Returns copies in the order they were reported, so a result kept in a variable is a snapshot
    // that later rounds do not change.
    std::vector<PreviewEvent> eventsOf(const QString& kind) const {
        std::vector<PreviewEvent> found;
        for (const PreviewEvent& event : events) {
            if (event.kind == kind)
                found.push_back(event);
        }
        return found;
    }

    qsizetype linesStartingWith(const QString& prefix) const {
        return std::count_if(logged.begin(), logged.end(), [&prefix](const QString& line) {
            return line.startsWith(prefix);
        });
    }

    // The order of these members matters: the time driver and the engine refer to the clock and so
    // come after it, and the controller is last so that it is destroyed first, while the lists and
    // flags its callbacks use still exist.
    FakeClock clock;
    FakeTimeDriver time{clock};
    std::shared_ptr<ScriptedMeetingLivePreviewEngine> engine = std::make_shared<ScriptedMeetingLivePreviewEngine>(&clock);
    std::vector<PreviewEvent> events;
    QStringList logged;
    bool recording = true;
    bool panelVisible = true;
    int thermal = 0;
    bool lowPower = false;
    std::shared_ptr<Controller> controller;
};


// --- Failures ------------------------------------------------------------------------

// 1.5 s of speech on the far side gives one provisional call per round.
TEST_F(MeetingLivePreviewControllerTest, threeFailedCallsInARowSwitchThePreviewOffAndASuccessResetsTheCount) {
    // Each outcome answers one round, so the number of outcomes is also the number of rounds. The
    // failure counts are those expected in the log: in the second case the success in round 3
    // sends the count back to 1, and the preview goes off in round 6 after five failures in total.
    struct Case {
        const char* name;
        std::vector<Outcome> outcomes;
        std::vector<QString> failureCounts;
    };
    const Outcome boom = Outcome::failed(u"boom"_s);
    const Case cases[] = {
        {"three in a row", {boom, boom, boom}, {u"1"_s, u"2"_s, u"3"_s}},
        {"a success between", {boom, boom, Outcome::text(u"ok"_s), boom, boom, boom},
         {u"1"_s, u"2"_s, u"1"_s, u"2"_s, u"3"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine = std::make_shared<ScriptedMeetingLivePreviewEngine>(&clock);
        engine->outcomes = {c.outcomes.begin(), c.outcomes.end()};
        make(meetingConfiguration()).start(false);
        feed(kSystem, tone(1.5));
        for (size_t i = 0; i < c.outcomes.size(); ++i) {
            // Checked before each round, so the limit must not be reached early: after two
            // failures in a row the preview is still on.
            EXPECT_EQ(controller->disabledReason(), std::nullopt) << "before round " << i + 1;
            // No new audio is fed between rounds. With skipsSilentRounds off the same open 1.5 s
            // are sent again, which is what gives every outcome in the script its call.
            round();
        }
        EXPECT_EQ(controller->disabledReason(), u"3 preview calls failed in a row"_s);
        QStringList expected;
        for (const QString& count : c.failureCounts)
            expected.append(u"[MeetingLivePreview] call failed ("_s + count + u" in a row): boom"_s);
        expected.append(u"[MeetingLivePreview] off for this meeting: 3 preview calls failed in a row"_s);
        EXPECT_EQ(logged, expected);
        // The total over the whole preview, not the current run: 5 in the second case, although
        // the run that switched it off was 3 long.
        EXPECT_EQ(controller->stats().failedCalls, qint64(c.failureCounts.size()));
        EXPECT_EQ(eventsOf(u"call_failed"_s).size(), c.failureCounts.size());
        EXPECT_FALSE(controller->tail().isReading());

        // No round runs once the preview is off.
        round();
        EXPECT_EQ(engine->calls().size(), c.outcomes.size());
    }
}

TEST(MeetingLivePreviewCallCap, refusesACallAboveFourteenAndAHalfSeconds) {
    // The cap is inclusive: 14.5 s * 16,000 = 232,000 samples pass, and a single sample more is
    // refused with a text that names the actual size.
    EXPECT_EQ(meetingPreviewCallCapRefusal(232'000), std::nullopt);
    EXPECT_EQ(meetingPreviewCallCapRefusal(232'001),
              MeetingPreviewCallOutcome::failed(u"call of 232001 samples above the 14.5 s cap"_s));
}

// A 20 s segment without a pause is cut by force after 17.04 s; only its
// last 14.5 s are sent, which is exactly the most a call may carry.
TEST_F(MeetingLivePreviewControllerTest, aLongForcedSegmentReachesTheEngineAtTheCap) {
    Controller::Configuration configuration = meetingConfiguration();
    configuration.maxSegmentSeconds = 20.0;
    make(configuration).start(false);
    // Has to be longer than the 20 s maximum set above, or the segment would stay open and no
    // forced cut would happen.
    feed(kSystem, tone(20.5));
    round();
    ASSERT_FALSE(engine->calls().empty());
    // Only the first call is checked, as the 3.46 s left open after the cut may be sent as well.
    EXPECT_EQ(engine->calls()[0].sampleCount, Controller::kMaxCallSamples);
    const std::vector<PreviewEvent> calls = eventsOf(u"call"_s);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0].reason, u"forced"_s);
    EXPECT_EQ(calls[0].samples, 232'000);
    EXPECT_NEAR(*calls[0].end, 17.04, 1e-9);
    // The front of the segment is what gets left out: 17.04 s - 14.5 s = 2.54 s. The event gives
    // the stretch that was sent, not the whole segment.
    EXPECT_NEAR(*calls[0].start, 2.54, 1e-9);
    EXPECT_EQ(controller->stats().maxCallSamples, 232'000);
}

// A sealed call that hangs is given up after 10 s of awake time.
TEST_F(MeetingLivePreviewControllerTest, aCallThatHangsTenSecondsSwitchesThePreviewOff) {
    // Far longer than the 10 s timeout, so the engine cannot answer before the controller gives
    // up.
    engine->callDuration = 60s;
    make(meetingConfiguration()).start(false);
    feed(kSystem, joined({tone(3.0), silence(1.0)}));
    const auto started = time.start(controllerRound(controller->tick()));
    // One millisecond short of the limit the round must still be waiting. The next step goes 4 ms
    // past it, which is why the reported duration is compared with a tolerance of 0.01 s.
    time.advance(9999ms);
    EXPECT_FALSE(started.done());
    EXPECT_TRUE(eventsOf(u"call_timeout"_s).empty());
    time.advance(5ms);
    ASSERT_TRUE(started.done());

    const std::vector<PreviewEvent> timeouts = eventsOf(u"call_timeout"_s);
    ASSERT_EQ(timeouts.size(), 1u);
    EXPECT_EQ(timeouts[0].stream, kSystem);
    EXPECT_EQ(timeouts[0].start, 0.0);
    // The seal ends 0.3 s into the pause after 3 s of speech, and 3.3 s * 16,000 = 52,800 samples.
    // The remaining 0.7 s of silence stays in the open tail.
    EXPECT_NEAR(*timeouts[0].end, 3.3, 1e-9);
    EXPECT_EQ(timeouts[0].samples, 52'800);
    EXPECT_EQ(timeouts[0].reason, u"sealed"_s);
    EXPECT_NEAR(*timeouts[0].seconds, 10.0, 0.01);
    // One timeout is enough, although this configuration allows three failures in a row. It counts
    // as a failed call, but the log holds just the line that switches the preview off, without a
    // "call failed" line.
    EXPECT_EQ(controller->disabledReason(), u"preview call did not return in 10 s"_s);
    EXPECT_EQ(logged, QStringList{u"[MeetingLivePreview] off for this meeting: preview call did not return in 10 s"_s});
    EXPECT_EQ(controller->stats().failedCalls, 1);
    EXPECT_EQ(controller->stats().sealedCalls, 0);
    EXPECT_EQ(controller->stats().skippedRounds, 1);
    ASSERT_EQ(eventsOf(u"skip_round"_s).size(), 1u);
    EXPECT_EQ(eventsOf(u"skip_round"_s)[0].reason, u"timed out"_s);
    ASSERT_EQ(engine->calls().size(), 1u);
    // Giving up also has to reach the engine: the call is told to cancel instead of being left to
    // run for its full 60 s.
    EXPECT_TRUE(engine->calls()[0].cancelled);
    EXPECT_FALSE(controller->tail().isReading());
}

// --- Pauses, gaps and the verdict -------------------------------------------------------

TEST_F(MeetingLivePreviewControllerTest, hidingThePanelPausesOnceAndTheNextReadClosesTheGap) {
    engine->outcomes = {Outcome::text(u"hello"_s)};
    make(meetingConfiguration()).start(false);
    feed(kSystem, tone(1.5));
    round();
    ASSERT_EQ(controller->board().grayText(kSystem), u"hello"_s);

    panelVisible = false;
    feed(kSystem, tone(1.0));
    round();
    feed(kSystem, tone(2.0));
    round();
    EXPECT_EQ(controller->pauseReason(), u"panel not visible"_s);
    // Two rounds ran while the panel was hidden, but a pause is reported when it begins and not
    // again in each round it lasts.
    EXPECT_EQ(eventsOf(u"pause"_s).size(), 1u);
    EXPECT_EQ(linesStartingWith(u"[MeetingLivePreview] paused: panel not visible"_s), 1);
    EXPECT_FALSE(controller->tail().isReading());
    // The grey text was kept as ink when the gap opened after it.
    EXPECT_EQ(controller->board().openText(kSystem), u"hello"_s);
    const std::vector<PreviewEvent> opened = eventsOf(u"gap_open"_s);
    // Both tracks get a gap, also the microphone, which has received nothing; its gap opens and
    // later closes at 0.
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0].stream, kSystem);
    EXPECT_EQ(opened[0].start, 1.5);

    panelVisible = true;
    // This arrives while the panel is visible again but before the round that resumes. It still
    // falls into the gap: 1.5 + 1.0 + 2.0 + 0.5 = 5.0 s, and reading starts from there.
    feed(kSystem, tone(0.5));
    round();
    EXPECT_EQ(controller->pauseReason(), std::nullopt);
    ASSERT_EQ(eventsOf(u"resume"_s).size(), 1u);
    EXPECT_EQ(eventsOf(u"resume"_s)[0].reason, u"panel not visible"_s);
    EXPECT_EQ(linesStartingWith(u"[MeetingLivePreview] resumed after panel not visible"_s), 1);
    // Reading resumes after everything the track received meanwhile.
    const std::vector<PreviewEvent> closed = eventsOf(u"gap_close"_s);
    ASSERT_EQ(closed.size(), 2u);
    EXPECT_EQ(closed[0].stream, kSystem);
    EXPECT_EQ(closed[0].end, 5.0);
    EXPECT_EQ(closed[1].stream, kMic);
    EXPECT_EQ(closed[1].end, 0.0);
    // The open tail thrown away at the pause and the 3.5 s received while
    // paused.
    EXPECT_DOUBLE_EQ(controller->stats().droppedSeconds, 5.0);
    ASSERT_EQ(controller->board().gaps(kSystem).size(), 1u);
    EXPECT_EQ(controller->board().gaps(kSystem)[0].start, 1.5);
    EXPECT_EQ(controller->board().gaps(kSystem)[0].end, 5.0);
    // The ellipsis is there once the gap has an end; while the gap was still open the text read
    // just "hello".
    EXPECT_EQ(controller->board().openText(kSystem), u"hello …"_s);
    EXPECT_TRUE(controller->tail().isReading());
}

TEST_F(MeetingLivePreviewControllerTest, pausesForSeriousHeatLowPowerAndAHiddenPanelButNotForFairHeat) {
    struct Case {
        const char* name;
        int thermal;
        bool lowPower;
        bool panelVisible;
        std::optional<QString> pause;
    };
    // The last two rows fix the order in which reasons are checked: panel, then heat, then low
    // power. When several apply, the first one is reported. Heat counts from level 2 upwards.
    const Case cases[] = {
        {"nominal", 0, false, true, std::nullopt},
        {"fair", 1, false, true, std::nullopt},
        {"serious", 2, false, true, u"thermal 2"_s},
        {"critical", 3, false, true, u"thermal 3"_s},
        {"low power", 0, true, true, u"low power mode"_s},
        {"a hidden panel comes first", 3, true, false, u"panel not visible"_s},
        {"heat before low power", 2, true, true, u"thermal 2"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        thermal = c.thermal;
        lowPower = c.lowPower;
        panelVisible = c.panelVisible;
        // No audio is fed: whether to pause does not depend on anything waiting to be read.
        make(meetingConfiguration()).start(false);
        round();
        EXPECT_EQ(controller->pauseReason(), c.pause);
        EXPECT_EQ(eventsOf(u"pause"_s).size(), c.pause ? 1u : 0u);
    }
}

// The engine stays busy: every round still reads and seals what arrived
// (4 s of speech and pause per round, 3.3 s in the first seal, 4 s in each
// later one) and counts a skipped round; once more than 960,000 samples wait,
// the oldest seals are dropped and shown as a gap.
TEST_F(MeetingLivePreviewControllerTest, busyRoundsReadAndSealAndDropTheOldestPastTheBacklogCap) {
    // One entry serves all 16 rounds, as the checks on the skip reasons below rely on.
    engine->availabilities = {MeetingPreviewAvailability::busy()};
    make(meetingConfiguration()).start(false);
    for (int i = 0; i < 15; ++i) {
        // The first seal runs to 3.3 s. The next one takes the 0.7 s of silence left over, 3 s of
        // speech and 0.3 s of the new pause, which makes 4 s.
        feed(kSystem, joined({tone(3.0), silence(1.0)}));
        round();
    }
    // Fifteen rounds bring 15 * 64,000 = 960,000 samples, exactly the cap and not above it, so
    // nothing is dropped yet.
    EXPECT_TRUE(eventsOf(u"backlog_drop"_s).empty());
    EXPECT_EQ(controller->stats().droppedSeconds, 0.0);

    feed(kSystem, joined({tone(3.0), silence(1.0)}));
    round();
    const std::vector<PreviewEvent> drops = eventsOf(u"backlog_drop"_s);
    // With the 16th round 1,024,000 samples have come in. Dropping the first seal of 52,800 leaves
    // 971,200, still over the cap, so the second one of 64,000 goes too and 907,200 remain.
    ASSERT_EQ(drops.size(), 2u);
    EXPECT_EQ(drops[0].stream, kSystem);
    EXPECT_EQ(drops[0].start, 0.0);
    EXPECT_NEAR(*drops[0].end, 3.3, 1e-9);
    EXPECT_NEAR(*drops[1].start, 3.3, 1e-9);
    EXPECT_NEAR(*drops[1].end, 7.3, 1e-9);
    EXPECT_NEAR(controller->stats().droppedSeconds, 7.3, 1e-9);
    EXPECT_EQ(controller->stats().skippedRounds, 16);
    const std::vector<PreviewEvent> skips = eventsOf(u"skip_round"_s);
    EXPECT_TRUE(std::all_of(skips.begin(), skips.end(),
                            [](const PreviewEvent& skip) { return skip.reason == u"gate busy"_s; }));
    EXPECT_TRUE(engine->calls().empty());
    const std::vector<MeetingLivePreviewBoard::Gap>& gaps = controller->board().gaps(kSystem);
    // The two dropped seals touch at 3.3 s but stay separate gaps; they are not merged into one
    // from 0 to 7.3 s.
    ASSERT_EQ(gaps.size(), 2u);
    EXPECT_EQ(gaps[0].start, 0.0);
    EXPECT_NEAR(*gaps[0].end, 3.3, 1e-9);
    EXPECT_NEAR(gaps[1].start, 3.3, 1e-9);
    EXPECT_NEAR(*gaps[1].end, 7.3, 1e-9);
}

// What a round does when the engine is gone, recording ended, the engine
// cannot do previews at all, is not ready or is busy.
TEST_F(MeetingLivePreviewControllerTest, theRoundsVerdictSwitchesOffOrSkipsWithItsReason) {
    struct Case {
        const char* name;
        bool engineGone;
        bool recording;
        std::optional<MeetingPreviewAvailability> availability;
        std::optional<QString> off;
        std::optional<QString> skip;
    };
    // A row has either an off reason, which ends the preview for good, or a skip reason, which
    // costs this one round. The second row fixes the order: when recording has ended and the
    // engine is gone too, "not recording" is the reason given.
    const Case cases[] = {
        {"engine gone", true, true, std::nullopt, u"engine gone"_s, std::nullopt},
        {"engine gone after the recording", true, false, std::nullopt, u"not recording"_s, std::nullopt},
        {"not recording", false, false, std::nullopt, u"not recording"_s, std::nullopt},
        {"unsupported", false, true, MeetingPreviewAvailability::unsupported(u"backend virevid"_s),
         u"backend virevid"_s, std::nullopt},
        {"not ready", false, true, MeetingPreviewAvailability::notReady(u"parakeet not loaded"_s), std::nullopt,
         u"parakeet not loaded"_s},
        {"busy", false, true, MeetingPreviewAvailability::busy(), std::nullopt, u"gate busy"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine = std::make_shared<ScriptedMeetingLivePreviewEngine>(&clock);
        if (c.availability)
            engine->availabilities = {*c.availability};
        recording = c.recording;
        make(meetingConfiguration()).start(false);
        feed(kSystem, tone(1.5));
        if (c.engineGone)
            engine.reset();
        round();
        EXPECT_EQ(controller->disabledReason(), c.off);
        EXPECT_EQ(controller->stats().skippedRounds, c.skip ? 1 : 0);
        const std::vector<PreviewEvent> skips = eventsOf(u"skip_round"_s);
        if (c.skip) {
            ASSERT_EQ(skips.size(), 1u);
            EXPECT_EQ(skips[0].reason, c.skip);
        }
        if (c.off) {
            EXPECT_EQ(logged, QStringList{u"[MeetingLivePreview] off for this meeting: "_s + *c.off});
        }
        // Where the engine was released there is no object left to ask for its calls.
        if (engine) {
            EXPECT_TRUE(engine->calls().empty());
        }
    }
}

// After 11 s of the far side's echo the microphone has learned its noise
// floor: audio that does not stand 12 dB above it is not recognised, while
// the same audio on the system track is, and so is the local talker's
// louder speech.
TEST_F(MeetingLivePreviewControllerTest, theMicrophoneIsRecognisedOnlyWithSpeechAboveItsNoiseFloor) {
    // A factor of 0.01 is 40 dB down, so this lies at about -53.5 dB and the plain tone used later
    // clears the 12 dB margin easily.
    const auto echo = [](double seconds) {
        std::vector<float> samples = tone(seconds);
        for (float& sample : samples)
            sample *= 0.01f;
        return samples;
    };
    make(meetingConfiguration()).start(false);
    // Just over the 14 s maximum, so the round makes a forced seal up to 11.04 s and leaves 3.16 s
    // open. Both are too quiet to be sent.
    feed(kMic, echo(14.2));
    round();
    ASSERT_EQ(eventsOf(u"seal_silent"_s).size(), 1u);
    EXPECT_EQ(eventsOf(u"seal_silent"_s)[0].stream, kMic);
    // The seal and the open tail after it.
    EXPECT_EQ(controller->stats().quietSkips, 2);
    EXPECT_TRUE(engine->calls().empty());

    feed(kSystem, echo(3.0));
    round();
    ASSERT_EQ(engine->calls().size(), 1u);
    EXPECT_EQ(eventsOf(u"call"_s).back().stream, kSystem);

    feed(kMic, tone(2.0));
    round();
    // Two more calls in this round: the system track's unchanged open tail is sent again, and the
    // microphone's is sent now that it holds real speech.
    ASSERT_EQ(engine->calls().size(), 3u);
    EXPECT_EQ(eventsOf(u"call"_s).back().stream, kMic);
    EXPECT_EQ(eventsOf(u"call"_s).back().reason, u"provisional"_s);
}

// --- Grey text ------------------------------------------------------------------------

// The grey text "hello" is made from the open tail; a silent seal of
// 176,640 samples (a forced cut in a long silence) then covers 90 % of that
// audio, or just under 80 %. The rest of the tail draws "world".
TEST_F(MeetingLivePreviewControllerTest, aSilentSealKeepsTheGreyTextOnlyWhenItCoversMostOfIt) {
    struct Case {
        const char* name;
        std::vector<float> first;
        std::vector<float> then;
        bool kept;
    };
    // Both rows first stay below the 14 s maximum, so "hello" covers the whole tail, and then
    // reach 14.2 s, which forces the cut at 11.04 s. The shares are 11.04 / 12.2 = 90 % and 11.04
    // / 13.9 = 79 %, on either side of the 80 % limit.
    const Case cases[] = {
        {"90 %", joined({silence(11.2), tone(1.0)}), tone(2.0), true},
        {"79 %", joined({silence(11.2), tone(2.7)}), tone(0.3), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine = std::make_shared<ScriptedMeetingLivePreviewEngine>(&clock);
        engine->outcomes = {Outcome::text(u"hello"_s), Outcome::text(u"world"_s)};
        make(meetingConfiguration()).start(false);
        feed(kSystem, c.first);
        round();
        ASSERT_EQ(controller->board().grayText(kSystem), u"hello"_s);

        feed(kSystem, c.then);
        round();
        const std::vector<PreviewEvent> silent = eventsOf(u"seal_silent"_s);
        ASSERT_EQ(silent.size(), 1u);
        EXPECT_EQ(silent[0].start, 0.0);
        EXPECT_NEAR(*silent[0].end, 11.04, 1e-9);
        EXPECT_EQ(controller->stats().silentSeals, 1);
        const std::vector<PreviewEvent> kept = eventsOf(u"kept_gray"_s);
        if (c.kept) {
            ASSERT_EQ(kept.size(), 1u);
            EXPECT_EQ(kept[0].text, u"hello"_s);
            EXPECT_EQ(kept[0].reason, u"silent seal"_s);
            EXPECT_EQ(controller->board().openText(kSystem), u"hello"_s);
        } else {
            EXPECT_TRUE(kept.empty());
            EXPECT_EQ(controller->board().openText(kSystem), u""_s);
        }
        EXPECT_EQ(controller->board().grayText(kSystem), u"world"_s);
        // One call per round: the silent seal is not sent to the engine, which is why "world" goes
        // to the provisional call for what is left.
        EXPECT_EQ(engine->calls().size(), 2u);
    }
}

// What the board takes for good is told with the stretch it came from, as
// the board keeps it: a sealed text, and grey text an empty seal keeps. An
// empty seal that keeps nothing tells nothing.
TEST_F(MeetingLivePreviewControllerTest, textTheBoardTakesForGoodIsToldWithItsStretch) {
    struct Case {
        const char* name;
        std::deque<Outcome> outcomes;
        std::vector<std::vector<float>> rounds;
        std::vector<QString> told;
    };
    // In the second row the speech comes alone first and leaves "hello" in grey before the pause
    // seals it. In the third, speech and pause come together, so there is no grey text yet when
    // the empty result arrives.
    const Case cases[] = {
        {"a sealed text", {Outcome::text(u"  Shall we\n begin? "_s)}, {joined({tone(3.0), silence(1.0)})},
         {MeetingLivePreviewBoard::cleanPreviewText(u"  Shall we\n begin? "_s)}},
        {"grey text an empty seal keeps", {Outcome::text(u"hello"_s), Outcome::text({})}, {tone(3.0), silence(1.0)},
         {u"hello"_s}},
        {"an empty seal with nothing grey", {Outcome::text({})}, {joined({tone(3.0), silence(1.0)})}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine = std::make_shared<ScriptedMeetingLivePreviewEngine>(&clock);
        engine->outcomes = c.outcomes;
        make(meetingConfiguration()).start(false);
        std::vector<Controller::CommittedText> told;
        // Refers to this case's own list, so the controller must not run another round after the
        // case has ended.
        controller->onCommittedText = [&told](const Controller::CommittedText& text) { told.push_back(text); };
        double fedSeconds = 0.0;
        for (const std::vector<float>& audio : c.rounds) {
            feed(kSystem, audio);
            fedSeconds += double(audio.size()) / 16000;
            round();
        }

        ASSERT_EQ(told.size(), c.told.size());
        ASSERT_EQ(eventsOf(u"sealed"_s).size(), 1u);
        for (std::size_t i = 0; i < told.size(); ++i) {
            EXPECT_EQ(told[i].stream, kSystem);
            EXPECT_EQ(told[i].text, c.told[i]);
            // Within the audio the text was heard in.
            EXPECT_GE(told[i].start, 0.0);
            EXPECT_LT(told[i].start, told[i].end);
            EXPECT_LE(told[i].end, fedSeconds + 1e-9);
        }
    }
}

// An empty result for a seal: kept as ink when the seal covers most of the
// audio behind the grey text (3.3 s of 3 s), cleared when it covers less
// than 80 % (11.04 s of 13.9 s), and then drawn again for what stays open.
TEST_F(MeetingLivePreviewControllerTest, anEmptySealKeepsOrClearsTheGreyTextByTheEightyPercentRule) {
    struct Case {
        const char* name;
        std::vector<float> first;
        std::vector<float> then;
        bool kept;
        QString grayAfter;
    };
    // The third outcome is used in the second row only. There the cut at 11.04 s leaves 3.06 s of
    // speech open, which is read again as "world"; in the first row just 0.7 s of silence remains
    // and the grey text stays empty.
    const Case cases[] = {
        {"covering most", tone(3.0), silence(1.0), true, u""_s},
        {"covering less than 80 %", tone(13.9), tone(0.2), false, u"world"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine = std::make_shared<ScriptedMeetingLivePreviewEngine>(&clock);
        engine->outcomes = {Outcome::text(u"hello"_s), Outcome::text({}), Outcome::text(u"world"_s)};
        make(meetingConfiguration()).start(false);
        feed(kSystem, c.first);
        round();
        ASSERT_EQ(controller->board().grayText(kSystem), u"hello"_s);

        feed(kSystem, c.then);
        round();
        const std::vector<PreviewEvent> sealed = eventsOf(u"sealed"_s);
        // Unlike a silent seal, this one holds speech and does go to the engine, so a "sealed"
        // event is reported even though its text is empty.
        ASSERT_EQ(sealed.size(), 1u);
        EXPECT_EQ(sealed[0].text, u""_s);
        if (c.kept) {
            ASSERT_EQ(eventsOf(u"kept_gray"_s).size(), 1u);
            EXPECT_EQ(eventsOf(u"kept_gray"_s)[0].reason, u"empty seal"_s);
            EXPECT_EQ(controller->board().openText(kSystem), u"hello"_s);
        } else {
            EXPECT_TRUE(eventsOf(u"kept_gray"_s).empty());
            EXPECT_EQ(controller->board().openText(kSystem), u""_s);
        }
        EXPECT_EQ(controller->board().grayText(kSystem), c.grayAfter);
    }
}

// --- Voice typing's silent rounds --------------------------------------------------------

// After the grey text is up to date and only silence arrives (or nothing),
// every other provisional call is saved; new speech is read at once.
TEST_F(MeetingLivePreviewControllerTest, withVoiceTypingsConfigurationSilentRoundsAlternateBetweenSkippedAndCalled) {
    for (const bool feedsSilence : {true, false}) {
        SCOPED_TRACE(feedsSilence ? "silence arrives" : "nothing arrives");
        engine = std::make_shared<ScriptedMeetingLivePreviewEngine>(&clock);
        engine->outcomes = {Outcome::text(u"hi"_s)};
        make(voiceTypingConfiguration()).start(false);
        feed(kMic, tone(1.5));
        round();
        ASSERT_EQ(engine->calls().size(), 1u);

        std::vector<QString> perRound;
        for (int i = 0; i < 5; ++i) {
            if (feedsSilence)
                feed(kMic, silence(0.2));
            // Marks where this round's events begin, so that a skip or call from an earlier round
            // is not taken for this one's.
            const size_t before = events.size();
            round();
            QString what = u"nothing"_s;
            for (size_t e = before; e < events.size(); ++e) {
                if (events[e].kind == u"silent_round_skip"_s || events[e].kind == u"call"_s)
                    what = events[e].kind;
            }
            perRound.push_back(what);
        }
        EXPECT_EQ(perRound, (std::vector{u"silent_round_skip"_s, u"call"_s, u"silent_round_skip"_s, u"call"_s,
                                         u"silent_round_skip"_s}));
        EXPECT_EQ(controller->stats().silentRoundSkips, 3);
        // The first call on the speech plus the two in rounds 2 and 4 of the loop.
        EXPECT_EQ(controller->stats().provisionalCalls, 3);

        feed(kMic, tone(0.2));
        round();
        EXPECT_EQ(controller->stats().provisionalCalls, 4);
    }
}

// --- Stopping -------------------------------------------------------------------------

// Both sides show grey text; then 2 s more of the microphone's speech
// arrive that no call ever heard. At stop the grey text becomes ink, an
// ellipsis marks where the unheard speech began, and the copy text is frozen.
TEST_F(MeetingLivePreviewControllerTest, aStopKeepsTheTextMarksUnrecognisedSpeechAndFreezesTheCopyText) {
    // Outcomes are used in the order of the calls, and the system track is called before the
    // microphone. Swapping the two texts would put them on the wrong sides.
    engine->outcomes = {Outcome::text(u"hello there"_s), Outcome::text(u"me talking"_s)};
    make(meetingConfiguration()).start(false);
    feed(kSystem, tone(1.5));
    feed(kMic, tone(1.5));
    round();
    ASSERT_EQ(controller->board().grayText(kMic), u"me talking"_s);
    // No round follows, so these 2 s are still unread when the stop comes.
    feed(kMic, tone(2.0));

    controller->stop(u"meeting stop"_s);

    ASSERT_EQ(eventsOf(u"stop"_s).size(), 1u);
    EXPECT_EQ(eventsOf(u"stop"_s)[0].reason, u"meeting stop"_s);
    // The far side's text ends up as a finished row, while the microphone's stays in the open
    // line, which the tail shows as ink.
    ASSERT_EQ(controller->board().rows().size(), 1u);
    EXPECT_EQ(controller->board().rows()[0].text, u"hello there"_s);
    EXPECT_EQ(controller->board().openText(kMic), u"me talking …"_s);
    EXPECT_EQ(controller->board().grayText(kMic), u""_s);
    ASSERT_EQ(controller->feed().rows().size(), 1u);
    ASSERT_EQ(controller->tail().lines().size(), 1u);
    EXPECT_EQ(controller->tail().lines()[0].ink, u"me talking …"_s);
    EXPECT_FALSE(controller->tail().isReading());
    // The speakers are named here although labelsSpeakers was left false; the copied text does not
    // depend on that setting.
    const QString atStop = u"[00:00] Others: hello there\n[00:00] Me: me talking …"_s;
    EXPECT_EQ(controller->feed().copyText(), atStop);

    // Whatever happens later, the copy text is the one at stop.
    controller->board().appendRow(u"a window's text"_s, kSystem, MeetingLivePreviewBoard::Origin::window, 30);
    // Changes to the board made directly reach the feed's rows through publish(). A fresh
    // composition now differs from the text at stop, which proves that the feed returns its frozen
    // copy.
    controller->publish();
    EXPECT_NE(controller->composeCopyText(), atStop);
    EXPECT_EQ(controller->feed().copyText(), atStop);
}

TEST_F(MeetingLivePreviewControllerTest, startAndStopEachWorkOnce) {
    make(meetingConfiguration());
    // Passing true lets the clock drive the rounds; the tests that pass false run each tick by
    // hand.
    controller->start(true);
    controller->start(true);
    EXPECT_EQ(eventsOf(u"start"_s).size(), 1u);
    time.advance(1999ms);
    // The first round comes a full tick of 2 s after the start, not at once. One question at 2 s,
    // not two, also shows that the second start did not set up another timer.
    EXPECT_EQ(engine->availabilityAsked(), 0);
    time.advance(1ms);
    EXPECT_EQ(engine->availabilityAsked(), 1);

    controller->stop(u"replaced"_s);
    controller->stop(u"meeting stop"_s);
    ASSERT_EQ(eventsOf(u"stop"_s).size(), 1u);
    // The first stop decides the reason; a later one is ignored.
    EXPECT_EQ(eventsOf(u"stop"_s)[0].reason, u"replaced"_s);
    EXPECT_TRUE(controller->isStopped());
    controller->start(true);
    EXPECT_EQ(eventsOf(u"start"_s).size(), 1u);
    // Time for three more ticks. The count staying at 1 shows both that the stop ended the rounds
    // and that starting again does not revive them.
    time.advance(6s);
    EXPECT_EQ(engine->availabilityAsked(), 1);
}

TEST_F(MeetingLivePreviewControllerTest, aCallThatCompletesAfterStopChangesNothing) {
    // Shorter than the 10 s timeout, so the call ends with an answer and the late result is what
    // gets tested, not a timeout.
    engine->callDuration = 5s;
    engine->outcomes = {Outcome::text(u"too late"_s)};
    make(voiceTypingConfiguration()).start(false);
    feed(kMic, tone(1.5));
    const auto started = time.start(controllerRound(controller->tick()));
    ASSERT_EQ(engine->calls().size(), 1u);
    controller->stop(u"key_up"_s);
    // Taken as copies on purpose: references would follow later changes, and the comparisons below
    // would then compare each object with itself.
    const Controller::Stats statsAtStop = controller->stats();
    const MeetingLivePreviewBoard boardAtStop = controller->board();
    const size_t eventsAtStop = events.size();

    // The stop asked the engine to give up; whatever it still answers is dropped.
    time.advance(6s);
    ASSERT_TRUE(started.done());
    EXPECT_TRUE(engine->calls()[0].finished);
    EXPECT_TRUE(engine->calls()[0].cancelled);
    EXPECT_EQ(controller->stats(), statsAtStop);
    EXPECT_EQ(controller->board(), boardAtStop);
    EXPECT_EQ(events.size(), eventsAtStop);
    // A provisional call is counted when its result is taken, not when it is sent, so this one is
    // missing from the count although the engine was called.
    EXPECT_EQ(controller->stats().provisionalCalls, 0);
}

// --- Window text ----------------------------------------------------------------------

TEST_F(MeetingLivePreviewControllerTest, windowTextPlacedIntoAGapIsAnnouncedOnTheControllersClockAndPublished) {
    make(meetingConfiguration());
    // This is the controller's own source for event times, separate from the fixture's fake clock.
    // The fixed 42.5 has to reappear in the event.
    controller->clock = [] { return 42.5; };
    controller->board().openGap(kSystem, 10.0);
    controller->board().closeGap(kSystem, 40.0);

    // Text is placed only if its own track has a gap that holds it. The first try has no gap on
    // the microphone, and the second ends at 45 s, beyond the gap's end at 40 s. A refusal reports
    // nothing and leaves the feed unchanged.
    EXPECT_FALSE(controller->placeWindowText(kMic, u"Wrong track."_s, 10.2, 39.8));
    EXPECT_FALSE(controller->placeWindowText(kSystem, u"Too long."_s, 10.2, 45.0));
    EXPECT_TRUE(eventsOf(u"window_row"_s).empty());
    EXPECT_TRUE(controller->feed().rows().empty());

    ASSERT_TRUE(controller->placeWindowText(kSystem, u"Final words."_s, 10.2, 39.8));
    const std::vector<PreviewEvent> rows = eventsOf(u"window_row"_s);
    ASSERT_EQ(rows.size(), 1u);
    // Compares the whole event: the fields not named here must still have their default values.
    EXPECT_EQ(rows[0], (PreviewEvent{.kind = u"window_row"_s,
                                     .stream = kSystem,
                                     .start = 10.2,
                                     .end = 39.8,
                                     .text = u"Final words."_s,
                                     .time = 42.5}));
    EXPECT_EQ(controller->feed().rows(), controller->board().rows());
    ASSERT_EQ(controller->feed().rows().size(), 1u);
    EXPECT_EQ(controller->feed().rows()[0].text, u"Final words."_s);
}

// --- Copy text ------------------------------------------------------------------------

TEST_F(MeetingLivePreviewControllerTest, theCopyTextHasATimeLabelAndTheSpeakerOfEachLine) {
    make(meetingConfiguration(), true);
    controller->board().appendRow(u"text"_s, kMic, MeetingLivePreviewBoard::Origin::preview, 75.0);
    // 75 s is one minute and 15 s. From an hour on, the label gains an hour without a leading
    // zero: 3725 = 3600 + 2 * 60 + 5 gives 1:02:05.
    EXPECT_EQ(controller->composeCopyText(), u"[01:15] Me: text"_s);
    controller->board().appendRow(u"an answer"_s, kSystem, MeetingLivePreviewBoard::Origin::window, 3725.0);
    controller->board().setGray(u"still open"_s, kMic, 3730.0);
    // Grey text that is still open is copied as well, as the last line with the time it began.
    const QString expected = u"[01:15] Me: text\n[1:02:05] Others: an answer\n[1:02:10] Me: still open"_s;
    EXPECT_EQ(controller->composeCopyText(), expected);
    // The feed asks the controller while it runs.
    EXPECT_EQ(controller->feed().copyText(), expected);
}

// A feed that outlives its controller (taken out of its children) copies
// nothing rather than reaching a controller that is gone.
TEST_F(MeetingLivePreviewControllerTest, theFeedCopiesNothingOnceItsControllerIsDestroyed) {
    make(meetingConfiguration());
    controller->board().appendRow(u"text"_s, kMic, MeetingLivePreviewBoard::Origin::preview, 1.0);
    // Takes ownership of an object the controller still has as a child. The next line must follow
    // before the controller goes, or the parent would delete the feed first and this pointer would
    // delete it a second time.
    const std::unique_ptr<MeetingLivePreviewFeed> feed(&controller->feed());
    feed->setParent(nullptr);
    // Shows that the detached feed still reaches its controller, so the empty result below comes
    // from the controller's end and not from the change of parent.
    ASSERT_EQ(feed->copyText(), u"[00:01] Me: text"_s);

    controller.reset();
    EXPECT_EQ(feed->copyText(), QString());
}

} // namespace live_preview_controller_test
