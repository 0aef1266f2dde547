/*
 * Exercises the cache that lets a save reuse what was already built for a note: snapshots kept in
 * the notes' slots, encoded rows lying in a shared buffer, and the rows of the last request. The
 * tests fill slots or hand out rows, ask the provider again, and compare its counters and results
 * with a snapshot built directly from the note. With the cache on, a first pass over empty slots
 * fills them, and a later pass has hits to count and verify. Wrong contents are planted under a
 * note's current generation, so they can be found only by comparing them with the note.
 */
#include "library/storage/index/MessagePersistenceSnapshotProvider.h"

#include "fakes/platform/FakeSettingsStore.h"
#include "library/record/MessageRow.h"
#include "library/record/MessagePersistenceSlot.h"
#include "library/storage/diagnostics/MessageIndexDiagnostics.h"
#include "library/storage/index/MessageIndexRowBuffers.h"
#include "library/storage/index/MessageSnapshotEncoder.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"

#include "IndexTestNotes.h"

#include <QObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

using Notes = QList<std::shared_ptr<Message>>;

// Draws the indexes it is given, in turn, and records each bound.
struct ScriptedDraws {
    // Taken from the front. Once the list is empty a draw returns 0, so a test scripts just the
    // leading draws it cares about.
    QList<qsizetype> answers;
    // One entry for each draw, in call order; an empty list afterwards means nothing was drawn.
    QList<qsizetype> bounds;
    // The returned function keeps a pointer to this object, so the object has to stay in place for
    // as long as the provider may draw. The tests declare it before the provider, which is
    // therefore destroyed first.
    MessagePersistenceSnapshotProvider::RandomIndex source() {
        return [this](qsizetype bound) {
            bounds.append(bound);
            return answers.isEmpty() ? 0 : answers.takeFirst();
        };
    }
};

// A cached snapshot that no longer matches the note, as a fault would leave it.
void plantWrongSnapshot(Message& note) {
    MessagePersistenceSnapshot wrong = makePersistenceSnapshot(note);
    wrong.text += u" (stale)"_s;
    // Stored under the current generation, so the slot takes it and it later counts as a hit. A
    // failing ASSERT leaves this helper, not the test that called it.
    ASSERT_TRUE(note.storePersistenceSnapshot(std::make_shared<const MessagePersistenceSnapshot>(wrong),
                                              note.persistenceSnapshotGeneration()));
}

// A row as a note keeps it: without its two texts, and where they go.
struct KeptRow {
    QByteArray bytes;
    // Counted from the start of this row, not from the start of the buffer the row is later copied
    // into.
    quint32 textAt = 0;
    quint32 rawTextAt = 0;
};

KeptRow rowEncodedFrom(Message& note) {
    KeptRow row;
    // The call gives back something that tests true on failure, hence EXPECT_FALSE. The two
    // offsets are filled in through the last arguments.
    EXPECT_FALSE(MessageSnapshotEncoder::appendRowWithoutTexts(row.bytes, makePersistenceSnapshot(note), row.textAt,
                                                               row.rawTextAt));
    return row;
}

QByteArray wholeRowEncodedFrom(Message& note) {
    // std::get throws if the variant holds a failure, so a failed encoding cannot pass as an empty
    // row.
    return std::get<QByteArray>(MessageSnapshotEncoder::encodeRow(makePersistenceSnapshot(note)));
}

// Gives every note the row `rowOf` makes for it, in one buffer the store
// holds, as a save hands rows back.
void giveRows(const Notes& notes, MessageIndexRowBuffers& buffers, const std::function<KeptRow(Message&)>& rowOf) {
    // Two passes are needed: the array may move while it grows, so the first pass notes offsets
    // and addresses are taken once it is complete. Rows of 300, 310 and 290 bytes get the offsets
    // 0, 300 and 610.
    QByteArray bytes;
    std::vector<std::pair<qsizetype, KeptRow>> places;
    for (const auto& note : notes) {
        KeptRow row = rowOf(*note);
        places.emplace_back(bytes.size(), row);
        bytes += row.bytes;
    }
    // The number ties each row reference to this buffer, which is how a row whose buffer has been
    // let go can be told from a current one.
    const quint64 number = buffers.replaceWith(bytes);
    for (qsizetype i = 0; i < notes.size(); ++i) {
        const auto& [offset, row] = places[static_cast<std::size_t>(i)];
        // constData() matters here: data() would detach a shared array and give addresses in a
        // private copy. The text offsets go in unchanged because they count from the row's own
        // start.
        ASSERT_TRUE(notes[i]->persistenceSlot()->storeRow(
            MessageIndexRowRef{bytes.constData() + offset, row.bytes.size(), number, row.textAt, row.rawTextAt},
            notes[i]->persistenceSnapshotGeneration()));
    }
}

