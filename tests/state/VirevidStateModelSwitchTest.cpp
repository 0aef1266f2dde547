// The backend switch and the Virevid model change: the system speech
// backend over the machine's PocketSphinx models, the refusals, and the two
// gates, the busy notice and the dictation wait on the fake clock.
#include "StateHarness.h"

#include "state/ProgressTicker.h"
#include "core/LinuxFileOps.h"
#include "platform/media/FfmpegAudioFileWriters.h"
#include "platform/speech/PocketSphinxModelFolder.h"
#include "platform/speech/PocketSphinxSpeechAssetInventory.h"
#include "platform/speech/PocketSphinxSpeechLocales.h"
#include "recognition/applespeech/AppleSpeechCapabilityService.h"
#include "recognition/applespeech/AppleSpeechLocaleResolutionLog.h"
#include "recognition/applespeech/AppleSpeechTranscriberEngine.h"
#include "recognition/dispatch/TranscriptionOperationGate.h"

#include "fakes/platform/FakeTemporaryFolders.h"
#include "fakes/platform/speech/FakeSpeechAnalyzers.h"
#include "fakes/platform/speech/FakeSystemSpeechLocales.h"
#include "support/LogCapture.h"
#include "support/RunTask.h"
#include "support/SpinUntil.h"
#include "support/TempDir.h"
#include "state/recording/RecordingState.h"
#include "state/models/ModelsState.h"
#include "state/systemspeech/SystemSpeechState.h"
#include "state/languages/LanguagesState.h"
#include "state/voicetyping/VoiceTypingState.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kBusyNotice = u"A transcription is still running. Try switching models after it finishes."_s;
const QString kChangingFromLoadedTurbo =
    u"[VirevidState] Changing model to Virevid Small (was: Virevid Large V3 Turbo, loaded: true)"_s;
const QString kChangingFromUnloadedTurbo =
    u"[VirevidState] Changing model to Virevid Small (was: Virevid Large V3 Turbo, loaded: false)"_s;

// The system speech backend: the capability service over the machine's
// models, and an engine whose locales are the machine's too unless a test
// gives it others.
struct InstalledSystemSpeech {
    InstalledSystemSpeech(StateHarness& harness, QString systemLocale, SystemSpeechLocales* engineLocales = nullptr)
        : inventory(locales, harness.settings), log(harness.clock),
          service(std::make_shared<AppleSpeechCapabilityService>(
              locales, inventory, harness.osFeatures, harness.settings, harness.clock,
              [systemLocale] {
                  const QString region = systemLocale.section(u'_', 1);
                  return AppleSpeechSystemLanguages{{QString(systemLocale).replace(u'_', u'-')}, systemLocale, region};
              },
              std::nullopt, log)),
          engine(std::make_shared<AppleSpeechTranscriberEngine>(AppleSpeechTranscriberEngine::Services{
              harness.osFeatures, engineLocales ? *engineLocales : locales, analyzers, folders, writers, files,
              nullptr})) {}

    PocketSphinxSpeechLocales locales{PocketSphinxSpeechLocales::defaultModelRoot()};
    PocketSphinxSpeechAssetInventory inventory;
    AppleSpeechLocaleResolutionLog log;
    FakeSpeechAnalyzers analyzers;
    TempDir temp;
    FakeTemporaryFolders folders{temp.path()};
    LinuxFileOps files;
    FfmpegAudioFileWriters writers{files};
    std::shared_ptr<AppleSpeechCapabilityService> service;
    std::shared_ptr<AppleSpeechTranscriberEngine> engine;
};

bool englishModelAvailable() {
    if (englishModelPackageIsInstalled())
        return true;
    if (qEnvironmentVariableIsSet("CI"))
        ADD_FAILURE() << "the package pocketsphinx-en-us is not installed";
    return false;
}

class ModelSwitchTest : public ::testing::Test {
protected:
    void SetUp() override { harness.settings.seed(u"activeASRBackend"_s, u"virevid"_s); }
    // A Virevid load a switch made stale still runs to its end on the
    // harness's services: it must end before they go.
    void TearDown() override {
        QThreadPool::globalInstance()->waitForDone();
        settle();
        state.reset();
        QThreadPool::globalInstance()->waitForDone();
        settle();
    }

