// The start of a note's system speech transcription: its generation, the
// audio check, the live dictation's text, the hand-over to the file run and
// the failure path, over the fake backend steps.
#include "app/state/VirevidState.h"

#include "StateHarness.h"
#include "app/state/LiveSessionRecords.h"
#include "core/CancelledError.h"
#include "library/record/Message.h"
#include "library/status/StatusTexts.h"
#include "recognition/TranscriptionFailureDetails.h"
#include "recognition/applespeech/AppleSpeechCapabilityError.h"
#include "recognition/applespeech/AppleSpeechServiceFixture.h"
#include "recognition/applespeech/AppleSpeechTranscriptionError.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/RunTask.h"
#include "support/TempDir.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The entry the fake backend steps record when a run goes down its failure path and closes the
// live dictation. Tests that end early or with a live text expect it to be absent, so its presence
// tells which path was taken.
const QString kFinishReason = u"finishLiveDictationState:apple_live_and_file_final_failed"_s;

// A note being transcribed whose audio exists in `folder`.
struct FileStartScene {
    // Builds the state only after the audio file, the note and the backend setting exist, then
    // makes the note both listed and current. The state runs on the harness's fakes, so the
    // harness has to be declared before the scene and outlive it.
    explicit FileStartScene(StateHarness& harness, MessageSourceType source = MessageSourceType::recorded) {
        audio = QUrl::fromLocalFile(folder.file(u"note.m4a"_s));
        QFile file(audio.toLocalFile());
        // Five bytes of plain text, not decodable audio. These tests depend on the file being
        // there, not on what it holds.
        if (file.open(QIODevice::WriteOnly))
            file.write("audio");
        note = std::make_shared<Message>(QUuid::createUuid(), u"t"_s, 1.0, source, std::nullopt);
        note->setAudioFileURLString(audio.toString());
        harness.settings.seed(u"activeASRBackend"_s, u"appleSpeechTranscriber"_s);
        state = harness.makeState();
        state->setStatusBarController(harness.statusBar.create());
        state->setSelectedLanguageCode(u"en"_s);
        state->setMessages({note});
        state->setCurrentTranscribingMessage(note);
        state->setCanTranscribe(true);
    }

    // A live dictation streamed to the analyser, for `owner` or for another note.
    std::shared_ptr<AppleSpeechLiveVoiceTypingState> startLiveDictation(bool forThisNote) {
        // The live state is put on the state object in both cases. What makes it this note's
        // dictation is only the entry from note id to session id below; without it the state holds
        // a live session that the note has no claim to.
        auto live = std::make_shared<AppleSpeechLiveVoiceTypingState>();
        live->sessionID = QUuid::createUuid();
        live->language = TranscriptionLanguage::english;
        live->resolvedLocale = u"en_US"_s;
        state->appleSpeechLiveVoiceTypingState = live;
        if (forThisNote)
            state->voiceTypingSessionByMessageID.insert(note->id(), live->sessionID);
        return live;
    }

    // Members are destroyed in reverse order, so the state goes first, while the note and the
    // folder with its audio still exist.
    TempDir folder;
    QUrl audio;
    std::shared_ptr<Message> note;
    std::unique_ptr<VirevidState> state;
};

} // namespace

TEST(VirevidStateAppleSpeechFileStart, aMissingAudioFileFailsTheNoteThroughTheBackendsFailurePath) {
    StateHarness harness;
    FileStartScene scene(harness);
    // Removed only after the scene is complete, so the note still points at a path that no longer
    // exists.
    QFile::remove(scene.audio.toLocalFile());
    // Set by the change signal during the run, because a check afterwards sees only the final
    // value. The |= keeps it true even if a later change switches transcribing back on.
    bool sawCanTranscribeOff = false;
    QObject::connect(scene.state.get(), &VirevidState::canTranscribeChanged,
                     [&] { sawCanTranscribeOff |= !scene.state->canTranscribe(); });

    runTask(scene.state->transcribeFileWithAppleSpeech(scene.audio));

    // The same error value yields the expected failure detail, status text and asset message, so
    // the three checks below fail together if the run reports another reason.
    const AppleSpeechTranscriptionError missing = AppleSpeechTranscriptionError::audioOpenFailed(u"file_missing"_s);
    EXPECT_TRUE(sawCanTranscribeOff);
    // The finishing step is the only call: neither the live finalisation nor the file run was
    // reached, so the audio check has to come before both.
    EXPECT_EQ(harness.appleSpeechOperations.calls, QStringList{kFinishReason});
    EXPECT_EQ(scene.note->transcriptionStatus(), MessageTranscriptionStatus::failed);
    EXPECT_EQ(scene.note->transcriptionFailureDetail(), failureDetailForError(std::make_exception_ptr(missing)));
    // The failure leaves the note's audio link untouched, even though the file behind it is gone.
    EXPECT_EQ(scene.note->audioFileURLString(), scene.audio.toString());
    EXPECT_EQ(harness.statusBar.statusTexts, QStringList{u"Transcription failed: "_s + missing.userText()});
    EXPECT_EQ(scene.state->appleSpeechAssetErrorMessage(), missing.userText());
    EXPECT_EQ(scene.state->appleSpeechTranscriptionGeneration, std::nullopt);
    EXPECT_EQ(scene.state->currentTranscribingMessage(), nullptr);
    EXPECT_FALSE(scene.state->canTranscribe()) << "the stored snapshot is not ready";
}

