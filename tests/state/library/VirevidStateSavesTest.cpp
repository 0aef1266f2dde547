/*
 * Checks when the library writes the note list to the index: coalesced saves in the background,
 * forced flushes, the save at quit, and the pruning of cached projections after a save. Time moves
 * only when a test advances the harness clock, and a background save waits in the store until the
 * test completes it, unless a result was set beforehand, so each test decides what overlaps. A
 * pending save is also entered in a registry shared by the whole process, which can flush it from
 * outside. The tests follow that entry, the library's counters and the log lines together.
 */
#include "state/VirevidState.h"
#include "state/library/LibraryState.h"

#include "state/StateHarness.h"
#include "core/InFlightEditFlusher.h"
#include "library/record/Message.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/RunTask.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The key must be the one the library registers under; with another, the checks would look at a
// different entry and the cleanup would remove nothing.
const QString kPendingSave = u"pendingSave"_s;

std::shared_ptr<Message> makeRecordedNote() {
    return std::make_shared<Message>(QUuid::createUuid(), u"2026-01-01 10:00"_s, 1'767'261'600.0,
                                     MessageSourceType::recorded, std::nullopt);
}

// The registry outlives each test, so the entry is removed both before and after. Otherwise one
// left behind by a failed save would make the next test see a pending save it never asked for.
class VirevidStateSavesTest : public ::testing::Test {
protected:
    VirevidStateSavesTest() { InFlightEditFlusher::shared().remove(kPendingSave); }
    ~VirevidStateSavesTest() override { InFlightEditFlusher::shared().remove(kPendingSave); }

    bool pendingSaveRegistered() const { return InFlightEditFlusher::shared().contains(kPendingSave); }
    // Keeps the order of the lines and drops those of other parts of the program, so that a test
    // can compare the whole list.
    QStringList persistenceLines() const {
        QStringList lines = log.lines();
        lines.removeIf([](const QString& line) { return !line.startsWith(u"[MessagePersistence]"_s); });
        return lines;
    }
    // The coalescer holds nothing: no work item, no open window, no count.
    void expectIdle() const {
        // Saves already running are counted apart, in scheduledSaveInFlightCount; a test that
        // cares about them checks that as well.
        EXPECT_FALSE(state->library().pendingSaveWork);
        EXPECT_FALSE(state->library().pendingSaveWindowStartedAt.has_value());
        EXPECT_EQ(state->library().pendingSaveMutationCount, 0);
    }

    StateHarness harness;
    // Refers into `harness`, which therefore has to be declared first. The harness also outlives
    // the state, so a test can complete a save after resetting the state.
    FakeMessageIndexStore& store = harness.messageIndex;
    std::unique_ptr<VirevidState> state = harness.makeState();
    LogCapture log;
};

} // namespace

// Requests at 0.0, 0.3, ... 2.7 s, each asking for 0.8 s: the first window
// closes 2 s after its first request, the rest form a second window.
TEST_F(VirevidStateSavesTest, aStreamOfRequestsSavesTwoSecondsAfterItsFirstRequest) {
    QList<int> saveTicks;
    int requests = 0;
    for (int tick = 0; tick < 40; ++tick) {
        // One tick is 0.1 s, so ticks 0, 3, ... 27 make the ten requests, and the remaining ticks
        // let the last window run out.
        if (tick % 3 == 0 && requests < 10) {
            state->library().scheduleCoalescedSave(0.8);
            ++requests;
        }
        harness.clock.advance(0.1);
        // Completes each save in the tick in which it starts, so no save is still running when the
        // next one is due. The size of saveTicks doubles as the number of saves already seen.
        while (saveTicks.size() < store.backgroundSaves.size()) {
            saveTicks.append(tick + 1);
            ASSERT_TRUE(store.completeBackgroundSave(true));
        }
    }

    // The requests at 0.0 to 1.8 s are seven; each would push the save back by 0.8 s, but the
    // window's limit of 2 s makes it fall at tick 20. The request at 2.1 s opens the second window
    // with three requests, the last at 2.7 s, and 2.7 + 0.8 gives tick 35, well before that
    // window's own limit.
    EXPECT_EQ(saveTicks, (QList<int>{20, 35}));
    EXPECT_EQ(persistenceLines(),
              (QStringList{u"[MessagePersistence] event=coalesced-flush mutations=7 succeeded=true"_s,
                           u"[MessagePersistence] event=coalesced-flush mutations=3 succeeded=true"_s}));
    EXPECT_TRUE(store.blockingSaves.empty());
    expectIdle();
    EXPECT_EQ(state->library().scheduledSaveInFlightCount, 0);
    EXPECT_FALSE(pendingSaveRegistered());
}

