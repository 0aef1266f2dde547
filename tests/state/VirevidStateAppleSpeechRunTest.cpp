// A note's file run with the system speech analyser: its receipt, the
// verified bypass, the duration check, the volatile preview, the no-progress
// watchdog, ownership by generation and a stale import, over the real
// capability service and engine on fake analysers.
#include "state/VirevidState.h"

#include "AppleSpeechRunScene.h"
#include "library/receipts/AudioImportTransactionReceipt.h"
#include "library/record/Message.h"
#include "recognition/failuredetails/TranscriptionFailureDetails.h"
#include "recognition/applespeech/AppleSpeechTranscriptionError.h"
#include "recognition/dispatch/TranscriptionBackendWatchdogError.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/RunTask.h"
#include "support/SpinUntil.h"
#include "state/systemspeech/SystemSpeechState.h"
#include "state/import/MediaImportState.h"
#include "state/voicetyping/VoiceTypingState.h"

#include <QSysInfo>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

// A run started on the test's event loop, driven by the test.
struct RunningAppleSpeechRun {
    // Drives the coroutine with pointers to error and done, so the object has to stay where it was
    // built. The run goes on whenever the test spins the event loop.
    explicit RunningAppleSpeechRun(AppleSpeechRunScene& scene)
        : driver(runtask_detail::driveVoid(scene.state->systemSpeech().transcribeWithAppleSpeech(scene.audio), &error, &done)) {}
    // Waits at most 60 seconds. Since the wait can end without the run being over, each test
    // asserts done afterwards before it looks at the outcome.
    void finish() { runtask_detail::spin(done, std::chrono::seconds(60)); }
    // done and error are declared before driver because members are initialised in declaration
    // order. Were driver first, a run that ended inside the constructor would have its done flag
    // set back to false by the initialiser. Destruction goes the other way, so driver goes before
    // the two members it writes to.
    bool done = false;
    std::exception_ptr error;
    QCoro::Task<> driver;
};

// The volatile counterpart of FakeSystemSpeech::finalResult, scripted ahead of a final result that
// has to replace it.
SpeechTranscriberResult partialSpeech(const QString& text) {
    return {text, false, 0, 0};
}

// A template, so that make_exception_ptr stores the concrete error type; through a base class
// reference the copy would be sliced and failureDetailForError would get a different error.
template <typename E>
void expectFailedWith(const AppleSpeechRunScene& scene, const E& error, const QString& description) {
    // A failure has to show in three places: the note's status, its stored detail and the status
    // bar. The status texts are compared as a whole list, so a second report of the same failure,
    // or any other text before it, fails the check too.
    EXPECT_EQ(scene.note->transcriptionStatus(), MessageTranscriptionStatus::failed);
    EXPECT_EQ(scene.note->transcriptionFailureDetail(), failureDetailForError(std::make_exception_ptr(error)));
    EXPECT_EQ(scene.harness.statusBar.statusTexts, QStringList{u"Transcription failed: "_s + description});
}

} // namespace

