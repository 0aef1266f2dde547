// The chat's place on a note's page: the stored width as the panel shows
// it, drags on the handle, the entry with and without a chosen language
// model, the popover's way to the model page and a fresh panel per opening.
#include "ui/aichat/AIChatPanelHost.h"

#include "fakes/platform/FakeSettingsStore.h"
#include "support/PrintTo.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QSignalSpy>
#include <QVariant>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// The rig seeds and reads the width under this key directly in the store, past the host. It has to
// be the key the host itself uses, or a seeded width would read as absent and show as 420.
const QString kWidthKey = u"aiChatPanelWidth"_s;

// A page's host over fake settings, with a model choice and panel states
// the test holds.
struct HostRig {
    // A stored width goes into the settings before the host is made, so the host finds it however
    // early it reads. Without one the key stays absent, which is the state of a first run.
    explicit HostRig(std::optional<QVariant> storedWidth = std::nullopt, bool entryEnabled = true) {
        if (storedWidth)
            settings.setValue(kWidthKey, *storedWidth);
        // The callbacks capture this rig by pointer, so it must stay at its address for as long as
        // the host lives. They read the rig's fields at each call, which lets a test flip
        // modelChosen after the host is made.
        host = std::make_unique<AIChatPanelHost>(
            AIChatPanelHost::Services{
                .settings = settings,
                .chats = {.modelChosen = [this] { return modelChosen; },
                          .makeChat =
                              [this](QUuid id, QObject* owner) {
                                  askedFor.push_back(id);
                                  // The state belongs to the owner the host passes in. The rig
                                  // keeps only a QPointer to it, which turns null when the object
                                  // is deleted and so shows a test the moment of deletion.
                                  auto* chat = new QObject(owner);
                                  made.emplace_back(chat);
                                  return chat;
                              }},
                .entryEnabled = entryEnabled,
                .openLanguageModels = [this] { ++navigations; },
            },
            noteId);
    }
    // Asks the store and not the host, so a test can tell a width that was written from one that
    // is merely shown.
    double storedWidth() const { return settings.value(kWidthKey).toDouble(); }

    FakeSettingsStore settings;
    QUuid noteId = QUuid::createUuid();
    bool modelChosen = true;
    int navigations = 0;
    std::vector<QUuid> askedFor;
    std::vector<QPointer<QObject>> made;
    // Declared last and so destroyed first: the settings and the fields its callbacks use are
    // still there while the host goes.
    std::unique_ptr<AIChatPanelHost> host;
};

// No event loop runs between a test's steps, so an object given to deleteLater stays until this
// delivers its pending delete event. Calling it marks the exact point at which such objects may
// go.
void runDeferredDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

