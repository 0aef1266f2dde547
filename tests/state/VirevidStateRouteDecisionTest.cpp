// The route decision of a note's transcription, the stop re-probe, the
// readiness decision and the restart blockers of the system speech backend,
// over fakes and over the machine's PocketSphinx models.
#include "state/VirevidState.h"
#include "state/systemspeech/SystemSpeechState.h"

#include "ParakeetRunScene.h"
#include "StateHarness.h"
#include "StateSystemSpeech.h"
#include "state/LiveSessionRecords.h"
#include "state/ProgressTicker.h"
#include "core/OneShotResult.h"
#include "library/receipts/ASRRouteReceipt.h"
#include "library/record/Message.h"
#include "platform/speech/PocketSphinxModelFolder.h"
#include "platform/speech/PocketSphinxSpeechAssetInventory.h"
#include "platform/speech/PocketSphinxSpeechLocales.h"
#include "recognition/failuredetails/TranscriptionFailureDetails.h"
#include "recognition/applespeech/AppleSpeechCapabilityReasonMessage.h"
#include "recognition/applespeech/AppleSpeechCapabilityService.h"
#include "recognition/applespeech/AppleSpeechLocaleResolutionLog.h"
#include "recognition/applespeech/AppleSpeechServiceFixture.h"
#include "recognition/applespeech/AppleSpeechTranscriptionError.h"
#include "speakers/DiarizationActivity.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/RunTask.h"
#include "support/SpinUntil.h"
#include "state/models/ModelsState.h"
#include "state/dispatch/DispatchState.h"
#include "state/import/MediaImportState.h"
#include "state/textservices/TextServicesState.h"
#include "state/languages/LanguagesState.h"
#include "state/voicetyping/VoiceTypingState.h"

#include <QSysInfo>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// These tests call the system speech part of a VirevidState directly and check what each call
// leaves on the note, in the log, on the status bar and in the published snapshot. The helpers
// build a note and make it the current transcribing message, since the route and readiness calls
// take no note and act on the current one. A test then either runs a coroutine to its end or
// starts it and moves the fake clock or held loads by hand. The harness is declared before the
// state, so it outlives the state built over its services.
std::shared_ptr<Message> routeNote(MessageSourceType source = MessageSourceType::recorded) {
    auto note = std::make_shared<Message>(QUuid::createUuid(), u"t"_s, 1.0, source, std::nullopt);
    note->setAudioFileURLString(u"file:///tmp/route.m4a"_s);
    return note;
}

// A state over the harness with the given capability service, transcribing
// `note` on the backend in the language.
std::unique_ptr<VirevidState> routeTranscribingState(StateHarness& harness, const std::shared_ptr<Message>& note,
                                                const QString& backend, const QString& languageCode,
                                                std::shared_ptr<AppleSpeechCapabilityService> service = nullptr) {
    // The setting is written before the state exists, so the state cannot read it before it holds
    // the backend under test.
    harness.settings.seed(u"activeASRBackend"_s, backend);
    VirevidStateServices services = harness.services();
    // Callers that omit the service pass null here, and that replaces whatever the harness had put
    // in the field. The Parakeet and Virevid cases work this way, as does the readiness test
    // without a snapshot.
    services.appleSpeechCapabilityService = std::move(service);
    auto state = std::make_unique<VirevidState>(services, true);
    state->setStatusBarController(harness.statusBar.create());
    state->setSelectedLanguageCode(languageCode);
    state->setMessages({note});
    state->setCurrentTranscribingMessage(note);
    return state;
}

// The system speech layers over the machine's installed models.
struct RouteInstalledPocketSphinx {
    // Members are built in the order they are declared, whatever the order of this list. The
    // locales come first because the inventory and the service are built from them, and the log
    // comes before the service for the same reason. The lambda answers a fixed US English system,
    // so the machine's own language settings do not enter through it.
    explicit RouteInstalledPocketSphinx(StateHarness& harness)
        : inventory(locales, harness.settings), log(harness.clock),
          service(std::make_shared<AppleSpeechCapabilityService>(
              locales, inventory, harness.osFeatures, harness.settings, harness.clock,
              [] { return AppleSpeechSystemLanguages{{u"en-US"_s}, u"en_US"_s, u"US"_s}; }, std::nullopt, log)) {}

    PocketSphinxSpeechLocales locales{PocketSphinxSpeechLocales::defaultModelRoot()};
    PocketSphinxSpeechAssetInventory inventory;
    AppleSpeechLocaleResolutionLog log;
    std::shared_ptr<AppleSpeechCapabilityService> service;
};

// A missing model package is a quiet false on a developer's machine. Where the variable CI is set
// it is also recorded as a failure, and that failure stands even though the caller then skips, so
// a build server without the package cannot pass by skipping. ADD_FAILURE does not leave the
// function, so the false is still returned.
bool routeRequireInstalledEnglishModel() {
    if (englishModelPackageIsInstalled())
        return true;
    if (qEnvironmentVariableIsSet("CI"))
        ADD_FAILURE() << "the package pocketsphinx-en-us is not installed";
    return false;
}

// A system speech layer whose every answer waits until the test releases it.
class RouteStalledSpeechLocales final : public SystemSpeechLocales {
public:
    bool isAvailable() const override { return true; }
    QCoro::Task<QStringList> supportedLocales() override { return stalled(QStringList{u"en_US"_s}); }
    QCoro::Task<QStringList> installedLocales() override { return stalled(QStringList{u"en_US"_s}); }
    // Answers en_US for whichever locale is asked, after passing the same gate as the two lists.
    // The single answer travels as a list of one because stalled() deals in lists, and value(0)
    // takes it out again.
    QCoro::Task<std::optional<QString>> supportedLocaleEquivalent(QString) override {
        QCoro::Task<QStringList> answering = stalled(QStringList{u"en_US"_s});
        const QStringList answer = co_await std::move(answering);
        co_return answer.value(0);
    }

    // Lets every waiting question answer.
    void release() {
        // The flag is set before the gates are resolved. A resumed coroutine may ask its next
        // question straight away, and with the flag still false that question would add a gate to
        // the vector this loop is walking, and nothing would release it.
        m_released = true;
        for (const std::shared_ptr<OneShotResult<void>>& gate : m_gates)
            gate->resolve();
    }
    // Counts the questions held so far. Gates stay in the vector after release(), so the number
    // does not fall when they answer.
    int waiting() const { return static_cast<int>(m_gates.size()); }

private:
    // Before the release each call makes its own gate and suspends on it; afterwards a call
    // returns its answer without waiting. The gate is shared by the coroutine and the vector, so
    // it lives while either still needs it. The answer is taken by value because it has to survive
    // the suspension inside the coroutine.
    QCoro::Task<QStringList> stalled(QStringList answer) {
        if (!m_released) {
            auto gate = std::make_shared<OneShotResult<void>>();
            m_gates.push_back(gate);
            QObject anchor;
            co_await gate->wait(anchor);
        }
        co_return answer;
    }

    bool m_released = false;
    std::vector<std::shared_ptr<OneShotResult<void>>> m_gates;
};

// Each snapshot made here is requested as en-US, and fields that are not set keep their defaults.
// The reason and the asset state are passed separately and are not checked against each other, so
// a caller has to choose a pair that belongs together.
AppleSpeechCapabilitySnapshot routeSnapshotOf(AppleSpeechCapabilityReason reason, AppleSpeechAssetState asset,
                                         std::optional<QString> resolved) {
    AppleSpeechCapabilitySnapshot snapshot;
    snapshot.reason = reason;
    snapshot.requestedLocaleIdentifier = u"en-US"_s;
    snapshot.resolvedLocaleIdentifier = std::move(resolved);
    snapshot.assetState = asset;
    return snapshot;
}

