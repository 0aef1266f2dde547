// The start of a note's system speech transcription: its generation, the
// audio check, the live dictation's text, the hand-over to the file run and
// the failure path, over the real capability service and engine on fake
// analysers.
#include "state/VirevidState.h"
#include "state/dispatch/DispatchState.h"

#include "AppleSpeechRunScene.h"
#include "core/CancelledError.h"
#include "library/record/Message.h"
#include "library/status/StatusTexts.h"
#include "recognition/failuredetails/TranscriptionFailureDetails.h"
#include "recognition/applespeech/AppleSpeechCapabilityError.h"
#include "recognition/applespeech/AppleSpeechTranscriptionError.h"
#include "recognition/dispatch/TranscriptionBackendWatchdogError.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/RunTask.h"
#include "state/systemspeech/SystemSpeechState.h"
#include "state/voicetyping/VoiceTypingState.h"

#include <QFile>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

namespace {

// Stands in as the update callback that startLiveSession takes. The co_return makes it a coroutine
// that finishes at once, so a test that looks only at the final text need not handle the updates
// in between.
QCoro::Task<> ignoreLiveUpdate(AppleSpeechLiveTranscriptionUpdate) {
    co_return;
}

} // namespace

// The file goes missing only after the scene is built, so the note, its URL and the engine are in
// place and the audio check is what ends the run. The note must then be failed, keep its audio
// URL, and leave no generation or current note behind.
TEST(VirevidStateAppleSpeechFileStart, aMissingAudioFileFailsTheNoteThroughTheBackendsFailurePath) {
    StateHarness harness;
    AppleSpeechRunScene scene(harness);
    QFile::remove(scene.audio.toLocalFile());
    // Latched with |= across the change signals, because the value at the end cannot tell whether
    // the run itself signalled readiness going off.
    bool sawCanTranscribeOff = false;
    QObject::connect(scene.state.get(), &VirevidState::canTranscribeChanged,
                     [&] { sawCanTranscribeOff |= !scene.state->canTranscribe(); });

    runTask(scene.state->systemSpeech().transcribeWithAppleSpeech(scene.audio));

    // Built with the same reason the run is expected to give, so the note's failure detail, the
    // status text and the asset message are all compared with one error.
    const AppleSpeechTranscriptionError missing = AppleSpeechTranscriptionError::audioOpenFailed(u"file_missing"_s);
    EXPECT_TRUE(sawCanTranscribeOff);
    EXPECT_TRUE(scene.speech.analyzers.analyzers.empty()) << "the engine is never asked";
    EXPECT_EQ(scene.note->transcriptionStatus(), MessageTranscriptionStatus::failed);
    EXPECT_EQ(scene.note->transcriptionFailureDetail(), failureDetailForError(std::make_exception_ptr(missing)));
    EXPECT_EQ(scene.note->audioFileURLString(), scene.audio.toString());
    // Comparing the whole list also proves that the failure is announced exactly once.
    EXPECT_EQ(harness.statusBar.statusTexts, QStringList{u"Transcription failed: "_s + missing.userText()});
    EXPECT_EQ(scene.state->appleSpeechAssetErrorMessage(), missing.userText());
    EXPECT_EQ(scene.state->systemSpeech().appleSpeechTranscriptionGeneration, std::nullopt);
    EXPECT_EQ(scene.state->currentTranscribingMessage(), nullptr);
    EXPECT_EQ(harness.floatingRecorder.transcribingDetails, QStringList{QString()}) << "the detail is cleared";
    EXPECT_FALSE(scene.state->canTranscribe()) << "the stored snapshot is not ready";
}

