/*
 * Registers flush callbacks and drafts under string keys, runs flushAll, and checks what ran and
 * what is still held. The callbacks write to locals captured by reference, so those locals must
 * outlive every flush. Drafts are held beside the callbacks: they can be read from another thread,
 * and after keepDraftsUntilExit they outlast the flush that closes their editor. The test thread
 * counts as the GUI thread here, since flushes run on it and not on a spawned one.
 */
#include "core/InFlightEditFlusher.h"

#include "support/LogCapture.h"
#include "support/PrintTo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace Qt::Literals::StringLiterals;

TEST(InFlightEditFlusher, replacesTheFlushRegisteredUnderTheSameKey) {
    InFlightEditFlusher flusher;
    std::vector<QString> ran;
    flusher.registerFlush(u"note-1"_s, [&] { ran.push_back(u"first"_s); });
    // The second callback takes the place of the first, so the count stays 1. If both were kept,
    // an editor that registers again would run its flush twice.
    flusher.registerFlush(u"note-1"_s, [&] { ran.push_back(u"second"_s); });
    EXPECT_EQ(flusher.count(), 1);
    flusher.flushAll();
    EXPECT_EQ(ran, std::vector<QString>{u"second"_s});
}

TEST(InFlightEditFlusher, emptiesTheRegistryBeforeRunningTheFlushes) {
    InFlightEditFlusher flusher;
    std::vector<qsizetype> countsSeen;
    // Both callbacks read the count while flushAll is still running. Seeing 0 twice shows that the
    // registry was emptied before the first of them; taking entries out one by one would leave the
    // first callback a higher count.
    flusher.registerFlush(u"a"_s, [&] { countsSeen.push_back(flusher.count()); });
    flusher.registerFlush(u"b"_s, [&] { countsSeen.push_back(flusher.count()); });
    // Calling an empty std::function throws std::bad_function_call, so this entry checks that such
    // a key neither breaks flushAll nor stays behind in the registry.
    flusher.registerFlush(u"c"_s, {});
    flusher.flushAll();
    EXPECT_EQ(countsSeen, (std::vector<qsizetype>{0, 0}));
    EXPECT_EQ(flusher.count(), 0);
    flusher.flushAll();
    EXPECT_EQ(countsSeen.size(), 2u);
}

TEST(InFlightEditFlusher, keepsAFlushThatRegistersAgainWhileRunning) {
    InFlightEditFlusher flusher;
    int runs = 0;
    // The lambda names itself through this variable, so it must be declared before the assignment
    // and live until the last flush.
    std::function<void()> flush;
    flush = [&] {
        ++runs;
        // The entry that is running has already left the registry, so this is a new one, which the
        // end of the flush must not wipe out. It also must not run in the same pass, or the flush
        // would register and run itself without end.
        flusher.registerFlush(u"editor"_s, flush);
    };
    flusher.registerFlush(u"editor"_s, flush);
    flusher.flushAll();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(flusher.contains(u"editor"_s));
    flusher.flushAll();
    EXPECT_EQ(runs, 2);
}

TEST(InFlightEditFlusher, doesNothingOffTheGuiThread) {
    InFlightEditFlusher flusher;
    bool ran = false;
    flusher.registerFlush(u"note"_s, [&] { ran = true; });
    // Joining first means the worker is done before ran is read. The call is refused there but the
    // entry stays, so a later flush on the GUI thread can still run it.
    std::thread([&] { flusher.flushAll(); }).join();
    EXPECT_FALSE(ran);
    EXPECT_TRUE(flusher.contains(u"note"_s));
}

// An editor that opens while a flush runs waits for the next flush; a flush
// of an empty registry runs nothing and leaves later entries alone.
TEST(InFlightEditFlusher, runsEntriesAddedDuringAFlushOnlyInTheNextOne) {
    InFlightEditFlusher flusher;
    std::vector<QString> ran;
    flusher.flushAll();
    flusher.registerFlush(u"pendingSave"_s, [&] {
        ran.push_back(u"pendingSave"_s);
        flusher.registerFlush(u"speakerSegmentEdit"_s, [&] { ran.push_back(u"speakerSegmentEdit"_s); });
    });
    flusher.flushAll();
    EXPECT_EQ(ran, std::vector<QString>{u"pendingSave"_s});
    EXPECT_TRUE(flusher.contains(u"speakerSegmentEdit"_s));
    flusher.flushAll();
    // The second flush has used up the entry added by the first, so this third one finds nothing
    // and each name appears in ran once.
    flusher.flushAll();
    EXPECT_EQ(ran, (std::vector<QString>{u"pendingSave"_s, u"speakerSegmentEdit"_s}));
    EXPECT_EQ(flusher.count(), 0);
}

