// The level meter's engine and model stepped by hand at chosen times: the
// rest heights, the rise and fall of the bars, the breathing wave, the
// collapse into dots with the travelling dip, the restarts and reduced
// motion.
#include "ui/hud/VoiceTypingMeterEngine.h"
#include "ui/hud/VoiceTypingMeterModel.h"

#include "fakes/core/FakeClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace {

constexpr double kMeterStart = 1'700'000'000.0;
constexpr double kMeterFrame = 1.0 / 60;
constexpr double kMeterFullDots = 7.25;

double meterHeightFor(std::size_t bar, double value) {
    return barWeights[bar] * 18.75 * (0.16 + 0.84 * value) + 3.25;
}

VoiceTypingMeterEngine::Heights meterRestHeights() {
    VoiceTypingMeterEngine::Heights rest{};
    for (std::size_t i = 0; i < rest.size(); ++i)
        rest[i] = meterHeightFor(i, 0);
    return rest;
}

void expectMeterHeights(const VoiceTypingMeterEngine::Heights& actual, const VoiceTypingMeterEngine::Heights& expected,
                        double tolerance = 1e-9) {
    for (std::size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << "bar " << i;
}

// Steps `engine` at `level` from `from` for `seconds`, a display frame at a
// time; returns the time of the last step.
double runMeter(VoiceTypingMeterEngine& engine, double level, double from, double seconds) {
    const int frames = static_cast<int>(std::lround(seconds / kMeterFrame));
    double t = from;
    for (int frame = 1; frame <= frames; ++frame) {
        t = from + frame * kMeterFrame;
        engine.inputLevel = level;
        engine.step(t);
    }
    return t;
}

// An engine with finished bars about to collapse from full loudness.
VoiceTypingMeterEngine meterCollapsing(bool reduceMotion) {
    VoiceTypingMeterEngine engine(reduceMotion);
    engine.processingStart = kMeterStart;
    engine.collapseFrom.assign(7, 20.0);
    return engine;
}

} // namespace

TEST(VoiceTypingMeterEngine, firstFrameDrawsTheRestHeightsWhateverTheLevel) {
    const VoiceTypingMeterEngine::Heights rest = meterRestHeights();
    EXPECT_NEAR(rest[0], 4.99, 1e-9);
    EXPECT_NEAR(rest[3], 6.25, 1e-9);
    EXPECT_NEAR(meterHeightFor(0, 1), 14.125, 1e-9);
    EXPECT_NEAR(meterHeightFor(3, 1), 22, 1e-9);
    for (const double level : {0.0, 0.5, 1.0}) {
        for (const bool reduceMotion : {false, true}) {
            SCOPED_TRACE(std::to_string(level) + (reduceMotion ? " reduced" : ""));
            VoiceTypingMeterEngine engine(reduceMotion);
            engine.inputLevel = level;
            const VoiceTypingMeterFrame frame = engine.step(kMeterStart);
            EXPECT_FALSE(frame.processing);
            expectMeterHeights(frame.heights, rest);
            for (std::size_t i = 0; i < 3; ++i)
                EXPECT_EQ(frame.heights[i], frame.heights[6 - i]) << "symmetric at bar " << i;
            EXPECT_EQ(engine.lastSound, kMeterStart);
            EXPECT_EQ(engine.lastHeights, std::vector<double>(rest.begin(), rest.end()));
        }
    }
}

