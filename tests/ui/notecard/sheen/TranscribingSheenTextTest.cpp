// The sheen text in a window on the offscreen platform: when its band sweeps,
// which way, and what it reports. The software backend draws no masks, so
// these look at the item's state, not at pixels.
#include "ui/qml/notecard/TranscribingSheenTextView.h"

#include "support/SpinUntil.h"
#include "ui/view/QuickViewHarness.h"

#include <QQmlContext>
#include <QQmlProperty>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Loads the host page from the test source directory and hands it the given properties at load, so
// a test can choose the starting state. The band's motion is read by property name, and a name
// that does not exist would read as false.
class SheenTextHarness : public QuickViewHarness {
public:
    explicit SheenTextHarness(const QVariantMap& properties = {}) {
        load(QUrl::fromLocalFile(QStringLiteral(MURMUR_TEST_SOURCE_DIR "/SheenTextHost.qml")), properties);
    }
    TranscribingSheenTextView* sheen() const { return item<TranscribingSheenTextView>(u"sheenText"_s); }
    bool maskShows() const { return item(u"transcribingSheenMask"_s)->isVisible(); }
    bool bandMoving() const { return sheen()->property("bandMoving").toBool(); }
    double bandX() const { return item(u"transcribingSheenBand"_s)->x(); }
};

} // namespace

TEST(TranscribingSheenText, sweepsWhileInAWindowAndStopsOutsideIt) {
    SheenTextHarness f;
    TranscribingSheenTextView* sheen = f.sheen();
    ASSERT_TRUE(sheen);
    EXPECT_TRUE(sheen->isSweeping());
    EXPECT_TRUE(f.maskShows());
    EXPECT_TRUE(f.bandMoving());
    EXPECT_EQ(sheen->restartCount(), 1);

    QQuickItem* host = sheen->parentItem();
    // An item without a parent item has no window. The old parent is kept so that the same item
    // can go back, which counts as a new start and not as the old sweep resumed.
    sheen->setParentItem(nullptr);
    f.settle();
    EXPECT_FALSE(sheen->isSweeping());
    EXPECT_FALSE(f.maskShows());
    EXPECT_FALSE(f.bandMoving());

    sheen->setParentItem(host);
    f.settle();
    EXPECT_TRUE(sheen->isSweeping());
    EXPECT_TRUE(f.bandMoving());
    EXPECT_EQ(sheen->restartCount(), 2);
}

TEST(TranscribingSheenText, reduceMotionHidesTheSheenAndRestsAtFullOpacityInTheDark) {
    SheenTextHarness f;
    TranscribingSheenTextView* sheen = f.sheen();
    ASSERT_TRUE(sheen);
    f.setDark(true);
    // The dimming scales the secondary colour's own alpha, so the expected value is taken from
    // that alpha and not from a fixed 0.9.
    EXPECT_NEAR(sheen->restingColor().alphaF(), 0.9 * sheen->secondaryColor().alphaF(), 1.0 / 255);

    f.display.setReduceMotion(true);
    f.settle();
    EXPECT_FALSE(sheen->isSweeping());
    EXPECT_FALSE(f.maskShows());
    EXPECT_FALSE(f.bandMoving());
    EXPECT_EQ(sheen->restingColor(), sheen->secondaryColor());

    f.display.setReduceMotion(false);
    f.settle();
    EXPECT_TRUE(sheen->isSweeping());
    EXPECT_TRUE(f.bandMoving());
    // One start on load and one when motion returns; neither the switch to dark nor the stop is
    // counted.
    EXPECT_EQ(sheen->restartCount(), 2);
}

TEST(TranscribingSheenText, aMirroredLayoutSweepsLeftwardsAndSwitchingRestarts) {
    for (const bool mirrored : {false, true}) {
        SCOPED_TRACE(mirrored ? "right to left" : "left to right");
        SheenTextHarness f({{u"mirrored"_s, mirrored}});
        TranscribingSheenTextView* sheen = f.sheen();
        ASSERT_TRUE(sheen);
        ASSERT_TRUE(sheen->isSweeping());
        EXPECT_EQ(sheen->sweepsRightToLeft(), mirrored);
        EXPECT_EQ(sheen->sweepFromX() > sheen->sweepToX(), mirrored);
        // The sweep's ends are band centres, while the item's x is its left edge, hence the half
        // band. A band of 120 starting from -52 has its x at -112, and one starting from 292 has
        // it at 232. Moving more than a point from there shows that the animation really runs, and
        // in the right direction.
        const double start = sheen->sweepFromX() - sheen->sweepBandWidth() / 2;
        EXPECT_TRUE(spinUntil([&] { return mirrored ? f.bandX() < start - 1 : f.bandX() > start + 1; }))
            << f.bandX() << " from " << start;

        f.setRootProperty("mirrored", !mirrored);
        EXPECT_EQ(sheen->restartCount(), 2);
        EXPECT_EQ(sheen->sweepFromX() > sheen->sweepToX(), !mirrored);
    }
}