// Negative delays count as zero. Even then the save does not start inside the call, but when the
// clock next runs what is due.
TEST_F(VirevidStateSavesTest, aNegativeDelaySavesAtOnceLikeNoDelay) {
    for (const double delay : {-5.0, 0.0}) {
        SCOPED_TRACE(delay);
        store.backgroundSaves.clear();
        state->library().scheduleCoalescedSave(delay);
        EXPECT_TRUE(store.backgroundSaves.isEmpty()) << "the work item runs on a later turn";
        // Advancing by nothing runs the work that is due now without moving the time.
        harness.clock.advance(0.0);
        EXPECT_EQ(store.backgroundSaves.size(), 1);
        ASSERT_TRUE(store.completeBackgroundSave(true));
    }
    store.backgroundSaves.clear();
    // The smallest real delay must not fire at the same moment, which shows that the saves above
    // came from the zero delay and not from the clock running everything it holds.
    state->library().scheduleCoalescedSave(0.001);
    harness.clock.advance(0.0);
    EXPECT_TRUE(store.backgroundSaves.isEmpty());
}

// Each request gives the pending work a new generation, and a work item does nothing unless its
// own is still the current one. Without that, an old item could save too early and use up the
// count of a later window.
TEST_F(VirevidStateSavesTest, aSupersededWorkItemDoesNothing) {
    state->library().scheduleCoalescedSave(0.8);
    const quint64 first = state->library().pendingSaveGeneration;
    state->library().scheduleCoalescedSave(0.8);
    state->library().fireCoalescedSave(first);
    EXPECT_TRUE(store.backgroundSaves.isEmpty());
    // Both requests still count, since the outdated item neither saved nor cleared anything.
    EXPECT_EQ(state->library().pendingSaveMutationCount, 2);

    // A work item that had already left the queue when the flush ran, seen
    // after a new request arrived.
    const quint64 beforeFlush = state->library().pendingSaveGeneration;
    state->library().flushCoalescedSave();
    state->library().scheduleCoalescedSave(0.8);
    state->library().fireCoalescedSave(beforeFlush);
    EXPECT_TRUE(store.backgroundSaves.isEmpty());
    // The flush took the first two requests with it, so just the new one is counted; the late item
    // must not touch it.
    EXPECT_EQ(state->library().pendingSaveMutationCount, 1);
    ASSERT_EQ(store.blockingSaves.size(), 1u);
    EXPECT_EQ(persistenceLines(),
              QStringList{u"[MessagePersistence] event=forced-coalesced-flush mutations=2 succeeded=true"_s});

    // The refused items have not harmed the valid one, which still fires after its full delay.
    harness.clock.advance(0.8);
    EXPECT_EQ(store.backgroundSaves.size(), 1);
}

TEST_F(VirevidStateSavesTest, aFlushWithNothingPendingNeitherSavesNorLogs) {
    state->library().flushCoalescedSave();
    // The flush through the registry must be as quiet as the direct one, as no entry has been
    // made.
    InFlightEditFlusher::shared().flushAll();

    EXPECT_TRUE(store.blockingSaves.empty());
    EXPECT_TRUE(persistenceLines().isEmpty());
}