// How loud a level reads, seen through the bars it settles the engine to
// under reduced motion (no ripple), and whether it counts as sound.
TEST(VoiceTypingMeterEngine, levelsReadAsLoudnessAndSound) {
    struct Case {
        double level;
        double loudness;
        bool sound;
    };
    const Case cases[] = {
        {0.0, 0.0, false},   {0.05, 0.0, false}, {0.089, 0.0, false}, {0.11, -1, false},
        {0.125, -1, true},   {0.5, 0.646, true}, {1.0, 1.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        VoiceTypingMeterEngine engine(/*reduceMotion=*/true);
        engine.step(kMeterStart);
        const double end = runMeter(engine, c.level, kMeterStart, 1.0);
        if (c.loudness >= 0) {
            for (double bar : engine.bars)
                EXPECT_NEAR(bar, c.loudness, 1e-3);
        }
        EXPECT_EQ(engine.lastSound == end, c.sound);
    }
}

// Under reduced motion the goal is the loudness itself, so one time
// constant covers 1 - 1/e of the way: 0.035 s rising, 0.15 s falling.
TEST(VoiceTypingMeterEngine, barsRiseWithTheAttackAndFallWithTheRelease) {
    VoiceTypingMeterEngine engine(/*reduceMotion=*/true);
    engine.inputLevel = 1;
    engine.step(kMeterStart);
    double t = kMeterStart;
    for (int step = 1; step <= 7; ++step) {
        t += 0.005;
        engine.inputLevel = 1;
        engine.step(t);
    }
    for (double bar : engine.bars)
        EXPECT_NEAR(bar, 1 - std::exp(-1.0), 1e-4);
    t = runMeter(engine, 1, t, 0.5);
    for (double bar : engine.bars)
        EXPECT_NEAR(bar, 1, 1e-6);
    for (int step = 1; step <= 10; ++step) {
        t += 0.015;
        engine.inputLevel = 0;
        engine.step(t);
    }
    for (double bar : engine.bars)
        EXPECT_NEAR(bar, std::exp(-1.0), 1e-4);
}

// With motion the ripple lowers the goal by up to a fifth, never raising it
// over full loudness; a step over 0.1 s counts as 0.1 s.
TEST(VoiceTypingMeterEngine, rippleStaysWithinAFifthBelowFullLoudness) {
    VoiceTypingMeterEngine engine(/*reduceMotion=*/false);
    engine.step(kMeterStart);
    double t = runMeter(engine, 1, kMeterStart, 0.3);
    double lowest = 1;
    double highest = 0;
    for (int frame = 0; frame < 120; ++frame) {
        t += kMeterFrame;
        engine.inputLevel = 1;
        const VoiceTypingMeterFrame drawn = engine.step(t);
        for (std::size_t i = 0; i < 7; ++i) {
            lowest = std::min(lowest, engine.bars[i]);
            highest = std::max(highest, engine.bars[i]);
            EXPECT_LE(drawn.heights[i], meterHeightFor(i, 1) + 1e-9);
        }
    }
    EXPECT_GT(lowest, 0.78);
    EXPECT_LT(lowest, 0.9) << "the ripple shows";
    EXPECT_LE(highest, 1.0);

    VoiceTypingMeterEngine slow(/*reduceMotion=*/true);
    slow.inputLevel = 1;
    slow.step(kMeterStart);
    slow.inputLevel = 1;
    slow.step(kMeterStart + 0.4);
    EXPECT_NEAR(slow.bars[0], 1 - std::exp(-0.1 / 0.035), 1e-9);
}

// Silence for 0.45 s starts the wave, which grows over 0.6 s to 0.8
// points; a loud step holds it off again.
TEST(VoiceTypingMeterEngine, breathesAfterASilence) {
    const VoiceTypingMeterEngine::Heights rest = meterRestHeights();
    const auto largestLift = [&rest](const VoiceTypingMeterFrame& frame) {
        double lift = 0;
        for (std::size_t i = 0; i < 7; ++i) {
            EXPECT_GE(frame.heights[i], rest[i] - 1e-9);
            lift = std::max(lift, frame.heights[i] - rest[i]);
        }
        return lift;
    };
    VoiceTypingMeterEngine engine(/*reduceMotion=*/false);
    engine.step(kMeterStart);
    double still = 0;
    double fading = 0;
    double full = 0;
    for (int frame = 1; frame <= 300; ++frame) {
        const double silence = frame * kMeterFrame;
        const double lift = largestLift(engine.step(kMeterStart + silence));
        if (silence < 0.44)
            still = std::max(still, lift);
        else if (silence <= 0.75)
            fading = std::max(fading, lift);
        else if (silence > 1.05)
            full = std::max(full, lift);
    }
    EXPECT_EQ(still, 0);
    EXPECT_GT(fading, 0);
    EXPECT_LE(fading, 0.4 + 1e-6);
    EXPECT_GT(full, 0.79);
    EXPECT_LE(full, 0.8 + 1e-9);

    const double loud = kMeterStart + 301 * kMeterFrame;
    engine.inputLevel = 0.5;
    engine.step(loud);
    EXPECT_EQ(engine.lastSound, loud);
}

// Edges first: the outer bars start at once, the centre 0.09 s later, all
// are 7.25-point dots at 0.31 s, before the dip fades in.
TEST(VoiceTypingMeterEngine, collapsesEdgesFirstIntoDots) {
    struct Case {
        double elapsed;
        std::vector<std::size_t> dots;
        std::vector<std::size_t> untouched;
    };
    const Case cases[] = {
        {0.0, {}, {0, 1, 2, 3, 4, 5, 6}},
        {0.045, {}, {2, 3, 4}},
        {0.09, {}, {3}},
        {0.22, {0, 6}, {}},
        {0.27, {0, 1, 5, 6}, {}},
        {0.31, {0, 1, 2, 3, 4, 5, 6}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.elapsed);
        VoiceTypingMeterEngine engine = meterCollapsing(false);
        const VoiceTypingMeterEngine::Heights heights = engine.processingHeights(meterRestHeights(), c.elapsed);
        for (std::size_t i = 0; i < 7; ++i) {
            const bool dot = std::find(c.dots.begin(), c.dots.end(), i) != c.dots.end();
            const bool untouched = std::find(c.untouched.begin(), c.untouched.end(), i) != c.untouched.end();
            if (dot) {
                EXPECT_NEAR(heights[i], kMeterFullDots, 1e-9) << "bar " << i;
            } else if (untouched) {
                EXPECT_NEAR(heights[i], 20.0, 1e-9) << "bar " << i;
            } else {
                EXPECT_TRUE(heights[i] > kMeterFullDots && heights[i] < 20) << "bar " << i << ": " << heights[i];
            }
        }
        if (c.elapsed > 0 && c.elapsed < 0.22) {
            EXPECT_LT(heights[0], heights[1]) << "the edge leads";
        }
    }
}

// The dip reaches bar j at 0.31 + 0.09 × (j + 1.5) s into each 0.9-s pass,
// sinking that dot to 2.25 points once faded in; it comes round again.
TEST(VoiceTypingMeterEngine, dipTravelsAcrossTheDotsEveryNineTenths) {
    VoiceTypingMeterEngine engine = meterCollapsing(false);
    const VoiceTypingMeterEngine::Heights rest = meterRestHeights();
    for (std::size_t bar = 0; bar < 7; ++bar) {
        SCOPED_TRACE(bar);
        const double elapsed = 0.31 + 0.9 + 0.09 * (static_cast<double>(bar) + 1.5);
        const VoiceTypingMeterEngine::Heights heights = engine.processingHeights(rest, elapsed);
        EXPECT_NEAR(heights[bar], 2.25, 1e-6);
        EXPECT_EQ(std::min_element(heights.begin(), heights.end()) - heights.begin(), static_cast<long>(bar));
        expectMeterHeights(engine.processingHeights(rest, elapsed + 0.9), heights, 1e-6);
    }
    const VoiceTypingMeterEngine::Heights fadingIn = engine.processingHeights(rest, 0.31 + 0.15);
    const double deepest = *std::min_element(fadingIn.begin(), fadingIn.end());
    EXPECT_GE(deepest, kMeterFullDots - 2.5 - 1e-9);
    EXPECT_LT(deepest, kMeterFullDots);

    VoiceTypingMeterEngine still = meterCollapsing(true);
    for (const double elapsed : {0.0, 0.5, 1.37}) {
        SCOPED_TRACE(elapsed);
        const VoiceTypingMeterEngine::Heights heights = still.processingHeights(rest, elapsed);
        for (double height : heights)
            EXPECT_NEAR(height, kMeterFullDots, 1e-9);
    }
}

// A pause longer than 0.5 s or a clock set back starts afresh: this step
// draws the rest heights (bars and level zero); during a transcription the
// collapse starts again from them, the breathing wave on them at full
// strength, since no sound has come since the fresh start.
TEST(VoiceTypingMeterEngine, restartsAfterAPauseOrAClockSetBack) {
    struct Case {
        const char* name;
        double gap;
        bool restarts;
    };
    const Case cases[] = {
        {"a frame later", kMeterFrame, false},
        {"0.45 s later", 0.45, false},
        {"0.55 s later", 0.55, true},
        {"a clock set back", -0.01, true},
        {"a clock set back an hour", -3600, true},
    };
    const VoiceTypingMeterEngine::Heights rest = meterRestHeights();
    for (const Case& c : cases) {
        for (const bool processing : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (processing ? ", transcribing" : ""));
            VoiceTypingMeterEngine engine(false);
            engine.step(kMeterStart);
            const double loud = runMeter(engine, 1, kMeterStart, 0.3);
            if (processing) {
                engine.processingStart = loud - 1;
                engine.collapseFrom = engine.lastHeights;
            }
            const double t = loud + c.gap;
            engine.inputLevel = 1;
            const VoiceTypingMeterFrame frame = engine.step(t);
            EXPECT_EQ(frame.processing, processing);
            EXPECT_EQ(engine.time, t);
            if (c.restarts && processing) {
                for (std::size_t i = 0; i < 7; ++i) {
                    EXPECT_GE(frame.heights[i], rest[i] - 1e-9) << "bar " << i;
                    EXPECT_LE(frame.heights[i], rest[i] + 0.8 + 1e-9) << "bar " << i;
                }
                EXPECT_EQ(engine.collapseFrom, std::vector<double>(frame.heights.begin(), frame.heights.end()));
            } else if (c.restarts) {
                expectMeterHeights(frame.heights, rest);
            }
            if (c.restarts) {
                EXPECT_EQ(engine.inputLevel, 0);
                EXPECT_EQ(engine.processingStart, processing ? std::optional<double>(t) : std::nullopt);
                EXPECT_EQ(engine.lastSound, processing ? 0 : t);
            } else {
                EXPECT_GT(engine.bars[3], 0.5);
                EXPECT_EQ(engine.lastSound, t);
            }
        }
    }
}

