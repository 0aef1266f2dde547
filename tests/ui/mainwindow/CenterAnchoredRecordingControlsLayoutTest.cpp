/*
 * Checks a layout that keeps its first subview in the middle and hangs the second off its right
 * edge after the spacing. One test asks for sizes from a proposal and a list of subviews, another
 * for the frames inside a given rectangle. The last feeds the size from the first call into the
 * second, which shows that the two agree.
 */
#include "ui/mainwindow/CenterAnchoredRecordingControlsLayout.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

std::string describe(const QSizeF& size) {
    return std::to_string(size.width()) + "x" + std::to_string(size.height());
}

} // namespace

TEST(CenterAnchoredRecordingControlsLayout, reservesTheSecondSubviewsReachOnBothSidesOfTheFirst) {
    struct Case {
        const char* name;
        std::optional<double> proposedWidth;
        std::optional<double> proposedHeight;
        QList<QSizeF> subviews;
        QSizeF expected;
    };
    // Unproposed, the width is twice the way from the first subview's centre to the second's far
    // edge: 2 × (30 + 8 + 40) = 156 for widths 60 and 40. The height is the larger of the first
    // two. Without subviews an unproposed side is 10.
    const Case cases[] = {
        {"no subviews, nothing proposed", std::nullopt, std::nullopt, {}, {10, 10}},
        {"no subviews, a width proposed", 300.0, std::nullopt, {}, {300, 10}},
        {"no subviews, a height proposed", std::nullopt, 86.0, {}, {10, 86}},
        // The spacing counts without a second subview: 60 + 2 × 8.
        {"one subview", std::nullopt, std::nullopt, {{60, 60}}, {76, 60}},
        // 2 × (8 + 30 + 120).
        {"two subviews", std::nullopt, std::nullopt, {{60, 60}, {120, 56}}, {316, 60}},
        {"a taller second subview", std::nullopt, std::nullopt, {{60, 60}, {40, 70}}, {156, 70}},
        {"a first subview wider than twice the reach", std::nullopt, std::nullopt, {{200, 20}, {0, 0}}, {216, 20}},
        {"the proposal wins", 800.0, 86.0, {{60, 60}, {120, 56}}, {800, 86}},
        {"a third subview takes no room", std::nullopt, std::nullopt, {{60, 60}, {120, 56}, {500, 500}}, {316, 60}},
    };
    const CenterAnchoredRecordingControlsLayout layout{8};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QSizeF size = layout.sizeThatFits(c.proposedWidth, c.proposedHeight, c.subviews);
        EXPECT_EQ(size, c.expected) << describe(size);
    }
}

TEST(CenterAnchoredRecordingControlsLayout, centresTheFirstSubviewAndStartsTheSecondAfterTheSpacing) {
    const CenterAnchoredRecordingControlsLayout layout{8};
    const QList<std::optional<QRectF>> frames =
        layout.placeSubviews(QRectF(100, 0, 800, 86), {{60, 60}, {120, 56}, {30, 30}});
    ASSERT_EQ(frames.size(), 3);
    // Mid x 500, mid y 43.
    EXPECT_EQ(frames[0], QRectF(470, 13, 60, 60));
    // 538 is the first frame's right edge, 530, plus the spacing of 8; 15 is 43 less half of 56.
    EXPECT_EQ(frames[1], QRectF(538, 15, 120, 56));
    EXPECT_EQ(frames[2], std::nullopt);
}

TEST(CenterAnchoredRecordingControlsLayout, aLoneSubviewSitsInTheMiddleOfItsOwnSize) {
    const CenterAnchoredRecordingControlsLayout layout{8};
    const QSizeF size = layout.sizeThatFits(std::nullopt, std::nullopt, {{60, 60}});
    const QList<std::optional<QRectF>> frames = layout.placeSubviews(QRectF(QPointF(0, 0), size), {{60, 60}});
    ASSERT_EQ(frames.size(), 1);
    // The size is 76 × 60, so the frame starts at 38 − 30 = 8.
    EXPECT_EQ(frames[0], QRectF(8, 0, 60, 60));
    EXPECT_TRUE(layout.placeSubviews(QRectF(0, 0, 10, 10), {}).isEmpty());
}
