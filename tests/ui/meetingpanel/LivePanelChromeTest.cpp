#include "ui/meetingpanel/LivePanelChrome.h"

#include <QWindow>

#include <gtest/gtest.h>

namespace {

using Measures = LivePanelChrome::WindowMeasures;

// The three buttons of a titled window 28 points high, 20 points apart.
Measures titledWindow() {
    Measures window;
    window.frameHeight = 548;
    window.contentLayoutHeight = 520;
    window.buttons = {QRectF(8, 6, 14, 16), QRectF(28, 6, 14, 16), QRectF(48, 6, 14, 16)};
    return window;
}

} // namespace

TEST(LivePanelChrome, measuresTheTitlebarAndKeepsTwelvePointsAfterTheRightmostButton) {
    struct Case {
        const char* name;
        Measures window;
        LivePanelChrome expected;
    };
    Measures withoutZoom = titledWindow();
    withoutZoom.buttons[2].reset();
    Measures withoutButtons = titledWindow();
    withoutButtons.buttons = {};
    Measures flush = titledWindow();
    flush.contentLayoutHeight = flush.frameHeight;
    Measures shorter = titledWindow();
    shorter.contentLayoutHeight = shorter.frameHeight + 5;
    Measures atTheEdge = titledWindow();
    atTheEdge.buttons = {QRectF(-14, 6, 14, 16), std::nullopt, std::nullopt};
    // Buttons in any order: the largest right edge counts.
    Measures unordered = titledWindow();
    unordered.buttons = {QRectF(48, 6, 14, 16), QRectF(8, 6, 14, 16), std::nullopt};
    const Case cases[] = {
        {"three buttons", titledWindow(), {28, 74}},
        {"zoom hidden", withoutZoom, {28, 54}},
        {"no buttons", withoutButtons, {28, 0}},
        {"frame as tall as the content", flush, {0, 74}},
        {"content taller than the frame", shorter, {0, 74}},
        {"button ending at the left edge", atTheEdge, {28, 0}},
        {"unordered buttons", unordered, {28, 74}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LivePanelChrome chrome = LivePanelChrome::measure(c.window);
        EXPECT_DOUBLE_EQ(chrome.titlebarHeight, c.expected.titlebarHeight);
        EXPECT_DOUBLE_EQ(chrome.leadingInset, c.expected.leadingInset);
    }
}

// The window manager draws the panel's title bar and buttons outside the
// client area, so a real window measures as no chrome at all, whatever its
// size and however the window manager decorates it.
TEST(LivePanelChrome, aWindowWithTheWindowManagersFrameHasNoChrome) {
    QWindow window;
    window.resize(400, 520);
    EXPECT_EQ(LivePanelChrome::measure(window), LivePanelChrome{});
    window.resize(400, 380);
    EXPECT_EQ(LivePanelChrome::measure(window), LivePanelChrome{});
}

TEST(LivePanelChrome, placesTheHeaderInTheTitlebarOrGivesItTheCompactForm) {
    struct Case {
        LivePanelChrome chrome;
        double height;
        double leading;
        double vertical;
        bool underTitlebar;
    };
    const Case cases[] = {
        {{28, 78}, 28, 78, 0, true},
        {{0, 0}, 22, 14, 8, false},
        // A title bar lower than the compact header still takes the content
        // under it, but the header keeps its 22 points.
        {{16, 0}, 22, 14, 0, true},
        {{22, 60}, 22, 60, 0, true},
        {{0, 40}, 22, 40, 8, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.chrome.titlebarHeight << "/" << c.chrome.leadingInset);
        EXPECT_DOUBLE_EQ(c.chrome.headerHeight(), c.height);
        EXPECT_DOUBLE_EQ(c.chrome.headerLeadingPadding(), c.leading);
        EXPECT_DOUBLE_EQ(LivePanelChrome::kHeaderTrailingPadding, 10);
        EXPECT_DOUBLE_EQ(c.chrome.headerVerticalPadding(), c.vertical);
        EXPECT_EQ(c.chrome.extendsUnderTitlebar(), c.underTitlebar);
    }
}
