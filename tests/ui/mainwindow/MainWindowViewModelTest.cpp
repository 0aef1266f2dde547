/*
 * Drives the main window's view model without any view and checks what it tells its list, its
 * sidebar, a note's page and the shared state. A test seeds notes, settings or services first,
 * then makes the window, then acts through the window's own methods or by changing the state that
 * the window follows. Nothing waits on real time except the thread pool test: the fake clock moves
 * timers, and advancing it by zero runs what was put off to the next turn. Work on the fake queue
 * runs when the test says so, and its results need the event loop to be pumped before the window
 * sees them.
 */
#include "ui/mainwindow/MainWindowViewModel.h"

#include "MainWindowFixture.h"
#include "state/BackgroundQueue.h"
#include "state/MessageFilterOption.h"
#include "fakes/app/FakeBackgroundQueue.h"
#include "fakes/ui/FakeMeetingEntryContext.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/SpinUntil.h"
#include "ui/mainwindow/HomeListViewModel.h"
#include "ui/detail/DetailedTranscriptionViewModel.h"
#include "ui/detail/DetailMeetingMarkers.h"
#include "ui/detail/DetailMissingOtherSideAudio.h"
#include "ui/detail/page/DetailMeetingFiles.h"
#include "fakes/platform/FakeScreenCaptureAccess.h"
#include "meeting/capture/MeetingCaptureManager.h"
#include "ui/sidebar/SidebarViewModel.h"
#include "ui/meetingentry/MeetingEntryModel.h"
#include "ui/meetingentry/MeetingManualStartModel.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The fixture is a protected base, so test bodies reach its state, notes, clock and dialogs by
// plain name. It can also be made as a local object when one test needs several untouched sets of
// settings.
class MainWindowViewModelTest : public testing::Test, protected MainWindowFixture {
protected:
    // Playback here is nothing but the playing note's ID in the shared state; no audio is
    // involved. A test that expects playback to stop therefore checks that the window cleared this
    // ID.
    void playNote(const std::shared_ptr<Message>& note) { state->setCurrentlyPlayingMessageID(note->id()); }
    bool isPlaying() const { return state->currentlyPlayingMessageID().has_value(); }
};

} // namespace

TEST_F(MainWindowViewModelTest, theOnboardingGateReadsTheArgumentAndTheCompletionKeys) {
    struct Case {
        const char* name;
        QStringList arguments;
        // Empty means that the key is not stored at all, which is a different case from a stored
        // false: the first is a new installation, the second a start with the onboarding not yet
        // completed.
        std::optional<bool> completed;
        // Seeds that many keys from the front of the steps array, so it must stay within 0 to 3.
        // With 2, the meeting key is left unset and the onboarding still shows.
        int earlierSteps;
        bool shows;
    };
    const Case cases[] = {
        {"first launch", {}, std::nullopt, 0, true},
        {"completed", {}, true, 0, false},
        {"forced over a completed onboarding", {u"-ShowOnboarding"_s}, true, 3, true},
        {"the three steps of an earlier onboarding", {}, false, 3, false},
        {"two of the three steps", {}, false, 2, true},
    };
    const QString steps[] = {u"hasCompletedFnOnboarding"_s, u"hasCompletedStorageOnboarding"_s,
                             u"hasCompletedMeetingOnboarding"_s};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new store for each case, since a key seeded for one row would otherwise decide the
        // next: the completed key from the second row would hide the onboarding in the later rows.
        FakeSettingsStore settings;
        if (c.completed)
            settings.seed(u"hasCompletedOnboarding"_s, *c.completed);
        for (int step = 0; step < c.earlierSteps; ++step)
            settings.seed(steps[step], true);
        // The gate is static and needs no window. The third case sets every key that would hide
        // the onboarding and still expects it, so the argument must be looked at before the stored
        // keys. In the fourth, three finished steps outweigh a stored false.
        EXPECT_EQ(MainWindowViewModel::shouldShowOnboarding(c.arguments, settings), c.shows);
    }
}

