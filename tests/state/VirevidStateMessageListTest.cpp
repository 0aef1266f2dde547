/*
 * Checks the state's message list against answers worked out from the notes alone: the filtered
 * list, the counts by filter and by storage category, and the visible ids with their revision.
 * Tests that read these caches set the notes first and then call the refresh, because a note's
 * deleted flag can change without the state rebuilding anything. The deletion tests go through the
 * library part of the state to the harness's fake library, which refuses each move until a test
 * scripts one. The last tests cover folder sizes and the table of filters.
 */
#include "state/VirevidState.h"

#include "StateHarness.h"
#include "library/record/Message.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/RunTask.h"
#include "support/TempDir.h"
#include "state/library/LibraryState.h"

#include <QDir>
#include <QFile>
#include <QLocale>

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

using namespace Qt::Literals::StringLiterals;

namespace {

// randomNote picks an index from 0 to 3 here, so a source added to this array is not drawn until
// that range grows with it.
constexpr MessageSourceType kSources[] = {MessageSourceType::fnQuick, MessageSourceType::recorded,
                                          MessageSourceType::imported, MessageSourceType::meeting};

// Each note gets a fresh id, so two notes with the same time and source still differ in the
// visible ids. The defaults give a live note made at time 1, which is enough where order does not
// matter.
std::shared_ptr<Message> makeListNote(MessageSourceType source, double createdAt = 1.0, bool deleted = false) {
    auto note = std::make_shared<Message>(QUuid::createUuid(), u"t"_s, createdAt, source, std::nullopt);
    note->setIsDeleted(deleted);
    return note;
}

// The bookmark is what tells this import from a plain audio one: the deletion tests count it under
// videoExtractedAudio, while a note straight from makeListNote stays out of that category.
std::shared_ptr<Message> makeListVideoNote() {
    auto note = makeListNote(MessageSourceType::imported);
    note->setOriginalVideoBookmarkData(QByteArray("bookmark"));
    return note;
}

// Takes the generator by reference, so each note moves the caller's sequence on and one seed
// settles the whole run. A copy would give the same note at every call. Seeds repeat within one
// build, but the standard leaves the distributions' exact results to the library.
std::shared_ptr<Message> randomNote(std::mt19937& random) {
    // Few distinct times, so that ties are common and the stable order shows.
    std::uniform_int_distribution<int> source(0, 3);
    // Ten possible times: a list of 60 notes is bound to have at least six sharing one of them.
    std::uniform_int_distribution<int> time(0, 9);
    std::bernoulli_distribution deleted(0.25);
    std::bernoulli_distribution video(0.3);
    auto note = makeListNote(kSources[source(random)], 1'700'000'000.0 + time(random), deleted(random));
    // The draw for a video happens only for imports, so the number of draws differs from note to
    // note. A draw added or moved here changes every later note of a seed, and a failure noted
    // under that seed may no longer come back.
    if (note->sourceType() == MessageSourceType::imported && video(random))
        note->setOriginalVideoURLString(u"/Videos/clip.mp4"_s);
    return note;
}

// The answers the caches must give, worked out without them.
struct BruteForce {
    // Sorts positions instead of notes, as the position is needed to settle ties. It works from
    // the list alone and reads no cache, so a mistake in the caches cannot repeat itself here.
    static QList<std::shared_ptr<Message>> filtered(const QList<std::shared_ptr<Message>>& notes,
                                                    MessageFilterOption filter) {
        // Empty for the filter that shows everything, and the test below then lets each live note
        // through whatever its source.
        const std::optional<MessageSourceType> source = messageFilterOptionSourceType(filter);
        std::vector<qsizetype> order;
        for (qsizetype i = 0; i < notes.size(); ++i) {
            if (!notes[i]->isDeleted() && (!source || notes[i]->sourceType() == *source))
                order.push_back(i);
        }
        // std::sort does not keep equal elements in order, so the position decides between notes
        // made at the same time. With times 3, 1, 3 the result is positions 0, 2, 1: newest first,
        // and the earlier of the two ties in front.
        std::sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
            if (notes[a]->createdAt() != notes[b]->createdAt())
                return notes[a]->createdAt() > notes[b]->createdAt();
            return a < b;
        });
        QList<std::shared_ptr<Message>> result;
        for (const qsizetype i : order)
            result.append(notes[i]);
        return result;
    }