// Asks the notes and not the provider, so a test sees what a pass really left in the slots.
int filledSlots(const Notes& notes) {
    return static_cast<int>(std::count_if(notes.begin(), notes.end(),
                                          [](const auto& note) { return note->cachedPersistenceSnapshot() != nullptr; }));
}

} // namespace

TEST(MessagePersistenceSnapshotProvider, reusesFilledSlotsAndFillsEmptyOnes) {
    const Notes notes = makeNotes(3);
    MessagePersistenceSnapshotProvider provider(false, 32, nullptr);
    const auto first = provider.snapshots(notes, false);
    EXPECT_EQ(provider.lastCachedRows(), 0);
    EXPECT_EQ(filledSlots(notes), 3);

    // The edit outdates the snapshot of this note alone, so the next pass has 3 - 1 = 2 hits.
    notes[1]->setText(u"edited"_s);
    const auto second = provider.snapshots(notes, false);
    EXPECT_EQ(provider.lastCachedRows(), 2);
    // Compares pointers: an unchanged note gets the very same snapshot object back, not an equal
    // new one.
    EXPECT_EQ(second[0], first[0]);
    EXPECT_NE(second[1], first[1]);
    EXPECT_EQ(second[1]->text, u"edited"_s);
    for (qsizetype i = 0; i < notes.size(); ++i)
        EXPECT_EQ(*second[i], makePersistenceSnapshot(*notes[i]));
}

TEST(MessagePersistenceSnapshotProvider, verifiesEveryHitOnceWhenThereAreFewerThanTheSample) {
    // Ten hits are fewer than the sample of 32, so each is compared once: 10 verified rows, not
    // 32, and the random source is not asked.
    const Notes notes = makeNotes(10);
    ScriptedDraws draws;
    MessagePersistenceSnapshotProvider provider(false, 32, nullptr, draws.source());
    provider.snapshots(notes, false);
    // The first pass finds empty slots, so there is no hit to verify yet.
    EXPECT_EQ(provider.verifiedRowCount(), 0u);
    provider.snapshots(notes, false);
    EXPECT_EQ(provider.lastCachedRows(), 10);
    EXPECT_EQ(provider.verifiedRowCount(), 10u);
    EXPECT_TRUE(draws.bounds.isEmpty());
}

TEST(MessagePersistenceSnapshotProvider, drawsTheSampleFromAllHitsWithReplacement) {
    const Notes notes = makeNotes(40);
    ScriptedDraws draws;
    // The same hit twice: only that note is wrong, and both draws disagree.
    draws.answers = {7, 7, 3};
    MessagePersistenceSnapshotProvider provider(false, 3, nullptr, draws.source());
    provider.snapshots(notes, false);
    plantWrongSnapshot(*notes[7]);
    LogCapture log;
    provider.snapshots(notes, false);
    // Each draw is bounded by all 40 hits; the bound does not shrink after a draw, which is why a
    // hit can come up twice.
    EXPECT_EQ(draws.bounds, (QList<qsizetype>{40, 40, 40}));
    EXPECT_EQ(provider.verifiedRowCount(), 3u);
    // Mismatches count draws, not notes: 7, 7 and 3 are three checks, and the one wrong note fails
    // two of them. The log line below reports the same 2.
    EXPECT_EQ(provider.mismatchCount(), 2u);
    EXPECT_TRUE(log.contains(
        u"[MessagePersistence] event=snapshot-cache-mismatch rows=2 total=2 next=fresh-snapshots-this-launch"_s));
}

TEST(MessagePersistenceSnapshotProvider, mismatchSwitchesTheCacheOffAndReturnsFreshSnapshots) {
    const Notes notes = makeNotes(5);
    MessageIndexDiagnostics diagnostics;
    MessagePersistenceSnapshotProvider provider(false, 32, &diagnostics);
    provider.snapshots(notes, false);
    // No draws need scripting: the sample of 32 covers all five hits, so the wrong one is sure to
    // be compared.
    plantWrongSnapshot(*notes[2]);

    const auto result = provider.snapshots(notes, false);
    EXPECT_TRUE(provider.disabledAfterMismatch());
    // Five slots were filled, yet none counts as reused, because one mismatch makes the provider
    // build the whole result anew.
    EXPECT_EQ(provider.lastCachedRows(), 0);
    EXPECT_EQ(result[2]->text, notes[2]->text());
    // The four slots that were right are emptied along with the wrong one.
    EXPECT_EQ(filledSlots(notes), 0);
    EXPECT_EQ(diagnostics.fields().snapshotCacheState, u"off_after_mismatch"_s);
    EXPECT_EQ(diagnostics.fields().snapshotCacheMismatches, 1u);

    // From now on no slot is read or filled.
    plantWrongSnapshot(*notes[0]);
    const auto later = provider.snapshots(notes, false);
    EXPECT_EQ(later[0]->text, notes[0]->text());
    EXPECT_EQ(provider.lastCachedRows(), 0);
    // The one filled slot is the one planted just above: the provider neither emptied it nor
    // filled the other four.
    EXPECT_EQ(filledSlots(notes), 1);
    // Still the five checks of the pass that failed; the later pass compared nothing.
    EXPECT_EQ(provider.verifiedRowCount(), 5u);
}