TEST(TranscribingSheenText, aTextOfNoWidthRunsNoSweepUntilItGrows) {
    SheenTextHarness f({{u"textWidth"_s, 0}});
    TranscribingSheenTextView* sheen = f.sheen();
    ASSERT_TRUE(sheen);
    EXPECT_FALSE(sheen->isSweeping());
    EXPECT_FALSE(f.bandMoving());
    EXPECT_EQ(sheen->restartCount(), 0);

    // Nothing is running, so growth starts the sweep at once instead of settling first; 0.55 of 80
    // gives the band of 44.
    f.setRootProperty("textWidth", 80);
    EXPECT_TRUE(sheen->isSweeping());
    EXPECT_EQ(sheen->sweepBandWidth(), 44);
    EXPECT_EQ(sheen->restartCount(), 1);
}

TEST(TranscribingSheenText, aChangeOfTextOrContrastKeepsTheRunningSweep) {
    SheenTextHarness f;
    TranscribingSheenTextView* sheen = f.sheen();
    ASSERT_TRUE(sheen);
    f.setRootProperty("sheenText", u"Identifying speakers"_s);
    EXPECT_EQ(sheen->text(), u"Identifying speakers"_s);

    f.display.setIncreasedContrast(true);
    f.settle();
    // Ends the test before it can index a shorter list. The second stop rises from 0.45 to 0.675,
    // so the new look reaches the running band without a restart.
    ASSERT_EQ(sheen->bandAlphas().size(), 6);
    EXPECT_NEAR(sheen->bandAlphas()[1], 0.675, 1e-9);
    // Holds in light and dark alike: the light mix keeps the secondary's alpha, and increased
    // contrast turns off the dimming in the dark.
    EXPECT_EQ(sheen->restingColor().alphaF(), sheen->secondaryColor().alphaF());

    EXPECT_EQ(sheen->restartCount(), 1);
    EXPECT_TRUE(f.bandMoving());
}

TEST(TranscribingSheenText, restartsForAWidthChangeOfHalfAPointOrMoreOnceItSettles) {
    SheenTextHarness f;
    TranscribingSheenTextView* sheen = f.sheen();
    ASSERT_TRUE(sheen);
    const double to = sheen->sweepToX();
    // Read at once, before the settle time can run out on a slow turn of the
    // event loop: the width reaches the item as it is set.
    f.root()->setProperty("textWidth", 224.4);
    EXPECT_FALSE(sheen->isSettlingResize());
    EXPECT_EQ(sheen->sweepToX(), to);

    f.root()->setProperty("textWidth", 200);
    EXPECT_TRUE(sheen->isSettlingResize());
    EXPECT_EQ(sheen->restartCount(), 1);
    // Time is real here, so the test waits for the restart instead of moving a clock.
    EXPECT_TRUE(spinUntil([&] { return sheen->restartCount() == 2; }));
    // The end follows the new width and the new band: at 200 the band is 110, so its centre stops
    // 55 past the text's far edge.
    EXPECT_DOUBLE_EQ(sheen->sweepToX(), 200 + sheen->textInset() + sheen->sweepBandWidth() / 2);
    EXPECT_TRUE(f.bandMoving());
}

TEST(TranscribingSheenText, asksForItsSizeAndStaysOutOfTheScreenReader) {
    SheenTextHarness f;
    TranscribingSheenTextView* sheen = f.sheen();
    ASSERT_TRUE(sheen);
    EXPECT_EQ(sheen->implicitWidth(), 224);
    EXPECT_EQ(sheen->implicitHeight(), TranscribingSheenStyle::toolbarLabel().lineHeight());
    f.setRootProperty("sheenText", u"Working"_s);
    // The long text was held to the cap of 224, while a short one asks for its own width.
    EXPECT_LT(sheen->implicitWidth(), 224);
    EXPECT_GT(sheen->implicitWidth(), 0);

    // Wrapped text asks for its height at the width it is offered.
    f.setRootProperty("toolbar", false);
    // The card body style ignores the cap and wraps at the proposal, so the height can pass one
    // line while the width stays within 40.
    sheen->setProposedWidth(40);
    EXPECT_GT(sheen->implicitHeight(), TranscribingSheenStyle::cardBody().lineHeight());
    EXPECT_LE(sheen->implicitWidth(), 40);

    // The attached property is resolved through the item's QML context, which holds the imports
    // that name it. If it could not be resolved, the read would give false and the test would
    // fail.
    EXPECT_TRUE(QQmlProperty(sheen, u"Accessible.ignored"_s, qmlContext(sheen)).read().toBool());
}