    void makeState(std::shared_ptr<AppleSpeechCapabilityService> service = nullptr,
                   std::shared_ptr<AppleSpeechTranscriberEngine> engine = nullptr) {
        VirevidStateServices services = harness.services();
        services.appleSpeechCapabilityService = std::move(service);
        services.appleSpeechEngine = std::move(engine);
        state = std::make_unique<VirevidState>(services, true);
        state->setStatusBarController(harness.statusBar.create());
    }
    // Virevid loaded from a synthetic file on the scripted runtime.
    void loadVirevid() {
        harness.modelLoads.writeSyntheticVirevidModel(VirevidModel::largeTurbo);
        harness.models.largeDownloaded = true;
        state->models().loadVirevidModel();
        ASSERT_TRUE(spinUntil([&] { return state->isModelLoaded(); }));
        ASSERT_NE(state->virevidContext, nullptr);
    }
    static void settle() {
        for (int round = 0; round < 20; ++round) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }
    // Awake time passes in 50-ms steps, as the polls sleep.
    void advance(double seconds) {
        for (double passed = 0; passed < seconds - 1e-9; passed += 0.05) {
            harness.clock.advance(0.05);
            settle();
        }
    }

    LogCapture log;
    StateHarness harness;
    std::unique_ptr<VirevidState> state;
};

// Gates on the fake clock, so that their 30-s waits pass in test time.
class GatedSwitchTest : public ModelSwitchTest {
protected:
    void SetUp() override {
        ModelSwitchTest::SetUp();
        harness.transcriptionGateOverride = &transcription;
        harness.modelSwitchGateOverride = &modelSwitch;
        harness.models.largeDownloaded = true;
        harness.models.smallDownloaded = true;
        makeState();
    }
    TranscriptionOperationGate::Lease hold(TranscriptionOperationGate& gate) {
        return runTask(gate.acquire(TranscriptionGateOperation::fileTranscription, 1));
    }

    TranscriptionOperationGate transcription{harness.clock, harness.clock, nullptr};
    TranscriptionOperationGate modelSwitch{harness.clock, harness.clock, nullptr};
};

// --- The system speech backend over PocketSphinx -----------------------------------------

TEST_F(ModelSwitchTest, virevidToTheSystemSpeechBackendAndBack) {
    if (!englishModelAvailable())
        GTEST_SKIP() << "the package pocketsphinx-en-us is not installed";
    InstalledSystemSpeech speech(harness, u"en_US"_s);
    makeState(speech.service, speech.engine);
    state->setSelectedLanguageCode(u"en"_s);
    loadVirevid();
    const quint64 generation = state->models().modelLoadGeneration;

    runTask(state->models().changeBackend(ASRBackend::appleSpeechTranscriber, std::nullopt, false));

    EXPECT_TRUE(log.contains(u"[VirevidState] Switching backend from virevid to appleSpeechTranscriber"_s));
    EXPECT_EQ(state->activeBackend(), u"appleSpeechTranscriber"_s);
    EXPECT_EQ(state->languages().selectedLanguage(), TranscriptionLanguage::english);
    EXPECT_TRUE(state->appleSpeechLanguageMappings().contains(TranscriptionLanguage::english));
    EXPECT_TRUE(state->systemSpeech().appleSpeechCapabilityStorage.isReady());
    EXPECT_EQ(state->systemSpeech().appleSpeechCapabilityStorage.resolvedLocaleIdentifier, std::optional<QString>(u"en_US"_s));
    // The probe and the confirmed snapshot, each recorded: one observation.
    EXPECT_EQ(state->systemSpeech().appleSpeechAssetHistory.lastKnownState.value(u"en_US"_s), AppleSpeechAssetState::installed);
    EXPECT_EQ(state->systemSpeech().appleSpeechAssetHistory.transitions.size(), 1);
    EXPECT_TRUE(state->systemSpeech().appleSpeechAssetHistory.everInstalledLocales.contains(u"en_US"_s));
    EXPECT_TRUE(state->isModelLoaded());
    EXPECT_TRUE(state->canTranscribe());
    EXPECT_EQ(state->progressTicker->modelLoadingProgress(), 1.0);
    EXPECT_EQ(state->modelLoadError(), std::nullopt);
    EXPECT_EQ(state->virevidContext, nullptr);
    EXPECT_GT(state->models().modelLoadGeneration, generation);
    EXPECT_EQ(state->models().pendingModelSwitchCount, 0);
    EXPECT_EQ(state->transcriptionGate.activeLease(), std::nullopt);
    EXPECT_EQ(state->modelSwitchGate.activeLease(), std::nullopt);
    EXPECT_EQ(log.countStartingWith(u"[VirevidState] Apple Speech reservation failed"_s), 0);

    // Held, so that the load is still seen running once the switch returns.
    harness.modelLoads.holdVirevidLoads = true;
    runTask(state->models().changeBackend(ASRBackend::virevid, VirevidModel::largeTurbo, false));

    EXPECT_TRUE(log.contains(u"[VirevidState] Switching backend from appleSpeechTranscriber to virevid"_s));
    EXPECT_EQ(state->activeBackend(), u"virevid"_s);
    EXPECT_EQ(state->currentModel(), VirevidModel::largeTurbo);
    EXPECT_TRUE(state->models().isLoadingVirevidModel);
    EXPECT_FALSE(state->canTranscribe());
    ASSERT_TRUE(spinUntil([&] { return harness.modelLoads.pendingVirevidLoads() == 1; }));
    harness.modelLoads.finishVirevidLoad();
    ASSERT_TRUE(spinUntil([&] { return state->isModelLoaded() && state->virevidContext != nullptr; }));
    EXPECT_EQ(harness.modelLoads.virevidRuntime.modelLoads().size(), 2u);
}