    // Keeps the library's order and looks at no filter, unlike the filtered list. Moving a live
    // note within the library would therefore count as a change of the visible ids.
    static QList<QUuid> liveIDs(const QList<std::shared_ptr<Message>>& notes) {
        QList<QUuid> ids;
        for (const auto& note : notes) {
            if (!note->isDeleted())
                ids.append(note->id());
        }
        return ids;
    }

    // Compares the category and not the source, because imports are split between two categories.
    static qint64 inCategory(const QList<std::shared_ptr<Message>>& notes, ManagedAudioStorageCategory category) {
        return std::count_if(notes.cbegin(), notes.cend(), [&](const auto& note) {
            return !note->isDeleted() && managedAudioStorageCategory(*note) == category;
        });
    }
};

// Walks through all the filters and leaves the last one selected. A caller that needs a certain
// filter afterwards has to select it again, as the random test does at each step.
void expectCachesAgree(VirevidState& state) {
    const QList<std::shared_ptr<Message>> notes = state.messages();
    // The refresh's own list of the selected filter, before a switch drops it.
    EXPECT_EQ(state.filteredMessages(), BruteForce::filtered(notes, state.selectedFilter()));
    EXPECT_EQ(state.activeMessageIDsSnapshot, BruteForce::liveIDs(notes));
    for (const MessageFilterOption filter : allMessageFilterOptions()) {
        SCOPED_TRACE(messageFilterOptionRawText(filter).toStdString());
        // Selecting a different filter drops the cached list, so the next read has to work it out
        // anew. The check before the loop covered the list left by the refresh; this one covers
        // the list made on demand.
        state.setSelectedFilter(filter);
        const QList<std::shared_ptr<Message>> expected = BruteForce::filtered(notes, filter);
        EXPECT_EQ(state.filteredMessages(), expected);
        // A lookup of a missing filter gives 0, which would pass for a filter without notes. The
        // presence check rules that out.
        ASSERT_TRUE(state.cachedMessageCounts.contains(filter));
        EXPECT_EQ(state.cachedMessageCounts.value(filter), expected.size());
    }
    // Categories are counted apart from the filters, and no selected filter may influence them, so
    // they are checked after the loop has changed it.
    for (const ManagedAudioStorageCategory category : allManagedAudioStorageCategories())
        EXPECT_EQ(state.messageCount(category), BruteForce::inCategory(notes, category));
}

// Marks the live ones of the given notes deleted and refreshes, as the
// library's Recycle Bin does after a successful save.
void recycleInto(StateHarness& harness, VirevidState& state) {
    // The script holds the state by reference, so the state must be alive whenever the harness's
    // library is asked to move notes. It answers whether anything moved: a list of notes that are
    // all deleted already gives false.
    harness.library.recycle = [&state](const QList<std::shared_ptr<Message>>& notes) {
        bool moved = false;
        for (const auto& note : notes) {
            if (!note->isDeleted()) {
                note->setIsDeleted(true);
                moved = true;
            }
        }
        // One refresh after the whole batch, so that the revision of the visible ids goes up once
        // per move and not once per note.
        if (moved)
            state.refreshMessageIndexCaches();
        return moved;
    };
}

} // namespace

