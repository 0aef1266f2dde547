// The level meter in a window on the offscreen platform, on the fake clock:
// what its bars draw, when its frames come, the dot's colour, and that it
// stops while its window is hidden.
#include "ui/hud/FloatingAudioLevelState.h"
#include "ui/qml/hud/VoiceTypingMeterBars.h"

#include "fakes/core/FakeClock.h"
#include "support/SpinUntil.h"
#include "ui/design/DesignColors.h"
#include "ui/view/QuickViewHarness.h"

#include <QImage>
#include <QQmlContext>
#include <QQmlProperty>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// In the middle of a display frame's slot, so that a few milliseconds
// either way stay in it.
constexpr double kMeterViewStart = 1'700'000'000.008;

struct MeterViewRig : QuickViewHarness {
    explicit MeterViewRig(bool reduceMotion = false) {
        display.setReduceMotion(reduceMotion);
        levelState.setLevel(1);
        load(QUrl::fromLocalFile(QStringLiteral(MURMUR_TEST_SOURCE_DIR) + u"/MeterHost.qml"_s),
             {{u"levelState"_s, QVariant::fromValue(&levelState)}});
    }
    ~MeterViewRig() { view.reset(); }

    VoiceTypingMeterBars* bars() const { return item<VoiceTypingMeterBars>(u"voiceTypingMeterBars"_s); }
    QQuickItem* meter() const { return item(u"voiceTypingMeterView"_s); }
    QObject* animation() const { return root()->findChild<QObject*>(u"voiceTypingMeterAnimation"_s); }
    int animationFrame() const { return animation()->property("currentFrame").toInt(); }
    // Lets the display frames run on until `count` more have passed.
    bool passFrames(int count) const {
        const int until = animationFrame() + count;
        return spinUntil([&] { return animationFrame() >= until; });
    }
    // The lit pixels down the middle of bar `index` in a grab of the window.
    int litPixelsOfBar(int index) const {
        const QImage image = view->grabWindow();
        VoiceTypingMeterBars* drawn = bars();
        const qreal left = (drawn->width() - 30.75) / 2 + 4.75 * index + 1.125;
        const int x = qRound(drawn->mapToScene(QPointF(left, 0)).x() - 0.5);
        int lit = 0;
        for (int y = 0; y < image.height(); ++y)
            lit += qRed(image.pixel(x, y)) > 128 ? 1 : 0;
        return lit;
    }

    FakeClock clock{kMeterViewStart};
    FloatingAudioLevelState levelState{clock};
};

} // namespace

// The first frame draws the rest heights although the level is full; once
// the clock moves the bars rise, and the window shows them.
TEST(VoiceTypingMeterView, drawsTheBarsOfTheClocksFrames) {
    MeterViewRig rig;
    VoiceTypingMeterBars* bars = rig.bars();
    ASSERT_TRUE(bars);
    EXPECT_EQ(bars->implicitWidth(), 30.75);
    EXPECT_EQ(bars->implicitHeight(), 24);
    EXPECT_NEAR(bars->frame().heights[3], 6.25, 1e-9);
    EXPECT_NEAR(bars->frame().heights[0], 4.99, 1e-9);
    EXPECT_NEAR(rig.litPixelsOfBar(3), 6.25, 1.5);

    rig.clock.advance(0.2);
    ASSERT_TRUE(spinUntil([&] { return bars->frame().heights[3] > 18; }));
    EXPECT_FALSE(bars->frame().processing);
    rig.settle();
    EXPECT_NEAR(rig.litPixelsOfBar(3), bars->frame().heights[3], 1.5);
    EXPECT_GT(rig.litPixelsOfBar(3), rig.litPixelsOfBar(0));

    rig.setRootProperty("processing", true);
    rig.clock.advance(1.0 / 60);
    ASSERT_TRUE(spinUntil([&] { return bars->frame().processing; }));
}