// The run releases only the live state of its own note's dictation: a
// recording transcribed while another dictation streams leaves it alone.
TEST(VirevidStateAppleSpeechFileStart, theCleanUpReleasesOnlyTheNotesOwnLiveDictation) {
    // Both rounds run the same checks with ownDictation as the expected answer. For true the
    // release is logged, the live state is gone and the inserter entry is removed; for false
    // nothing is logged and both are still there.
    for (const bool ownDictation : {true, false}) {
        SCOPED_TRACE(ownDictation ? "the note's own dictation" : "another note's dictation");
        StateHarness harness;
        AppleSpeechRunScene scene(harness, ownDictation ? MessageSourceType::fnQuick : MessageSourceType::recorded);
        scene.startLiveDictation(ownDictation);
        // Copied before the run, since the run may drop the live state, while the log text and the
        // inserter map are checked by this ID afterwards.
        const QUuid session = scene.live->sessionID;
        LogCapture log;

        runTask(scene.state->systemSpeech().transcribeWithAppleSpeech(scene.audio));

        // QUuid::toString gives lower-case digits, and the logged line carries the ID in upper
        // case without braces. A mismatch here would fail the first round but let the second pass
        // without proving anything.
        const QString released = u"[Apple Speech] releasing live voice typing state for session %1 \u2014 "
                                 u"transcription ended without a live commit"_s.arg(
                                     session.toString(QUuid::WithoutBraces).toUpper());
        EXPECT_EQ(log.contains(released), ownDictation);
        EXPECT_EQ(scene.state->voiceTyping().appleSpeechLiveVoiceTypingState == nullptr, ownDictation);
        EXPECT_EQ(scene.state->voiceTyping().appleSpeechLiveInserterBySession.contains(session), !ownDictation);
    }
}

// A deleted note gets neither a failure nor a status text, and no analyser is opened for it. The
// clean-up still has to happen: the note's live state, the generation and the current note are all
// cleared, just as after a run that did its work.
TEST(VirevidStateAppleSpeechFileStart, aNoteNoLongerWantedEndsSilently) {
    StateHarness harness;
    AppleSpeechRunScene scene(harness, MessageSourceType::fnQuick);
    scene.startLiveDictation(true);
    scene.note->setIsDeleted(true);

    runTask(scene.state->systemSpeech().transcribeWithAppleSpeech(scene.audio));

    EXPECT_TRUE(scene.speech.analyzers.analyzers.empty());
    EXPECT_EQ(harness.streamingRecorder.detachments, 0) << "the live session is not finished";
    EXPECT_TRUE(harness.statusBar.statusTexts.isEmpty());
    EXPECT_EQ(scene.note->transcriptionStatus(), MessageTranscriptionStatus::normal);
    EXPECT_EQ(scene.state->voiceTyping().appleSpeechLiveVoiceTypingState, nullptr);
    EXPECT_EQ(scene.state->systemSpeech().appleSpeechTranscriptionGeneration, std::nullopt);
    EXPECT_EQ(scene.state->currentTranscribingMessage(), nullptr);
}

// The final text comes from the live session that is already open on the engine, so the hand-over
// to a file run must not take place. The note ends with the final "hello there" in place of the
// live "hello".
TEST(VirevidStateAppleSpeechFileStart, aLiveDictationThatProducedTheTextRecordsItsLocale) {
    StateHarness harness;
    AppleSpeechRunScene scene(harness, MessageSourceType::fnQuick);
    scene.startLiveDictation(true, u"hello"_s);
    // Deliberately different from the en_US the engine session is started with below, so the
    // locale recorded at the end can be traced to the live state and not to the engine.
    scene.live->resolvedLocale = u"en_GB"_s;
    scene.speech.script({FakeSystemSpeech::finalResult(u"hello there"_s, 0, 1)});
    // The engine session must be open before the run starts and must carry the live state's own
    // session ID, as that ID is what ties the two together.
    runTask(scene.speech.engine()->startLiveSession(u"en_US"_s, scene.live->sessionID, ignoreLiveUpdate));

    runTask(scene.state->systemSpeech().transcribeWithAppleSpeech(scene.audio));

    // The one analyser is that of the live session; a file run would have opened a second.
    EXPECT_EQ(scene.speech.analyzers.analyzers.size(), 1u) << "no file run after the live result";
    EXPECT_TRUE(scene.state->systemSpeech().appleSpeechLastRunProducedResult);
    EXPECT_EQ(scene.state->systemSpeech().appleSpeechLastRunLocale, u"en_GB"_s) << "the live state's locale, as it was";
    EXPECT_EQ(scene.state->systemSpeech().appleSpeechLastRunRequestedIdentifier, u"en"_s);
    EXPECT_EQ(scene.note->text(), u"hello there"_s);
    EXPECT_EQ(scene.note->transcriptionStatus(), MessageTranscriptionStatus::normal);
    EXPECT_EQ(scene.state->voiceTyping().appleSpeechLiveVoiceTypingState, nullptr) << "consumed by the live commit";
    EXPECT_EQ(scene.state->currentTranscribingMessage(), nullptr);
}

