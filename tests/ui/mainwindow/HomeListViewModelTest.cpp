/*
 * Checks the home page's note list: which content it shows, when a new note scrolls it, the
 * progress readout, and the hints about holding a key to dictate. The list view model comes from a
 * window built over the fixture's state, clock, settings and voice typing fake. Tests change those
 * inputs and then read the texts or count the signals. Time moves only when a test advances the
 * fake clock, so the delayed scroll can be checked to the millisecond.
 */
#include "ui/mainwindow/HomeListViewModel.h"

#include "MainWindowFixture.h"
#include "state/MessageFilterOption.h"
#include "state/ProgressTicker.h"
#include "support/PrintTo.h"
#include "ui/mainwindow/HomeMessageListModel.h"

#include <QDir>
#include <QRegularExpression>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

class HomeListViewModelTest : public testing::Test, protected MainWindowFixture {
protected:
    // Builds the window as it is called, so notes and settings that the list should start with are
    // added before it.
    HomeListViewModel& list() { return *makeWindow().list(); }
};

} // namespace

TEST_F(HomeListViewModelTest, showsTheFirstCaseThatApplies) {
    struct Case {
        const char* name;
        bool modelLoaded;
        bool hasNotes;
        MessageFilterOption filter;
        bool searching;
        QString query;
        int content;
    };
    // Several rows meet more than one condition, to pin the order: loading beats an empty filter,
    // and an empty filter beats a search without results. With an empty library the recorded
    // filter still shows the ready page, while the meeting filter shows its own empty text. An
    // open search without text hides nothing.
    const Case cases[] = {
        {"no model", false, true, MessageFilterOption::all, true, u"zzz"_s, HomeListViewModel::ModelLoading},
        {"an empty library", true, false, MessageFilterOption::recorded, false, {}, HomeListViewModel::ReadyEmpty},
        {"an empty library, meetings", true, false, MessageFilterOption::meeting, false, {},
         HomeListViewModel::FilterEmpty},
        {"no note of the filter", true, true, MessageFilterOption::imported, true, u"zzz"_s,
         HomeListViewModel::FilterEmpty},
        {"a search without results", true, true, MessageFilterOption::all, true, u"zzz"_s,
         HomeListViewModel::SearchEmpty},
        {"an open search without text", true, true, MessageFilterOption::all, true, {}, HomeListViewModel::Notes},
        {"notes", true, true, MessageFilterOption::recorded, false, {}, HomeListViewModel::Notes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MainWindowFixture f;
        if (c.hasNotes)
            f.addNote(MessageSourceType::recorded, u"the weekly review"_s);
        f.state->setModelLoaded(c.modelLoaded);
        MainWindowViewModel& window = f.makeWindow();
        // The filter and the search are set after the window is built, so the rows also show that
        // the content follows later changes.
        f.state->setSelectedFilter(c.filter);
        if (c.searching) {
            window.openSearch();
            window.setSearchText(c.query);
        }
        EXPECT_EQ(window.list()->content(), c.content);
    }
}

TEST_F(HomeListViewModelTest, aRecycledLibraryIsReadyToTranscribeAndAFilterShowsItsOwnTexts) {
    const auto note = addNote(MessageSourceType::recorded, u"one"_s);
    HomeListViewModel& model = list();
    // The recycled note was the only one, so the list counts as empty and offers to transcribe. It
    // is restored before the filter is changed, so that the empty import list below is due to the
    // filter and not to an empty library.
    recycle(note);
    EXPECT_EQ(model.content(), HomeListViewModel::ReadyEmpty);
    restore(note);
    state->setSelectedFilter(MessageFilterOption::imported);
    EXPECT_EQ(model.content(), HomeListViewModel::FilterEmpty);
    EXPECT_EQ(model.filterEmptyTitle(), u"No imports"_s);
    EXPECT_EQ(model.filterEmptySymbol(), u"square.and.arrow.down.fill"_s);
    EXPECT_FALSE(model.isMeetingFilter());
    state->setSelectedFilter(MessageFilterOption::meeting);
    EXPECT_EQ(model.filterEmptyTitle(), u"No meeting recordings"_s);
    EXPECT_TRUE(model.isMeetingFilter());
}

TEST_F(HomeListViewModelTest, aNewNoteScrollsTheListAMomentLaterUnlessItWasEmptyOrSearched) {
    addNote(MessageSourceType::recorded, u"one"_s);
    addNote(MessageSourceType::recorded, u"two"_s);
    addNote(MessageSourceType::recorded, u"three"_s);
    MainWindowViewModel& window = makeWindow();
    HomeListViewModel& model = *window.list();
    QSignalSpy scrolls(&model, &HomeListViewModel::scrollToNoteRequested);
    // Gives the starting count of 3 that the next note is measured against.
    model.listAppeared();
    EXPECT_EQ(model.previousMessageCount(), 3);

    const auto fourth = addNote(MessageSourceType::recorded, u"four"_s);
    EXPECT_EQ(model.previousMessageCount(), 4);
    // The scroll is due 0.1 seconds after the note arrives: at 0.099 nothing has happened, and the
    // last millisecond brings it.
    harness.clock.advance(0.099);
    EXPECT_EQ(scrolls.count(), 0);
    harness.clock.advance(0.001);
    ASSERT_EQ(scrolls.count(), 1);
    // The signal carries the id without braces, the same form that rowOfNote takes. Row 0 shows
    // that the newest note stands first.
    EXPECT_EQ(scrolls.front().front().toString(), fourth->id().toString(QUuid::WithoutBraces));
    EXPECT_EQ(model.rowOfNote(fourth->id().toString(QUuid::WithoutBraces)), 0);

    // While searching, and when a note goes, the count moves on without a scroll.
    window.openSearch();
    // The count still moves on during a search. Otherwise closing the search would make this note
    // look new and scroll the list late.
    addNote(MessageSourceType::recorded, u"five"_s);
    window.closeSearch();
    recycle(fourth);
    // Well past the 0.1 second delay, so a scroll that was wrongly scheduled by any step above
    // would have shown by now.
    harness.clock.advance(1.0);
    EXPECT_EQ(scrolls.count(), 1);
    // 4 notes, plus the one added during the search, less the recycled one.
    EXPECT_EQ(model.previousMessageCount(), 4);
}

// From a filter of one note to one of three is no new note.
TEST_F(HomeListViewModelTest, aFilterSwitchNeverCountsAsNewNotes) {
    addNote(MessageSourceType::imported, u"imported"_s);
    addNote(MessageSourceType::recorded, u"one"_s);
    addNote(MessageSourceType::recorded, u"two"_s);
    state->setSelectedFilter(MessageFilterOption::imported);
    HomeListViewModel& model = list();
    QSignalSpy scrolls(&model, &HomeListViewModel::scrollToNoteRequested);
    model.listAppeared();
    ASSERT_EQ(model.previousMessageCount(), 1);

    // The visible count goes from 1 to 3, which by numbers alone would look like two new notes.
    // The switch has to set a new starting count without scheduling a scroll.
    state->setSelectedFilter(MessageFilterOption::all);
    harness.clock.advance(1.0);
    EXPECT_EQ(scrolls.count(), 0);
    EXPECT_EQ(model.previousMessageCount(), 3);
}

TEST_F(HomeListViewModelTest, theFirstNoteOfAnEmptyListDoesNotScroll) {
    HomeListViewModel& model = list();
    QSignalSpy scrolls(&model, &HomeListViewModel::scrollToNoteRequested);
    // The list appears empty, so the starting count is 0 and the step from 0 to 1 must not scroll.
    model.listAppeared();
    addNote(MessageSourceType::recorded, u"first"_s);
    harness.clock.advance(1.0);
    EXPECT_EQ(scrolls.count(), 0);
    EXPECT_EQ(model.previousMessageCount(), 1);
}

TEST_F(HomeListViewModelTest, theProgressReadoutRoundsHalvesAwayFromZero) {
    struct Case {
        double fraction;
        QString text;
    };
    // 0.005 is half a percent and must read 1%, where rounding halves to the even number would
    // give 0%. 0.995 is 99.5 and reads 100%. A fraction that is not a finite number gives an empty
    // text instead of a made-up figure.
    const Case cases[] = {
        {0.005, u"1%"_s},   {0.004, u"0%"_s},  {0.995, u"100%"_s}, {0.427, u"43%"_s},
        {std::nan(""), {}}, {INFINITY, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fraction);
        EXPECT_EQ(HomeListViewModel::progressPercentText(c.fraction), c.text);
    }
    HomeListViewModel& model = list();
    QSignalSpy progress(&model, &HomeListViewModel::progressChanged);
    state->progressTicker->setTranscriptionProgress(0.5);
    state->progressTicker->setEstimatedRemainingTime(u"45s"_s);
    EXPECT_EQ(model.progressText(), u"50%"_s);
    EXPECT_EQ(model.remainingText(), u"45s"_s);
    // One signal for the progress and one for the remaining time.
    EXPECT_EQ(progress.count(), 2);
}

// The hints name the key of the key cap beside them, and promise that
// holding it dictates only while a key monitor listens for it.
// The hints promise the key only where holding it starts a dictation, and
// otherwise say why it does not: what switching the setting on cannot mend
// comes first.
TEST_F(HomeListViewModelTest, theHintsSayWhatHoldingTheKeyDoesInEachState) {
    // An empty `monitored` means that no key is being listened for. An empty `switchedOn` leaves
    // the setting unwritten, as on a fresh profile, which must read the same as a setting stored
    // as off.
    struct Case {
        const char* name;
        bool keyboardWatched;
        std::optional<ModifierTriggerKey> monitored;
        std::optional<bool> switchedOn;
        QString label;
        bool enabled;
        QString ready;
        QString quickDictation;
    };
    // The first row has a key and the setting on, yet the missing X11 session decides the text.
    // With the keyboard watched, a missing key is reported as not available. The advice to switch
    // the setting on is given when that alone is in the way.
    const Case cases[] = {
        {"a session without X11", false, ModifierTriggerKey::rightControl, true, u"Right Control"_s, false,
         u"Click the record button below to start recording. Dictation by holding Right Control needs an X11 "
         u"session with the XInput2 and XTEST extensions, which this session does not offer."_s,
         u"Quick dictation by holding Right Control needs an X11 session with the XInput2 and XTEST extensions."_s},
        {"a fresh profile", true, ModifierTriggerKey::rightControl, std::nullopt, u"Right Control"_s, false,
         u"Click the record button below to start recording. To dictate by holding Right Control, switch on "
         u"trigger key dictation on the Shortcuts page."_s,
         u"Quick dictation by holding Right Control is off. Switch it on with trigger key dictation on the "
         u"Shortcuts page."_s},
        {"switched off", true, ModifierTriggerKey::leftShift, false, u"Left Shift"_s, false,
         u"Click the record button below to start recording. To dictate by holding Left Shift, switch on trigger "
         u"key dictation on the Shortcuts page."_s,
         u"Quick dictation by holding Left Shift is off. Switch it on with trigger key dictation on the "
         u"Shortcuts page."_s},
        {"a key this system cannot see", true, std::nullopt, true, u"Right Control"_s, false,
         u"Click the record button below to start recording. Dictation by holding Right Control is not "
         u"available."_s,
         u"Quick dictation by holding Right Control is not available."_s},
        {"switched on", true, ModifierTriggerKey::rightCommand, true, u"Right Super"_s, true,
         u"Press and hold Right Super to start dictation, or click the record button below"_s,
         u"Hold Right Super to quickly dictate text"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MainWindowFixture f;
        f.voiceTyping.permission = c.keyboardWatched;
        f.voiceTyping.key = c.monitored;
        if (c.switchedOn)
            f.harness.settings.seed(u"fnKeyDictationEnabled"_s, *c.switchedOn);
        HomeListViewModel& model = *f.makeWindow().list();
        EXPECT_EQ(model.fnKeyLabel(), c.label);
        EXPECT_EQ(model.fnKeyHintEnabled(), c.enabled);
        EXPECT_EQ(model.readySubtitle(), c.ready);
        // The empty text depends on the chosen filter, so the quick dictation hint can be read
        // only once this filter is selected.
        f.state->setSelectedFilter(MessageFilterOption::fnQuick);
        EXPECT_EQ(model.filterEmptySubtitle(), c.quickDictation);
        // They name the key held, never Fn, which X11 does not report, nor
        // a key cap's symbols.
        for (const QString& text : {model.readySubtitle(), model.filterEmptySubtitle(), model.fnKeyLabel()}) {
            EXPECT_FALSE(text.contains(u"Fn "_s)) << text.toStdString();
            EXPECT_FALSE(text.contains(QRegularExpression(u"[\u2303\u2325\u2318\u21e7\u21ea]"_s))) << text.toStdString();
        }
    }
}

// Without a monitor the cap shows the stored key.
TEST_F(HomeListViewModelTest, withoutAMonitorTheCapShowsTheStoredKey) {
    voiceTyping.permission = true;
    harness.settings.seed(u"holdToRecordTriggerKey"_s, u"capsLock"_s);
    HomeListViewModel& model = list();
    EXPECT_EQ(model.fnKeyLabel(), u"Caps Lock"_s);
    EXPECT_FALSE(model.fnKeyHintEnabled());
    // The setting was never switched on here either, but the missing monitor is named first, since
    // switching it on would not help.
    EXPECT_TRUE(model.readySubtitle().contains(u"holding Caps Lock is not available"_s));
}

// A monitor that starts, stops or is re-keyed after the list was made moves
// the key cap and the hints with it.
TEST_F(HomeListViewModelTest, theHintsFollowTheMonitorAfterTheListWasMade) {
    voiceTyping.permission = true;
    harness.settings.seed(u"fnKeyDictationEnabled"_s, true);
    HomeListViewModel& model = list();
    // The permission and the setting are both in place; with no key monitored, the hint is still
    // off.
    ASSERT_FALSE(model.fnKeyHintEnabled());
    QSignalSpy hint(&model, &HomeListViewModel::voiceTypingHintChanged);
    QSignalSpy filter(&model, &HomeListViewModel::filterChanged);

    // The fake's fields are plain values, so the signal has to follow by hand, and after the
    // assignment: the view model reads the key when it is told of a change.
    voiceTyping.key = ModifierTriggerKey::leftShift;
    Q_EMIT voiceTyping.changed();
    EXPECT_EQ(model.fnKeyLabel(), u"Left Shift"_s);
    EXPECT_TRUE(model.fnKeyHintEnabled());
    EXPECT_TRUE(model.readySubtitle().startsWith(u"Press and hold Left Shift"_s));
    EXPECT_EQ(hint.count(), 1);
    // The empty text of the quick dictation filter names the key too, so whatever shows the
    // filter's texts must also be told.
    EXPECT_EQ(filter.count(), 1);

    Q_EMIT voiceTyping.changed(); // nothing new
    // The view model compares what it would show with what it showed before, so a signal without a
    // difference is not passed on.
    EXPECT_EQ(hint.count(), 1);

    voiceTyping.key.reset();
    Q_EMIT voiceTyping.changed();
    EXPECT_FALSE(model.fnKeyHintEnabled());
    EXPECT_EQ(hint.count(), 2);

    // The X server went away: the hint now says why holding does nothing.
    voiceTyping.key = ModifierTriggerKey::leftShift;
    voiceTyping.permission = false;
    Q_EMIT voiceTyping.changed();
    EXPECT_FALSE(model.fnKeyHintEnabled());
    EXPECT_TRUE(model.readySubtitle().contains(u"needs an X11 session"_s));
    // The hint was off before this step and is off after it, but its key and its reason have
    // changed. That counts as a change, so the signal must not depend on the enabled flag alone.
    EXPECT_EQ(hint.count(), 3);
}

TEST_F(HomeListViewModelTest, theSearchSubtitleQuotesTheQueryAsTyped) {
    addNote(MessageSourceType::recorded, u"one"_s);
    MainWindowViewModel& window = makeWindow();
    window.openSearch();
    // Both leading spaces and the trailing one must survive into the subtitle, as must the capital
    // and its umlaut; a trimmed or case-folded query would fail the comparison.
    window.setSearchText(u"  Öl "_s);
    EXPECT_EQ(window.list()->searchNoResultsSubtitle(), u"No transcriptions match \"  Öl \""_s);
}