TEST(MessagePersistenceSnapshotProvider, freshModeTakesFilledSlotsAndChecksALargerSample) {
    const Notes notes = makeNotes(100);
    ScriptedDraws draws;
    MessagePersistenceSnapshotProvider provider(false, 2, nullptr, draws.source());
    const auto first = provider.snapshots(notes, true);
    EXPECT_EQ(filledSlots(notes), 100);
    // Even in this mode an empty slot is just filled; there was no hit to check.
    EXPECT_EQ(provider.verifiedRowCount(), 0u);

    notes[5]->setText(u"edited"_s);
    const auto second = provider.snapshots(notes, true);
    EXPECT_EQ(provider.lastCachedRows(), 99);
    EXPECT_EQ(second[0], first[0]) << "an unchanged note is not built again";
    EXPECT_EQ(second[5]->text, u"edited"_s);
    EXPECT_EQ(provider.verifiedRowCount(), 2u * MessagePersistenceSnapshotProvider::freshSampleFactor);
    // Parentheses make a list of that many entries, each 99; braces would make a list of two
    // numbers. The expected draws also rely on twice the factor staying below the 99 hits, since a
    // smaller set of hits is checked without drawing.
    EXPECT_EQ(draws.bounds, QList<qsizetype>(2 * MessagePersistenceSnapshotProvider::freshSampleFactor, 99));

    plantWrongSnapshot(*notes[3]);
    // Hit 3 is note 3, as no slot before it is empty. The remaining draws fall back to 0, whose
    // snapshot is right, so exactly one mismatch is counted.
    draws.answers = {3};
    const auto result = provider.snapshots(notes, true);
    EXPECT_TRUE(provider.disabledAfterMismatch());
    EXPECT_EQ(provider.mismatchCount(), 1u);
    EXPECT_EQ(result[3]->text, notes[3]->text());
}

TEST(MessagePersistenceSnapshotProvider, settlesALegacyFailureTextBeforeFilling) {
    auto note = std::make_shared<Message>(QUuid::createUuid(), u"2026-01-02 03:04"_s, 1.0, MessageSourceType::recorded,
                                          std::nullopt);
    note->setText(u"No speech detected"_s);
    // A precondition: with a status that is already authoritative the provider would have nothing
    // to settle.
    ASSERT_FALSE(note->transcriptionStatusIsAuthoritative());
    MessagePersistenceSnapshotProvider provider(false, 32, nullptr);
    // Asking for snapshots changes the note itself here: its status is derived from the text
    // before the snapshot is built.
    const auto result = provider.snapshots({note}, false);
    EXPECT_TRUE(note->transcriptionStatusIsAuthoritative());
    EXPECT_EQ(note->transcriptionStatus(), MessageTranscriptionStatus::noSpeech);
    EXPECT_EQ(result[0]->transcriptionStatus, u"no_speech"_s);
    ASSERT_NE(note->cachedPersistenceSnapshot(), nullptr);
    // Had the slot been filled before the status was settled, it would hold the older status and
    // differ from a snapshot built now.
    EXPECT_EQ(*note->cachedPersistenceSnapshot(), makePersistenceSnapshot(*note));
}

