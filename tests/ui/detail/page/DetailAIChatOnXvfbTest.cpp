// The chat's entry, popover and panel on a note's page in a real window
// under a window manager on the test's own X server, with the user's mouse
// as another client (xdotool): no model shows the popover and never the
// panel, its button asks for the model page, the switched-off chat has no
// entry, and drags on the handle stop at 300 and 700, a second going on
// from the first's width; the page with the panel at both limits is drawn
// light and dark for a person to look at.
#include "DetailPageFixture.h"
#include "DetailPageWindow.h"
#include "ScreenshotProbes.h"
#include "XvfbGui.h"

#include "state/VirevidState.h"
#include "support/PrivateOpenbox.h"
#include "support/RequiredTools.h"
#include "support/SpinUntil.h"
#include "support/Xdotool.h"
#include "ui/aichat/AIChatPanelHost.h"

#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

class DetailAIChatOnXvfb : public DetailPageWindowTest<DetailPageFixture> {
protected:
    void SetUp() override {
        DetailPageWindowTest<DetailPageFixture>::SetUp();
        if (IsSkipped())
            return;
        REQUIRE_TOOLS(u"openbox"_s, u"xdotool"_s);
        display = qEnvironmentVariable("DISPLAY");
        windowManager = std::make_unique<PrivateOpenbox>(display);
        ASSERT_TRUE(windowManager->isReady());
        aiChat.modelChosen = [this] { return modelChosen; };
    }

