/*
 * Checks the card view model without any view: inputs go in through the rig, and the texts, flags,
 * signals and counted actions are read back. Most tests walk a table of states and build a new rig
 * for each row, so no count carries over from one row to the next. The last two tests keep one
 * card and feed it new inputs through setInputs, because what they check depends on the change
 * from the state before.
 */
#include "LLMModelCardRig.h"
#include "ui/design/SymbolMap.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Qt::Literals::StringLiterals;
using Card = LLMModelCardViewModel;

TEST(LLMModelCardViewModel, showsTheStatusActionAndMenuOfEachState) {
    struct Case {
        const char* name;
        LLMState state;
        bool selected;
        // Turns the button of a card that is not downloaded from Download into Retry. The
        // downloading and failed rows set it too and still show their own texts.
        bool resumable;
        QString status;
        Card::StatusTone tone;
        Card::Action action;
        QString actionText;
        QString symbol;
        bool stop;
        bool showInFinder;
        bool deleteItem;
    };
    const Case cases[] = {
        {"not downloaded", LLMState::notDownloaded(), false, false, {}, Card::NoStatus, Card::DownloadButton,
         u"Download"_s, u"arrow.down.circle.fill"_s, false, false, false},
        {"partial kept", LLMState::notDownloaded(), false, true, {}, Card::NoStatus, Card::DownloadButton,
         u"Retry"_s, u"arrow.down.circle.fill"_s, false, false, false},
        {"downloading", LLMState::downloading(0.4), false, true, u"40%"_s, Card::Accent, Card::CancelButton,
         u"Cancel"_s, u"xmark.circle.fill"_s, false, true, false},
        {"failed", LLMState::failed(u"Insufficient disk space"_s), false, true, u"Failed"_s, Card::Error,
         Card::RetryButton, u"Retry"_s, u"arrow.clockwise.circle.fill"_s, false, false, false},
        {"verifying", LLMState::verifying(), false, false, u"Verifying"_s, Card::Accent, Card::VerifyingNote,
         u"Verifying"_s, {}, false, true, false},
        {"installed", LLMState::installed(), false, false, u"Installed"_s, Card::Accent, Card::InstalledButtons,
         {}, {}, false, true, true},
        {"active", LLMState::installed(), true, false, u"Installed"_s, Card::Accent, Card::InstalledButtons, {},
         {}, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LLMModelCardRig rig;
        LLMModelCardInputs in = rig.inputs(c.state, c.selected);
        in.hasResumableDownload = c.resumable;
        const Card& card = rig.make(std::move(in));
        EXPECT_EQ(card.statusText(), c.status);
        EXPECT_EQ(card.statusTone(), c.tone);
        EXPECT_EQ(card.action(), c.action);
        EXPECT_EQ(card.actionText(), c.actionText);
        EXPECT_EQ(card.actionSymbol(), c.symbol);
        EXPECT_EQ(card.showsStopButton(), c.stop);
        EXPECT_EQ(card.offersShowInFinder(), c.showInFinder);
        // Compared with the same column as Show in Finder: in every row the menu exists exactly
        // when that entry is offered, and Delete never appears without it.
        EXPECT_EQ(card.hasMenu(), c.showInFinder);
        EXPECT_EQ(card.offersDelete(), c.deleteItem);
        EXPECT_EQ(card.isFailed(), c.state.kind == LLMState::Kind::failed);
        // Checked in every state against the state's own error, so the failure's reason is passed
        // on whole while the status says just Failed.
        EXPECT_EQ(card.failureText(), c.state.error);
        // The icon font must draw what the view model names.
        if (!c.symbol.isEmpty()) {
            EXPECT_TRUE(SymbolMap::codePoint(c.symbol).has_value());
        }
    }
    // No row of the table names this symbol, so the loop above does not cover it.
    EXPECT_TRUE(SymbolMap::codePoint(u"power"_s).has_value());
}

TEST(LLMModelCardViewModel, thePillTruncatesTheProgressAndTheFillHasASoftEdgeOnlyInBetween) {
    // The percent is cut, not rounded: 0.999 gives 99%, so 100% appears only when the progress
    // reaches 1. The fill is held between 0 and 1, turning 1.5 into 1 and -0.2 into 0, and the
    // edge shows only strictly between the two ends. NaN needs a case of its own because it
    // compares false with every bound and would slip through a plain clamp.
    struct Case { double progress; QString percent; double fill; bool edge; };
    const Case cases[] = {
        {0, u"0%"_s, 0, false},
        {0.5, u"50%"_s, 0.5, true},
        {0.999, u"99%"_s, 0.999, true},
        {1, u"100%"_s, 1, false},
        {1.5, u"100%"_s, 1, false},
        {-0.2, u"0%"_s, 0, false},
        {std::numeric_limits<double>::quiet_NaN(), u"0%"_s, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.progress);
        LLMModelCardRig rig;
        const Card& card = rig.make(LLMState::downloading(c.progress));
        EXPECT_EQ(card.statusText(), c.percent);
        EXPECT_TRUE(card.isDownloading());
        EXPECT_DOUBLE_EQ(card.progress(), c.fill);
        EXPECT_EQ(card.showsSoftEdge(), c.edge);
    }
}

TEST(LLMModelCardViewModel, theSpeedShowsOnlyWhileDownloadingAndOnlyWhenThereIsOne) {
    struct Case { const char* name; LLMState state; QString speed; QString shown; };
    // The last row passes a speed while verifying, which must stay hidden although the input is
    // there.
    const Case cases[] = {
        {"with a speed", LLMState::downloading(0.3), u"2.5 MB/s"_s, u"2.5 MB/s"_s},
        {"without one", LLMState::downloading(0.3), {}, {}},
        {"not downloading", LLMState::verifying(), u"2.5 MB/s"_s, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LLMModelCardRig rig;
        LLMModelCardInputs in = rig.inputs(c.state);
        in.downloadSpeed = c.speed;
        EXPECT_EQ(rig.make(std::move(in)).downloadSpeedText(), c.shown);
    }
}

TEST(LLMModelCardViewModel, aClickTogglesOnlyAnInstalledCard) {
    // The toggles column also says whether the card is tappable: 1 means it is. The active card
    // counts 1 as well, since selecting and deselecting go through the same callback.
    struct Case { const char* name; LLMState state; bool selected; int toggles; };
    const Case cases[] = {
        {"not downloaded", LLMState::notDownloaded(), false, 0},
        {"downloading", LLMState::downloading(0.2), false, 0},
        {"failed", LLMState::failed(u"x"_s), false, 0},
        {"verifying", LLMState::verifying(), false, 0},
        {"installed", LLMState::installed(), false, 1},
        {"active", LLMState::installed(), true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LLMModelCardRig rig;
        Card& card = rig.make(c.state, c.selected);
        EXPECT_EQ(card.isTappable(), c.toggles == 1);
        card.tap();
        EXPECT_EQ(rig.toggles, c.toggles);
        // Counts never go down, so a sum of zero means that none of the three moved.
        EXPECT_EQ(rig.downloads + rig.deletes + rig.cancels, 0);
    }
}

TEST(LLMModelCardViewModel, eachButtonAndMenuItemActsOnlyWhereTheStateShowsIt) {
    // Each number is what one call adds, whether or not the view would show the control. All the
    // calls run in turn on the same card, whose state does not change because the rig's callbacks
    // only count.
    struct Case {
        const char* name;
        LLMState state;
        bool selected;
        int cancels;
        int downloads;
        int stops;
        int trashDeletes;
        int menuDeletes;
        int reveals;
    };
    const Case cases[] = {
        {"not downloaded", LLMState::notDownloaded(), false, 0, 1, 0, 0, 0, 0},
        {"downloading", LLMState::downloading(0.4), false, 1, 0, 0, 0, 0, 1},
        {"failed", LLMState::failed(u"x"_s), false, 0, 1, 0, 0, 0, 0},
        {"verifying", LLMState::verifying(), false, 0, 0, 0, 0, 0, 1},
        {"installed", LLMState::installed(), false, 0, 0, 0, 1, 1, 1},
        {"active", LLMState::installed(), true, 0, 0, 1, 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LLMModelCardRig rig;
        Card& card = rig.make(c.state, c.selected);
        // One method serves whichever main button the state has: it cancels while downloading,
        // downloads when not downloaded or failed, and does nothing while verifying or once
        // installed.
        card.activateAction();
        EXPECT_EQ(rig.cancels, c.cancels);
        EXPECT_EQ(rig.downloads, c.downloads);
        card.stopUsing();
        // Stopping uses the toggle callback, so it must be ignored on an installed card that is
        // not selected; there it would select the model instead.
        EXPECT_EQ(rig.toggles, c.stops);
        card.requestDelete();
        EXPECT_EQ(rig.deletes, c.trashDeletes);
        card.deleteFromMenu();
        // Both ways of deleting share one counter, so the expected values add up: an installed
        // card stands at 1 after the trash button and at 2 after the menu.
        EXPECT_EQ(rig.deletes, c.trashDeletes + c.menuDeletes);
        card.showInFinder();
        EXPECT_EQ(rig.workspace.openedFolders.size(), c.reveals);
        // The list is empty in states that reveal nothing, and front may not be called on an empty
        // list.
        if (c.reveals) {
            EXPECT_EQ(rig.workspace.openedFolders.front(), u"/models/LLM"_s);
        }
    }
}

TEST(LLMModelCardViewModel, showsTheCatalogueTextsSizeAndTheTrashButtonsName) {
    LLMModelCardRig rig;
    const Card& card = rig.make(LLMState::installed());
    EXPECT_EQ(card.title(), u"Gemma 4 E4B"_s);
    EXPECT_TRUE(card.isRecommended());
    EXPECT_EQ(card.recommendedText(), u"Recommended"_s);
    // The size is in whole decimal gigabytes: 5'101'718'208 bytes are about 5.1 billion and show
    // as 5.
    EXPECT_EQ(card.sizeText(), u"~5 GB"_s);
    EXPECT_EQ(card.memoryHint(), u"16 GB memory recommended"_s);
    EXPECT_FALSE(card.modelDescription().isEmpty());
    // A text lookup that fails may hand back the key itself, which would pass the check for an
    // empty text above.
    EXPECT_NE(card.modelDescription(), u"llm.model.gemma4_e4b.description"_s);
    EXPECT_EQ(card.deleteAccessibleName(), u"Delete, Gemma 4 E4B"_s);
    EXPECT_EQ(card.stopText(), u"Stop"_s);

    // A key this build has no text for shows nothing rather than the key.
    LLMModelCardInputs unknown = rig.inputs(LLMState::installed());
    unknown.model.descriptionKey = u"llm.model.unknown.description"_s;
    // One byte below one and a half billion, the largest count that still rounds to 1.
    unknown.model.expectedByteCount = 1'499'999'999;
    // This make destroys the first card, so the reference card must not be used from here on.
    const Card& other = rig.make(std::move(unknown));
    EXPECT_TRUE(other.modelDescription().isEmpty());
    EXPECT_EQ(other.sizeText(), u"~1 GB"_s);
}

TEST(LLMModelCardViewModel, breathesOnlyAfterAChangeIntoVerification) {
    LLMModelCardRig rig;
    Card& card = rig.make(LLMState::verifying());
    // A card first shown while verifying glows without breathing.
    EXPECT_TRUE(card.isVerifying());
    EXPECT_FALSE(card.isPulsing());

    // Goes through setInputs, not make, since a new card would have no earlier state to change
    // from.
    card.setInputs(rig.inputs(LLMState::downloading(1)));
    EXPECT_FALSE(card.isPulsing());
    // Attached after the step into downloading, so the counts below are one for the pulse starting
    // and two once it has stopped.
    QSignalSpy pulsing(&card, &Card::isPulsingChanged);
    card.setInputs(rig.inputs(LLMState::verifying()));
    EXPECT_TRUE(card.isPulsing());
    EXPECT_EQ(pulsing.count(), 1);
    card.setInputs(rig.inputs(LLMState::installed()));
    EXPECT_FALSE(card.isPulsing());
    EXPECT_FALSE(card.isVerifying());
    EXPECT_EQ(pulsing.count(), 2);
}

TEST(LLMModelCardViewModel, notifiesOnlyWhatChanged) {
    LLMModelCardRig rig;
    Card& card = rig.make(LLMState::downloading(0.4));
    // The spies are attached after the card is built, so its first inputs are not counted.
    QSignalSpy status(&card, &Card::statusChanged);
    QSignalSpy progress(&card, &Card::progressChanged);
    QSignalSpy action(&card, &Card::actionChanged);
    QSignalSpy model(&card, &Card::modelChanged);
    QSignalSpy selected(&card, &Card::isSelectedChanged);
    QSignalSpy menu(&card, &Card::menuChanged);

    // The values are equal but the callbacks are newly built, and std::function objects cannot be
    // compared with each other; new callbacks alone must not raise a signal.
    card.setInputs(rig.inputs(LLMState::downloading(0.4)));
    EXPECT_EQ(status.count() + progress.count() + action.count() + model.count() + selected.count() + menu.count(),
              0);

    // 0.401 moves the fill but is still cut to 40%, so the progress signals and the status text
    // does not.
    card.setInputs(rig.inputs(LLMState::downloading(0.401)));
    EXPECT_EQ(progress.count(), 1);
    EXPECT_EQ(status.count(), 0);
    EXPECT_EQ(action.count(), 0);

    card.setInputs(rig.inputs(LLMState::installed(), true));
    // The spies count on from the steps above. These were all still at zero, so 1 means a single
    // signal for this one change of state and selection.
    EXPECT_EQ(status.count(), 1);
    EXPECT_EQ(action.count(), 1);
    EXPECT_EQ(selected.count(), 1);
    EXPECT_EQ(menu.count(), 1);
    EXPECT_EQ(model.count(), 0);
}
