// Where floating meeting windows go: next to the meeting app's largest
// window from a window list, else centred near the top; and how a resized
// indicator keeps its place.
#include "meeting/coordinator/MeetingWindowPlacement.h"
#include "meeting/detection/MeetingAppWindowOwner.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// A 1440x900 screen whose top 25 px hold a panel.
const MeetingPlacementScreen kScreen{QRect(0, 0, 1440, 900), QRect(0, 25, 1440, 875)};

// Layer 0 is the default because it is the layer on which a meeting window is considered; the case
// with layer 3 expects the window to be passed over.
ScreenWindow window(const QString& owner, QRect bounds, int layer = 0) {
    return ScreenWindow{owner, layer, bounds};
}

TEST(MeetingWindowPlacement, sitsAboveTheLargestMatchingWindowOrCentredNearTheTop) {
    struct Case {
        const char* name;
        std::vector<ScreenWindow> windows;
        QPoint expected;
    };
    // Without a usable window, x is (1440 - 300) / 2 = 570 and y is 25 + 60 = 85. Above a window
    // at 200,300 that is 800 wide, x is 200 + 400 - 150 = 450 and y is 300 - 8 - 44 = 248.
    // Clamping comes last: a window at y 30 would give -22, which becomes 25 + 10 = 35, and one at
    // x 1200 would give 1350, which becomes 1440 - 10 - 300 = 1130.
    const Case cases[] = {
        {"no windows: centred, 60 below the free top", {}, QPoint(570, 85)},
        {"centred 8 above the meeting window",
         {window(u"zoom"_s, QRect(200, 300, 800, 500))},
         QPoint(450, 248)},
        {"a window narrower than 401 is ignored",
         {window(u"zoom"_s, QRect(200, 300, 400, 500))},
         QPoint(570, 85)},
        {"a window 301 high counts", {window(u"zoom"_s, QRect(200, 300, 401, 301))}, QPoint(250, 248)},
        {"a window 300 high is ignored", {window(u"zoom"_s, QRect(200, 300, 800, 300))}, QPoint(570, 85)},
        {"another layer is ignored", {window(u"zoom"_s, QRect(200, 300, 800, 500), 3)}, QPoint(570, 85)},
        {"another app is ignored", {window(u"xterm"_s, QRect(200, 300, 800, 500))}, QPoint(570, 85)},
        {"the largest wins",
         {window(u"zoom"_s, QRect(0, 300, 500, 400)), window(u"Zoom"_s, QRect(600, 400, 800, 450))},
         QPoint(850, 348)},
        {"the first of equal areas wins",
         {window(u"zoom"_s, QRect(0, 300, 500, 400)), window(u"zoom"_s, QRect(700, 300, 500, 400))},
         QPoint(100, 248)},
        {"kept 10 inside the top", {window(u"zoom"_s, QRect(200, 30, 800, 500))}, QPoint(450, 35)},
        {"kept 10 inside the right edge", {window(u"zoom"_s, QRect(1200, 300, 600, 500))}, QPoint(1130, 248)},
        {"kept 10 inside the left edge", {window(u"zoom"_s, QRect(-500, 300, 600, 500))}, QPoint(10, 248)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(meetingWindowOrigin(MeetingApp::zoom, {}, QSize(300, 44), c.windows, kScreen), c.expected);
    }
}

TEST(MeetingWindowPlacement, withoutAScreenItGoesToAHundredAHundred) {
    // The window listed is large enough and belongs to the right app, yet it has no effect:
    // without a screen the fixed point is returned.
    EXPECT_EQ(meetingWindowOrigin(MeetingApp::zoom, {}, QSize(300, 44), {window(u"zoom"_s, QRect(0, 0, 900, 900))},
                                  std::nullopt),
              QPoint(100, 100));
}

TEST(MeetingWindowPlacement, matchesTheOwnerByTheMeetingApp) {
    MeetingAppDetectionState chrome;
    // A known browser narrows the match. With it set, "firefox" no longer counts as the Meet
    // window, while without it several browsers do.
    chrome.googleMeetBrowserBundleIdentifier = u"com.google.Chrome"_s;
    MeetingAppDetectionState slack;
    slack.otherAppName = u"Slack"_s;
    MeetingAppDetectionState unnamed;
    // An empty name must match no owner. QString::contains finds an empty string in any text, so a
    // plain search without this check would accept every window.
    unnamed.otherAppName = QString();
    struct Case {
        MeetingApp app;
        QString owner;
        MeetingAppDetectionState detection;
        bool matches;
    };
    // Matching looks for a name inside the owner text and ignores case, which is why "ZOOM
    // Workplace" and "teams-for-linux" match. The full-width spelling of Firefox with blanks
    // around it has to match too, so width is folded as well.
    const Case cases[] = {
        {MeetingApp::zoom, u"zoom"_s, {}, true},
        {MeetingApp::zoom, u"ZOOM Workplace"_s, {}, true},
        {MeetingApp::zoom, u"teams"_s, {}, false},
        {MeetingApp::teams, u"Microsoft Teams"_s, {}, true},
        {MeetingApp::teams, u"teams-for-linux"_s, {}, true},
        {MeetingApp::googleMeet, u"Google-chrome"_s, {}, true},
        {MeetingApp::googleMeet, u"firefox"_s, {}, true},
        {MeetingApp::googleMeet, u"  Ｆｉｒｅｆｏｘ "_s, {}, true},
        {MeetingApp::googleMeet, u"firefox"_s, chrome, false},
        {MeetingApp::googleMeet, u"Google-chrome-beta"_s, chrome, true},
        {MeetingApp::googleMeet, u"xterm"_s, {}, false},
        {MeetingApp::other, u"Slack"_s, slack, true},
        {MeetingApp::other, u"zoom"_s, slack, false},
        {MeetingApp::other, u"anything"_s, {}, false},
        {MeetingApp::other, u"anything"_s, unnamed, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(rawText(c.app).toStdString() + " " + c.owner.toStdString());
        EXPECT_EQ(meetingAppMatchesWindowTitle(c.app, c.owner, c.detection), c.matches);
    }
}

TEST(MeetingWindowPlacement, aResizedFrameKeepsItsTopCentreInsideTheFreeArea) {
    struct Case {
        const char* name;
        QRect current;
        QSize size;
        // Empty when no free area is known; the frame then keeps its centre and is not clamped.
        std::optional<QRect> visible;
        QRect expected;
    };
    const QRect visible(0, 0, 1440, 875);
    // The new x is the old centre minus half the new width: 500 + 150 - 180 = 470. The result is
    // then held 10 inside the free area. On the right, 1100 + 150 - 234 = 1016 becomes 1440 - 10 -
    // 468 = 962; at the bottom, y 800 becomes 875 - 10 - 120 = 745. Without a free area 1300 + 150
    // - 234 = 1216 stands, although the frame then reaches past 1440.
    const Case cases[] = {
        {"grows about its centre, top kept", QRect(500, 31, 300, 44), QSize(360, 120), visible,
         QRect(470, 31, 360, 120)},
        {"pulled back from the right edge", QRect(1100, 31, 300, 44), QSize(468, 120), visible,
         QRect(962, 31, 468, 120)},
        {"pulled in from the left edge", QRect(0, 31, 300, 44), QSize(468, 120), visible, QRect(10, 31, 468, 120)},
        {"lifted off the bottom", QRect(500, 800, 300, 44), QSize(300, 120), visible, QRect(500, 745, 300, 120)},
        {"never above the top inset", QRect(500, 0, 300, 44), QSize(300, 44), visible, QRect(500, 10, 300, 44)},
        {"unclamped without a free area", QRect(1300, 31, 300, 44), QSize(468, 120), std::nullopt,
         QRect(1216, 31, 468, 120)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(frameKeepingTopCenter(c.current, c.size, c.visible), c.expected);
    }
}

} // namespace
