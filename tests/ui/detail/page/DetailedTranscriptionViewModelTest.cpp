/*
 * Checks the detail page's view model by acting on it and comparing its properties with the calls
 * that the fake player, paragraphs and speaker parts recorded. A test opens a page on a note with
 * page() or stoppedAt(), sets the state it needs, and then sends a key, a menu entry or a page
 * event. The parts it inspects belong to the page opened last, so their call lists start empty
 * with a new page. Work that the page puts off runs when the test moves the harness clock:
 * advancing by 0.0 runs the next turn, and larger steps reach the timed hides and stops.
 */
#include "ui/detail/DetailedTranscriptionViewModel.h"

#include "DetailPageFixture.h"
#include "platform/settings/QSettingsStore.h"
#include "support/PrintTo.h"
#include "support/SpinUntil.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"
#include "ui/detail/DetailCopies.h"
#include "ui/detail/DetailParagraphListModel.h"
#include "ui/detail/DetailPageSettings.h"
#include "ui/detail/DetailPageRules.h"
#include "state/library/LibraryState.h"
#include "state/textservices/TextServicesState.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

// Joins the test framework's base to the page fixture and adds the starting point that most
// playback tests share.
class DetailedTranscriptionViewModelTest : public ::testing::Test, public DetailPageFixture {
protected:
    // A note with audio at `position` of `duration` seconds, stopped.
    DetailedTranscriptionViewModel& stoppedAt(double position, double duration) {
        // Opens a new page on a new note at each call, so the cases of a table do not see each
        // other's recorded calls. No playback flag is set, which is what stopped means here.
        DetailedTranscriptionViewModel& shown = page(addNote(u"Some words."_s));
        shown.setAudioDuration(duration);
        shown.setCurrentPlaybackTime(position);
        return shown;
    }
};

// Gives the case tables a value of the flags type, the same type that Shift or Ctrl converts to.
Qt::KeyboardModifiers noModifiers() {
    return Qt::NoModifier;
}

} // namespace

// The position moves four times a second: of the playback's values only
// the ones that changed tell it, so that the player's bindings on the
// flags and the duration do not run at each move.
TEST_F(DetailedTranscriptionViewModelTest, tellsEachPlaybackValueChangedOnlyWhenItChanges) {
    DetailedTranscriptionViewModel& shown = stoppedAt(10, 200);
    const QMetaObject& meta = DetailedTranscriptionViewModel::staticMetaObject;
    // One row names the property to watch, the change to make and whether that change may be told.
    // The same change appears in several rows, so one setter is checked against properties it must
    // leave silent as well as its own.
    struct Case {
        const char* property;
        std::function<void()> act;
        bool tells;
    };
    const Case cases[] = {
        {"isPlaying", [&] { shown.setCurrentPlaybackTime(10.25); }, false},
        {"isAudioPaused", [&] { shown.setCurrentPlaybackTime(10.25); }, false},
        {"audioDuration", [&] { shown.setCurrentPlaybackTime(10.25); }, false},
        {"currentPlaybackTime", [&] { shown.setCurrentPlaybackTime(10.25); }, true},
        {"currentPlaybackTime", [&] { shown.setPlaybackFlags(true, false); }, false},
        {"audioDuration", [&] { shown.setPlaybackFlags(true, false); }, false},
        {"isPlaying", [&] { shown.setPlaybackFlags(true, false); }, true},
        {"isAudioPaused", [&] { shown.setPlaybackFlags(false, true); }, true},
        {"currentPlaybackTime", [&] { shown.setAudioDuration(300); }, false},
        {"isPlaying", [&] { shown.setAudioDuration(300); }, false},
        {"audioDuration", [&] { shown.setAudioDuration(300); }, true},
    };
    // The rows share one page, so the values are put back to stopped, 10 and 200 each time. The
    // spy is made after that, so the resets themselves are not counted.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.property);
        shown.setPlaybackFlags(false, false);
        shown.setCurrentPlaybackTime(10);
        shown.setAudioDuration(200);
        const QMetaProperty property = meta.property(meta.indexOfProperty(c.property));
        // A misspelt property name gives an invalid property without a signal, and the test stops
        // here instead of watching nothing.
        ASSERT_TRUE(property.hasNotifySignal());
        QSignalSpy told(&shown, property.notifySignal());
        const QVariant before = property.read(&shown);
        c.act();
        // Told and changed must agree in both directions. Moving from 10 to 10.25 must signal
        // currentPlaybackTime and leave audioDuration silent at 200. The number of signals is not
        // checked, just that there was one.
        EXPECT_EQ(told.count() > 0, c.tells);
        EXPECT_EQ(property.read(&shown) != before, c.tells);
    }
}