// Without a live dictation the file run takes over with a fresh snapshot;
// its result records the run's own locale and requested language.
TEST(VirevidStateAppleSpeechFileStart, theFileRunGetsAFreshSnapshotAndRecordsItsLocale) {
    StateHarness harness;
    AppleSpeechRunScene scene(harness, MessageSourceType::imported);
    scene.speech.script({FakeSystemSpeech::finalResult(u"from the file"_s, 0, 1)});
    const QUuid previous = QUuid::createUuid();
    // A generation left over from an earlier run. The new start must replace it, neither keeping
    // it nor refusing to run because of it.
    scene.state->systemSpeech().appleSpeechTranscriptionGeneration = previous;
    std::optional<QUuid> seenGeneration;
    // The generation is read while the analyser is being opened, because it exists only during the
    // run: by the time runTask returns it has been cleared again.
    scene.speech.analyzers.whenOpening = [&](const QString&) {
        seenGeneration = scene.state->systemSpeech().appleSpeechTranscriptionGeneration;
    };

    runTask(scene.state->systemSpeech().transcribeWithAppleSpeech(scene.audio));

    // Must be an ASSERT, since front() on an empty container is undefined behaviour.
    ASSERT_EQ(scene.speech.analyzers.analyzers.size(), 1u);
    EXPECT_TRUE(scene.speech.analyzers.analyzers.front()->startedOnFile);
    ASSERT_TRUE(seenGeneration.has_value());
    EXPECT_NE(*seenGeneration, previous) << "every start takes a new generation";
    EXPECT_TRUE(scene.state->systemSpeech().appleSpeechCapabilityStorage.isReady()) << "the fresh snapshot is stored";
    EXPECT_EQ(scene.state->systemSpeech().appleSpeechCapabilityStorage.resolvedLocaleIdentifier, u"en_US"_s);
    EXPECT_TRUE(scene.state->canTranscribe()) << "back to the snapshot's readiness";
    EXPECT_TRUE(scene.state->systemSpeech().appleSpeechLastRunProducedResult);
    EXPECT_EQ(scene.state->systemSpeech().appleSpeechLastRunLocale, u"en_US"_s);
    EXPECT_EQ(scene.state->systemSpeech().appleSpeechLastRunRequestedIdentifier, u"en"_s);
    EXPECT_EQ(scene.note->text(), u"from the file"_s);
    EXPECT_EQ(scene.state->systemSpeech().appleSpeechTranscriptionGeneration, std::nullopt);
}