// A panel of no width would hide the chat and one of endless width the
// transcript; every other stored width shows as it is.
TEST(AIChatPanelHost, readsAStoredWidthThatIsNotAFiniteNumberAboveZeroAsTheDefault) {
    struct Case {
        const char* name;
        std::optional<QVariant> stored;
        double shown;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The text case reaches the host as a number too: QVariant turns "wide" into 0. The 120 and
    // 1200 cases lie outside the 300 to 700 a drag allows, and show that reading does not clamp.
    const Case cases[] = {
        {"absent", std::nullopt, 420},
        {"not a number", QVariant(nan), 420},
        {"infinite", QVariant(inf), 420},
        {"minus infinite", QVariant(-inf), 420},
        {"zero", QVariant(0.0), 420},
        {"negative", QVariant(-50.0), 420},
        {"text", QVariant(u"wide"_s), 420},
        {"below the drag limits", QVariant(120.0), 120},
        {"above the drag limits", QVariant(1200.0), 1200},
        {"a dragged width", QVariant(555.5), 555.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostRig rig(c.stored);
        EXPECT_DOUBLE_EQ(rig.host->chatPanelWidth(), c.shown);
        rig.host->pressEntry();
        // A drag has to start from the width on screen, so the fallback to 420 must reach the
        // start width as well.
        EXPECT_DOUBLE_EQ(rig.host->dragStartWidth(), c.shown);
    }
}

TEST(AIChatPanelHost, dragsTowardsTheLeadingEdgeWidenThePanelWithinThreeHundredAndSevenHundred) {
    struct Case {
        double translation;
        double width;
    };
    // The new width is 420 minus the translation, then clamped: -80 gives 500, 119 gives 301 just
    // inside the limit, and -281 gives 701, which becomes 700.
    const Case cases[] = {{-80, 500}, {120, 300}, {119, 301}, {-280, 700}, {-281, 700}, {0, 420}, {-1000, 700},
                          {1000, 300}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.translation);
        HostRig rig;
        rig.host->pressEntry();
        rig.host->dragChanged(c.translation);
        EXPECT_DOUBLE_EQ(rig.host->chatPanelWidth(), c.width);
        EXPECT_DOUBLE_EQ(rig.storedWidth(), c.width) << "written at once, on every change";
    }
}

TEST(AIChatPanelHost, eachChangeOfADragCountsFromWhereTheDragBeganAndTheNextDragFromWhereItEnded) {
    HostRig rig;
    rig.host->pressEntry();
    QSignalSpy widths(rig.host.get(), &AIChatPanelHost::chatPanelWidthChanged);
    rig.host->dragChanged(-30);
    // A translation is the whole distance since the drag began, not a step. The width goes 420,
    // 450, 520; adding up the three changes would give 650.
    rig.host->dragChanged(-100);
    rig.host->dragChanged(-100);
    EXPECT_DOUBLE_EQ(rig.host->chatPanelWidth(), 520);
    EXPECT_EQ(widths.count(), 2) << "no notice without a change";
    rig.host->dragEnded();

    rig.host->dragChanged(50);
    EXPECT_DOUBLE_EQ(rig.host->chatPanelWidth(), 470) << "from the first drag's width, not from 420";
    // 520 less 400 is 120, which clamps to 300. Ending the drag here makes 300 the next start;
    // from the unclamped 120, the following change of -10 would give 130 and show as 300 instead
    // of 310.
    rig.host->dragChanged(400);
    rig.host->dragEnded();
    EXPECT_DOUBLE_EQ(rig.host->chatPanelWidth(), 300);
    rig.host->dragChanged(-10);
    EXPECT_DOUBLE_EQ(rig.host->chatPanelWidth(), 310) << "from the clamped end of the last drag";
    EXPECT_DOUBLE_EQ(rig.storedWidth(), 310);
}

TEST(AIChatPanelHost, aWidthStoredOutsideTheLimitsShowsUntilTheFirstChangeOfADragClampsIt) {
    HostRig wide(QVariant(950.0));
    wide.host->pressEntry();
    EXPECT_DOUBLE_EQ(wide.host->chatPanelWidth(), 950);
    EXPECT_DOUBLE_EQ(wide.storedWidth(), 950) << "showing it writes nothing";
    // A change of zero distance still passes through the clamp, so 950 becomes 700 without any
    // movement.
    wide.host->dragChanged(0);
    EXPECT_DOUBLE_EQ(wide.host->chatPanelWidth(), 700);
    EXPECT_DOUBLE_EQ(wide.storedWidth(), 700);

    HostRig narrow(QVariant(100.0));
    narrow.host->pressEntry();
    narrow.host->dragChanged(-50);
    EXPECT_DOUBLE_EQ(narrow.host->chatPanelWidth(), 300) << "100 widened by 50 is still below the limit";

    HostRig broken{QVariant(std::numeric_limits<double>::quiet_NaN())};
    broken.host->pressEntry();
    // 420 plus 20. Had the drag started from the stored NaN, the arithmetic would have stayed NaN.
    broken.host->dragChanged(-20);
    EXPECT_DOUBLE_EQ(broken.host->chatPanelWidth(), 440) << "from the default it read";
}

TEST(AIChatPanelHost, withoutAChosenModelTheEntryShowsThePopoverAndNeverThePanel) {
    HostRig rig;
    rig.modelChosen = false;
    // The spy also catches a panel that opens and closes again within a press, which the final
    // state alone would hide.
    QSignalSpy panel(rig.host.get(), &AIChatPanelHost::showAIPanelChanged);
    rig.host->pressEntry();
    EXPECT_TRUE(rig.host->needsModelPopoverVisible());
    // Pressing again while the popover is up must not fall through to the panel.
    rig.host->pressEntry();
    EXPECT_FALSE(rig.host->showAIPanel());
    EXPECT_EQ(panel.count(), 0);
    EXPECT_TRUE(rig.askedFor.empty()) << "no panel state is made";

    // The system's dismissal clears the flag; once a model is chosen the
    // same press toggles the panel.
    rig.host->setNeedsModelPopoverVisible(false);
    // Nothing tells the host of the change; it asks for the choice again at the next press.
    rig.modelChosen = true;
    rig.host->pressEntry();
    EXPECT_TRUE(rig.host->showAIPanel());
    EXPECT_FALSE(rig.host->needsModelPopoverVisible());
    EXPECT_EQ(rig.host->entrySymbol(), u"sparkles.rectangle.stack.fill"_s);
    rig.host->pressEntry();
    EXPECT_FALSE(rig.host->showAIPanel());
    EXPECT_EQ(rig.host->entrySymbol(), u"sparkles"_s);
}

TEST(AIChatPanelHost, aChoiceClearedWhileThePanelIsOpenShowsThePopoverAndTheCloseActionStillCloses) {
    HostRig rig;
    rig.host->pressEntry();
    ASSERT_TRUE(rig.host->showAIPanel());
    rig.modelChosen = false;
    // The model check comes before the toggle, so this press does not close the open panel.
    // Closing through closePanel does not depend on a chosen model.
    rig.host->pressEntry();
    EXPECT_TRUE(rig.host->needsModelPopoverVisible());
    EXPECT_TRUE(rig.host->showAIPanel()) << "the panel stays open";
    rig.host->closePanel();
    EXPECT_FALSE(rig.host->showAIPanel());
}

TEST(AIChatPanelHost, thePopoversButtonClosesItAndAsksForTheModelPageWithoutOpeningThePanel) {
    HostRig rig;
    rig.modelChosen = false;
    rig.host->pressEntry();
    rig.host->openLanguageModelsFromPopover();
    EXPECT_FALSE(rig.host->needsModelPopoverVisible());
    EXPECT_EQ(rig.navigations, 1);
    EXPECT_FALSE(rig.host->showAIPanel());

    // The panel's own way to the models leaves it open.
    rig.modelChosen = true;
    rig.host->pressEntry();
    rig.host->openLanguageModels();
    EXPECT_EQ(rig.navigations, 2);
    EXPECT_TRUE(rig.host->showAIPanel());
}

TEST(AIChatPanelHost, eachOpeningMakesAFreshPanelStateForTheNoteAndTheOneBeforeGoesAfterItsView) {
    HostRig rig;
    rig.host->pressEntry();
    ASSERT_EQ(rig.askedFor.size(), 1u);
    EXPECT_EQ(rig.askedFor.front(), rig.noteId);
    EXPECT_EQ(rig.host->chat(), rig.made.front().data());
    EXPECT_EQ(rig.host->chat()->parent(), rig.host.get());

    rig.host->closePanel();
    // Delivers pending deletes to prove that closing scheduled none for the state.
    runDeferredDeletes();
    EXPECT_EQ(rig.host->chat(), rig.made.front().data()) << "the leaving view still shows it";
    EXPECT_FALSE(rig.made.front().isNull());

    rig.host->pressEntry();
    // Stops here unless there are two states, since with one, front and back would be the same
    // object.
    ASSERT_EQ(rig.made.size(), 2u);
    EXPECT_EQ(rig.host->chat(), rig.made.back().data());
    EXPECT_FALSE(rig.made.front().isNull()) << "not while its view may still use it";
    // The second opening replaced the first state and left its deletion pending, so it lives until
    // this call.
    runDeferredDeletes();
    EXPECT_TRUE(rig.made.front().isNull());
    EXPECT_FALSE(rig.made.back().isNull());
}

// The app-wide switch can change while the page is open: the entry follows,
// an open panel stays, and a popover whose entry goes closes with it.
TEST(AIChatPanelHost, theEntryFollowsTheSwitchWhileTheOpenPanelStays) {
    HostRig rig;
    AIChatPanelHost& host = *rig.host;
    QSignalSpy shownChanges(&host, &AIChatPanelHost::entryShownChanged);
    host.pressEntry();
    ASSERT_TRUE(host.showAIPanel());

    host.setEntryEnabled(false);
    EXPECT_FALSE(host.entryShown());
    EXPECT_TRUE(host.showAIPanel());
    EXPECT_EQ(shownChanges.count(), 1);
    host.setEntryEnabled(false);
    EXPECT_EQ(shownChanges.count(), 1) << "no change, no signal";

    host.closePanel();
    // Without a model the next press raises the popover, the part that has to close with the
    // entry.
    rig.modelChosen = false;
    host.setEntryEnabled(true);
    EXPECT_TRUE(host.entryShown());
    host.pressEntry();
    ASSERT_TRUE(host.needsModelPopoverVisible());
    host.setEntryEnabled(false);
    EXPECT_FALSE(host.needsModelPopoverVisible());
    EXPECT_FALSE(host.showAIPanel());
    // Off, on and off again; the repeated off in between added nothing.
    EXPECT_EQ(shownChanges.count(), 3);
}
