// The composition root over the real platform layers: a private home and a
// private sound server, so nothing of the machine's own is touched.
#include "app/ApplicationServices.h"

#include "app/VirevidCppDemoApp.h"
#include "state/VirevidState.h"
#include "platform/speech/PocketSphinxModelFolder.h"
#include "audio/devices/MicrophoneManager.h"
#include "fakes/runtimes/mlx/sensevoice/SenseVoiceModelFolder.h"
#include "recognition/BackendRunControl.h"
#include "models/checks/EngineModelChecks.h"
#include "recognition/applespeech/AppleSpeechCapabilityService.h"
#include "recognition/applespeech/AppleSpeechTranscriberEngine.h"
#include "recognition/qwen3/Qwen3ASR17BContext.h"
#include "recognition/qwen3model/Qwen3ASR17BError.h"
#include "recognition/sensevoice/SenseVoiceContext.h"
#include "recognition/virevid/VirevidError.h"
#include "recognition/virevid/VirevidRunServices.h"
#include "runtimes/virevid/VirevidRuntimeError.h"
#include "runtimes/mlx/MlxError.h"
#include "runtimes/mlx/MlxRuntime.h"
#include "runtimes/mlx/qwen3/Qwen3AsrRuntime.h"
#include "runtimes/mlx/sensevoice/SenseVoiceModelRuntime.h"
#include "runtimes/onnxspeech/OnnxSenseVoiceRuntime.h"
#include "runtimes/onnxspeech/SpeakerDiarizationRunner.h"
#include "runtimes/onnxspeech/SpeechRunner.h"
#include "speakers/DiarizationManager.h"
#include "speakers/store/SpeakerModelInstallation.h"
#include "speakers/store/OnnxSpeakerModelFiles.h"
#include "models/ModelStore.h"
#include "core/FileOps.h"
#include "models/Sha256Hex.h"
#include "recognition/ModelLoadServices.h"
#include "models/onnx/OnnxModelFolderMarker.h"
#include "recognition/qwen3/Qwen3ASR17BTranscriptionResult.h"
#include "recognition/sensevoice/SenseVoiceTranscriptionResult.h"
#include "models/ParakeetLoadFailure.h"
#include "recognition/parakeet/engine/ParakeetContext.h"
#ifdef MURMURSCRIBE_HAVE_PARAKEET_LIBRARY
#include "parakeet-model-gen/ParakeetModelFiles.h"
#include "runtimes/parakeet/ParakeetModelFileNames.h"
#include "runtimes/parakeet/ParakeetModelOpenCheck.h"
#endif
#include "fakes/platform/FakeSettingsStore.h"
#include "platform/resources/ResourceLocator.h"
#include "support/OnnxSpeechTestModels.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/RunTask.h"
#include "support/PrivateHomeEnvironment.h"
#include "support/PrivatePulseAudio.h"
#include "support/RequiredTools.h"
#include "support/SpinUntil.h"
#include "support/TempDir.h"
#include "text/DominantLanguageRecognizer.h"
#include "text/SenseVoiceSilenceVote.h"
#include "text/SpokenPunctuationApplier.h"
#include "text/TranscriptTextRules.h"
#include "state/systemspeech/SystemSpeechState.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace Qt::Literals::StringLiterals;

TEST(ApplicationServices, theDeviceRegistryTheStateReadsSeesTheSoundServerAndTheUsersChoice) {
    PrivatePulseAudio daemon {{u"module-null-sink sink_name=speakers"_s,
                               u"module-sine-source source_name=usb-mic"_s}};
    TempDir home;
    PrivateHomeEnvironment environment(home.path(), daemon.server());
    auto settings = std::make_unique<FakeSettingsStore>(QMap<QString, QVariant> {{u"selectedMicrophoneId"_s, u"usb-mic"_s}});

    std::unique_ptr<ApplicationServices> services =
        ApplicationServices::createForLinux(std::move(settings), QCoreApplication::applicationFilePath());
    const MicrophoneSelection& selection = *services->microphones;
    EXPECT_TRUE(spinUntil([&] { return selection.selectedInputDevice().id == u"usb-mic"_s; }))
        << selection.selectedInputDevice().id.toStdString();
    EXPECT_NE(selection.selectedInputDevice().name, AudioInputDevice::automatic().name);
    // Everything goes down again in an order that holds: the registry and
    // the meter before the connection they listen to.
    services.reset();
}

