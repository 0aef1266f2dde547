// The model and language methods over a state after start-up, with a model
// manager on a store in a temporary folder: what models.list reports, the
// switch to a generated Virevid model, the refusals that leave the model as
// it was, and the language list and choice.
#include "StateAfterStartUp.h"
#include "StateHarness.h"

#include "api/LocalApiRoutes.h"
#include "api/protocol/APIErrorPayload.h"
#include "api/protocol/ModelRecords.h"
#include "recognition/applespeech/AppleSpeechCapabilitySnapshot.h"
#include "models/ModelManagerFixture.h"
#include "models/ModelStoreFixture.h"
#include "state/VirevidState.h"
#include "state/languages/LanguagesState.h"
#include "state/localapi/LocalApiLanguageRoutes.h"
#include "state/localapi/LocalApiModelRoutes.h"
#include "state/localapi/LocalApiStateContext.h"
#include "state/systemspeech/SystemSpeechState.h"
#include "support/PrintTo.h"
#include "support/RunTask.h"
#include "support/SpinUntil.h"

#include <QFile>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#if defined(MURMURSCRIBE_HAVE_VIREVID_LIBRARY) && __has_include("virevid-model-gen/VirevidModelFiles.h")
#include "runtimes/virevid/VirevidCppRuntime.h"
#include "virevid-model-gen/VirevidModelFiles.h"
#define MURMUR_TEST_REAL_VIREVID 1
#endif

using namespace Qt::Literals::StringLiterals;

namespace {

struct Refusal {
    APIErrorCode code;
    QString message;
    bool operator==(const Refusal&) const = default;
};

void PrintTo(const Refusal& refusal, std::ostream* out) {
    *out << apiErrorCodeRawValue(refusal.code).toStdString() << ": " << refusal.message.toStdString();
}

// A route of the group as the dispatcher calls it, on a request with the
// params given (none when undefined).
class LocalApiModelRoutesTest : public ::testing::Test, protected FakeModelManagerServices {
protected:
    LocalApiModelRoutesTest() {
        state->setStatusBarController(harness.statusBar.create());
        markMessageIndexLoaded(*state);
    }
    ~LocalApiModelRoutesTest() override {
        // A load the switch started runs on the fakes; it ends before they go.
        spinUntil([this] { return !state->models().isLoadingVirevidModel; });
        routes.reset();
        state.reset();
        manager.reset();
    }

    // The manager reads the store when it is made, so after the test's installs.
    void makeRoutes(bool senseVoiceRuns = false) {
        manager = std::make_unique<ModelManager>(services());
        routes = std::make_unique<LocalApiRoutes>();
        LocalApiStateContext context;
        context.state = state.get();
        context.modelManager = manager.get();
        context.senseVoiceRuntimeAvailable = [senseVoiceRuns] { return senseVoiceRuns; };
        context.qwen3RuntimeAvailable = [] { return false; };
        registerModelRoutes(*routes, context);
        registerLanguageRoutes(*routes, context);
    }

    static LocalApiRequest request(APIMethod method, const QJsonValue& params) {
        QJsonObject line{{u"id"_s, 1}, {u"method"_s, apiMethodName(method)}, {u"instanceNonce"_s, u"N"_s}};
        if (!params.isUndefined())
            line.insert(u"params"_s, params);
        return LocalApiRequest{{1, apiMethodName(method), u"N"_s}, line};
    }

    QJsonObject call(APIMethod method, const QJsonValue& params = QJsonValue(QJsonValue::Undefined)) {
        const LocalApiRoute* route = routes->find(method);
        if (!route) {
            ADD_FAILURE() << "no route for " << apiMethodName(method).toStdString();
            return {};
        }
        return runTask((*route)(request(method, params)));
    }

    std::optional<Refusal> refusal(APIMethod method, const QJsonValue& params) {
        try {
            call(method, params);
        } catch (const APIErrorPayload& error) {
            return Refusal{error.code(), error.message()};
        }
        return std::nullopt;
    }

    std::optional<Refusal> selectModel(const QString& id) {
        return refusal(APIMethod::modelsSelect, QJsonObject{{u"id"_s, id}});
    }

    std::vector<ModelInfo> listedModels() {
        const std::optional<ModelsListResult> result = ModelsListResult::fromJson(call(APIMethod::modelsList));
        EXPECT_TRUE(result);
        return result ? std::vector<ModelInfo>(result->models.begin(), result->models.end()) : std::vector<ModelInfo>{};
    }