// A flush asks for fresh snapshots through a flag that the next blocking save consumes. The plain
// save at the end shows that the wish does not carry over.
TEST_F(VirevidStateSavesTest, aFlushSavesWithFreshSnapshotsAndUsesTheFlagUp) {
    state->library().scheduleCoalescedSave(0.8);
    state->library().flushCoalescedSave();

    ASSERT_EQ(store.blockingSaves.size(), 1u);
    EXPECT_TRUE(store.blockingSaves[0].freshSnapshots);
    // Leaving a page or the window flushes too: its save may go to the
    // index's journal.
    EXPECT_FALSE(store.blockingSaves[0].wholeFile);
    EXPECT_FALSE(state->library().nextSaveUsesFreshSnapshots);
    EXPECT_FALSE(pendingSaveRegistered());
    expectIdle();

    state->library().saveMessages();
    ASSERT_EQ(store.blockingSaves.size(), 2u);
    EXPECT_FALSE(store.blockingSaves[1].freshSnapshots);
}

// The failed save runs in the background, so nobody waits for its result. What remains is the
// retry mark and the registry entry, through which the next flush of all pending edits writes the
// list.
TEST_F(VirevidStateSavesTest, aFailedCoalescedSaveIsRetriedByTheNextFlushOfTheRegistry) {
    state->library().scheduleCoalescedSave(0.1);
    harness.clock.advance(0.1);
    ASSERT_TRUE(store.completeBackgroundSave(false));

    EXPECT_TRUE(state->library().pendingSaveNeedsRetry);
    EXPECT_TRUE(pendingSaveRegistered()) << "the entry stays for the next flush";
    EXPECT_TRUE(store.blockingSaves.empty());

    InFlightEditFlusher::shared().flushAll();

    ASSERT_EQ(store.blockingSaves.size(), 1u);
    EXPECT_TRUE(store.blockingSaves[0].freshSnapshots);
    EXPECT_FALSE(state->library().pendingSaveNeedsRetry);
    EXPECT_FALSE(pendingSaveRegistered());
    // The failed save had already taken the count with it, so the retry reports mutations=0. A
    // flush therefore cannot go by the count alone; the retry mark must be enough to make it save.
    EXPECT_EQ(persistenceLines(),
              (QStringList{u"[MessagePersistence] event=coalesced-flush mutations=1 succeeded=false"_s,
                           u"[MessagePersistence] event=forced-coalesced-flush mutations=0 succeeded=true"_s}));
}

TEST_F(VirevidStateSavesTest, aFailedFlushKeepsTheRetryAndTheRegistryEntry) {
    store.blockingSaveSucceeds = false;
    state->library().scheduleCoalescedSave(0.8);
    state->library().flushCoalescedSave();

    EXPECT_TRUE(state->library().pendingSaveNeedsRetry);
    EXPECT_TRUE(pendingSaveRegistered());
    store.blockingSaveSucceeds = true;
    // No new request was made in between, so this second save happens purely because the retry
    // mark was kept.
    state->library().flushCoalescedSave();
    EXPECT_EQ(store.blockingSaves.size(), 2u);
    EXPECT_FALSE(pendingSaveRegistered());
}

// The running save may have started from an older list: the flush saves the
// current one at once, and the entry goes only when nothing is in flight.
TEST_F(VirevidStateSavesTest, aFlushDuringARunningSaveSavesAndKeepsTheEntryUntilItEnds) {
    state->library().scheduleCoalescedSave(0.1);
    harness.clock.advance(0.1);
    ASSERT_EQ(store.waitingBackgroundSaves(), 1);

    state->library().flushCoalescedSave();
    EXPECT_EQ(store.blockingSaves.size(), 1u);
    // The flush has written the list, but one save is still in flight, and its result could yet
    // call for a retry.
    EXPECT_TRUE(pendingSaveRegistered());

    ASSERT_TRUE(store.completeBackgroundSave(true));
    EXPECT_EQ(state->library().scheduledSaveInFlightCount, 0);
    EXPECT_FALSE(pendingSaveRegistered());
}

TEST_F(VirevidStateSavesTest, aSaveEndingAfterTheStateIsGoneNeitherSavesStateNorLogs) {
    state->library().scheduleCoalescedSave(0.1);
    harness.clock.advance(0.1);
    ASSERT_EQ(store.waitingBackgroundSaves(), 1);
    // The save is still waiting in the store, which belongs to the harness. Its completion below
    // resumes work whose state is gone, so it may neither touch the library nor log a result.
    state.reset();

    ASSERT_TRUE(store.completeBackgroundSave(true));
    EXPECT_TRUE(persistenceLines().isEmpty());
    // Nor may the registry reach the destroyed state through an entry it made.
    InFlightEditFlusher::shared().flushAll();
    EXPECT_TRUE(store.blockingSaves.empty());
}