// No Silero model ships, so the program keeps a silence-word result; were
// one there, the runtime in place loads nothing, and the text stays as well.
TEST(ApplicationServices, theSilenceVoteKeepsTheTextWithoutARuntimeOrModel) {
    PrivatePulseAudio daemon {{u"module-null-sink sink_name=speakers"_s}};
    TempDir home;
    PrivateHomeEnvironment environment(home.path(), daemon.server());
    std::unique_ptr<ApplicationServices> services =
        ApplicationServices::createForLinux(std::make_unique<FakeSettingsStore>(), QCoreApplication::applicationFilePath());
    const std::vector<float> samples(16'000, 0.0f);

    const std::optional<QString> shipped = SenseVoiceSilenceVote::bundledModelPath(ResourceLocator::forApplication());
    EXPECT_EQ(shipped, std::nullopt);
    EXPECT_EQ(services->silenceVote->vote(u"the"_s, samples, shipped),
              SenseVoiceSilenceVote::Decision::keep(
                  u"only silence words, audio vote unavailable (no bundled Silero model) — a vote we could not take "
                  "must not delete text"_s));

    TempDir executableFolder;
    ASSERT_TRUE(QDir(executableFolder.path()).mkpath(u"data/models"_s));
    QFile model(executableFolder.path() + u"/data/models/ggml-silero-v6.2.0.bin"_s);
    ASSERT_TRUE(model.open(QIODevice::WriteOnly));
    model.close();
    const std::optional<QString> placed =
        SenseVoiceSilenceVote::bundledModelPath(ResourceLocator(executableFolder.path()));
    ASSERT_TRUE(placed);
    EXPECT_EQ(services->silenceVote->vote(u"the"_s, samples, placed),
              SenseVoiceSilenceVote::Decision::keep(
                  u"only silence words, audio vote unavailable (Silero context could not be created) — a vote we "
                  "could not take must not delete text"_s));
}

// The text rules the state asks are the real ones: CLD2 for the dominant
// language and the interface language's spoken punctuation.
TEST(ApplicationServices, theStateGetsTheRealTextRules) {
    PrivatePulseAudio daemon {{u"module-null-sink sink_name=speakers"_s}};
    TempDir home;
    PrivateHomeEnvironment environment(home.path(), daemon.server());
    std::unique_ptr<ApplicationServices> services = ApplicationServices::createForLinux(
        std::make_unique<FakeSettingsStore>(), QCoreApplication::applicationFilePath());
    EXPECT_EQ(services->languageRecognizer->dominantLanguage(
                  u"今天天气很好，我们一起去公园散步吧。这个周末我打算去图书馆看书，然后和朋友一起吃饭。"_s),
              u"zh-Hans"_s);
    EXPECT_EQ(services->spokenPunctuation->apply(u"Hello comma world period"_s, u"en"_s), u"Hello, world."_s);
    EXPECT_EQ(services->transcriptTextRules->removeFillerWords(u"Um, so we should, uh, go."_s,
                                                               TranscriptionLanguage::english),
              u"so we should, go."_s);
    services.reset();
}

// The program's services in a private home with a private sound server,
// over settings the test can read back.
class ProgramServicesTest : public ::testing::Test {
protected:
    ProgramServicesTest() {
        auto store = std::make_unique<FakeSettingsStore>();
        settings = store.get();
        services = ApplicationServices::createForLinux(std::move(store), QCoreApplication::applicationFilePath());
    }

    // Two loads fail alike: each throws E, which `check` inspects.
    template <typename E>
    void expectEveryLoadToFail(const std::function<QCoro::Task<void>()>& load, const std::function<void(const E&)>& check) {
        for (int attempt = 0; attempt < 2; ++attempt) {
            SCOPED_TRACE(attempt);
            try {
                runTask(load());
                ADD_FAILURE() << "the load succeeded";
            } catch (const E& error) {
                check(error);
            }
        }
    }

    PrivatePulseAudio daemon {{u"module-null-sink sink_name=speakers"_s}};
    TempDir home;
    PrivateHomeEnvironment environment {home.path(), daemon.server()};
    FakeSettingsStore* settings = nullptr;
    std::unique_ptr<ApplicationServices> services;
};

#ifdef MURMURSCRIBE_HAVE_PARAKEET_LIBRARY
// The program's Parakeet engine runs on the library: a model file in the
// store's Parakeet folder loads and transcribes, and a damaged one is
// refused by the load gate's header check before the library reads it, for
// good, with the integrity line naming the file.
TEST_F(ProgramServicesTest, theParakeetEngineLoadsTheFolderItsGateFindsSoundAndRefusesADamagedFile) {
    ASSERT_NE(services->parakeetContext, nullptr);
    const QString folder = services->parakeetContext->installation().folders.modelDirectory();
    EXPECT_EQ(folder, services->modelStore->parakeetModelDirectory());
    EXPECT_TRUE(folder.endsWith(u"/Murmurscribe/Models/parakeet-tdt-0.6b-v3"_s)) << folder.toStdString();
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString weights = folder + u'/' + kParakeetF16ModelFileName.toString();
    writeParakeetModel(QFile::encodeName(weights).toStdString(), ParakeetModelShape::tiny(), 3);

    runTask(services->parakeetContext->load());
    ASSERT_TRUE(services->parakeetContext->isLoaded());
    const std::vector<float> samples = [] {
        std::vector<float> tone(32'000);
        for (std::size_t i = 0; i < tone.size(); ++i)
            tone[i] = 0.3f * std::sin(2.0f * 3.14159265f * 440.0f * static_cast<float>(i) / 16'000.0f);
        return tone;
    }();
    const ParakeetTranscriptionResult result =
        runTask(services->parakeetContext->transcribeSamples(samples), std::chrono::seconds(120));
    EXPECT_DOUBLE_EQ(result.audioDuration, 2.0);
    for (const ASRTokenTiming& token : result.tokenTimings) {
        EXPECT_GE(token.start, 0.0);
        EXPECT_LE(token.start, token.end);
        EXPECT_LE(token.end, 2.0 + 1e-6);
    }
    runTask(services->parakeetContext->unload());
    EXPECT_FALSE(services->parakeetContext->isLoaded());

    // Loaded again after an unload, as a meeting reloads the engine: the
    // same file is not opened in the checker a second time, and the run is
    // the same.
    runTask(services->parakeetContext->load());
    ASSERT_TRUE(services->parakeetContext->isLoaded());
    EXPECT_EQ(services->parakeetOpenCheck->runs(), 1);
    const ParakeetTranscriptionResult again =
        runTask(services->parakeetContext->transcribeSamples(samples), std::chrono::seconds(120));
    EXPECT_EQ(again.text, result.text);
    EXPECT_EQ(again.tokenTimings, result.tokenTimings);
    runTask(services->parakeetContext->unload());

    // Half the file: its last tensors end past its end.
    QFile file(weights);
    ASSERT_TRUE(file.resize(file.size() / 2));
    LogCapture log;
    try {
        runTask(services->parakeetContext->load());
        ADD_FAILURE() << "a truncated model loaded";
    } catch (const ParakeetLoadFailure& failure) {
        EXPECT_TRUE(failure.isPersistent());
        EXPECT_EQ(failure.reason(), u"model_integrity_refused"_s);
    }
    EXPECT_FALSE(services->parakeetContext->isLoaded());
    EXPECT_EQ(log.countStartingWith(u"[ModelIntegrity] component=parakeet event=refused file="_s +
                                    kParakeetF16ModelFileName.toString() + u" check=size reason=size_mismatch"_s),
              1);
}
#else
// Where the Parakeet library did not build: the program's Parakeet engine fails every
// load the same way, once and for all, and leaves the models folder alone.
TEST_F(ProgramServicesTest, theParakeetEngineFailsEveryLoadAtOnceWithoutTouchingItsFolder) {
    ASSERT_NE(services->parakeetContext, nullptr);
    const QString models = services->parakeetContext->installation().folders.toolkitModelsDirectory;
    const bool existedBefore = QFileInfo::exists(models);
    LogCapture log;
    expectEveryLoadToFail<ParakeetLoadFailure>([this] { return services->parakeetContext->load(); },
                                               [](const ParakeetLoadFailure& failure) {
                                                   EXPECT_TRUE(failure.isPersistent());
                                                   EXPECT_EQ(failure.reason(), u"runtime_unavailable"_s);
                                               });
    EXPECT_FALSE(services->parakeetContext->isLoaded());
    EXPECT_EQ(QFileInfo::exists(models), existedBefore);
    EXPECT_EQ(log.count(u"[ParakeetContext] The Parakeet speech runtime is not available in this build; the model is "
                        u"not loaded"_s),
              1);
}

#endif

#ifndef MURMURSCRIBE_ONNX_SPEECH_ENGINES
// Without MLX the program's SenseVoice engine refuses every load the same
// way, even with an intact model in place, and never counts it as a crash.
TEST_F(ProgramServicesTest, theSenseVoiceEngineFailsEveryLoadAtOnceEvenWithItsFilesPresent) {
    ASSERT_NE(services->senseVoiceContext, nullptr);
    const QString folder = services->engineModelChecks->senseVoiceModelDirectory() + u"/SenseVoiceSmallONNX"_s;
    ASSERT_TRUE(QDir().mkpath(folder));
    SenseVoiceModelFolder::write(folder);
    ASSERT_TRUE(services->engineModelChecks->senseVoiceInstalledVariant(folder));
    LogCapture log;
    expectEveryLoadToFail<MlxLoaderError>([this] { return services->senseVoiceContext->load(); },
                                          [](const MlxLoaderError& error) {
                                              EXPECT_EQ(error.kind(), MlxLoaderError::Kind::runtimeUnavailable);
                                          });
    EXPECT_FALSE(services->senseVoiceContext->isLoaded());
    EXPECT_EQ(settings->intValue(u"senseVoiceMLXFailCount"_s, 0), 0);
    EXPECT_FALSE(settings->contains(u"senseVoiceMLXInFlight"_s));
    EXPECT_EQ(log.count(u"[SenseVoiceContext] The SenseVoice MLX runtime is not available in this build; the model "
                        u"is not loaded"_s),
              1);
}

// Without MLX the program's Qwen3-ASR engine is refused by the system gate,
// every time, without writing a marker or touching the crash breaker.
TEST_F(ProgramServicesTest, theQwen3EngineIsRefusedByTheSystemGateEveryTime) {
    ASSERT_NE(services->qwen3ASR17BContext, nullptr);
    const QString folder = services->qwen3ASR17BContext->modelDirectory();
    LogCapture log;
    expectEveryLoadToFail<Qwen3ASR17BError>([this] { return services->qwen3ASR17BContext->load(); },
                                            [](const Qwen3ASR17BError& error) {
                                                EXPECT_EQ(error.kind(), Qwen3ASR17BError::Kind::runtimeUnsupported);
                                                EXPECT_EQ(error.code(), u"qwen3_runtime_unavailable"_s);
                                            });
    EXPECT_FALSE(QFileInfo::exists(folder + u"/.murmurscribe-verified-v1.json"_s));
    EXPECT_FALSE(settings->contains(u"qwenMLXFailCount"_s));
    EXPECT_FALSE(settings->contains(u"qwenMLXInFlight"_s));
    EXPECT_EQ(log.count(u"[Qwen3ASR17B] The Qwen3-ASR runtime is not available in this build; the model is not "
                        u"loaded"_s),
              1);
}
#else
// The generated ONNX models, installed as the model manager installs a
// folder: its files copied in, then the verified marker over them written by
// the manager's own writer. Fails the test when a file cannot be copied.
void installOnnxModelFolder(FileOps& files, const QString& generated, const QString& folder, const QString& revision) {
    std::vector<OnnxModelFolderRecord> records;
    QDirIterator entries(generated, QDir::Files, QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QString source = entries.next();
        const QString relative = QDir(generated).relativeFilePath(source);
        const QString target = folder + u'/' + relative;
        ASSERT_TRUE(QDir().mkpath(QFileInfo(target).path()));
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        ASSERT_TRUE(QFile::copy(source, target)) << relative.toStdString();
        records.push_back({relative, bytes.size(), sha256Hex(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256))});
    }
    ASSERT_FALSE(records.empty());
    writeOnnxModelFolderMarker(files, folder, revision, std::move(records));
}

// The program's SenseVoice and Qwen3-ASR engines over the real speech runner
// and the generated models, installed in the private home's store.
class ProgramOnnxSpeechTest : public ProgramServicesTest {
protected:
    void SetUp() override {
        REQUIRE_NOTHING_MISSING(missingOnnxSpeechTestModels(kModels));
        fixture = onnxSpeechTestFixture(kModels);
        ASSERT_FALSE(fixture.empty());
        ASSERT_TRUE(services->speechRunner->isAvailable());
    }

    FileOps& files() { return services->modelStore->files(); }

    static inline const QString kModels = QStringLiteral(MURMUR_ONNX_SPEECH_TEST_MODELS);
    std::vector<float> fixture;
};

// Installed as the manager leaves it (the marker and the two files), the
// SenseVoice folder loads in the runner and the fixture's two tones come back
// as the generated model's words with its language and emotion tags, the
// sentence timed by the engine over the one chunk's span.
TEST_F(ProgramOnnxSpeechTest, theSenseVoiceEngineTranscribesTheInstalledFolderThroughTheRunner) {
    const QString folder =
        services->engineModelChecks->senseVoiceModelDirectory() + u'/' + ModelStore::kSenseVoiceFolderName.toString();
    TempDir generated;
    for (const QString& name : {u"model.int8.onnx"_s, u"tokens.txt"_s})
        ASSERT_TRUE(QFile::copy(kModels + u"/sense-voice/"_s + name, generated.file(name)));
    installOnnxModelFolder(files(), generated.path(), folder, u"main"_s);
    ASSERT_TRUE(services->modelLoads->senseVoiceModelInstalled());
    QStringList before = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);

    LogCapture log;
    runTask(services->senseVoiceContext->load(), std::chrono::minutes(10));
    ASSERT_TRUE(services->senseVoiceContext->isLoaded());
    EXPECT_TRUE(log.contains(u"[SenseVoice] ONNX weights: model.int8.onnx"_s));
    const SenseVoiceTranscriptionResult result =
        runTask(services->senseVoiceContext->transcribe(fixture), std::chrono::minutes(10));
    EXPECT_EQ(result.text, u"hello world"_s);
    EXPECT_EQ(result.timestampedText, u"[00:00:00.000 --> 00:00:03.000]  hello world"_s);
    EXPECT_DOUBLE_EQ(result.audioDuration, 3.0);
    EXPECT_EQ(result.detectedLanguage, u"en"_s);
    EXPECT_EQ(result.detectedEmotion, u"HAPPY"_s);
    runTask(services->senseVoiceContext->release());
    EXPECT_FALSE(services->senseVoiceContext->isLoaded());

    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name), before);
    EXPECT_TRUE(services->modelLoads->senseVoiceModelInstalled());
    EXPECT_EQ(settings->intValue(u"senseVoiceMLXFailCount"_s, 0), 0);
    EXPECT_FALSE(settings->contains(u"senseVoiceMLXInFlight"_s));
}