    void installVirevidSmall() {
        ModelStoreFixture::makeVirevidInstall(storePath(), VirevidModel::small, VirevidModelFormat::q8_0);
        harness.models.smallDownloaded = true;
        harness.models.smallFileExists = true;
#ifdef MURMUR_TEST_REAL_VIREVID
        harness.modelLoads.virevidRuntimeOverride = &virevidLibrary;
        const QString path = harness.modelLoads.writeSyntheticVirevidModel(VirevidModel::small, QByteArray());
        writeVirevidSpeechModel(QFile::encodeName(path).toStdString(), VirevidSpeechModelShape::tiny(), 7);
#else
        harness.modelLoads.writeSyntheticVirevidModel(VirevidModel::small);
#endif
    }

#ifdef MURMUR_TEST_REAL_VIREVID
    VirevidCppRuntime virevidLibrary;
#endif
    StateHarness harness;
    std::unique_ptr<VirevidState> state = harness.makeState();
    std::unique_ptr<ModelManager> manager;
    std::unique_ptr<LocalApiRoutes> routes;
};

const QString kValidIDs =
    u"parakeet, sensevoice, qwen3-asr-1.7b-mlx-8bit, apple-speechtranscriber, virevid-small, virevid-large-v3-turbo"_s;
const QString kMeetingRefusal =
    u"Model switching is unavailable while a meeting is starting, recording, or finishing"_s;

} // namespace

// Parakeet first, the large Virevid model before the small one, Apple
// Speech fourth while offered; only the active model is marked, and only
// what the manager has (with a runtime to run it) counts as installed.
TEST_F(LocalApiModelRoutesTest, listsTheModelsInOrderWithTheirFlags) {
    installVirevidSmall();
    engines.senseVoiceRoot = storePath();
    engines.senseVoiceInstalledAt = [](const QString&) { return true; };
    state->setActiveBackend(u"virevid"_s);
    makeRoutes();
    ASSERT_EQ(manager->currentModel(), VirevidModel::small);
    const std::vector<ModelInfo> expected{
        {u"parakeet"_s, u"Parakeet"_s, false, false},
        // Its files are there, but this build cannot run it.
        {u"sensevoice"_s, u"SenseVoice Small"_s, false, false},
        {u"qwen3-asr-1.7b-mlx-8bit"_s, u"Qwen3-ASR 1.7B (Beta)"_s, false, false},
        {u"apple-speechtranscriber"_s, u"System speech"_s, false, false},
        {u"virevid-large-v3-turbo"_s, u"Virevid Large V3 Turbo"_s, false, false},
        {u"virevid-small"_s, u"Virevid Small"_s, true, true},
    };
    EXPECT_EQ(listedModels(), expected);

    // Without the preview switch the system speech row is gone.
    harness.settings.seed(u"appleSpeechTranscriberPreviewEnabled"_s, false);
    const std::vector<ModelInfo> five = listedModels();
    ASSERT_EQ(five.size(), 5u);
    EXPECT_EQ(five[3].id, u"virevid-large-v3-turbo"_s);
}

// A stored backend that names none counts as Parakeet; the system speech
// backend while it is not offered marks no row at all.
TEST_F(LocalApiModelRoutesTest, marksParakeetForAnUnknownBackendAndNothingForAHiddenOne) {
    engines.parakeetInstalledAt = [](const QString&) { return true; };
    makeRoutes();
    state->setActiveBackend(u"whisperKit"_s);
    std::vector<ModelInfo> models = listedModels();
    ASSERT_FALSE(models.empty());
    EXPECT_EQ(models.front(), (ModelInfo{u"parakeet"_s, u"Parakeet"_s, true, true}));

    state->setActiveBackend(u"appleSpeechTranscriber"_s);
    harness.osFeatures.systemSpeechAnalyzer = false;
    models = listedModels();
    EXPECT_EQ(models.size(), 5u);
    EXPECT_TRUE(std::none_of(models.begin(), models.end(), [](const ModelInfo& m) { return m.active; }));
}