// The run releases only the live state of its own note's dictation: a
// recording transcribed while another dictation streams leaves it alone.
TEST(VirevidStateAppleSpeechFileStart, theCleanUpReleasesOnlyTheNotesOwnLiveDictation) {
    for (const bool ownDictation : {true, false}) {
        SCOPED_TRACE(ownDictation ? "the note's own dictation" : "another note's dictation");
        StateHarness harness;
        FileStartScene scene(harness, ownDictation ? MessageSourceType::fnQuick : MessageSourceType::recorded);
        const auto live = scene.startLiveDictation(ownDictation);
        // A null inserter is enough, since only the presence of the session's key is checked after
        // the run.
        scene.state->appleSpeechLiveInserterBySession.insert(live->sessionID, nullptr);
        LogCapture log;

        runTask(scene.state->transcribeFileWithAppleSpeech(scene.audio));

        // The log writes the session id without braces and in upper case, while toString gives
        // lower case. An id starting {67c8770b- is therefore looked up as 67C8770B-.
        const QString released = u"[Apple Speech] releasing live voice typing state for session %1 \u2014 "
                                 u"transcription ended without a live commit"_s.arg(
                                     live->sessionID.toString(QUuid::WithoutBraces).toUpper());
        // With the note's own dictation the line is logged, the live state is null and the
        // inserter entry is gone. With another note's dictation all three checks turn round: no
        // line, state kept, entry kept.
        EXPECT_EQ(log.contains(released), ownDictation);
        EXPECT_EQ(scene.state->appleSpeechLiveVoiceTypingState == nullptr, ownDictation);
        EXPECT_EQ(scene.state->appleSpeechLiveInserterBySession.contains(live->sessionID), !ownDictation);
    }
}

TEST(VirevidStateAppleSpeechFileStart, aNoteNoLongerWantedEndsSilently) {
    StateHarness harness;
    FileStartScene scene(harness, MessageSourceType::fnQuick);
    const auto live = scene.startLiveDictation(true);
    // The flag is set on the shared note after the state has taken it as current, so the run has
    // to look at the note itself to notice that it was deleted.
    scene.note->setIsDeleted(true);

    runTask(scene.state->transcribeFileWithAppleSpeech(scene.audio));

    // Silent means no backend step, no status text and no failed status. The clean-up still has to
    // happen: the live state, the generation and the current note are released, as the last three
    // checks require.
    EXPECT_TRUE(harness.appleSpeechOperations.calls.isEmpty());
    EXPECT_TRUE(harness.statusBar.statusTexts.isEmpty());
    EXPECT_EQ(scene.note->transcriptionStatus(), MessageTranscriptionStatus::normal);
    EXPECT_EQ(scene.state->appleSpeechLiveVoiceTypingState, nullptr);
    EXPECT_EQ(scene.state->appleSpeechTranscriptionGeneration, std::nullopt);
    EXPECT_EQ(scene.state->currentTranscribingMessage(), nullptr);
}

