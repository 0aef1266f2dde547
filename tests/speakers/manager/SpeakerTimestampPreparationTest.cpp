/*
 * Runs the preparation of a note's timed lines against a fake host and checks its answer, what it
 * leaves in the note and what it asked of the host. The path under test is: look at the timed
 * text, ask the host to recover lines if it is blank, lay an edit's wording over them, store,
 * save, and undo on a failed save. The host is scripted through its fields before the run and read
 * through its counters afterwards, so a setting made after the run starts comes too late unless a
 * hook or a held save makes room for it. Whole-note snapshots taken just before the run show that
 * a refused or failed preparation changed nothing else.
 */
#include "speakers/SpeakerTimestampPreparation.h"

#include "fakes/speakers/FakeDiarizationNoteHost.h"
#include "library/record/MessagePersistenceSnapshot.h"
#include "library/record/MessageRow.h"
#include "support/PrintTo.h"
#include "support/RunTask.h"
#include "support/SpinUntil.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The two time spans match the segments of the projection below, which is what lets the edited
// wording take over these lines one for one.
const QString kTimestampsRecovered = u"[00:00:00.000 --> 00:00:01.500] hello there\n"
                                     u"[00:00:01.500 --> 00:00:03.000] general kenobi\n"_s;

// Neither timed field is set here, so a test that sets none starts from a note that needs a
// rebuild.
std::shared_ptr<Message> timestampsNote(FakeDiarizationNoteHost& host) {
    return host.add(std::make_shared<Message>(QUuid::createUuid(), u"2026-02-01 09:30"_s, 1'769'938'200.0,
                                              MessageSourceType::imported, u"talk.m4a"_s));
}

// The projection of an edit of the recovered lines' text: each raw line
// placed in "Hello there. General Kenobi!".
DisplayProjection timestampsEditedProjection(DisplayProjectionReliability reliability) {
    DisplayProjection projection;
    projection.displayText = u"Hello there. General Kenobi!"_s;
    // The ranges count characters of the display text and leave out their end: [0, 12) is "Hello
    // there.", 12 is the space between the sentences, and [13, 28) is "General Kenobi!".
    projection.segments = {{CharacterRange{0, 12}, 0, 1.5}, {CharacterRange{13, 28}, 1.5, 3}};
    projection.reliability = reliability;
    return projection;
}

// Drives a preparation the test does not wait for, and keeps its answer.
QCoro::Task<> timestampsDrive(QCoro::Task<SpeakerTimestampOutcome> preparation,
                              std::optional<SpeakerTimestampOutcome>* outcome) {
    *outcome = co_await std::move(preparation);
}

} // namespace