// Space plays, pauses and resumes; the arrows seek by 5 and 15 seconds back
// and forth (15 and 30 with Shift) inside the audio, and only move the
// position while playback is stopped.
TEST_F(DetailedTranscriptionViewModelTest, spaceAndArrowsPlayAndSeekInsideTheAudio) {
    // A row gives the state before the key, the key, and both results: where the page's position
    // ends and which calls reach the player.
    struct Case {
        const char* name;
        double position;
        bool playing;
        bool paused;
        int key;
        Qt::KeyboardModifiers modifiers;
        double expectedPosition;
        QStringList expectedCalls;
    };
    // The audio is 100 seconds long. Shift and Left from 10 would give -5 and stops at 0; Right
    // from 95 would give 110 and stops at 100. While playing, Right from 10 asks the player for 25
    // and the page's own position stays 10, because the fake player reports no new time. In this
    // table a paused player has both flags set.
    const Case cases[] = {
        {"space while stopped plays from the position", 10, false, false, Qt::Key_Space, noModifiers(), 10,
         {u"play 10"_s}},
        {"space while playing pauses", 10, true, false, Qt::Key_Space, noModifiers(), 10,
         {u"pause"_s, u"stopTimer"_s}},
        {"space while paused resumes", 10, true, true, Qt::Key_Space, noModifiers(), 10, {u"resume"_s}},
        {"left while stopped only moves", 10, false, false, Qt::Key_Left, noModifiers(), 5, {}},
        {"shift left clamps at the start", 10, false, false, Qt::Key_Left, Qt::ShiftModifier, 0, {}},
        {"right near the end clamps at the end", 95, false, false, Qt::Key_Right, noModifiers(), 100, {}},
        {"shift right seeks thirty", 10, false, false, Qt::Key_Right, Qt::ShiftModifier, 40, {}},
        {"right while playing moves the player", 10, true, false, Qt::Key_Right, noModifiers(), 10,
         {u"seek 25"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DetailedTranscriptionViewModel& shown = stoppedAt(c.position, 100);
        shown.setPlaybackFlags(c.playing, c.paused);
        // A true answer means the page took the key, so it must hold for the clamped seeks too.
        EXPECT_TRUE(shown.handleKey(c.key, int(c.modifiers)));
        EXPECT_DOUBLE_EQ(shown.currentPlaybackTime(), c.expectedPosition);
        EXPECT_EQ(playback->calls, c.expectedCalls);
    }
}

// A false answer lets the key go on to whatever else wants it, such as a text field. Refusing is
// not enough: the position must stay at 10 and the player must hear nothing.
TEST_F(DetailedTranscriptionViewModelTest, keysThePageDoesNotTakePassOn) {
    struct Case {
        const char* name;
        std::function<void(DetailedTranscriptionViewModel&)> setUp;
        int key;
        Qt::KeyboardModifiers modifiers;
    };
    const Case cases[] = {
        {"ctrl and an arrow", {}, Qt::Key_Left, Qt::ControlModifier},
        {"alt and an arrow", {}, Qt::Key_Right, Qt::AltModifier},
        {"meta and an arrow", {}, Qt::Key_Right, Qt::MetaModifier},
        {"another key", {}, Qt::Key_A, noModifiers()},
        {"search open", [](DetailedTranscriptionViewModel& p) { p.openSearch(); }, Qt::Key_Space, noModifiers()},
        {"edit mode", [](DetailedTranscriptionViewModel& p) { p.toggleBulkEditMode(); }, Qt::Key_Space,
         noModifiers()},
        {"a speaker being renamed", [](DetailedTranscriptionViewModel& p) { p.setRenamingSpeaker(true); },
         Qt::Key_Right, noModifiers()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DetailedTranscriptionViewModel& shown = stoppedAt(10, 100);
        // Rows without a set-up hold an empty function, and calling one throws, so it is tested
        // first.
        if (c.setUp)
            c.setUp(shown);
        EXPECT_FALSE(shown.handleKey(c.key, int(c.modifiers)));
        EXPECT_DOUBLE_EQ(shown.currentPlaybackTime(), 10);
        EXPECT_TRUE(playback->calls.isEmpty());
    }

    DetailedTranscriptionViewModel& editing = stoppedAt(10, 100);
    // An open paragraph edit is known to the paragraphs part, not to a flag on the page, so the
    // page has to ask it before taking Space.
    paragraphs->editing = true;
    EXPECT_FALSE(editing.handleKey(Qt::Key_Space, 0));

    // An original video URL alone makes this a video's page. Its keys are refused with no search,
    // edit or rename open, and a request for focus is refused as well.
    const std::shared_ptr<Message> video = addNote(u"A talk."_s);
    video->setOriginalVideoURLString(u"file:///videos/talk.mp4"_s);
    DetailedTranscriptionViewModel& videoPage = page(video);
    EXPECT_FALSE(videoPage.handleKey(Qt::Key_Space, 0));
    videoPage.setViewFocused(true);
    EXPECT_FALSE(videoPage.isViewFocused()) << "a video's page never takes the keyboard";
}

// While the search is open Space belongs to the query. Closing has to undo three things together:
// the open state, the text and the lost keyboard. A text left behind would go on filtering the
// paragraph list, which follows the text even when the search was never opened.
TEST_F(DetailedTranscriptionViewModelTest, closingTheSearchClearsItAndGivesTheKeysBack) {
    DetailedTranscriptionViewModel& shown = stoppedAt(10, 100);
    shown.openSearch();
    shown.setSearchText(u"words"_s);
    EXPECT_FALSE(shown.handleKey(Qt::Key_Space, 0)) << "a space goes into the query";
    shown.closeSearch();
    EXPECT_FALSE(shown.isSearching());
    EXPECT_EQ(shown.searchText(), QString());
    EXPECT_TRUE(shown.isViewFocused());
    EXPECT_TRUE(shown.handleKey(Qt::Key_Space, 0));
}

TEST_F(DetailedTranscriptionViewModelTest, appearingLoadsOnTheNextTurnAndTakesTheKeyboard) {
    DetailedTranscriptionViewModel& shown = page(addNote(u"Some words."_s));
    // Appearing just queues the work, so nothing has been rebuilt until the clock is advanced,
    // even by zero.
    shown.appeared();
    EXPECT_EQ(paragraphs->rebuilds, 0) << "the work waits for the next turn";
    harness.clock.advance(0.0);
    EXPECT_EQ(paragraphs->rebuilds, 1);
    // The duration is asked for before the saved position is restored, and the list comparison
    // holds that order.
    EXPECT_EQ(playback->calls, (QStringList{u"loadDuration"_s, u"restore"_s}));
    EXPECT_TRUE(shown.isViewFocused());
    EXPECT_FALSE(shown.showSpeakerView());
    // This page was not opened for speakers, so appearing must not start an identification.
    EXPECT_TRUE(speakers->calls.isEmpty());
}

TEST_F(DetailedTranscriptionViewModelTest, aPageOpenedForSpeakersRunsTheSpeakerActionOnceUnlessTheyExist) {
    // The second argument opens the page for its speakers, the case in which appearing also runs
    // the speaker action.
    DetailedTranscriptionViewModel& asked = page(addNote(u"Some words."_s), true);
    asked.appeared();
    harness.clock.advance(0.0);
    EXPECT_EQ(speakers->calls, QStringList{u"start auto first"_s});

    const std::shared_ptr<Message> withSpeakers = addNote(u"Hello there."_s);
    withSpeakers->setTimestampedText(u"[00:00:00.000 --> 00:00:01.000] Hello there.\n"_s);
    // An empty list of turns is enough, together with the timed text, for the note to count as
    // having a speaker transcript: what matters is that turns are set. The assertion confirms this
    // before the page relies on it.
    withSpeakers->setSpeakerTurns(QList<SpeakerTurn>{});
    ASSERT_TRUE(hasSpeakerTranscript(*withSpeakers));
    DetailedTranscriptionViewModel& shown = page(withSpeakers, true);
    shown.appeared();
    harness.clock.advance(0.0);
    EXPECT_TRUE(shown.showSpeakerView());
    // The result already exists, so the page shows it and starts nothing. The speakers part is
    // this page's own, so the first page's call is not in the list.
    EXPECT_TRUE(speakers->calls.isEmpty());
    EXPECT_FALSE(shown.showsSearchItem()) << "the speaker view has no search";
}

// Leaving does its work in two steps. At once it commits the open edit, saves the position, stops
// the timer, pauses and clears both flags; the final stop follows 50 milliseconds later.
TEST_F(DetailedTranscriptionViewModelTest, leavingCommitsTheOpenEditAndStopsThePlayerAfterAMoment) {
    DetailedTranscriptionViewModel& shown = stoppedAt(10, 100);
    paragraphs->editing = true;
    shown.setPlaybackFlags(true, false);
    shown.disappeared();
    EXPECT_EQ(paragraphs->commits, QList<EditCommitOccasion>{EditCommitOccasion::leave});
    // The position is saved before the player is paused, and the comparison fails if that order
    // changes.
    EXPECT_EQ(playback->calls, (QStringList{u"cancelHide"_s, u"save"_s, u"stopTimer"_s, u"pause"_s}));
    EXPECT_FALSE(shown.isPlaying());
    EXPECT_FALSE(shown.isAudioPaused());
    // 49 milliseconds is just short of the delay and one more reaches it, so the two steps pin the
    // delay to exactly 50.
    harness.clock.advance(std::chrono::milliseconds(49));
    EXPECT_FALSE(playback->calls.contains(u"finishStop"_s));
    harness.clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(playback->calls.count(u"finishStop"_s), 1);
}

TEST_F(DetailedTranscriptionViewModelTest, aPlayerStillStoppingWhenThePageGoesStopsThen) {
    DetailedTranscriptionViewModel& shown = stoppedAt(10, 100);
    shown.setPlaybackFlags(true, false);
    shown.disappeared();
    // Empties the record of the calls made by leaving, so what follows can come just from the
    // page's end or from the delayed stop.
    playback->calls.clear();
    // The record is held by a shared pointer of its own because clearing the pages ends the page,
    // and the calls made while it goes must still be readable.
    const std::shared_ptr<QStringList> record = playbackRecord;
    pages.clear();
    EXPECT_EQ(*record, QStringList{u"finishStop"_s});
    // The delay that was pending when the page went now runs out. It must not stop the player a
    // second time or reach into the page that is gone.
    harness.clock.advance(std::chrono::milliseconds(50));
    EXPECT_EQ(*record, QStringList{u"finishStop"_s}) << "once";
}

// An open menu cancels the player's pending hide, and closing it schedules a new one instead of
// hiding at once.
TEST_F(DetailedTranscriptionViewModelTest, openMenusHoldThePlayerAndClosingOnesLetItHide) {
    DetailedTranscriptionViewModel& shown = stoppedAt(10, 100);
    shown.menuTrackingBegan();
    EXPECT_TRUE(shown.isMenuTracking());
    shown.menuTrackingEnded();
    EXPECT_FALSE(shown.isMenuTracking());
    EXPECT_EQ(playback->calls, (QStringList{u"cancelHide"_s, u"scheduleHide"_s}));
}

// The occasion recorded here is save, while leaving the page records leave. Entering edit mode
// commits nothing, as the single entry at the end shows.
TEST_F(DetailedTranscriptionViewModelTest, leavingEditModeSavesTheOpenParagraphFirst) {
    DetailedTranscriptionViewModel& shown = stoppedAt(10, 100);
    shown.toggleBulkEditMode();
    EXPECT_TRUE(shown.isBulkEditMode());
    paragraphs->editing = true;
    shown.toggleBulkEditMode();
    EXPECT_FALSE(shown.isBulkEditMode());
    EXPECT_EQ(paragraphs->commits, QList<EditCommitOccasion>{EditCommitOccasion::save});
}

TEST_F(DetailedTranscriptionViewModelTest, theSpeakerActionFollowsTheCapability) {
    using Kind = SpeakerLabelCapabilityState::Kind;
    // A row pairs a capability with what the button does: open the explaining popover or call the
    // speakers part, or neither when busy.
    struct Case {
        const char* name;
        SpeakerLabelCapabilityState state;
        bool popover;
        QStringList calls;
    };
    const Case cases[] = {
        {"audio missing explains", SpeakerLabelCapabilityState::audioMissing({}), true, {}},
        {"failed explains", SpeakerLabelCapabilityState::failed(u"no"_s), true, {}},
        {"busy does nothing", SpeakerLabelCapabilityState::busy(SpeakerLabelBusyPhase::identifying(0.5)), false, {}},
        {"completed switches the view", SpeakerLabelCapabilityState::completed(false), false, {u"toggle"_s}},
        {"ready starts", SpeakerLabelCapabilityState::ready(), false, {u"start auto first"_s}},
        {"a model required starts", SpeakerLabelCapabilityState::modelRequired(), false, {u"start auto first"_s}},
    };
    // The state is set after the page is open, so the action and the button must ask for it at the
    // time of use and not keep the value from opening. Busy is the one state of the table that
    // also disables the button.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DetailedTranscriptionViewModel& shown = stoppedAt(10, 100);
        speakers->state = c.state;
        shown.speakerLabelAction();
        EXPECT_EQ(shown.showSpeakerCapabilityPopover(), c.popover);
        EXPECT_EQ(speakers->calls, c.calls);
        EXPECT_EQ(shown.speakerButtonEnabled(), c.state.kind != Kind::busy);
    }

    // An error message kept from an earlier action opens the popover and holds back a new start,
    // so the user sees the reason first.
    DetailedTranscriptionViewModel& failedBefore = stoppedAt(10, 100);
    failedBefore.setSpeakerActionErrorMessage(u"The model could not load."_s);
    failedBefore.speakerLabelAction();
    EXPECT_TRUE(failedBefore.showSpeakerCapabilityPopover());
    EXPECT_TRUE(speakers->calls.isEmpty());

    DetailedTranscriptionViewModel& completed = stoppedAt(10, 100);
    speakers->state = SpeakerLabelCapabilityState::completed(false);
    EXPECT_EQ(completed.speakerLabelTitle(), u"Show Speaker Labels"_s);
    completed.setShowSpeakerView(true);
    EXPECT_EQ(completed.speakerLabelTitle(), u"Hide Speaker Labels"_s);
    // The speaker view is still switched on at this point, yet the title offers to identify: show
    // and hide are offered just for a completed result.
    speakers->state = SpeakerLabelCapabilityState::ready();
    EXPECT_EQ(completed.speakerLabelTitle(), u"Identify Speakers"_s);
}

TEST_F(DetailedTranscriptionViewModelTest, aTitleEditSavesTheLibraryOnceAfterAMoment) {
    const std::shared_ptr<Message> note = addNote(u"Some words."_s);
    note->setTitle(u"Standup"_s);
    DetailedTranscriptionViewModel& shown = page(note);
    // Reads the library's counter of requested saves. Comparing with the value before the edits
    // keeps the test independent of saves made while the note was added.
    const auto saves = [this] { return state->library().pendingSaveGeneration; };
    const quint64 before = saves();

    // The blanks around the title are dropped before the comparison, so this equals the stored
    // Standup and no save is asked for.
    shown.saveTitle(u"  Standup \n"_s);
    EXPECT_EQ(saves(), before) << "the same title saves nothing";
    shown.saveTitle(u"Weekly review"_s);
    EXPECT_EQ(note->title(), u"Weekly review"_s);
    EXPECT_TRUE(note->titleWasManuallyEdited());
    EXPECT_EQ(saves(), before + 1);
    EXPECT_EQ(shown.title(), u"Weekly review"_s);

    // The placeholder is what the page shows when there is no title. Saving it as text would turn
    // it into a real title, so it clears the title instead, and that counts as a change to save.
    shown.saveTitle(shown.titlePlaceholder());
    EXPECT_EQ(note->title(), std::nullopt) << "the placeholder clears the title";
    EXPECT_EQ(shown.title(), shown.titlePlaceholder());
    EXPECT_EQ(saves(), before + 2);
    // The title is already absent, so clearing it again changes nothing and the count stays at
    // two.
    shown.saveTitle(QString());
    EXPECT_EQ(saves(), before + 2) << "no title to clear";
}

TEST_F(DetailedTranscriptionViewModelTest, aConfirmedDeletionLeavesThePageOnlyWhenTheNoteWentToTheBin) {
    // Stands in for the library's move to the bin: it marks the notes as deleted and reports
    // success, which is the state the page looks at afterwards.
    harness.library.recycle = [](const QList<std::shared_ptr<Message>>& moved) {
        for (const std::shared_ptr<Message>& note : moved)
            note->setIsDeleted(true);
        return true;
    };
    const std::shared_ptr<Message> note = addNote(u"Some words."_s);
    DetailedTranscriptionViewModel& shown = page(note);
    shown.confirmDelete();
    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_EQ(dialogs.alert(0).title, u"Delete Message?"_s);
    EXPECT_EQ(dialogs.alert(0).message, u"Deleted messages will be kept here for 30 days"_s);
    EXPECT_EQ(dialogs.alert(0).buttons, (QStringList{u"Delete"_s, u"Cancel"_s}));
    EXPECT_EQ(dialogs.alert(0).escapeButtonIndex, 1) << "Escape cancels";
    EXPECT_EQ(dialogs.alert(0).destructiveButtonIndex, 0) << "Delete is never the default";
    // Buttons are pressed by their index in the alert, so 1 is Cancel and 0 is Delete.
    dialogs.press(1);
    EXPECT_EQ(dismissed, 0);
    EXPECT_FALSE(note->isDeleted());

    shown.confirmDelete();
    dialogs.press(0);
    EXPECT_TRUE(note->isDeleted());
    EXPECT_EQ(dismissed, 1);

    // Delete is confirmed again on a note that is already deleted. The page must close because the
    // note went to the bin just now, not merely because Delete was pressed, so the count stays at
    // one.
    shown.confirmDelete();
    dialogs.press(0);
    EXPECT_EQ(dismissed, 1) << "a note already in the bin keeps its page";
}

// The request first tries the saved target through one hook. With the answer this hook gives, the
// page asks for a language; the pick closes the question and sends the code through the other
// hook.
TEST_F(DetailedTranscriptionViewModelTest, aTranslationThatNeedsATargetAsksForOne) {
    int savedTarget = 0;
    QStringList pickedCodes;
    state->textServices().translateWithSavedTarget = [&](std::shared_ptr<Message>) {
        ++savedTarget;
        return 1;
    };
    state->textServices().translateToLanguage = [&](std::shared_ptr<Message>, QString code) {
        pickedCodes.append(code);
        return 0;
    };
    DetailedTranscriptionViewModel& shown = stoppedAt(10, 100);
    shown.requestTranslation();
    EXPECT_EQ(savedTarget, 1);
    EXPECT_TRUE(shown.asksTranslationTarget());
    shown.pickTranslationTarget(u"fr"_s);
    EXPECT_FALSE(shown.asksTranslationTarget());
    EXPECT_EQ(pickedCodes, QStringList{u"fr"_s});
}

// A page takes its size from the setting when it is opened, so each change to the setting here is
// followed by a new page.
TEST_F(DetailedTranscriptionViewModelTest, theFontSizeComesFromItsSettingAndGoesBackToIt) {
    const std::shared_ptr<Message> note = addNote(u"Some words."_s);
    EXPECT_EQ(page(note).textSize(), 17) << "medium by default";
    harness.settings.setValue(DetailPageSettings::detailedTranscriptFontSize.name, u"huge"_s);
    EXPECT_EQ(page(note).textSize(), 17) << "an unknown size reads as medium";
    harness.settings.setValue(DetailPageSettings::detailedTranscriptFontSize.name, u"large"_s);
    DetailedTranscriptionViewModel& large = page(note);
    EXPECT_EQ(large.textSize(), 20);
    EXPECT_EQ(large.lineSpacing(), 8);
    // The menu entry has to do two things: change the open page from 20 to 15 and write the choice
    // back, which is read here through the same setting.
    ASSERT_TRUE(large.triggerMenuEntry(u"font-small"_s));
    EXPECT_EQ(large.textSize(), 15);
    EXPECT_EQ(DetailPageSettings::detailedTranscriptFontSize.read(harness.settings), u"small"_s);
    EXPECT_DOUBLE_EQ(large.chatPanelWidth(), 420);
}

TEST_F(DetailedTranscriptionViewModelTest, aCopyTellsWhatWasCopiedForTwoSecondsAndNothingWhenEmpty) {
    const std::shared_ptr<Message> note = addNote(u"  Some words.  "_s);
    note->setTimestampedText(QString());
    DetailedTranscriptionViewModel& shown = page(note);
    int commits = 0;
    // Counts how often the page asks for a pending subtitle edit to be committed. That has to
    // happen before the text is read, or a copy could miss the words just typed.
    shown.videoDraftCommitter().commit = [&] { ++commits; };

    shown.copyTimestampedTranscript();
    EXPECT_EQ(commits, 1) << "a pending subtitle edit is committed even when nothing is copied";
    EXPECT_FALSE(shown.showCopiedNotification());
    EXPECT_TRUE(announcer.posted.isEmpty());

    shown.copyTranscript();
    EXPECT_EQ(commits, 2);
    // The blanks around the text are copied as they are: copying does not trim.
    EXPECT_EQ(harness.pasteboard.string(), u"  Some words.  "_s);
    EXPECT_FALSE(shown.showCopiedNotification()) << "not while the menu action runs";
    // The toast and the announcement wait for the turn after the menu action.
    harness.clock.advance(0.0);
    EXPECT_TRUE(shown.showCopiedNotification());
    EXPECT_EQ(shown.copiedActionName(), u"Transcript"_s);
    EXPECT_EQ(shown.copiedToastMessage(), u"Transcript Copied"_s);
    EXPECT_EQ(announcer.posted, (QList<FakeAnnouncer::Posted>{{u"Copied"_s, AnnouncementPriority::high}}));
    // The two steps add up to two seconds: the toast is still there at 1.9 and gone at 2.0.
    harness.clock.advance(1.9);
    EXPECT_TRUE(shown.showCopiedNotification());
    harness.clock.advance(0.1);
    EXPECT_FALSE(shown.showCopiedNotification());
}

// A second copy 1.5 seconds after the first names itself, and the toast
// still goes two seconds after the first; each copy is announced.
TEST_F(DetailedTranscriptionViewModelTest, aSecondCopyKeepsTheFirstCopysHide) {
    const std::shared_ptr<Message> note = addNote(u"Some words."_s);
    note->setTimestampedText(u"[00:00:00.000 --> 00:00:01.000] Some words.\n"_s);
    DetailedTranscriptionViewModel& shown = page(note);
    shown.copyTranscript();
    harness.clock.advance(0.0);
    // With the first toast at 0, the second copy comes at 1.5 and the check below at 2.0. A hide
    // counted from the second copy would come at 3.5 and fail that check.
    harness.clock.advance(1.5);
    shown.copyTimestampedTranscript();
    harness.clock.advance(0.0);
    EXPECT_TRUE(shown.showCopiedNotification());
    EXPECT_EQ(shown.copiedActionName(), DetailCopies::timestampedTranscriptCopyName());
    harness.clock.advance(0.5);
    EXPECT_FALSE(shown.showCopiedNotification()) << "the first copy's hide";
    // Moves on to 4.0, past the point where a hide of the second copy would fall, to see that the
    // toast has not come back.
    harness.clock.advance(2.0);
    EXPECT_FALSE(shown.showCopiedNotification());
    EXPECT_EQ(announcer.posted.size(), 2);
}

// The page's list keeps the loaded paragraphs that hold the search's
// query, whatever their case, diacritics and width; an empty query keeps
// all of them.
TEST_F(DetailedTranscriptionViewModelTest, theSearchKeepsTheParagraphsThatHoldTheQuery) {
    const QStringList all{u"The ABC of planning."_s, u"A café at noon."_s, u"Full-width Ａ here."_s, u"nospaces"_s};
    const std::shared_ptr<Message> note = addNote(all.join(u"\n\n"_s));
    QString timedLines;
    // Gives each paragraph its own second, so the first line reads from 00:00:00.000 to
    // 00:00:01.000. The times are padded to two digits to keep the transcript's format.
    for (qsizetype line = 0; line < all.size(); ++line)
        timedLines += u"[00:00:%1.000 --> 00:00:%2.000] "_s.arg(line, 2, 10, QChar(u'0')).arg(line + 1, 2, 10, QChar(u'0')) +
                      all[line] + u'\n';
    note->setTimestampedText(timedLines);
    // Set before the page is opened, so that this page fills its paragraph model, which the other
    // tests here do without.
    loadsParagraphs = true;
    DetailedTranscriptionViewModel& shown = page(note);
    shown.appeared();
    harness.clock.advance(0.0);
    // Advancing the clock starts the loading but does not finish it, so the test waits for all
    // four rows. The queries would otherwise run on a list that is still empty.
    ASSERT_TRUE(spinUntil([&] { return shown.paragraphModel()->rowCount() == 4; }));
    // Reads the filtered list the search gives, not the model behind it, which keeps its four rows
    // whatever the query is.
    const auto listed = [&] {
        QStringList texts;
        const QAbstractItemModel& list = *shown.paragraphSearch();
        for (int row = 0; row < list.rowCount(); ++row)
            texts.append(list.index(row, 0).data(DetailParagraphListModel::ParagraphRole).value<TranscriptParagraph>().text);
        return texts;
    };
    struct Case {
        QString query;
        QStringList shown;
    };
    // Query and text are both reduced to plain lower-case letters. É becomes e, which each of the
    // four paragraphs contains, and the wide Ａ becomes a, which they also share. The query is
    // matched as one string: "plan noon" finds nothing although one paragraph has plan and another
    // has noon.
    const Case cases[] = {
        {QString(), all},
        {u"abc"_s, {u"The ABC of planning."_s}},
        {u"cafe"_s, {u"A café at noon."_s}},
        {u"É"_s, all},
        {u"Ａ"_s, all},
        {u"ｃａｆｅ"_s, {u"A café at noon."_s}},
        {u"plan noon"_s, {}},
        {u"zebra"_s, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query.toStdString());
        shown.setSearchText(c.query);
        EXPECT_EQ(listed(), c.shown);
    }
    // A single blank is not trimmed away to an empty query. The one paragraph without a blank
    // drops out and the others stay.
    shown.setSearchText(u" "_s);
    EXPECT_FALSE(listed().contains(u"nospaces"_s)) << "blanks are a query too";
    EXPECT_TRUE(listed().contains(u"A café at noon."_s));
}

// The text size and the panel width are read from, and the size written to,
// the settings file itself.
TEST_F(DetailedTranscriptionViewModelTest, theFontSizeAndPanelWidthLiveInTheSettingsFile) {
    // Declared before the stores, so the folder outlives them and the file is still there when the
    // second store opens it.
    const TempDir folder;
    const QString file = folder.file(u"Murmurscribe.conf"_s);
    const std::shared_ptr<Message> note = addNote(u"Some words."_s);
    {
        // The first store lives in its own block. It is gone before the second one opens the file,
        // so what the second page shows has come from the disk.
        QSettingsStore settings(file);
        DetailedTranscriptionViewModel& first = page(note, false, &settings);
        EXPECT_DOUBLE_EQ(first.chatPanelWidth(), 420);
        ASSERT_TRUE(first.triggerMenuEntry(u"font-large"_s));
        settings.sync();
        // The page was given a pointer to this store, so it has to go before the store does at the
        // end of the block.
        pages.clear();
    }
    // Looks at the file's raw bytes, so the key and the word stored for the size are fixed too:
    // renaming either would lose the sizes users have saved.
    EXPECT_TRUE(readFileBytes(file).contains("detailedTranscriptFontSize=large"));
    {
        QSettingsStore settings(file);
        // The width is written through the store by its key, before the page opens and reads it.
        settings.setValue(u"aiChatPanelWidth"_s, 555.0);
        DetailedTranscriptionViewModel& next = page(note, false, &settings);
        EXPECT_EQ(next.textSize(), 20);
        EXPECT_DOUBLE_EQ(next.chatPanelWidth(), 555);
        pages.clear();
    }
}

// A hand scroll over the transcript while audio plays stops the page from
// following and points the way back up; a scroll elsewhere, or while
// nothing plays, changes nothing. The player hears every wheel event.
TEST_F(DetailedTranscriptionViewModelTest, aHandScrollOverTheTranscriptWhilePlayingPausesFollowing) {
    DetailedTranscriptionViewModel& shown = stoppedAt(10, 100);
    // The area runs from 24 to 624 across and from 120 to 520 down. The point at 300, 300 lies
    // inside it, and 300, 60 lies above its top edge.
    const QRectF transcript(24, 120, 600, 400);
    shown.scrollWheelMoved(-45, QPointF(300, 300), transcript);
    EXPECT_FALSE(shown.followPaused()) << "nothing plays";

    shown.setPlaybackFlags(true, false);
    shown.scrollWheelMoved(-45, QPointF(300, 60), transcript);
    EXPECT_FALSE(shown.followPaused()) << "over the toolbar";
    shown.scrollWheelMoved(-45, QPointF(300, 300), transcript);
    EXPECT_TRUE(shown.followPaused());
    // The delta of -45 moved the view past the spoken place towards the end, so the way back is
    // up.
    EXPECT_TRUE(shown.backToCurrentPointsUp());
    // All three scrolls reached the player, including the two that left following alone.
    EXPECT_EQ(playback->calls.count(u"wheel"_s), 3);
}

// The list leaves room for the floating player only over a note whose
// audio file is on disk.
TEST_F(DetailedTranscriptionViewModelTest, knowsWhetherTheNotesAudioIsOnDisk) {
    // The fixture's second argument decides whether the note gets an audio file, so both answers
    // are checked against the disk.
    EXPECT_TRUE(page(addNote(u"With audio."_s)).audioFileExists());
    EXPECT_FALSE(page(addNote(u"Without audio."_s, false)).audioFileExists());
}