TEST_F(MainWindowViewModelTest, withoutAnOnboardingTheWindowShowsAtOnceAndWritesNoOnboardingKey) {
    // The settings are empty, which the gate alone would take for a first launch and answer with
    // the onboarding. This flag is what keeps it away, and it is set before the window is made.
    onboarding.available = false;
    LogCapture log;
    MainWindowViewModel& window = makeWindow();
    window.windowAppeared();
    EXPECT_FALSE(window.showOnboarding());
    EXPECT_EQ(log.countStartingWith(u"[MainWindow] onboarding is not available"_s), 1);
    // The key stays unwritten because nobody went through the onboarding. Were it stored as true,
    // a later start that does have an onboarding would skip it.
    EXPECT_FALSE(harness.settings.contains(u"hasCompletedOnboarding"_s));
}

TEST_F(MainWindowViewModelTest, theAppearanceCompletesAnOnboardingWhoseThreeStepsWereDone) {
    for (const int steps : {3, 2}) {
        SCOPED_TRACE(steps);
        // Each round has its own fixture, so the keys and the window of the round with three steps
        // cannot reach the round with two.
        MainWindowFixture f;
        const QString names[] = {u"hasCompletedFnOnboarding"_s, u"hasCompletedStorageOnboarding"_s,
                                 u"hasCompletedMeetingOnboarding"_s};
        for (int step = 0; step < steps; ++step)
            f.harness.settings.seed(names[step], true);
        MainWindowViewModel& window = f.makeWindow();
        EXPECT_EQ(window.showOnboarding(), steps != 3);
        window.windowAppeared();
        // With three steps the appearance itself stores the completion, so later starts need just
        // the one key. With two, an absent key and a stored false both read as false here, and the
        // onboarding stays up until finishOnboarding.
        EXPECT_EQ(f.harness.settings.boolValue(u"hasCompletedOnboarding"_s, false), steps == 3);
        if (window.showOnboarding()) {
            window.finishOnboarding();
            EXPECT_FALSE(window.showOnboarding());
        }
    }
}

TEST_F(MainWindowViewModelTest, theFirstPageShowsWithoutItsEntranceAndTheNextTurnMarksTheWindowAppeared) {
    MainWindowViewModel& window = makeWindow();
    window.windowAppeared();
    EXPECT_FALSE(window.hasAppeared());
    // Advancing by zero lets no time pass but runs the work left for the next turn. The flag has
    // to turn true after the first page is in place, or that page would play its entrance.
    harness.clock.advance(0.0);
    EXPECT_TRUE(window.hasAppeared());
}

TEST_F(MainWindowViewModelTest, anotherPageHidesTheDetailAndStopsPlaybackAndHomeBringsTheNoteBack) {
    const auto note = addNote(MessageSourceType::recorded, u"standup notes"_s);
    MainWindowViewModel& window = makeWindow();
    window.showDetail(note->id().toString(), false);
    EXPECT_TRUE(window.showsDetail());
    ASSERT_NE(window.detailPage(), nullptr);
    EXPECT_EQ(window.detailPage()->text(), u"standup notes"_s);
    playNote(note);

    // Leaving by the sidebar hides the page and stops the playback but keeps the note selected,
    // and that selection is what Home uses to show the page again. Playback is not resumed by the
    // return.
    window.setSelectedPage(MainWindowViewModel::Settings);
    EXPECT_FALSE(window.isDetailPresented());
    EXPECT_FALSE(isPlaying());
    window.setSelectedPage(MainWindowViewModel::Home);
    EXPECT_TRUE(window.showsDetail());
    EXPECT_EQ(window.selectedMessage(), note);

}

