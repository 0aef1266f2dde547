// A dictation transcribed with Parakeet while the system speech analyser is
// not ready: adopting or loading the engine object within 10 s, the user's
// cancel, a backend change, the fallback receipt and the parked context.
#include "state/VirevidState.h"
#include "state/dispatch/DispatchState.h"

#include "ParakeetRunScene.h"
#include "StateHarness.h"
#include "state/ParakeetFallbackLoadRace.h"
#include "library/receipts/ASRRouteReceipt.h"
#include "library/record/Message.h"
#include "recognition/applespeech/AppleSpeechCapabilitySnapshot.h"
#include "recognition/applespeech/AppleSpeechServiceFixture.h"
#include "support/LogCapture.h"
#include "support/RunTask.h"
#include "support/SpinUntil.h"
#include "state/models/ModelsState.h"
#include "state/systemspeech/SystemSpeechState.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kFallbackStatusText = u"System speech is not ready: transcribing this recording with Parakeet"_s;

AppleSpeechCapabilitySnapshot fallbackNotReadySnapshot() {
    AppleSpeechCapabilitySnapshot snapshot;
    snapshot.reason = AppleSpeechCapabilityReason::assetRequired;
    snapshot.requestedLocaleIdentifier = u"en-US"_s;
    snapshot.resolvedLocaleIdentifier = u"en_US"_s;
    snapshot.assetState = AppleSpeechAssetState::availableToDownload;
    return snapshot;
}

AppleSpeechCapabilitySnapshot fallbackReadySnapshot() {
    AppleSpeechCapabilitySnapshot snapshot = fallbackNotReadySnapshot();
    snapshot.reason = AppleSpeechCapabilityReason::ready;
    snapshot.assetState = AppleSpeechAssetState::installed;
    return snapshot;
}

QCoro::Task<bool> fallbackFinished(QCoro::Task<> task) {
    co_await std::move(task);
    co_return true;
}

// A dictation being transcribed on the system speech backend, whose
// snapshot is not ready; Parakeet loads wait for the test.
struct FallbackScene {
    explicit FallbackScene(MessageSourceType source = MessageSourceType::fnQuick) {
        harness.settings.seed(u"activeASRBackend"_s, u"appleSpeechTranscriber"_s);
        harness.modelLoads.holdParakeetLoads = true;
        harness.messageIndex.backgroundSaveResult = true;
        state = harness.makeState();
        state->setStatusBarController(harness.statusBar.create());
        state->setSelectedLanguageCode(u"en"_s);
        note = std::make_shared<Message>(QUuid::createUuid(), u"t"_s, 1.0, source, std::nullopt);
        note->setAudioFileURLString(u"file:///tmp/fallback.m4a"_s);
        state->setMessages({note});
        state->setCurrentTranscribingMessage(note);
        state->setTranscribing(true);
        state->systemSpeech().appleSpeechCapabilityStorage = fallbackNotReadySnapshot();
        // The fallback must put the system speech readiness back.
        state->setCanTranscribe(true);
    }
    ~FallbackScene() {
        while (harness.modelLoads.pendingParakeetLoads() > 0)
            harness.modelLoads.finishParakeetLoad();
        // Each load measures the disk off the GUI thread; its answer must be
        // back before the fakes go.
        EXPECT_TRUE(spinUntil([&] {
            return log.countStartingWith(u"[ModelDiskSpace] backend="_s) >=
                   log.countStartingWith(u"[ModelLoad] event=start"_s);
        }));
        runPostedWork();
    }

    std::shared_ptr<StartedTask<bool>> start() {
        return startTask(fallbackFinished(state->systemSpeech().transcribeWithParakeetFallback(QUrl(u"file:///tmp/fallback.m4a"_s),
                                                                        fallbackNotReadySnapshot())));
    }
    // To its end, on a loaded context or a load that cannot start.
    void run() {
        runTask(state->systemSpeech().transcribeWithParakeetFallback(QUrl(u"file:///tmp/fallback.m4a"_s),
                                                      fallbackNotReadySnapshot()));
    }
    void awaitLoad() {
        ASSERT_TRUE(spinUntil([&] { return harness.modelLoads.pendingParakeetLoads() == 1; }));
        EXPECT_TRUE(state->canCancelTranscription());
        EXPECT_EQ(state->systemSpeech().parakeetLoadWaiters.size(), 1);
        EXPECT_TRUE(static_cast<bool>(state->systemSpeech().appleSpeechFallbackLoadCancellation));
    }
    void expectWaitOver() const {
        EXPECT_FALSE(state->canCancelTranscription());
        EXPECT_TRUE(state->systemSpeech().parakeetLoadWaiters.isEmpty());
        EXPECT_FALSE(static_cast<bool>(state->systemSpeech().appleSpeechFallbackLoadCancellation));
        EXPECT_FALSE(state->canTranscribe()) << "the system speech readiness is shown again";
    }