// The model clamps the level for the bars: 1.5 draws as 1, -0.5 and a level
// that is not a number as 0, infinity as 1.
TEST(VoiceTypingMeterModel, clampsTheLevelIntoZeroToOne) {
    struct Case {
        float level;
        float reads;
    };
    const Case cases[] = {
        {1.5f, 1.0f},
        {-0.5f, 0.0f},
        {std::numeric_limits<float>::quiet_NaN(), 0.0f},
        {std::numeric_limits<float>::infinity(), 1.0f},
        {0.5f, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        FakeClock clock;
        VoiceTypingMeterModel model(clock, false);
        VoiceTypingMeterModel reference(clock, false);
        for (int frame = 0; frame < 20; ++frame) {
            const double now = kMeterStart + frame * kMeterFrame;
            const VoiceTypingMeterFrame drawn = model.nextFrame(c.level, false, false, now);
            EXPECT_EQ(drawn, reference.nextFrame(c.reads, false, false, now)) << "frame " << frame;
        }
        EXPECT_EQ(model.engine().inputLevel, static_cast<double>(c.reads));
    }
}

// Processing begins at the last step and collapses from its heights; it
// ends with a fresh engine at rest. A model whose first frame is already a
// processing one shows the collapse finished.
TEST(VoiceTypingMeterModel, startsAndEndsTheTranscriptionDisplay) {
    FakeClock clock;
    VoiceTypingMeterModel model(clock, false);
    EXPECT_EQ(model.currentTime(), clock.nowSeconds());
    double t = kMeterStart;
    double lastStep = t;
    VoiceTypingMeterFrame last;
    for (int frame = 0; frame < 18; ++frame, t += kMeterFrame) {
        last = model.nextFrame(1, false, false, t);
        lastStep = t;
    }
    const VoiceTypingMeterFrame first = model.nextFrame(1, true, false, t);
    EXPECT_TRUE(first.processing);
    EXPECT_EQ(model.engine().processingStart, lastStep);
    EXPECT_EQ(model.engine().collapseFrom, std::vector<double>(last.heights.begin(), last.heights.end()));
    EXPECT_LT(first.heights[0], last.heights[0]);
    EXPECT_EQ(first.heights[3], last.heights[3]) << "the centre waits";
    VoiceTypingMeterFrame collapsed;
    for (int frame = 0; frame < 20; ++frame)
        collapsed = model.nextFrame(1, true, false, t += kMeterFrame);
    for (double height : collapsed.heights)
        EXPECT_LE(height, kMeterFullDots + 1e-9);

    const VoiceTypingMeterFrame ended = model.nextFrame(1, false, false, t += kMeterFrame);
    EXPECT_FALSE(ended.processing);
    expectMeterHeights(ended.heights, meterRestHeights());
    EXPECT_FALSE(model.engine().processingStart);

    VoiceTypingMeterModel fresh(clock, false);
    const VoiceTypingMeterFrame finished = fresh.nextFrame(0, true, false, kMeterStart);
    EXPECT_TRUE(finished.processing);
    EXPECT_EQ(fresh.engine().processingStart, 0.0);
    for (double height : finished.heights) {
        EXPECT_LE(height, kMeterFullDots + 1e-9);
        EXPECT_GE(height, 2.25 - 1e-9);
    }
}

// Turning reduced motion on starts a fresh engine for it: no ripple, no
// breathing, and still dots while transcribing.
TEST(VoiceTypingMeterModel, reducedMotionStartsAfreshAndHoldsStill) {
    FakeClock clock;
    VoiceTypingMeterModel model(clock, false);
    double t = kMeterStart;
    for (int frame = 0; frame < 30; ++frame, t += kMeterFrame)
        model.nextFrame(1, false, false, t);
    const VoiceTypingMeterFrame switched = model.nextFrame(1, false, true, t);
    EXPECT_TRUE(model.engine().reduceMotion);
    expectMeterHeights(switched.heights, meterRestHeights());
    for (int frame = 0; frame < 60; ++frame)
        model.nextFrame(1, false, true, t += 0.05);
    for (double bar : model.engine().bars)
        EXPECT_NEAR(bar, 1, 1e-9) << "no ripple";
    VoiceTypingMeterFrame quiet;
    for (int frame = 0; frame < 60; ++frame)
        quiet = model.nextFrame(0, false, true, t += 0.05);
    expectMeterHeights(quiet.heights, meterRestHeights(), 1e-6);

    for (int frame = 0; frame < 5; ++frame) {
        const VoiceTypingMeterFrame dots = model.nextFrame(0.7f, true, true, t += 0.05);
        EXPECT_TRUE(dots.processing);
        for (double height : dots.heights)
            EXPECT_NEAR(height, kMeterFullDots, 1e-9);
    }
    model.nextFrame(0.7f, true, false, t += kMeterFrame);
    EXPECT_FALSE(model.engine().reduceMotion);
}