// Before the index has been read, the list in memory does not show what is on disk, and writing it
// could replace stored notes with an empty list. The pending request changes nothing about that,
// and the second call shows that an override does not either.
TEST_F(VirevidStateSavesTest, terminationBeforeTheIndexWasLoadedWritesNothing) {
    state->library().scheduleCoalescedSave(0.8);

    EXPECT_EQ(state->library().terminationFlush(), TerminationFlushOutcome::skipped);
    EXPECT_EQ(state->library().terminationFlush([] { return true; }), TerminationFlushOutcome::skipped);

    EXPECT_TRUE(store.blockingSaves.empty());
    EXPECT_EQ(log.count(u"[MessagePersistence] event=termination-flush skipped reason=index_not_loaded"_s), 2);
    EXPECT_EQ(harness.diagnostics.calls(), QStringList{});
}

TEST_F(VirevidStateSavesTest, terminationAfterLoadingAlwaysSavesWithFreshSnapshots) {
    struct Case {
        const char* name;
        bool pending;
        bool saveSucceeds;
        // A pending save makes two writes: the flush of the pending work first, then the quit's
        // own save.
        size_t expectedSaves;
        TerminationFlushOutcome expected;
    };
    const Case cases[] = {
        {"nothing pending", false, true, 1, TerminationFlushOutcome::succeeded},
        {"a save pending", true, true, 2, TerminationFlushOutcome::succeeded},
        {"the save fails", false, false, 1, TerminationFlushOutcome::failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own harness and state, so the saves and diagnostics counted below
        // belong to that case alone.
        StateHarness local;
        auto loaded = local.makeState();
        loaded->library().hasLoadedMessageIndex = true;
        local.messageIndex.blockingSaveSucceeds = c.saveSucceeds;
        if (c.pending)
            loaded->library().scheduleCoalescedSave(0.8);
        log.clear();

        EXPECT_EQ(loaded->library().terminationFlush(), c.expected);

        ASSERT_EQ(local.messageIndex.blockingSaves.size(), c.expectedSaves);
        for (const FakeMessageIndexStore::BlockingSave& save : local.messageIndex.blockingSaves)
            EXPECT_TRUE(save.freshSnapshots);
        // The last is the quit's own, which leaves no journal.
        EXPECT_TRUE(local.messageIndex.blockingSaves.back().wholeFile);
        EXPECT_FALSE(loaded->library().nextSaveUsesFreshSnapshots);
        EXPECT_EQ(log.count(u"[MessagePersistence] event=termination-flush succeeded=%1"_s.arg(
                      c.saveSucceeds ? u"true"_s : u"false"_s)),
                  1);
        EXPECT_EQ(local.diagnostics.calls(), QStringList{u"diagnostics.printPersistenceSummary(termination)"_s});
        // The registry is shared between the cases, so whatever this one left under the key goes
        // before the next begins.
        InFlightEditFlusher::shared().remove(kPendingSave);
    }
}

// An index already holding every note as it is gets no write at quit; a
// pending coalesced save still goes first, and any other list is saved.
TEST_F(VirevidStateSavesTest, terminationWritesNothingWhenTheIndexHoldsTheList) {
    state->library().hasLoadedMessageIndex = true;
    state->setMessages({makeRecordedNote(), makeRecordedNote()});
    // The store is told that it already holds exactly this list, which makes the quit's own save
    // unnecessary; the outcome is still a success.
    store.holdsList = state->messages();
    state->library().scheduleCoalescedSave(0.8);

    EXPECT_EQ(state->library().terminationFlush(), TerminationFlushOutcome::succeeded);

    ASSERT_EQ(store.blockingSaves.size(), 1u) << "only the flush of the pending save";
    EXPECT_TRUE(log.contains(u"[MessagePersistence] event=termination-flush skipped reason=unchanged"_s));
    EXPECT_EQ(harness.diagnostics.calls(), QStringList{u"diagnostics.printPersistenceSummary(termination)"_s});

    // The index now lacks the second note. Nothing is pending any more, so the additional save is
    // the quit's own.
    store.holdsList = QList<std::shared_ptr<Message>>{state->messages().front()};
    EXPECT_EQ(state->library().terminationFlush(), TerminationFlushOutcome::succeeded);
    EXPECT_EQ(store.blockingSaves.size(), 2u);
}

TEST_F(VirevidStateSavesTest, aTerminationOverrideDecidesTheOutcomeAfterTheFlush) {
    state->library().hasLoadedMessageIndex = true;
    state->library().scheduleCoalescedSave(0.8);
    int overrideCalls = 0;

    // The override takes the place of the quit's own save and its answer becomes the outcome. It
    // is asked once, and the pending save is flushed regardless.
    const TerminationFlushOutcome outcome = state->library().terminationFlush([&] {
        ++overrideCalls;
        return false;
    });

    EXPECT_EQ(outcome, TerminationFlushOutcome::failed);
    EXPECT_EQ(overrideCalls, 1);
    EXPECT_EQ(store.blockingSaves.size(), 1u) << "only the flush of the pending save";
    EXPECT_TRUE(log.contains(u"[MessagePersistence] event=termination-flush succeeded=false"_s));
}

TEST_F(VirevidStateSavesTest, onlyASuccessfulSaveForgetsProjectionsOfNotesNoLongerListed) {
    const std::shared_ptr<Message> kept = makeRecordedNote();
    const std::shared_ptr<Message> removed = makeRecordedNote();
    state->setMessages({kept});
    state->library().displayProjection(*kept);
    // This note is not in the list, but asking for its projection still caches it, which gives the
    // pruning something to remove.
    state->library().displayProjection(*removed);

    store.blockingSaveSucceeds = false;
    EXPECT_FALSE(state->library().saveMessages());
    EXPECT_EQ(state->library().projectionCache.store.size(), 2);

    // With the result set beforehand, the task can run to its end without a call to
    // completeBackgroundSave.
    store.backgroundSaveResult = false;
    EXPECT_FALSE(runTask(state->library().saveMessagesInBackground()));
    EXPECT_EQ(state->library().projectionCache.store.size(), 2);

    store.blockingSaveSucceeds = true;
    EXPECT_TRUE(state->library().saveMessages());
    // Pruning goes by the listed ids: the entry of the listed note stays and need not be computed
    // again.
    EXPECT_EQ(state->library().projectionCache.store.keys(), QList<QUuid>{kept->id()});
}

// The background save prunes against the list of the moment it resumes.
TEST_F(VirevidStateSavesTest, aBackgroundSavePrunesAgainstTheListWhenItEnds) {
    const std::shared_ptr<Message> first = makeRecordedNote();
    const std::shared_ptr<Message> second = makeRecordedNote();
    state->setMessages({first, second});
    state->library().displayProjection(*first);
    state->library().displayProjection(*second);
    state->library().nextSaveUsesFreshSnapshots = true;

    std::optional<bool> result;
    // The lambda takes pointers as parameters and captures nothing, because parameters are copied
    // into the coroutine's frame while captures stay in the lambda object. The state and the
    // result must both outlive the task.
    auto drive = [](VirevidState* s, std::optional<bool>* out) -> QCoro::Task<> {
        *out = co_await s->library().saveMessagesInBackground();
    };
    // A QCoro task starts at once and runs to its first wait, so the save is already in the store
    // on the next line, with both notes in it.
    auto task = drive(state.get(), &result);
    ASSERT_EQ(store.waitingBackgroundSaves(), 1);
    EXPECT_EQ(store.backgroundSaves.at(0).size(), 2);
    // The list shrinks while the save is waiting. Pruning by the list as it was at the start would
    // keep the second note's projection.
    state->setMessages({first});
    ASSERT_TRUE(store.completeBackgroundSave(true));

    EXPECT_EQ(result, true);
    EXPECT_EQ(state->library().projectionCache.store.keys(), QList<QUuid>{first->id()});
    EXPECT_TRUE(state->library().nextSaveUsesFreshSnapshots) << "only the blocking save uses the flag up";
}