    StateHarness harness;
    std::unique_ptr<VirevidState> state;
    std::shared_ptr<Message> note;
    LogCapture log;
};

} // namespace

// An engine object already loaded is adopted at once: no load, no wait.
TEST(VirevidStateParakeetFallback, aLoadedParakeetRunsAtOnceUnderAParakeetReceipt) {
    FallbackScene scene;
    const std::shared_ptr<ParakeetContext> loaded = scene.harness.modelLoads.loadedParakeetEngine();
    scene.state->parakeetContext = loaded;

    scene.run();

    EXPECT_EQ(parakeet_run::parakeetRunsStoppedEarly(scene.log), 1);
    EXPECT_EQ(scene.harness.modelLoads.parakeetLoadCalls(), 0);
    // The fallback's panel first; then the run's own end (the scene's audio
    // file does not exist, so the dictation fails with its audio kept).
    EXPECT_EQ(scene.harness.floatingRecorder.shownStates,
              (QList<FloatingRecorderState::Kind>{FloatingRecorderState::Kind::appleSpeechFallback,
                                                  FloatingRecorderState::Kind::failedAudioSaved}));
    EXPECT_EQ(scene.harness.statusBar.statusTexts.value(0), kFallbackStatusText);
    EXPECT_TRUE(scene.log.contains(u"[Apple Speech] transcribing this recording with Parakeet instead "
                                   u"(apple_speech_not_ready:supported/assetRequired); selected backend unchanged"_s));
    ASSERT_TRUE(scene.note->asrRouteReceipt());
    EXPECT_FALSE(scene.harness.messageIndex.backgroundSaves.empty()) << "the receipt is saved";
    ASRRouteReceipt expected;
    expected.createdAt = scene.harness.clock.nowSeconds();
    expected.backend = u"parakeet"_s;
    expected.model = u"parakeet-tdt-0.6b-v3"_s;
    expected.requestedLanguage = u"en"_s;
    expected.effectiveLanguage = u"model_auto"_s;
    expected.detectedLanguage = u"unavailable"_s;
    expected.fallbackReason = u"apple_speech_not_ready:supported/assetRequired"_s;
    expected.segmentation = u"parakeet_native_token_timing"_s;
    EXPECT_EQ(*scene.note->asrRouteReceipt(), expected);
    EXPECT_EQ(scene.state->parakeetContext, loaded) << "the context stays parked";
    scene.expectWaitOver();
    EXPECT_EQ(scene.state->activeBackend(), u"appleSpeechTranscriber"_s);
}

// A load that answers in time: the wait was cancellable, and the new engine
// object stays parked after the run.
TEST(VirevidStateParakeetFallback, aFallbackLoadInTimeRunsTheNoteAndParksTheContext) {
    FallbackScene scene;
    auto run = scene.start();
    scene.awaitLoad();
    EXPECT_TRUE(scene.state->systemSpeech().parakeetModelLoadStartedForFallback);
    const std::shared_ptr<ParakeetContext> engine = scene.harness.modelLoads.heldParakeetEngine();
    scene.harness.clock.advance(9.9);
    runPostedWork();
    EXPECT_FALSE(run->done);
    scene.harness.modelLoads.finishParakeetLoad();
    ASSERT_TRUE(spinUntil([&] { return run->done; }));
    ASSERT_FALSE(run->error);

    EXPECT_EQ(parakeet_run::parakeetRunsStoppedEarly(scene.log), 1);
    EXPECT_EQ(scene.state->parakeetContext, engine);
    EXPECT_TRUE(scene.state->isParakeetModelLoaded());
    scene.expectWaitOver();
    // The time-out left behind has no effect any more.
    scene.harness.clock.advance(1);
    runPostedWork();
    EXPECT_EQ(scene.log.countStartingWith(u"[TranscriptionGate] parakeet_fallback_load_timeout_10s"_s), 0);
}