// A page the user closed with Back stays closed: another page and Home
// again show the list, not the note (only a page left by the sidebar comes
// back).
TEST_F(MainWindowViewModelTest, aPageClosedWithBackStaysClosedWhenHomeIsChosenAgain) {
    const auto note = addNote(MessageSourceType::recorded, u"standup notes"_s);
    MainWindowViewModel& window = makeWindow();
    // The second round opens the same note after a Back, which shows that closing a page neither
    // blocks a later opening nor leaves something behind that a later Home would bring back.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        window.showDetail(note->id().toString(), false);
        ASSERT_NE(window.detailPage(), nullptr);
        window.detailPage()->back();
        EXPECT_FALSE(window.showsDetail());
        EXPECT_EQ(window.selectedMessage(), nullptr);

        window.setSelectedPage(MainWindowViewModel::Settings);
        window.setSelectedPage(MainWindowViewModel::Home);
        EXPECT_FALSE(window.showsDetail());
        EXPECT_EQ(window.detailPage(), nullptr);
    }
}

TEST_F(MainWindowViewModelTest, aFilterChangeClosesTheDetailDropsTheSelectionAndResetsTheSeenCount) {
    const auto recorded = addNote(MessageSourceType::recorded, u"one"_s);
    addNote(MessageSourceType::imported, u"two"_s);
    addNote(MessageSourceType::imported, u"three"_s);
    MainWindowViewModel& window = makeWindow();
    window.showDetail(recorded->id().toString(), false);
    playNote(recorded);

    state->setSelectedFilter(MessageFilterOption::imported);
    EXPECT_FALSE(window.isDetailPresented());
    EXPECT_EQ(window.selectedMessage(), nullptr);
    EXPECT_FALSE(isPlaying());
    // The seen count starts again from the notes under the new filter: two of the three are
    // imported. Keeping the count of the old filter would make the list compare two different sets
    // of notes.
    EXPECT_EQ(window.list()->previousMessageCount(), 2);
}

TEST_F(MainWindowViewModelTest, aFilterChangeDuringTheReturnHomeKeepsTheDetailOpen) {
    const auto note = addNote(MessageSourceType::recorded, u"one"_s);
    MainWindowViewModel& window = makeWindow();
    window.showDetail(note->id().toString(), false);
    window.setSelectedPage(MainWindowViewModel::Settings);
    window.setSelectedPage(MainWindowViewModel::Home);
    playNote(note);
    // The filter changes in the same turn as the return home, while the window still counts as
    // navigating. In that time a change must not close the page that the return has just brought
    // back, nor stop its playback.
    state->setSelectedFilter(MessageFilterOption::recorded);
    EXPECT_TRUE(window.showsDetail());
    EXPECT_TRUE(isPlaying());
    // The return ends on the next turn; the next change closes the page.
    harness.clock.advance(0.0);
    EXPECT_FALSE(window.isNavigatingToHome());
    state->setSelectedFilter(MessageFilterOption::all);
    EXPECT_FALSE(window.showsDetail());
}

TEST_F(MainWindowViewModelTest, aSelectedNoteThatLeavesTheLibraryClosesItsPage) {
    const auto recycled = addNote(MessageSourceType::recorded, u"one"_s);
    const auto deleted = addNote(MessageSourceType::recorded, u"two"_s);
    MainWindowViewModel& window = makeWindow();
    // The flag picks the way out of the library: true moves the note to the bin, false removes it
    // outright. The window has to treat both alike, and the second round also shows that a page
    // can open after the first was closed this way.
    for (const auto& [note, remove] : {std::pair{recycled, true}, std::pair{deleted, false}}) {
        window.showDetail(note->id().toString(), false);
        ASSERT_TRUE(window.showsDetail());
        if (remove)
            recycle(note);
        else
            removeFromLibrary(note);
        EXPECT_FALSE(window.isDetailPresented());
        EXPECT_EQ(window.selectedMessage(), nullptr);
        EXPECT_EQ(window.detailPage(), nullptr);
    }
}

