/*
 * Tests how arrangeFlow places items on lines from left to right, starting a new line when the
 * next item no longer fits. A table of cases gives the offered width, spacing and items with the
 * expected total size, positions and item sizes, and one parameterized test runs them all. A
 * separate test counts calls to an item's measuring function. The vocabulary kit's texts are
 * checked for English as well.
 */
#include "ui/design/FlowArrangement.h"

#include "support/PrintTo.h"
#include "ui/design/VocabularyKitTexts.h"
#include "ui/design/LocalizedTextExpectations.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>

#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

// One arrangement with its expected result. positions and sizes follow the order of items, one
// entry for each.
struct FlowCase {
    std::string name;
    // No value means no limit on the width, which the cases also expect of an infinite one.
    std::optional<double> proposedWidth;
    double spacing;
    std::vector<FlowItem> items;
    QSizeF size;
    std::vector<QPointF> positions;
    std::vector<QSizeF> sizes;
};

// A chip of a fixed ideal size whose text wraps: at a narrower width it
// needs as many lines of `height` as its ideal width takes.
FlowItem wrapping(double width, double height) {
    // With an ideal width of 250 and height 20, a width of 100 gives ceil(2.5) = 3 lines and so a
    // height of 60. A width of 0 would divide by zero, so it counts as one line.
    return {QSizeF(width, height), [width, height](double at) {
                const double lines = at > 0 ? std::ceil(width / at) : 1;
                return lines * height;
            }};
}

FlowItem fixed(double width, double height) {
    // Without a measuring function the height stays ideal even when the width is narrowed: 40 x 10
    // in a width of 0 becomes 0 x 10.
    return {QSizeF(width, height), nullptr};
}

std::vector<FlowCase> flowCases() {
    const double unbounded = std::numeric_limits<double>::infinity();
    // In 110, two items of 50 take 50 + 8 + 50 = 108 and the third would need 166, so it moves
    // down to y = 24 + 8 = 32, below the taller item. The total width is the widest line, 108, not
    // the 110 offered. At width 0 the spacing decides: 8 pushes the second item past the edge and
    // onto a new line, while 0 leaves it fitting at x 0.
    return {
        {"none", 200.0, 8, {}, {0, 0}, {}, {}},
        {"none unbounded", std::nullopt, 8, {}, {0, 0}, {}, {}},
        {"unbounded stays on one line",
         std::nullopt,
         8,
         {fixed(50, 20), fixed(70, 30), fixed(40, 10)},
         {50 + 70 + 40 + 2 * 8, 30},
         {{0, 0}, {58, 0}, {136, 0}},
         {{50, 20}, {70, 30}, {40, 10}}},
        {"an infinite width is unbounded",
         unbounded,
         8,
         {fixed(500, 20), fixed(500, 20)},
         {1008, 20},
         {{0, 0}, {508, 0}},
         {{500, 20}, {500, 20}}},
        {"50/50/50 in 110",
         110.0,
         8,
         {fixed(50, 20), fixed(50, 24), fixed(50, 20)},
         {108, 24 + 8 + 20},
         {{0, 0}, {58, 0}, {0, 32}},
         {{50, 20}, {50, 24}, {50, 20}}},
        {"wider than the line wraps first and is narrowed to it",
         100.0,
         8,
         {fixed(30, 20), wrapping(250, 20), fixed(30, 20)},
         {100, 20 + 8 + 60 + 8 + 20},
         {{0, 0}, {0, 28}, {0, 96}},
         {{30, 20}, {100, 60}, {30, 20}}},
        {"wider than the line first on the line",
         100.0,
         0,
         {wrapping(150, 10)},
         {100, 20},
         {{0, 0}},
         {{100, 20}}},
        {"width 0 with spacing puts each item on its own line",
         0.0,
         8,
         {fixed(40, 10), fixed(60, 12)},
         {0, 10 + 8 + 12},
         {{0, 0}, {0, 18}},
         {{0, 10}, {0, 12}}},
        {"width 0 without spacing keeps them at x 0 on one line",
         0.0,
         0,
         {fixed(40, 10), fixed(60, 12)},
         {0, 12},
         {{0, 0}, {0, 0}},
         {{0, 10}, {0, 12}}},
        {"a negative width counts as 0, with spacing",
         -1.0,
         8,
         {fixed(40, 10), fixed(60, 12)},
         {0, 30},
         {{0, 0}, {0, 18}},
         {{0, 10}, {0, 12}}},
        {"a negative width counts as 0, without spacing",
         -1.0,
         0,
         {fixed(40, 10), fixed(60, 12)},
         {0, 12},
         {{0, 0}, {0, 0}},
         {{0, 10}, {0, 12}}},
        {"an item exactly as wide as the rest of the line stays on it",
         108.0,
         8,
         {fixed(50, 20), fixed(50, 20)},
         {108, 20},
         {{0, 0}, {58, 0}},
         {{50, 20}, {50, 20}}},
    };
}

class FlowArrangementTest : public testing::TestWithParam<FlowCase> {};

} // namespace

TEST_P(FlowArrangementTest, placesItemsOnLines) {
    const FlowCase& flow = GetParam();
    const FlowArrangement arrangement = arrangeFlow(flow.proposedWidth, flow.spacing, flow.items);
    EXPECT_EQ(arrangement.size, flow.size);
    EXPECT_EQ(arrangement.positions, flow.positions);
    EXPECT_EQ(arrangement.sizes, flow.sizes);
}

// Test names may hold only letters, digits and underscores and must be unique, so case names have
// to differ even after the replacement: "50/50/50 in 110" becomes "50_50_50_in_110".
INSTANTIATE_TEST_SUITE_P(Cases, FlowArrangementTest, testing::ValuesIn(flowCases()),
                         [](const testing::TestParamInfo<FlowCase>& info) {
                             std::string name;
                             // isalnum is undefined for negative values, which a plain char can
                             // hold, hence the cast.
                             for (char c : info.param.name)
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

TEST(FlowArrangement, measuresAgainOnlyItemsWiderThanTheLine) {
    int measured = 0;
    // Captured by reference, so the copies held by the items share one counter.
    const auto counting = [&measured](double width) {
        ++measured;
        // The function receives the line's width, not the item's ideal one.
        EXPECT_EQ(width, 80);
        return 44.0;
    };
    const std::vector<FlowItem> items{{QSizeF(60, 20), counting}, {QSizeF(80, 20), counting},
                                      {QSizeF(200, 20), counting}};
    const FlowArrangement arrangement = arrangeFlow(80.0, 4, items);
    // Only the item of 200 is measured; the one of exactly 80 fits and keeps its ideal height.
    EXPECT_EQ(measured, 1);
    EXPECT_EQ(arrangement.sizes.back(), QSizeF(80, 44));
}

TEST(VocabularyKitTexts, everyTextHasEnglish) {
    using namespace VocabularyKitTexts;
    expectEnglishFor({kFindPlaceholder, kReplacePlaceholder, kMoveUp, kMoveDown, kDeleteRule, kDeleteWord,
                      kFileAlertOK});
}