// The same for Qwen3-ASR in the folder named by its revision: the load
// checks the ONNX folder, leaves its marker as the manager wrote it, and the
// runner's decoder answers the generated words over the whole fixture.
TEST_F(ProgramOnnxSpeechTest, theQwen3EngineTranscribesTheInstalledFolderThroughTheRunner) {
    const QString revision = u"8d3c1f0a9b7e6d5c4b3a29180716f5e4d3c2b1a0"_s;
    const QString folder =
        services->modelStore->speechModelsPath() + u'/' + OnnxSpeechModelFolders::qwen3FolderName(revision);
    installOnnxModelFolder(files(), kModels + u"/qwen3-asr"_s, folder, revision);
    ASSERT_EQ(services->qwen3ASR17BContext->modelDirectory(), folder);
    ASSERT_TRUE(services->modelLoads->qwen3ModelInstalled());
    QFile marker(folder + u'/' + kOnnxModelFolderMarkerName.toString());
    ASSERT_TRUE(marker.open(QIODevice::ReadOnly));
    const QByteArray markerBytes = marker.readAll();
    marker.close();

    runTask(services->qwen3ASR17BContext->load(), std::chrono::minutes(10));
    ASSERT_TRUE(services->qwen3ASR17BContext->isLoaded());
    const Qwen3ASR17BTranscriptionResult result =
        runTask(services->qwen3ASR17BContext->transcribe(fixture, std::nullopt, true), std::chrono::minutes(10));
    EXPECT_EQ(result.text, u"hello there"_s);
    EXPECT_EQ(result.timestampedText, u"[00:00:00.000 --> 00:00:03.000]  hello there"_s);
    EXPECT_DOUBLE_EQ(result.audioDuration, 3.0);
    EXPECT_EQ(result.chunksCompleted, 1);
    EXPECT_EQ(result.chunksTotal, 1);
    EXPECT_TRUE(result.failedWindowsSeconds.empty());
    runTask(services->qwen3ASR17BContext->unload());

    ASSERT_TRUE(marker.open(QIODevice::ReadOnly));
    EXPECT_EQ(marker.readAll(), markerBytes) << "the manager's marker is never rewritten";
    EXPECT_TRUE(services->modelLoads->qwen3ModelInstalled());
    EXPECT_FALSE(settings->contains(u"qwenMLXFailCount"_s));
    EXPECT_FALSE(settings->contains(u"qwenMLXInFlight"_s));
}
#endif