// A note's page model lives while its page shows: every showing is a new
// one, and one that no longer shows goes a turn later, after its view.
TEST_F(MainWindowViewModelTest, eachShowingOfANotesPageHasANewPageThatGoesAfterItHides) {
    const auto first = addNote(MessageSourceType::recorded, u"standup notes"_s);
    const auto second = addNote(MessageSourceType::recorded, u"retro notes"_s);
    MainWindowViewModel& window = makeWindow();
    QSignalSpy pages(&window, &MainWindowViewModel::detailPageChanged);
    window.showDetail(first->id().toString(), false);
    ASSERT_NE(window.detailPage(), nullptr);
    EXPECT_EQ(window.detailPage()->message(), first);
    EXPECT_EQ(pages.count(), 1);
    // A QPointer turns null when its object is destroyed, so it can show both that the old page
    // outlives its hiding and that it does go afterwards.
    QPointer<DetailedTranscriptionViewModel> shown = window.detailPage();

    window.setSelectedPage(MainWindowViewModel::Settings);
    EXPECT_EQ(window.detailPage(), nullptr);
    EXPECT_NE(shown, nullptr) << "still there for its view";
    // Delivers the pending deletions at once. Outside a running event loop, processEvents does not
    // handle deferred deletes, so the page would seem to live on.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(shown, nullptr);

    window.setSelectedPage(MainWindowViewModel::Home);
    ASSERT_NE(window.detailPage(), nullptr) << "back home, the note's page shows again";
    EXPECT_EQ(window.detailPage()->message(), first);
    shown = window.detailPage();
    // Opens the second note straight over the first, without hiding the first page in between. The
    // flag asks the new page to start speaker identification; it belongs to this one showing, so
    // the page made on the next return home does not start it again.
    window.showDetail(second->id().toString(), true);
    ASSERT_NE(window.detailPage(), nullptr);
    EXPECT_NE(window.detailPage(), shown.data());
    EXPECT_EQ(window.detailPage()->message(), second);
    EXPECT_TRUE(window.detailPage()->startsSpeakerIdentification());
    window.setSelectedPage(MainWindowViewModel::Settings);
    window.setSelectedPage(MainWindowViewModel::Home);
    ASSERT_NE(window.detailPage(), nullptr);
    EXPECT_FALSE(window.detailPage()->startsSpeakerIdentification()) << "identification starts once";

    window.detailPage()->back();
    EXPECT_FALSE(window.showsDetail());
    EXPECT_EQ(window.detailPage(), nullptr);
}

TEST_F(MainWindowViewModelTest, aPageAskedForBeforeOrAfterTheWindowAppearsIsShownAndTheRequestCleared) {
    state->setPendingNavigation(NavigationItem::settings);
    MainWindowViewModel& window = makeWindow();
    // A request that was set before the window was made is not read by its constructor but waits
    // for windowAppeared. One set later is taken as soon as the state changes. Both are cleared
    // once taken, so that the same page can be asked for again.
    EXPECT_EQ(window.selectedPage(), MainWindowViewModel::Home);
    window.windowAppeared();
    EXPECT_EQ(window.selectedPage(), MainWindowViewModel::Settings);
    EXPECT_EQ(state->pendingNavigation(), std::nullopt);

    state->setPendingNavigation(NavigationItem::home);
    EXPECT_EQ(window.selectedPage(), MainWindowViewModel::Home);
    EXPECT_EQ(state->pendingNavigation(), std::nullopt);
}

