/*
 * Checks how the recycle bin lists deleted notes, moves notes in, restores them and recognises
 * deletions that can no longer be undone. A move or restore changes the notes in memory first and
 * then saves the index; a failed save puts the changed fields back, and only a saved move stops
 * the work running on its notes. Tests usually publish a list, set up running work or a failing
 * save, act, and then compare the notes, messages.json and the calls recorded in work. Those about
 * awaited saves hold back file operations on other threads to look at the state in between.
 */
#include "state/library/recycle/LibraryRecycleBin.h"

#include "library/receipts/AudioImportTransactionReceipt.h"
#include "state/library/recycle/RecycleTestSupport.h"
#include "library/status/StatusTexts.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/RunTask.h"
#include "support/SpinUntil.h"
#include "state/import/MediaImportState.h"

#include <string_view>

using namespace Qt::Literals::StringLiterals;

namespace {

// The two ways to move: saving at once, or awaiting the save.
enum class Move { blocking, awaited };
// The tests of saved and failed moves run once for each way, since both must give the same result.
constexpr Move kBothMoves[] = {Move::blocking, Move::awaited};
const char* nameOf(Move way) { return way == Move::blocking ? "blocking" : "awaited"; }

class LibraryRecycleBinTest : public LibraryStateTest {
protected:
    LibraryRecycleBin bin{context()};

    // Runs the awaited form to its end, so both ways return the final answer and a test need not
    // tell them apart.
    bool move(Move way, const QList<std::shared_ptr<Message>>& notes) {
        return way == Move::blocking ? bin.moveToRecycleBin(notes) : runTask(bin.moveToRecycleBinAwaited(notes));
    }
};

// Sets the stage directly instead of passing through the earlier ones, so any stage can be paired
// with or without owned media.
AudioImportTransactionReceipt importReceipt(AudioImportStage stage, bool ownsMedia) {
    AudioImportTransactionReceipt receipt = AudioImportTransactionReceipt::begin(QUuid::createUuid(), false, 1000.0);
    receipt.stage = stage;
    if (ownsMedia) {
        OwnedAudioImportReceipt owned;
        owned.filename = u"audio-import-a.wav"_s;
        owned.byteCount = 10;
        owned.sha256 = u"ab"_s;
        // The presence of this value is what makes a receipt own media; the tests do not depend on
        // the details in it.
        receipt.ownedMedia = owned;
    }
    return receipt;
}

// Keeps the order of the notes, so comparing the result also checks sorting.
QList<QUuid> idsOf(const QList<std::shared_ptr<Message>>& notes) {
    QList<QUuid> ids;
    for (const std::shared_ptr<Message>& note : notes)
        ids.append(note->id());
    return ids;
}

} // namespace

TEST_F(LibraryRecycleBinTest, listsTheLatestDeletionFirstAndUndatedNotesLastKeepingListOrderOnTies) {
    const auto undatedA = makeDeletedNote(MessageSourceType::recorded, std::nullopt);
    const auto older = makeDeletedNote(MessageSourceType::recorded, 100.0);
    const auto live = makeNote();
    const auto tieA = makeDeletedNote(MessageSourceType::imported, 200.0);
    const auto undatedB = makeDeletedNote(MessageSourceType::fnQuick, std::nullopt);
    const auto tieB = makeDeletedNote(MessageSourceType::recorded, 200.0);
    // The list mixes all kinds. The two notes at 200 come first in list order, then the one at
    // 100, then the two undated ones, again in list order; the live note is left out.
    state->setMessages({undatedA, older, live, tieA, undatedB, tieB});

    EXPECT_EQ(idsOf(bin.recycleBinMessages()),
              (QList<QUuid>{tieA->id(), tieB->id(), older->id(), undatedA->id(), undatedB->id()}));
}

