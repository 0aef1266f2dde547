/*
 * Checks the light band that sweeps across a card, from the pure functions for its geometry and
 * colours to the model that decides when a sweep starts, restarts or stops. The model takes its
 * inputs through update, setDark and layout, and announces a changed sweep with sweepRestarted.
 * Geometry follows each layout at once, while a running sweep keeps the width it was built for
 * until a resize has settled. A fake clock drives that settling, so the tests can stop one
 * millisecond short of it.
 */
#include "ui/design/WorkingCardSheen.h"

#include "fakes/core/FakeClock.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

constexpr double kTan18 = 0.3249196962329063;
constexpr double kCos18 = 0.9510565162951535;

// How far past the card the band rests for a card of this height.
double sheenTravel(double height) {
    // A card 100 high gives 100 · 0.5 · 0.3249 + 120 ≈ 136.25, so taller cards push the resting
    // place further out.
    return height * 0.5 * kTan18 + 120;
}

// A sheen whose colours are applied and whose sweep runs over a 300 × 100
// card, with the restarts counted from here on.
struct SweepingSheen {
    SweepingSheen() {
        model.update(true, false, 10);
        model.layout(QSizeF(300, 100));
        // Connected last, so that the sweep started by the layout above is not counted and
        // restarts begins at 0.
        QObject::connect(&model, &WorkingCardSheenModel::sweepRestarted, &model, [this] { ++restarts; });
    }

    // Has to stay declared before model: members are initialised in declaration order, and model's
    // initialiser uses the clock.
    FakeClock clock;
    WorkingCardSheenModel model{clock};
    int restarts = 0;
};

} // namespace

TEST(WorkingCardSheen, geometryPlacesTheBandOffTheCardAndTimesThePassByItsTravel) {
    struct Case {
        QSizeF size;
        double reflectionHeight;
    };
    // The reflection covers the whole of a card 100 high but 160 of one 400 high; the empty card
    // checks that a zero size still yields finite numbers.
    const Case cases[] = {{{300, 100}, 100}, {{640, 400}, 160}, {{0, 0}, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size.width() << " x " << c.size.height());
        const WorkingCardSheenGeometry geometry = workingCardSheenGeometry(c.size);
        const double travel = sheenTravel(c.size.height());
        EXPECT_EQ(geometry.dimFrame, QRectF(QPointF(0, 0), c.size));
        EXPECT_EQ(geometry.reflectionFrame, QRectF(0, 0, c.size.width(), c.reflectionHeight));
        EXPECT_NEAR(geometry.bandSize.width(), 228.25356391083685, 1e-9);
        EXPECT_NEAR(geometry.bandSize.height(), c.size.height() / kCos18 + 240, 1e-9);
        EXPECT_DOUBLE_EQ(geometry.bandCenterY, c.size.height() / 2);
        EXPECT_NEAR(geometry.sweepFrom, -travel, 1e-9);
        EXPECT_NEAR(geometry.sweepTo, c.size.width() + travel, 1e-9);
        // The pass covers the width plus the travel on both sides at 520 per second: for 300 × 100
        // that is (300 + 272.49) / 520 ≈ 1.10 s, and the 1.2 s pause makes a cycle of about 2.30
        // s.
        EXPECT_NEAR(geometry.passSeconds, (c.size.width() + 2 * travel) / 520, 1e-9);
        EXPECT_NEAR(geometry.cycleSeconds, geometry.passSeconds + 1.2, 1e-9);
    }
}