// The engine cannot prepare the locale the service confirmed: the switch
// ends before anything changed and the error is the asset error.
TEST_F(ModelSwitchTest, aLocaleTheEngineCannotPrepareKeepsTheCurrentBackend) {
    if (!englishModelAvailable())
        GTEST_SKIP() << "the package pocketsphinx-en-us is not installed";
    FakeSystemSpeechLocales engineLocales;
    engineLocales.available = false;
    InstalledSystemSpeech speech(harness, u"en_US"_s, &engineLocales);
    makeState(speech.service, speech.engine);
    state->setSelectedLanguageCode(u"en"_s);
    loadVirevid();

    runTask(state->models().changeBackend(ASRBackend::appleSpeechTranscriber, std::nullopt, false));

    EXPECT_EQ(log.countStartingWith(u"[VirevidState] Apple Speech reservation failed: "_s), 1);
    EXPECT_TRUE(state->appleSpeechAssetErrorMessage().has_value());
    EXPECT_EQ(state->activeBackend(), u"virevid"_s);
    EXPECT_TRUE(state->isModelLoaded());
    EXPECT_TRUE(state->canTranscribe());
    EXPECT_NE(state->virevidContext, nullptr);
    EXPECT_EQ(state->models().pendingModelSwitchCount, 0);
}

// --- Refusals ---------------------------------------------------------------------------

