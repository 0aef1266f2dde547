/*
 * Checks how a model card turns its inputs into what it shows and does: the trailing control,
 * badge, progress, menu, pulse and spoken announcements. Each test sets up a rig, makes a card
 * from inputs for one installation state, then calls an action or hands over new inputs and
 * compares the card's values with the rig's counters and fakes. Some results depend on the
 * previous inputs as well as the current ones, namely the pulse, the change signals and the
 * announcements, so the order of the setInputs calls matters in those tests.
 */
#include "ModelCardRig.h"
#include "ui/design/SymbolMap.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using Trailing = ModelCardViewModel;


// The installed state alone does not decide the control. The rig gives a delete action by default,
// yet a selected card shows the mark and a bundled one shows nothing; the delete button needs a
// card that is neither and that has the action.
TEST(ModelCardViewModel, choosesTheTrailingControlByState) {
    struct Case {
        const char* name;
        State state;
        bool selected;
        bool bundled;
        bool deletable;
        ModelCardViewModel::TrailingControl expected;
        QString symbol;
        QString help;
    };
    const Case cases[] = {
        {"downloading", State::downloading(0.4), false, false, true, Trailing::CancelButton, u"stop.circle"_s,
         u"Cancel"_s},
        {"failed", State::failed(u"disk full"_s), false, false, true, Trailing::RetryButton,
         u"arrow.clockwise.circle.fill"_s, u"Retry"_s},
        {"not installed", State::notInstalled(), false, false, true, Trailing::DownloadButton,
         u"arrow.down.circle.fill"_s, u"Download"_s},
        {"extracting", State::extracting(), false, false, true, Trailing::Spinner, {}, u"Extracting"_s},
        {"verifying", State::verifying(), false, false, true, Trailing::Spinner, {}, u"Verifying"_s},
        {"in use", State::installed(), true, false, true, Trailing::InUseMark, {}, {}},
        {"installed", State::installed(), false, false, true, Trailing::DeleteButton, u"trash"_s, u"Delete"_s},
        {"installed bundled", State::installed(), false, true, true, Trailing::NoControl, {}, {}},
        {"installed without delete", State::installed(), false, false, false, Trailing::NoControl, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelCardRig rig;
        ModelCardInputs in = rig.inputs(c.state);
        in.isSelected = c.selected;
        in.isBundled = c.bundled;
        // A missing callback is how a card is told that it cannot be deleted.
        if (!c.deletable)
            in.onDelete = nullptr;
        ModelCardViewModel& card = rig.make(std::move(in));
        EXPECT_EQ(card.trailingControl(), c.expected);
        EXPECT_EQ(card.slotButtonSymbol(), c.symbol);
        EXPECT_EQ(card.slotHelp(), c.help);
        // The icon font must draw what the view model names.
        if (!c.symbol.isEmpty()) {
            // A name without a code point in the symbol map would leave the button without its
            // glyph, which comparing names alone would not show.
            EXPECT_TRUE(SymbolMap::codePoint(c.symbol).has_value());
        }
    }
}

// One method serves every variant of the button, so each case also checks that the other actions
// stay at zero. A spinner offers no action, and activating the slot then does nothing.
TEST(ModelCardViewModel, theSlotButtonActsByWhatItShows) {
    struct Case { const char* name; State state; int cancels; int downloads; int deletes; };
    const Case cases[] = {
        {"cancel", State::downloading(0.4), 1, 0, 0},
        {"retry", State::failed(u"x"_s), 0, 1, 0},
        {"download", State::notInstalled(), 0, 1, 0},
        {"delete", State::installed(), 0, 0, 1},
        {"spinner", State::verifying(), 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelCardRig rig;
        rig.make(c.state).activateSlotButton();
        EXPECT_EQ(rig.cancels, c.cancels);
        EXPECT_EQ(rig.downloadsStarted, c.downloads);
        EXPECT_EQ(rig.deletes, c.deletes);
        EXPECT_EQ(rig.selects, 0);
    }
}

// A retained download borrows only the word from the failed state: the symbol stays the download
// arrow, where a failed card shows the clockwise one, and the press still runs the download
// action.
TEST(ModelCardViewModel, aRetainedDownloadChangesOnlyTheDownloadTooltip) {
    ModelCardRig rig;
    ModelCardInputs in = rig.inputs(State::notInstalled());
    in.hasRetainedDownload = true;
    ModelCardViewModel& card = rig.make(std::move(in));
    EXPECT_EQ(card.slotHelp(), u"Retry"_s);
    EXPECT_EQ(card.slotButtonSymbol(), u"arrow.down.circle.fill"_s);
    EXPECT_EQ(card.slotButtonTint(), ModelCardViewModel::Primary);
    card.activateSlotButton();
    EXPECT_EQ(rig.downloadsStarted, 1);
}

// The percentage is cut off and not rounded: 0.999 is 99.9 percent and reads 99%, so 100% appears
// only at full progress. The fill keeps the exact value, and its soft edge is left out at both
// ends, 0 and 1.
TEST(ModelCardViewModel, showsTheTruncatedPercentageAndAFillWithASoftEdgeOnlyInBetween) {
    struct Case { double progress; QString badge; double fill; bool softEdge; };
    const Case cases[] = {
        {0, u"0%"_s, 0, false},
        {0.999, u"99%"_s, 0.999, true},
        {1, u"100%"_s, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.progress);
        ModelCardRig rig;
        ModelCardViewModel& card = rig.make(State::downloading(c.progress));
        EXPECT_EQ(card.badgeText(), c.badge);
        EXPECT_EQ(card.badgeTone(), ModelCardViewModel::Accent);
        EXPECT_TRUE(card.isDownloading());
        EXPECT_DOUBLE_EQ(card.progress(), c.fill);
        EXPECT_EQ(card.showsSoftEdge(), c.softEdge);
    }
}

TEST(ModelCardViewModel, showsTheSpeedOnlyWhenGivenAndOnlyWhileDownloading) {
    ModelCardRig rig;
    ModelCardInputs in = rig.inputs(State::downloading(0.5));
    // The inputs are passed as a copy here, so the test can go on changing its own and hand them
    // over again.
    ModelCardViewModel& card = rig.make(in);
    EXPECT_TRUE(card.downloadSpeedText().isEmpty());
    in.downloadSpeed = u"2.5 MB/s"_s;
    card.setInputs(in);
    EXPECT_EQ(card.downloadSpeedText(), u"2.5 MB/s"_s);
    // The speed text is still set in these inputs; it is the state that hides it.
    in.installationState = State::verifying();
    card.setInputs(in);
    EXPECT_TRUE(card.downloadSpeedText().isEmpty());
    EXPECT_EQ(card.badgeText(), u"Verifying"_s);
}

TEST(ModelCardViewModel, aFailureShowsTheBadgeButNeverTheErrorText) {
    ModelCardRig rig;
    ModelCardViewModel& card = rig.make(State::failed(u"checksum mismatch"_s));
    EXPECT_EQ(card.badgeText(), u"Failed"_s);
    EXPECT_EQ(card.badgeTone(), ModelCardViewModel::Error);
    // The whole card acts as a retry, through the same download action as its button.
    card.tap();
    EXPECT_EQ(rig.downloadsStarted, 1);
}

// An unavailable reason blocks the tap in both states that would otherwise act, installed and not
// installed. Tapping a card already in use still runs the select action.
TEST(ModelCardViewModel, aTapSelectsRetriesDownloadsOrDoesNothingByState) {
    struct Case { const char* name; State state; bool selected; bool reason; int selects; int downloads; };
    const Case cases[] = {
        {"installed", State::installed(), false, false, 1, 0},
        {"installed and in use", State::installed(), true, false, 1, 0},
        {"not installed", State::notInstalled(), false, false, 0, 1},
        {"downloading", State::downloading(0.3), false, false, 0, 0},
        {"extracting", State::extracting(), false, false, 0, 0},
        {"unavailable", State::installed(), false, true, 0, 0},
        {"unavailable download", State::notInstalled(), false, true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelCardRig rig;
        ModelCardInputs in = rig.inputs(c.state);
        in.isSelected = c.selected;
        if (c.reason)
            in.unavailableReason = u"Not on this computer"_s;
        ModelCardViewModel& card = rig.make(std::move(in));
        // The expected value comes from the counts: a card is tappable exactly when its tap does
        // something. An installed card gives 1 + 0 > 0, a downloading one 0 + 0.
        EXPECT_EQ(card.isTappable(), c.selects + c.downloads > 0);
        card.tap();
        EXPECT_EQ(rig.selects, c.selects);
        EXPECT_EQ(rig.downloadsStarted, c.downloads);
    }
}

// The control is chosen by state and does not depend on the download action, while being tappable
// does. Both the tap and the button must therefore cope with an empty function, since calling an
// empty std::function throws.
TEST(ModelCardViewModel, withoutADownloadActionTheButtonsShowButDoNothing) {
    for (const State& state : {State::notInstalled(), State::failed(u"x"_s)}) {
        ModelCardRig rig;
        ModelCardInputs in = rig.inputs(state);
        in.onDownload = nullptr;
        ModelCardViewModel& card = rig.make(std::move(in));
        EXPECT_NE(card.trailingControl(), Trailing::NoControl);
        EXPECT_FALSE(card.isTappable());
        card.tap();
        card.activateSlotButton();
        EXPECT_EQ(rig.downloadsStarted + rig.selects, 0);
    }
}

// During a download the reason takes the cancel button's place, and the
// files can still be revealed.
TEST(ModelCardViewModel, anUnavailableReasonReplacesTheControlAndKeepsTheReveal) {
    ModelCardRig rig;
    ModelCardInputs in = rig.inputs(State::downloading(0.5));
    in.unavailableReason = u"Needs a newer runtime"_s;
    ModelCardViewModel& card = rig.make(std::move(in));
    EXPECT_EQ(card.trailingControl(), Trailing::Reason);
    EXPECT_EQ(card.unavailableReason(), u"Needs a newer runtime"_s);
    card.tap();
    card.activateSlotButton();
    EXPECT_EQ(rig.cancels, 0);
    EXPECT_TRUE(card.offersShowInFinder());
    card.showInFinder();
    EXPECT_EQ(rig.workspace.openedFolders, QStringList{u"/models"_s});
}

// Revealing and deleting follow different rules: files can be revealed as soon as a download runs,
// but deleted only once installed and not in use. A bundled card offers neither, and so has no
// menu.
TEST(ModelCardViewModel, offersTheMenuItemsByStateAndNoneWhenBundled) {
    struct Case {
        const char* name;
        State state;
        bool selected;
        bool bundled;
        bool reveal;
        bool remove;
    };
    const Case cases[] = {
        {"not installed", State::notInstalled(), false, false, false, false},
        {"failed", State::failed(u"x"_s), false, false, false, false},
        {"downloading", State::downloading(0.2), false, false, true, false},
        {"extracting", State::extracting(), false, false, true, false},
        {"verifying", State::verifying(), false, false, true, false},
        {"installed", State::installed(), false, false, true, true},
        {"installed in use", State::installed(), true, false, true, false},
        {"installed bundled", State::installed(), false, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelCardRig rig;
        ModelCardInputs in = rig.inputs(c.state);
        in.isSelected = c.selected;
        in.isBundled = c.bundled;
        ModelCardViewModel& card = rig.make(std::move(in));
        EXPECT_EQ(card.offersShowInFinder(), c.reveal);
        EXPECT_EQ(card.offersDelete(), c.remove);
        EXPECT_EQ(card.hasMenu(), c.reveal || c.remove);
        // Both actions are called even where the menu does not offer them, so the methods
        // themselves must refuse and not rely on the item being hidden.
        card.showInFinder();
        card.deleteFromMenu();
        EXPECT_EQ(rig.workspace.openedFolders.size(), c.reveal ? 1 : 0);
        EXPECT_EQ(rig.deletes, c.remove ? 1 : 0);
    }
}

// The card's own reveal action replaces the opening of the models folder; the two do not both run.
TEST(ModelCardViewModel, theRevealUsesTheCardsOwnActionWhenGiven) {
    ModelCardRig rig;
    ModelCardInputs in = rig.inputs(State::installed());
    in.onShowInFinder = [&rig] { ++rig.reveals; };
    rig.make(std::move(in)).showInFinder();
    EXPECT_EQ(rig.reveals, 1);
    EXPECT_TRUE(rig.workspace.openedFolders.isEmpty());
}

// The section answers an action with new inputs at once, which replace the
// function being run: each action keeps what it holds until it returns.
TEST(ModelCardViewModel, anActionThatReplacesTheInputsRunsToItsEnd) {
    struct Case {
        const char* name;
        State state;
        void (*act)(ModelCardViewModel&);
    };
    const Case cases[] = {
        {"tap on an installed card", State::installed(), [](ModelCardViewModel& c) { c.tap(); }},
        {"tap on a failed card", State::failed(QStringLiteral("x")), [](ModelCardViewModel& c) { c.tap(); }},
        {"delete button", State::installed(), [](ModelCardViewModel& c) { c.activateSlotButton(); }},
        {"delete from the menu", State::installed(), [](ModelCardViewModel& c) { c.deleteFromMenu(); }},
        {"reveal", State::installed(), [](ModelCardViewModel& c) { c.showInFinder(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelCardRig rig;
        ModelCardViewModel& card = rig.make(c.state);
        auto held = std::make_shared<int>(0);
        // The weak pointer watches the value without keeping it alive, so it expires as soon as
        // the last function holding the value is destroyed.
        const std::weak_ptr<int> watch = held;
        bool heldToTheEnd = false;
        // Only the card's inputs hold `held`.
        const auto replacing = [&rig, &card, &heldToTheEnd, watch](std::shared_ptr<int> hold) {
            return [&rig, &card, &heldToTheEnd, watch, hold] {
                // These inputs come fresh from the rig and hold no reference to the value, so from
                // here on only the function that is still running can keep it alive. If the card
                // ran its stored function in place, this call would destroy that function in the
                // middle of its run.
                card.setInputs(rig.inputs(State::notInstalled()));
                heldToTheEnd = !watch.expired() && *hold == 0;
            };
        };
        ModelCardInputs in = rig.inputs(c.state);
        in.onSelect = replacing(held);
        in.onDownload = replacing(held);
        in.onDelete = replacing(held);
        in.onShowInFinder = replacing(held);
        // Dropping the test's own reference and moving the inputs into the card matter for the
        // result: a reference left here would keep the value alive whatever the card did.
        held.reset();
        card.setInputs(std::move(in));
        c.act(card);
        EXPECT_TRUE(heldToTheEnd);
    }
}

// The pulse starts on a change from not working to working. Extracting to verifying keeps the flag
// true, so a card created while extracting stays still until it has been installed and then
// extracts again.
TEST(ModelCardViewModel, aCardMadeWhileWorkingGlowsWithoutPulsingUntilTheFlagChanges) {
    ModelCardRig rig;
    ModelCardInputs in = rig.inputs(State::extracting());
    ModelCardViewModel& card = rig.make(in);
    QSignalSpy pulsing(&card, &ModelCardViewModel::isPulsingChanged);
    EXPECT_TRUE(card.isWorking());
    EXPECT_FALSE(card.isPulsing());
    in.installationState = State::verifying();
    card.setInputs(in);
    EXPECT_FALSE(card.isPulsing());
    in.installationState = State::installed();
    card.setInputs(in);
    EXPECT_FALSE(card.isWorking());
    EXPECT_FALSE(card.isPulsing());
    in.installationState = State::extracting();
    card.setInputs(in);
    EXPECT_TRUE(card.isPulsing());
}

TEST(ModelCardViewModel, extractingThenVerifyingKeepsThePulseWithoutARestart) {
    ModelCardRig rig;
    // A finished download does not yet count as working, so the step to extracting is the change
    // that starts the pulse.
    ModelCardInputs in = rig.inputs(State::downloading(1));
    ModelCardViewModel& card = rig.make(in);
    QSignalSpy pulsing(&card, &ModelCardViewModel::isPulsingChanged);
    in.installationState = State::extracting();
    card.setInputs(in);
    EXPECT_TRUE(card.isPulsing());
    in.installationState = State::verifying();
    card.setInputs(in);
    EXPECT_TRUE(card.isPulsing());
    // One signal for two state changes: verifying continues the running pulse, and a second signal
    // here would mean that it had restarted.
    EXPECT_EQ(pulsing.count(), 1);
    in.installationState = State::installed();
    card.setInputs(in);
    EXPECT_FALSE(card.isPulsing());
    EXPECT_EQ(pulsing.count(), 2);
}

// The spies are attached after the card is made, so they count only what setInputs causes.
// Identical inputs must send nothing.
TEST(ModelCardViewModel, notifiesOnlyRealChanges) {
    ModelCardRig rig;
    ModelCardInputs in = rig.inputs(State::downloading(0.25));
    ModelCardViewModel& card = rig.make(in);
    QSignalSpy badge(&card, &ModelCardViewModel::badgeTextChanged);
    QSignalSpy progress(&card, &ModelCardViewModel::progressChanged);
    QSignalSpy trailing(&card, &ModelCardViewModel::trailingControlChanged);
    QSignalSpy title(&card, &ModelCardViewModel::titleChanged);
    card.setInputs(in);
    // Progress moves but the text does not: 0.25 and 0.251 both read 25%. The single progress
    // signal counted below comes from this step, and the badge first changes at 0.26.
    in.installationState = State::downloading(0.251);
    card.setInputs(in);
    EXPECT_EQ(badge.count(), 0);
    EXPECT_EQ(progress.count(), 1);
    EXPECT_EQ(trailing.count(), 0);
    EXPECT_EQ(title.count(), 0);
    in.installationState = State::downloading(0.26);
    card.setInputs(in);
    EXPECT_EQ(badge.count(), 1);
}

TEST(ModelCardViewModel, handsEveryStateChangeButTheFirstToTheAnnouncer) {
    ModelCardRig rig;
    ModelCardInputs in = rig.inputs(State::downloading(0.15));
    ModelCardViewModel& card = rig.make(in);
    // The first report of a download only starts tracking it.
    in.installationState = State::downloading(0.17);
    card.setInputs(in);
    EXPECT_TRUE(rig.announcer.posted.isEmpty());
    in.installationState = State::downloading(0.21);
    card.setInputs(in);
    // The size is asserted and not just expected, because the lines below index into the list. The
    // text names 20 although progress is at 21 percent, so the announcement gives the mark that
    // was passed and not the exact value.
    ASSERT_EQ(rig.announcer.posted.size(), 1);
    EXPECT_TRUE(rig.announcer.posted[0].text.contains(u"Virevid Small"_s));
    EXPECT_TRUE(rig.announcer.posted[0].text.contains(u"20"_s));
    // The same inputs again are no state change.
    card.setInputs(in);
    EXPECT_EQ(rig.announcer.posted.size(), 1);
    in.installationState = State::installed();
    card.setInputs(in);
    ASSERT_EQ(rig.announcer.posted.size(), 2);
    // The installed message is posted with high priority.
    EXPECT_EQ(rig.announcer.posted[1].priority, AnnouncementPriority::high);
}

// Even a failure stays silent when it is the state a card is created with, so opening a page of
// cards does not read out old results.
TEST(ModelCardViewModel, theFirstInputsAnnounceNothing) {
    ModelCardRig rig;
    rig.make(State::failed(u"x"_s));
    EXPECT_TRUE(rig.announcer.posted.isEmpty());
}