// Where the build has the ONNX speech library, SenseVoice and Qwen3-ASR run
// on it in the speech runner, whose availability opens their MLX gate.
TEST_F(ProgramServicesTest, senseVoiceAndQwen3RunOnTheOnnxSpeechLibraryWhereTheBuildHasIt) {
#ifdef MURMURSCRIBE_ONNX_SPEECH_ENGINES
    ASSERT_NE(services->speechRunner, nullptr);
    EXPECT_NE(dynamic_cast<OnnxSenseVoiceRuntime*>(services->senseVoiceRuntime.get()), nullptr);
    EXPECT_EQ(services->qwen3Runtime->libraryBuildName(), u"sherpa-onnx 1.13.8"_s);
    const bool runs = services->speechRunner->isAvailable();
    EXPECT_EQ(services->mlxRuntime->isAvailable(), runs);
    EXPECT_EQ(services->senseVoiceRuntime->isAvailable(), runs);
    // The test's build puts the runner beside it, as the program's build does.
    EXPECT_TRUE(runs);
    EXPECT_TRUE(services->qwen3Runtime->isSupported());
#else
    GTEST_SKIP() << "this build does not hand SenseVoice and Qwen3-ASR the ONNX speech library";
#endif
}

// Where the build has the speech runner, speaker identification runs on the
// two ONNX speaker models in a runner of their own: with a catalogue that
// names both files a run is not refused as unavailable, and nothing is
// there until a run fetches them. Without such a catalogue nothing can be
// fetched, and runs are refused.
TEST_F(ProgramServicesTest, speakersAreIdentifiedWithTheOnnxModelsWhereTheBuildHasTheRunner) {
#ifdef MURMURSCRIBE_HAVE_ONNX_SPEECH_RUNNER
    ASSERT_NE(services->onnxSpeakerModelFiles, nullptr);
    ASSERT_NE(services->speakerDiarizationRunner, nullptr);
    EXPECT_FALSE(services->diarization->canRunSpeakerModel());

    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u"/Murmurscribe"_s;
    ASSERT_TRUE(QDir().mkpath(folder));
    const QJsonObject published{{u"path"_s, u"/s/model.onnx"_s}, {u"publishedDigest"_s, true}};
    QJsonObject embedding = published;
    embedding[u"path"_s] = u"/e/embedding.onnx"_s;
    const QJsonObject catalogue{
        {u"origin"_s, u"https://hub.invalid"_s},
        {u"files"_s, QJsonObject{{u"speaker-segmentation"_s, published}, {u"speaker-embedding"_s, embedding}}},
    };
    QFile file(folder + u"/model-server.json"_s);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_GT(file.write(QJsonDocument(catalogue).toJson()), 0);
    file.close();
    services.reset();
    auto store = std::make_unique<FakeSettingsStore>();
    services = ApplicationServices::createForLinux(std::move(store), QCoreApplication::applicationFilePath());

    EXPECT_TRUE(services->speakerDiarizationRunner->isAvailable());
    EXPECT_TRUE(services->onnxSpeakerModelFiles->hasSource());
    EXPECT_TRUE(services->diarization->canRunSpeakerModel());
    EXPECT_FALSE(services->diarization->unpacksModelArchive());
    EXPECT_EQ(services->diarization->speakerDiarizerDescription().engine, u"sherpa-onnx"_s);
    EXPECT_FALSE(services->speakerModelInstallation->isInstalled());
#else
    EXPECT_FALSE(services->diarization->canRunSpeakerModel());
#endif
}