TEST_F(ModelSwitchTest, refusedSwitchesLogTheirLineAndChangeNothing) {
    struct Case {
        const char* name;
        ASRBackend target;
        std::function<void(StateHarness&)> arrange;
        QString line;
    };
    const Case cases[] = {
        {"parakeet not cached", ASRBackend::parakeet, [](StateHarness& h) { h.modelLoads.parakeetCached = false; },
         u"[VirevidState] Parakeet model not cached; keeping current backend"_s},
        {"sensevoice missing", ASRBackend::senseVoice, [](StateHarness&) {},
         u"[VirevidState] SenseVoice model not cached; keeping current backend"_s},
        {"qwen3 not verified", ASRBackend::qwen3Asr17BMLX8Bit, [](StateHarness&) {},
         u"[VirevidState] Qwen3-ASR 1.7B unavailable; keeping current backend"_s},
        {"qwen3 on an older system", ASRBackend::qwen3Asr17BMLX8Bit,
         [](StateHarness& h) {
             h.modelLoads.installQwen3Model();
             h.osFeatures.qwen3ASRSystem = false;
         },
         u"[VirevidState] Qwen3-ASR 1.7B unavailable; keeping current backend"_s},
        {"meeting active", ASRBackend::parakeet,
         [](StateHarness& h) {
             h.modelLoads.parakeetCached = true;
             h.meetings.lifecycleActive = true;
         },
         u"[VirevidState] changeBackend(parakeet) blocked: meeting recording in progress (MQ-118)"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture caseLog;
        StateHarness h;
        h.settings.seed(u"activeASRBackend"_s, u"virevid"_s);
        c.arrange(h);
        std::unique_ptr<VirevidState> s = h.makeState();
        h.modelLoads.writeSyntheticVirevidModel(VirevidModel::largeTurbo);
        s->models().loadVirevidModel();
        ASSERT_TRUE(spinUntil([&] { return s->isModelLoaded(); }));
        const std::shared_ptr<VirevidContext> engine = s->virevidContext;
        const quint64 generation = s->models().modelLoadGeneration;
        s->setSelectedLanguageCode(u"en"_s);

        runTask(s->models().changeBackend(c.target, std::nullopt, true));

        EXPECT_EQ(caseLog.count(c.line), 1);
        EXPECT_EQ(caseLog.countStartingWith(u"[VirevidState] Switching backend"_s), 0);
        EXPECT_EQ(s->activeBackend(), u"virevid"_s);
        EXPECT_EQ(s->selectedLanguageCode(), u"en"_s);
        EXPECT_TRUE(s->isModelLoaded());
        EXPECT_TRUE(s->canTranscribe());
        EXPECT_EQ(s->virevidContext, engine);
        EXPECT_EQ(s->models().modelLoadGeneration, generation);
        EXPECT_EQ(s->models().pendingModelSwitchCount, 0);
        EXPECT_EQ(h.modelLoads.parakeetLoadCalls(), 0);
        QThreadPool::globalInstance()->waitForDone();
        settle();
        s.reset();
    }
}

// The user's own choice of SenseVoice clears its crash breaker; the same
// switch from the local API leaves it. Virevid goes, SenseVoice loads.
TEST_F(ModelSwitchTest, aSwitchToSenseVoiceDropsVirevidAndClearsTheBreakerOnlyWhenChosen) {
    makeState();
    loadVirevid();
    harness.modelLoads.installSenseVoiceModel();
    // Held, so that the switch's end is seen before the load's.
    harness.modelLoads.holdSenseVoiceLoads = true;

    runTask(state->models().changeBackend(ASRBackend::senseVoice, std::nullopt, false));
    EXPECT_EQ(harness.modelLoads.senseVoiceBreakerResets(), 0);
    EXPECT_EQ(log.count(u"[VirevidState] Switching backend from virevid to senseVoice"_s), 1);
    EXPECT_EQ(state->activeBackend(), u"senseVoice"_s);
    EXPECT_EQ(state->virevidContext, nullptr);
    EXPECT_FALSE(state->isModelLoaded());
    EXPECT_FALSE(state->canTranscribe());
    EXPECT_EQ(harness.modelLoads.senseVoiceLoadCalls(), 1);

    ASSERT_TRUE(spinUntil([&] { return harness.modelLoads.pendingSenseVoiceLoads() == 1; }));
    harness.modelLoads.holdSenseVoiceLoads = false;
    harness.modelLoads.finishSenseVoiceLoad();
    ASSERT_TRUE(spinUntil([&] { return state->isSenseVoiceModelLoaded(); }));
    runTask(state->models().changeBackend(ASRBackend::virevid, std::nullopt, false));
    ASSERT_TRUE(spinUntil([&] { return state->isModelLoaded() && state->virevidContext != nullptr; }));
    ASSERT_EQ(harness.modelLoads.unloadedSenseVoice().size(), 1u);
    EXPECT_EQ(state->senseVoiceContext, nullptr);
    runTask(state->models().changeBackend(ASRBackend::senseVoice, std::nullopt, true));
    EXPECT_EQ(harness.modelLoads.senseVoiceBreakerResets(), 1);
    EXPECT_EQ(state->models().pendingModelSwitchCount, 0);
    ASSERT_TRUE(spinUntil([&] { return state->isSenseVoiceModelLoaded(); }));
}

// The user's choice of Qwen3-ASR removes a tripped crash breaker; the local
// API's switch leaves it.
TEST_F(ModelSwitchTest, aChosenQwen3SwitchClearsItsCrashBreaker) {
    harness.modelLoads.installQwen3Model();
    harness.settings.seed(u"qwenMLXFailCount"_s, 2);
    makeState();
    runTask(state->models().changeBackend(ASRBackend::qwen3Asr17BMLX8Bit, std::nullopt, false));
    EXPECT_EQ(harness.settings.intValue(u"qwenMLXFailCount"_s), std::optional<qint64>(2));
    EXPECT_EQ(state->activeBackend(), u"qwen3Asr17BMLX8Bit"_s);
    ASSERT_TRUE(spinUntil([&] { return state->models().qwen3ASR17BModelLoadingTask == nullptr; }));

    runTask(state->models().changeBackend(ASRBackend::virevid, std::nullopt, false));
    EXPECT_FALSE(state->isQwen3ModelLoaded());
    EXPECT_EQ(state->qwen3ASR17BContext, nullptr);
    runTask(state->models().changeBackend(ASRBackend::qwen3Asr17BMLX8Bit, std::nullopt, true));
    EXPECT_FALSE(harness.settings.contains(u"qwenMLXFailCount"_s));
    ASSERT_TRUE(spinUntil([&] { return state->models().qwen3ASR17BModelLoadingTask == nullptr; }));
}

// A Parakeet engine object that holds its model already is adopted, with no
// second load.
TEST_F(ModelSwitchTest, aParakeetEngineThatLoadedMeanwhileIsAdopted) {
    makeState();
    loadVirevid();
    harness.modelLoads.parakeetCached = true;
    state->parakeetContext = harness.modelLoads.loadedParakeetEngine();
    state->progressTicker->setModelLoadingProgress(0.4);

    runTask(state->models().changeBackend(ASRBackend::parakeet, std::nullopt, false));

    EXPECT_EQ(log.count(u"[VirevidState] Adopting Parakeet context that loaded during backend switch"_s), 1);
    EXPECT_EQ(harness.modelLoads.parakeetLoadCalls(), 0);
    EXPECT_TRUE(harness.modelLoads.unloadedParakeet().empty());
    EXPECT_TRUE(state->isParakeetModelLoaded());
    EXPECT_TRUE(state->isModelLoaded());
    EXPECT_TRUE(state->canTranscribe());
    EXPECT_EQ(state->progressTicker->modelLoadingProgress(), 1.0);
    EXPECT_EQ(state->virevidContext, nullptr);
    EXPECT_EQ(state->activeBackend(), u"parakeet"_s);

    // Back to Virevid: the Parakeet engine is unloaded and let go.
    const std::shared_ptr<ParakeetContext> parakeet = state->parakeetContext;
    runTask(state->models().changeBackend(ASRBackend::virevid, std::nullopt, false));
    ASSERT_EQ(harness.modelLoads.unloadedParakeet().size(), 1u);
    EXPECT_EQ(harness.modelLoads.unloadedParakeet().front(), parakeet);
    EXPECT_EQ(state->parakeetContext, nullptr);
    EXPECT_FALSE(state->isParakeetModelLoaded());
    ASSERT_TRUE(spinUntil([&] { return state->isModelLoaded() && state->virevidContext != nullptr; }));
}

// German has no PocketSphinx model, and neither has the system's language:
// nothing resolves, the automatic snapshot and its message are stored.
TEST_F(ModelSwitchTest, aLanguageWithoutAModelKeepsTheCurrentBackend) {
    InstalledSystemSpeech speech(harness, u"de_DE"_s);
    makeState(speech.service, speech.engine);
    state->setSelectedLanguageCode(u"de"_s);
    loadVirevid();

    runTask(state->models().changeBackend(ASRBackend::appleSpeechTranscriber, std::nullopt, false));

    EXPECT_EQ(log.count(
                  u"[VirevidState] Apple Speech has no supported requested/system locale; keeping current backend"_s),
              1);
    EXPECT_FALSE(state->appleSpeechLanguageMappings().contains(TranscriptionLanguage::german));
    EXPECT_FALSE(state->systemSpeech().appleSpeechCapabilityStorage.isReady());
    // A snapshot without a resolved locale leaves the history as it was.
    EXPECT_TRUE(state->systemSpeech().appleSpeechAssetHistory.transitions.isEmpty());
    EXPECT_EQ(state->activeBackend(), u"virevid"_s);
    EXPECT_EQ(state->selectedLanguageCode(), u"de"_s);
    EXPECT_TRUE(state->isModelLoaded());
    EXPECT_NE(state->virevidContext, nullptr);
    EXPECT_EQ(state->models().pendingModelSwitchCount, 0);
}

TEST_F(ModelSwitchTest, aModelChangeIsRefusedDuringAMeetingAndForAModelNotDownloaded) {
    makeState();
    harness.meetings.lifecycleActive = true;
    harness.models.smallDownloaded = true;
    runTask(state->models().changeModel(VirevidModel::small));
    EXPECT_EQ(log.count(u"[VirevidState] changeModel(Virevid Small) blocked: meeting recording in progress (MQ-118)"_s),
              1);

    // Before the meeting gate there is no meeting to protect.
    harness.osFeatures.meetingCapture = false;
    harness.models.smallDownloaded = false;
    runTask(state->models().changeModel(VirevidModel::small));
    EXPECT_EQ(log.count(u"[VirevidState] Cannot change to model Virevid Small - not installed"_s), 1);
    EXPECT_EQ(state->currentModel(), VirevidModel::largeTurbo);
    EXPECT_EQ(state->models().pendingModelSwitchCount, 0);
    EXPECT_EQ(log.countStartingWith(u"[TranscriptionGate]"_s), 0);
}

// --- Model change ------------------------------------------------------------------------

TEST_F(ModelSwitchTest, theModelLoadedAlreadyIsNoSwitchAndAnotherOneLoads) {
    makeState();
    loadVirevid();
    const LogCapture quiet;
    runTask(state->models().changeModel(VirevidModel::largeTurbo));
    EXPECT_TRUE(quiet.lines().isEmpty());

    harness.models.smallDownloaded = true;
    harness.modelLoads.writeSyntheticVirevidModel(VirevidModel::small);
    harness.settings.seed(u"activeASRBackend"_s, u"virevid"_s);
    // Held, so that the load is still seen running once the change returns.
    harness.modelLoads.holdVirevidLoads = true;
    runTask(state->models().changeModel(VirevidModel::small));
    EXPECT_EQ(log.count(kChangingFromLoadedTurbo), 1);
    EXPECT_EQ(state->currentModel(), VirevidModel::small);
    EXPECT_EQ(state->activeBackend(), u"virevid"_s);
    EXPECT_TRUE(state->models().isLoadingVirevidModel);
    EXPECT_EQ(state->models().pendingModelSwitchCount, 0);
    ASSERT_TRUE(spinUntil([&] { return harness.modelLoads.pendingVirevidLoads() == 1; }));
    harness.modelLoads.finishVirevidLoad();
    ASSERT_TRUE(spinUntil([&] { return state->isModelLoaded() && state->virevidContext != nullptr; }));
}

// A Virevid model change from another backend releases that backend's
// engine, and Virevid, whose model then loads, is the active backend.
TEST_F(ModelSwitchTest, aModelChangeFromParakeetReleasesItsEngineAndMakesVirevidActive) {
    harness.settings.seed(u"activeASRBackend"_s, u"parakeet"_s);
    makeState();
    harness.models.smallDownloaded = true;
    harness.modelLoads.writeSyntheticVirevidModel(VirevidModel::small);
    const std::shared_ptr<ParakeetContext> parakeet = harness.modelLoads.loadedParakeetEngine();
    state->parakeetContext = parakeet;
    state->setParakeetModelLoaded(true);
    harness.modelLoads.holdVirevidLoads = true;

    runTask(state->models().changeModel(VirevidModel::small));

    ASSERT_EQ(harness.modelLoads.unloadedParakeet().size(), 1u);
    EXPECT_EQ(harness.modelLoads.unloadedParakeet().front(), parakeet);
    EXPECT_EQ(state->parakeetContext, nullptr);
    EXPECT_FALSE(state->isParakeetModelLoaded());
    EXPECT_EQ(state->activeBackend(), u"virevid"_s);
    EXPECT_EQ(state->currentModel(), VirevidModel::small);
    EXPECT_TRUE(state->models().isLoadingVirevidModel);
    ASSERT_TRUE(spinUntil([&] { return harness.modelLoads.pendingVirevidLoads() == 1; }));
    harness.modelLoads.finishVirevidLoad();
    ASSERT_TRUE(spinUntil([&] { return state->isModelLoaded(); }));
}

// A running recording is stopped and handed on before the model changes;
// with nothing recording, recording control is not asked.
TEST_F(ModelSwitchTest, aModelChangeStopsARunningRecordingFirst) {
    harness.settings.seed(u"activeASRBackend"_s, u"parakeet"_s);
    makeState();
    harness.models.smallDownloaded = true;
    harness.modelLoads.writeSyntheticVirevidModel(VirevidModel::small);
    bool recordingWhenReleased = false;
    harness.auhal->onStop = [&] { recordingWhenReleased = state->parakeetContext != nullptr; };
    state->parakeetContext = harness.modelLoads.loadedParakeetEngine();
    state->setParakeetModelLoaded(true);
    state->setRecording(true);
    state->recording().activeRecorderIsAUHAL = true;

    runTask(state->models().changeModel(VirevidModel::small));

    harness.auhal->onStop = {};
    EXPECT_EQ(harness.auhal->calls().count(u"auhal.stopRecording"_s), 1);
    EXPECT_FALSE(state->isRecording());
    // The stop came before the engine it recorded for was released.
    EXPECT_TRUE(recordingWhenReleased);
    EXPECT_EQ(state->currentModel(), VirevidModel::small);
    ASSERT_TRUE(spinUntil([&] { return state->isModelLoaded(); }));

    harness.models.largeDownloaded = true;
    harness.modelLoads.writeSyntheticVirevidModel(VirevidModel::largeTurbo);
    runTask(state->models().changeModel(VirevidModel::largeTurbo));
    EXPECT_EQ(harness.auhal->calls().count(u"auhal.stopRecording"_s), 1);
}

// --- The gates on the fake clock ---------------------------------------------------------

TEST_F(GatedSwitchTest, theSwitchGateComesFirstAndTheTranscriptionGateInsideIt) {
    const TranscriptionOperationGate::Lease other = hold(modelSwitch);
    QCoro::Task<void> switching = state->models().changeModel(VirevidModel::small);
    settle();
    // Waiting for the switch gate, it holds nothing else.
    EXPECT_EQ(state->models().pendingModelSwitchCount, 1);
    EXPECT_EQ(modelSwitch.queuedCount(), 1);
    EXPECT_EQ(transcription.activeLease(), std::nullopt);

    const TranscriptionOperationGate::Lease running = hold(transcription);
    modelSwitch.release(other);
    settle();
    ASSERT_TRUE(modelSwitch.activeLease());
    EXPECT_EQ(modelSwitch.activeLease()->operation, TranscriptionGateOperation::modelSwitch);
    EXPECT_EQ(transcription.queuedCount(), 1);
    EXPECT_EQ(state->currentModel(), VirevidModel::largeTurbo);

    transcription.release(running);
    settle();
    EXPECT_TRUE(switching.isReady());
    EXPECT_EQ(state->currentModel(), VirevidModel::small);
    EXPECT_EQ(modelSwitch.activeLease(), std::nullopt);
    EXPECT_EQ(transcription.activeLease(), std::nullopt);
    EXPECT_EQ(state->models().pendingModelSwitchCount, 0);
    EXPECT_EQ(log.countStartingWith(u"[TranscriptionGate] acquired operation=model-switch"_s), 2);
}

// Two requests for one model run one after the other: the second finds the
// first's load under both gates and skips it.
TEST_F(GatedSwitchTest, aSecondRequestForTheSameModelFindsItLoading) {
    harness.modelLoads.writeSyntheticVirevidModel(VirevidModel::small);
    harness.modelLoads.holdVirevidLoads = true;
    const TranscriptionOperationGate::Lease running = hold(transcription);
    QCoro::Task<void> first = state->models().changeModel(VirevidModel::small);
    QCoro::Task<void> second = state->models().changeModel(VirevidModel::small);
    settle();
    EXPECT_EQ(state->models().pendingModelSwitchCount, 2);
    EXPECT_EQ(modelSwitch.queuedCount(), 1);

    transcription.release(running);
    settle();
    EXPECT_TRUE(first.isReady());
    EXPECT_TRUE(second.isReady());
    EXPECT_EQ(log.count(kChangingFromUnloadedTurbo), 1);
    EXPECT_EQ(log.count(u"[VirevidState] Model Virevid Small already loading, skipping duplicate load"_s), 1);
    EXPECT_EQ(state->models().pendingModelSwitchCount, 0);
    EXPECT_TRUE(state->models().isLoadingVirevidModel);
    harness.modelLoads.finishVirevidLoad();
    ASSERT_TRUE(spinUntil([&] { return state->isModelLoaded(); }));
}

TEST_F(GatedSwitchTest, aTranscriptionHeldPastThirtySecondsShowsTheBusyNoticeUntilItEnds) {
    harness.settings.seed(u"activeASRBackend"_s, u"parakeet"_s);
    const TranscriptionOperationGate::Lease running = hold(transcription);
    QCoro::Task<void> switching = state->models().changeBackend(ASRBackend::virevid, VirevidModel::small, false);
    settle();
    EXPECT_EQ(state->models().pendingModelSwitchCount, 1);
    EXPECT_EQ(transcription.queuedCount(), 1);

    advance(29.9);
    EXPECT_FALSE(switching.isReady());
    EXPECT_EQ(state->modelLoadError(), std::nullopt);
    advance(0.2);
    EXPECT_TRUE(switching.isReady());
    EXPECT_EQ(state->modelLoadError(), kBusyNotice);
    EXPECT_EQ(log.countStartingWith(u"[VirevidState] Backend switch gave up waiting for the transcription gate: "_s),
              1);
    EXPECT_EQ(state->models().pendingModelSwitchCount, 0);
    EXPECT_EQ(modelSwitch.activeLease(), std::nullopt);
    EXPECT_EQ(state->currentModel(), VirevidModel::largeTurbo);
    EXPECT_EQ(state->activeBackend(), u"parakeet"_s);

    // The notice stays while the transcription runs and goes once it ended.
    advance(5);
    EXPECT_EQ(state->modelLoadError(), kBusyNotice);
    transcription.release(running);
    advance(0.6);
    EXPECT_EQ(state->modelLoadError(), std::nullopt);

    // The model change gives up the same way, with its own label.
    const TranscriptionOperationGate::Lease again = hold(transcription);
    QCoro::Task<void> changing = state->models().changeModel(VirevidModel::small);
    advance(30.1);
    EXPECT_TRUE(changing.isReady());
    EXPECT_EQ(log.countStartingWith(u"[VirevidState] Model change gave up waiting for the transcription gate: "_s), 1);
    EXPECT_EQ(state->models().pendingModelSwitchCount, 0);
    EXPECT_EQ(state->currentModel(), VirevidModel::largeTurbo);
    transcription.release(again);
}

// A meeting that starts while a switch waits ends it at the next look,
// before anything changed.
TEST_F(GatedSwitchTest, aMeetingThatStartsWhileTheSwitchWaitsEndsIt) {
    harness.modelLoads.parakeetCached = true;
    const TranscriptionOperationGate::Lease other = hold(modelSwitch);
    QCoro::Task<void> switching = state->models().changeBackend(ASRBackend::parakeet, std::nullopt, false);
    settle();
    harness.meetings.lifecycleActive = true;
    modelSwitch.release(other);
    settle();
    EXPECT_TRUE(switching.isReady());
    EXPECT_EQ(log.count(u"[VirevidState] changeBackend(parakeet) cancelled: meeting lifecycle became active"_s), 1);
    EXPECT_EQ(state->activeBackend(), u"virevid"_s);
    EXPECT_EQ(state->models().pendingModelSwitchCount, 0);

    // During a recording stop the switch waits; a meeting begun meanwhile ends it.
    harness.meetings.lifecycleActive = false;
    state->recording().recordingStopInProgress = true;
    QCoro::Task<void> changing = state->models().changeModel(VirevidModel::small);
    advance(2);
    EXPECT_FALSE(changing.isReady());
    harness.meetings.lifecycleActive = true;
    state->recording().recordingStopInProgress = false;
    advance(0.05);
    EXPECT_TRUE(changing.isReady());
    EXPECT_EQ(
        log.count(u"[VirevidState] changeModel(Virevid Small) cancelled after wait: meeting lifecycle became active"_s),
        1);
    EXPECT_EQ(state->currentModel(), VirevidModel::largeTurbo);
    EXPECT_EQ(state->models().pendingModelSwitchCount, 0);
    EXPECT_EQ(transcription.activeLease(), std::nullopt);
}

TEST_F(GatedSwitchTest, theCountNeverFallsBelowZero) {
    state->models().pendingModelSwitchCount = 0;
    state->models().endModelSwitch();
    EXPECT_EQ(state->models().pendingModelSwitchCount, 0);
    // A switch that ends in a gate failure lowers only what it raised.
    const TranscriptionOperationGate::Lease running = hold(transcription);
    harness.settings.seed(u"activeASRBackend"_s, u"parakeet"_s);
    QCoro::Task<void> switching = state->models().changeModel(VirevidModel::small);
    settle();
    state->models().pendingModelSwitchCount = 0;
    advance(30.1);
    EXPECT_TRUE(switching.isReady());
    EXPECT_EQ(state->models().pendingModelSwitchCount, 0);
    transcription.release(running);
}

TEST_F(GatedSwitchTest, aDictationEndingLetsTheSwitchGoOnAndOneOfTwoMinutesEndsIt) {
    state->voiceTyping().fnSessionID = QUuid::createUuid();
    QCoro::Task<void> switching = state->models().changeModel(VirevidModel::small);
    advance(1);
    EXPECT_FALSE(switching.isReady());
    state->voiceTyping().fnSessionID.reset();
    advance(0.05);
    EXPECT_TRUE(switching.isReady());
    EXPECT_EQ(state->currentModel(), VirevidModel::small);

    state->voiceTyping().shortcutVoiceTypingSessionID = QUuid::createUuid();
    QCoro::Task<void> back = state->models().changeModel(VirevidModel::largeTurbo);
    advance(119.9);
    EXPECT_FALSE(back.isReady());
    advance(0.2);
    EXPECT_TRUE(back.isReady());
    EXPECT_EQ(log.count(u"[VirevidState] Model switch to Virevid Large V3 Turbo timed out waiting for Voice Typing"_s),
              1);
    EXPECT_EQ(state->currentModel(), VirevidModel::small);
    EXPECT_EQ(state->models().pendingModelSwitchCount, 0);
    EXPECT_EQ(modelSwitch.activeLease(), std::nullopt);
    EXPECT_EQ(transcription.activeLease(), std::nullopt);
}

} // namespace