// The two snapshots share the requested and the resolved locale and differ in reason and asset
// state. A test that swaps one for the other therefore changes readiness and nothing else.
const AppleSpeechCapabilitySnapshot kRouteReady =
    routeSnapshotOf(AppleSpeechCapabilityReason::ready, AppleSpeechAssetState::installed, u"en_US"_s);
// Here the locale is known but its model is not installed. In the readiness log this snapshot
// reads "supported/assetRequired": availableToDownload is written as supported.
const AppleSpeechCapabilitySnapshot kRouteDownloadable =
    routeSnapshotOf(AppleSpeechCapabilityReason::assetRequired, AppleSpeechAssetState::availableToDownload, u"en_US"_s);

} // namespace

// The receipt each backend starts with, and the line the accepted route logs.
TEST(VirevidStateRouteDecision, theFirstReceiptNamesTheBackendsModelRouteAndEngineLanguage) {
    struct Case {
        const char* name;
        // What the setting holds, which can differ from the backend the receipt must name. The
        // second row stores whisperKit and expects parakeet.
        QString storedBackend;
        // Decides the expected model in the Virevid rows only: largeTurbo gives
        // ggml-large-v3-turbo and small gives ggml-small. In the other rows it is set as well, and
        // the expected model follows from the backend.
        VirevidModel virevidModel;
        QString language;
        QString backend;
        QString model;
        // The form in which the engine is given the language. Both zh-cn and zh-tw become zh, en
        // becomes English for Qwen3-ASR, and auto becomes model_auto for Parakeet but stays auto
        // for SenseVoice.
        QString engineLanguage;
        QString segmentation;
    };
    const Case cases[] = {
        {"Parakeet detects the language itself", u"parakeet"_s, VirevidModel::largeTurbo, u"auto"_s, u"parakeet"_s,
         u"parakeet-tdt-0.6b-v3"_s, u"model_auto"_s, u"parakeet_native_token_timing"_s},
        {"an unknown stored backend is Parakeet", u"whisperKit"_s, VirevidModel::largeTurbo, u"auto"_s, u"parakeet"_s,
         u"parakeet-tdt-0.6b-v3"_s, u"model_auto"_s, u"parakeet_native_token_timing"_s},
        {"Virevid large turbo in Simplified Chinese", u"virevid"_s, VirevidModel::largeTurbo, u"zh-cn"_s,
         u"virevid"_s, u"ggml-large-v3-turbo"_s, u"zh"_s, u"virevid_pending_audio"_s},
        {"Virevid small in Traditional Chinese", u"virevid"_s, VirevidModel::small, u"zh-tw"_s, u"virevid"_s,
         u"ggml-small"_s, u"zh"_s, u"virevid_pending_audio"_s},
        {"Virevid in Cantonese", u"virevid"_s, VirevidModel::small, u"yue"_s, u"virevid"_s, u"ggml-small"_s,
         u"yue"_s, u"virevid_pending_audio"_s},
        {"SenseVoice on automatic", u"senseVoice"_s, VirevidModel::small, u"auto"_s, u"senseVoice"_s,
         u"sensevoice-small-mlx"_s, u"auto"_s, u"sensevoice_pending_audio"_s},
        {"Qwen3-ASR is given the language's name", u"qwen3Asr17BMLX8Bit"_s, VirevidModel::small, u"en"_s,
         u"qwen3Asr17BMLX8Bit"_s, u"qwen3-asr-1.7b-mlx-8bit-e5450a26"_s, u"English"_s,
         u"qwen3_30s_energy_chunks"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StateHarness harness;
        auto note = routeNote();
        auto state = routeTranscribingState(harness, note, c.storedBackend, c.language);
        state->setCurrentModel(c.virevidModel);
        // The capture starts after the state is set up, because the log is later compared as a
        // whole list. A line written during the setup would otherwise break the equality.
        LogCapture log;

        EXPECT_TRUE(runTask(state->systemSpeech().decideASRRoute()));

        ASSERT_TRUE(note->asrRouteReceipt());
        const ASRRouteReceipt& receipt = *note->asrRouteReceipt();
        EXPECT_EQ(receipt.createdAt, harness.clock.nowSeconds());
        EXPECT_EQ(receipt.backend, c.backend);
        EXPECT_EQ(receipt.model, c.model);
        EXPECT_EQ(receipt.requestedLanguage, c.language);
        EXPECT_EQ(receipt.effectiveLanguage, c.engineLanguage);
        // The receipt is written before any audio has been recognised, so there is no detected
        // language yet. The Virevid and SenseVoice segmentations say "pending_audio" at this stage
        // too.
        EXPECT_EQ(receipt.detectedLanguage, u"unavailable"_s);
        EXPECT_EQ(receipt.fallbackReason, u"none"_s);
        EXPECT_EQ(receipt.segmentation, c.segmentation);
        EXPECT_EQ(receipt.resolvedLocaleIdentifier, std::nullopt);
        EXPECT_EQ(receipt.systemAssetState, std::nullopt);
        // The log keeps the requested language and the engine's language apart. For Virevid in
        // Simplified Chinese the line ends in "requested=zh-cn engine=zh".
        EXPECT_EQ(log.lines(), QStringList{u"[ASR Route] backend=%1 model=%2 requested=%3 engine=%4"_s.arg(
                                   c.backend, c.model, c.language, c.engineLanguage)});
        // An accepted route stores its receipt through one enqueued save and leaves the note's
        // status alone. A refusal takes the other way, through a background save.
        EXPECT_EQ(harness.messageIndex.enqueuedSaves.size(), 1);
        EXPECT_EQ(note->transcriptionStatus(), MessageTranscriptionStatus::normal);
    }
}

// A refusal still writes a receipt, so the note shows what was asked and why nothing ran. The call
// returns false, and the same detail text then appears in three places: bare on the note, after
// "Error: " on the status bar, and in the log with "; inference refused" added.
TEST(VirevidStateRouteDecision, aLanguageTheBackendCannotTakeIsRefusedBeforeInference) {
    StateHarness harness;
    auto note = routeNote();
    auto state = routeTranscribingState(harness, note, u"parakeet"_s, u"de"_s);
    LogCapture log;

    EXPECT_FALSE(runTask(state->systemSpeech().decideASRRoute()));

    const QString detail = u"Deutsch \u2014 The selected model does not support this language"_s;
    ASSERT_TRUE(note->asrRouteReceipt());
    EXPECT_EQ(note->asrRouteReceipt()->requestedLanguage, u"de"_s);
    EXPECT_EQ(note->asrRouteReceipt()->effectiveLanguage, u"unavailable"_s);
    EXPECT_EQ(note->asrRouteReceipt()->fallbackReason, u"rejected_unsupported_language"_s);
    EXPECT_EQ(note->transcriptionStatus(), MessageTranscriptionStatus::failed);
    EXPECT_EQ(note->transcriptionFailureDetail(), detail);
    EXPECT_EQ(harness.statusBar.statusTexts, QStringList{u"Error: "_s + detail});
    EXPECT_EQ(log.lines().value(0), u"[ASR Route] Error: "_s + detail + u"; inference refused"_s);
    // The enqueued save belongs to the accepted route, so it must stay empty here; the failed note
    // reaches the index through a background save instead.
    EXPECT_TRUE(harness.messageIndex.enqueuedSaves.isEmpty());
    EXPECT_FALSE(harness.messageIndex.backgroundSaves.empty()) << "the failed note is saved";
}

// The refusal itself is the same as for a recording, and the call returns false. For a quick
// dictation that already has text, though, the note is not marked as failed and no error is shown,
// because that would cover words the user has already received. Other status texts are allowed;
// only those starting with "Error: " are ruled out.
TEST(VirevidStateRouteDecision, aRefusedQuickDictationKeepsItsPartialText) {
    StateHarness harness;
    auto note = routeNote(MessageSourceType::fnQuick);
    note->setText(u"hello there"_s);
    auto state = routeTranscribingState(harness, note, u"parakeet"_s, u"fr"_s);

    EXPECT_FALSE(runTask(state->systemSpeech().decideASRRoute()));

    EXPECT_EQ(note->transcriptionStatus(), MessageTranscriptionStatus::normal);
    EXPECT_EQ(note->text(), u"hello there"_s);
    for (const QString& text : harness.statusBar.statusTexts)
        EXPECT_FALSE(text.startsWith(u"Error: "_s)) << text.toStdString();
}

TEST(VirevidStateRouteDecision, aNoteRecycledMeanwhileGetsNoReceipt) {
    StateHarness harness;
    auto note = routeNote();
    auto state = routeTranscribingState(harness, note, u"virevid"_s, u"en"_s);
    note->setIsDeleted(true);

    // True means that the route was not refused, not that a receipt was written. A caller that
    // needs the receipt has to check the note for it, as a deleted note passes without one.
    EXPECT_TRUE(runTask(state->systemSpeech().decideASRRoute()));
    EXPECT_FALSE(note->asrRouteReceipt());
}

// English resolves to the installed US English model: the receipt carries
// the locale as the engine's language, the system and "installed".
TEST(VirevidStateRouteDecision, theSystemSpeechRouteRecordsTheResolvedLocaleOverPocketSphinx) {
    // The skip is written in the test body because GTEST_SKIP returns from the function it stands
    // in. Inside the helper it could not end the test.
    if (!routeRequireInstalledEnglishModel())
        GTEST_SKIP() << "the package pocketsphinx-en-us is not installed";
    StateHarness harness;
    RouteInstalledPocketSphinx speech(harness);
    auto note = routeNote();
    auto state = routeTranscribingState(harness, note, u"appleSpeechTranscriber"_s, u"en"_s, speech.service);
    // A leftover error is planted so that the test can tell clearing from never having been set.
    // The accepted route has to remove it.
    state->setModelLoadError(u"stale"_s);
    int announced = 0;
    // Connected after the setup, so the count covers the route decision alone. One probe must
    // announce the new snapshot exactly once.
    QObject::connect(state.get(), &VirevidState::appleSpeechCapabilityStorageChanged, [&] { ++announced; });
    LogCapture log;

    EXPECT_TRUE(runTask(state->systemSpeech().decideASRRoute()));

    ASSERT_TRUE(note->asrRouteReceipt());
    const ASRRouteReceipt& receipt = *note->asrRouteReceipt();
    EXPECT_EQ(receipt.backend, u"appleSpeechTranscriber"_s);
    EXPECT_EQ(receipt.model, u"apple-speechtranscriber"_s);
    EXPECT_EQ(receipt.requestedLanguage, u"en"_s);
    EXPECT_EQ(receipt.effectiveLanguage, u"en_US"_s);
    EXPECT_EQ(receipt.resolvedLocaleIdentifier, u"en_US"_s);
    EXPECT_EQ(receipt.runtimeOSVersion, QSysInfo::prettyProductName());
    EXPECT_EQ(receipt.systemAssetState, u"installed"_s);
    EXPECT_EQ(receipt.segmentation, u"apple_speechanalyzer_file"_s);
    EXPECT_EQ(receipt.fallbackReason, u"none"_s);
    EXPECT_TRUE(log.contains(
        u"[ASR Route] backend=appleSpeechTranscriber model=apple-speechtranscriber requested=en engine=en_US"_s));
    EXPECT_TRUE(state->systemSpeech().appleSpeechCapabilityStorage.isReady());
    EXPECT_EQ(announced, 1);
    EXPECT_TRUE(state->canTranscribe());
    EXPECT_EQ(state->modelLoadError(), std::nullopt);
    // The probe also feeds the asset history. A locale remembered as installed there is what later
    // makes a status bypass worth trying, so losing this update would change the readiness
    // decision for later notes.
    EXPECT_EQ(state->systemSpeech().appleSpeechAssetHistory.lastKnownState.value(u"en_US"_s), AppleSpeechAssetState::installed);
    EXPECT_TRUE(state->systemSpeech().appleSpeechAssetHistory.everInstalledLocales.contains(u"en_US"_s));
}

// German has no PocketSphinx model: the probe resolves no locale, so the
// route is refused although the backend takes every language as a request.
TEST(VirevidStateRouteDecision, theSystemSpeechRouteRefusesALanguageWithoutAModel) {
    // Unlike the English test, this one has no package check, because nothing it asserts needs the
    // English model to be there.
    StateHarness harness;
    RouteInstalledPocketSphinx speech(harness);
    auto note = routeNote();
    auto state = routeTranscribingState(harness, note, u"appleSpeechTranscriber"_s, u"de"_s, speech.service);

    EXPECT_FALSE(runTask(state->systemSpeech().decideASRRoute()));

    const QString detail = u"Deutsch \u2014 The selected model does not support this language"_s;
    ASSERT_TRUE(note->asrRouteReceipt());
    EXPECT_EQ(note->asrRouteReceipt()->effectiveLanguage, u"unavailable"_s);
    EXPECT_EQ(note->asrRouteReceipt()->fallbackReason, u"rejected_unsupported_language"_s);
    EXPECT_EQ(note->asrRouteReceipt()->resolvedLocaleIdentifier, std::nullopt);
    EXPECT_EQ(note->asrRouteReceipt()->systemAssetState, std::nullopt);
    EXPECT_EQ(note->transcriptionStatus(), MessageTranscriptionStatus::failed);
    EXPECT_EQ(note->transcriptionFailureDetail(), detail);
    EXPECT_EQ(harness.statusBar.statusTexts, QStringList{u"Error: "_s + detail});
    EXPECT_FALSE(state->canTranscribe());
    EXPECT_EQ(state->modelLoadError(),
              appleSpeechCapabilityReasonMessage(state->systemSpeech().appleSpeechCapabilityStorage.reason));
    // The comparison above takes its expected text from the published reason. This line makes sure
    // a message is really there, so that two absent messages could not pass as a match.
    EXPECT_TRUE(state->modelLoadError().has_value());
}

// A probe that hangs costs the stop 1.5 s, publishes nothing and answers no
// snapshot; a late answer changes nothing.
TEST(VirevidStateRouteDecision, theStopReprobeGivesUpAfterOneAndAHalfSeconds) {
    StateHarness harness;
    // Declared before the service and the state, because the probe is still suspended inside it
    // when the re-probe gives up. It has to be alive for the late release at the end.
    RouteStalledSpeechLocales locales;
    FakeSpeechAssetInventory inventory;
    AppleSpeechLocaleResolutionLog resolutionLog(harness.clock);
    auto service = std::make_shared<AppleSpeechCapabilityService>(
        locales, inventory, harness.osFeatures, harness.settings, harness.clock,
        [] { return AppleSpeechSystemLanguages{{u"en-US"_s}, u"en_US"_s, std::nullopt}; }, std::nullopt,
        resolutionLog);
    auto note = routeNote();
    auto state = routeTranscribingState(harness, note, u"appleSpeechTranscriber"_s, u"en"_s, service);
    // The cached value is set to false so that it shows up in the timeout line, and so that a late
    // publication of a ready snapshot would be seen as a change to true.
    state->setCanTranscribe(false);
    const AppleSpeechCapabilitySnapshot before = state->systemSpeech().appleSpeechCapabilityStorage;
    const quint64 generationBefore = state->systemSpeech().appleSpeechCapabilityRefreshGeneration;
    LogCapture log;

    // Started rather than run to its end: the re-probe cannot finish until the test moves the
    // clock, and waiting for it here would block the test.
    auto reprobe = startTask(state->systemSpeech().reprobeAppleSpeechAtStop());
    runPostedWork();
    // Without a question held at the gate the later steps would prove nothing about a hanging
    // probe, so the test stops here if none arrived.
    ASSERT_GT(locales.waiting(), 0) << "the probe reached the system layer";
    // The two steps enclose the limit: at 1.499 s the re-probe must still be waiting, and the
    // further 0.001 s reaches 1.5 s exactly and must end it.
    harness.clock.advance(1.499);
    runPostedWork();
    EXPECT_FALSE(reprobe->done);
    harness.clock.advance(0.001);
    ASSERT_TRUE(spinUntil([&] { return reprobe->done; }));

    ASSERT_FALSE(reprobe->error);
    // Two optionals are nested here. The outer one says that the coroutine returned a value; the
    // inner one is the snapshot, which has to be absent after a timeout. Reading the outer one
    // alone would mistake the timeout for an answer.
    ASSERT_TRUE(reprobe->value.has_value());
    EXPECT_FALSE(reprobe->value->has_value());
    EXPECT_TRUE(log.contains(u"[Apple Speech] stop re-probe timed out after 1500ms (cached can_transcribe=false)"_s));
    EXPECT_EQ(state->systemSpeech().appleSpeechCapabilityStorage, before);
    // An unchanged generation shows that the timeout did not count as a refresh. A publication
    // raises the number by one.
    EXPECT_EQ(state->systemSpeech().appleSpeechCapabilityRefreshGeneration, generationBefore);

    // The held questions answer now, after the re-probe has returned. The probe may go on with
    // them, but its result must not reach the published snapshot or the readiness flag.
    locales.release();
    runPostedWork();
    EXPECT_EQ(state->systemSpeech().appleSpeechCapabilityStorage, before);
    EXPECT_FALSE(state->canTranscribe());
}

TEST(VirevidStateRouteDecision, theStopReprobePublishesWhatItFoundUnlessAnInstallationRuns) {
    for (const bool installing : {false, true}) {
        SCOPED_TRACE(installing ? "while an installation runs" : "no installation");
        StateHarness harness;
        AppleSpeechServiceFixture speech;
        // The first list holds the supported locales and the second the installed ones. With en_US
        // in both, the probe finds a ready locale in either round, and the rounds differ in the
        // installation flag alone.
        speech.offer({u"en_US"_s}, {u"en_US"_s});
        // The service belongs to the fixture; the state only shares it.
        std::shared_ptr<AppleSpeechCapabilityService> service(&speech.service(), [](AppleSpeechCapabilityService*) {});
        auto note = routeNote();
        auto state = routeTranscribingState(harness, note, u"appleSpeechTranscriber"_s, u"en"_s, service);
        state->setInstallingAppleSpeechAsset(installing);
        // Whether this error survives shows which path was taken: publishing a ready snapshot
        // clears it, while a running installation leaves it in place.
        state->setModelLoadError(u"The speech model for this language is not installed."_s);
        const quint64 generationBefore = state->systemSpeech().appleSpeechCapabilityRefreshGeneration;
        LogCapture log;

        const std::optional<AppleSpeechCapabilitySnapshot> answer = runTask(state->systemSpeech().reprobeAppleSpeechAtStop());

        ASSERT_TRUE(answer);
        // The caller gets the ready snapshot in both rounds. A running installation holds back the
        // publication, not the answer.
        EXPECT_TRUE(answer->isReady());
        // The measured time is 0 ms because the test does not advance the harness clock during the
        // probe.
        EXPECT_TRUE(log.contains(u"[Apple Speech] stop re-probe in 0ms: reason=ready asset=installed locale=en_US"_s));
        // This and the next four checks move together. Without an installation the snapshot is
        // stored, transcription is allowed, the progress goes to 1.0, the error goes away and the
        // generation rises by one. During an installation none of these change, so the re-probe
        // cannot overwrite the progress and the error of the installation.
        EXPECT_EQ(state->systemSpeech().appleSpeechCapabilityStorage == *answer, !installing);
        EXPECT_EQ(state->canTranscribe(), !installing);
        EXPECT_EQ(state->progressTicker->modelLoadingProgress(), installing ? 0.0 : 1.0);
        EXPECT_EQ(state->modelLoadError().has_value(), installing);
        EXPECT_EQ(state->systemSpeech().appleSpeechCapabilityRefreshGeneration, generationBefore + (installing ? 0 : 1));
    }
}

namespace {

// A state on the system speech backend over the real capability service and
// engine of `speech`, transcribing `note` in the language.
std::unique_ptr<VirevidState> speechTranscribingState(StateHarness& harness, FakeSystemSpeech& speech,
                                                      const std::shared_ptr<Message>& note,
                                                      const QString& languageCode) {
    harness.settings.seed(u"activeASRBackend"_s, u"appleSpeechTranscriber"_s);
    // The services come from the fake speech object and not from the harness directly, so the
    // analysers the state asks for are recorded there and can be counted. The fake has to be built
    // over the same harness, because the settings and the status bar are still taken from it.
    auto state = std::make_unique<VirevidState>(speech.services(), true);
    state->setStatusBarController(harness.statusBar.create());
    state->setSelectedLanguageCode(languageCode);
    state->setMessages({note});
    state->setCurrentTranscribingMessage(note);
    return state;
}

// The Parakeet model's files are there and it loaded once before, so the
// fallback counts as available.
void offerParakeetFallback(StateHarness& harness, VirevidState& state) {
    // Both halves are needed: the files in the cache and the marker of an earlier successful load.
    // The marker's key is derived from the state's current load tag, so the state has to exist
    // before this is called.
    harness.modelLoads.parakeetCached = true;
    harness.settings.setValue(ModelsState::parakeetSuccessMarkerKey(state.models().parakeetLoadTag()), true);
}

} // namespace

// A recording whose locale is not ready, not installed before and not
// listed as installed: the bypass is not eligible, no analyser is made, and
// the note fails visibly with the asset error; no Parakeet is asked for.
TEST(VirevidStateRouteDecision, theReadinessDecisionRefusesWhatIsNotReady) {
    StateHarness harness;
    FakeSystemSpeech speech(harness);
    speech.offer({u"en_US"_s}, {});
    auto note = routeNote();
    auto state = speechTranscribingState(harness, speech, note, u"auto"_s);
    LogCapture log;

    // False tells the caller to go on with system speech. The first call passes a ready snapshot
    // and must leave neither a log line nor a status behind, so everything checked after the
    // second call comes from that call alone.
    EXPECT_FALSE(runTask(state->systemSpeech().handleAppleSpeechNotReady(QUrl(u"file:///tmp/route.m4a"_s), kRouteReady,
                                                          u"route_probe"_s, true)));
    EXPECT_EQ(note->transcriptionStatus(), MessageTranscriptionStatus::normal);
    EXPECT_TRUE(log.lines().isEmpty());

    // True means that the matter has been settled here and the caller must not start a system
    // speech run. It says nothing about success: this note has failed, and a completed Parakeet
    // fallback answers true as well.
    EXPECT_TRUE(runTask(state->systemSpeech().handleAppleSpeechNotReady(QUrl(u"file:///tmp/route.m4a"_s), kRouteDownloadable,
                                                         u"stop_reprobe"_s, true)));

    ASSERT_EQ(state->systemSpeech().appleSpeechAssetHistory.bypassEvents.size(), 1);
    EXPECT_TRUE(
        state->systemSpeech().appleSpeechAssetHistory.bypassEvents.first().endsWith(u"bypass=not_eligible trigger=stop_reprobe"_s));
    EXPECT_TRUE(speech.analyzers.analyzers.empty()) << "no analyser is probed for a locale never installed";
    // Parakeet is allowed by the language but not available, because this test has offered neither
    // its files nor its marker. For a recording the fallback would be ruled out in any case.
    const QString decision =
        u"[Apple Speech] stop_reprobe: apple_speech_not_ready:supported/assetRequired live_dictation=false "
        u"language=auto parakeet_allowed=true parakeet_fallback_available=false decision=failVisibly"_s;
    // The bypass may log lines of its own first, so the decision is looked up by its text. The
    // gate line must then follow it directly.
    const qsizetype decisionAt = log.lines().indexOf(decision);
    ASSERT_GE(decisionAt, 0) << log.lines().join(u'\n').toStdString();
    EXPECT_TRUE(
        log.lines().value(decisionAt + 1).startsWith(u"[TranscriptionGate] apple_speech_not_ready_non_dictation: "_s));
    EXPECT_EQ(note->transcriptionStatus(), MessageTranscriptionStatus::failed);
    EXPECT_EQ(note->transcriptionFailureDetail(), DispatchState::modelFailureDetailLine(kRouteDownloadable));
    EXPECT_EQ(harness.statusBar.statusTexts, QStringList{DispatchState::modelNotReadyMessage(kRouteDownloadable)});
    EXPECT_EQ(state->appleSpeechAssetErrorMessage(),
              AppleSpeechTranscriptionError::assetNotInstalled(u"en_US"_s).userText());
    // Releasing reservations is offered for the reservation limit, not for a missing asset. No
    // restart is suggested either, since the locale has not been installed in this launch.
    EXPECT_FALSE(state->appleSpeechCanReleaseReservations());
    EXPECT_TRUE(state->appleSpeechRestartSuggestedMessageIDs().isEmpty());
    EXPECT_EQ(harness.modelLoads.parakeetLoadCalls(), 0);
    EXPECT_EQ(parakeet_run::parakeetRunsStoppedEarly(log), 0);
}

// Each block reaches the answer false by another way, on its own harness: no decision was
// requested, the bypass is already verified, the bypass succeeds now, or the live dictation itself
// started on a bypass. In none of them may the note's status change.
TEST(VirevidStateRouteDecision, theReadinessDecisionGoesOnWhereTheBackendCanStillRun) {
    {
        SCOPED_TRACE("without a decision asked for");
        StateHarness harness;
        FakeSystemSpeech speech(harness);
        speech.offer({u"en_US"_s}, {});
        auto note = routeNote(MessageSourceType::fnQuick);
        auto state = speechTranscribingState(harness, speech, note, u"en"_s);
        // The fallback is made available on purpose. If a decision were taken despite the false
        // flag, this English dictation would load Parakeet, so the zero counts below really show
        // that none was taken.
        offerParakeetFallback(harness, *state);
        LogCapture log;
        EXPECT_FALSE(runTask(state->systemSpeech().handleAppleSpeechNotReady(QUrl(), kRouteDownloadable, u"route_probe"_s, false)));
        EXPECT_EQ(note->transcriptionStatus(), MessageTranscriptionStatus::normal);
        EXPECT_FALSE(log.lines().join(u'\n').contains(u"decision="_s));
        EXPECT_EQ(harness.modelLoads.parakeetLoadCalls(), 0);
        EXPECT_EQ(parakeet_run::parakeetRunsStoppedEarly(log), 0);
        EXPECT_TRUE(harness.statusBar.statusTexts.isEmpty());
    }
    {
        SCOPED_TRACE("a bypass already verified for the locale");
        StateHarness harness;
        FakeSystemSpeech speech(harness);
        speech.offer({u"en_US"_s}, {u"en_US"_s});
        auto note = routeNote();
        auto state = speechTranscribingState(harness, speech, note, u"auto"_s);
        // The remembered locale equals the resolved locale of the snapshot. That is enough to go
        // on: no second analyser is prepared, no bypass event is recorded and nothing is logged.
        state->systemSpeech().appleSpeechStatusBypassLocale = u"en_US"_s;
        LogCapture log;
        EXPECT_FALSE(runTask(state->systemSpeech().handleAppleSpeechNotReady(QUrl(), kRouteDownloadable, u"route_probe"_s, true)));
        EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join(u'\n').toStdString();
        EXPECT_TRUE(state->systemSpeech().appleSpeechAssetHistory.bypassEvents.isEmpty());
        EXPECT_TRUE(speech.analyzers.analyzers.empty());
    }
    {
        SCOPED_TRACE("a bypass that succeeds now");
        StateHarness harness;
        FakeSystemSpeech speech(harness);
        speech.offer({u"en_US"_s}, {u"en_US"_s});
        auto note = routeNote();
        auto state = speechTranscribingState(harness, speech, note, u"auto"_s);
        // The history entry makes the locale eligible, so an analyser is prepared as a test of
        // whether the locale works despite its reported status. When that succeeds, the locale is
        // remembered, and a later call can take the short way shown in the block above.
        state->systemSpeech().appleSpeechAssetHistory.everInstalledLocales.insert(u"en_US"_s);
        EXPECT_FALSE(runTask(state->systemSpeech().handleAppleSpeechNotReady(QUrl(), kRouteDownloadable, u"route_probe"_s, true)));
        EXPECT_EQ(state->systemSpeech().appleSpeechStatusBypassLocale, u"en_US"_s);
        EXPECT_EQ(note->transcriptionStatus(), MessageTranscriptionStatus::normal);
        ASSERT_EQ(speech.analyzers.analyzers.size(), 1u);
        EXPECT_TRUE(speech.analyzers.analyzers.front()->prepared);
    }
    {
        SCOPED_TRACE("the finalisation of the note's own live dictation");
        StateHarness harness;
        auto note = routeNote(MessageSourceType::fnQuick);
        auto state = routeTranscribingState(harness, note, u"appleSpeechTranscriber"_s, u"auto"_s);
        auto live = std::make_shared<AppleSpeechLiveVoiceTypingState>();
        live->sessionID = QUuid::createUuid();
        live->resolvedLocale = u"en_US"_s;
        live->startedOnStatusBypass = true;
        state->voiceTyping().appleSpeechLiveVoiceTypingState = live;
        // The note is tied to the live session by the session's own id. With no snapshot passed
        // in, the locale that ends up remembered is the one the live session had resolved.
        state->voiceTyping().voiceTypingSessionByMessageID.insert(note->id(), live->sessionID);
        EXPECT_FALSE(runTask(state->systemSpeech().handleAppleSpeechNotReady(QUrl(), std::nullopt, u"stop_reprobe"_s, true)));
        EXPECT_EQ(state->systemSpeech().appleSpeechStatusBypassLocale, u"en_US"_s);
        EXPECT_EQ(note->transcriptionStatus(), MessageTranscriptionStatus::normal);
    }
}

// Who gets Parakeet while the snapshot is not ready: only an English (or
// automatic on an English system) dictation, and only while Parakeet can
// load. A fallback run carries a Parakeet receipt with the not-ready code.
TEST(VirevidStateRouteDecision, theDecisionTableFallsBackOnlyForADictationParakeetCanTake) {
    struct Case {
        const char* name;
        MessageSourceType source;
        QString language;
        QStringList systemLanguages;
        // Whether the Parakeet files and the marker of an earlier load are put in place before the
        // decision.
        bool parakeetReady;
        // A fallback load that failed once in this launch rules the fallback out for the rest of
        // it, even with files and marker in place.
        bool failedThisLaunch;
        // Depends on the language alone: English, or automatic on an English system. The import
        // row has it true although an import never falls back.
        bool allowed;
        // Needs everything at once: a quick dictation, an allowed language, files and marker in
        // place, and no failed load in this launch. It also decides the outcome,
        // fallbackToParakeet when true and failVisibly when false.
        bool available;
        // The gate code logged for a refusal. It is left null in the rows that fall back, as they
        // take the other branch of the checks and do not read it.
        QString code;
    };
    const Case cases[] = {
        {"an import", MessageSourceType::imported, u"en"_s, {u"en-US"_s}, true, false, true, false,
         u"apple_speech_not_ready_non_dictation"_s},
        {"a German dictation", MessageSourceType::fnQuick, u"de"_s, {u"en-US"_s}, true, false, false, false,
         u"apple_speech_not_ready_no_parakeet_fallback"_s},
        {"automatic on a Japanese system", MessageSourceType::fnQuick, u"auto"_s, {u"ja-JP"_s}, true, false, false,
         false, u"apple_speech_not_ready_no_parakeet_fallback"_s},
        {"an English dictation without a Parakeet load before", MessageSourceType::fnQuick, u"en"_s, {u"en-US"_s},
         false, false, true, false, u"apple_speech_not_ready_no_parakeet_fallback"_s},
        {"an English dictation after a failed fallback load", MessageSourceType::fnQuick, u"en"_s, {u"en-US"_s},
         true, true, true, false, u"apple_speech_not_ready_no_parakeet_fallback"_s},
        {"an English dictation", MessageSourceType::fnQuick, u"en"_s, {u"en-US"_s}, true, false, true, true, QString()},
        {"automatic on an English system", MessageSourceType::fnQuick, u"auto"_s, {u"en-GB"_s}, true, false, true,
         true, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StateHarness harness;
        // The fallback run's saves of the index answer at once.
        harness.messageIndex.backgroundSaveResult = true;
        FakeSystemSpeech speech(harness);
        speech.offer({u"en_US"_s}, {});
        // Loads wait until the test finishes them, so the test can see that exactly one was
        // requested before it lets the fallback continue.
        harness.modelLoads.holdParakeetLoads = true;
        auto note = routeNote(c.source);
        auto state = speechTranscribingState(harness, speech, note, c.language);
        const QStringList system = c.systemLanguages;
        state->languages().systemPreferredLanguages = [system] { return system; };
        if (c.parakeetReady)
            offerParakeetFallback(harness, *state);
        state->systemSpeech().parakeetFallbackLoadFailedThisLaunch = c.failedThisLaunch;
        // Set to true so that the fallback rows can show it being taken back: a Parakeet run for
        // one note must not make the system speech backend look ready.
        state->setCanTranscribe(true);
        LogCapture log;

        auto deciding = startTask(state->systemSpeech().handleAppleSpeechNotReady(QUrl(u"file:///tmp/route.m4a"_s),
                                                                    kRouteDownloadable, u"route_probe"_s, true));
        // Only a row that falls back ever has a pending load. Waiting for one in the other rows
        // would run into the time limit.
        if (c.available) {
            ASSERT_TRUE(spinUntil([&] { return harness.modelLoads.pendingParakeetLoads() == 1; }));
            harness.modelLoads.finishParakeetLoad();
        }
        ASSERT_TRUE(spinUntil([&] { return deciding->done; }));
        ASSERT_FALSE(deciding->error);
        // True in each row, whether the note failed or Parakeet took it over. Both outcomes keep
        // the caller from starting a system speech run.
        EXPECT_TRUE(*deciding->value);

        const bool dictation = c.source == MessageSourceType::fnQuick;
        EXPECT_TRUE(log.contains(
            u"[Apple Speech] route_probe: apple_speech_not_ready:supported/assetRequired live_dictation=%1 "
            u"language=%2 parakeet_allowed=%3 parakeet_fallback_available=%4 decision=%5"_s.arg(
                dictation ? u"true"_s : u"false"_s, c.language, c.allowed ? u"true"_s : u"false"_s,
                c.available ? u"true"_s : u"false"_s, c.available ? u"fallbackToParakeet"_s : u"failVisibly"_s)))
            << log.lines().join(u'\n').toStdString();
        if (c.available) {
            EXPECT_EQ(parakeet_run::parakeetRunsStoppedEarly(log), 1);
            ASSERT_TRUE(note->asrRouteReceipt());
            EXPECT_EQ(note->asrRouteReceipt()->backend, u"parakeet"_s);
            // The receipt names Parakeet as the backend that ran and keeps the not-ready code as
            // the reason, so the substitution stays visible on the note although the selected
            // backend has not changed.
            EXPECT_EQ(note->asrRouteReceipt()->fallbackReason, notReadyCode(kRouteDownloadable));
            EXPECT_EQ(state->activeBackend(), u"appleSpeechTranscriber"_s) << "the selected backend stays";
            EXPECT_FALSE(state->canTranscribe()) << "the readiness shown is the system speech one";
            EXPECT_EQ(state->appleSpeechAssetErrorMessage(), std::nullopt);
        } else {
            EXPECT_EQ(parakeet_run::parakeetRunsStoppedEarly(log), 0);
            EXPECT_EQ(harness.modelLoads.parakeetLoadCalls(), 0);
            // Exactly one gate line with the expected code: a refusal must neither be silent nor
            // be reported twice.
            EXPECT_EQ(log.countStartingWith(u"[TranscriptionGate] "_s + c.code + u": "_s), 1)
                << log.lines().join(u'\n').toStdString();
            // Only the non-dictation refusal names the missing assets.
            EXPECT_EQ(state->appleSpeechAssetErrorMessage().has_value(), !dictation);
        }
        // The load measures the disk off the GUI thread; its answer must be
        // back before the fakes go.
        EXPECT_TRUE(spinUntil([&] {
            // The disk lines are compared with the load starts, not with a fixed number. In a row
            // without a load both counts are zero and the wait ends at once; in a fallback row it
            // lasts until the measurement has been logged.
            return log.countStartingWith(u"[ModelDiskSpace] backend="_s) >=
                   log.countStartingWith(u"[ModelLoad] event=start"_s);
        }));
        runPostedWork();
    }
}

// Without a snapshot (the stop re-probe timed out) the code depends on the
// dictation alone, and no asset error is published.
TEST(VirevidStateRouteDecision, aTimedOutProbeFailsWithTheProbeTimeoutCode) {
    for (const MessageSourceType source : {MessageSourceType::recorded, MessageSourceType::fnQuick}) {
        StateHarness harness;
        auto note = routeNote(source);
        // German rules Parakeet out for both sources, so the log says parakeet_allowed=false twice
        // and the two rounds differ in the dictation flag and the gate code.
        auto state = routeTranscribingState(harness, note, u"appleSpeechTranscriber"_s, u"de"_s);
        LogCapture log;

        EXPECT_TRUE(runTask(state->systemSpeech().handleAppleSpeechNotReady(QUrl(), std::nullopt, u"stop_reprobe"_s, true)));

        const bool dictation = source == MessageSourceType::fnQuick;
        // The decision is the very first line. Without a snapshot there is no resolved locale, so
        // no bypass is tried or logged before it.
        EXPECT_EQ(log.lines().value(0),
                  u"[Apple Speech] stop_reprobe: apple_speech_not_ready:probe_timeout live_dictation=%1 language=de "
                  u"parakeet_allowed=false parakeet_fallback_available=false decision=failVisibly"_s.arg(
                      dictation ? u"true"_s : u"false"_s));
        EXPECT_TRUE(log.lines().value(1).startsWith(
            dictation ? u"[TranscriptionGate] apple_speech_not_ready_no_parakeet_fallback: "_s
                      : u"[TranscriptionGate] apple_speech_not_ready_non_dictation: "_s));
        EXPECT_EQ(state->appleSpeechAssetErrorMessage(), std::nullopt);
        EXPECT_TRUE(state->appleSpeechRestartSuggestedMessageIDs().isEmpty());
    }
}

// A locale installed earlier in this launch that the analyser now refuses
// too: the note fails, and a restart is suggested for it.
TEST(VirevidStateRouteDecision, aLocaleInstalledBeforeSuggestsARestart) {
    // The locale can count as installed before in two ways, through the history of this launch or
    // through the debug setting. Both must lead to the same failure and the same suggestion.
    for (const bool viaDebugLocale : {false, true}) {
        SCOPED_TRACE(viaDebugLocale ? "the debug locale" : "installed earlier in this launch");
        StateHarness harness;
        FakeSystemSpeech speech(harness);
        speech.offer({u"en_US"_s}, {});
        // Makes the analyser refuse while it is being prepared. The bypass is therefore tried,
        // unlike for a locale with no history, and its failure is what leads to the restart
        // suggestion.
        speech.script().prepareError =
            SpeechAnalyzerError(SpeechAnalyzerError::Code::modelLoadFailed, u"the model is gone"_s);
        // The debug setting is written before the state is built, while the history entry further
        // down needs the state, because it is a member of it.
        if (viaDebugLocale)
            harness.settings.seed(u"appleSpeechDebugTreatAsEverInstalledLocale"_s, u"en_US"_s);
        auto note = routeNote();
        auto state = speechTranscribingState(harness, speech, note, u"en"_s);
        if (!viaDebugLocale)
            state->systemSpeech().appleSpeechAssetHistory.everInstalledLocales.insert(u"en_US"_s);
        LogCapture log;

        EXPECT_TRUE(runTask(state->systemSpeech().handleAppleSpeechNotReady(QUrl(), kRouteDownloadable, u"route_probe"_s, true)));

        EXPECT_TRUE(log.lines().join(u'\n').contains(u"bypass=failed analyzer_error=Murmurscribe.SpeechAnalyzer/1"_s))
            << log.lines().join(u'\n').toStdString();
        EXPECT_EQ(state->appleSpeechRestartSuggestedMessageIDs(), QSet<QUuid>{note->id()});
        EXPECT_EQ(note->transcriptionStatus(), MessageTranscriptionStatus::failed);
        // A failed bypass must not be remembered. Otherwise the next note would skip the check and
        // go on with a locale that the analyser has just refused.
        EXPECT_EQ(state->systemSpeech().appleSpeechStatusBypassLocale, std::nullopt);
    }
}

namespace {

// The ids alone make this count as a running detection, since state() answers idle in both uses.
// With an id it blocks the restart; after id.reset() it does not.
class RunningDiarization final : public DiarizationActivity {
public:
    std::optional<QUuid> activeMessageID() const override { return id; }
    std::optional<QUuid> stateMessageID() const override { return id; }
    DiarizationManagerState state() const override { return DiarizationManagerState::idle(); }
    std::optional<QUuid> id = QUuid::createUuid();
};

} // namespace

// Each activity alone forbids the restart; with none the restart may be offered.
TEST(VirevidStateRouteDecision, eachRestartBlockerAloneSuppressesTheRestart) {
    using Blockers = AppleSpeechTransientAssetPolicy::RestartBlockers;
    struct Case {
        const char* name;
        std::function<void(StateHarness&, VirevidState&)> turnOn;
        // Points to the one flag the activity must raise, so a single loop can build the expected
        // value for each row. The audio and the video import share importsActive.
        bool Blockers::*field;
    };
    // Static, so that the lambda in its row can use it without a capture, and so that it outlives
    // each state that is given its address.
    static RunningDiarization diarization;
    const Case cases[] = {
        {"recording", [](StateHarness&, VirevidState& s) { s.setRecording(true); }, &Blockers::isRecording},
        {"transcribing", [](StateHarness&, VirevidState& s) { s.setTranscribing(true); }, &Blockers::isTranscribing},
        {"a note being transcribed",
         [](StateHarness&, VirevidState& s) { s.setCurrentTranscribingMessage(routeNote()); },
         &Blockers::hasTranscriptionOwner},
        {"the transcription gate held", [](StateHarness& h, VirevidState&) { h.transcriptionGate.hold(); },
         &Blockers::transcriptionGateBusy},
        {"an audio import", [](StateHarness&, VirevidState& s) { s.mediaImport().activeAudioImportIDs.insert(QUuid::createUuid()); },
         &Blockers::importsActive},
        {"a video import", [](StateHarness&, VirevidState& s) { s.setActiveVideoImportIDs({QUuid::createUuid()}); },
         &Blockers::importsActive},
        {"a translation", [](StateHarness&, VirevidState& s) { s.setTranslating(true); }, &Blockers::translating},
        {"the language model", [](StateHarness&, VirevidState& s) { s.textServices().isLanguageModelBusy = [] { return true; }; },
         &Blockers::llmBusy},
        {"an asset installation", [](StateHarness&, VirevidState& s) { s.setInstallingAppleSpeechAsset(true); },
         &Blockers::installingAppleSpeechAsset},
        {"a meeting", [](StateHarness& h, VirevidState&) { h.meetings.lifecycleActive = true; },
         &Blockers::meetingActive},
        {"an update installing", [](StateHarness&, VirevidState& s) { s.isInstallingUpdate = [] { return true; }; },
         &Blockers::installingUpdate},
        {"speaker detection", [](StateHarness&, VirevidState& s) { s.diarizationActivity = &diarization; },
         &Blockers::speakerDetectionRunning},
    };
    {
        StateHarness harness;
        auto state = harness.makeState();
        // The starting point is made explicit: the language model, the update and the speaker
        // detection all answer that they are idle. Without this a blocker found below could not be
        // put down to its activity.
        state->textServices().isLanguageModelBusy = [] { return false; };
        state->isInstallingUpdate = [] { return false; };
        RunningDiarization idle;
        idle.id.reset();
        state->diarizationActivity = &idle;
        EXPECT_EQ(state->systemSpeech().appleSpeechRestartBlockers(), Blockers{});
        EXPECT_FALSE(state->systemSpeech().appleSpeechRestartBlockers().any());
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StateHarness harness;
        auto state = harness.makeState();
        c.turnOn(harness, *state);
        // The whole value is compared and not just the one flag, so an activity that raised a
        // second blocker would fail its row.
        Blockers expected;
        expected.*c.field = true;
        EXPECT_EQ(state->systemSpeech().appleSpeechRestartBlockers(), expected)
            << state->systemSpeech().appleSpeechRestartBlockers().text().toStdString();
        EXPECT_TRUE(state->systemSpeech().appleSpeechRestartBlockers().any());
        // Runs for each row, although only one of them holds the gate, so the harness does not go
        // away with the gate still held.
        harness.transcriptionGate.release();
    }
    {
        SCOPED_TRACE("a meeting where meetings cannot be captured");
        StateHarness harness;
        // The feature is switched off before the state is built. An active meeting lifecycle must
        // then not count, as a system that cannot capture meetings has none to interrupt.
        harness.osFeatures.meetingCapture = false;
        harness.meetings.lifecycleActive = true;
        auto state = harness.makeState();
        EXPECT_FALSE(state->systemSpeech().appleSpeechRestartBlockers().meetingActive);
    }
}

TEST(VirevidStateRouteDecision, aProducingRunMarksTheSnapshotReadyOnlyForItsOwnLocale) {
    {
        SCOPED_TRACE("the published snapshot is the run's");
        StateHarness harness;
        auto note = routeNote();
        auto state = routeTranscribingState(harness, note, u"appleSpeechTranscriber"_s, u"en"_s);
        state->systemSpeech().appleSpeechCapabilityStorage = kRouteDownloadable;
        state->setModelLoadError(u"The speech model for this language is not installed."_s);
        const quint64 generation = state->systemSpeech().appleSpeechCapabilityRefreshGeneration;
        LogCapture log;
        // The resolved locale and the requested one must both match the published snapshot, en_US
        // and en-US here. Text from a finished run then proves more than the reported asset
        // status, and the stored snapshot turns ready.
        state->systemSpeech().markAppleSpeechReadyAfterRun(u"en_US"_s, u"en-US"_s);
        EXPECT_TRUE(log.contains(u"[Apple Speech] status bypass succeeded for en_US \u2014 marking ready"_s));
        EXPECT_TRUE(state->systemSpeech().appleSpeechCapabilityStorage.isReady());
        // The snapshot records how it became ready, so it can be told apart from one that a probe
        // found ready.
        EXPECT_EQ(state->systemSpeech().appleSpeechCapabilityStorage.diagnosticMessage, u"status_bypass_succeeded"_s);
        EXPECT_EQ(state->systemSpeech().appleSpeechCapabilityStorage.requestedLocaleIdentifier, u"en-US"_s);
        EXPECT_TRUE(state->canTranscribe());
        EXPECT_EQ(state->modelLoadError(), std::nullopt);
        EXPECT_EQ(state->systemSpeech().appleSpeechCapabilityRefreshGeneration, generation + 1);
        EXPECT_EQ(state->progressTicker->modelLoadingProgress(), 1.0);
        EXPECT_EQ(state->systemSpeech().appleSpeechAssetHistory.bypassEvents,
                  QStringList{u"at="_s + appleSpeechHistoryTimestamp(harness.clock.nowSeconds()) +
                              u" locale=en_US bypass=succeeded"_s});
        EXPECT_EQ(state->systemSpeech().appleSpeechAssetHistory.lastKnownState.value(u"en_US"_s), AppleSpeechAssetState::installed);
    }
    // The first row has another locale and another request, the second differs in the request
    // alone, and the third matches both but runs with Parakeet active. Each must be enough to
    // refuse.
    const struct {
        const char* name;
        QString locale;
        QString requested;
        QString backend;
        QString line;
    } refusals[] = {
        {"another locale is published", u"en_GB"_s, u"en-GB"_s, u"appleSpeechTranscriber"_s,
         u"[Apple Speech] run for en_GB produced text but the published snapshot is for en_US/en-US \u2014 not "
         u"marking ready"_s},
        {"another request is published", u"en_US"_s, u"en"_s, u"appleSpeechTranscriber"_s,
         u"[Apple Speech] run for en_US produced text but the published snapshot is for en_US/en-US \u2014 not "
         u"marking ready"_s},
        {"another backend is active", u"en_US"_s, u"en-US"_s, u"parakeet"_s,
         u"[Apple Speech] run for en_US produced text but the published snapshot is for en_US/en-US \u2014 not "
         u"marking ready"_s},
    };
    for (const auto& c : refusals) {
        SCOPED_TRACE(c.name);
        StateHarness harness;
        auto note = routeNote();
        auto state = routeTranscribingState(harness, note, c.backend, u"en"_s);
        state->systemSpeech().appleSpeechCapabilityStorage = kRouteDownloadable;
        LogCapture log;
        state->systemSpeech().markAppleSpeechReadyAfterRun(c.locale, c.requested);
        EXPECT_TRUE(log.contains(c.line)) << log.lines().join(u'\n').toStdString();
        // The snapshot is compared as a whole: a refused run must leave every part of it as it
        // was, not just its reason.
        EXPECT_EQ(state->systemSpeech().appleSpeechCapabilityStorage, kRouteDownloadable);
        EXPECT_FALSE(state->canTranscribe());
        EXPECT_TRUE(state->systemSpeech().appleSpeechAssetHistory.bypassEvents.isEmpty());
    }
}

TEST(VirevidStateRouteDecision, anAssetErrorOffersTheReleaseOfReservationsOnlyForTheReservationLimit) {
    StateHarness harness;
    auto state = harness.makeState();
    state->systemSpeech().publishAppleSpeechAssetError(AppleSpeechCapabilityError(AppleSpeechCapabilityError::Kind::reservationLimit));
    EXPECT_TRUE(state->appleSpeechCanReleaseReservations());
    EXPECT_EQ(state->appleSpeechAssetErrorMessage(),
              AppleSpeechCapabilityError(AppleSpeechCapabilityError::Kind::reservationLimit).userText());

    // The second error is published on the same state to show that the offer is worked out anew
    // for each error. An offer left over from the reservation limit would invite the user to
    // release something that does not help.
    state->systemSpeech().publishAppleSpeechAssetError(AppleSpeechTranscriptionError::assetNotInstalled(u"en_US"_s));
    EXPECT_FALSE(state->appleSpeechCanReleaseReservations());
    EXPECT_EQ(state->appleSpeechAssetErrorMessage(),
              AppleSpeechTranscriptionError::assetNotInstalled(u"en_US"_s).userText());
}

TEST(VirevidStateRouteDecision, theDebugOverrideLogFieldIsEmptyWithoutAValue) {
    // The stored value is trimmed before it is used: "  \n" becomes empty and gives no field,
    // while " en_US\n" gives " debug_override=en_US". The leading space belongs to the field, so
    // it can be appended to a log line as it is, and an empty field leaves no gap.
    const struct {
        std::optional<QString> stored;
        QString field;
    } cases[] = {
        {std::nullopt, QString()},
        {u"  \n"_s, QString()},
        {u" en_US\n"_s, u" debug_override=en_US"_s},
    };
    for (const auto& c : cases) {
        StateHarness harness;
        // Without a stored value the key is not written at all, which keeps a missing setting
        // apart from a blank one.
        if (c.stored)
            harness.settings.seed(u"appleSpeechDebugTreatAsEverInstalledLocale"_s, *c.stored);
        auto state = harness.makeState();
        EXPECT_EQ(state->systemSpeech().appleSpeechDebugOverrideLogField(), c.field);
    }
}

// The Parakeet engine object kept as the fallback is let go once the system
// speech backend is ready again, and only then.
TEST(VirevidStateRouteDecision, theParkedParakeetFallbackIsReleasedOnceTheBackendIsReady) {
    // Both conditions are needed. In the second row the fallback may still be wanted, and in the
    // third Parakeet is the selected backend, so releasing it would take away the engine in use.
    struct Case {
        const char* name;
        QString backend;
        bool ready;
        bool released;
    };
    const Case cases[] = {
        {"ready", u"appleSpeechTranscriber"_s, true, true},
        {"not ready", u"appleSpeechTranscriber"_s, false, false},
        {"another backend is active", u"parakeet"_s, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StateHarness harness;
        harness.settings.seed(u"activeASRBackend"_s, c.backend);
        auto state = harness.makeState();
        state->systemSpeech().appleSpeechCapabilityStorage = c.ready ? kRouteReady : kRouteDownloadable;
        // The test keeps its own reference to the engine, so the object lives on after the state
        // has let it go. The release is therefore read from the state's pointer and the record of
        // unloads, not from the object's end.
        const std::shared_ptr<ParakeetContext> parked = harness.modelLoads.loadedParakeetEngine();
        state->parakeetContext = parked;
        state->setParakeetModelLoaded(true);
        LogCapture log;

        runTask(state->systemSpeech().releaseParkedParakeetFallbackContext(u"apple_speech_transcription_succeeded"_s));

        // The pointer, the loaded flag, the unload and the log line must change together. A flag
        // left true beside a null pointer would report a model as loaded that can no longer be
        // used.
        EXPECT_EQ(state->parakeetContext == nullptr, c.released);
        EXPECT_EQ(state->isParakeetModelLoaded(), !c.released);
        EXPECT_EQ(harness.modelLoads.unloadedParakeet().size(), c.released ? 1u : 0u);
        EXPECT_EQ(log.contains(u"[Apple Speech] released parked Parakeet fallback context "
                               u"(apple_speech_transcription_succeeded)"_s),
                  c.released);
    }
}