// Looks at one run twice: while the engine holds its result, when receipt, duration and watchdog
// must already be in place, and after the end, when the text and stages are written and the state
// is idle again.
TEST(VirevidStateAppleSpeechRun, aFileRunWritesItsReceiptDurationStagesAndProgress) {
    StateHarness harness;
    AppleSpeechRunScene scene(harness, MessageSourceType::fnQuick);
    // A dictation whose live state already ended: its stages are recorded.
    const QUuid session = QUuid::createUuid();
    // The stages are looked up by session, and this entry is what ties the note to one.
    scene.state->voiceTyping().voiceTypingSessionByMessageID.insert(scene.note->id(), session);
    // holdResults keeps the scripted result back until release(), which gives the test a steady
    // moment in the middle of the run to inspect.
    scene.speech.script({FakeSystemSpeech::finalResult(u"words of the file"_s, 0, 1)}).holdResults = true;

    RunningAppleSpeechRun run(scene);
    // An analyser exists once the run is past its duration check, so its appearance marks the
    // point from which the checks below hold.
    ASSERT_TRUE(spinUntil([&] { return !scene.speech.analyzers.analyzers.empty(); }));
    EXPECT_TRUE(scene.state->isTranscribing());
    EXPECT_TRUE(scene.state->canCancelTranscription());
    EXPECT_FALSE(scene.state->showPercentage());
    EXPECT_FALSE(scene.state->canTranscribe());
    EXPECT_NE(scene.state->activeTranscriptionWatchdog, nullptr);
    EXPECT_EQ(scene.note->cachedAudioDuration(), 2.0);
    EXPECT_EQ(scene.state->currentAudioDuration, 2.0);
    const ASRRouteReceipt& receipt = scene.receipt();
    EXPECT_EQ(receipt.effectiveLanguage, u"en_US"_s);
    EXPECT_EQ(receipt.resolvedLocaleIdentifier, u"en_US"_s);
    EXPECT_EQ(receipt.systemAssetState, u"installed"_s);
    EXPECT_EQ(receipt.segmentation, u"apple_speechanalyzer_file_final"_s);
    EXPECT_EQ(receipt.runtimeOSVersion, QSysInfo::prettyProductName());
    EXPECT_FALSE(harness.messageIndex.enqueuedSaves.empty()) << "the receipt is saved before the engine works";
    // Has to come before finish(): with the result still held the run could not end and the wait
    // would use up its 60 seconds.
    scene.speech.analyzers.analyzers.front()->release();
    run.finish();

    ASSERT_TRUE(run.done);
    EXPECT_EQ(scene.note->text(), u"words of the file"_s);
    // The exact list pins the order and rules out a stage recorded twice. The first four are
    // recorded as started, while the last carries the outcome of saving.
    EXPECT_EQ(scene.stages(session),
              (QStringList{u"audio_decoded:started"_s, u"inference_started:started"_s,
                           u"inference_completed:started"_s, u"final_ready:started"_s, u"result_persisted:ok"_s}));
    EXPECT_FALSE(scene.state->isTranscribing());
    EXPECT_EQ(scene.state->activeTranscriptionWatchdog, nullptr);
    EXPECT_TRUE(scene.state->canTranscribe());
}

// The run writes its decoder and decoded duration into the import receipt the note already
// carries, and leaves the text on the note as for other sources.
TEST(VirevidStateAppleSpeechRun, anImportRecordsItsDecodeInItsTransaction) {
    StateHarness harness;
    AppleSpeechRunScene scene(harness, MessageSourceType::imported);
    AudioImportTransactionReceipt transaction = AudioImportTransactionReceipt::begin(QUuid::createUuid(), false, 1.0);
    transaction.ownedMedia = OwnedAudioImportReceipt{u"a.wav"_s, 10, u"00"_s, 2.0, {}, {}, {}, {}, {}};
    scene.note->setAudioImportTransaction(transaction);
    // The generation in the note's transaction, the current one and the active one for this note
    // all agree here. With a different active generation the run would count as stale and end
    // without writing anything, as aStaleImportEndsSilently shows.
    scene.state->mediaImport().currentAudioImportGeneration = transaction.generation;
    scene.state->mediaImport().activeAudioImportGenerations.insert(scene.note->id(), transaction.generation);
    scene.speech.script({FakeSystemSpeech::finalResult(u"imported words"_s, 0, 1)});

    runTask(scene.state->systemSpeech().transcribeWithAppleSpeech(scene.audio));

    const std::optional<OwnedAudioImportReceipt> media = scene.note->audioImportTransaction()->ownedMedia;
    // An assertion that stops the test, because media is dereferenced right after.
    ASSERT_TRUE(media);
    EXPECT_EQ(media->decoder, std::optional<QString>(u"apple_speechanalyzer_av_audio_file"_s));
    // value_or(0) turns a missing duration into a plain failure: 0 is 2.0 away from the expected
    // value, far beyond the tolerance of 0.001.
    EXPECT_NEAR(media->decodedDurationSeconds.value_or(0), 2.0, 0.001);
    EXPECT_EQ(scene.note->text(), u"imported words"_s);
}