// Quitting runs every open edit's flush: one that throws is logged and costs
// the others nothing.
TEST(InFlightEditFlusher, aFlushThatThrowsLeavesTheOthersToRun) {
    LogCapture log;
    InFlightEditFlusher flusher;
    std::vector<QString> ran;
    flusher.registerFlush(u"a"_s, [&] { ran.push_back(u"a"_s); });
    flusher.registerFlush(u"broken"_s, [] { throw std::runtime_error("disk gone"); });
    // An int is no std::exception and has no what() text, so the expected log line ends after the
    // key. It must still be caught, or it would escape from flushAll.
    flusher.registerFlush(u"odd"_s, [] { throw 42; });
    flusher.registerFlush(u"z"_s, [&] { ran.push_back(u"z"_s); });
    EXPECT_NO_THROW(flusher.flushAll());
    // Sorting keeps the test independent of the order in which the flushes run.
    std::sort(ran.begin(), ran.end());
    EXPECT_EQ(ran, (std::vector<QString>{u"a"_s, u"z"_s}));
    EXPECT_TRUE(log.lines().contains(u"[InFlightEditFlusher] flush failed key=broken error=disk gone"_s));
    EXPECT_TRUE(log.lines().contains(u"[InFlightEditFlusher] flush failed key=odd"_s));
    EXPECT_EQ(flusher.count(), 0);
}

// A forced exit reads the open editors' drafts from its own thread: the
// latest of each editor, in the order the editors opened, and none of an
// editor that closed.
TEST(InFlightEditFlusher, keepsTheLatestDraftOfEachOpenEditor) {
    InFlightEditFlusher edits;
    const QUuid talk = QUuid::createUuid();
    const QUuid meeting = QUuid::createUuid();
    edits.registerFlush(u"videoSubtitleEdit:talk"_s, [] {});
    edits.keepDraft(u"videoSubtitleEdit:talk"_s, {talk, OpenEditKind::videoSubtitleEdit, u"Tw"_s});
    edits.keepDraft(u"paragraphEdit"_s, {meeting, OpenEditKind::paragraphEdit, u"Grüße\naus Köln"_s});
    // Replaces the text but keeps the place: "Two" takes over from "Tw" and stays first, although
    // the paragraph's draft was added in between.
    edits.keepDraft(u"videoSubtitleEdit:talk"_s, {talk, OpenEditKind::videoSubtitleEdit, u"Two"_s});
    edits.keepDraft(u"noteCardEdit:talk"_s, {talk, OpenEditKind::noteCardEdit, u"One Two"_s});

    QList<OpenEditDraft> seen;
    std::thread([&] { seen = edits.drafts(); }).join();
    EXPECT_EQ(seen, (QList<OpenEditDraft>{{talk, OpenEditKind::videoSubtitleEdit, u"Two"_s},
                                         {meeting, OpenEditKind::paragraphEdit, u"Grüße\naus Köln"_s},
                                         {talk, OpenEditKind::noteCardEdit, u"One Two"_s}}));

    // Removing a key takes its draft along with its flush, while dropDraft is asked for the draft
    // alone. The last key never had a draft, and dropping it must leave the others as they are.
    edits.remove(u"videoSubtitleEdit:talk"_s);
    edits.dropDraft(u"noteCardEdit:talk"_s);
    edits.dropDraft(u"speakerSegmentEdit"_s);
    EXPECT_EQ(edits.drafts(), (QList<OpenEditDraft>{{meeting, OpenEditKind::paragraphEdit, u"Grüße\naus Köln"_s}}));
}

// An ordered exit's flush commits the edits and closes their editors, but
// only the library's save after it stores them: until the process ends the
// drafts stay, and the editors may still change them.
TEST(InFlightEditFlusher, keepsTheDraftsOfEditorsAnExitClosesUntilTheEnd) {
    InFlightEditFlusher edits;
    const QUuid talk = QUuid::createUuid();
    edits.keepDraft(u"videoSubtitleEdit:talk"_s, {talk, OpenEditKind::videoSubtitleEdit, u"Two"_s});
    edits.registerFlush(u"videoSubtitleEdit:talk"_s, [&edits] { edits.remove(u"videoSubtitleEdit:talk"_s); });
    // From here on neither remove nor dropDraft takes a draft away, but keepDraft still replaces
    // one. So "Two" becomes "Two!", and that text outlives both the remove inside the flush and
    // the dropDraft after it.
    edits.keepDraftsUntilExit();
    edits.keepDraft(u"videoSubtitleEdit:talk"_s, {talk, OpenEditKind::videoSubtitleEdit, u"Two!"_s});
    edits.flushAll();
    edits.dropDraft(u"videoSubtitleEdit:talk"_s);

    EXPECT_FALSE(edits.contains(u"videoSubtitleEdit:talk"_s));
    EXPECT_EQ(edits.drafts(), (QList<OpenEditDraft>{{talk, OpenEditKind::videoSubtitleEdit, u"Two!"_s}}));
}
