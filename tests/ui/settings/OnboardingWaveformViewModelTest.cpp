#include "ui/onboarding/OnboardingWaveformViewModel.h"

#include "fakes/audio/FakeLevelMeterEnvironment.h"
#include "fakes/core/FakeClock.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// The waveform over the real level monitor on a scripted input, on fake time.
struct WaveformRig {
    FakeClock clock;
    FakeLevelMeterEnvironment input{clock};
    AudioLevelMonitor monitor{input.environment()};
    OnboardingWaveformViewModel waveform{monitor, clock};

    // One level from the microphone, as the input's callback hands it over.
    void hear(float level) {
        input.level(level);
        QCoreApplication::sendPostedEvents();
    }
    void tick() { clock.advance(OnboardingWaveformViewModel::kTickInterval); }
};

bool allEqual(const QList<qreal>& heights, qreal value) {
    return std::all_of(heights.begin(), heights.end(), [value](qreal h) { return h == value; });
}

} // namespace

// The bars follow level × 64 × (0.65 + 0.35 sin(phase + 0.55 i)) and never
// leave 4...64, whatever level the meter reports.
TEST(OnboardingWaveformViewModel, barHeightsStayBetweenFourAndSixtyFour) {
    struct Case {
        float level;
        double phase;
        qreal lowest;
        qreal highest;
    };
    const Case cases[] = {
        {0.0f, 0.0, 4, 4},
        {0.01f, 1.0, 4, 4},
        {1.0f, 0.25, 0.30 * 64, 64},
        {3.0f, 0.5, 3 * 0.30 * 64, 64},
        {-1.0f, 0.0, 4, 4},
        {std::nanf(""), 0.0, 4, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.level << " phase " << c.phase);
        const QList<qreal> heights = OnboardingWaveformViewModel::barHeights(c.level, c.phase);
        ASSERT_EQ(heights.size(), OnboardingWaveformViewModel::kBarCount);
        const auto [low, high] = std::minmax_element(heights.begin(), heights.end());
        EXPECT_GE(*low, c.lowest - 0.01);
        EXPECT_LE(*high, c.highest);
        EXPECT_GE(*low, 4);
        EXPECT_LE(*high, 64);
    }
    const QList<qreal> half = OnboardingWaveformViewModel::barHeights(0.5f, 0.25);
    EXPECT_NEAR(half[3], 0.5 * 64 * (0.65 + 0.35 * std::sin(0.25 + 0.55 * 3)), 1e-9);
}

TEST(OnboardingWaveformViewModel, idleWaveformTouchesNothing) {
    WaveformRig rig;
    rig.waveform.setOnScreen(true);
    rig.waveform.setOnScreen(false);
    EXPECT_EQ(rig.clock.pendingTimerCount(), 0);
    EXPECT_EQ(rig.input.opens, 0);
    EXPECT_FALSE(rig.monitor.isMonitoring());
    EXPECT_TRUE(allEqual(rig.waveform.heights(), 4));
}

// However the view's appearance and the grant interleave, one timer runs and
// one meter is held; going idle lets both go at once.
TEST(OnboardingWaveformViewModel, keepsOneTimerAndReleasesTheMeterWhenIdle) {
    WaveformRig rig;
    rig.waveform.setLive(true);
    rig.waveform.setOnScreen(true);
    rig.waveform.setLive(false);
    rig.waveform.setLive(true);
    rig.waveform.setOnScreen(true);
    EXPECT_EQ(rig.clock.pendingTimerCount(), 1);
    EXPECT_EQ(rig.input.openInputs, 1);
    EXPECT_TRUE(rig.monitor.isMonitoring());

    rig.waveform.setLive(false);
    EXPECT_EQ(rig.clock.pendingTimerCount(), 0);
    EXPECT_EQ(rig.input.openInputs, 0);
    EXPECT_FALSE(rig.monitor.isMonitoring());
}

TEST(OnboardingWaveformViewModel, barsRiseWithTheLevelAndRestAtFourInSilence) {
    WaveformRig rig;
    rig.waveform.setLive(true);
    rig.waveform.setOnScreen(true);
    rig.hear(0.0f);
    rig.tick();
    EXPECT_TRUE(allEqual(rig.waveform.heights(), 4));

    rig.hear(1.0f);
    rig.tick();
    const QList<qreal> loud = rig.waveform.heights();
    EXPECT_GT(*std::max_element(loud.begin(), loud.end()), 40);
    EXPECT_LE(*std::max_element(loud.begin(), loud.end()), 64);
    // The ripple moves on with every tick.
    rig.tick();
    EXPECT_NE(rig.waveform.heights(), loud);
}