// No answer within 10 s fails the note; the load finishing later keeps its
// engine object for the next dictation.
TEST(VirevidStateParakeetFallback, aLoadSlowerThanTenSecondsFailsTheNoteButKeepsTheContext) {
    FallbackScene scene(MessageSourceType::recorded);
    auto run = scene.start();
    scene.awaitLoad();
    scene.harness.clock.advance(9.999);
    runPostedWork();
    EXPECT_FALSE(run->done);
    scene.harness.clock.advance(0.001);
    ASSERT_TRUE(spinUntil([&] { return run->done; }));
    ASSERT_FALSE(run->error);

    EXPECT_EQ(scene.log.countStartingWith(u"[TranscriptionGate] parakeet_fallback_load_timeout_10s: "_s), 1);
    EXPECT_EQ(scene.note->transcriptionStatus(), MessageTranscriptionStatus::failed);
    EXPECT_EQ(parakeet_run::parakeetRunsStoppedEarly(scene.log), 0);
    scene.expectWaitOver();

    const std::shared_ptr<ParakeetContext> engine = scene.harness.modelLoads.heldParakeetEngine();
    scene.harness.modelLoads.finishParakeetLoad();
    ASSERT_TRUE(spinUntil([&] { return scene.state->parakeetContext == engine; }));
    EXPECT_TRUE(scene.state->isParakeetModelLoaded());
    EXPECT_EQ(parakeet_run::parakeetRunsStoppedEarly(scene.log), 0);
}

// The user's cancel while the model loads: a cancelled transcription, not a
// failure. A recorded note keeps its audio; a dictation is resolved by the
// dictation's own failure handling, which keeps the text typed so far.
TEST(VirevidStateParakeetFallback, theUsersCancelDuringTheLoadEndsAsACancelledTranscription) {
    for (const MessageSourceType source : {MessageSourceType::recorded, MessageSourceType::fnQuick}) {
        SCOPED_TRACE(source == MessageSourceType::fnQuick ? "a dictation" : "a recording");
        FallbackScene scene(source);
        const bool dictation = source == MessageSourceType::fnQuick;
        if (dictation)
            scene.note->setText(u"hello there"_s);
        auto run = scene.start();
        scene.awaitLoad();
        scene.state->dispatch().cancelTranscription();
        ASSERT_TRUE(spinUntil([&] { return run->done; }));
        ASSERT_FALSE(run->error);

        EXPECT_TRUE(scene.log.contains(u"[Apple Speech] Parakeet fallback cancelled by the user while loading"_s));
        EXPECT_EQ(scene.harness.statusBar.statusTexts.last(), u"Transcription cancelled"_s);
        EXPECT_NE(scene.note->transcriptionStatus(), MessageTranscriptionStatus::failed);
        EXPECT_EQ(parakeet_run::parakeetRunsStoppedEarly(scene.log), 0);
        if (dictation) {
            EXPECT_EQ(scene.note->text(), u"hello there"_s);
        } else {
            EXPECT_EQ(scene.note->text(), u"Transcription cancelled. Your audio was kept."_s);
            EXPECT_EQ(scene.harness.floatingRecorder.calls().last(), u"recorder.hide"_s);
        }
        scene.expectWaitOver();
    }
}

TEST(VirevidStateParakeetFallback, aBackendChangeWhileLoadingFailsTheNote) {
    FallbackScene scene(MessageSourceType::recorded);
    auto run = scene.start();
    scene.awaitLoad();
    scene.harness.settings.setValue(u"activeASRBackend"_s, u"virevid"_s);
    scene.harness.modelLoads.finishParakeetLoad();
    ASSERT_TRUE(spinUntil([&] { return run->done; }));
    ASSERT_FALSE(run->error);

    EXPECT_EQ(scene.log.countStartingWith(u"[TranscriptionGate] parakeet_fallback_backend_changed: "_s), 1);
    EXPECT_EQ(scene.note->transcriptionStatus(), MessageTranscriptionStatus::failed);
    EXPECT_EQ(parakeet_run::parakeetRunsStoppedEarly(scene.log), 0);
    EXPECT_FALSE(scene.state->canCancelTranscription());
}

// A loader that cannot start a load answers at once: the note fails with
// the loader's reason, without waiting for the time-out.
TEST(VirevidStateParakeetFallback, aLoadThatCannotStartFailsAtOnce) {
    FallbackScene scene(MessageSourceType::recorded);
    scene.harness.modelLoads.parakeetCached = false;

    scene.run();

    EXPECT_TRUE(scene.log.contains(u"[Apple Speech] Parakeet fallback unavailable: parakeet_not_cached"_s))
        << scene.log.lines().join(u'\n').toStdString();
    EXPECT_EQ(scene.log.countStartingWith(u"[TranscriptionGate] parakeet_fallback_load_failed: "_s), 1);
    EXPECT_EQ(scene.note->transcriptionStatus(), MessageTranscriptionStatus::failed);
    EXPECT_EQ(scene.harness.modelLoads.parakeetLoadCalls(), 0);
    scene.expectWaitOver();
}

