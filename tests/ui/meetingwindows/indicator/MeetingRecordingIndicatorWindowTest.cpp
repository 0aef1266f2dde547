// The recording indicator and the permission hint as real windows on a
// private X server under Openbox, beside another client's window: neither
// takes the focus when it appears, both stay above a normal window raised
// later and show on every desktop, a click on the background hands the
// keyboard over, and screenshots light and dark for a person to look at.
#include "XvfbGui.h"

#include "IndicatorRig.h"
#include "ScreenshotProbes.h"
#include "platform/xcb/XcbConnection.h"
#include "support/PrivateOpenbox.h"
#include "support/RequiredTools.h"
#include "support/SpinUntil.h"
#include "support/SwappedFrames.h"
#include "support/X11Clients.h"
#include "support/XtermOfClass.h"

#include <QGuiApplication>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

std::optional<quint32> activeWindow(const XcbConnection& x) {
    return x.cardinal(x.root(), x.atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
}

// Where a window lies in the stacking order, bottom first; -1 when absent.
qsizetype stackingIndex(const XcbConnection& x, xcb_window_t window) {
    return x.cardinals(x.root(), x.atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW).indexOf(window);
}

bool onEveryDesktop(const XcbConnection& x, xcb_window_t window) {
    const QList<quint32> states = x.cardinals(window, x.atom("_NET_WM_STATE"), XCB_ATOM_ATOM);
    // Openbox keeps a sticky window on "all desktops" rather than in the
    // state list; either way it shows on every desktop.
    return states.contains(x.atom("_NET_WM_STATE_STICKY")) ||
           x.cardinal(window, x.atom("_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL) == quint32(0xFFFFFFFF);
}

// The window as seen over a plain desktop behind it.
void saveOverDesktop(QQuickWindow& window, const QString& name) {
    ASSERT_TRUE(drawnAfterChange(window));
    const QImage grabbed = window.grabWindow();
    ASSERT_FALSE(grabbed.isNull());
    QImage shown(grabbed.size() + QSize(40, 40), QImage::Format_ARGB32);
    shown.fill(QColor(150, 158, 170));
    QPainter painter(&shown);
    painter.drawImage(20, 20, grabbed);
    painter.end();
    saveScreenshot(shown, name);
}

xcb_window_t idOf(const QWindow& window) {
    return static_cast<xcb_window_t>(window.winId());
}

class MeetingFloatingWindows : public ::testing::Test {
protected:
    void SetUp() override {
        if (!xvfbAvailable())
            GTEST_SKIP() << "Xvfb is not installed";
        REQUIRE_TOOLS(u"xterm"_s, u"openbox"_s);
        m_windowManager = std::make_unique<PrivateOpenbox>(qEnvironmentVariable("DISPLAY"));
        ASSERT_TRUE(m_windowManager->isReady());
    }

    std::unique_ptr<PrivateOpenbox> m_windowManager;
    XcbConnection x{qEnvironmentVariable("DISPLAY")};
};

TEST_F(MeetingFloatingWindows, neitherTakesTheFocusAndBothStayAboveALaterWindowOnEveryDesktop) {
    XtermOfClass worker(u"worker"_s, u"80x20+80+380"_s);
    xcb_window_t workerId = 0;
    ASSERT_TRUE(spinUntil([&] { return (workerId = clientOfClass(x, "worker")) != 0; }));
    ASSERT_TRUE(spinUntil([&] { return activeWindow(x) == workerId; })) << "openbox focuses a new normal window";

    IndicatorRig rig;
    int markers = 0;
    MeetingRecordingIndicatorContent content;
    content.duration = 75;
    content.onStop = [] {};
    content.onAddMarker = [&markers] { ++markers; };
    rig.panels->showRecordingIndicator(content);
    QQuickWindow* indicator = rig.panels->indicatorWindow();
    ASSERT_NE(indicator, nullptr);
    ASSERT_TRUE(rig.hint->present([] {}, [] {}));
    QQuickWindow* hint = rig.hint->hintWindow();
    ASSERT_NE(hint, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(indicator, kHangBoundMs));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(hint, kHangBoundMs));
    for (QQuickWindow* window : {indicator, hint}) {
        SCOPED_TRACE(window->objectName().toStdString());
        ASSERT_TRUE(spinUntil([&] { return stackingIndex(x, idOf(*window)) >= 0; }));
        EXPECT_TRUE(spinUntil([&] { return onEveryDesktop(x, idOf(*window)); }));
        // Mapped without a user time: the window manager leaves the focus.
        EXPECT_EQ(x.cardinal(idOf(*window), x.atom("_NET_WM_USER_TIME"), XCB_ATOM_CARDINAL), quint32(0));
        ASSERT_TRUE(drawnAfterChange(*window));
        // Openbox composites nothing: the window is cut to its capsule.
        EXPECT_TRUE(spinUntil([&] { return !window->mask().isEmpty(); }));
        EXPECT_FALSE(window->mask().contains(QPoint(1, 1)));
        EXPECT_TRUE(window->mask().contains(QPoint(window->width() / 2, window->height() / 2)));
    }
    x.sync();
    EXPECT_EQ(activeWindow(x), workerId);
    EXPECT_FALSE(indicator->isActive());
    EXPECT_FALSE(hint->isActive());

    // A normal window opened and raised later stays below both.
    XtermOfClass later(u"later"_s, u"120x40+0+0"_s);
    xcb_window_t laterId = 0;
    ASSERT_TRUE(spinUntil([&] { return (laterId = clientOfClass(x, "later")) != 0; }));
    ASSERT_TRUE(spinUntil([&] { return activeWindow(x) == laterId; }));
    x.sync();
    const qsizetype laterIndex = stackingIndex(x, laterId);
    ASSERT_GE(laterIndex, 0);
    EXPECT_GT(stackingIndex(x, idOf(*indicator)), laterIndex);
    EXPECT_GT(stackingIndex(x, idOf(*hint)), laterIndex);

    // A click on the indicator's background gives it the keyboard: then
    // Ctrl+Shift+M adds a marker.
    QQuickItem* product = IndicatorRig::item(indicator, u"meetingIndicatorProduct"_s);
    ASSERT_NE(product, nullptr);
    const QPointF onBackground = product->mapToScene(QPointF(product->width() / 2, product->height() / 2));
    QTest::mouseClick(indicator, Qt::LeftButton, {}, onBackground.toPoint());
    ASSERT_TRUE(spinUntil([&] { return activeWindow(x) == idOf(*indicator); }));
    ASSERT_TRUE(QTest::qWaitForWindowActive(indicator, kHangBoundMs));
    QTest::keyClick(indicator, Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(markers, 1);
}

TEST_F(MeetingFloatingWindows, screenshotsOfTheIndicatorPlainAndWarningAndOfTheHint) {
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark);
        const QString look = dark ? u"dark"_s : u"light"_s;
        IndicatorRig rig;
        rig.setDark(dark);
        MeetingRecordingIndicatorContent content;
        content.duration = 754.6;
        content.onStop = [] {};
        content.onAddMarker = [] {};
        rig.panels->showRecordingIndicator(content);
        QQuickWindow* indicator = rig.panels->indicatorWindow();
        ASSERT_NE(indicator, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(indicator, kHangBoundMs));
        saveOverDesktop(*indicator, u"indicator-plain-"_s + look);

        content.warning = u"System audio unavailable: recording the microphone only"_s;
        content.onDismiss = [] {};
        rig.panels->updateRecordingIndicator(content);
        ASSERT_TRUE(spinUntil([&] {
            return IndicatorRig::item(indicator, u"meetingIndicatorWarning"_s)->isVisible() &&
                   indicator->height() > 60;
        }));
        saveOverDesktop(*indicator, u"indicator-warning-"_s + look);

        ASSERT_TRUE(rig.hint->present([] {}, [] {}));
        QQuickWindow* hint = rig.hint->hintWindow();
        ASSERT_NE(hint, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(hint, kHangBoundMs));
        saveOverDesktop(*hint, u"indicator-hint-"_s + look);
    }
}

} // namespace
