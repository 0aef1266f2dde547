// The Recycle Bin page offscreen, over its view model with the state,
// library, dialogs and theme as fakes.
#include "state/StateHarness.h"
#include "fakes/platform/FakeDialogService.h"
#include "fakes/ui/FakeRecycleBinActions.h"
#include "library/record/Message.h"
#include "library/status/FileExistenceCache.h"
#include "support/PrintTo.h"
#include "support/TempDir.h"
#include "ui/design/DesignColors.h"
#include "ui/mainwindow/RecycleBinViewModel.h"
#include "ui/view/ListViewRows.h"
#include "ui/view/QuickViewHarness.h"

#include <QDateTime>
#include <QFile>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>
#include <QtQuickTest/quicktest.h>
#include <QUrl>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// The moment `days` calendar days before `now`, in local time.
double recycleBinPageDaysBefore(double now, int days) {
    // Works in whole milliseconds, rounded, so 1000.25 seconds becomes 1000250. addDays() keeps
    // the local clock time, so a step over a daylight-saving change is 23 or 25 hours long; taking
    // off 86400 seconds a day would land an hour away from it.
    const QDateTime moment = QDateTime::fromMSecsSinceEpoch(std::llround(now * 1000.0)).addDays(-days);
    return static_cast<double>(moment.toMSecsSinceEpoch()) / 1000.0;
}

class RecycleBinPageTest : public ::testing::Test, protected QuickViewHarness {
protected:
    // The view goes first, while the view model, state and harness below still live. Members of
    // this class are destroyed before the QuickViewHarness base, so a view left to the base would
    // still be bound to a dead view model.
    ~RecycleBinPageTest() override { view.reset(); }

