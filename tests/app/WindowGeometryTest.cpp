#include "app/WindowGeometry.h"

#include "support/PrintTo.h"

#include <gtest/gtest.h>

TEST(WindowGeometry, sizesTheMainWindowFromTheVisibleFrame) {
    struct Case {
        std::optional<QRect> frame;
        QSize expected;
    };
    const Case cases[] = {
        {QRect(0, 0, 1000, 700), {880, 630}},
        {QRect(0, 0, 2560, 1400), {1320, 860}},
        {QRect(0, 0, 800, 500), {800, 500}},
        {QRect(0, 25, 1440, 875), {1267, 787}},
        {std::nullopt, {1267, 810}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame ? c.frame->width() : -1);
        EXPECT_EQ(WindowGeometry::mainWindowDefaultSize(c.frame), c.expected);
    }
}

TEST(WindowGeometry, centresOverTheAnchorButStaysInsideTheFrame) {
    const QRect frame(0, 0, 1920, 1080);
    // Plain centring.
    EXPECT_EQ(WindowGeometry::centeredOver(QRect(0, 0, 1080, 675), QRect(400, 200, 1200, 800), frame),
              QPoint(460, 262));
    // Anchor near the right edge: pushed back in.
    EXPECT_EQ(WindowGeometry::centeredOver(QRect(0, 0, 1080, 675), QRect(1500, 600, 400, 400), frame),
              QPoint(840, 405));
    // Anchor off the top-left: clamped to the frame's origin.
    EXPECT_EQ(WindowGeometry::centeredOver(QRect(0, 0, 1080, 675), QRect(-300, -300, 200, 200), QRect(0, 30, 1920, 1050)),
              QPoint(0, 30));
    // Wider than the frame: the left edge stays visible.
    EXPECT_EQ(WindowGeometry::centeredOver(QRect(0, 0, 2000, 675), QRect(0, 0, 1920, 1080), frame).x(), 0);
}