TEST(MessagePersistenceSnapshotProvider, settingSwitchesTheCacheOffForTheLaunch) {
    FakeSettingsStore settings;
    settings.setValue(u"persistenceSnapshotCacheDisabled"_s, true);
    MessageIndexDiagnostics diagnostics;
    LogCapture log;
    const auto provider = MessagePersistenceSnapshotProvider::create(settings, diagnostics);
    EXPECT_TRUE(log.contains(u"[MessagePersistence] event=snapshot-cache disabled_by=user_default"_s));
    EXPECT_EQ(diagnostics.fields().snapshotCacheState, u"off_by_user"_s);

    const Notes notes = makeNotes(3);
    // Two passes, one in each mode: if the first had filled the slots, the second would show hits.
    provider->snapshots(notes, false);
    provider->snapshots(notes, true);
    EXPECT_EQ(provider->lastCachedRows(), 0);
    EXPECT_EQ(provider->verifiedRowCount(), 0u);
    EXPECT_EQ(filledSlots(notes), 0);

    // The setting is read when a provider is created. The existing one stays off after the change,
    // and a newly created one starts with the cache on.
    settings.setValue(u"persistenceSnapshotCacheDisabled"_s, false);
    EXPECT_TRUE(provider->disabledByUser());
    // A separate object, so the state read below can come only from the second provider.
    MessageIndexDiagnostics other;
    EXPECT_FALSE(MessagePersistenceSnapshotProvider::create(settings, other)->disabledByUser());
    EXPECT_EQ(other.fields().snapshotCacheState, u"on"_s);
}

TEST(MessagePersistenceSnapshotProvider, negativeSampleSizeVerifiesNothing) {
    const Notes notes = makeNotes(3);
    MessagePersistenceSnapshotProvider provider(false, -4, nullptr);
    // A negative size is raised to 0. That stops the checks but not the reuse: the second pass
    // still has three hits.
    EXPECT_EQ(provider.verifierSampleSize(), 0);
    provider.snapshots(notes, false);
    provider.snapshots(notes, false);
    EXPECT_EQ(provider.lastCachedRows(), 3);
    EXPECT_EQ(provider.verifiedRowCount(), 0u);
}

// A note whose row is current gives its row and no snapshot; an edited one,
// or one whose row lies in a buffer the store no longer holds, a snapshot.
TEST(MessagePersistenceSnapshotProvider, givesTheHeldRowsOfUnchangedNotes) {
    const Notes notes = makeNotes(3);
    MessageIndexRowBuffers buffers;
    giveRows(notes, buffers, rowEncodedFrom);
    MessagePersistenceSnapshotProvider provider(false, 32, nullptr);
    // Has to come after the rows were given; a row encoded after this edit would hold the new
    // title and count as current.
    notes[1]->setTitle(u"edited"_s);

    const MessageIndexRowSources sources = provider.rows(notes, false, &buffers);
    ASSERT_EQ(sources.rows.size(), 3);
    EXPECT_EQ(provider.lastCachedRows(), 2);
    // The result also names the buffers its rows point into. Both reused rows lie in the same one,
    // so it is listed once.
    EXPECT_EQ(sources.buffers.size(), 1);
    EXPECT_EQ(sources.rows[0].snapshot, nullptr);
    EXPECT_EQ(sources.rows[0].row.toByteArray(), rowEncodedFrom(*notes[0]).bytes);
    // The held row lacks its two texts; wholeRow puts them back and must arrive at the full
    // encoding.
    EXPECT_EQ(MessageSnapshotEncoder::wholeRow(sources.rows[0]), wholeRowEncodedFrom(*notes[0]));
    ASSERT_NE(sources.rows[1].snapshot, nullptr);
    EXPECT_EQ(*sources.rows[1].snapshot, makePersistenceSnapshot(*notes[1]));
    EXPECT_TRUE(sources.rows[1].row.isEmpty());
    EXPECT_FALSE(provider.disabledAfterMismatch());

    // The slots still refer to rows in this buffer, but the store no longer has it, so all three
    // notes must now give snapshots.
    buffers.clear();
    const MessageIndexRowSources afterward = provider.rows(notes, false, &buffers);
    EXPECT_TRUE(afterward.buffers.isEmpty());
    for (const MessageIndexRowSource& source : afterward.rows)
        EXPECT_NE(source.snapshot, nullptr);
}

// A held row that is not what the note encodes to now is a fault: the cache
// goes off and every row of this save and later ones is built afresh.
TEST(MessagePersistenceSnapshotProvider, aHeldRowThatDisagreesSwitchesTheCacheOff) {
    const Notes notes = makeNotes(3);
    MessageIndexRowBuffers buffers;
    // Only the last note gets an altered row, recognised by its address; the other two rows are
    // right.
    giveRows(notes, buffers, [&notes](Message& note) {
        KeptRow row = rowEncodedFrom(note);
        // After both holes, so they stay where they were.
        if (&note == notes[2].get())
            row.bytes.replace("\"titleWasManuallyEdited\":false", "\"titleWasManuallyEdited\":true");
        return row;
    });
    MessagePersistenceSnapshotProvider provider(false, 32, nullptr);
    LogCapture log;
    const MessageIndexRowSources sources = provider.rows(notes, false, &buffers);
    EXPECT_TRUE(provider.disabledAfterMismatch());
    EXPECT_EQ(provider.mismatchCount(), 1u);
    ASSERT_EQ(sources.rows.size(), 3);
    for (qsizetype i = 0; i < 3; ++i) {
        ASSERT_NE(sources.rows[i].snapshot, nullptr);
        EXPECT_EQ(*sources.rows[i].snapshot, makePersistenceSnapshot(*notes[i]));
        // The rows of the first two notes agreed and are dropped all the same.
        EXPECT_TRUE(notes[i]->persistenceSlot()->row().isEmpty());
    }
    // The space after rows=1 keeps a count such as 10 from matching.
    EXPECT_EQ(log.countStartingWith(u"[MessagePersistence] event=snapshot-cache-mismatch rows=1 "_s), 1);
}

