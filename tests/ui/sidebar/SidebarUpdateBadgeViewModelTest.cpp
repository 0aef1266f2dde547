/*
 * Puts the update badge's view model through its phases and checks what it gives the view: the
 * ring's arc, the spoken percentage, the tooltip and the requests its click makes. The two static
 * functions are tested on plain values. The rest goes through a Badge: a test sets the phase,
 * reads the model, and looks in the recorded actions for what a click asked.
 */
#include "FooterFakes.h"
#include "ui/sidebar/SidebarUpdateBadgeViewModel.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

// The model is built from phase and actions, and members are initialised in the order of
// declaration, so it has to stay last. That order also destroys it before the two objects it works
// on.
struct Badge {
    UpdateBadgeModel phase;
    RecordingUpdateBadgeActions actions;
    SidebarUpdateBadgeViewModel model{phase, actions};
};

} // namespace

// The ring's share of the circle: the turning quarter without a progress,
// at least 2 % and at most the whole circle with one.
TEST(SidebarUpdateBadgeViewModelTest, theArcFollowsTheProgressWithinTwoPercentAndTheFullCircle) {
    struct Case {
        std::optional<double> progress;
        double arc;
    };
    // Values outside the range end at its nearer bound: -0.3 gives 0.02 and 1.2 gives 1.0. NaN
    // compares false with both bounds, so a plain clamp would let it through; here it has to give
    // the lower bound.
    const Case cases[] = {
        {std::nullopt, 0.25}, {0.0, 0.02}, {-0.3, 0.02}, {0.01, 0.02}, {0.5, 0.5},
        {1.0, 1.0},           {1.2, 1.0},  {std::numeric_limits<double>::quiet_NaN(), 0.02},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.progress ? *c.progress : -1);
        EXPECT_DOUBLE_EQ(SidebarUpdateBadgeViewModel::arcFractionFor(c.progress), c.arc);
    }
    Badge b;
    b.phase.setPhase(UpdateBadgeModel::Phase::downloading(0.5));
    EXPECT_DOUBLE_EQ(b.model.arcFraction(), 0.5);
}

// The screen reader's value: a whole percentage in the locale, or nothing.
TEST(SidebarUpdateBadgeViewModelTest, theProgressReadsAsAWholePercentageInTheLocale) {
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(SidebarUpdateBadgeViewModel::progressText(0.42, english), u"42%"_s);
    EXPECT_EQ(SidebarUpdateBadgeViewModel::progressText(0.0, english), u"0%"_s);
    EXPECT_EQ(SidebarUpdateBadgeViewModel::progressText(1.0, english), u"100%"_s);
    EXPECT_EQ(SidebarUpdateBadgeViewModel::progressText(std::nullopt, english), QString());
    const QLocale arabic(QLocale::Arabic, QLocale::Egypt);
    // The expected text is put together from the locale's own digits and percent sign, so it holds
    // whichever digits the locale data uses.
    EXPECT_EQ(SidebarUpdateBadgeViewModel::progressText(0.42, arabic), arabic.toString(42) + arabic.percent());
}

// What each phase shows and what its click asks of the update driver.
TEST(SidebarUpdateBadgeViewModelTest, eachPhaseHasItsTooltipAndClick) {
    Badge b;
    int changes = 0;
    QObject::connect(&b.model, &SidebarUpdateBadgeViewModel::phaseChanged, [&] { ++changes; });

    EXPECT_FALSE(b.model.isAvailable() || b.model.isDownloading() || b.model.isReady());
    EXPECT_EQ(b.model.tooltip(), QString());
    b.model.activate();

    b.phase.setPhase(UpdateBadgeModel::Phase::available(u"2.3.1"_s));
    EXPECT_TRUE(b.model.isAvailable());
    EXPECT_TRUE(b.model.tooltip().contains(u"2.3.1"_s));
    b.model.activate();
    EXPECT_EQ(b.actions.starts, 1);

    b.phase.setPhase(UpdateBadgeModel::Phase::downloading(std::nullopt));
    EXPECT_TRUE(b.model.isDownloading());
    EXPECT_FALSE(b.model.hasProgress());
    EXPECT_EQ(b.model.tooltip(), u"Downloading update…"_s);
    EXPECT_EQ(b.model.accessibleValue(), QString());
    b.model.activate();

    b.phase.setPhase(UpdateBadgeModel::Phase::ready(u"2.3.1"_s));
    EXPECT_TRUE(b.model.isReady());
    EXPECT_EQ(b.model.tooltip(), u"Update ready: install and restart"_s);
    EXPECT_EQ(b.model.badgeText(), u"Update"_s);
    b.model.activate();

    // Four clicks were made, one in each phase. Only the one under available started a download
    // and only the one under ready installed, with that phase's version; the first click and the
    // one while downloading asked for nothing.
    EXPECT_EQ(b.actions.starts, 1);
    EXPECT_EQ(b.actions.installs, QStringList{u"2.3.1"_s});
    EXPECT_EQ(changes, 3);
}
