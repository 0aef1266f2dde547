/*
 * Checks the records kept around audio and video imports: which ones run, which are cancelled, and
 * what their progress or end writes on the note. A Scene joins a fake-backed harness, a state and
 * its import part; a test lists notes in it, calls an import method and reads back the note, the
 * id sets and the number of saves. Audio imports are tied to a generation number and a receipt on
 * the note, video imports to id sets and a recovery state. Saves answer at once by default, and
 * tests of the awaited path hold the answer and give it later. The last sections cover preserved
 * extractions, small shared helpers and the move to the Recycle Bin.
 */
#include "state/import/MediaImportState.h"

#include "StateHarness.h"
#include "import/AudioExtraction.h"
#include "import/VideoError.h"
#include "core/LinuxFileOps.h"
#include "core/PosixError.h"
#include "fakes/platform/FakeDialogService.h"
#include "library/receipts/AudioImportTransactionReceipt.h"
#include "library/record/Message.h"
#include "library/record/MessageAudioReferences.h"
#include "state/import/MediaImportSharedOperations.h"
#include "library/media/AudioFileProbe.h"
#include "support/LogCapture.h"
#include "support/RunTask.h"
#include "support/TempDir.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <gtest/gtest.h>

#include <cerrno>

using namespace Qt::Literals::StringLiterals;

namespace importbookkeeping {

// text and rawText start equal, so a test can tell whether a call replaced both or left both. The
// id is new on each call, which lets several notes stand side by side in one scene.
std::shared_ptr<Message> makeNote(const QString& text = u"words"_s) {
    auto note = std::make_shared<Message>(QUuid::createUuid(), u"2024-05-01 10:00"_s, 1'700'000'000.0,
                                          MessageSourceType::imported, u"clip.mp4"_s);
    note->setText(text);
    note->setRawText(text);
    return note;
}

// The recovery state starts as active, the state of an import still under way.
// commitNoSpeechResult acts only on such a note, and tests of calls that must do nothing look for
// this value afterwards.
std::shared_ptr<Message> makeVideoNote(const QString& text = u"words"_s) {
    auto note = makeNote(text);
    note->setOriginalVideoURLString(u"file:///videos/clip.mp4"_s);
    note->setVideoImportRecoveryState(VideoImportRecoveryState::active);
    return note;
}

// The receipt starts in the staging stage, and only its generation is set afterwards. Each call
// makes a new receipt with a start time of 100.0, far from the clock values used later, so a
// changed time shows.
AudioImportTransactionReceipt receiptOf(quint64 generation) {
    AudioImportTransactionReceipt receipt = AudioImportTransactionReceipt::begin(QUuid::createUuid(), false, 100.0);
    receipt.generation = generation;
    return receipt;
}

// Frames of any file that is asked about: one second at 16 kHz.
class OneSecondProbe final : public AudioFileProbe {
public:
    std::optional<AudioFileLength> length(const QString&) const override { return AudioFileLength{16000, 16000.0}; }
};

// The surroundings of one test or of one table row. Member order matters: the harness comes first
// because makeState uses it, the state next, and imports is a reference into that state.
// Destruction runs the other way round, so the state goes before the harness it was made from.
struct Scene {
    // The import's saves are awaited; these answer at once unless a test holds them.
    Scene() { harness.messageIndex.backgroundSaveResult = true; }

    StateHarness harness;
    std::unique_ptr<VirevidState> state = harness.makeState();
    MediaImportState& imports = state->mediaImport();

    // The import methods mostly take a note's id and have to find the note through the state, so a
    // note must be listed before they are called. The caches are refreshed after the list is set,
    // because they are derived from it.
    void list(QList<std::shared_ptr<Message>> notes) {
        state->setMessages(std::move(notes));
        state->refreshMessageIndexCaches();
    }
    // The hold is looked up by its source and by its owner, here the address of the state, so a
    // hold taken for something else does not count.
    bool holdOn() const { return harness.idleSleepHold.isActive(IdleSystemSleepHold::Source::imports, state.get()); }
    // Counts blocking and background saves together, so a result of 0 rules out both kinds.
    // Refused saves count too, since it is the requests that are recorded. The cast is there
    // because the two containers have different size types.
    size_t saves() const {
        return harness.messageIndex.blockingSaves.size() + static_cast<size_t>(harness.messageIndex.backgroundSaves.size());
    }
};

} // namespace importbookkeeping

using namespace importbookkeeping;

// --- Audio import bookkeeping ------------------------------------------------

TEST(VirevidStateImportBookkeeping, anAudioImportBegunTwiceKeepsItsFirstGeneration) {
    Scene scene;
    const QUuid id = QUuid::createUuid();
    EXPECT_TRUE(scene.imports.beginAudioImport(id, 3));
    // The second begin is refused, not merged: it answers false, and the stored generation stays 3
    // although 4 was asked for.
    EXPECT_FALSE(scene.imports.beginAudioImport(id, 4));
    EXPECT_EQ(scene.imports.activeAudioImportGenerations.value(id), 3u);
    EXPECT_TRUE(scene.holdOn());
}

// A mark left from an earlier run under the same id would make the new import count as cancelled
// from its first moment, so begin has to remove it.
TEST(VirevidStateImportBookkeeping, beginningClearsAnOldCancelledMark) {
    Scene scene;
    const QUuid id = QUuid::createUuid();
    scene.imports.cancelledAudioImportIDs.insert(id);
    ASSERT_TRUE(scene.imports.beginAudioImport(id, 1));
    EXPECT_FALSE(scene.imports.cancelledAudioImportIDs.contains(id));
}