TEST_F(MainWindowViewModelTest, searchResultsRunFromTheLastMatchingNoteOfTheFilterToTheFirst) {
    const auto a = addNote(MessageSourceType::recorded, u"apple pie"_s);
    addNote(MessageSourceType::recorded, u"banana bread"_s);
    const auto c = addNote(MessageSourceType::recorded, u"apple crumble"_s);
    MainWindowViewModel& window = makeWindow();
    window.openSearch();
    // The query is in capitals and the notes are not, so the match ignores case. Without a queue
    // the search runs inside this call, which is why the results can be read on the next line.
    window.setSearchText(u"APPLE"_s);
    // The state lists newer notes first: c, b, a; so the walk from the end
    // finds a, then c.
    EXPECT_EQ(window.searchResults(), (QList<QUuid>{a->id(), c->id()}));
    EXPECT_EQ(window.searchChipText(), u"2 results"_s);

    window.setSearchText(u"cherry"_s);
    EXPECT_TRUE(window.searchResults().isEmpty());
    EXPECT_EQ(window.searchChipText(), u"No match"_s);
    EXPECT_EQ(window.list()->content(), HomeListViewModel::SearchEmpty);

    window.closeSearch();
    EXPECT_FALSE(window.isSearching());
    EXPECT_TRUE(window.searchText().isEmpty());
    EXPECT_EQ(window.list()->content(), HomeListViewModel::Notes);
}

TEST_F(MainWindowViewModelTest, theResultsFollowTheLibraryAndTheFilterWhileAQueryStands) {
    addNote(MessageSourceType::recorded, u"release plan"_s);
    const auto imported = addNote(MessageSourceType::imported, u"release notes"_s);
    MainWindowViewModel& window = makeWindow();
    window.openSearch();
    window.setSearchText(u"release"_s);
    EXPECT_EQ(window.searchResultCount(), 2);

    const auto later = addNote(MessageSourceType::recorded, u"release party"_s);
    EXPECT_EQ(window.searchResultCount(), 3);
    recycle(later);
    EXPECT_EQ(window.searchResultCount(), 2);

    // A new filter recomputes the results, so the chip counts what it shows.
    state->setSelectedFilter(MessageFilterOption::imported);
    EXPECT_EQ(window.searchResults(), QList<QUuid>{imported->id()});
    EXPECT_EQ(window.searchPlaceholder(), u"Search in Imported..."_s);
    state->setSelectedFilter(MessageFilterOption::all);
    EXPECT_EQ(window.searchPlaceholder(), u"Search all messages..."_s);
}

// On a queue the search runs while the user types on: the field shows each
// letter at once, the list and the count follow the run of the latest query
// when it ends, and a run overtaken by a later query, a change of the notes
// or the closing of the search is dropped.
TEST_F(MainWindowViewModelTest, aQueuedSearchShowsOnlyTheLatestRunWhenItEnds) {
    const auto plan = addNote(MessageSourceType::recorded, u"release plan"_s);
    addNote(MessageSourceType::recorded, u"budget"_s);
    FakeBackgroundQueue queue;
    MainWindowViewModel& window = makeWindow({}, &queue);
    window.openSearch();
    QSignalSpy changes(&window, &MainWindowViewModel::searchChanged);
    // Two steps are needed: runAll does the searching, and processEvents then delivers the results
    // to the window. After the first step alone the window would still show the old results.
    const auto finishRuns = [&] {
        queue.runAll();
        QCoreApplication::processEvents();
    };

    window.setSearchText(u"rel"_s);
    window.setSearchText(u"bud"_s);
    EXPECT_EQ(window.searchText(), u"bud"_s);
    EXPECT_EQ(changes.count(), 2) << "the field did not show each letter";
    EXPECT_TRUE(window.list()->searchText().isEmpty()) << "the list followed a query before its run ended";
    EXPECT_EQ(queue.pendingJobs(), 2);
    finishRuns();
    EXPECT_EQ(window.searchResultCount(), 1);
    // Both queries match exactly one note, "rel" the release plan and "bud" the budget, so the
    // count cannot tell which run was shown. The list's query can. The signal count agrees: one
    // for each typed query and one for the single run that was shown.
    EXPECT_EQ(window.list()->searchText(), u"bud"_s);
    EXPECT_EQ(changes.count(), 3) << "the overtaken run was shown, or the latest not";

    // A new note while a typed query runs: the run over the new notes counts.
    window.setSearchText(u"release"_s);
    // The note arrives after the run for "release" was queued. That run knows nothing of it, so
    // finding both notes proves that a newer run took its place.
    const auto party = addNote(MessageSourceType::recorded, u"release party"_s);
    finishRuns();
    EXPECT_EQ(window.searchResults(), (QList<QUuid>{plan->id(), party->id()}));
    EXPECT_EQ(window.list()->content(), HomeListViewModel::Notes);

    window.setSearchText(u"releases"_s);
    window.closeSearch();
    finishRuns();
    EXPECT_TRUE(window.searchResults().isEmpty());
    EXPECT_TRUE(window.list()->searchText().isEmpty());
    EXPECT_EQ(window.list()->notes()->rowCount(), 3);

    // A run that ends after its window went is never delivered.
    window.openSearch();
    window.setSearchText(u"plan"_s);
    ASSERT_EQ(queue.pendingJobs(), 1);
    // The local reference hides the fixture's member of the same name, hence the explicit this.
    // After the reset that reference dangles, so the lines below touch just the queue. The job is
    // still waiting at this point and ends with no window to report to.
    this->window.reset();
    finishRuns();
    EXPECT_EQ(queue.pendingJobs(), 0);
}