    // The page gets a plain pointer to the view model, which stays owned by the fixture. Tests
    // that need notes set the library before they call this.
    void show() {
        loadUi(u"main/RecycleBinPage.qml"_s, {{u"viewModel"_s, QVariant::fromValue(&viewModel)}}, {760, 620});
    }
    // List delegates have no object parent, so the search walks the visual tree.
    static QList<QQuickItem*> itemsNamed(QQuickItem* root, const QString& name) {
        // Depth first, a parent before its children and siblings in childItems() order. The root
        // itself can match, hidden items are found too, and a null root gives an empty list.
        QList<QQuickItem*> found;
        if (!root)
            return found;
        if (root->objectName() == name)
            found.append(root);
        for (QQuickItem* child : root->childItems())
            found.append(itemsNamed(child, name));
        return found;
    }
    // Returns the first match. A missing name fails the test but does not end it, because an
    // ASSERT cannot be used in a function that returns a value; shown(), textOf() and colorOf()
    // therefore accept the null this can return.
    QQuickItem* item(const QString& name, QQuickItem* within = nullptr) const {
        const QList<QQuickItem*> found = itemsNamed(within ? within : view->rootObject(), name);
        EXPECT_FALSE(found.isEmpty()) << name.toStdString();
        return found.isEmpty() ? nullptr : found.constFirst();
    }
    // Finds a card by the id of its note, written without braces as the delegate's messageId has
    // it. Unlike item() it reports no failure when nothing matches, so a test can use the null to
    // check that a card has gone.
    QQuickItem* card(const std::shared_ptr<Message>& note) const {
        const QString id = note->id().toString(QUuid::WithoutBraces);
        for (QQuickItem* found : itemsNamed(view->rootObject(), u"recycleBinCard"_s)) {
            if (found->property("messageId").toString() == id)
                return found;
        }
        return nullptr;
    }
    void click(QQuickItem* target) {
        // Ends only this helper, not the test that called it.
        ASSERT_NE(target, nullptr);
        // The click goes to the window at the item's centre in scene coordinates, not to the item
        // itself, so the scene decides who receives it, as with a real mouse.
        QTest::mouseClick(view.get(), Qt::LeftButton, {},
                          target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
        settle();
    }
    // isVisible() is also false when an ancestor is hidden, so an item inside a hidden group
    // counts as not shown.
    static bool shown(QQuickItem* target) { return target && target->isVisible(); }
    static QString textOf(QQuickItem* target) { return target ? target->property("text").toString() : QString(); }
    static QColor colorOf(QQuickItem* target) { return target ? target->property("color").value<QColor>() : QColor(); }

    // Has no recording, so its card shows no playback. With an empty title the card's heading
    // falls back to the date string given here.
    std::shared_ptr<Message> binNoteFor(double deletedAt, const QString& title) {
        auto note = std::make_shared<Message>(QUuid::createUuid(), u"2026-03-01 09:00"_s, 1'772'355'600.0,
                                              MessageSourceType::recorded, std::nullopt);
        note->setTitle(title);
        note->setText(u"what was said"_s);
        note->setIsDeleted(true);
        note->setDeletedAt(deletedAt);
        return note;
    }
    // A note in the bin with a recording that exists.
    std::shared_ptr<Message> playableNote(double deletedAt, const QString& title) {
        auto note = binNoteFor(deletedAt, title);
        const QString path = folder.file(note->id().toString(QUuid::WithoutBraces) + u".m4a"_s);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // The content is not real audio: the file only has to exist for the card to offer
        // playback.
        file.write("audio");
        note->setAudioFileURLString(QUrl::fromLocalFile(path).toString());
        // 3725 seconds is 62 minutes and 5 seconds, which the card shows as 62:05, with the
        // minutes running on past the hour.
        note->setCachedAudioDuration(3725.0);
        // Drops remembered answers about which files exist, so that the new file is looked up
        // afresh.
        clearFileExistsCache();
        return note;
    }

    // Notes in the bin of one to six lines, so that the cards differ.
    QList<std::shared_ptr<Message>> binNotesOfManyShapes(int count) {
        QList<std::shared_ptr<Message>> notes;
        for (int index = 0; index < count; ++index) {
            auto note = binNoteFor(harness.clock.nowSeconds(), u"Note %1"_s.arg(index));
            // Repeats the sentence once for index 0, six times for index 5 and once again for
            // index 6, so neighbouring cards differ in height.
            note->setText(u"What was said at the meeting, and by whom, and what was agreed. "_s.repeated(1 + index % 6));
            notes.append(note);
        }
        return notes;
    }

    // The order matters: the state comes from the harness, and the actions and view model refer to
    // the state, clock and dialogs above them. Destruction runs the other way, so nothing outlives
    // what it refers to.
    TempDir folder;
    StateHarness harness;
    std::unique_ptr<VirevidState> state = harness.makeState();
    FakeRecycleBinActions actions{*state};
    FakeDialogService dialogs;
    RecycleBinViewModel viewModel{*state, actions, harness.clock, dialogs};
};

} // namespace

TEST_F(RecycleBinPageTest, anEmptyBinShowsTheExplanationAndTheEmptyStateOnly) {
    show();
    EXPECT_EQ(textOf(item(u"recycleBinRetention"_s)), u"Deleted messages will be kept here for 30 days"_s);
    // item() fails on a name it cannot find, so the parts checked as not shown must still exist in
    // the page, only hidden.
    EXPECT_FALSE(shown(item(u"recycleBinCount"_s)));
    EXPECT_FALSE(shown(item(u"recycleBinEmptyButton"_s)));
    EXPECT_TRUE(shown(item(u"recycleBinDivider"_s)));
    EXPECT_FALSE(shown(item(u"recycleBinList"_s)));
    EXPECT_TRUE(shown(item(u"recycleBinEmptyState"_s)));
    EXPECT_EQ(textOf(item(u"recycleBinEmptyStateText"_s)), u"Recycle Bin is Empty"_s);
}