// From Parakeet, the small Virevid model becomes the backend's model, its
// generated file loads, and the choice is kept by the model manager.
TEST_F(LocalApiModelRoutesTest, selectsTheGeneratedSmallVirevidModelFromParakeet) {
    installVirevidSmall();
    // The manager's choice is the large model until the switch keeps the small one.
    ModelStoreFixture::makeVirevidInstall(storePath(), VirevidModel::largeTurbo, VirevidModelFormat::q8_0);
    settings.seed(u"selectedVirevidModel"_s, u"ggml-large-v3-turbo"_s);
    state->setActiveBackend(u"parakeet"_s);
    makeRoutes();
    ASSERT_EQ(manager->currentModel(), VirevidModel::largeTurbo);

    EXPECT_EQ(call(APIMethod::modelsSelect, QJsonObject{{u"id"_s, u"virevid-small"_s}}), APIOKResult{true}.toJson());
    EXPECT_EQ(state->activeBackend(), u"virevid"_s);
    EXPECT_EQ(state->currentModel(), VirevidModel::small);
    EXPECT_EQ(manager->currentModel(), VirevidModel::small);
    ASSERT_TRUE(spinUntil([&] { return state->isModelLoaded() || state->modelLoadError(); }, std::chrono::seconds(60)));
    EXPECT_EQ(state->modelLoadError(), std::nullopt);
    EXPECT_TRUE(listedModels().back().active);

    // The model that is active already is switched to again, and answers ok.
    EXPECT_EQ(selectModel(u"virevid-small"_s), std::nullopt);
    EXPECT_EQ(state->currentModel(), VirevidModel::small);
}