// A snapshot that is not ready runs only under a bypass verified for its
// own locale, and then keeps the stored snapshot as it was.
TEST(VirevidStateAppleSpeechRun, aVerifiedBypassTranscribesWithoutTheInstalledSnapshot) {
    // The scene transcribes en_US, so the first bypass matches and the second belongs to another
    // locale.
    for (const QString& bypass : {u"en_US"_s, u"de_DE"_s}) {
        SCOPED_TRACE(bypass.toStdString());
        StateHarness harness;
        AppleSpeechRunScene scene(harness, MessageSourceType::recorded, false);
        scene.speech.script({FakeSystemSpeech::finalResult(u"bypassed"_s, 0, 1)});
        scene.state->systemSpeech().appleSpeechStatusBypassLocale = bypass;
        // A copy taken before the run, to prove later that the bypass did not mark the asset as
        // installed in the stored snapshot.
        const AppleSpeechCapabilitySnapshot stored = scene.state->systemSpeech().appleSpeechCapabilityStorage;
        LogCapture log;

        runTask(scene.state->systemSpeech().transcribeWithAppleSpeech(scene.audio));

        // The receipt keeps the real asset state and appends a suffix, so a bypassed run can be
        // told from one with an installed asset, which records plain "installed".
        if (bypass == u"en_US"_s) {
            EXPECT_TRUE(log.contains(u"[Apple Speech] transcribing en_US despite status supported (verified bypass)"_s));
            EXPECT_EQ(scene.receipt().systemAssetState, u"availableToDownload_status_bypass"_s);
            EXPECT_EQ(scene.note->text(), u"bypassed"_s);
            EXPECT_EQ(scene.state->systemSpeech().appleSpeechCapabilityStorage, stored) << "no installed snapshot was required";
            EXPECT_TRUE(scene.state->systemSpeech().appleSpeechLastRunProducedResult);
        } else {
            // The error names en_US, the locale the run needed, and not the de_DE of the bypass.
            // No analyser is created, so the refusal comes before the engine.
            const AppleSpeechTranscriptionError missing = AppleSpeechTranscriptionError::assetNotInstalled(u"en_US"_s);
            expectFailedWith(scene, missing, missing.userText());
            EXPECT_TRUE(scene.speech.analyzers.analyzers.empty());
        }
    }
}

// Each unusable duration must end the run with the same error, before an analyser is created and
// before the receipt is touched.
TEST(VirevidStateAppleSpeechRun, aDurationThatCannotBeMeasuredFailsBeforeTheEngine) {
    // Infinity passes a test for being positive, and NaN compares false with everything, so a
    // check such as "duration <= 0" lets both through. They are listed to keep the finite check in
    // place.
    const std::optional<double> durations[] = {std::nullopt, 0.0, -1.0, std::numeric_limits<double>::infinity(),
                                               std::numeric_limits<double>::quiet_NaN()};
    for (const std::optional<double>& duration : durations) {
        SCOPED_TRACE(duration ? std::to_string(*duration) : std::string("none"));
        StateHarness harness;
        AppleSpeechRunScene scene(harness);
        harness.virevidRuns.probeAnswer = duration;
        scene.speech.script({FakeSystemSpeech::finalResult(u"never"_s, 0, 1)});
        // Held by value: a reference to the note's receipt would follow any change, and the
        // comparison at the end would compare the receipt with itself.
        const ASRRouteReceipt before = scene.receipt();

        runTask(scene.state->systemSpeech().transcribeWithAppleSpeech(scene.audio));

        const AppleSpeechTranscriptionError unreadable =
            AppleSpeechTranscriptionError::audioOpenFailed(u"duration_unavailable"_s);
        expectFailedWith(scene, unreadable, unreadable.userText());
        EXPECT_TRUE(scene.speech.analyzers.analyzers.empty());
        EXPECT_EQ(scene.receipt(), before) << "no receipt before the engine is asked";
    }
}