// Blank means white space in the Unicode sense, so an ideographic space or a line separator counts
// as nothing. The format is not looked at: " x " has no times in it and still needs no rebuild.
TEST(SpeakerTimestampPreparation, needsARebuildOnlyWithoutTimedText) {
    struct Case {
        const char* name;
        std::optional<QString> timestampedText;
        bool needed;
    };
    const Case cases[] = {
        {"absent", std::nullopt, true},
        {"empty", u""_s, true},
        {"spaces and a line break", u"  \n"_s, true},
        {"tab, ideographic space, line separator", u"\t\u3000\u2028\r\n"_s, true},
        {"a timed line", u"[00:00:00.000 --> 00:00:01.000] hi\n"_s, false},
        {"any text", u" x "_s, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDiarizationNoteHost host;
        const std::shared_ptr<Message> note = timestampsNote(host);
        note->setTimestampedText(c.timestampedText);
        EXPECT_EQ(needsSpeakerTimestampRebuild(*note), c.needed);
    }
}

// Usable timed lines: ready at once, whatever else holds; nothing is asked,
// stored or saved.
TEST(SpeakerTimestampPreparation, isReadyAtOnceWithTimedText) {
    FakeDiarizationNoteHost host;
    const std::shared_ptr<Message> note = timestampsNote(host);
    note->setTimestampedText(u"[00:00:00.000 --> 00:00:01.000] hi\n"_s);
    host.recoveredText = kTimestampsRecovered;
    // A recycled note ends in rebuildFailed once a recovery is under way, so the ready answer
    // below shows that the timed text is looked at first.
    host.recycled.insert(note->id());
    const MessagePersistenceSnapshot before = makePersistenceSnapshot(*note);

    EXPECT_EQ(runTask(prepareSpeakerTimestamps(note, host)), SpeakerTimestampOutcome::ready);

    EXPECT_TRUE(host.recoveriesAskedFor.isEmpty());
    EXPECT_EQ(host.saveCount, 0);
    EXPECT_EQ(host.projectionCount, 0);
    EXPECT_TRUE(makePersistenceSnapshot(*note) == before);
}

// What the recovery answers decides: a text is stored (also as the raw timed
// text when the note has none) and saved; a blank text or none fails the
// rebuild and leaves the note untouched.
TEST(SpeakerTimestampPreparation, storesWhatTheRecoveryAnswers) {
    struct Case {
        const char* name;
        std::optional<QString> timestampedBefore;
        std::optional<QString> rawBefore;
        std::optional<QString> recovered;
        SpeakerTimestampOutcome outcome;
        std::optional<QString> timestampedAfter;
        std::optional<QString> rawAfter;
    };
    // Differs from the recovered lines, so that overwriting an existing raw text would show.
    const QString oldRaw = u"[00:00:00.000 --> 00:00:02.000] earlier words\n"_s;
    // The blank answer differs from the blank text already in the note (" \n\t" against "  \n"),
    // so storing it, or clearing the field, would both be noticed.
    const Case cases[] = {
        {"no raw timed text", std::nullopt, std::nullopt, kTimestampsRecovered, SpeakerTimestampOutcome::ready,
         kTimestampsRecovered, kTimestampsRecovered},
        {"a raw timed text is kept", u" \n"_s, oldRaw, kTimestampsRecovered, SpeakerTimestampOutcome::ready,
         kTimestampsRecovered, oldRaw},
        {"a blank answer", u"  \n"_s, std::nullopt, u" \n\t"_s, SpeakerTimestampOutcome::rebuildFailed, u"  \n"_s,
         std::nullopt},
        {"no answer", std::nullopt, oldRaw, std::nullopt, SpeakerTimestampOutcome::rebuildFailed, std::nullopt,
         oldRaw},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDiarizationNoteHost host;
        const std::shared_ptr<Message> note = timestampsNote(host);
        note->setTimestampedText(c.timestampedBefore);
        note->setRawTimestampedText(c.rawBefore);
        host.recoveredText = c.recovered;
        const bool stores = c.outcome == SpeakerTimestampOutcome::ready;
        const MessagePersistenceSnapshot before = makePersistenceSnapshot(*note);
        std::optional<QString> savedTimestamped;
        // Looks at the note from inside the save: the new lines must already be in it by then, or
        // the save would write the old state. Checking only after the run could not tell the two
        // orders apart.
        host.duringSave = [&] { savedTimestamped = note->timestampedText(); };

        EXPECT_EQ(runTask(prepareSpeakerTimestamps(note, host)), c.outcome);

        // One recovery, for this note, in the failing cases too: a blank answer is not asked for
        // again.
        EXPECT_EQ(host.recoveriesAskedFor, QList<QUuid>{note->id()});
        EXPECT_EQ(note->timestampedText(), c.timestampedAfter);
        EXPECT_EQ(note->rawTimestampedText(), c.rawAfter);
        EXPECT_EQ(host.saveCount, stores ? 1 : 0);
        if (stores)
            EXPECT_EQ(savedTimestamped, c.timestampedAfter);
        else
            EXPECT_TRUE(makePersistenceSnapshot(*note) == before);
    }
}

// The recovery may wait behind other work; a note recycled meanwhile gets
// nothing stored.
TEST(SpeakerTimestampPreparation, storesNothingForANoteRecycledDuringTheRecovery) {
    FakeDiarizationNoteHost host;
    const std::shared_ptr<Message> note = timestampsNote(host);
    host.recoveredText = kTimestampsRecovered;
    // The note is still in use when the preparation starts and is recycled only while the recovery
    // runs. A check made before the recovery alone would therefore let the text through, although
    // the host does answer with usable lines.
    host.duringRecovery = [&host](Message& recovering) { host.recycled.insert(recovering.id()); };
    const MessagePersistenceSnapshot before = makePersistenceSnapshot(*note);

    EXPECT_EQ(runTask(prepareSpeakerTimestamps(note, host)), SpeakerTimestampOutcome::rebuildFailed);

    EXPECT_EQ(host.saveCount, 0);
    EXPECT_FALSE(note->timestampedText());
    EXPECT_FALSE(note->rawTimestampedText());
    EXPECT_TRUE(makePersistenceSnapshot(*note) == before);
}

// An edited note's timed lines carry the edited wording where the projection
// places it (exactly or approximately); a degraded projection, or one that
// places nothing, leaves the recovered lines. Without an edit (or with an
// empty one) the projection is not asked.
TEST(SpeakerTimestampPreparation, letsTheTimedLinesFollowAnEdit) {
    // The recovered times with the projection's slices of the display text: 0 to 1.5 s takes
    // characters [0, 12), 1.5 to 3 s takes [13, 28).
    const QString edited = u"[00:00:00.000 --> 00:00:01.500] Hello there.\n"
                           u"[00:00:01.500 --> 00:00:03.000] General Kenobi!\n"_s;
    // Approximate on its own is good enough to be used, so the missing ranges are the sole reason
    // for this case to fall back to the recovered lines.
    DisplayProjection unplaced = timestampsEditedProjection(DisplayProjectionReliability::approximate);
    for (TextAlignment::ProjectedSegment& segment : unplaced.segments)
        segment.displayRange.reset();
    struct Case {
        const char* name;
        std::optional<QString> editedText;
        DisplayProjection projection;
        // A degraded projection still counts 1, since its reliability is known only after asking;
        // 0 means the edit was ruled out beforehand.
        int projectionCount;
        QString timestampedAfter;
    };
    const Case cases[] = {
        {"exact", u"Hello there. General Kenobi!"_s, timestampsEditedProjection(DisplayProjectionReliability::exact),
         1, edited},
        {"approximate", u"Hello there. General Kenobi!"_s,
         timestampsEditedProjection(DisplayProjectionReliability::approximate), 1, edited},
        {"degraded", u"Hello there. General Kenobi!"_s,
         timestampsEditedProjection(DisplayProjectionReliability::degraded), 1, kTimestampsRecovered},
        {"nothing placed", u"Hello there. General Kenobi!"_s, unplaced, 1, kTimestampsRecovered},
        {"an empty edit", u""_s, timestampsEditedProjection(DisplayProjectionReliability::exact), 0,
         kTimestampsRecovered},
        {"no edit", std::nullopt, timestampsEditedProjection(DisplayProjectionReliability::exact), 0,
         kTimestampsRecovered},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDiarizationNoteHost host;
        const std::shared_ptr<Message> note = timestampsNote(host);
        note->setRawText(u"hello there general kenobi"_s);
        note->setEditedText(c.editedText);
        host.recoveredText = kTimestampsRecovered;
        // Set even where it must not be asked for: if an empty edit did reach it, the edited
        // wording would turn up in the timed lines.
        host.projection = c.projection;

        EXPECT_EQ(runTask(prepareSpeakerTimestamps(note, host)), SpeakerTimestampOutcome::ready);

        EXPECT_EQ(host.projectionCount, c.projectionCount);
        EXPECT_EQ(note->timestampedText(), c.timestampedAfter);
        // The raw timed text takes the lines as recovered, even when the other field carries the
        // edited wording.
        EXPECT_EQ(note->rawTimestampedText(), kTimestampsRecovered);
        EXPECT_EQ(note->editedText(), c.editedText);
        EXPECT_EQ(host.saveCount, 1);
    }
}

// A failed save puts both timed fields back as they were, whether the raw
// one was absent or kept, and whether the edit rewrote the timed lines.
TEST(SpeakerTimestampPreparation, restoresBothFieldsWhenTheSaveFails) {
    struct Case {
        const char* name;
        std::optional<QString> timestampedBefore;
        std::optional<QString> rawBefore;
        std::optional<QString> editedText;
    };
    // The blank texts differ from an absent one on purpose: " \n" has to come back as " \n", not
    // as no text.
    const Case cases[] = {
        {"no raw timed text", std::nullopt, std::nullopt, std::nullopt},
        {"blank timed text and a raw one", u" \n"_s, u"[00:00:00.000 --> 00:00:02.000] earlier\n"_s, std::nullopt},
        {"an edited note", u"\n"_s, std::nullopt, u"Hello there. General Kenobi!"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDiarizationNoteHost host;
        const std::shared_ptr<Message> note = timestampsNote(host);
        note->setTimestampedText(c.timestampedBefore);
        note->setRawTimestampedText(c.rawBefore);
        note->setEditedText(c.editedText);
        host.recoveredText = kTimestampsRecovered;
        // Comes into play in the edited case only; the other two have no edit to place.
        host.projection = timestampsEditedProjection(DisplayProjectionReliability::exact);
        host.saveSucceeds = false;
        std::optional<QString> savedTimestamped;
        host.duringSave = [&] { savedTimestamped = note->timestampedText(); };
        const MessagePersistenceSnapshot before = makePersistenceSnapshot(*note);

        EXPECT_EQ(runTask(prepareSpeakerTimestamps(note, host)), SpeakerTimestampOutcome::saveFailed);

        EXPECT_EQ(host.saveCount, 1);
        // Without this the test would also pass for a preparation that never stored anything, as
        // there would be nothing to put back.
        EXPECT_TRUE(savedTimestamped && !savedTimestamped->trimmed().isEmpty());
        EXPECT_EQ(note->timestampedText(), c.timestampedBefore);
        EXPECT_EQ(note->rawTimestampedText(), c.rawBefore);
        EXPECT_TRUE(makePersistenceSnapshot(*note) == before);
    }
}

// The save is awaited: the preparation answers only once it has. A failed
// one puts back only the fields that still hold what it stored: timed lines
// rewritten while it was in flight (an edit's) are newer and stay, the raw
// timed text it wrote goes.
TEST(SpeakerTimestampPreparation, putsBackOnlyItsOwnFieldsWhenTheAwaitedSaveFails) {
    FakeDiarizationNoteHost host;
    const std::shared_ptr<Message> note = timestampsNote(host);
    host.recoveredText = kTimestampsRecovered;
    host.saveSucceeds = false;
    // Keeps the save pending until it is released, which gives the test a moment between storing
    // and the save's result.
    host.holdAwaitedSaves = true;
    std::optional<SpeakerTimestampOutcome> outcome;
    // The task runs up to its first real wait and goes on from the event loop, writing its answer
    // through the pointer, so the outcome is declared before it.
    QCoro::Task<> preparing = timestampsDrive(prepareSpeakerTimestamps(note, host), &outcome);

    ASSERT_TRUE(spinUntil([&] { return host.heldSaveCount() == 1; }));
    EXPECT_EQ(outcome, std::nullopt);
    EXPECT_EQ(note->timestampedText(), kTimestampsRecovered);
    const QString edited = u"[00:00:00.000 --> 00:00:03.000] Hello there, general Kenobi.\n"_s;
    // Stands for an edit that lands during the save. It differs from the recovered lines, which is
    // how the undo can tell that the field is no longer its own.
    note->setTimestampedText(edited);
    host.releaseHeldSaves();
    ASSERT_TRUE(spinUntil([&] { return outcome.has_value(); }));

    EXPECT_EQ(outcome, SpeakerTimestampOutcome::saveFailed);
    EXPECT_EQ(note->timestampedText(), edited);
    // Each field is judged by itself: the raw one still holds the recovered lines, so it goes back
    // to absent although the timed lines stay.
    EXPECT_EQ(note->rawTimestampedText(), std::nullopt);
    EXPECT_EQ(host.awaitedSaveCount, 1);
}

// Success has no text. The two failures read differently because in the second the lines were
// rebuilt and only the save was lost; the full wording is compared, so a change to it has to be
// made here as well.
TEST(SpeakerTimestampPreparation, namesEachFailureInItsText) {
    EXPECT_EQ(speakerTimestampFailureText(SpeakerTimestampOutcome::ready), std::nullopt);
    EXPECT_EQ(speakerTimestampFailureText(SpeakerTimestampOutcome::rebuildFailed),
              u"Murmurscribe could not rebuild timestamps from this audio. Try again after confirming the selected "
              u"transcription model is available."_s);
    EXPECT_EQ(speakerTimestampFailureText(SpeakerTimestampOutcome::saveFailed),
              u"Murmurscribe rebuilt the timestamps but could not save them."_s);
}