    // A point of an item in the screen's pixels.
    QPoint onScreen(const QQuickItem* item, QPointF point) const {
        return view->mapToGlobal(item->mapToScene(point).toPoint());
    }
    // xdotool's --sync waits until the pointer has moved, so a move to where
    // it already is would wait out the hang bound: that one is skipped.
    void mouseTo(QPoint screen) {
        const QString at = user().run({u"getmouselocation"_s});
        if (at.startsWith(u"x:%1 y:%2 "_s.arg(screen.x()).arg(screen.y())))
            return;
        user().run({u"mousemove"_s, u"--sync"_s, QString::number(screen.x()), QString::number(screen.y())});
    }
    void click(const QQuickItem* item) {
        mouseTo(onScreen(item, QPointF(item->width() / 2, item->height() / 2)));
        user().run({u"click"_s, u"1"_s});
    }
    // Presses on the handle's middle, moves by `dx` in a few steps and lets
    // go; returns once the page has seen the release.
    void dragHandle(int dx) {
        QQuickItem* handle = named(u"aiChatResizeHandle"_s);
        const QPoint start = onScreen(handle, QPointF(handle->width() / 2, handle->height() / 2));
        mouseTo(start);
        user().run({u"mousedown"_s, u"1"_s});
        for (int step = 1; step <= 4; ++step)
            mouseTo(start + QPoint(dx * step / 4, 0));
        user().run({u"mouseup"_s, u"1"_s});
        EXPECT_TRUE(spinUntil([&] { return !handle->property("dragging").toBool(); }));
        settle();
    }
    // Once the slide has ended, the panel stands beside the transcript.
    ::testing::AssertionResult panelSettled(double width) {
        QQuickItem* place = named(u"aiChatPanelPlace"_s);
        QQuickItem* slot = named(u"aiChatPanelSlot"_s);
        if (!place || !slot)
            return ::testing::AssertionFailure() << "no panel slot";
        if (spinUntil([&] {
                return slot->isVisible() && std::abs(place->width() - width) < 0.5 &&
                       std::abs(slot->width() - (width + 8)) < 0.5 && slot->property("reveal").toDouble() == 1.0;
            }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "panel " << place->width() << ", slot " << slot->width() << ", shown "
                                             << slot->property("reveal").toDouble();
    }
    Xdotool user() const { return Xdotool(display); }

    QString display;
    std::unique_ptr<PrivateOpenbox> windowManager;
    bool modelChosen = false;
};

struct ChatPanelLook {
    const char* name;
    bool dark;
};

class DetailAIChatScreenshots : public DetailAIChatOnXvfb, public ::testing::WithParamInterface<ChatPanelLook> {};

} // namespace

TEST_F(DetailAIChatOnXvfb, withoutAModelTheEntryShowsThePopoverWhoseButtonAsksForTheModelPage) {
    DetailedTranscriptionViewModel& shown = showPage(addNote(u"Notes from the call."_s));
    QQuickItem* entry = named(u"aiChatToolbarEntry"_s);
    ASSERT_TRUE(entry->isVisible());
    click(entry);
    ASSERT_TRUE(spinUntil([&] { return shows(u"aiChatNeedsModelButton"_s); }));
    EXPECT_TRUE(shown.aiChat()->needsModelPopoverVisible());
    EXPECT_FALSE(shown.aiChat()->showAIPanel());
    EXPECT_FALSE(shows(u"aiChatPanelSlot"_s)) << "never the panel";

    click(named(u"aiChatNeedsModelButton"_s));
    ASSERT_TRUE(spinUntil([&] { return state->pendingNavigation() == NavigationItem::ai; }));
    EXPECT_TRUE(spinUntil([&] { return !shows(u"aiChatNeedsModelButton"_s); }));
    EXPECT_FALSE(shown.aiChat()->needsModelPopoverVisible());
    EXPECT_FALSE(shown.aiChat()->showAIPanel()) << "the button does not open the panel";

    // Escape closes the popover as the system's dismissal does.
    click(entry);
    ASSERT_TRUE(spinUntil([&] { return shows(u"aiChatNeedsModelButton"_s); }));
    user().key(u"Escape"_s);
    EXPECT_TRUE(spinUntil([&] { return !shown.aiChat()->needsModelPopoverVisible(); }));
    EXPECT_FALSE(shows(u"aiChatPanelSlot"_s));
}

TEST_F(DetailAIChatOnXvfb, theSwitchedOffChatHasNoEntry) {
    state->setAiChatEnabled(false);
    showPage(addNote(u"Notes from the call."_s));
    EXPECT_FALSE(named(u"aiChatToolbarEntry"_s)->isVisible());
    EXPECT_TRUE(named(u"detailMoreActions"_s)->isVisible()) << "the rest of the toolbar stays";
}

TEST_F(DetailAIChatOnXvfb, theSwitchIsFollowedWhileThePageIsOpenAndAnOpenPanelStays) {
    modelChosen = true;
    DetailedTranscriptionViewModel& shown = showPage(addNote(u"Notes from the call."_s));
    QQuickItem* entry = named(u"aiChatToolbarEntry"_s);
    ASSERT_TRUE(entry->isVisible());
    click(entry);
    ASSERT_TRUE(panelSettled(420));

    state->setAiChatEnabled(false);
    EXPECT_TRUE(spinUntil([&] { return !entry->isVisible(); })) << "the entry goes at once";
    EXPECT_TRUE(shown.aiChat()->showAIPanel()) << "the open panel stays until its own close";
    EXPECT_TRUE(shows(u"aiChatPanelSlot"_s));
    shown.aiChat()->closePanel();

    state->setAiChatEnabled(true);
    EXPECT_TRUE(spinUntil([&] { return entry->isVisible(); })) << "and comes back at once";
    EXPECT_TRUE(named(u"detailMoreActions"_s)->isVisible());
}

TEST_F(DetailAIChatOnXvfb, thePopoverGoesWithAnEntryThatTheSwitchTakesAway) {
    DetailedTranscriptionViewModel& shown = showPage(addNote(u"Notes from the call."_s));
    click(named(u"aiChatToolbarEntry"_s));
    ASSERT_TRUE(spinUntil([&] { return shows(u"aiChatNeedsModelButton"_s); }));
    state->setAiChatEnabled(false);
    EXPECT_TRUE(spinUntil([&] { return !shows(u"aiChatNeedsModelButton"_s); }));
    EXPECT_FALSE(shown.aiChat()->needsModelPopoverVisible());
}

// The arrow's tip is on the entry's bottom edge, under the entry's middle,
// also where the window's edge moves the popover away from the entry.
TEST_F(DetailAIChatOnXvfb, thePopoversArrowPointsAtTheEntry) {
    for (const int width : {1200, 700}) {
        SCOPED_TRACE(width);
        showPage(addNote(u"Notes from the call."_s));
        view->resize(width, 700);
        ASSERT_TRUE(spinUntil([&] { return root()->width() == width; }));
        QQuickItem* entry = named(u"aiChatToolbarEntry"_s);
        click(entry);
        ASSERT_TRUE(spinUntil([&] { return shows(u"aiChatNeedsModelButton"_s); }));
        settle();
        QQuickItem* arrow = named(u"aiChatNeedsModelPopoverArrow"_s);
        ASSERT_TRUE(arrow);
        ASSERT_TRUE(arrow->isVisible());
        const QPointF tip = arrow->mapToScene(QPointF(arrow->width() / 2, 0));
        const QPointF entryBottom = entry->mapToScene(QPointF(entry->width() / 2, entry->height()));
        EXPECT_NEAR(tip.x(), entryBottom.x(), 1.0);
        EXPECT_NEAR(tip.y(), entryBottom.y(), 1.0);
        user().key(u"Escape"_s);
        ASSERT_TRUE(spinUntil([&] { return !shows(u"aiChatNeedsModelButton"_s); }));
    }
}

TEST_F(DetailAIChatOnXvfb, dragsOnTheHandleStopAtTheLimitsAndASecondGoesOnFromTheFirstsWidth) {
    modelChosen = true;
    DetailedTranscriptionViewModel& shown = showPage(addNote(u"Notes from the call."_s));
    click(named(u"aiChatToolbarEntry"_s));
    ASSERT_TRUE(panelSettled(420));

    dragHandle(-60);
    EXPECT_DOUBLE_EQ(shown.aiChat()->chatPanelWidth(), 480) << "towards the leading edge widens it";
    dragHandle(30);
    EXPECT_DOUBLE_EQ(shown.aiChat()->chatPanelWidth(), 450) << "from the first drag's width";
    dragHandle(-400);
    EXPECT_DOUBLE_EQ(shown.aiChat()->chatPanelWidth(), 700);
    EXPECT_TRUE(panelSettled(700));
    dragHandle(600);
    EXPECT_DOUBLE_EQ(shown.aiChat()->chatPanelWidth(), 300);
    EXPECT_TRUE(panelSettled(300));
    EXPECT_DOUBLE_EQ(harness.settings.value(u"aiChatPanelWidth"_s).toDouble(), 300);

    // The width outlives the page.
    DetailedTranscriptionViewModel& next = page(addNote(u"Another note."_s));
    EXPECT_DOUBLE_EQ(next.aiChat()->chatPanelWidth(), 300);
}

TEST_P(DetailAIChatScreenshots, drawsThePageWithThePanelAtItsNarrowestAndWidest) {
    const ChatPanelLook look = GetParam();
    loadsParagraphs = true;
    modelChosen = true;
    const std::shared_ptr<Message> note = addNote(
        u"We went through the plan for the spring release. Everyone agreed on the dates, and the design "
        u"review moves to Thursday."_s);
    note->setTitle(u"Planning meeting"_s);
    note->setTimestampedText(
        u"[00:00:00.000 --> 00:00:04.000] We went through the plan for the spring release.\n"
        "[00:00:04.000 --> 00:00:09.000] Everyone agreed on the dates, and the design review moves to Thursday.\n"_s);
    DetailedTranscriptionViewModel& shown = showPage(note);
    view->resize(1200, 700);
    ASSERT_TRUE(spinUntil([&] { return root()->width() == 1200 && root()->height() == 700; }));
    setDark(look.dark);
    click(named(u"aiChatToolbarEntry"_s));
    ASSERT_TRUE(panelSettled(420));
    dragHandle(-400);
    ASSERT_TRUE(panelSettled(700));
    saveScreenshot(view->grabWindow(), u"detail-ai-chat-700-"_s + QString::fromLatin1(look.name));
    dragHandle(500);
    ASSERT_TRUE(panelSettled(300));
    saveScreenshot(view->grabWindow(), u"detail-ai-chat-300-"_s + QString::fromLatin1(look.name));
    EXPECT_DOUBLE_EQ(shown.aiChat()->chatPanelWidth(), 300);

    // Without a model the entry's popover explains why.
    shown.aiChat()->closePanel();
    modelChosen = false;
    click(named(u"aiChatToolbarEntry"_s));
    ASSERT_TRUE(spinUntil([&] { return shows(u"aiChatNeedsModelButton"_s); }));
    settle();
    saveScreenshot(view->grabWindow(), u"detail-ai-chat-popover-"_s + QString::fromLatin1(look.name));
}

INSTANTIATE_TEST_SUITE_P(Looks, DetailAIChatScreenshots, ::testing::Values(ChatPanelLook{"light", false}, ChatPanelLook{"dark", true}),
                         [](const ::testing::TestParamInfo<ChatPanelLook>& info) { return std::string(info.param.name); });