// The program's Virevid engine runs on the library itself where the build
// has it: without a model file every load fails the same way, once, with one
// line, and nothing tries again. Its live deliveries reach the watchdog.
TEST_F(ProgramServicesTest, theVirevidEngineFailsEachLoadWithoutAModelFileOnce) {
    ASSERT_NE(services->virevidEngine, nullptr);
    EXPECT_TRUE(static_cast<bool>(services->virevidEngine->mainThreadHeartbeat));
    const QString missing = home.path() + u"/no-model-here/ggml-small.bin"_s;
    auto load = [this, missing]() -> QCoro::Task<void> {
        QCoro::Task<std::shared_ptr<VirevidContext>> creating =
            VirevidContext::createContext(*services->virevidEngine, missing);
        co_await std::move(creating);
    };
    LogCapture log;
#ifdef MURMURSCRIBE_HAVE_VIREVID_LIBRARY
    expectEveryLoadToFail<VirevidError>(load, [](const VirevidError& error) {
        EXPECT_EQ(error.reason(), VirevidModelLoadFailureReason::contextLoadFailed);
    });
    EXPECT_EQ(log.countStartingWith(u"[Virevid] model load failed: "_s), 2);
#else
    expectEveryLoadToFail<VirevidRuntimeError>(load, [](const VirevidRuntimeError&) {});
#endif
    EXPECT_FALSE(QFileInfo::exists(missing));
}