TEST_F(LibraryRecycleBinTest, movingAMixedListChangesOnlyTheLiveNotesAndSavesThem) {
    const auto live = makeNote();
    const auto deleted = makeDeletedNote(MessageSourceType::recorded, 500.0);
    const auto untouched = makeNote();
    publish({live, deleted, untouched});
    // Set after publishing, so a deletion time equal to this value can only come from the clock at
    // the time of the move.
    fixture.clock.setNowSeconds(1'800'000'000.0);

    // Includes a note already in the bin and the same live note twice. The first must keep its
    // time of 500, and the repetition must not get in the way.
    EXPECT_TRUE(bin.moveToRecycleBin({deleted, live, live}));

    EXPECT_TRUE(live->isDeleted());
    EXPECT_EQ(live->deletedAt(), 1'800'000'000.0);
    EXPECT_EQ(deleted->deletedAt(), 500.0);
    EXPECT_FALSE(untouched->isDeleted());
    const auto rows = rowsOnDisk();
    EXPECT_TRUE(rows[live->id()].value(u"isDeleted"_s).toBool());
    EXPECT_FALSE(rows[untouched->id()].value(u"isDeleted"_s).toBool());
    // The snapshot of active notes loses the moved note as well, and the one deleted earlier is
    // not in it either.
    EXPECT_EQ(state->activeMessageIDsSnapshot, QList<QUuid>{untouched->id()});
}

TEST_F(LibraryRecycleBinTest, movingNothingLiveChangesAndSavesNothing) {
    const auto deleted = makeDeletedNote(MessageSourceType::recorded, 500.0);
    const auto notInTheList = makeNote();
    publish({deleted});
    const int writes = indexWrites();
    LogCapture log;

    EXPECT_FALSE(bin.moveToRecycleBin({}));
    EXPECT_FALSE(bin.moveToRecycleBin({deleted}));
    // The note is live but not in the state's list, and that alone is enough for a refusal; it
    // must not be marked deleted.
    EXPECT_FALSE(bin.moveToRecycleBin({notInTheList}));

    EXPECT_FALSE(notInTheList->isDeleted());
    EXPECT_EQ(indexWrites(), writes);
    EXPECT_TRUE(log.lines().isEmpty());
}

// An unfinished import that owns media stays recoverable, and one without media is cancelled for
// good; both give the user as the reason. So staged with media becomes recoverableInterrupted, and
// staged without it becomes cancelled. A completed import keeps its stage and gets no reason.
TEST_F(LibraryRecycleBinTest, movingCancelsAnUnfinishedImportByWhetherItOwnsStagedMedia) {
    struct Case {
        AudioImportStage stage;
        bool ownsMedia;
        AudioImportStage expected;
        std::optional<AudioImportFailureReason> reason;
    };
    const Case cases[] = {
        {AudioImportStage::staged, true, AudioImportStage::recoverableInterrupted, AudioImportFailureReason::userCancelled},
        {AudioImportStage::staged, false, AudioImportStage::cancelled, AudioImportFailureReason::userCancelled},
        {AudioImportStage::downloading, false, AudioImportStage::cancelled, AudioImportFailureReason::userCancelled},
        {AudioImportStage::transcribing, true, AudioImportStage::recoverableInterrupted,
         AudioImportFailureReason::userCancelled},
        {AudioImportStage::completed, true, AudioImportStage::completed, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(audioImportStageRawText(c.stage).toStdString() + (c.ownsMedia ? " owning media" : ""));
        const auto note = makeNote(MessageSourceType::imported);
        note->setAudioImportTransaction(importReceipt(c.stage, c.ownsMedia));
        publish({note});

        ASSERT_TRUE(bin.moveToRecycleBin({note}));

        EXPECT_EQ(note->audioImportTransaction()->stage, c.expected);
        EXPECT_EQ(note->audioImportTransaction()->failureReason, c.reason);
        // The row on disk must hold the changed receipt, so the receipt has to change before the
        // index is written and not after.
        EXPECT_EQ(rowsOnDisk()[note->id()].value(u"audioImportTransaction"_s).toObject(),
                  note->audioImportTransaction()->toJson());
    }
}

TEST_F(LibraryRecycleBinTest, aFailedSavePutsTheNotesAndReceiptsBackAndStopsNothing) {
    for (const Move way : kBothMoves) {
        SCOPED_TRACE(nameOf(way));
        // The recorder is shared by both rounds; calls left from the first would spoil the second.
        work.calls.clear();
        const auto importing = makeNote(MessageSourceType::imported);
        const AudioImportTransactionReceipt receipt = importReceipt(AudioImportStage::staged, true);
        importing->setAudioImportTransaction(receipt);
        const auto playing = makeNote();
        publish({importing, playing});
        const QByteArray before = indexBytes();
        // Playback, transcription and an import are all under way, so an empty list of calls below
        // means that they were left running and not that there was nothing to stop.
        state->setCurrentlyPlayingMessageID(playing->id());
        state->setCurrentTranscribingMessage(importing);
        state->mediaImport().activeAudioImportIDs.insert(importing->id());
        // Armed after publishing, because the failure hits the next save of the index, and that
        // must be the one made by the move.
        failNextIndexSave();
        LogCapture log;

        EXPECT_FALSE(move(way, {importing, playing}));

        for (const auto& note : {importing, playing}) {
            EXPECT_FALSE(note->isDeleted());
            EXPECT_EQ(note->deletedAt(), std::nullopt);
        }
        // The move turns a staged receipt with media into an interrupted one, so equality with the
        // original shows that it was put back.
        EXPECT_EQ(importing->audioImportTransaction(), receipt);
        EXPECT_EQ(indexBytes(), before);
        EXPECT_TRUE(log.contains(u"Refusing recycle-bin mutation because messages.json could not be saved"_s));
        EXPECT_FALSE(log.contains(u"Cancelling transcription because its message owner moved to the Recycle Bin"_s));
        // Stopping work cannot be undone, so it has to wait for the save. Stopped any earlier, the
        // notes would come back with their playback and transcription gone.
        EXPECT_TRUE(work.calls.isEmpty()) << work.calls.join(u", "_s).toStdString();
        EXPECT_TRUE(state->mediaImport().cancelledAudioImportIDs.isEmpty());
        // Both notes must be in the snapshot again, in their old order.
        EXPECT_EQ(state->activeMessageIDsSnapshot, (QList<QUuid>{importing->id(), playing->id()}));
    }
}

TEST_F(LibraryRecycleBinTest, aSavedMoveStopsTheWorkOnTheMovedNotesOnly) {
    for (const Move way : kBothMoves) {
        SCOPED_TRACE(nameOf(way));
        work.calls.clear();
        // Cleared for the same reason as the calls: the set outlives a round.
        state->mediaImport().cancelledAudioImportIDs.clear();
        const auto moved = makeNote();
        const auto other = makeNote();
        publish({moved, other});
        state->setCurrentlyPlayingMessageID(moved->id());
        state->setCurrentTranscribingMessage(moved);
        state->setPendingTranslationMessageId(moved->id());
        // Both notes have an active import, but only the moved one may end up among the cancelled.
        state->mediaImport().activeAudioImportIDs = {moved->id(), other->id()};
        LogCapture log;

        ASSERT_TRUE(move(way, {moved}));

        // Compared as an ordered list, so the sequence is fixed too: playback, the note's import,
        // translation, transcription.
        EXPECT_EQ(work.calls, (QStringList{u"stopPlayback"_s, u"cancelVideoImportWork "_s + moved->id().toString(QUuid::WithoutBraces),
                                           u"endTranslationAttempt none"_s, u"cancelCurrentTranscription"_s}));
        EXPECT_EQ(state->mediaImport().cancelledAudioImportIDs, QSet<QUuid>{moved->id()});
        EXPECT_TRUE(log.contains(u"Cancelling transcription because its message owner moved to the Recycle Bin"_s));
        EXPECT_TRUE(rowsOnDisk()[moved->id()].value(u"isDeleted"_s).toBool());
    }
}

// An awaited move marks the notes at once and stops their work only once
// the index holds the move; a note restored meanwhile keeps its work.
TEST_F(LibraryRecycleBinTest, anAwaitedMoveStopsTheWorkOnlyOnNotesStillMovedWhenItsSaveAnswers) {
    const auto restored = makeNote();
    const auto moved = makeNote();
    publish({restored, moved});
    state->setCurrentlyPlayingMessageID(restored->id());
    state->mediaImport().activeAudioImportIDs = {restored->id(), moved->id()};

    // A fast write would answer before the test looked.
    fixture.fileOps.holdOtherThreads();
    // The task runs up to the held save, so the notes are already marked while the answer is still
    // open.
    RunningTask<bool> moving(bin.moveToRecycleBinAwaited({restored, moved}));
    EXPECT_FALSE(moving.done());
    EXPECT_TRUE(restored->isDeleted());
    EXPECT_TRUE(moved->isDeleted());
    EXPECT_TRUE(work.calls.isEmpty()) << work.calls.join(u", "_s).toStdString();
    fixture.fileOps.releaseOtherThreads();
    // The restore makes the note live at once, so when the move's answer comes in through the
    // event loop, the move finds this note no longer deleted.
    ASSERT_TRUE(runTask(bin.restoreFromRecycleBin(restored->id())));

    ASSERT_TRUE(spinUntil([&] { return moving.done(); }));
    EXPECT_TRUE(moving.result());
    EXPECT_FALSE(restored->isDeleted());
    EXPECT_TRUE(moved->isDeleted());
    // There is no stopPlayback, although the restored note was playing; only the note still in the
    // bin has its work stopped.
    EXPECT_EQ(work.calls, QStringList{u"cancelVideoImportWork "_s + moved->id().toString(QUuid::WithoutBraces)});
    EXPECT_EQ(state->mediaImport().cancelledAudioImportIDs, QSet<QUuid>{moved->id()});
    // The restore's save came later, so the index must agree with memory: one note live, the other
    // deleted.
    const auto rows = rowsOnDisk();
    EXPECT_FALSE(rows[restored->id()].value(u"isDeleted"_s).toBool());
    EXPECT_TRUE(rows[moved->id()].value(u"isDeleted"_s).toBool());
}

TEST_F(LibraryRecycleBinTest, aSavedMoveLeavesTheWorkOnOtherNotesAlone) {
    const auto moved = makeNote();
    const auto other = makeNote();
    publish({moved, other});
    state->setCurrentlyPlayingMessageID(other->id());
    state->setCurrentTranscribingMessage(other);
    state->setPendingTranslationMessageId(other->id());

    ASSERT_TRUE(bin.moveToRecycleBin({moved}));

    // The import call is made for a moved note even though no import was registered for it. The
    // calls for playback, translation and transcription are absent because those belong to the
    // other note.
    EXPECT_EQ(work.calls, QStringList{u"cancelVideoImportWork "_s + moved->id().toString(QUuid::WithoutBraces)});
}

// The repair depends on the note's source, on whether it has a video, on its import receipt and on
// whether its text is a placeholder. Notes that match none of the repairs come back with their
// text as it was.
TEST_F(LibraryRecycleBinTest, restoringRepairsANoteDeletedWhileItShowedAPlaceholder) {
    // The texts come from the same constants the library uses, because a placeholder is recognised
    // by its wording.
    const QString processing = StatusTexts::english().processingAudio;
    const QString noTranscript = StatusTexts::kNoTranscriptAvailable.text();
    const QString incomplete = kAudioImportIncompleteText.text();
    struct Case {
        const char* name;
        MessageSourceType source;
        QString text;
        // When set, the note counts as having a committed transcript to go back to, even if its
        // text shows a placeholder.
        std::optional<QString> editedText;
        bool video;
        std::optional<VideoImportRecoveryState> videoState;
        std::optional<AudioImportTransactionReceipt> receipt;
        QString expectedText;
        MessageTranscriptionStatus expectedStatus;
        QStringList expectedCalls;
    };
    // Some rows differ in a single point. An interrupted import with media has even real words
    // replaced by the incomplete text, while one without media keeps them. A video that can be
    // retried keeps its placeholder, while one still active is marked incomplete. A recorded note
    // with a committed edit gets "committed words" back, while one with nothing but the
    // placeholder keeps it.
    const Case cases[] = {
        {"imported placeholder", MessageSourceType::imported, processing, std::nullopt, false, std::nullopt,
         std::nullopt, noTranscript, MessageTranscriptionStatus::failed, {}},
        {"interrupted import owning media", MessageSourceType::imported, u"some words"_s, std::nullopt, false,
         std::nullopt, importReceipt(AudioImportStage::recoverableInterrupted, true), incomplete,
         MessageTranscriptionStatus::normal, {}},
        {"interrupted import without media, no placeholder", MessageSourceType::imported, u"some words"_s,
         u"edited"_s, false, std::nullopt, importReceipt(AudioImportStage::recoverableInterrupted, false),
         u"some words"_s, MessageTranscriptionStatus::normal, {}},
        {"video note retry available", MessageSourceType::imported, processing, std::nullopt, true,
         VideoImportRecoveryState::retryAvailable, std::nullopt, processing, MessageTranscriptionStatus::normal, {}},
        {"video import active", MessageSourceType::imported, processing, std::nullopt, true,
         VideoImportRecoveryState::active, std::nullopt, u"Video import incomplete"_s,
         MessageTranscriptionStatus::failed, {u"markVideoImportIncomplete save=false"_s}},
        {"video placeholder without state", MessageSourceType::imported, processing, std::nullopt, true, std::nullopt,
         std::nullopt, u"Video import incomplete"_s, MessageTranscriptionStatus::failed,
         {u"markVideoImportIncomplete save=false"_s}},
        {"deleted mid-retry", MessageSourceType::recorded, StatusTexts::english().transcribing, u"committed words"_s,
         false, std::nullopt, std::nullopt, u"committed words"_s, MessageTranscriptionStatus::normal, {}},
        {"recorded placeholder", MessageSourceType::recorded, processing, std::nullopt, false, std::nullopt,
         std::nullopt, processing, MessageTranscriptionStatus::normal, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        work.calls.clear();
        const auto note = makeDeletedNote(c.source, 100.0);
        note->setText(c.text);
        // Raw and edited text differ only in rows with an edit. In the others the raw text is the
        // placeholder itself or the same words, so it offers nothing better to show.
        note->setRawText(c.editedText ? u"raw words"_s : c.text);
        note->setEditedText(c.editedText);
        // Set for every row, to see which repairs remove a translation that no longer fits the
        // text.
        note->setTranslatedText(u"translated"_s);
        if (c.video)
            note->setOriginalVideoURLString(u"file:///videos/clip.mov"_s);
        note->setVideoImportRecoveryState(c.videoState);
        note->setAudioImportTransaction(c.receipt);
        publish({note});
        LogCapture log;

        ASSERT_TRUE(runTask(bin.restoreFromRecycleBin(note->id())));

        EXPECT_FALSE(note->isDeleted());
        EXPECT_EQ(note->deletedAt(), std::nullopt);
        EXPECT_EQ(note->text(), c.expectedText);
        EXPECT_EQ(note->transcriptionStatus(), c.expectedStatus);
        // The recorded save=false means that the marking leaves the writing to the restore, whose
        // own save is checked at the end.
        EXPECT_EQ(work.calls, c.expectedCalls);
        // Derived from the expected text: the two import repairs replace text and raw text alike
        // and drop the translation, and the other rows keep it.
        const bool importRepaired = c.expectedText == noTranscript || c.expectedText == incomplete;
        EXPECT_EQ(note->translatedText().has_value(), !importRepaired);
        if (importRepaired) {
            EXPECT_EQ(note->rawText(), c.expectedText);
        }
        // Only one row may log this line, and the identifier in it is in capitals without braces.
        EXPECT_EQ(log.contains(u"[Restore] re-projected the committed transcript of "_s +
                               note->id().toString(QUuid::WithoutBraces).toUpper() + u" (deleted mid-retry)"_s),
                  std::string_view(c.name) == "deleted mid-retry");
        EXPECT_FALSE(rowsOnDisk()[note->id()].value(u"isDeleted"_s).toBool());
    }
}

// The imported branch changes the status; a failed save must leave memory
// as the index holds it, the status and its authority included.
TEST_F(LibraryRecycleBinTest, aFailedRestorePutsBackEveryChangedFieldAndKeepsTheNoteInTheBin) {
    const auto note = makeDeletedNote(MessageSourceType::imported, 100.0);
    // An imported note showing a placeholder takes the repair that changes text, raw text, status
    // and translation, so the rollback has something to undo in each of them.
    note->setText(StatusTexts::english().processingAudio);
    note->setRawText(StatusTexts::english().processingAudio);
    note->setTranslatedText(u"translated"_s);
    // This field and the two below hold values other than their defaults, so a rollback that
    // cleared one of them would change the row.
    note->setTimestampedText(u"[00:00] words"_s);
    note->setHasSubtitleEditorEdits(true);
    note->setTranscriptionFailureDetail(u"kept detail"_s);
    publish({note});
    // The later check that the status is not authoritative proves something only if it was not so
    // beforehand.
    ASSERT_FALSE(note->transcriptionStatusIsAuthoritative());
    // Comparing the whole row also catches changed fields that the test does not name.
    const QJsonObject rowBefore = messageRowJson(*note);
    const QByteArray before = indexBytes();
    failNextIndexSave();
    LogCapture log;

    EXPECT_FALSE(runTask(bin.restoreFromRecycleBin(note->id())));

    EXPECT_TRUE(note->isDeleted());
    EXPECT_EQ(note->deletedAt(), 100.0);
    EXPECT_EQ(note->transcriptionStatus(), MessageTranscriptionStatus::normal);
    EXPECT_FALSE(note->transcriptionStatusIsAuthoritative());
    EXPECT_EQ(note->transcriptionFailureDetail(), u"kept detail"_s);
    EXPECT_EQ(note->text(), StatusTexts::english().processingAudio);
    EXPECT_EQ(messageRowJson(*note), rowBefore);
    EXPECT_EQ(indexBytes(), before);
    EXPECT_TRUE(log.contains(u"Restore rolled back because messages.json could not be saved"_s));
    // The note was live while the save ran, so the snapshot must lose it again.
    EXPECT_EQ(state->activeMessageIDsSnapshot, QList<QUuid>{});
}

// The restore re-projects a note deleted mid-retry, which drops the speaker
// corrections its new lines shadow; a failed save brings them back.
TEST_F(LibraryRecycleBinTest, aFailedRestorePutsBackTheCorrectionsTheReProjectionDropped) {
    const auto note = makeDeletedNote(MessageSourceType::recorded, 100.0);
    note->setText(StatusTexts::english().processingAudio);
    // The raw transcript says "Hello there." and the shown lines say "Old words.", so projecting
    // the raw one again really changes the note.
    note->setRawText(u"Hello there."_s);
    note->setRawTimestampedText(u"[00:00:00.000 --> 00:00:02.000] Hello there.\n"_s);
    note->setTimestampedText(u"[00:00:00.000 --> 00:00:02.000] Old words.\n"_s);
    note->setSpeakerLabelOverrides(QList<SpeakerLabelOverride>{{u"aligned2:line-0"_s, u"B"_s}});
    // Makes the alignment report the key of the correction above as shadowed, which is what leads
    // to its being dropped.
    harness.speakerAlignment.shadowedKeys = {u"aligned2:line-0"_s};
    publish({note});
    const QJsonObject rowBefore = messageRowJson(*note);
    failNextIndexSave();

    EXPECT_FALSE(runTask(bin.restoreFromRecycleBin(note->id())));

    // Without this check the equal rows below could also mean that the correction was never
    // dropped.
    EXPECT_EQ(harness.speakerAlignment.dropAskedFor.size(), 1) << "the re-projection dropped the correction";
    EXPECT_EQ(messageRowJson(*note), rowBefore);
}

// A restore makes the note live at once and awaits its save; a failed save
// takes the restore back only while the note is as it left it, so a note
// deleted again meanwhile keeps that newer deletion.
TEST_F(LibraryRecycleBinTest, aFailedRestoreLeavesANoteDeletedAgainWhileItsSaveWasAwaited) {
    const auto note = makeDeletedNote(MessageSourceType::recorded, 100.0);
    publish({note});
    // Hits the next save only, which is the restore's; the deletion that follows can still save.
    failNextIndexSave();
    // Differs from the first deletion time of 100, so the two deletions can be told apart
    // afterwards.
    fixture.clock.setNowSeconds(2000.0);
    // A write that failed at once would answer before the test looked.
    fixture.fileOps.holdOtherThreads();

    RunningTask<bool> restoring(bin.restoreFromRecycleBin(note->id()));
    EXPECT_FALSE(restoring.done()) << "the answer waits for the index";
    EXPECT_FALSE(note->isDeleted());
    // Accepted because the restore has already made the note live, though its save has not been
    // answered.
    RunningTask<bool> deleting(bin.moveToRecycleBinAwaited({note}));
    fixture.fileOps.releaseOtherThreads();

    ASSERT_TRUE(spinUntil([&] { return restoring.done() && deleting.done(); }));
    EXPECT_FALSE(restoring.result());
    EXPECT_TRUE(deleting.result());
    EXPECT_TRUE(note->isDeleted());
    // A rollback that did not look at the note's present state would have written 100 back over
    // this value.
    EXPECT_EQ(note->deletedAt(), 2000.0) << "the later deletion's time, not the one the restore took back";
    EXPECT_TRUE(rowsOnDisk()[note->id()].value(u"isDeleted"_s).toBool());
}

TEST_F(LibraryRecycleBinTest, aFailedRestoreOfANoteWithoutDeletionTimeDatesItNow) {
    // With no earlier time to put back, the rollback has to choose one, and the clock's present
    // time is expected instead of none.
    const auto note = makeDeletedNote(MessageSourceType::recorded, std::nullopt);
    publish({note});
    fixture.clock.setNowSeconds(1'800'000'123.0);
    failNextIndexSave();

    EXPECT_FALSE(runTask(bin.restoreFromRecycleBin(note->id())));

    EXPECT_TRUE(note->isDeleted());
    EXPECT_EQ(note->deletedAt(), 1'800'000'123.0);
}

TEST_F(LibraryRecycleBinTest, restoreRefusesUnknownAndLiveNotesAndCommittedMeetingDeletions) {
    const auto live = makeNote();
    const auto meeting = makeDeletedNote(MessageSourceType::meeting, 100.0);
    meeting->setMeetingSessionID(QUuid::createUuid());
    publish({live, meeting});
    // Valid or damaged: the store reports a marker either way.
    meetings.discardMarkers.insert(*meeting->meetingSessionID());
    // Taken after publishing, so any later difference would come from a refused restore.
    const int writes = indexWrites();
    LogCapture log;

    EXPECT_FALSE(runTask(bin.restoreFromRecycleBin(QUuid::createUuid())));
    EXPECT_FALSE(runTask(bin.restoreFromRecycleBin(live->id())));
    EXPECT_FALSE(runTask(bin.restoreFromRecycleBin(meeting->id())));

    EXPECT_TRUE(meeting->isDeleted());
    EXPECT_EQ(meeting->deletedAt(), 100.0);
    EXPECT_EQ(indexWrites(), writes);
    // The list must match exactly: only the refusal for the committed deletion is logged, and the
    // unknown and the live note are turned away silently.
    EXPECT_EQ(log.lines(), QStringList{u"Restore refused because permanent Meeting deletion is already committed"_s});
}

TEST_F(LibraryRecycleBinTest, aCommittedDeletionIsAMeetingDiscardMarkerOrAMediaDeletionMarker) {
    const auto withMarker = makeDeletedNote(MessageSourceType::recorded, 100.0);
    const auto meeting = makeDeletedNote(MessageSourceType::meeting, 100.0);
    meeting->setMeetingSessionID(QUuid::createUuid());
    const auto plain = makeDeletedNote(MessageSourceType::recorded, 100.0);
    publish({withMarker, meeting, plain});
    // The marker needs a description of a file the store owns, so the test writes a real one and
    // asks the store for it.
    const QString audio = writeAudio(MessageSourceType::recorded, u"kept.wav"_s);
    const std::optional<OwnedMediaFile> owned = storage->ownedMediaFile(audio, MessageSourceType::recorded);
    // Stops the test here if the store does not own the file, because the next line dereferences
    // the value.
    ASSERT_TRUE(owned);
    // Recorded under the note's identifier, unlike the meeting's marker, so each note below is
    // recognised by a different route.
    ASSERT_TRUE(storage->recordPendingMediaDeletion(withMarker->id(), MessageSourceType::recorded, {*owned}));
    meetings.discardMarkers.insert(*meeting->meetingSessionID());

    EXPECT_TRUE(bin.hasCommittedPermanentDeletion(*withMarker));
    EXPECT_TRUE(bin.hasCommittedPermanentDeletion(*meeting));
    // Being in the bin is not enough: a deleted note without either marker can still be restored.
    EXPECT_FALSE(bin.hasCommittedPermanentDeletion(*plain));
}