// Seeded random lists, then random changes each followed by the refresh that
// the changing operation owes: every filter, count and the visible ids agree
// with a count from scratch, and the revision moves exactly when the visible
// ids did.
TEST(VirevidState, filtersAndCountsAgreeWithABruteForceCount) {
    // Fixed seeds, so a failure can be repeated. The trace in the loop names the one that failed.
    const unsigned seeds[] = {1, 7, 42, 2024, 99991};
    for (const unsigned seed : seeds) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        StateHarness harness;
        auto state = harness.makeState();
        QList<std::shared_ptr<Message>> notes;
        // Zero is in the range, so a run may start from an empty library.
        const int initial = std::uniform_int_distribution<int>(0, 60)(random);
        for (int i = 0; i < initial; ++i)
            notes.append(randomNote(random));
        state->setMessages(notes);
        state->refreshMessageIndexCaches();
        expectCachesAgree(*state);

        for (int step = 0; step < 40; ++step) {
            // A copy of the list but not of the notes. Appending or removing leaves the state's
            // list as it was until setMessages, while a flipped deleted flag shows in the state's
            // notes at once.
            QList<std::shared_ptr<Message>> changed = state->messages();
            switch (std::uniform_int_distribution<int>(0, 3)(random)) {
            case 0:
                changed.append(randomNote(random));
                break;
            case 1:
                // On an empty list the range would run from 0 to -1, which the distribution does
                // not allow. The step then changes nothing, and the refresh must leave the
                // revision alone.
                if (!changed.isEmpty())
                    changed.removeAt(std::uniform_int_distribution<qsizetype>(0, changed.size() - 1)(random));
                break;
            // Takes both 2 and 3, so a flag is flipped about as often as notes are added and
            // removed together. A flip also brings deleted notes back.
            default:
                if (!changed.isEmpty()) {
                    const auto& note = changed[std::uniform_int_distribution<qsizetype>(0, changed.size() - 1)(random)];
                    note->setIsDeleted(!note->isDeleted());
                }
                break;
            }
            // Read from the snapshot and not worked out from the state's notes: those are shared
            // with the changed list, so after a flip they would already give the new ids.
            const QList<QUuid> before = state->activeMessageIDsSnapshot;
            const qint64 revision = state->activeMessageIDsRevision;
            // Chosen before the refresh, so that the refresh builds the list for this filter. The
            // choice goes round the first four options: step 6, for example, takes index 2.
            state->setSelectedFilter(allMessageFilterOptions()[static_cast<std::size_t>(step) % 4]);
            state->setMessages(changed);
            state->refreshMessageIndexCaches();
            // Not every change moves the revision. Appending or removing a note that is already
            // deleted leaves the visible ids equal, so the expected rise is 0; adding a live note
            // makes it 1.
            EXPECT_EQ(state->activeMessageIDsRevision, revision + (BruteForce::liveIDs(changed) != before ? 1 : 0));
            expectCachesAgree(*state);
        }
    }
}