TEST_F(RecycleBinPageTest, cardsShowTheirNoteTheDaysLeftAndPlaybackOnlyWithARecording) {
    // With 30 days of keeping, a note deleted 8 days ago has 22 left and one deleted 25 days ago
    // has 5. The two fall on either side of the change to the red warning colour.
    const double now = harness.clock.nowSeconds();
    const auto recent = playableNote(recycleBinPageDaysBefore(now, 8), u"Standup"_s);
    const auto old = binNoteFor(recycleBinPageDaysBefore(now, 25), u""_s);
    // The older deletion is put in first, so the order checked below must come from the deletion
    // times and not from the library.
    setLibrary(*state, {old, recent});
    show();

    EXPECT_TRUE(shown(item(u"recycleBinList"_s)));
    EXPECT_FALSE(shown(item(u"recycleBinEmptyState"_s)));
    EXPECT_EQ(textOf(item(u"recycleBinCount"_s)), u"2 messages in recycle bin"_s);
    EXPECT_TRUE(shown(item(u"recycleBinEmptyButton"_s)));

    QQuickItem* recentCard = card(recent);
    QQuickItem* oldCard = card(old);
    ASSERT_NE(recentCard, nullptr);
    ASSERT_NE(oldCard, nullptr);
    EXPECT_LT(recentCard->y(), oldCard->y());
    EXPECT_EQ(textOf(item(u"recycleBinHeading"_s, recentCard)), u"Standup"_s);
    EXPECT_EQ(textOf(item(u"recycleBinHeading"_s, oldCard)), u"2026-03-01 09:00"_s);
    EXPECT_EQ(textOf(item(u"recycleBinText"_s, oldCard)), u"what was said"_s);
    EXPECT_EQ(textOf(item(u"recycleBinDaysLeft"_s, recentCard)), u"22 days left"_s);
    const QColor secondaryText = colorToken(ColorToken::secondaryText).resolved(false);
    EXPECT_EQ(colorOf(item(u"recycleBinDaysLeft"_s, recentCard)), secondaryText);
    EXPECT_EQ(textOf(item(u"recycleBinDaysLeft"_s, oldCard)), u"5 days left"_s);
    EXPECT_EQ(colorOf(item(u"recycleBinDaysLeft"_s, oldCard)), colorToken(ColorToken::errorRed).resolved(false));

    EXPECT_TRUE(shown(item(u"recycleBinPlayback"_s, recentCard)));
    EXPECT_EQ(textOf(item(u"recycleBinDuration"_s, recentCard)), u"62:05"_s);
    EXPECT_FALSE(shown(item(u"recycleBinPlayback"_s, oldCard)));
    // Without playback the buttons keep to the right edge.
    QQuickItem* restore = item(u"recycleBinRestoreButton"_s, oldCard);
    QQuickItem* remove = item(u"recycleBinDeleteForeverButton"_s, oldCard);
    // Maps the button's right edge into the card's coordinates and expects it 16 from the card's
    // edge, with a tolerance of 1 for fractional layout.
    EXPECT_NEAR(remove->mapToItem(oldCard, QPointF(remove->width(), 0)).x(), oldCard->width() - 16, 1.0);
    EXPECT_LT(restore->mapToItem(oldCard, QPointF()).x(), remove->mapToItem(oldCard, QPointF()).x());
    EXPECT_EQ(textOf(restore), u"Restore"_s);
    EXPECT_EQ(textOf(remove), u"Delete Forever"_s);
}

TEST_F(RecycleBinPageTest, thePlaybackGroupTogglesAndShowsWhatItWillDo) {
    const auto note = playableNote(harness.clock.nowSeconds(), u"Call"_s);
    setLibrary(*state, {note});
    show();
    // Both items are looked up once and used across the two clicks, so the card has to stay the
    // same item while playback starts and stops.
    QQuickItem* playback = item(u"recycleBinPlayback"_s, card(note));
    QQuickItem* symbol = item(u"recycleBinPlaybackSymbol"_s, card(note));
    EXPECT_EQ(symbol->property("name").toString(), u"waveform.path.ecg"_s);
    EXPECT_EQ(playback->property("tooltip").toString(), u"Play audio"_s);

    click(playback);
    EXPECT_EQ(state->currentlyPlayingMessageID(), note->id());
    EXPECT_EQ(symbol->property("name").toString(), u"pause"_s);
    EXPECT_EQ(playback->property("tooltip").toString(), u"Stop playback"_s);

    click(playback);
    EXPECT_EQ(state->currentlyPlayingMessageID(), std::nullopt);
    EXPECT_EQ(symbol->property("name").toString(), u"waveform.path.ecg"_s);
}