// Each way an import can be stale, against one that is current.
TEST(VirevidStateImportBookkeeping, anImportIsCurrentOnlyWhileEveryConditionHolds) {
    struct Case {
        const char* name;
        // Receives the scene, the note and its id after a valid import of generation 7 has been
        // set up, and breaks one condition. The first row changes nothing and proves that the
        // setup itself counts as current.
        std::function<void(Scene&, Message&, const QUuid&)> change;
        bool current;
    };
    const Case cases[] = {
        {"running with its receipt", [](Scene&, Message&, const QUuid&) {}, true},
        {"ended", [](Scene& s, Message&, const QUuid& id) { s.imports.endAudioImport(id); }, false},
        {"begun again under a newer generation",
         [](Scene& s, Message&, const QUuid& id) {
             // The end has to come first, because a begin on a running id is refused. Afterwards
             // the import runs under generation 8 while the question is still about 7, so the
             // answer is false even though the note's receipt still says 7.
             s.imports.endAudioImport(id);
             s.imports.beginAudioImport(id, 8);
         },
         false},
        {"cancelled", [](Scene& s, Message&, const QUuid& id) { s.imports.cancelledAudioImportIDs.insert(id); }, false},
        {"note in the Recycle Bin", [](Scene&, Message& note, const QUuid&) { note.setIsDeleted(true); }, false},
        {"note without a receipt",
         [](Scene&, Message& note, const QUuid&) { note.setAudioImportTransaction(std::nullopt); }, false},
        {"note with another generation's receipt",
         [](Scene&, Message& note, const QUuid&) { note.setAudioImportTransaction(receiptOf(9)); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new scene for each row, so that an end or a cancelled mark from one row cannot decide
        // the next.
        Scene scene;
        auto note = makeNote();
        note->setAudioImportTransaction(receiptOf(7));
        scene.list({note});
        // Three numbers have to agree for the import to be current: the generation begun here, the
        // one in the note's receipt and the one asked about below. All are 7 until the row's
        // change is applied.
        ASSERT_TRUE(scene.imports.beginAudioImport(note->id(), 7));
        c.change(scene, *note, note->id());
        EXPECT_EQ(scene.imports.isAudioImportCurrent(note->id(), 7), c.current);
    }
}

// Work that finishes late still carries the generation it started with. Here that is 2, while the
// import has ended and the note's receipt has gone on to 3, so the late failure must not overwrite
// the newer record.
TEST(VirevidStateImportBookkeeping, aLateAdvanceAfterTheEndChangesNothing) {
    Scene scene;
    auto note = makeNote();
    note->setAudioImportTransaction(receiptOf(2));
    scene.list({note});
    ASSERT_TRUE(scene.imports.beginAudioImport(note->id(), 2));
    scene.imports.endAudioImport(note->id());
    EXPECT_FALSE(scene.imports.isAudioImportCurrent(note->id(), 2));
    EXPECT_FALSE(scene.imports.isAudioImportCurrent(note->id(), 3));

    // The receipt moved on to another generation since.
    note->setAudioImportTransaction(receiptOf(3));
    // Taken as a copy, so that the comparison below is against the earlier value and not against
    // the note's own receipt.
    const AudioImportTransactionReceipt before = *note->audioImportTransaction();
    // The call carries a failure, a description, a new text and a request to save. None of it may
    // get through: the receipt and the text stay as they are, and no save is requested.
    EXPECT_FALSE(runTask(scene.imports.advanceAudioImportTransaction(note->id(), 2, AudioImportStage::failed,
                                                             AudioImportFailureReason::backendFailure, u"boom"_s,
                                                             u"late"_s, std::nullopt, true)));
    EXPECT_EQ(*note->audioImportTransaction(), before);
    EXPECT_EQ(note->text(), u"words"_s);
    EXPECT_EQ(scene.saves(), 0u);
}

// No beginAudioImport is called here and the advance still succeeds: it goes by the generation in
// the note's receipt, not by the set of running imports. isAudioImportCurrent is stricter and
// needs both.
TEST(VirevidStateImportBookkeeping, anAdvanceWritesTheReceiptAndTheGivenText) {
    Scene scene;
    auto note = makeNote();
    note->setTimestampedText(u"[0:00] words"_s);
    note->setEditedText(u"edited"_s);
    note->setHasSubtitleEditorEdits(true);
    AudioImportTransactionReceipt receipt = receiptOf(5);
    // An old failure is put in the receipt so that the test can see it removed: the next stage is
    // given neither a reason nor a description, and both fields must then be empty instead of
    // keeping their old values.
    receipt.failureReason = AudioImportFailureReason::stagingFailed;
    receipt.errorDescription = u"old"_s;
    OwnedAudioImportReceipt owned;
    owned.filename = u"staged.m4a"_s;
    receipt.ownedMedia = owned;
    note->setAudioImportTransaction(receipt);
    scene.list({note});
    // A time unlike both the receipt's 100.0 and the note's 1'700'000'000.0, so the stage and
    // heartbeat times checked below can only come from this clock.
    scene.harness.clock.setNowSeconds(1'800'000'000.0);

    // After the id and generation come the new stage, failure reason, error description, note text
    // and owned media, and last whether to save. An empty reason or description clears the old
    // one, while an empty text or owned media keeps what is there.
    ASSERT_TRUE(runTask(scene.imports.advanceAudioImportTransaction(note->id(), 5, AudioImportStage::transcribing,
                                                            std::nullopt, std::nullopt, u"Transcribing..."_s,
                                                            std::nullopt, true)));
    const AudioImportTransactionReceipt& after = *note->audioImportTransaction();
    // One advance raises the revision by exactly one, and the transaction id stays. The revision
    // is what tells apart two states of the same import.
    EXPECT_EQ(after.revision, receipt.revision + 1);
    EXPECT_EQ(after.stage, AudioImportStage::transcribing);
    EXPECT_EQ(after.stageStartedAt, 1'800'000'000.0);
    EXPECT_EQ(after.lastHeartbeatAt, 1'800'000'000.0);
    EXPECT_EQ(after.failureReason, std::nullopt);
    EXPECT_EQ(after.errorDescription, std::nullopt);
    // Kept: no owned media was given.
    EXPECT_EQ(after.ownedMedia, receipt.ownedMedia);
    EXPECT_EQ(after.transactionID, receipt.transactionID);
    EXPECT_EQ(note->text(), u"Transcribing..."_s);
    EXPECT_EQ(note->rawText(), u"Transcribing..."_s);
    // A new text makes the timestamped and edited versions of the old one obsolete. Left in place,
    // they would show words that no longer belong to the note, so they go together with the flag
    // for subtitle edits.
    EXPECT_EQ(note->timestampedText(), std::nullopt);
    EXPECT_EQ(note->editedText(), std::nullopt);
    EXPECT_FALSE(note->hasSubtitleEditorEdits());
    EXPECT_EQ(scene.saves(), 1u);

    // Given owned media replaces the kept one; no text keeps the note's.
    OwnedAudioImportReceipt staged;
    // A second advance on the same note, with the optional arguments the other way round: owned
    // media is given and the text is left out. The revision is now two above the start, and the
    // placeholder text from the first advance is still there.
    staged.filename = u"restaged.m4a"_s;
    ASSERT_TRUE(runTask(scene.imports.advanceAudioImportTransaction(note->id(), 5, AudioImportStage::staged, std::nullopt,
                                                            std::nullopt, std::nullopt, staged, false)));
    EXPECT_EQ(note->audioImportTransaction()->ownedMedia, staged);
    EXPECT_EQ(note->audioImportTransaction()->revision, receipt.revision + 2);
    EXPECT_EQ(note->text(), u"Transcribing..."_s);
}

// What each new stage does with a status and detail already there.
TEST(VirevidStateImportBookkeeping, theStatusAndDetailFollowTheNewStage) {
    // Pairs the note's status and detail before the advance with those expected after it. The
    // text, owned media and save arguments are the same in each row, so the differences come from
    // the stage, the reason and the earlier status.
    struct Case {
        const char* name;
        MessageTranscriptionStatus statusBefore;
        std::optional<QString> detailBefore;
        AudioImportStage stage;
        std::optional<AudioImportFailureReason> reason;
        MessageTranscriptionStatus statusAfter;
        std::optional<QString> detailAfter;
    };
    // Only a note that is not yet failed takes a new line. From normal, failed with a backend
    // failure gives "detail: engine died", while a note already failed with "first" keeps "first".
    // Cancelled and no speech clear the detail. Completed leaves status and detail as they are, so
    // it does not hide an earlier outcome.
    const Case cases[] = {
        {"cancelled resets a failure", MessageTranscriptionStatus::failed, u"bad"_s, AudioImportStage::cancelled,
         AudioImportFailureReason::userCancelled, MessageTranscriptionStatus::normal, std::nullopt},
        {"completed leaves no speech alone", MessageTranscriptionStatus::noSpeech, std::nullopt,
         AudioImportStage::completed, std::nullopt, MessageTranscriptionStatus::noSpeech, std::nullopt},
        {"completed leaves a failure alone", MessageTranscriptionStatus::failed, u"bad"_s, AudioImportStage::completed,
         std::nullopt, MessageTranscriptionStatus::failed, u"bad"_s},
        {"no speech clears the detail", MessageTranscriptionStatus::failed, u"bad"_s, AudioImportStage::noSpeech,
         std::nullopt, MessageTranscriptionStatus::noSpeech, std::nullopt},
        {"staging on a normal note keeps its detail", MessageTranscriptionStatus::normal, u"kept"_s,
         AudioImportStage::staging, std::nullopt, MessageTranscriptionStatus::normal, u"kept"_s},
        {"failed takes the reason's line", MessageTranscriptionStatus::normal, std::nullopt, AudioImportStage::failed,
         AudioImportFailureReason::backendFailure, MessageTranscriptionStatus::failed, u"detail: engine died"_s},
        {"failed keeps an earlier failure's line", MessageTranscriptionStatus::failed, u"first"_s,
         AudioImportStage::failed, AudioImportFailureReason::backendFailure, MessageTranscriptionStatus::failed,
         u"first"_s},
        {"interrupted without a line gets none", MessageTranscriptionStatus::normal, std::nullopt,
         AudioImportStage::recoverableInterrupted, AudioImportFailureReason::processInterrupted,
         MessageTranscriptionStatus::failed, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        auto note = makeNote();
        note->setTranscriptionStatus(c.statusBefore);
        note->setTranscriptionFailureDetail(c.detailBefore);
        note->setAudioImportTransaction(receiptOf(1));
        scene.list({note});
        // The description "engine died" is passed in each row, also where the stage or the reason
        // must not show it. The last argument is false, so the note changes only in memory and the
        // save count stays 0.
        ASSERT_TRUE(runTask(scene.imports.advanceAudioImportTransaction(note->id(), 1, c.stage, c.reason, u"engine died"_s,
                                                                std::nullopt, std::nullopt, false)));
        EXPECT_EQ(note->transcriptionStatus(), c.statusAfter);
        EXPECT_EQ(note->transcriptionFailureDetail(), c.detailAfter);
        EXPECT_EQ(scene.saves(), 0u);
    }
}

// The note and the receipt answer different questions. The note keeps the line of the first
// failure, while the receipt takes the reason of the latest one. Without the first rule the detail
// would turn into "detail: later".
TEST(VirevidStateImportBookkeeping, failingTwiceKeepsTheFirstDetail) {
    Scene scene;
    auto note = makeNote();
    note->setAudioImportTransaction(receiptOf(1));
    scene.list({note});
    // No description is given. This reason has a line of its own, so there is still a detail to
    // keep, and the ASSERT below makes sure the comparison is not between two empty values.
    ASSERT_TRUE(runTask(scene.imports.advanceAudioImportTransaction(note->id(), 1, AudioImportStage::failed,
                                                            AudioImportFailureReason::cloudDownloadFailed,
                                                            std::nullopt, std::nullopt, std::nullopt, false)));
    const std::optional<QString> first = note->transcriptionFailureDetail();
    ASSERT_TRUE(first);
    ASSERT_TRUE(runTask(scene.imports.advanceAudioImportTransaction(note->id(), 1, AudioImportStage::failed,
                                                            AudioImportFailureReason::backendFailure, u"later"_s,
                                                            std::nullopt, std::nullopt, false)));
    EXPECT_EQ(note->transcriptionFailureDetail(), first);
    EXPECT_EQ(note->audioImportTransaction()->failureReason, AudioImportFailureReason::backendFailure);
}

// The advance changes the note before it asks for the save, so a refused save must put back each
// field it touched. The note is therefore filled with distinct values first, in the transcript
// fields as well as in the status and detail.
TEST(VirevidStateImportBookkeeping, aFailedSaveRollsTheNoteBack) {
    Scene scene;
    auto note = makeNote();
    note->setTimestampedText(u"[0:00] words"_s);
    note->setRawTimestampedText(u"[0:00] raw"_s);
    note->setEditedText(u"edited"_s);
    note->setHasSubtitleEditorEdits(true);
    note->setTranscriptionStatus(MessageTranscriptionStatus::failed);
    note->setTranscriptionFailureDetail(u"before"_s);
    note->setAudioImportTransaction(receiptOf(4));
    scene.list({note});
    const AudioImportTransactionReceipt receipt = *note->audioImportTransaction();
    // Switched only after the note is set up and listed, so that the refusal meets the save of the
    // advance itself.
    scene.harness.messageIndex.backgroundSaveResult = false;

    // An empty owned-media receipt is still a given one, so it replaces the note's value for a
    // moment. Comparing the whole receipt below proves that this, the stage and the revision were
    // all put back.
    EXPECT_FALSE(runTask(scene.imports.advanceAudioImportTransaction(note->id(), 4, AudioImportStage::noSpeech, std::nullopt,
                                                             std::nullopt, u"No speech detected"_s,
                                                             OwnedAudioImportReceipt{}, true)));
    // The save was requested once and refused. The rollback happens in memory and asks for no
    // second save.
    EXPECT_EQ(scene.saves(), 1u);
    EXPECT_EQ(note->audioImportTransaction(), receipt);
    EXPECT_EQ(note->text(), u"words"_s);
    EXPECT_EQ(note->rawText(), u"words"_s);
    EXPECT_EQ(note->timestampedText(), u"[0:00] words"_s);
    EXPECT_EQ(note->rawTimestampedText(), u"[0:00] raw"_s);
    EXPECT_EQ(note->editedText(), u"edited"_s);
    EXPECT_TRUE(note->hasSubtitleEditorEdits());
    EXPECT_EQ(note->transcriptionStatus(), MessageTranscriptionStatus::failed);
    EXPECT_EQ(note->transcriptionFailureDetail(), u"before"_s);
}

// The generation matches and no save is asked for, so the deletion alone explains the refusal. The
// receipt stays at staging, the stage it was created with.
TEST(VirevidStateImportBookkeeping, anAdvanceSkipsANoteInTheRecycleBin) {
    Scene scene;
    auto deleted = makeNote(u"deleted"_s);
    deleted->setIsDeleted(true);
    deleted->setAudioImportTransaction(receiptOf(1));
    scene.list({deleted});
    EXPECT_FALSE(runTask(scene.imports.advanceAudioImportTransaction(deleted->id(), 1, AudioImportStage::staged, std::nullopt,
                                                             std::nullopt, std::nullopt, std::nullopt, false)));
    EXPECT_EQ(deleted->audioImportTransaction()->stage, AudioImportStage::staging);
}

// Fixes which line, if any, the user sees for each failure reason. The reasons fall into groups:
// the description behind a prefix, the description as it is, a fixed line that ignores the
// description, and no line at all.
TEST(VirevidStateImportBookkeeping, theFailureDetailLineByReason) {
    Scene scene;
    EXPECT_EQ(scene.imports.importFailureDetailText(std::nullopt, std::nullopt), std::nullopt);
    // Without a reason the description is shown behind the prefix "detail: ". With neither of them
    // there is nothing to show, so the result is empty and not a bare prefix.
    EXPECT_EQ(scene.imports.importFailureDetailText(std::nullopt, u"x"_s), u"detail: x"_s);
    EXPECT_EQ(scene.imports.importFailureDetailText(AudioImportFailureReason::backendFailure, std::nullopt),
              std::nullopt);
    // This description is used as it stands, without the prefix. When it is absent, the general
    // line about the transcription model takes its place, so this reason has a line either way.
    EXPECT_EQ(scene.imports.importFailureDetailText(AudioImportFailureReason::modelUnavailable, u"Model busy"_s),
              u"Model busy"_s);
    EXPECT_EQ(scene.imports.importFailureDetailText(AudioImportFailureReason::modelUnavailable, std::nullopt),
              transcriptionModelLine());
    // The line is fetched once and used as the expected value for two other reasons, so the test
    // fixes that the three agree without repeating the wording. The ASSERT keeps three empty
    // results from passing as agreement.
    const std::optional<QString> missing =
        scene.imports.importFailureDetailText(AudioImportFailureReason::stagedMediaMissing, std::nullopt);
    ASSERT_TRUE(missing);
    EXPECT_EQ(scene.imports.importFailureDetailText(AudioImportFailureReason::sourceUnavailable, u"x"_s), missing);
    EXPECT_EQ(scene.imports.importFailureDetailText(AudioImportFailureReason::stagedMediaChanged, u"x"_s), missing);
    EXPECT_TRUE(scene.imports.importFailureDetailText(AudioImportFailureReason::cloudDownloadFailed, std::nullopt));
    // For these reasons even a given description is dropped. The "x" is passed on purpose: an
    // empty result without it could also mean that there was simply nothing to show.
    for (const AudioImportFailureReason silent :
         {AudioImportFailureReason::stagingFailed, AudioImportFailureReason::suspiciousDuration,
          AudioImportFailureReason::processInterrupted, AudioImportFailureReason::persistenceFailed,
          AudioImportFailureReason::userCancelled})
        EXPECT_EQ(scene.imports.importFailureDetailText(silent, u"x"_s), std::nullopt);
}

// --- Video import bookkeeping ------------------------------------------------

TEST(VirevidStateImportBookkeeping, cancelMarksOnlyARunningImport) {
    // Three ids in three situations: one is a running import, one is only having its audio
    // recovered, and one belongs to neither set. Each gets an extraction, so the test can see both
    // who is marked as cancelled and whose extraction is asked to stop.
    Scene scene;
    const QUuid running = QUuid::createUuid();
    const QUuid restoring = QUuid::createUuid();
    const QUuid unknown = QUuid::createUuid();
    scene.imports.beginVideoImport(running);
    scene.imports.activeVideoAudioRecoveryIDs.insert(restoring);
    // Each has an extraction under way; the unknown id's is not its own.
    const auto extraction = [] { return std::make_shared<VideoUtils::AudioExtractionOperation>([](auto) {}); };
    // A separate operation for each id. With a shared one, a request to stop one extraction would
    // show up on all three.
    for (const QUuid& id : {running, restoring, unknown})
        scene.imports.videoExtractionOperations.insert(id, extraction());

    // For the unknown id nothing happens at all, and its extraction goes on. For the recovering id
    // the extraction is asked to stop, but no cancelled mark is left, as that mark belongs to
    // running imports.
    scene.imports.cancelRunningVideoImport(unknown);
    scene.imports.cancelRunningVideoImport(restoring);
    EXPECT_TRUE(scene.imports.cancelledVideoImportIDs.isEmpty());
    EXPECT_FALSE(scene.state->activeVideoImportIDs().contains(unknown));
    EXPECT_FALSE(scene.imports.videoExtractionOperations.value(unknown)->isCancellationRequested());
    EXPECT_TRUE(scene.imports.videoExtractionOperations.value(restoring)->isCancellationRequested());
    EXPECT_FALSE(scene.imports.videoExtractionOperations.value(running)->isCancellationRequested());

    // The note card's hook is the same cancel.
    ASSERT_TRUE(scene.imports.cancelVideoImport);
    // The running import gets both effects: the mark and the request to its extraction. The two
    // earlier calls left no mark, so the set must hold exactly this one id.
    scene.imports.cancelVideoImport(running);
    EXPECT_EQ(scene.imports.cancelledVideoImportIDs, QSet<QUuid>{running});
    EXPECT_TRUE(scene.imports.videoExtractionOperations.value(running)->isCancellationRequested());
}

TEST(VirevidStateImportBookkeeping, beginAndEndOfAVideoImport) {
    Scene scene;
    const QUuid id = QUuid::createUuid();
    // A mark left from an earlier run is planted first, and begin must remove it, as it does for
    // audio imports.
    scene.imports.cancelledVideoImportIDs.insert(id);
    scene.imports.beginVideoImport(id);
    EXPECT_FALSE(scene.imports.cancelledVideoImportIDs.contains(id));
    EXPECT_TRUE(scene.state->activeVideoImportIDs().contains(id));
    scene.imports.cancelRunningVideoImport(id);
    // Only the key matters here, so a null pointer is enough as an entry. The cancel above comes
    // before it, while no operation is stored for the id.
    scene.imports.videoExtractionOperations.insert(id, nullptr);
    scene.imports.removeVideoExtractionOperation(id);
    EXPECT_FALSE(scene.imports.videoExtractionOperations.contains(id));
    // Dropping the extraction does not end the import: the id stays active until endVideoImport is
    // called.
    EXPECT_TRUE(scene.state->activeVideoImportIDs().contains(id));
    // Put back so that the end below has an entry to clear. By then the id is active, marked as
    // cancelled and has an operation, and a single call must remove all three and release the
    // sleep hold.
    scene.imports.videoExtractionOperations.insert(id, nullptr);

    scene.imports.endVideoImport(id);
    EXPECT_FALSE(scene.state->activeVideoImportIDs().contains(id));
    EXPECT_FALSE(scene.imports.cancelledVideoImportIDs.contains(id));
    EXPECT_FALSE(scene.imports.videoExtractionOperations.contains(id));
    EXPECT_FALSE(scene.holdOn());
}

// Audio and video imports share one hold. Each kind is ended while the other still runs, in both
// orders, so an end that looked only at its own kind would release the hold too early and fail
// here.
TEST(VirevidStateImportBookkeeping, theHoldStaysOnWhileEitherKindRuns) {
    Scene scene;
    const QUuid audio = QUuid::createUuid();
    const QUuid video = QUuid::createUuid();
    ASSERT_TRUE(scene.imports.beginAudioImport(audio, 1));
    scene.imports.beginVideoImport(video);
    scene.imports.endAudioImport(audio);
    EXPECT_TRUE(scene.holdOn());
    // The same id may begin again once it has ended, now as generation 2. With it running, the
    // video import can be the one to end first.
    ASSERT_TRUE(scene.imports.beginAudioImport(audio, 2));
    scene.imports.endVideoImport(video);
    EXPECT_TRUE(scene.holdOn());
    scene.imports.endAudioImport(audio);
    EXPECT_FALSE(scene.holdOn());
}

TEST(VirevidStateImportBookkeeping, cancellingAllStopsTheTranscriptionOfARunningVideoNote) {
    struct Case {
        const char* name;
        bool videoNote;
        bool running;
        // Whether the transcription under way is expected to be cancelled. This is separate from
        // the mark on the import, which follows the running field.
        bool cancelled;
    };
    // Both conditions are needed: the note being transcribed is a video note, and its import is
    // running. The second and third rows each take one away, and the transcription must then go
    // on.
    const Case cases[] = {
        {"running video note", true, true, true},
        {"video note of no running import", true, false, false},
        {"running import whose note is no video", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        auto note = c.videoNote ? makeVideoNote() : makeNote();
        scene.list({note});
        if (c.running)
            scene.imports.beginVideoImport(note->id());
        // An id that is only in the recovery set. Cancelling all imports must not leave a
        // cancelled mark on it, in line with the cancel of a single id.
        const QUuid restoring = QUuid::createUuid();
        scene.imports.activeVideoAudioRecoveryIDs.insert(restoring);
        // Sets up a transcription of this note that can be cancelled. Whether
        // canCancelTranscription is still true afterwards is how the test tells if the cancel
        // reached it.
        scene.state->setCurrentTranscribingMessage(note);
        scene.state->setTranscribing(true);
        scene.state->setCanCancelTranscription(true);

        scene.imports.cancelAllVideoImports();
        // The mark depends on the running import alone. In the third row the id is marked even
        // though the transcription goes on, because its note is no video.
        EXPECT_EQ(scene.imports.cancelledVideoImportIDs.contains(note->id()), c.running);
        EXPECT_FALSE(scene.imports.cancelledVideoImportIDs.contains(restoring));
        // A cancelled transcription can no longer be cancelled.
        EXPECT_EQ(!scene.state->canCancelTranscription(), c.cancelled);
        // Runs what the cancel may have posted to the event loop while this row's scene still
        // exists; the scene is destroyed at the end of the loop body.
        runPostedWork();
    }
}

// --- The end of a video import, on its note --------------------------------------

TEST(VirevidStateImportBookkeeping, theMarksWriteTheirStateAndClearTheTranscript) {
    struct Case {
        const char* name;
        // Runs one of the marking calls to its end. runTask waits for the save as well, so the
        // checks below see the finished result.
        std::function<void(MediaImportState&, Message&)> mark;
        VideoImportRecoveryState state;
        std::optional<QString> errorMessage;
        std::optional<QString> detail;
    };
    // The error "stalled" appears twice, plain as the import's message and as "detail: stalled" in
    // the failure detail. Without an error both stay empty. A missing source uses one description
    // for both, without the prefix.
    const Case cases[] = {
        {"incomplete with an error",
         [](MediaImportState& m, Message& n) { runTask(m.markVideoImportIncomplete(n, u"stalled"_s, true)); },
         VideoImportRecoveryState::retryAvailable, u"stalled"_s, u"detail: stalled"_s},
        {"incomplete without an error",
         [](MediaImportState& m, Message& n) { runTask(m.markVideoImportIncomplete(n, std::nullopt, true)); },
         VideoImportRecoveryState::retryAvailable, std::nullopt, std::nullopt},
        {"source unavailable", [](MediaImportState& m, Message& n) { runTask(m.markVideoImportSourceUnavailable(n)); },
         VideoImportRecoveryState::sourceUnavailable,
         VideoUtils::videoErrorDescription(VideoUtils::VideoError::Kind::fileNotFound),
         VideoUtils::videoErrorDescription(VideoUtils::VideoError::Kind::fileNotFound)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        auto note = makeVideoNote();
        // Given a timestamped text, a translation and the edit flag, so that the test can see them
        // removed. They belong to a transcript that the mark replaces.
        note->setTimestampedText(u"[0:00] words"_s);
        note->setTranslatedText(u"mots"_s);
        note->setHasSubtitleEditorEdits(true);
        scene.list({note});
        c.mark(scene.imports, *note);
        EXPECT_EQ(note->videoImportRecoveryState(), c.state);
        EXPECT_EQ(note->videoImportErrorMessage(), c.errorMessage);
        EXPECT_EQ(note->transcriptionFailureDetail(), c.detail);
        EXPECT_EQ(note->transcriptionStatus(), MessageTranscriptionStatus::failed);
        // The new wording is left open here. What counts is that the old words are gone and that
        // the raw text follows the shown one.
        EXPECT_NE(note->text(), u"words"_s);
        EXPECT_EQ(note->rawText(), note->text());
        EXPECT_EQ(note->timestampedText(), std::nullopt);
        EXPECT_EQ(note->translatedText(), std::nullopt);
        EXPECT_FALSE(note->hasSubtitleEditorEdits());
        EXPECT_EQ(scene.saves(), 1u);
    }
}

// The three calls that record a video import's end are made in a row on one deleted note. The
// state must still be active and the text still "words" after all of them, and no save may have
// been requested.
TEST(VirevidStateImportBookkeeping, aMarkLeavesANoteInTheRecycleBinAlone) {
    Scene scene;
    auto note = makeVideoNote();
    note->setIsDeleted(true);
    scene.list({note});
    runTask(scene.imports.markVideoImportIncomplete(*note, u"x"_s, true));
    runTask(scene.imports.markVideoImportSourceUnavailable(*note));
    runTask(scene.imports.recordVideoImportFailure(std::make_exception_ptr(std::runtime_error("x")), *note));
    EXPECT_EQ(note->videoImportRecoveryState(), VideoImportRecoveryState::active);
    EXPECT_EQ(note->text(), u"words"_s);
    EXPECT_EQ(scene.saves(), 0u);
}

// What went wrong decides what the user is offered: a missing source, a final failure, or another
// try. Errors come in as exception pointers, so each row makes one of the type that real code
// would throw.
TEST(VirevidStateImportBookkeeping, aFailureIsRecordedByItsKind) {
    using Kind = VideoUtils::VideoError::Kind;
    const auto video = [](Kind kind) { return std::make_exception_ptr(VideoUtils::VideoError(kind)); };
    // One text for two causes: an open that fails with ENOENT and the video error for a missing
    // file must look the same to the user.
    const QString gone = VideoUtils::videoErrorDescription(Kind::fileNotFound);
    struct Case {
        const char* name;
        std::exception_ptr error;
        VideoImportRecoveryState state;
        std::optional<QString> errorMessage;
    };
    // No audio track, an undecodable file and a damaged one are final, as reading the same file
    // again changes nothing. Everything else outside the missing-file pair offers a retry,
    // including EACCES and unknown exceptions. The message is the error's own user text or what(),
    // and an Error with an empty user text leaves no message at all.
    const Case cases[] = {
        {"no such file", std::make_exception_ptr(PosixError(ENOENT, u"open", u"/v.mp4"_s)),
         VideoImportRecoveryState::sourceUnavailable, gone},
        {"video file not found", video(Kind::fileNotFound), VideoImportRecoveryState::sourceUnavailable, gone},
        {"no audio track", video(Kind::noAudioTrack), VideoImportRecoveryState::failed,
         VideoUtils::videoErrorDescription(Kind::noAudioTrack)},
        {"undecodable", std::make_exception_ptr(VideoUtils::VideoError::decodingFailed(u"mp4"_s, -1094995529)),
         VideoImportRecoveryState::failed, VideoUtils::videoErrorDescription(Kind::decodingFailed, u"mp4"_s, -1094995529)},
        // A damaged file reads no better next time: no retry, another video.
        {"damaged", std::make_exception_ptr(VideoUtils::VideoError::damaged(u"mp4"_s)),
         VideoImportRecoveryState::failed, VideoUtils::videoErrorDescription(Kind::damaged, u"mp4"_s)},
        {"extraction failed", video(Kind::extractionFailed), VideoImportRecoveryState::retryAvailable,
         VideoUtils::videoErrorDescription(Kind::extractionFailed)},
        {"cancelled", video(Kind::cancelled), VideoImportRecoveryState::retryAvailable,
         VideoUtils::videoErrorDescription(Kind::cancelled)},
        {"another error's errno", std::make_exception_ptr(PosixError(EACCES, u"open", u"/v.mp4"_s)),
         VideoImportRecoveryState::retryAvailable,
         PosixError(EACCES, u"open", u"/v.mp4"_s).userText()},
        {"an error with nothing to read", std::make_exception_ptr(Error(u"x"_s, QString(), u"x"_s)),
         VideoImportRecoveryState::retryAvailable, std::nullopt},
        {"any other error", std::make_exception_ptr(std::runtime_error("disk on fire")),
         VideoImportRecoveryState::retryAvailable, u"disk on fire"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        auto note = makeVideoNote();
        scene.list({note});
        runTask(scene.imports.recordVideoImportFailure(c.error, *note));
        EXPECT_EQ(note->videoImportRecoveryState(), c.state);
        EXPECT_EQ(note->videoImportErrorMessage(), c.errorMessage);
        EXPECT_EQ(note->transcriptionStatus(), MessageTranscriptionStatus::failed);
        // One failure is one save request, whichever kind it was.
        EXPECT_EQ(scene.saves(), 1u);
    }
}

// The call decides by the text already on the note. Only the no-speech text is a result; it clears
// the recovery state, and the import is over. Any other text means that the transcription did not
// get through, so the note is offered for a retry.
TEST(VirevidStateImportBookkeeping, noSpeechIsCommittedOtherTextsMakeTheImportIncomplete) {
    struct Case {
        const char* name;
        QString text;
        bool active;
        std::optional<VideoImportRecoveryState> state;
        std::optional<QString> errorMessage;
        MessageTranscriptionStatus status;
    };
    // The two placeholders tell of progress, not of an error, so they leave no error message. An
    // unknown text is taken as the engine's own explanation and kept as the message, as with
    // "Engine gave up".
    const Case cases[] = {
        {"no speech", u"No speech detected"_s, true, std::nullopt, std::nullopt, MessageTranscriptionStatus::noSpeech},
        {"cloud placeholder", u"Downloading from iCloud..."_s, true, VideoImportRecoveryState::retryAvailable,
         std::nullopt, MessageTranscriptionStatus::failed},
        {"model placeholder", u"Loading model..."_s, true, VideoImportRecoveryState::retryAvailable, std::nullopt,
         MessageTranscriptionStatus::failed},
        {"other text", u"Engine gave up"_s, true, VideoImportRecoveryState::retryAvailable, u"Engine gave up"_s,
         MessageTranscriptionStatus::failed},
        {"import no longer active", u"Engine gave up"_s, false, VideoImportRecoveryState::failed, std::nullopt,
         MessageTranscriptionStatus::normal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        auto note = makeVideoNote(c.text);
        // The same text as in the row above, but on a note whose import has already failed. It
        // must keep that state, get no message and cause no save.
        if (!c.active)
            note->setVideoImportRecoveryState(VideoImportRecoveryState::failed);
        scene.list({note});
        runTask(scene.imports.commitNoSpeechResult(*note));
        EXPECT_EQ(note->videoImportRecoveryState(), c.state);
        EXPECT_EQ(note->videoImportErrorMessage(), c.errorMessage);
        EXPECT_EQ(note->transcriptionStatus(), c.status);
        EXPECT_EQ(scene.saves(), c.active ? 1u : 0u);
    }
}

// --- A preserved extraction ----------------------------------------------------------

struct ExtractionFiles {
    // Declared first because the two paths below are built from it, and members are initialised in
    // the order of their declaration.
    TempDir dir;
    QString audio = dir.file(u"extracted_audio_x.wav"_s);
    QString thumbnail = dir.file(u"video_thumbnail_x.jpg"_s);

    // Creates both files for real, since the tests look at the disk to see what was kept or
    // deleted. The check is an EXPECT, as GoogleTest's ASSERT macros cannot be used in a
    // constructor.
    ExtractionFiles() {
        for (const QString& path : {audio, thumbnail}) {
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(100, 'a'));
        }
    }
    // True while at least one of the two files is left, so a false answer proves that both are
    // gone.
    bool present() const { return QFileInfo::exists(audio) || QFileInfo::exists(thumbnail); }
};

// An extraction can finish after its import is over. Its audio is still worth keeping, also for a
// note in the Recycle Bin, which may come back. The difference is the state: a live note is
// offered a retry, a deleted one stays active.
TEST(VirevidStateImportBookkeeping, aPreservedExtractionIsAttachedToItsNote) {
    for (const bool deleted : {false, true}) {
        SCOPED_TRACE(deleted ? "in the Recycle Bin" : "live");
        Scene scene;
        OneSecondProbe probe;
        // The files hold 100 bytes of the letter a and no real audio, so the length comes from the
        // probe: 16000 frames at 16000.0 per second give the cached duration of 1.0 checked below.
        scene.imports.setTrackInspection(LinuxFileOps::shared(), probe);
        ExtractionFiles files;
        auto note = makeVideoNote();
        note->setIsDeleted(deleted);
        scene.list({note});

        runTask(scene.imports.persistPreservedVideoExtraction(QUrl::fromLocalFile(files.audio),
                                                              u"video_thumbnail_x.jpg"_s, note->id()));
        ASSERT_TRUE(audioFileURL(*note));
        EXPECT_EQ(audioFileURL(*note)->path(), files.audio);
        EXPECT_EQ(note->videoThumbnailFilename(), u"video_thumbnail_x.jpg"_s);
        EXPECT_EQ(note->cachedAudioDuration(), 1.0);
        EXPECT_EQ(note->videoImportRecoveryState(),
                  deleted ? VideoImportRecoveryState::active : VideoImportRecoveryState::retryAvailable);
        EXPECT_EQ(scene.saves(), 1u);
        EXPECT_TRUE(QFileInfo::exists(files.audio));
    }
}

// The two situations in which the extraction has nowhere to go. Audio and thumbnail are then both
// removed, since no note would ever refer to them, and no save is requested.
TEST(VirevidStateImportBookkeeping, aPreservedExtractionWithoutItsPlaceIsDeleted) {
    {
        SCOPED_TRACE("no note");
        Scene scene;
        ExtractionFiles files;
        // The id is a new one that no listed note has.
        runTask(scene.imports.persistPreservedVideoExtraction(QUrl::fromLocalFile(files.audio),
                                                              u"video_thumbnail_x.jpg"_s, QUuid::createUuid()));
        EXPECT_FALSE(files.present());
        EXPECT_EQ(scene.saves(), 0u);
    }
    {
        SCOPED_TRACE("note holds other audio");
        Scene scene;
        ExtractionFiles files;
        auto note = makeVideoNote();
        // Only the address is needed; no such file is created. The note must go on pointing to it,
        // and its recovery state must stay active.
        const QUrl other = QUrl::fromLocalFile(files.dir.file(u"other.m4a"_s));
        setAudioFileURL(*note, other, false, scene.harness.clock);
        scene.list({note});
        runTask(scene.imports.persistPreservedVideoExtraction(QUrl::fromLocalFile(files.audio),
                                                              u"video_thumbnail_x.jpg"_s, note->id()));
        EXPECT_FALSE(files.present());
        EXPECT_EQ(audioFileURL(*note)->path(), other.path());
        EXPECT_EQ(note->videoImportRecoveryState(), VideoImportRecoveryState::active);
        EXPECT_EQ(scene.saves(), 0u);
    }
}

// Unlike an audio import's advance, a refused save is not rolled back here: the note keeps its
// audio in memory and the file stays on disk. Deleting the file would leave the note pointing at
// nothing. The failure shows only in the log.
TEST(VirevidStateImportBookkeeping, aPreservedExtractionWhoseSaveFailsIsLoggedAndKept) {
    Scene scene;
    OneSecondProbe probe;
    scene.imports.setTrackInspection(LinuxFileOps::shared(), probe);
    ExtractionFiles files;
    auto note = makeVideoNote();
    scene.list({note});
    scene.harness.messageIndex.backgroundSaveResult = false;
    LogCapture log;
    runTask(scene.imports.persistPreservedVideoExtraction(QUrl::fromLocalFile(files.audio), std::nullopt, note->id()));
    // The line names the note by its id in capitals and without braces, which is not how QUuid
    // prints by default, so both conversions are needed to match it.
    EXPECT_TRUE(log.contains(u"Deferred persistence of preserved video extraction for "_s +
                             note->id().toString(QUuid::WithoutBraces).toUpper()));
    EXPECT_TRUE(audioFileURL(*note));
    // No thumbnail name was passed in, so the note gets none, although a thumbnail file lies in
    // the folder.
    EXPECT_EQ(note->videoThumbnailFilename(), std::nullopt);
    EXPECT_TRUE(QFileInfo::exists(files.audio));
}

// --- Shared small operations ---------------------------------------------------------

TEST(VirevidStateImportBookkeeping, cloudDrivePathsAreKnownByTheirNames) {
    // The path text alone decides, and none of these files has to exist. The folder names may
    // stand at any depth, and ".icloud" counts anywhere in the path, even inside a folder name
    // such as "backup.icloud-old". Case matters: "mobile documents" in small letters is not
    // recognised.
    const std::pair<const char*, bool> cases[] = {
        {"/Users/a/Library/Mobile Documents/com~apple~CloudDocs/talk.mp3", true},
        {"/home/a/Mobile Documents/talk.mp3", true},
        {"/home/a/com~apple~CloudDocs/talk.mp3", true},
        {"/home/a/.talk.mp3.icloud", true},
        {"/home/a/backup.icloud-old/talk.mp3", true},
        {"/home/a/mobile documents/talk.mp3", false},
        {"/home/a/Music/talk.mp3", false},
    };
    for (const auto& [path, expected] : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(isICloudDrivePath(QUrl::fromLocalFile(QString::fromUtf8(path))), expected);
    }
}

TEST(VirevidStateImportBookkeeping, onlyAnExistingRegularFileHasADownloadingStatus) {
    TempDir dir;
    const QString file = dir.file(u"talk.mp3"_s);
    // Opening for writing creates the file and closing it leaves it empty. An empty regular file
    // is enough for a status.
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.close();
    EXPECT_EQ(ubiquitousDownloadingStatus(QUrl::fromLocalFile(file)), UbiquitousDownloadingStatus::current);
    // A folder exists but is no regular file, and the next path does not exist at all. Both give
    // an empty result, which is different from a status that says the file is not downloaded.
    EXPECT_EQ(ubiquitousDownloadingStatus(QUrl::fromLocalFile(dir.path())), std::nullopt);
    EXPECT_EQ(ubiquitousDownloadingStatus(QUrl::fromLocalFile(dir.file(u"missing.mp3"_s))), std::nullopt);
}

// Zero and negative counts leave the text as it is, so no notice claims that 0 or -2 files were
// left out. With 3, the notice follows after a blank line.
TEST(VirevidStateImportBookkeeping, theBatchNoticeCountsWhatWasLeftOut) {
    EXPECT_EQ(appendImportBatchStoppedNotice(u"Storage is gone."_s, 0), u"Storage is gone."_s);
    EXPECT_EQ(appendImportBatchStoppedNotice(u"Storage is gone."_s, -2), u"Storage is gone."_s);
    EXPECT_EQ(appendImportBatchStoppedNotice(u"Storage is gone."_s, 3),
              u"Storage is gone.\n\nImport stopped. Files not imported: 3"_s);
}

TEST(VirevidStateImportBookkeeping, theImportFailedAlertEndsWhenDismissed) {
    FakeDialogService dialogs;
    bool ended = false;
    // The lambda is a coroutine, and its captures live in the lambda object, not in the coroutine
    // frame. It is therefore kept in a named variable that outlives the task, and not called as a
    // temporary.
    auto alert = [&]() -> QCoro::Task<void> {
        co_await showAudioImportFailedAlert(dialogs, u"The file could not be read."_s);
        ended = true;
    };
    // A QCoro task starts running when it is called, so the dialog is already up on the next line,
    // before anything waits for the task.
    QCoro::Task<void> running = alert();
    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_EQ(dialogs.last().title, u"Audio import failed"_s);
    EXPECT_EQ(dialogs.last().message, u"The file could not be read."_s);
    EXPECT_EQ(dialogs.last().buttons, QStringList{u"OK"_s});
    EXPECT_EQ(dialogs.last().style, AlertSpec::Style::warning);
    // Gives the task a chance to go on by itself. It must not, because only a pressed button ends
    // the alert.
    runPostedWork();
    EXPECT_FALSE(ended);
    dialogs.press(0);
    runTask(std::move(running));
    EXPECT_TRUE(ended);
}

// --- Recycle-bin move ----------------------------------------------------------------

TEST(VirevidStateImportBookkeeping, movingToTheRecycleBinStopsTheNotesPlayback) {
    Scene scene;
    auto playing = makeNote();
    auto other = makeNote();
    scene.list({playing, other});
    QList<std::shared_ptr<Message>> recycled;
    // Records what was passed on and accepts the move, so the test can tell a note that reached
    // the library from one that was turned away earlier.
    scene.harness.library.recycle = [&](const QList<std::shared_ptr<Message>>& notes) {
        recycled = notes;
        return true;
    };
    scene.state->setCurrentlyPlayingMessageID(playing->id());

    // Moves the note in each case and stops the playback only if it is this note that plays. Here
    // the other note plays, so it goes on playing while this one is recycled.
    EXPECT_TRUE(runTask(scene.imports.stopPlaybackIfPlaying(other)));
    EXPECT_EQ(scene.state->currentlyPlayingMessageID(), playing->id());
    EXPECT_EQ(recycled, QList<std::shared_ptr<Message>>{other});

    EXPECT_TRUE(runTask(scene.imports.stopPlaybackIfPlaying(playing)));
    EXPECT_EQ(scene.state->currentlyPlayingMessageID(), std::nullopt);

    recycled.clear();
    // This note was never listed in the state. The call answers false before it reaches the
    // library, so the cleared list stays empty.
    EXPECT_FALSE(runTask(scene.imports.stopPlaybackIfPlaying(makeNote())));
    EXPECT_TRUE(recycled.isEmpty());
}

// A failed save rolls the note back only once it has answered, and only
// while the receipt is still the one it saved: an advance made meanwhile is
// the newer state and stays.
TEST(VirevidStateImportBookkeeping, aSaveThatFailsLateRollsBackOnlyItsOwnReceipt) {
    for (const bool movedOn : {false, true}) {
        SCOPED_TRACE(movedOn ? "moved on meanwhile" : "unchanged meanwhile");
        Scene scene;
        // An empty result makes the fake hold the save open until completeBackgroundSave answers
        // it. That opens the gap between the change and its answer in which the rest of the test
        // takes place.
        scene.harness.messageIndex.backgroundSaveResult.reset();
        auto note = makeNote();
        note->setAudioImportTransaction(receiptOf(1));
        scene.list({note});
        const AudioImportTransactionReceipt before = *note->audioImportTransaction();

        // Started but not awaited. The note already shows the staged stage and the new text while
        // the task still waits for the save, so others see the change before it is stored.
        RunningTask<bool> advancing(scene.imports.advanceAudioImportTransaction(
            note->id(), 1, AudioImportStage::staged, std::nullopt, std::nullopt, u"Transcribing..."_s, std::nullopt,
            true));
        EXPECT_FALSE(advancing.done());
        EXPECT_EQ(note->audioImportTransaction()->stage, AudioImportStage::staged);
        EXPECT_EQ(note->text(), u"Transcribing..."_s);
        // A newer advance of the same generation during the wait. It asks for no save, so only the
        // first one is waiting and the answer below can belong to nothing else. It gives no text
        // either, so the text of the first advance stays.
        if (movedOn) {
            ASSERT_TRUE(runTask(scene.imports.advanceAudioImportTransaction(
                note->id(), 1, AudioImportStage::transcribing, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                false)));
        }

        // The save fails now. The first task reports false either way; what differs is whether the
        // note may still be put back.
        ASSERT_TRUE(scene.harness.messageIndex.completeBackgroundSave(false));
        ASSERT_TRUE(advancing.done());
        EXPECT_FALSE(advancing.result());
        // The receipt is no longer the one that was saved, so a rollback would wipe out the
        // transcribing stage. Both the stage and the text stay.
        if (movedOn) {
            EXPECT_EQ(note->audioImportTransaction()->stage, AudioImportStage::transcribing);
            EXPECT_EQ(note->text(), u"Transcribing..."_s);
        } else {
            // Nobody has touched the receipt since, so it is put back as a whole, and the text
            // returns from the placeholder to "words".
            EXPECT_EQ(note->audioImportTransaction(), before);
            EXPECT_EQ(note->text(), u"words"_s);
        }
    }
}

// Each mark of a video import's end is in the note when the call returns;
// its save is awaited, never a blocking one, and the task ends once the
// index has answered, whatever it answered.
TEST(VirevidStateImportBookkeeping, theMarksAwaitTheirSave) {
    struct Case {
        const char* name;
        // Returns the task instead of running it, so that the test can look at the note while the
        // save is still open.
        std::function<QCoro::Task<void>(MediaImportState&, Message&)> mark;
        std::function<bool(const Message&)> marked;
    };
    const auto retryOffered = [](const Message& n) {
        return n.videoImportRecoveryState() == VideoImportRecoveryState::retryAvailable;
    };
    const Case cases[] = {
        {"incomplete", [](MediaImportState& m, Message& n) { return m.markVideoImportIncomplete(n, u"x"_s, true); },
         retryOffered},
        {"source unavailable", [](MediaImportState& m, Message& n) { return m.markVideoImportSourceUnavailable(n); },
         [](const Message& n) { return n.videoImportRecoveryState() == VideoImportRecoveryState::sourceUnavailable; }},
        {"failed",
         [](MediaImportState& m, Message& n) {
             return m.recordVideoImportFailure(
                 std::make_exception_ptr(VideoUtils::VideoError(VideoUtils::VideoError::Kind::noAudioTrack)), n);
         },
         [](const Message& n) { return n.videoImportRecoveryState() == VideoImportRecoveryState::failed; }},
        {"no speech", [](MediaImportState& m, Message& n) { return m.commitNoSpeechResult(n); },
         [](const Message& n) { return n.transcriptionStatus() == MessageTranscriptionStatus::noSpeech; }},
    };
    // Both answers are tried with each mark, because a mark must stay even when its save is
    // refused. This is the opposite of an audio import's advance, which is undone.
    for (const bool saved : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (saved ? ", saved" : ", not saved"));
            Scene scene;
            scene.harness.messageIndex.backgroundSaveResult.reset();
            // This text lets commitNoSpeechResult take its no-speech path; with another text it
            // would mark the import as incomplete instead. The remaining marks are called directly
            // and do not depend on it.
            auto note = makeVideoNote(u"No speech detected"_s);
            scene.list({note});
            RunningTask<void> marking(c.mark(scene.imports, *note));
            // Checked before the save has answered. Code that runs in between must already find
            // the import ended.
            EXPECT_TRUE(c.marked(*note));
            EXPECT_FALSE(marking.done());
            EXPECT_TRUE(scene.harness.messageIndex.blockingSaves.empty());
            // Exactly one save must be waiting. With none, the completion below would have nothing
            // to answer.
            ASSERT_EQ(scene.harness.messageIndex.waitingBackgroundSaves(), 1);
            ASSERT_TRUE(scene.harness.messageIndex.completeBackgroundSave(saved));
            EXPECT_TRUE(marking.done());
            EXPECT_TRUE(c.marked(*note)) << "a mark stays whatever its save answered";
        }
    }
}

// The extraction that outlived its import is on the note at once; its save
// is awaited, and only its failed answer writes the log line.
TEST(VirevidStateImportBookkeeping, aPreservedExtractionAwaitsItsSave) {
    Scene scene;
    // Holds the save open, as the earlier test of a refused save gets its answer at once and
    // cannot show the order of events.
    scene.harness.messageIndex.backgroundSaveResult.reset();
    OneSecondProbe probe;
    scene.imports.setTrackInspection(LinuxFileOps::shared(), probe);
    ExtractionFiles files;
    auto note = makeVideoNote();
    scene.list({note});
    LogCapture log;
    RunningTask<void> preserving(
        scene.imports.persistPreservedVideoExtraction(QUrl::fromLocalFile(files.audio), std::nullopt, note->id()));
    EXPECT_TRUE(audioFileURL(*note));
    EXPECT_EQ(note->videoImportRecoveryState(), VideoImportRecoveryState::retryAvailable);
    EXPECT_FALSE(preserving.done());
    EXPECT_TRUE(scene.harness.messageIndex.blockingSaves.empty());
    ASSERT_EQ(scene.harness.messageIndex.waitingBackgroundSaves(), 1);
    // Nothing may be logged while the answer is still open. A line written when the save is
    // requested would report a failure that might never come.
    EXPECT_EQ(log.countStartingWith(u"Deferred persistence of preserved video extraction"_s), 0);
    // A refused save ends the task normally. It leaves exactly one line in the log, and the audio
    // file stays because the note refers to it.
    ASSERT_TRUE(scene.harness.messageIndex.completeBackgroundSave(false));
    EXPECT_TRUE(preserving.done());
    EXPECT_EQ(log.countStartingWith(u"Deferred persistence of preserved video extraction"_s), 1);
    EXPECT_TRUE(QFileInfo::exists(files.audio));
}

// An import's move of its note to the Recycle Bin takes the awaited move;
// a refused move answers false, with the playback stopped all the same.
TEST(VirevidStateImportBookkeeping, anImportsRecycleBinMoveIsAwaited) {
    Scene scene;
    auto playing = makeNote();
    scene.list({playing});
    // Captured by reference, so changing it later turns the same callback from accepting to
    // refusing.
    bool refuse = false;
    scene.harness.library.recycle = [&](const QList<std::shared_ptr<Message>>&) { return !refuse; };
    scene.state->setCurrentlyPlayingMessageID(playing->id());

    EXPECT_TRUE(runTask(scene.imports.stopPlaybackIfPlaying(playing)));
    // The two calls are recorded under different names. The count of the plain one must stay 0,
    // because an import has to wait for the outcome and not merely start the move.
    EXPECT_EQ(scene.harness.library.count(u"library.moveToRecycleBinAwaited(1)"_s), 1);
    EXPECT_EQ(scene.harness.library.count(u"library.moveToRecycleBin(1)"_s), 0);

    refuse = true;
    // The first move has cleared the playing note, so it is set again. Otherwise the refused move
    // would find nothing to stop and the check below would pass without proving anything.
    scene.state->setCurrentlyPlayingMessageID(playing->id());
    EXPECT_FALSE(runTask(scene.imports.stopPlaybackIfPlaying(playing)));
    // The playback is not started again after the refusal, although the note stays where it is.
    EXPECT_EQ(scene.state->currentlyPlayingMessageID(), std::nullopt);
    EXPECT_EQ(scene.harness.library.count(u"library.moveToRecycleBin(1)"_s), 0);
}