// A note that changes while a run goes over the old copy of it: the run's
// answer for it is old, so a run over the new copies follows, and the note
// shows once that one ends.
TEST_F(MainWindowViewModelTest, aNoteThatChangesWhileARunGoesIsSearchedAgain) {
    addNote(MessageSourceType::recorded, u"budget"_s);
    const auto lunch = addNote(MessageSourceType::recorded, u"lunch"_s);
    FakeBackgroundQueue queue;
    MainWindowViewModel& window = makeWindow({}, &queue);
    window.openSearch();
    const auto finishRuns = [&] {
        queue.runAll();
        QCoreApplication::processEvents();
    };
    window.setSearchText(u"budget"_s);
    // The text changes between the queuing of the run and its end, so "lunch" becomes a match that
    // the first run cannot know of. One more job must then be waiting, and after it none, or the
    // search would go on asking for itself.
    lunch->setText(u"budget lunch"_s);
    queue.runAll();
    QCoreApplication::processEvents();
    EXPECT_EQ(queue.pendingJobs(), 1) << "no run over the changed note";
    finishRuns();
    EXPECT_EQ(window.searchResultCount(), 2);
    EXPECT_EQ(window.list()->notes()->rowCount(), 2);
    EXPECT_EQ(queue.pendingJobs(), 0) << "a run over unchanged notes asked for another";
}