TEST(WorkingCardSheen, coloursFollowTheAppearanceAndIncreasedContrastStrengthensThemUpToFullAlpha) {
    struct Case {
        bool dark;
        bool contrast;
        QColor dimBase;
        double dim;
        double reflectionTop;
        double reflectionMiddle;
        double bandPeak;
    };
    const QColor black(Qt::black);
    const QColor brown = QColor::fromRgbF(0.2f, 0.17f, 0.13f);
    // Increased contrast multiplies each alpha by 1.5, for example 0.08 to 0.12. The light band
    // would reach 0.72 · 1.5 = 1.08 and is held at 1.0.
    const Case cases[] = {
        {false, false, brown, 0.08, 0.4, 0.12, 0.72},
        {false, true, brown, 0.12, 0.6, 0.18, 1.0},
        {true, false, black, 0.12, 0.08, 0.03, 0.12},
        {true, true, black, 0.18, 0.12, 0.045, 0.18},
    };
    // Scales the peak at each of the seven stops. The cap applies to the peak first, so the
    // strengthened light band has 1.0 · 0.25 = 0.25 at its second stop, not 1.08 · 0.25 = 0.27.
    const double profile[] = {0, 0.25, 0.6, 1.0, 0.6, 0.25, 0};
    // A colour keeps 16 bits a channel.
    constexpr double kAlphaTolerance = 1.0 / 65535;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "dark " << c.dark << ", contrast " << c.contrast);
        const WorkingCardSheenColors colors = workingCardSheenColors(c.dark, c.contrast);
        // rgb() leaves alpha out, so the base colour and its strength are compared separately.
        EXPECT_EQ(colors.dim.rgb(), c.dimBase.rgb());
        EXPECT_NEAR(colors.dim.alphaF(), c.dim, kAlphaTolerance);
        EXPECT_NEAR(colors.reflection[0].alphaF(), c.reflectionTop, kAlphaTolerance);
        EXPECT_NEAR(colors.reflection[1].alphaF(), c.reflectionMiddle, kAlphaTolerance);
        EXPECT_EQ(colors.reflection[2].alphaF(), 0);
        for (std::size_t i = 0; i < colors.band.size(); ++i) {
            EXPECT_EQ(colors.band[i].rgb(), QColor(Qt::white).rgb());
            EXPECT_NEAR(colors.band[i].alphaF(), c.bandPeak * profile[i], kAlphaTolerance) << "stop " << i;
        }
    }
}

TEST(WorkingCardSheenModel, aCardOfNoAreaStartsNoSweepAndTheNextLayoutAtAPositiveSizeStartsIt) {
    FakeClock clock;
    WorkingCardSheenModel model(clock);
    model.update(true, false, 10);
    ASSERT_TRUE(model.colors());
    EXPECT_EQ(*model.colors(), workingCardSheenColors(false, false));
    model.layout(QSizeF(0, 0));
    model.layout(QSizeF(300, 0));
    EXPECT_FALSE(model.sweep());
    // Visibility follows the motion setting and not the sweep: the band counts as visible even
    // while the card has no area to cross.
    EXPECT_TRUE(model.isBandVisible());

    model.layout(QSizeF(300, 100));
    ASSERT_TRUE(model.sweep());
    const double travel = sheenTravel(100);
    EXPECT_NEAR(model.sweep()->from, -travel, 1e-9);
    EXPECT_NEAR(model.sweep()->to, 300 + travel, 1e-9);
    EXPECT_NEAR(model.sweep()->passSeconds, (300 + 2 * travel) / 520, 1e-9);
    EXPECT_NEAR(model.sweep()->cycleSeconds, model.sweep()->passSeconds + 1.2, 1e-9);
    // The first sweep starts inside layout itself; the settle delay is for replacing a sweep that
    // already runs.
    EXPECT_EQ(clock.pendingTimerCount(), 0);
}

TEST(WorkingCardSheenModel, continuousResizingRestartsTheSweepOnceWhenTheWidthSettles) {
    SweepingSheen sheen;
    for (int frame = 1; frame <= 30; ++frame) {
        sheen.model.layout(QSizeF(300 + 4 * frame, 100));
        sheen.clock.advance(std::chrono::milliseconds(16));
    }
    EXPECT_EQ(sheen.restarts, 0);
    // The running sweep still crosses the width it was built for.
    EXPECT_NEAR(sheen.model.sweep()->to, 300 + sheenTravel(100), 1e-9);
    EXPECT_EQ(sheen.model.geometry().dimFrame.width(), 420);

    // The loop already let 16 ms pass after its last layout, so subtracting 17 stops 1 ms before
    // the delay ends. Each earlier layout had pushed that end back, which is why 30 width changes
    // lead to one restart.
    sheen.clock.advance(WorkingCardSheenModel::kResizeSettleDelay - std::chrono::milliseconds(17));
    EXPECT_EQ(sheen.restarts, 0);
    sheen.clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(sheen.restarts, 1);
    ASSERT_TRUE(sheen.model.sweep());
    EXPECT_NEAR(sheen.model.sweep()->to, 420 + sheenTravel(100), 1e-9);
    EXPECT_EQ(sheen.model.animatedSize(), QSizeF(420, 100));

    // Settling is a single event: with no further layout, no later restart may follow.
    sheen.clock.advance(std::chrono::seconds(5));
    EXPECT_EQ(sheen.restarts, 1);
}