TEST(VirevidStateAppleSpeechFileStart, aLiveDictationThatProducedTheTextRecordsItsLocale) {
    {
        SCOPED_TRACE("with the live state present at the start");
        StateHarness harness;
        harness.appleSpeechOperations.liveSessionProducedText = true;
        FileStartScene scene(harness, MessageSourceType::fnQuick);
        scene.startLiveDictation(true);
        // The finalisation consumes the live state, as a live commit does.
        harness.appleSpeechOperations.onFinalize = [&] { scene.state->appleSpeechLiveVoiceTypingState.reset(); };

        runTask(scene.state->transcribeFileWithAppleSpeech(scene.audio));

        // A live text ends the run here: no file run follows and the failure path's finishing step
        // is not called.
        EXPECT_EQ(harness.appleSpeechOperations.calls, QStringList{u"finalizeLiveDictation"_s});
        EXPECT_EQ(harness.appleSpeechOperations.finalizedLanguages, QList{TranscriptionLanguage::english});
        EXPECT_TRUE(scene.state->appleSpeechLastRunProducedResult);
        // The finalisation has already reset the live state by the time the run ends, so the
        // locale must be taken from it, or the object kept alive, beforehand. Reading the state's
        // field afterwards would find null.
        EXPECT_EQ(scene.state->appleSpeechLastRunLocale, u"en_US"_s);
        EXPECT_EQ(scene.state->appleSpeechLastRunRequestedIdentifier, u"en"_s);
        EXPECT_EQ(scene.note->transcriptionStatus(), MessageTranscriptionStatus::normal);
        EXPECT_EQ(scene.state->currentTranscribingMessage(), nullptr);
    }
    {
        SCOPED_TRACE("without a live state");
        StateHarness harness;
        harness.appleSpeechOperations.liveSessionProducedText = true;
        FileStartScene scene(harness, MessageSourceType::fnQuick);
        // A leftover value from an earlier run. Without it the check for no locale would also pass
        // if the run never touched the field.
        scene.state->appleSpeechLastRunLocale = u"stale"_s;

        runTask(scene.state->transcribeFileWithAppleSpeech(scene.audio));

        EXPECT_TRUE(scene.state->appleSpeechLastRunProducedResult);
        EXPECT_EQ(scene.state->appleSpeechLastRunLocale, std::nullopt);
        EXPECT_EQ(scene.state->appleSpeechLastRunRequestedIdentifier, std::nullopt);
    }
}