namespace {

// The rows of a request as the queue hands them on: a snapshot of each note
// as it is now, with its slot and generation.
MessageIndexRowBase baseOf(const Notes& notes) {
    MessageIndexRowBase base;
    base.fileURL = u"/library/messages.json"_s;
    for (const auto& note : notes) {
        base.append(MessageIndexRowSource::of(
            std::make_shared<const MessagePersistenceSnapshot>(makePersistenceSnapshot(*note))));
        // Appended in step with the row above, so the n-th slot and generation belong to the n-th
        // row.
        base.slots.emplace_back(note->persistenceSlot(), note->persistenceSnapshotGeneration());
    }
    return base;
}

} // namespace

// Over the rows of the last request, only a note changed since or new to
// the list is read from its note: the others come in spans of those rows
// and their slots are left alone (an emptied one stays empty rather than
// being filled); a row there that disagrees with its note still turns the
// cache off.
TEST(MessagePersistenceSnapshotProvider, overTheLastRequestsRowsReadsOnlyTheNotesChangedSince) {
    Notes notes = makeNotes(5);
    // Taken before the edits below, so its five rows describe the list as it was.
    const MessageIndexRowBase base = baseOf(notes);
    for (const auto& note : notes)
        note->persistenceSlot()->clear();
    notes[2]->setTitle(u"changed"_s);
    // Moves every earlier note up by one: the changed note is now at 3, and base rows 0 to 4
    // belong to places 1 to 5.
    notes.prepend(makeNote(9));
    MessagePersistenceSnapshotProvider provider(false, 32, nullptr);

    const std::optional<MessagePersistenceSnapshotProvider::RowsOverBase> over =
        provider.rowsOverBase(base, notes, nullptr);
    ASSERT_TRUE(over);
    // Place 0 is the new note and place 3 the changed one.
    EXPECT_EQ(over->ownAt, (std::vector<qsizetype>{0, 3}));
    // Each span is the place in the new list, the place in the base, and a count: {1, 0, 2} takes
    // base rows 0 and 1 for places 1 and 2, and {4, 3, 2} takes 3 and 4 for places 4 and 5. Base
    // row 2 is left out because its note changed.
    EXPECT_EQ(over->spans, (std::vector<MessageIndexBaseSpan>{{1, 0, 2}, {4, 3, 2}}));
    for (const qsizetype at : {1, 2, 4, 5})
        EXPECT_EQ(notes[at]->cachedPersistenceSnapshot(), nullptr) << at;
    ASSERT_EQ(over->own.rows.size(), 2);
    // Indexes the notes read on their own, not the list: the second of them is the note at place
    // 3.
    ASSERT_NE(over->own.rows[1].snapshot, nullptr);
    EXPECT_TRUE(*over->own.rows[1].snapshot == makePersistenceSnapshot(*notes[3]));
    // The four rows taken through spans count as reused, and a sample of 32 checks them all.
    EXPECT_EQ(provider.lastCachedRows(), 4);
    EXPECT_EQ(provider.verifiedRowCount(), 4u);
    EXPECT_FALSE(provider.disabledAfterMismatch());

    MessageIndexRowBase stale = baseOf(notes);
    MessagePersistenceSnapshot wrong = makePersistenceSnapshot(*notes[4]);
    wrong.text += u" (stale)"_s;
    // Swaps the row but leaves its slot and generation, so the note still looks unchanged and only
    // the comparison can find the difference.
    stale.replace(4, MessageIndexRowSource::of(std::make_shared<const MessagePersistenceSnapshot>(wrong)));
    LogCapture log;
    // A mismatch gives an empty optional, not a partial result.
    EXPECT_FALSE(provider.rowsOverBase(stale, notes, nullptr));
    EXPECT_TRUE(provider.disabledAfterMismatch());
}