TEST(VirevidStateParakeetFallback, aFailedLoadFailsTheNoteWithItsReason) {
    FallbackScene scene(MessageSourceType::recorded);
    auto run = scene.start();
    scene.awaitLoad();
    scene.harness.modelLoads.failParakeetLoad(std::make_exception_ptr(std::runtime_error("toolkit refused")));
    ASSERT_TRUE(spinUntil([&] { return run->done; }));

    EXPECT_EQ(scene.log.countStartingWith(u"[Apple Speech] Parakeet fallback unavailable: "_s), 1);
    EXPECT_EQ(scene.log.countStartingWith(u"[TranscriptionGate] parakeet_fallback_load_failed: "_s), 1);
    scene.expectWaitOver();
}

// A Parakeet run that fails (its audio is gone) fails the note, and the
// readiness shown is the system speech one again, though the run's own end
// opened Parakeet's admission.
TEST(VirevidStateParakeetFallback, theRunsFailureEndsTheNoteAndTheReadinessIsReset) {
    FallbackScene scene;
    scene.state->parakeetContext = scene.harness.modelLoads.loadedParakeetEngine();

    scene.run();

    EXPECT_EQ(scene.log.countStartingWith(u"[Parakeet] File not found at path: "_s), 1);
    EXPECT_EQ(scene.note->transcriptionStatus(), MessageTranscriptionStatus::failed);
    EXPECT_TRUE(scene.note->transcriptionFailureDetail().has_value());
    EXPECT_FALSE(scene.state->canTranscribe());
}

// A note recycled while Parakeet loaded is not run: the panel closes.
TEST(VirevidStateParakeetFallback, aNoteNoLongerWantedIsNotRun) {
    FallbackScene scene;
    auto run = scene.start();
    scene.awaitLoad();
    scene.note->setIsDeleted(true);
    scene.harness.modelLoads.finishParakeetLoad();
    ASSERT_TRUE(spinUntil([&] { return run->done; }));
    EXPECT_EQ(parakeet_run::parakeetRunsStoppedEarly(scene.log), 0);
    EXPECT_FALSE(scene.note->asrRouteReceipt());
    EXPECT_EQ(scene.harness.floatingRecorder.calls().last(), u"recorder.hide"_s);
}

// The parked context goes once the system speech backend is ready again,
// and not while a Parakeet load runs.
TEST(VirevidStateParakeetFallback, theParkedContextIsReleasedAfterASuccessfulSystemSpeechRun) {
    FallbackScene scene;
    const std::shared_ptr<ParakeetContext> loaded = scene.harness.modelLoads.loadedParakeetEngine();
    scene.state->parakeetContext = loaded;
    scene.state->setParakeetModelLoaded(true);
    scene.run();
    ASSERT_EQ(scene.state->parakeetContext, loaded);

    scene.state->systemSpeech().appleSpeechCapabilityStorage = fallbackReadySnapshot();
    scene.state->models().loadParakeetModel(true);
    ASSERT_TRUE(scene.state->models().parakeetModelLoadingTask);
    runTask(scene.state->systemSpeech().releaseParkedParakeetFallbackContext(u"apple_speech_transcription_succeeded"_s));
    EXPECT_EQ(scene.state->parakeetContext, loaded) << "not while a load runs";

    ASSERT_TRUE(spinUntil([&] { return scene.harness.modelLoads.pendingParakeetLoads() == 1; }));
    scene.harness.modelLoads.finishParakeetLoad();
    ASSERT_TRUE(spinUntil([&] { return !scene.state->models().parakeetModelLoadingTask; }));
    const std::shared_ptr<ParakeetContext> parked = scene.state->parakeetContext;
    ASSERT_TRUE(parked);
    runTask(scene.state->systemSpeech().releaseParkedParakeetFallbackContext(u"apple_speech_transcription_succeeded"_s));
    EXPECT_EQ(scene.state->parakeetContext, nullptr);
    EXPECT_FALSE(scene.state->isParakeetModelLoaded());
    EXPECT_TRUE(scene.log.contains(
        u"[Apple Speech] released parked Parakeet fallback context (apple_speech_transcription_succeeded)"_s));
}