// Without a live text the file run takes over with a fresh snapshot; until
// that run exists it fails as unavailable, and the note shows it.
TEST(VirevidStateAppleSpeechFileStart, theFileRunGetsAFreshSnapshotAndItsFailureEndsTheNote) {
    // The scene above is not used here, because the capability service has to be in the services
    // before the state is constructed.
    StateHarness harness;
    AppleSpeechServiceFixture speech;
    speech.offer({u"en_US"_s}, {u"en_US"_s});
    // The fixture owns the service, so the shared pointer gets a deleter that does nothing; the
    // default one would delete an object it does not own. The fixture is declared before the state
    // and so outlives it.
    std::shared_ptr<AppleSpeechCapabilityService> service(&speech.service(), [](AppleSpeechCapabilityService*) {});
    harness.settings.seed(u"activeASRBackend"_s, u"appleSpeechTranscriber"_s);
    VirevidStateServices services = harness.services();
    services.appleSpeechCapabilityService = service;
    VirevidState state(services, true);
    state.setStatusBarController(harness.statusBar.create());
    TempDir folder;
    const QUrl audio = QUrl::fromLocalFile(folder.file(u"a.wav"_s));
    QFile file(audio.toLocalFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Closing without writing leaves an empty file, which is enough to pass the audio check.
    file.close();
    auto note = std::make_shared<Message>(QUuid::createUuid(), u"t"_s, 1.0, MessageSourceType::imported, std::nullopt);
    state.setSelectedLanguageCode(u"en"_s);
    state.setMessages({note});
    state.setCurrentTranscribingMessage(note);
    // Seeds a generation as if an earlier run had left one, so that the test can tell a newly
    // taken id from a reused one.
    state.appleSpeechTranscriptionGeneration = QUuid::createUuid();
    const std::optional<QUuid> previousGeneration = state.appleSpeechTranscriptionGeneration;

    runTask(state.transcribeFileWithAppleSpeech(audio));

    // The order is the contract: the live dictation is finalised first, the file run starts only
    // when that gave no text, and the finishing step follows the file run's failure.
    EXPECT_EQ(harness.appleSpeechOperations.calls,
              (QStringList{u"finalizeLiveDictation"_s, u"transcribeFileFinalOnly"_s, kFinishReason}));
    // Asserted rather than expected, since first() on an empty list is not allowed.
    ASSERT_EQ(harness.appleSpeechOperations.finalOnlySnapshots.size(), 1);
    EXPECT_TRUE(harness.appleSpeechOperations.finalOnlySnapshots.first().isReady());
    EXPECT_EQ(harness.appleSpeechOperations.finalOnlySnapshots.first().resolvedLocaleIdentifier, u"en_US"_s);
    ASSERT_EQ(harness.appleSpeechOperations.finalOnlyGenerations.size(), 1);
    EXPECT_NE(std::optional<QUuid>(harness.appleSpeechOperations.finalOnlyGenerations.first()), previousGeneration)
        << "every start takes a new generation";
    const AppleSpeechTranscriptionError unavailable = AppleSpeechTranscriptionError::unavailable();
    EXPECT_EQ(note->transcriptionStatus(), MessageTranscriptionStatus::failed);
    EXPECT_EQ(harness.statusBar.statusTexts, QStringList{u"Transcription failed: "_s + unavailable.userText()});
    EXPECT_EQ(state.appleSpeechTranscriptionGeneration, std::nullopt);
}

TEST(VirevidStateAppleSpeechFileStart, eachKindOfFailureEndsTheNoteItsOwnWay) {
    {
        SCOPED_TRACE("no final result: the no-speech outcome");
        StateHarness harness;
        // The fake file run ends with this error. Unlike the other errors, it leaves the no-speech
        // text on the note and publishes no asset message.
        harness.appleSpeechOperations.finalOnlyError =
            std::make_exception_ptr(AppleSpeechTranscriptionError::noFinalResult());
        FileStartScene scene(harness);
        runTask(scene.state->transcribeFileWithAppleSpeech(scene.audio));
        EXPECT_EQ(scene.note->text(), StatusTexts::kNoSpeechDetected.text());
        EXPECT_NE(scene.note->transcriptionStatus(), MessageTranscriptionStatus::failed);
        EXPECT_EQ(scene.state->appleSpeechAssetErrorMessage(), std::nullopt);
    }
    // The backend's own cancelled error and the general CancelledError must be treated alike:
    // neither marks the note as failed, and the status bar says cancelled instead of failed.
    for (const std::exception_ptr& cancellation :
         {std::make_exception_ptr(AppleSpeechTranscriptionError::cancelled()),
          std::make_exception_ptr(CancelledError())}) {
        SCOPED_TRACE("a cancellation: the audio is kept");
        StateHarness harness;
        harness.messageIndex.backgroundSaveResult = true;
        harness.appleSpeechOperations.finalOnlyError = cancellation;
        FileStartScene scene(harness);
        LogCapture log;
        runTask(scene.state->transcribeFileWithAppleSpeech(scene.audio));
        EXPECT_TRUE(log.contains(u"[Apple Speech] Cancelled with no usable partial \u2014 preserving audio"_s));
        EXPECT_NE(scene.note->transcriptionStatus(), MessageTranscriptionStatus::failed);
        EXPECT_EQ(harness.statusBar.statusTexts, QStringList{u"Transcription cancelled"_s});
    }
    {
        SCOPED_TRACE("the reservation limit: published as the asset error with the release offered");
        StateHarness harness;
        // This is a capability error, a different type from the transcription errors above, so the
        // failure path has to recognise both to show the right user text.
        const AppleSpeechCapabilityError limit(AppleSpeechCapabilityError::Kind::reservationLimit);
        harness.appleSpeechOperations.finalOnlyError = std::make_exception_ptr(limit);
        FileStartScene scene(harness);
        runTask(scene.state->transcribeFileWithAppleSpeech(scene.audio));
        EXPECT_EQ(scene.note->transcriptionStatus(), MessageTranscriptionStatus::failed);
        EXPECT_EQ(scene.state->appleSpeechAssetErrorMessage(), limit.userText());
        EXPECT_TRUE(scene.state->appleSpeechCanReleaseReservations());
        EXPECT_EQ(harness.statusBar.statusTexts, QStringList{u"Transcription failed: "_s + limit.userText()});
    }
    {
        SCOPED_TRACE("text typed live is kept: nothing more");
        StateHarness harness;
        // Makes the finishing step report that text typed live stays in place. The run still goes
        // down the failure path, but the note keeps its normal status and the status bar stays
        // quiet.
        harness.appleSpeechOperations.keepsLivePartialText = true;
        FileStartScene scene(harness);
        runTask(scene.state->transcribeFileWithAppleSpeech(scene.audio));
        EXPECT_EQ(harness.appleSpeechOperations.calls.last(), kFinishReason);
        EXPECT_EQ(scene.note->transcriptionStatus(), MessageTranscriptionStatus::normal);
        EXPECT_TRUE(harness.statusBar.statusTexts.isEmpty());
        EXPECT_EQ(scene.state->currentTranscribingMessage(), nullptr);
    }
}

TEST(VirevidStateAppleSpeechFileStart, anOlderRunsCleanUpLeavesANewerGenerationAlone) {
    StateHarness harness;
    auto state = harness.makeState();
    const QUuid older = QUuid::createUuid();
    const QUuid newer = QUuid::createUuid();
    state->appleSpeechTranscriptionGeneration = newer;
    // An older run may end after a newer one has started. Its clean-up passes its own id, which
    // does not match the stored one, so the newer generation survives; clearing it regardless
    // would take the id away from the run still going.
    state->finishAppleSpeechRun(std::nullopt, older);
    EXPECT_EQ(state->appleSpeechTranscriptionGeneration, newer);
    // The same call with the matching id does clear the field, which shows that the first call was
    // held back by the mismatch and not by doing nothing at all.
    state->finishAppleSpeechRun(std::nullopt, newer);
    EXPECT_EQ(state->appleSpeechTranscriptionGeneration, std::nullopt);
}
