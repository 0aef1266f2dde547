// Placement over real windows: an xterm that calls itself "zoom" on a
// private X server, read through the X11 window list, with and without a
// window manager.
#include "meeting/coordinator/MeetingWindowPlacement.h"
#include "platform/windows/XcbScreenWindowList.h"

#include "support/PrivateOpenbox.h"
#include "support/PrivateXvfb.h"
#include "support/RequiredTools.h"
#include "support/SpinUntil.h"
#include "support/XtermOfClass.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

const MeetingPlacementScreen kXvfbScreen{QRect(0, 0, 1280, 800), QRect(0, 0, 1280, 800)};
const QSize kXvfbIndicator(320, 44);

class MeetingWindowPlacementXvfb : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_TOOLS(u"Xvfb"_s, u"xterm"_s);
        m_server = std::make_unique<PrivateXvfb>();
    }
    QString display() const { return m_server->display(); }
    std::unique_ptr<PrivateXvfb> m_server;
};

// Without a window manager the xterm sits exactly where it asked to.
TEST_F(MeetingWindowPlacementXvfb, readsTheMeetingWindowAtItsPlaceAndSitsAboveIt) {
    XtermOfClass zoom(u"zoom"_s, u"100x30+150+200"_s, display());
    XtermOfClass other(u"XTerm"_s, u"150x50+0+0"_s, display());
    XcbScreenWindowList list(display());
    ASSERT_TRUE(list.isConnected());
    std::optional<ScreenWindow> meeting;
    ASSERT_TRUE(spinUntil([&] {
        meeting = windowOwnedBy(list, u"zoom"_s);
        return meeting && windowOwnedBy(list, u"XTerm"_s);
    }));
    EXPECT_EQ(meeting->layer, 0);
    EXPECT_EQ(meeting->bounds.topLeft(), QPoint(150, 200));
    ASSERT_GT(meeting->bounds.width(), 400);
    ASSERT_GT(meeting->bounds.height(), 300);

    const QPoint origin = meetingWindowOrigin(MeetingApp::zoom, {}, kXvfbIndicator, list.onScreenWindows(), kXvfbScreen);
    EXPECT_EQ(origin, QPoint(150 + meeting->bounds.width() / 2 - kXvfbIndicator.width() / 2, 200 - 8 - kXvfbIndicator.height()));
    // The larger xterm is another app's: Teams finds no window of its own.
    EXPECT_EQ(meetingWindowOrigin(MeetingApp::teams, {}, kXvfbIndicator, list.onScreenWindows(), kXvfbScreen),
              QPoint((1280 - 320) / 2, 60));
}

// Under a window manager the client list names the xterm, whose bounds are
// those of the manager's frame around it, in root coordinates.
TEST_F(MeetingWindowPlacementXvfb, readsTheClientListOfAWindowManager) {
    REQUIRE_TOOLS(u"openbox"_s);
    PrivateOpenbox windowManager(display());
    ASSERT_TRUE(windowManager.isReady());
    XtermOfClass zoom(u"zoom"_s, u"100x30+150+200"_s, display());
    XcbScreenWindowList list(display());
    std::optional<ScreenWindow> meeting;
    ASSERT_TRUE(spinUntil([&] {
        meeting = windowOwnedBy(list, u"zoom"_s);
        return meeting.has_value();
    }));
    // The bounds are the manager's frame, title bar included, which the
    // xterm's geometry places.
    EXPECT_EQ(meeting->bounds.topLeft(), QPoint(150, 200));
    const QPoint origin = meetingWindowOrigin(MeetingApp::zoom, {}, kXvfbIndicator, list.onScreenWindows(), kXvfbScreen);
    EXPECT_EQ(origin.y(), meeting->bounds.y() - 8 - kXvfbIndicator.height());
    EXPECT_EQ(origin.x(), meeting->bounds.x() + meeting->bounds.width() / 2 - kXvfbIndicator.width() / 2);
}

TEST(MeetingWindowPlacementNoServer, aDisplayThatCannotBeReachedListsNothing) {
    XcbScreenWindowList list(u":9999"_s);
    EXPECT_FALSE(list.isConnected());
    EXPECT_TRUE(list.onScreenWindows().empty());
}

} // namespace