TEST_F(RecycleBinPageTest, aRunningDeletionMarksItsCardAndHoldsTheEmptyButton) {
    const double now = harness.clock.nowSeconds();
    const auto going = playableNote(now, u"Going"_s);
    // Deleted a minute earlier, so this note is listed below the other one.
    const auto staying = playableNote(now - 60, u"Staying"_s);
    setLibrary(*state, {going, staying});
    show();
    QQuickItem* goingCard = card(going);

    click(item(u"recycleBinDeleteForeverButton"_s, goingCard));
    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_EQ(dialogs.last().title, u"Delete Forever"_s);
    // Button 0 confirms. The fake then keeps the deletion pending until finishDeletion(), which
    // gives the test time to look at the busy card.
    dialogs.press(0);
    settle();

    EXPECT_TRUE(shown(item(u"recycleBinProgress"_s, goingCard)));
    EXPECT_EQ(item(u"recycleBinPlayback"_s, goingCard)->opacity(), 0.5);
    EXPECT_FALSE(item(u"recycleBinRestoreButton"_s, goingCard)->isEnabled());
    EXPECT_FALSE(item(u"recycleBinDeleteForeverButton"_s, goingCard)->isEnabled());
    EXPECT_FALSE(item(u"recycleBinEmptyButton"_s)->isEnabled());
    QQuickItem* stayingCard = card(staying);
    EXPECT_FALSE(shown(item(u"recycleBinProgress"_s, stayingCard)));
    EXPECT_EQ(item(u"recycleBinPlayback"_s, stayingCard)->opacity(), 1.0);
    EXPECT_TRUE(item(u"recycleBinRestoreButton"_s, stayingCard)->isEnabled());

    // A tap on the dimmed group does nothing.
    click(item(u"recycleBinPlayback"_s, goingCard));
    EXPECT_EQ(state->currentlyPlayingMessageID(), std::nullopt);

    // The card is removed with its note, so goingCard is not used after this; card() searches the
    // tree again instead.
    actions.finishDeletion(going->id(), PermanentDeletionOutcome::deleted);
    settle();
    EXPECT_EQ(card(going), nullptr);
    EXPECT_TRUE(item(u"recycleBinEmptyButton"_s)->isEnabled());
    EXPECT_EQ(textOf(item(u"recycleBinCount"_s)), u"1 message in recycle bin"_s);
    // Still only the confirmation: a deletion that succeeds adds no notice.
    EXPECT_EQ(dialogs.count(), 1);
}

TEST_F(RecycleBinPageTest, restoringFromTheCardTakesItOffTheList) {
    const auto note = binNoteFor(harness.clock.nowSeconds(), u"Back"_s);
    setLibrary(*state, {note});
    show();

    click(item(u"recycleBinRestoreButton"_s, card(note)));

    EXPECT_FALSE(note->isDeleted());
    EXPECT_EQ(card(note), nullptr);
    EXPECT_TRUE(shown(item(u"recycleBinEmptyState"_s)));
    // Restoring needs no confirmation, and success is not announced.
    EXPECT_EQ(dialogs.count(), 0);
}

// A card the list makes as it scrolls has its height at once. The list has
// spacing between its cards, which with cards that grew once placed could
// keep it laying itself out for ever (see ListViewRows).
TEST_F(RecycleBinPageTest, aCardHasItsHeightAsSoonAsTheListMakesIt) {
    // Sixty cards are far more than a page 620 high can hold, so the list has to make most of them
    // while scrolling.
    setLibrary(*state, binNotesOfManyShapes(60));
    show();
    const ListViewRows rows(item(u"recycleBinList"_s));
    // The rows get settle() as a callback, to let the page catch up between steps. Comparing with
    // an empty list, not just testing for emptiness, makes a failure print the rows at fault.
    EXPECT_EQ(rows.rowsNotAsMade([this] { settle(); }), QStringList());
}

TEST_F(RecycleBinPageTest, theBackButtonAsksToLeave) {
    show();
    // The signal is declared in QML and has no C++ member pointer, so the spy needs the string
    // form, and the root object must already be loaded.
    QSignalSpy back(view->rootObject(), SIGNAL(back()));
    EXPECT_EQ(item(u"recycleBinBackButton"_s)->property("text").toString(), u"Settings"_s);

    click(item(u"recycleBinBackButton"_s));

    EXPECT_EQ(back.count(), 1);
}