// The refresh gives the selected filter's list from its own pass: whether the
// filter keeps every note or leaves some out (first, last, in between), and
// whether the library's order needs sorting, it is the filter's notes newest
// first, and the library's own list keeps its order.
TEST(VirevidState, theRefreshsListOfTheSelectedFilterIsItsNotesNewestFirst) {
    using S = MessageSourceType;
    // Only what decides a note's place: its source for the filter, its time for the order, and its
    // deleted flag. Times are small whole numbers so that ties are easy to see.
    struct Row {
        S source;
        double createdAt;
        bool deleted;
    };
    // Rows stand in the library's order. Simply reversing an oldest first library is not enough:
    // in the first such case the times are 1, 2, 2, 3, 3, 3, 3, 5 with position 3 deleted, and the
    // answer is positions 7, 4, 5, 6, 1, 2, 0, where a reversal would give 7, 6, 5, 4, 2, 1, 0.
    const struct {
        const char* name;
        MessageFilterOption filter;
        QList<Row> rows;
    } cases[] = {
        {"every note kept, in order",
         MessageFilterOption::all,
         {{S::recorded, 3, false}, {S::imported, 2, false}, {S::fnQuick, 1, false}}},
        {"every note kept, out of order",
         MessageFilterOption::all,
         {{S::recorded, 1, false}, {S::imported, 3, false}, {S::fnQuick, 2, false}}},
        {"the first left out",
         MessageFilterOption::all,
         {{S::recorded, 3, true}, {S::imported, 2, false}, {S::fnQuick, 1, false}}},
        {"the last left out",
         MessageFilterOption::all,
         {{S::recorded, 3, false}, {S::imported, 2, false}, {S::fnQuick, 1, true}}},
        {"one in between left out, out of order",
         MessageFilterOption::all,
         {{S::recorded, 1, false}, {S::imported, 2, true}, {S::fnQuick, 3, false}}},
        {"a source that is every note",
         MessageFilterOption::recorded,
         {{S::recorded, 2, false}, {S::recorded, 1, false}}},
        {"a source among others",
         MessageFilterOption::recorded,
         {{S::recorded, 1, false}, {S::imported, 3, false}, {S::recorded, 2, false}, {S::recorded, 4, true}}},
        {"nothing kept", MessageFilterOption::meeting, {{S::recorded, 1, false}}},
        // An import or a recording appends its note after the sorted library;
        // the ties show the merge keeps the stable order.
        {"notes appended after the sorted library",
         MessageFilterOption::all,
         {{S::recorded, 5, false}, {S::imported, 3, false}, {S::fnQuick, 3, false}, {S::recorded, 1, false},
          {S::imported, 4, false}, {S::fnQuick, 3, false}, {S::recorded, 6, false}}},
        // A library this program grew is stored oldest first, the notes made
        // since it was read after it; notes made at the same time keep their
        // order.
        {"oldest first, with notes made at the same time",
         MessageFilterOption::all,
         {{S::recorded, 1, false}, {S::imported, 2, false}, {S::fnQuick, 2, false}, {S::recorded, 3, true},
          {S::imported, 3, false}, {S::fnQuick, 3, false}, {S::recorded, 3, false}, {S::meeting, 5, false}}},
        {"oldest first, one source", MessageFilterOption::imported,
         {{S::imported, 1, false}, {S::recorded, 2, false}, {S::imported, 2, false}, {S::imported, 2, false},
          {S::imported, 4, false}}},
        {"oldest first, then an older note", MessageFilterOption::all,
         {{S::recorded, 1, false}, {S::imported, 3, false}, {S::fnQuick, 4, false}, {S::recorded, 2, false}}},
        {"oldest first, notes made at the same time at both ends", MessageFilterOption::all,
         {{S::recorded, 1, false}, {S::imported, 1, false}, {S::fnQuick, 2, false}, {S::recorded, 3, false},
          {S::meeting, 3, false}}},
        // A meeting's note carries its start and comes after the dictations
        // made during it.
        {"oldest first, then notes made at the same time as earlier ones", MessageFilterOption::all,
         {{S::recorded, 1, false}, {S::imported, 2, false}, {S::fnQuick, 4, false}, {S::fnQuick, 5, false},
          {S::meeting, 4, false}, {S::recorded, 2, false}, {S::imported, 6, false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StateHarness harness;
        auto state = harness.makeState();
        QList<std::shared_ptr<Message>> notes;
        for (const Row& row : c.rows)
            notes.append(makeListNote(row.source, row.createdAt, row.deleted));
        // The filter has to be set before the refresh. Set afterwards, a different filter would
        // drop the refresh's list, and the test would check the one made on demand instead.
        state->setSelectedFilter(c.filter);
        state->setMessages(notes);
        state->refreshMessageIndexCaches();
        // For the notes appended after a sorted library, the times 5, 3, 3, 1, 4, 3, 6 must come
        // out as positions 6, 0, 4, 1, 2, 5, 3: the appended note of time 3 goes behind the two
        // already there.
        EXPECT_EQ(state->filteredMessages(), BruteForce::filtered(notes, c.filter));
        EXPECT_EQ(state->messages(), notes);
        EXPECT_EQ(state->cachedMessageCounts.value(c.filter), BruteForce::filtered(notes, c.filter).size());
    }
}

// Neither setMessages nor a refresh is called, so a new state must have its counts in place from
// the start.
TEST(VirevidState, emptyListGivesZeroCountsAndEmptyFilteredLists) {
    StateHarness harness;
    auto state = harness.makeState();
    expectCachesAgree(*state);
    for (const MessageFilterOption filter : allMessageFilterOptions())
        EXPECT_EQ(state->cachedMessageCounts.value(filter, -1), 0);
}

// The filtered list is recomputed after exactly the changes that drop it (a
// refresh, a different filter) and after nothing else: not after a note's
// text, progress or state flags change, nor after the same filter again.
TEST(VirevidState, filteredListIsRecomputedOnlyAfterTheChangesThatDropIt) {
    // Each row gives one change and how far it may move two counters: how often the filtered list
    // was worked out, and how often all the caches were rebuilt. Another filter costs a new list
    // but no rebuild, since the counts of all filters are kept together.
    struct Case {
        const char* name;
        std::function<void(VirevidState&, Message&)> change;
        qint64 recomputations;
        qint64 rebuilds;
    };
    const Case cases[] = {
        {"refresh", [](VirevidState& s, Message&) { s.refreshMessageIndexCaches(); }, 1, 1},
        {"another filter", [](VirevidState& s, Message&) { s.setSelectedFilter(MessageFilterOption::recorded); }, 1, 0},
        {"the same filter", [](VirevidState& s, Message&) { s.setSelectedFilter(MessageFilterOption::all); }, 0, 0},
        {"a note's text", [](VirevidState&, Message& n) { n.setText(u"edited"_s); }, 0, 0},
        {"a note's title", [](VirevidState&, Message& n) { n.setTitle(u"Standup"_s); }, 0, 0},
        {"transcribing", [](VirevidState& s, Message&) { s.setTranscribing(true); }, 0, 0},
        {"recording", [](VirevidState& s, Message&) { s.setRecording(true); }, 0, 0},
        {"streaming text", [](VirevidState& s, Message&) { s.setStreamingAccumulatedText(u"partial"_s); }, 0, 0},
        {"a playing note", [](VirevidState& s, Message& n) { s.setCurrentlyPlayingMessageID(n.id()); }, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StateHarness harness;
        auto state = harness.makeState();
        state->setMessages({makeListNote(MessageSourceType::recorded, 2), makeListNote(MessageSourceType::fnQuick, 1)});
        state->refreshMessageIndexCaches();
        (void)state->filteredMessages();
        // The list was read once just before, so it is cached by now. Both counters are compared
        // as differences, because the setup has already moved them.
        const qint64 computed = state->filteredMessagesComputationCount;
        const qint64 rebuilt = state->messageIndexCacheRebuildCount;

        c.change(*state, *state->messages().first());
        (void)state->filteredMessages();
        (void)state->filteredMessages();

        // The list is read twice after the change. A difference of 1 therefore also shows that the
        // second read came from the cache; working it out at each read would give 2.
        EXPECT_EQ(state->filteredMessagesComputationCount - computed, c.recomputations);
        EXPECT_EQ(state->messageIndexCacheRebuildCount - rebuilt, c.rebuilds);
    }
}

TEST(VirevidState, recycledNoteLeavesTheListsCountsAndVisibleIDsOnce) {
    StateHarness harness;
    auto state = harness.makeState();
    recycleInto(harness, *state);
    const auto kept = makeListNote(MessageSourceType::recorded, 1);
    const auto gone = makeListNote(MessageSourceType::recorded, 2);
    state->setMessages({kept, gone});
    state->refreshMessageIndexCaches();
    // Taken after the first refresh, so that only the move can account for the rise checked below.
    const qint64 revision = state->activeMessageIDsRevision;

    // The script marks the note and refreshes by itself, so the checks that follow need no refresh
    // of their own.
    ASSERT_TRUE(state->library().moveToRecycleBin({gone}));
    EXPECT_EQ(state->filteredMessages(), QList<std::shared_ptr<Message>>{kept});
    EXPECT_EQ(state->cachedMessageCounts.value(MessageFilterOption::recorded), 1);
    EXPECT_EQ(state->cachedMessageCounts.value(MessageFilterOption::all), 1);
    EXPECT_EQ(state->activeMessageIDsSnapshot, QList<QUuid>{kept->id()});
    EXPECT_EQ(state->activeMessageIDsRevision, revision + 1);
    // The ids are the same as before, so another refresh rebuilds the caches without moving the
    // revision. Whoever watches the revision sees the deletion once.
    state->refreshMessageIndexCaches();
    EXPECT_EQ(state->activeMessageIDsRevision, revision + 1);
}

// Either flag alone must block both ways of bulk deletion. The script would let the move succeed,
// so the notes can only stay because the deletion was refused earlier.
TEST(VirevidState, bulkDeletionIsRefusedWhileRecordingOrTranscribing) {
    const std::function<void(VirevidState&)> busy[] = {
        [](VirevidState& s) { s.setRecording(true); },
        [](VirevidState& s) { s.setTranscribing(true); },
    };
    for (const auto& makeBusy : busy) {
        StateHarness harness;
        auto state = harness.makeState();
        recycleInto(harness, *state);
        state->setMessages({makeListNote(MessageSourceType::recorded)});
        state->refreshMessageIndexCaches();
        state->setSelectedFilter(MessageFilterOption::recorded);
        makeBusy(*state);
        // Starts after the setup, so that the lines it holds come from the two refused calls, one
        // from each.
        LogCapture log;
        EXPECT_FALSE(runTask(state->library().deleteMessagesInCategory(ManagedAudioStorageCategory::recorded)));
        EXPECT_FALSE(runTask(state->library().deleteMessagesForFilter(MessageFilterOption::recorded)));
        EXPECT_EQ(log.lines(), QStringList(2, u"Cannot delete messages while recording or transcribing"_s));
        EXPECT_FALSE(state->messages().first()->isDeleted());
        EXPECT_EQ(state->selectedFilter(), MessageFilterOption::recorded);
        // The refusal comes before the library is asked at all, not from a move that was tried and
        // failed.
        EXPECT_TRUE(harness.library.calls().isEmpty()) << harness.library.calls().join(u", "_s).toStdString();
    }
}

TEST(VirevidState, deletionByFilterMovesItsLiveNotesAndResetsThatFilter) {
    StateHarness harness;
    auto state = harness.makeState();
    recycleInto(harness, *state);
    const auto meetingA = makeListNote(MessageSourceType::meeting);
    const auto meetingB = makeListNote(MessageSourceType::meeting);
    // Matches the filter but is in the bin already, so it must not be handed to the library a
    // second time.
    const auto alreadyDeleted = makeListNote(MessageSourceType::meeting, 1, true);
    const auto quick = makeListNote(MessageSourceType::fnQuick);
    state->setMessages({meetingA, quick, alreadyDeleted, meetingB});
    state->refreshMessageIndexCaches();
    state->setSelectedFilter(MessageFilterOption::meeting);

    // The filter that shows everything is not accepted for deletion: the call gives false and the
    // library hears nothing of it, though there are live notes to move.
    EXPECT_FALSE(runTask(state->library().deleteMessagesForFilter(MessageFilterOption::all)));
    EXPECT_TRUE(harness.library.calls().isEmpty());

    EXPECT_TRUE(runTask(state->library().deleteMessagesForFilter(MessageFilterOption::meeting)));
    // The move awaits its save, so the window is never held by it.
    EXPECT_EQ(harness.library.calls(), QStringList{u"library.moveToRecycleBinAwaited(2)"_s});
    // The 2 in the recorded call stands for these two notes; the deleted meeting was left out of
    // the four notes in the list.
    EXPECT_TRUE(meetingA->isDeleted());
    EXPECT_TRUE(meetingB->isDeleted());
    EXPECT_FALSE(quick->isDeleted());
    // The meeting filter has nothing left to show, so the selection goes back to all notes.
    EXPECT_EQ(state->selectedFilter(), MessageFilterOption::all);
}

// The filter may be reset only after a move that succeeded. Otherwise the user would lose the
// selection although the notes are still there.
TEST(VirevidState, failedRecycleKeepsTheNotesAndTheFilter) {
    StateHarness harness;
    auto state = harness.makeState();
    // Without a scripted move every move to the Recycle Bin fails.
    const auto note = makeListNote(MessageSourceType::recorded);
    state->setMessages({note});
    state->refreshMessageIndexCaches();
    state->setSelectedFilter(MessageFilterOption::recorded);
    EXPECT_FALSE(runTask(state->library().deleteMessagesForFilter(MessageFilterOption::recorded)));
    EXPECT_FALSE(runTask(state->library().deleteMessagesInCategory(ManagedAudioStorageCategory::recorded)));
    EXPECT_FALSE(note->isDeleted());
    EXPECT_EQ(state->selectedFilter(), MessageFilterOption::recorded);
    EXPECT_EQ(state->filteredMessages(), QList<std::shared_ptr<Message>>{note});
}

// Deleting one kind of import resets the imported filter only when no
// import of either kind is left.
TEST(VirevidState, categoryDeletionResetsTheFilterOnlyWhenItEmptiedIt) {
    using C = ManagedAudioStorageCategory;
    // The filter to expect depends on what is left under the selected one. Deleting the video
    // import empties the imported filter only if audioImportRemains is false; deleting recordings
    // while quick dictations are shown leaves that selection alone.
    struct Case {
        const char* name;
        C category;
        MessageFilterOption filter;
        bool audioImportRemains;
        MessageFilterOption expected;
    };
    const Case cases[] = {
        {"video while audio imports remain", C::videoExtractedAudio, MessageFilterOption::imported, true,
         MessageFilterOption::imported},
        {"the last imports", C::videoExtractedAudio, MessageFilterOption::imported, false, MessageFilterOption::all},
        {"recordings under their filter", C::recorded, MessageFilterOption::recorded, true, MessageFilterOption::all},
        {"recordings under another filter", C::recorded, MessageFilterOption::fnQuick, true,
         MessageFilterOption::fnQuick},
        {"meetings under their filter", C::meeting, MessageFilterOption::meeting, true, MessageFilterOption::all},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StateHarness harness;
        auto state = harness.makeState();
        recycleInto(harness, *state);
        const auto video = makeListVideoNote();
        const auto audio = makeListNote(MessageSourceType::imported);
        // One note of each kind, so that every category in the table has something to move and the
        // deletion can answer true.
        QList<std::shared_ptr<Message>> notes{video, makeListNote(MessageSourceType::recorded),
                                              makeListNote(MessageSourceType::meeting), makeListNote(MessageSourceType::fnQuick)};
        if (c.audioImportRemains)
            notes.append(audio);
        state->setMessages(notes);
        state->refreshMessageIndexCaches();
        // Selected after the refresh and before the deletion, since the reset is judged by the
        // filter selected when the notes go.
        state->setSelectedFilter(c.filter);

        EXPECT_TRUE(runTask(state->library().deleteMessagesInCategory(c.category)));

        EXPECT_EQ(state->selectedFilter(), c.expected);
        EXPECT_EQ(state->messageCount(c.category), 0);
        // Matters in the rows that put the audio import in the list: deleting the extracted video
        // audio must not take it along, though both share a source.
        EXPECT_FALSE(audio->isDeleted());
    }
}

TEST(VirevidState, storageSummaryCountsLiveNotesAndSizesTheirFolders) {
    StateHarness harness;
    TempDir library;
    // Only recordings get a folder here. The meeting note has none, which the last check relies
    // on.
    harness.library.audioDirectories = {{MessageSourceType::recorded, library.path()}};
    QFile file(library.file(u"a.m4a"_s));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(1500, 'x'));
    file.close();
    auto state = harness.makeState();
    state->setMessages({makeListNote(MessageSourceType::recorded), makeListNote(MessageSourceType::recorded, 1, true),
                        makeListNote(MessageSourceType::meeting)});

    // For all notes the summary is zero and "0 B" even though two live notes exist: only a filter
    // with a source of its own leads to a count and a folder.
    EXPECT_EQ(state->library().storageSummary(MessageFilterOption::all), std::make_pair(qint64(0), u"0 B"_s));
    const auto [count, size] = state->library().storageSummary(MessageFilterOption::recorded);
    // The count leaves out the deleted recording, while the size comes from the files in the
    // folder and not from the notes.
    EXPECT_EQ(count, 1);
    // Formatted through the same locale as the running machine, so the test does not depend on its
    // decimal sign. 1500 bytes in SI units with one decimal are 1.5 kB.
    EXPECT_EQ(size, QLocale().formattedDataSize(1500, 1, QLocale::DataSizeSIFormat));
    EXPECT_EQ(state->library().audioByteCount(MessageSourceType::meeting), 0);
}

// The library's folder and the same subfolder of the default folder both
// count; a folder that is not there counts nothing.
TEST(VirevidState, audioBytesAddTheLibraryAndTheDefaultFolder) {
    const std::optional<QString> defaultFolder = LibraryState::defaultLibraryFolder();
    ASSERT_TRUE(defaultFolder.has_value());
    EXPECT_TRUE(defaultFolder->endsWith(u"/Murmurscribe"_s));
    const QString imported = *defaultFolder + u"/Imported"_s;
    // A file left in this folder would be added to the sum, so the test stops here instead of
    // reporting a wrong total further down.
    ASSERT_FALSE(QDir(imported).exists()) << "left over from an earlier run: " << imported.toStdString();
    ASSERT_TRUE(QDir().mkpath(imported));
    // Set up as soon as the folder exists, so that it goes even when an assertion below ends the
    // test early. If it stayed, the check above would stop the next run.
    const auto removeDefault = qScopeGuard([&] { QDir(*defaultFolder).removeRecursively(); });
    QFile old(imported + u"/old.m4a"_s);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write(QByteArray(10, 'x'));
    old.close();

    StateHarness harness;
    TempDir library;
    harness.library.audioDirectories = {{MessageSourceType::imported, library.path()}};
    QFile current(library.file(u"new.m4a"_s));
    ASSERT_TRUE(current.open(QIODevice::WriteOnly));
    current.write(QByteArray(5, 'x'));
    current.close();
    auto state = harness.makeState();

    // 10 bytes in the default folder and 5 in the library's. The sizes differ so that a wrong sum
    // tells which folder was missed: 5 means the default one, 10 the library's.
    EXPECT_EQ(state->library().audioByteCount(MessageSourceType::imported), 15);
    // Recordings have neither a library folder in the harness nor a subfolder under the default
    // one, and a missing folder adds 0 instead of failing.
    EXPECT_EQ(state->library().audioByteCount(MessageSourceType::recorded), 0);
}

// An empty source means no restriction, and the brute force filter above relies on that. A filter
// wrongly given a source, or left without one, fails here by name before it shows up as a wrong
// list.
TEST(MessageFilterOption, eachFilterShowsItsSourceUnderItsTitle) {
    struct Case {
        MessageFilterOption filter;
        std::optional<MessageSourceType> source;
        QString title;
    };
    const Case cases[] = {
        {MessageFilterOption::all, std::nullopt, u"All"_s},
        {MessageFilterOption::fnQuick, MessageSourceType::fnQuick, u"Quick Dictation"_s},
        {MessageFilterOption::recorded, MessageSourceType::recorded, u"Recorded"_s},
        {MessageFilterOption::imported, MessageSourceType::imported, u"Imported"_s},
        {MessageFilterOption::meeting, MessageSourceType::meeting, u"Meeting"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(messageFilterOptionRawText(c.filter).toStdString());
        EXPECT_EQ(messageFilterOptionSourceType(c.filter), c.source);
        EXPECT_EQ(messageFilterOptionTitle(c.filter), c.title);
    }
}