// Both conditions are needed, so each of the last two cases drops one: the setting in the second,
// the quick dictation in the third.
TEST(VirevidStateAppleSpeechRun, volatileTextReachesThePanelOnlyForAQuickDictationWithThePreviewOn) {
    struct Case {
        const char* name;
        MessageSourceType source;
        bool preview;
        bool shown;
    };
    const Case cases[] = {
        {"quick dictation, preview on", MessageSourceType::fnQuick, true, true},
        {"quick dictation, preview off", MessageSourceType::fnQuick, false, false},
        {"recording, preview on", MessageSourceType::recorded, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StateHarness harness;
        AppleSpeechRunScene scene(harness, c.source);
        // Set before the run starts, because the transcriber is configured for volatile results
        // while the run creates its analyser.
        scene.state->setAppleSpeechVolatileHUDPreviewEnabled(c.preview);
        // The partial "hel" comes first and the final "hello" after it, so the note's text also
        // proves that volatile text is not kept.
        scene.speech.script({partialSpeech(u"hel"_s), FakeSystemSpeech::finalResult(u"hello"_s, 0, 1)});

        runTask(scene.state->systemSpeech().transcribeWithAppleSpeech(scene.audio));
        // The panel is updated by work posted to the event loop, which may still be queued when
        // the run returns.
        runPostedWork();

        EXPECT_EQ(harness.floatingRecorder.transcribingDetails.contains(u"hel"_s), c.shown);
        // Without the preview the analyser is not even asked for volatile results. For the
        // recording this gives true && false, so the request is off although the setting is on.
        EXPECT_EQ(scene.speech.analyzers.analyzers.front()->transcriber.volatileResults, c.preview && c.shown);
        // last() needs a non-empty list, so this also requires the clearing entry in the cases
        // where no volatile text was shown.
        EXPECT_EQ(harness.floatingRecorder.transcribingDetails.last(), QString()) << "cleared at the end";
        EXPECT_EQ(scene.note->text(), u"hello"_s);
    }
}

// The callbacks act only for the run that still owns the backend.
TEST(VirevidStateAppleSpeechRun, aLateCallbackOfAnEarlierRunChangesNothing) {
    StateHarness harness;
    AppleSpeechRunScene scene(harness, MessageSourceType::fnQuick);
    const QUuid earlier = QUuid::createUuid();
    const QUuid current = QUuid::createUuid();
    // Setting the generation by hand stands for a current run; no engine is needed to test who may
    // write to the panel.
    scene.state->systemSpeech().appleSpeechTranscriptionGeneration = current;

    // The late text is sent first and both calls are drained together, so the exact list below
    // fails if the earlier generation got through.
    scene.state->systemSpeech().forwardAppleSpeechVolatileText(earlier, u"late words"_s);
    scene.state->systemSpeech().forwardAppleSpeechVolatileText(current, u"current words"_s);
    runPostedWork();

    EXPECT_EQ(harness.floatingRecorder.transcribingDetails, QStringList{u"current words"_s});
}

// Time is moved by the fake clock: 200 s, activity, 200 s more, then 101 s. After 400 s in total
// nothing is cancelled, because the last activity is 200 s old; at 301 s since that activity the
// watchdog cancels the run.
TEST(VirevidStateAppleSpeechRun, theWatchdogFailsARunWithoutProgressEvenIfAResultFollows) {
    StateHarness harness;
    AppleSpeechRunScene scene(harness);
    scene.speech.script({FakeSystemSpeech::finalResult(u"too late"_s, 0, 1)}).holdResults = true;
    RunningAppleSpeechRun run(scene);
    // Both conditions matter: the watchdog must be armed before the clock moves, and the analyser
    // must exist so that its held result can be released later.
    ASSERT_TRUE(spinUntil([&] {
        return scene.state->activeTranscriptionWatchdog != nullptr && !scene.speech.analyzers.analyzers.empty();
    }));

    // Activity of the run re-arms the time-out.
    harness.clock.advance(std::chrono::seconds(200));
    scene.state->systemSpeech().noteAppleSpeechActivity(*scene.state->systemSpeech().appleSpeechTranscriptionGeneration);
    // Lets the activity take effect at the 200 s mark. If the clock moved on first, the re-arming
    // could be measured from a later time.
    runPostedWork();
    harness.clock.advance(std::chrono::seconds(200));
    runPostedWork();
    EXPECT_EQ(harness.backendRuns.appleSpeechCancellations, 0);
    // Read before the time-out, since the time-out clears the generation and the cancelled run is
    // checked against it below.
    const std::optional<QUuid> generation = scene.state->systemSpeech().appleSpeechTranscriptionGeneration;
    ASSERT_TRUE(generation);
    harness.clock.advance(std::chrono::seconds(101));
    ASSERT_TRUE(spinUntil([&] { return harness.backendRuns.appleSpeechCancellations == 1; }));
    EXPECT_EQ(scene.state->systemSpeech().appleSpeechTranscriptionGeneration, std::nullopt);
    // The run is named, so the cancel reaches it even before it is active.
    EXPECT_EQ(harness.backendRuns.cancelledFileRuns, std::vector<std::optional<QUuid>>{generation});

    // The result arrives after the cancel. It must not rescue the run: the text is dropped and the
    // failure stays the time-out.
    scene.speech.analyzers.analyzers.front()->release();
    run.finish();

    ASSERT_TRUE(run.done);
    // The generation is gone as in the stale case, yet the error must be the time-out, so that the
    // user learns the real cause.
    const TranscriptionBackendWatchdogError timeout = TranscriptionBackendWatchdogError::noProgressTimeout();
    expectFailedWith(scene, timeout, timeout.userText());
    EXPECT_NE(scene.note->text(), u"too late"_s);
    EXPECT_FALSE(scene.state->systemSpeech().appleSpeechLastRunProducedResult);
    EXPECT_EQ(scene.state->activeTranscriptionWatchdog, nullptr);
}

// Ownership moves while the engine works. The old run must fail as stale, drop its words and leave
// the generation of the new owner in place during its clean-up.
TEST(VirevidStateAppleSpeechRun, aResultAfterANewerRunTookTheGenerationIsStale) {
    StateHarness harness;
    AppleSpeechRunScene scene(harness);
    scene.speech.script({FakeSystemSpeech::finalResult(u"old words"_s, 0, 1)}).holdResults = true;
    RunningAppleSpeechRun run(scene);
    ASSERT_TRUE(spinUntil([&] { return !scene.speech.analyzers.analyzers.empty(); }));
    const QUuid newer = QUuid::createUuid();
    // Replaces the generation while the result is held, which puts the change between the engine's
    // start and its answer.
    scene.state->systemSpeech().appleSpeechTranscriptionGeneration = newer;

    scene.speech.analyzers.analyzers.front()->release();
    run.finish();

    ASSERT_TRUE(run.done);
    const AppleSpeechTranscriptionError stale = AppleSpeechTranscriptionError::staleSession();
    expectFailedWith(scene, stale, stale.userText());
    EXPECT_NE(scene.note->text(), u"old words"_s);
    EXPECT_EQ(scene.state->systemSpeech().appleSpeechTranscriptionGeneration, newer) << "the newer run keeps its generation";
}

// A note whose import was replaced is left alone, whether the replacement
// came before the run or while the engine worked.
TEST(VirevidStateAppleSpeechRun, aStaleImportEndsSilently) {
    // With transaction generation g, the first pass starts with g + 1 as the active generation, so
    // the run is stale at once. The second starts with g and moves to g + 1 while the result is
    // held.
    for (const bool beforeTheRun : {true, false}) {
        SCOPED_TRACE(beforeTheRun ? "stale before the run" : "stale while the engine works");
        StateHarness harness;
        AppleSpeechRunScene scene(harness, MessageSourceType::imported);
        AudioImportTransactionReceipt transaction =
            AudioImportTransactionReceipt::begin(QUuid::createUuid(), false, 1.0);
        scene.note->setAudioImportTransaction(transaction);
        scene.state->mediaImport().currentAudioImportGeneration = transaction.generation;
        scene.state->mediaImport().activeAudioImportGenerations.insert(scene.note->id(),
                                                         transaction.generation + (beforeTheRun ? 1 : 0));
        // The hold matters in the second pass only; in the first no analyser is created, so
        // nothing has to be released.
        scene.speech.script({FakeSystemSpeech::finalResult(u"stale words"_s, 0, 1)}).holdResults = true;
        const QString textBefore = scene.note->text();
        ASRRouteReceipt receiptBefore = scene.receipt();

        RunningAppleSpeechRun run(scene);
        if (!beforeTheRun) {
            ASSERT_TRUE(spinUntil([&] { return !scene.speech.analyzers.analyzers.empty(); }));
            // Read again because the run writes its receipt before the engine answers. What must
            // not change is the receipt from here on.
            receiptBefore = scene.receipt();
            scene.state->mediaImport().activeAudioImportGenerations.insert(scene.note->id(), transaction.generation + 1);
            scene.speech.analyzers.analyzers.front()->release();
        }
        run.finish();

        ASSERT_TRUE(run.done);
        const ASRRouteReceipt receipt = scene.receipt();
        EXPECT_TRUE(harness.statusBar.statusTexts.isEmpty());
        // Unlike a stale generation of the backend, a replaced import is no failure: the status
        // stays normal and the status bar shows nothing.
        EXPECT_EQ(scene.note->transcriptionStatus(), MessageTranscriptionStatus::normal);
        EXPECT_EQ(scene.note->text(), textBefore);
        EXPECT_EQ(receipt, receiptBefore) << "no result reached the receipt";
        if (beforeTheRun) {
            EXPECT_TRUE(scene.speech.analyzers.analyzers.empty());
        }
        EXPECT_EQ(scene.state->currentTranscribingMessage(), nullptr) << "the clean-up ran";
        EXPECT_EQ(scene.state->systemSpeech().appleSpeechTranscriptionGeneration, std::nullopt);
    }
}

// A dictation whose live session declined is transcribed from its file
// under the fallback segmentation, without a second decode record.
TEST(VirevidStateAppleSpeechRun, aDeclinedLiveSessionFallsBackToTheFile) {
    StateHarness harness;
    AppleSpeechRunScene scene(harness, MessageSourceType::fnQuick);
    // Starts the live session that will decline, so the file run begins with a failed live attempt
    // behind it.
    scene.startLiveDictation(true);
    const QUuid session = scene.live->sessionID;
    // These words are scripted for the file pass, so finding them on the note proves that the
    // fallback produced the text.
    scene.speech.script({FakeSystemSpeech::finalResult(u"from the recording"_s, 0, 1)});
    LogCapture log;

    runTask(scene.state->systemSpeech().transcribeWithAppleSpeech(scene.audio));

    // Exactly one line, so the fallback is tried once and not repeated.
    EXPECT_EQ(log.countStartingWith(u"[Apple Speech] Live finalization failed; retrying final-only file path: "_s), 1);
    EXPECT_EQ(scene.receipt().segmentation, u"apple_speechanalyzer_live_to_file_fallback"_s);
    EXPECT_EQ(scene.note->text(), u"from the recording"_s);
    EXPECT_EQ(scene.stages(session).count(u"audio_decoded:started"_s), 1);
    // The live session has to let go of the streaming recorder once, even though its words are not
    // used.
    EXPECT_EQ(harness.streamingRecorder.detachments, 1);
}
