/*
 * Checks the duration and curve of each animation token, and the spring function at its limits.
 * Spring curves are sampled to find their peak, which is compared with the overshoot that damping
 * theory predicts, while eased curves are probed at a few telling points.
 */
#include "ui/design/DesignMotion.h"

#include <gtest/gtest.h>

#include <algorithm>

TEST(DesignMotion, springsSettleOnTheirTargetAndOvershootByTheirDamping) {
    struct Case {
        AnimationSpec spec;
        int durationMs;
        double overshoot;
    };
    // Overshoot of a damped oscillator: exp(-pi * zeta / sqrt(1 - zeta^2)).
    const Case cases[] = {
        {springAnimation(), 494, 0.0460},
        {gentleSpringAnimation(), 424, 0.0063},
        {pressAnimation(), 412, 0.0460},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.durationMs);
        EXPECT_EQ(c.spec.durationMilliseconds(), c.durationMs);
        const QEasingCurve curve = c.spec.easingCurve();
        EXPECT_EQ(curve.type(), QEasingCurve::Custom);
        // Both ends must be exact, or an animated value would jump when it starts or stop short of
        // its target.
        EXPECT_DOUBLE_EQ(curve.valueForProgress(0), 0.0);
        EXPECT_DOUBLE_EQ(curve.valueForProgress(1), 1.0);
        double peak = 0;
        // The peak lies between the ends, so the curve is scanned in steps of a thousandth.
        for (int step = 0; step <= 1000; ++step)
            peak = std::max(peak, curve.valueForProgress(step / 1000.0));
        EXPECT_NEAR(peak - 1.0, c.overshoot, 0.002);
        // Settled: the last stretch stays within a thousandth of the target.
        EXPECT_NEAR(curve.valueForProgress(0.999), 1.0, 0.001);
    }
}

TEST(DesignMotion, easedTokensTakeTheirDurationAndStandardCurves) {
    EXPECT_EQ(hoverAnimation().durationMilliseconds(), 150);
    EXPECT_EQ(standardAnimation().durationMilliseconds(), 200);
    const QEasingCurve easeOut = hoverAnimation().easingCurve();
    const QEasingCurve easeInOut = standardAnimation().easingCurve();
    // Ease-out leaves quickly; ease-in-out is symmetric about the middle.
    EXPECT_GT(easeOut.valueForProgress(0.25), 0.35);
    EXPECT_NEAR(easeInOut.valueForProgress(0.5), 0.5, 0.001);
    // A slow start puts a quarter of the time below a quarter of the way.
    EXPECT_LT(easeInOut.valueForProgress(0.25), 0.25);
    EXPECT_DOUBLE_EQ(easeOut.valueForProgress(1), 1.0);
}

TEST(DesignMotion, anOverdampedSpringNeverPassesItsTarget) {
    // At a damping of 1.0 the spring no longer oscillates, so it may reach the target but not
    // cross it.
    for (double t = 0; t < 1; t += 0.01)
        EXPECT_LE(springProgress(0.3, 1.0, t), 1.0);
    // Time before the start counts as not yet moved.
    EXPECT_EQ(springProgress(0.3, 0.7, -1), 0.0);
}