// Nothing ships the Silero model: the runs find it where the user puts
// models, in the store, and take only a file under its name.
TEST_F(ProgramServicesTest, theVirevidRunsFindTheSpeechDetectorModelInTheModelsStore) {
    const QString store = services->modelStore->speechModelsPath();
    const QString model = store + u"/ggml-silero-v6.2.0.bin"_s;
    EXPECT_EQ(services->virevidRuns->voiceActivityModelPath(), std::nullopt);

    ASSERT_TRUE(QDir().mkpath(model));
    EXPECT_EQ(services->virevidRuns->voiceActivityModelPath(), std::nullopt);

    ASSERT_TRUE(QDir().rmdir(model));
    QFile file(model);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("silero weights");
    file.close();
    EXPECT_EQ(services->virevidRuns->voiceActivityModelPath(), std::optional<QString>(model));
    EXPECT_TRUE(model.startsWith(home.path() + u'/')) << model.toStdString();
}

// The system speech backend is the program's own over the machine's
// PocketSphinx models: English resolves to the installed US English model,
// the same locale the engine prepares, and the state's cancellation of its
// session goes to that engine.
TEST_F(ProgramServicesTest, theSystemSpeechBackendServesEnglishFromTheInstalledModel) {
    ASSERT_NE(services->appleSpeechCapabilityService, nullptr);
    ASSERT_NE(services->appleSpeechEngine, nullptr);
    const AppleSpeechCapabilitySnapshot english =
        runTask(services->appleSpeechCapabilityService->probeCapability(TranscriptionLanguage::english));
    EXPECT_TRUE(english.isReady());
    EXPECT_EQ(english.assetState, AppleSpeechAssetState::installed);
    ASSERT_EQ(english.resolvedLocaleIdentifier, std::optional<QString>(u"en_US"_s));
    runTask(services->appleSpeechEngine->prepareLocale(*english.resolvedLocaleIdentifier));

    const QUuid generation = QUuid::createUuid();
    AppleSpeechTranscriberEngine::SampleHandler feed = runTask(services->appleSpeechEngine->startLiveSession(
        u"en_US"_s, generation, [](AppleSpeechLiveTranscriptionUpdate) -> QCoro::Task<> { co_return; }));
    ASSERT_EQ(services->appleSpeechEngine->activeGeneration(), generation);
    feed(std::vector<float>(1'600, 0.0f));
    runTask(services->backendRuns->cancelAppleSpeechActiveSession(std::nullopt));
    EXPECT_EQ(services->appleSpeechEngine->activeGeneration(), std::nullopt);
}

// The program composed as it starts: its state holds the very system speech
// service and engine the services made, and its first start publishes the
// installed US English model as the ready backend it picks by default.
TEST_F(ProgramServicesTest, theComposedStateStartsOnThePublishedSystemSpeechSnapshot) {
    REQUIRE_ENGLISH_SPEECH_MODEL();
    VirevidCppDemoApp app(*services, nullptr, /*hostedByTestRunner=*/true, 0.0);
    VirevidState& state = app.state();
    EXPECT_EQ(state.systemSpeech().appleSpeechCapabilityService, services->appleSpeechCapabilityService);
    EXPECT_EQ(state.systemSpeech().appleSpeechEngine, services->appleSpeechEngine);
    EXPECT_EQ(state.activeBackend(), u"appleSpeechTranscriber"_s);

    // Under the test runner the start waits to be asked.
    state.completeInitialization();
    EXPECT_TRUE(spinUntil([&] { return state.systemSpeech().appleSpeechCapabilityStorage.isReady(); }, std::chrono::seconds(30)))
        << "no ready snapshot was published";
    EXPECT_EQ(state.systemSpeech().appleSpeechCapabilityStorage.resolvedLocaleIdentifier, std::optional<QString>(u"en_US"_s));
    EXPECT_EQ(state.systemSpeech().appleSpeechCapabilityStorage.assetState, AppleSpeechAssetState::installed);
    EXPECT_TRUE(state.isModelLoaded());
    EXPECT_TRUE(state.canTranscribe());
    EXPECT_EQ(state.modelLoadError(), std::nullopt);
}