// Each block has its own harness and scene, so the status texts, analysers and asset message of
// one ending cannot show up in the next.
TEST(VirevidStateAppleSpeechFileStart, eachKindOfFailureEndsTheNoteItsOwnWay) {
    {
        SCOPED_TRACE("no final result: the no-speech outcome");
        StateHarness harness;
        AppleSpeechRunScene scene(harness);
        // An empty script lets the analyser finish without any final result. That counts as an
        // outcome and not an error, so the note gets the no-speech text, is not marked failed, and
        // no asset error is published.
        scene.speech.script({});
        runTask(scene.state->systemSpeech().transcribeWithAppleSpeech(scene.audio));
        EXPECT_EQ(scene.note->text(), StatusTexts::kNoSpeechDetected.text());
        EXPECT_NE(scene.note->transcriptionStatus(), MessageTranscriptionStatus::failed);
        EXPECT_EQ(scene.state->appleSpeechAssetErrorMessage(), std::nullopt);
        EXPECT_FALSE(scene.state->systemSpeech().appleSpeechLastRunProducedResult);
    }
    {
        SCOPED_TRACE("the user's stop while the engine works: the audio is kept");
        StateHarness harness;
        AppleSpeechRunScene scene(harness);
        // The result is scripted but held back, which keeps the run in progress until release()
        // and gives the cancellation a definite point to arrive at.
        scene.speech.script({FakeSystemSpeech::finalResult(u"late"_s, 0, 1)}).holdResults = true;
        LogCapture log;
        bool done = false;
        std::exception_ptr error;
        // Driven by hand because runTask would return only once the run is over, leaving no moment
        // to cancel it. The driver, error and done must outlive the run, which writes to them
        // through the pointers.
        QCoro::Task<> driver =
            runtask_detail::driveVoid(scene.state->systemSpeech().transcribeWithAppleSpeech(scene.audio), &error, &done);
        // Both conditions are needed: the analyser must exist so that it can be released later,
        // and the state must count as transcribing so that there is a run to cancel.
        ASSERT_TRUE(spinUntil([&] { return !scene.speech.analyzers.analyzers.empty() && scene.state->isTranscribing(); }));
        scene.state->dispatch().cancelTranscription();
        // Wait until the cancellation has reached the backend before releasing the analyser;
        // released sooner, the held "late" could arrive first and end up as the note's text.
        ASSERT_TRUE(spinUntil([&] { return harness.backendRuns.appleSpeechCancellations == 1; }));
        scene.speech.analyzers.analyzers.front()->release();
        runtask_detail::spin(done, std::chrono::seconds(60));
        ASSERT_TRUE(done);
        EXPECT_TRUE(log.contains(u"[Apple Speech] Cancelled with no usable partial \u2014 preserving audio"_s));
        EXPECT_EQ(scene.note->text(), u"Transcription cancelled. Your audio was kept."_s);
        EXPECT_NE(scene.note->transcriptionStatus(), MessageTranscriptionStatus::failed);
        EXPECT_EQ(harness.statusBar.statusTexts, QStringList{u"Transcription cancelled"_s});
    }
    {
        SCOPED_TRACE("the reservation limit: published as the asset error with the release offered");
        StateHarness harness;
        AppleSpeechRunScene scene(harness);
        // Handed straight to the failure path, so neither the engine nor a script is needed to
        // bring the limit about.
        const AppleSpeechCapabilityError limit(AppleSpeechCapabilityError::Kind::reservationLimit);
        runTask(scene.state->systemSpeech().failAppleSpeechRun(std::make_exception_ptr(limit)));
        EXPECT_EQ(scene.note->transcriptionStatus(), MessageTranscriptionStatus::failed);
        EXPECT_EQ(scene.state->appleSpeechAssetErrorMessage(), limit.userText());
        EXPECT_TRUE(scene.state->appleSpeechCanReleaseReservations());
        EXPECT_EQ(harness.statusBar.statusTexts, QStringList{u"Transcription failed: "_s + limit.userText()});
    }
    {
        SCOPED_TRACE("text typed live is kept: nothing more");
        StateHarness harness;
        AppleSpeechRunScene scene(harness, MessageSourceType::fnQuick);
        // The surrounding blanks and the line break are there to be trimmed: "  typed so far \n"
        // must end as "typed so far" in the note.
        scene.startLiveDictation(true, u"  typed so far \n"_s);
        const QUuid session = scene.live->sessionID;
        // With no engine session opened for the dictation and no file to read, neither way can
        // give a final text, which is what the last stage name records.
        QFile::remove(scene.audio.toLocalFile());
        runTask(scene.state->systemSpeech().transcribeWithAppleSpeech(scene.audio));
        EXPECT_EQ(scene.note->text(), u"typed so far"_s);
        EXPECT_EQ(scene.note->transcriptionStatus(), MessageTranscriptionStatus::normal);
        EXPECT_TRUE(harness.statusBar.statusTexts.isEmpty());
        // Looked up by the session ID copied earlier, as the disposition is kept per session.
        EXPECT_EQ(scene.state->voiceTyping().appleSpeechLiveInsertionDispositionBySession.value(session),
                  VoiceTypingLiveInsertionDisposition::partialTextPreserved);
        EXPECT_EQ(scene.stages(session).last(),
                  u"input_completed:partial_text_preserved:apple_live_and_file_final_failed"_s);
        EXPECT_EQ(scene.state->currentTranscribingMessage(), nullptr);
    }
}