// One frame per slot of 1/60 s, or of 0.05 s with reduced motion, however
// often the display asks.
TEST(VoiceTypingMeterView, stepsAtMostOncePerInterval) {
    struct Case {
        bool reduceMotion;
        double withinSlot;
        double toNextSlot;
    };
    for (const Case& c : {Case{false, 0.004, 0.01}, Case{true, 0.03, 0.02}}) {
        SCOPED_TRACE(c.reduceMotion);
        MeterViewRig rig(c.reduceMotion);
        ASSERT_TRUE(rig.animation());
        ASSERT_TRUE(rig.passFrames(2));
        const std::optional<double> first = rig.levelState.meter()->engine().time;
        EXPECT_EQ(first, kMeterViewStart);
        rig.clock.advance(c.withinSlot);
        ASSERT_TRUE(rig.passFrames(3));
        EXPECT_EQ(rig.levelState.meter()->engine().time, first);
        rig.clock.advance(c.toNextSlot);
        ASSERT_TRUE(spinUntil([&] { return rig.levelState.meter()->engine().time != first; }));
        EXPECT_EQ(rig.levelState.meter()->engine().time, rig.clock.nowSeconds());
    }
}

// Hidden, the meter stops and keeps its last frame; shown again within half
// a second it carries on, after a longer pause it starts from rest.
TEST(VoiceTypingMeterView, stopsWhileTheWindowIsHidden) {
    MeterViewRig rig;
    QObject* animation = rig.animation();
    ASSERT_TRUE(animation);
    EXPECT_TRUE(animation->property("running").toBool());
    rig.clock.advance(0.1);
    ASSERT_TRUE(spinUntil([&] { return rig.bars()->frame().heights[3] > 10; }));

    rig.view->hide();
    rig.settle();
    EXPECT_FALSE(animation->property("running").toBool());
    const VoiceTypingMeterFrame kept = rig.bars()->frame();
    rig.clock.advance(0.1);
    rig.settle();
    EXPECT_EQ(rig.bars()->frame(), kept);
    EXPECT_EQ(rig.levelState.meter()->engine().time, kMeterViewStart + 0.1);

    rig.view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(rig.view.get(), kHangBoundMs));
    EXPECT_TRUE(animation->property("running").toBool());
    ASSERT_TRUE(spinUntil([&] { return rig.bars()->frame() != kept; }));
    EXPECT_GT(rig.bars()->frame().heights[3], 10) << "carries on";

    rig.view->hide();
    rig.settle();
    rig.clock.advance(0.6);
    rig.view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(rig.view.get(), kHangBoundMs));
    ASSERT_TRUE(spinUntil([&] { return rig.levelState.meter()->engine().time == rig.clock.nowSeconds(); }));
    EXPECT_NEAR(rig.bars()->frame().heights[3], 6.25, 1e-9) << "starts from rest";
}

// The raw level picks the dot: 0.03 is silence, 0.031 sound, even above 1;
// a transcription shows the muted dot. Reduced motion changes it at once.
TEST(VoiceTypingMeterView, dotTellsSoundSilenceAndTranscription) {
    struct Case {
        float level;
        bool processing;
        int kind;
        ColorToken colour;
    };
    const Case cases[] = {
        {0.0f, false, 1, ColorToken::warningOrange}, {0.03f, false, 1, ColorToken::warningOrange},
        {0.031f, false, 0, ColorToken::accent},      {1.5f, false, 0, ColorToken::accent},
        {0.5f, true, 2, ColorToken::hudSecondaryText},
    };
    MeterViewRig rig(/*reduceMotion=*/true);
    QQuickItem* dot = rig.item(u"voiceTypingMeterDot"_s);
    ASSERT_TRUE(dot);
    EXPECT_EQ(dot->width(), 6);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        rig.levelState.setLevel(c.level);
        rig.setRootProperty("processing", c.processing);
        EXPECT_EQ(rig.meter()->property("dotKind").toInt(), c.kind);
        EXPECT_EQ(dot->property("color").value<QColor>(), colorToken(c.colour).resolved(false));
    }
}

TEST(VoiceTypingMeterView, isHiddenFromAccessibility) {
    MeterViewRig rig;
    QQuickItem* meter = rig.meter();
    ASSERT_TRUE(meter);
    EXPECT_TRUE(QQmlProperty(meter, u"Accessible.ignored"_s, qmlContext(meter)).read().toBool());
    EXPECT_FALSE(meter->activeFocusOnTab());
}