// The application's queue: the run goes to the pool's threads and its
// results come back to this one.
TEST_F(MainWindowViewModelTest, aSearchOnThePoolComesBackToTheWindowsThread) {
    QList<std::shared_ptr<Message>> many;
    // Every fourth note is a release, so 2,000 notes give 500 matches and 1,500 budgets that must
    // stay out.
    for (int i = 0; i < 2'000; ++i)
        many.append(makeNote(MessageSourceType::recorded, i % 4 ? u"budget %1"_s.arg(i) : u"release %1"_s.arg(i)));
    notes.add(many);
    MainWindowViewModel& window = makeWindow({}, &ThreadPoolBackgroundQueue::shared());
    window.openSearch();
    for (const QString& typed : {u"r"_s, u"re"_s, u"rel"_s, u"release 1"_s, u"release"_s})
        window.setSearchText(typed);
    // The pool finishes in its own time, so the test waits. It waits for the list's query rather
    // than for a count, because "r", "re" and "rel" also match the same 500 notes and an earlier
    // run could pass for the last.
    ASSERT_TRUE(spinUntil([&] { return window.list()->searchText() == u"release"_s; }));
    EXPECT_EQ(window.searchResultCount(), 500);
    EXPECT_EQ(window.list()->notes()->rowCount(), 500);
    EXPECT_EQ(window.searchChipText(), u"500 results"_s);
}

TEST_F(MainWindowViewModelTest, theCountIsSpokenOnceTheQueryHasSettledAndNotAfterTheSearchCloses) {
    addNote(MessageSourceType::recorded, u"alpha"_s);
    MainWindowViewModel& window = makeWindow();
    window.openSearch();
    for (const QString& typed : {u"a"_s, u"al"_s, u"alp"_s}) {
        window.setSearchText(typed);
        // Each letter starts the wait anew. After the loop 0.6 s have passed since the first
        // letter but 0.2 s since the last, and nothing is spoken; a further 0.7 s brings the one
        // announcement for all three letters.
        harness.clock.advance(0.2);
    }
    EXPECT_TRUE(announcer.posted.isEmpty());
    harness.clock.advance(0.7);
    EXPECT_EQ(announcer.posted, (QList<FakeAnnouncer::Posted>{{u"1 result"_s, AnnouncementPriority::medium}}));

    window.setSearchText(u"alpha"_s);
    window.closeSearch();
    harness.clock.advance(1.0);
    EXPECT_EQ(announcer.posted.size(), 1);
}

TEST_F(MainWindowViewModelTest, revealingImportedNotesClosesTheDetailAndTheSearchOnTheImportedFilter) {
    const auto note = addNote(MessageSourceType::recorded, u"one"_s);
    MainWindowViewModel& window = makeWindow();
    window.showDetail(note->id().toString(), false);
    window.openSearch();
    window.setSearchText(u"one"_s);
    // Starts from another page with a note still selected, the case in which choosing Home would
    // bring the note's page back. Revealing the imported notes has to drop the selection as well,
    // or the note would cover the list it wants to show.
    window.setSelectedPage(MainWindowViewModel::Settings);

    window.revealImportedNotes();
    EXPECT_EQ(window.selectedPage(), MainWindowViewModel::Home);
    EXPECT_FALSE(window.showsDetail());
    EXPECT_EQ(window.selectedMessage(), nullptr);
    EXPECT_FALSE(window.isSearching());
    EXPECT_TRUE(window.searchText().isEmpty());
    EXPECT_EQ(state->selectedFilter(), MessageFilterOption::imported);
}

TEST_F(MainWindowViewModelTest, theHeaderShowsTranscriptionProgressOnlyWithANoteAndAReadout) {
    MainWindowViewModel& window = makeWindow();
    QSignalSpy shown(&window, &MainWindowViewModel::transcriptionProgressShownChanged);
    state->setShowPercentage(true);
    EXPECT_FALSE(window.showsHomeTranscriptionProgress());
    state->setCurrentTranscribingMessage(makeNote(MessageSourceType::recorded, u"x"_s));
    EXPECT_TRUE(window.showsHomeTranscriptionProgress());
    state->setShowPercentage(false);
    EXPECT_FALSE(window.showsHomeTranscriptionProgress());
    // Two changes, not three: turning the percentage on without a note being transcribed leaves
    // the answer false and must not be signalled.
    EXPECT_EQ(shown.count(), 2);
}

// The meeting entries are the window's to hand down; its first appearance
// attaches them, a later one subscribes nothing more.
TEST_F(MainWindowViewModelTest, theFirstAppearanceAttachesTheMeetingEntriesAndTheWindowHandsThemDown) {
    FakeMeetingEntryContext context;
    context.setModelLoaded(true);
    context.setDetectionState(MeetingDetectionState::meetingActive(MeetingApp::zoom));
    MeetingEntryModel entry(context);
    MeetingManualStartModel manualStart(context);
    // Set before makeWindow, which hands these two on to the list and the sidebar. The context
    // already has a loaded model and an active meeting, yet both entries stay hidden until the
    // window appears, because they are not attached before that.
    meetingEntries = {&entry, &manualStart};
    MainWindowViewModel& window = makeWindow();
    EXPECT_EQ(window.meetingEntry(), &entry);
    EXPECT_EQ(window.meetingManualStart(), &manualStart);
    EXPECT_EQ(window.list()->meetingManualStart(), &manualStart);
    EXPECT_EQ(window.sidebar()->meetingManualStart(), &manualStart);
    EXPECT_FALSE(entry.isVisible());
    EXPECT_FALSE(manualStart.isAvailable());

    window.windowAppeared();
    EXPECT_TRUE(entry.isVisible());
    EXPECT_TRUE(manualStart.isAvailable());
    EXPECT_TRUE(manualStart.canStart());
    const int subscriptions = context.changedConnections;
    window.windowAppeared();
    EXPECT_EQ(context.changedConnections, subscriptions);
}

TEST_F(MainWindowViewModelTest, withoutMeetingEntriesTheWindowHandsDownNone) {
    MainWindowViewModel& window = makeWindow();
    window.windowAppeared();
    EXPECT_EQ(window.meetingEntry(), nullptr);
    EXPECT_EQ(window.meetingManualStart(), nullptr);
    EXPECT_EQ(window.list()->meetingManualStart(), nullptr);
    EXPECT_EQ(window.sidebar()->meetingManualStart(), nullptr);
}

// The window hands a note's page the meeting store and Screen Recording
// access: a meeting's page shows its markers and its missing-audio notice,
// whose link brings the settings page up.
TEST_F(MainWindowViewModelTest, aMeetingNotesPageReadsTheMeetingStoreAndItsLinkOpensTheSettings) {
    DetailMeetingFiles files;
    const DetailMeetingFiles::Session meeting = files.meetingNote(notes, u"sync"_s, u"[00:00:05] Me: Hello."_s);
    files.saveManifest(meeting, {DetailMeetingFiles::marker(65, "2026-03-02T09:01:05Z", u"Dates"_s)});
    MeetingSessionJournal journal = DetailMeetingFiles::quietJournal(meeting.session, meeting.note->id());
    DetailMeetingFiles::refuseSystemSide(journal);
    files.writeJournal(meeting, journal);
    FakeScreenCaptureAccess screenCapture;
    screenCapture.allowed = false;
    NullScreenRecordingAccessResolver resolver;
    // The services are put together by hand so that the meeting store and the screen access are in
    // place before the window is made; the page made by showDetail then gets them from the window.
    MainWindowViewModel::Services services{
        *state, harness.settings, harness.clock, dialogs, announcer, voiceTyping, onboarding, nullptr, nullptr,
        {}, nullptr, nullptr, meetingEntries, false};
    services.detailMeeting = {&files.store, &screenCapture, &resolver};
    window = std::make_unique<MainWindowViewModel>(std::move(services));
    window->showDetail(meeting.note->id().toString(), false);
    ASSERT_NE(window->detailPage(), nullptr);
    // The page reads its meeting after the turn in which it was made, so the markers and the
    // notice are checked once that turn has run.
    harness.clock.advance(0.0);
    EXPECT_EQ(window->detailPage()->meetingMarkers()->chips().size(), 1);
    DetailMissingOtherSideAudio& missing = *window->detailPage()->missingOtherSideAudio();
    ASSERT_EQ(missing.missingOtherSideAudio(), MeetingMissingOtherSideAudio::permission);

    // The link reaches the window through the shared state: it leaves a scroll target and a
    // request for the settings page. The window takes the request and clears it, while the scroll
    // target stays in the state for the settings page to use.
    missing.openMeetingRecordingSettings();
    EXPECT_EQ(window->selectedPage(), MainWindowViewModel::Settings);
    EXPECT_EQ(state->pendingSettingsScrollTarget(), u"meeting_recording"_s);
    EXPECT_FALSE(state->pendingNavigation()) << "the window took the request";
}