// Refusals name what to do and change nothing: an unknown id (letter case
// counts) lists the valid ones, small before large; a model without its
// files, or without the runtime to run it, is not switched to.
TEST_F(LocalApiModelRoutesTest, refusesUnknownAndUninstalledModelsWithoutSwitching) {
    state->setActiveBackend(u"virevid"_s);
    makeRoutes(/*senseVoiceRuns=*/true);
    struct Case {
        QString id;
        Refusal refusal;
    };
    const Case cases[] = {
        {u"Parakeet"_s, {APIErrorCode::badRequest, u"Unknown model id: Parakeet. Valid: "_s + kValidIDs}},
        {u""_s, {APIErrorCode::badRequest, u"Unknown model id: . Valid: "_s + kValidIDs}},
        {u"parakeet"_s,
         {APIErrorCode::modelNotInstalled, u"Parakeet is not downloaded — install it in the app first"_s}},
        {u"sensevoice"_s,
         {APIErrorCode::modelNotInstalled, u"SenseVoice is not downloaded — install it in the app first"_s}},
        {u"qwen3-asr-1.7b-mlx-8bit"_s,
         {APIErrorCode::notReady, u"The Qwen3-ASR runtime is not available on this computer"_s}},
        {u"virevid-small"_s,
         {APIErrorCode::modelNotInstalled, u"Virevid Small is not downloaded — install it in the app first"_s}},
        {u"virevid-large-v3-turbo"_s,
         {APIErrorCode::modelNotInstalled,
          u"Virevid Large V3 Turbo is not downloaded — install it in the app first"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id.toStdString());
        EXPECT_EQ(selectModel(c.id), c.refusal);
        EXPECT_EQ(state->activeBackend(), u"virevid"_s);
    }

    harness.osFeatures.qwen3ASRSystem = false;
    EXPECT_EQ(selectModel(u"qwen3-asr-1.7b-mlx-8bit"_s),
              (Refusal{APIErrorCode::notReady, u"Qwen3-ASR 1.7B is not supported on this computer"_s}));
    harness.osFeatures.systemSpeechAnalyzer = false;
    EXPECT_EQ(selectModel(u"apple-speechtranscriber"_s),
              (Refusal{APIErrorCode::notReady,
                       u"System speech is not available in this build"_s}));
    // Without the system speech backend the valid ids leave it out.
    EXPECT_EQ(selectModel(u"x"_s),
              (Refusal{APIErrorCode::badRequest,
                       u"Unknown model id: x. Valid: parakeet, sensevoice, qwen3-asr-1.7b-mlx-8bit, virevid-small, "
                       u"virevid-large-v3-turbo"_s}));
}

// Files this build has no runtime for are not offered as a download either:
// the refusal says the runtime is missing.
TEST_F(LocalApiModelRoutesTest, refusesAModelWhoseRuntimeThisBuildLacks) {
    engines.senseVoiceRoot = storePath();
    engines.senseVoiceInstalledAt = [](const QString&) { return true; };
    state->setActiveBackend(u"virevid"_s);
    makeRoutes(/*senseVoiceRuns=*/false);
    ASSERT_TRUE(manager->senseVoiceState().kind == ModelInstallationState::Kind::installed);
    EXPECT_EQ(selectModel(u"sensevoice"_s),
              (Refusal{APIErrorCode::notReady, u"The SenseVoice runtime is not available on this computer"_s}));
    EXPECT_EQ(state->activeBackend(), u"virevid"_s);
}

// While a meeting runs every selection is refused with the meeting's
// sentence, that of the active model and of an unknown id too.
TEST_F(LocalApiModelRoutesTest, refusesEverySelectionWhileAMeetingRuns) {
    installVirevidSmall();
    state->setActiveBackend(u"virevid"_s);
    makeRoutes();
    harness.meetings.lifecycleActive = true;
    for (const QString& id : {u"virevid-small"_s, u"virevid-large-v3-turbo"_s, u"parakeet"_s, u"nonsense"_s}) {
        SCOPED_TRACE(id.toStdString());
        EXPECT_EQ(selectModel(id), (Refusal{APIErrorCode::notReady, kMeetingRefusal}));
    }
    EXPECT_EQ(state->currentModel(), VirevidModel::largeTurbo);
    // Where there are no meetings to protect, nothing is held back.
    harness.osFeatures.meetingCapture = false;
    EXPECT_EQ(selectModel(u"virevid-small"_s), std::nullopt);
}

// Params that do not read are the method's "Missing …" refusal, an id or
// code written as a number included; an extra key is ignored.
TEST_F(LocalApiModelRoutesTest, refusesParamsThatDoNotRead) {
    makeRoutes();
    struct Case {
        APIMethod method;
        QJsonValue params;
        QString message;
    };
    const Case cases[] = {
        {APIMethod::modelsSelect, QJsonValue(QJsonValue::Undefined), u"Missing model id"_s},
        {APIMethod::modelsSelect, QJsonObject{}, u"Missing model id"_s},
        {APIMethod::modelsSelect, QJsonObject{{u"id"_s, 7}}, u"Missing model id"_s},
        {APIMethod::modelsSelect, QJsonValue(u"virevid-small"_s), u"Missing model id"_s},
        {APIMethod::languageSelect, QJsonObject{{u"code"_s, 7}}, u"Missing language code"_s},
        {APIMethod::languageSelect, QJsonObject{{u"language"_s, u"en"_s}}, u"Missing language code"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(apiMethodName(c.method).toStdString());
        EXPECT_EQ(refusal(c.method, c.params), (Refusal{APIErrorCode::badRequest, c.message}));
    }
    state->setActiveBackend(u"virevid"_s);
    EXPECT_EQ(refusal(APIMethod::languageSelect, QJsonObject{{u"code"_s, u"en"_s}, {u"extra"_s, true}}),
              std::nullopt);
}

// The active backend's languages in its order, automatic first and the
// selected one marked; a choice it offers is made, others are refused with
// the code as sent.
TEST_F(LocalApiModelRoutesTest, listsAndSelectsTheLanguagesOfTheActiveBackend) {
    state->setActiveBackend(u"virevid"_s);
    makeRoutes();
    std::optional<LanguagesListResult> list = LanguagesListResult::fromJson(call(APIMethod::languageList));
    ASSERT_TRUE(list);
    ASSERT_GT(list->items.size(), 2);
    EXPECT_EQ(list->items.front(), (LanguageInfo{u"auto"_s, transcriptionLanguageNativeName(TranscriptionLanguage::automatic), true}));

    EXPECT_EQ(call(APIMethod::languageSelect, QJsonObject{{u"code"_s, u"en"_s}}), APIOKResult{true}.toJson());
    EXPECT_EQ(state->languages().selectedLanguage(), TranscriptionLanguage::english);
    list = LanguagesListResult::fromJson(call(APIMethod::languageList));
    ASSERT_TRUE(list);
    const auto english = std::find_if(list->items.begin(), list->items.end(),
                                      [](const LanguageInfo& item) { return item.code == u"en"_s; });
    ASSERT_NE(english, list->items.end());
    EXPECT_TRUE(english->active);
    EXPECT_EQ(std::count_if(list->items.begin(), list->items.end(), [](const LanguageInfo& i) { return i.active; }), 1);

    EXPECT_EQ(refusal(APIMethod::languageSelect, QJsonObject{{u"code"_s, u"EN"_s}}),
              (Refusal{APIErrorCode::badRequest, u"Unknown language code: EN. See: murmurscribe language list"_s}));
    EXPECT_EQ(call(APIMethod::languageSelect, QJsonObject{{u"code"_s, u"auto"_s}}), APIOKResult{true}.toJson());
    EXPECT_EQ(state->languages().selectedLanguage(), TranscriptionLanguage::automatic);

    // Parakeet takes automatic only.
    state->setActiveBackend(u"parakeet"_s);
    EXPECT_EQ(refusal(APIMethod::languageSelect, QJsonObject{{u"code"_s, u"en"_s}}),
              (Refusal{APIErrorCode::badRequest,
                       u"en is not supported by the current model (Parakeet). See: murmurscribe language list"_s}));
    EXPECT_EQ(call(APIMethod::languageSelect, QJsonObject{{u"code"_s, u"auto"_s}}), APIOKResult{true}.toJson());
}

// Before the import, "transcribe" waits for the engine on the injected
// clock, looking every 0.2 s, and gives up after 60 s; a free engine whose
// import is refused because a recording runs made no note, and the caller
// is told that a recording runs.
TEST_F(LocalApiModelRoutesTest, waitsForTheEngineBeforeTheImport) {
    state->setActiveBackend(u"virevid"_s);
    makeRoutes();
    TempDir folder;
    const QString file = folder.path() + u"/speech.wav"_s;
    ASSERT_TRUE(QFile(file).open(QIODevice::WriteOnly));
    const LocalApiRoute& route = *routes->find(APIMethod::transcribe);
    const auto failure = [](const RunningTask<QJsonObject>& running) -> std::optional<Refusal> {
        try {
            running.result();
        } catch (const APIErrorPayload& error) {
            return Refusal{error.code(), error.message()};
        }
        return std::nullopt;
    };

    // The wait resumes on the event loop after each look.
    const auto advance = [this](double seconds) {
        for (int step = 0; step < std::lround(seconds * 10); ++step) {
            harness.clock.advance(std::chrono::milliseconds(100));
            runPostedWork();
        }
    };

    RunningTask<QJsonObject> busy(route(request(APIMethod::transcribe, QJsonObject{{u"path"_s, file}})));
    advance(59.9);
    EXPECT_FALSE(busy.done());
    advance(0.4);
    ASSERT_TRUE(busy.done());
    EXPECT_EQ(failure(busy),
              (Refusal{APIErrorCode::notReady, u"Model is not ready (still loading or another job is running)"_s}));

    RunningTask<QJsonObject> refused(route(request(APIMethod::transcribe, QJsonObject{{u"path"_s, file}})));
    advance(30.0);
    EXPECT_FALSE(refused.done());
    state->setRecording(true);
    state->setCanTranscribe(true);
    advance(0.2);
    ASSERT_TRUE(spinUntil([&] { return refused.done(); }));
    EXPECT_EQ(failure(refused), (Refusal{APIErrorCode::conflict, u"A recording is in progress, so the file was not "
                                                                 u"transcribed; try again when the recording has "
                                                                 u"stopped"_s}));
    EXPECT_TRUE(state->messages().isEmpty());
}

// The system speech backend is switched to only when its capability is
// ready; every other answer of the capability is its own refusal, and the
// backend stays.
TEST_F(LocalApiModelRoutesTest, refusesTheSystemSpeechBackendByItsCapability) {
    state->setActiveBackend(u"virevid"_s);
    makeRoutes();
    using Reason = AppleSpeechCapabilityReason;
    const QString notInstalled =
        u"The system speech model for the selected language is not installed — install its package with "
        u"your system's package manager (for English: sudo apt install pocketsphinx-en-us)"_s;
    struct Case {
        Reason reason;
        Refusal refusal;
    };
    const Case cases[] = {
        {Reason::rolloutDisabled, {APIErrorCode::notReady, u"System speech is not available in this build"_s}},
        {Reason::unsupportedOS, {APIErrorCode::notReady, u"System speech is not available in this build"_s}},
        {Reason::unsupportedHardware, {APIErrorCode::notReady, u"System speech is unavailable on this computer"_s}},
        {Reason::unsupportedLocale,
         {APIErrorCode::badRequest, u"System speech has no model for the selected language on this computer"_s}},
        {Reason::assetRequired, {APIErrorCode::modelNotInstalled, notInstalled}},
        {Reason::downloading, {APIErrorCode::modelNotInstalled, notInstalled}},
        {Reason::checking, {APIErrorCode::notReady, u"System speech readiness could not be confirmed"_s}},
        {Reason::failed, {APIErrorCode::notReady, u"System speech readiness could not be confirmed"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(appleSpeechCapabilityReasonRawText(c.reason).toStdString());
        AppleSpeechCapabilitySnapshot snapshot;
        snapshot.reason = c.reason;
        state->systemSpeech().storeAppleSpeechCapability(snapshot);
        EXPECT_EQ(selectModel(u"apple-speechtranscriber"_s), c.refusal);
        EXPECT_EQ(state->activeBackend(), u"virevid"_s);
    }
}