TEST(WorkingCardSheenModel, heightChangesAndWidthChangesOfHalfAPointOrLessKeepTheSweep) {
    SweepingSheen sheen;
    sheen.model.layout(QSizeF(300.5, 100));
    sheen.model.layout(QSizeF(300.5, 180));
    sheen.clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(sheen.restarts, 0);
    EXPECT_FALSE(sheen.model.isSettlingResize());
    EXPECT_DOUBLE_EQ(sheen.model.geometry().bandCenterY, 90);

    // Small steps add up: what counts is the distance from the width the
    // sweep was built for.
    sheen.model.layout(QSizeF(300.8, 180));
    // The step from 300.5 is just 0.3, but the sweep was built for 300, and 0.8 is over the
    // half-point limit.
    EXPECT_TRUE(sheen.model.isSettlingResize());
    sheen.clock.advance(WorkingCardSheenModel::kResizeSettleDelay);
    EXPECT_EQ(sheen.restarts, 1);
}

TEST(WorkingCardSheenModel, turningOnIncreasedContrastRecoloursAndRestartsTheSweep) {
    SweepingSheen sheen;
    // Repeats the values given in the constructor, so nothing changed and the running sweep must
    // not jump back to its start.
    sheen.model.update(true, false, 10);
    EXPECT_EQ(sheen.restarts, 0);

    sheen.model.update(true, true, 10);
    EXPECT_EQ(sheen.restarts, 1);
    ASSERT_TRUE(sheen.model.colors());
    EXPECT_EQ(*sheen.model.colors(), workingCardSheenColors(false, true));
    EXPECT_TRUE(sheen.model.sweep());
}

TEST(WorkingCardSheenModel, reduceMotionHidesTheBandAndRunsNoSweepButKeepsTheDimAndTheGloss) {
    SweepingSheen sheen;
    sheen.model.update(false, false, 10);
    // The signal also announces that a sweep was taken away, so the count rises although none is
    // left.
    EXPECT_EQ(sheen.restarts, 1);
    EXPECT_FALSE(sheen.model.sweep());
    EXPECT_FALSE(sheen.model.isBandVisible());
    EXPECT_TRUE(sheen.model.colors());
    // A sweep missing because motion is reduced is the wanted state, unlike one lost through
    // sweepRemoved.
    EXPECT_FALSE(sheen.model.needsRestart());

    sheen.model.layout(QSizeF(500, 100));
    sheen.clock.advance(std::chrono::seconds(1));
    EXPECT_FALSE(sheen.model.sweep());
    EXPECT_FALSE(sheen.model.isBandVisible());

    // No layout follows here, so the sweep has to be built from the size the model already holds.
    sheen.model.update(true, false, 10);
    EXPECT_TRUE(sheen.model.sweep());
    EXPECT_TRUE(sheen.model.isBandVisible());
}

TEST(WorkingCardSheenModel, anAppearanceChangeRecoloursWithoutRestartingTheSweep) {
    SweepingSheen sheen;
    sheen.model.setDark(true);
    EXPECT_EQ(*sheen.model.colors(), workingCardSheenColors(true, false));
    EXPECT_EQ(sheen.restarts, 0);
    EXPECT_TRUE(sheen.model.sweep());
}

TEST(WorkingCardSheenModel, aSweepThatWentMissingIsBuiltAgainAtTheNextLayout) {
    SweepingSheen sheen;
    sheen.model.sweepRemoved();
    EXPECT_TRUE(sheen.model.needsRestart());
    // The size is the same as before, so the missing sweep is the sole reason to build one, and it
    // happens without waiting for the settle delay.
    sheen.model.layout(QSizeF(300, 100));
    EXPECT_EQ(sheen.restarts, 1);
    EXPECT_TRUE(sheen.model.sweep());
}