// Only the analyser's own errors reach the model card as the asset error;
// a time-out or a failed save fails the note without blaming the assets.
TEST(VirevidStateAppleSpeechFileStart, onlyTheAnalysersOwnErrorsShowAsTheAssetError) {
    // The description is expected in the status text in each case; assetError says whether the
    // same words must also appear as the asset error message.
    struct Case {
        const char* name;
        std::exception_ptr error;
        QString description;
        bool assetError;
    };
    const AppleSpeechTranscriptionError failed = AppleSpeechTranscriptionError::transcriptionFailed(u"boom"_s);
    const TranscriptionBackendWatchdogError timeout = TranscriptionBackendWatchdogError::noProgressTimeout();
    const Case cases[] = {
        {"the analyser failed", std::make_exception_ptr(failed), failed.userText(), true},
        {"no progress for 300 s", std::make_exception_ptr(timeout), timeout.userText(), false},
        {"the decode record was not saved", std::make_exception_ptr(std::runtime_error("disk full")), u"disk full"_s,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StateHarness harness;
        AppleSpeechRunScene scene(harness);

        runTask(scene.state->systemSpeech().failAppleSpeechRun(c.error));

        EXPECT_EQ(scene.note->transcriptionStatus(), MessageTranscriptionStatus::failed);
        EXPECT_EQ(harness.statusBar.statusTexts, QStringList{u"Transcription failed: "_s + c.description});
        EXPECT_EQ(scene.state->appleSpeechAssetErrorMessage(),
                  c.assetError ? std::optional<QString>(c.description) : std::nullopt);
        // Even the analyser's own failure does not offer the release; in the case of the
        // reservation limit above it is offered.
        EXPECT_FALSE(scene.state->appleSpeechCanReleaseReservations());
    }
}

// The clean-up clears the generation only if it is still the one it was called with. The second
// call, with the matching ID, shows that the first left the value alone because of the mismatch
// and not because it never clears anything.
TEST(VirevidStateAppleSpeechFileStart, anOlderRunsCleanUpLeavesANewerGenerationAlone) {
    StateHarness harness;
    auto state = harness.makeState();
    const QUuid older = QUuid::createUuid();
    const QUuid newer = QUuid::createUuid();
    state->systemSpeech().appleSpeechTranscriptionGeneration = newer;
    state->systemSpeech().finishAppleSpeechRun(std::nullopt, older);
    EXPECT_EQ(state->systemSpeech().appleSpeechTranscriptionGeneration, newer);
    state->systemSpeech().finishAppleSpeechRun(std::nullopt, newer);
    EXPECT_EQ(state->systemSpeech().appleSpeechTranscriptionGeneration, std::nullopt);
}

TEST(VirevidStateAppleSpeechFileStart, theLiveSessionTestNeedsAStateAndItsOwnSession) {
    StateHarness harness;
    AppleSpeechRunScene scene(harness);
    const QUuid other = QUuid::createUuid();
    // With no live state and no session given, both sides are absent; that must not count as a
    // match.
    EXPECT_FALSE(scene.state->systemSpeech().isAppleSpeechLiveVoiceTypingSession(std::nullopt)) << "no state, no session";
    EXPECT_FALSE(scene.state->systemSpeech().isAppleSpeechLiveVoiceTypingSession(other)) << "no state";
    // The dictation belongs to another note, yet its session is recognised below: what counts is
    // the live state's session ID, not whose note it is.
    scene.startLiveDictation(false);
    EXPECT_TRUE(scene.state->systemSpeech().isAppleSpeechLiveVoiceTypingSession(scene.live->sessionID));
    EXPECT_FALSE(scene.state->systemSpeech().isAppleSpeechLiveVoiceTypingSession(other));
    EXPECT_FALSE(scene.state->systemSpeech().isAppleSpeechLiveVoiceTypingSession(std::nullopt));
}
