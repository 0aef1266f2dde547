#include "llm/LLMService.h"

#include "core/Redaction.h"
#include "llm/ApplicationActivity.h"
#include "llm/LLMChatStream.h"
#include "llm/LLMServiceError.h"
#include "llm/models/LLMModelInstallReceipt.h"
#include "runtimes/llama/LlamaBridge.h"

#include "llm-model-gen/LlmModelFiles.h"
#include "llm/models/LLMModelFixture.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/RunTask.h"
#include "support/SpinUntil.h"
#include "support/TestFiles.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <mutex>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr std::uint64_t kServiceSeed = 20261231;
const QString kGemmaID = LLMModelCatalogue::kGemma4E4BID.toString();
const QString kLlamaID = u"llama-test"_s;

// The application's resignations when the test says so.
class FakeApplicationActivity final : public ApplicationActivity {
public:
    void resignActive() { Q_EMIT applicationDidResignActive(); }
};

// What the seams below do, set by each test; the seams are capture-less
// functions, so their state lives here.
struct SeamState {
    std::mutex lock;
    std::condition_variable changed;
    std::atomic<int> loads {0};
    // Pieces the scripted generation hands over, in order.
    std::vector<QByteArray> pieces;
    // When set, what a one-shot generation (sequence 0) hands over instead,
    // with no gate.
    std::vector<QByteArray> oneShotPieces;
    // After the pieces: "a" until the callback refuses.
    bool endless = false;
    // The generation waits after its first piece (or before returning,
    // with no pieces) until the test opens the gate.
    bool gated = false;
    bool gateOpen = false;
    bool entered = false;
    bool returned = false;
    int offered = 0;
    int refusedAt = -1;

    void reset() {
        std::lock_guard guard(lock);
        loads = 0;
        pieces.clear();
        oneShotPieces.clear();
        endless = gated = gateOpen = entered = returned = false;
        offered = 0;
        refusedAt = -1;
    }
    void openGate() {
        std::lock_guard guard(lock);
        gateOpen = true;
        changed.notify_all();
    }
    bool hasEntered() {
        std::lock_guard guard(lock);
        return entered;
    }
    bool hasReturned() {
        std::lock_guard guard(lock);
        return returned;
    }
};

SeamState& seam() {
    static SeamState state;
    return state;
}

llmbridge_model* countingLoad(const char* path, int32_t gpuLayers, char** error) {
    ++seam().loads;
    return llmbridge_load_model(path, gpuLayers, error);
}

// Offers the script's pieces to the actor's callback instead of decoding, so
// a test chooses exactly how an answer arrives.
int32_t scriptedGenerate(llmbridge_context*, int32_t seqID, const int32_t*, int32_t, int32_t skip, int32_t,
                         llmbridge_piece_callback callback, void* userData, int32_t*, int32_t, int32_t* outCount,
                         llmbridge_metrics* metrics, char**) {
    SeamState& state = seam();
    auto waitAtGate = [&state] {
        std::unique_lock guard(state.lock);
        state.changed.wait(guard, [&state] { return state.gateOpen; });
    };
    {
        std::lock_guard guard(state.lock);
        state.entered = true;
    }
    std::vector<QByteArray> pieces;
    bool endless = false;
    bool gated = false;
    {
        std::lock_guard guard(state.lock);
        pieces = state.pieces;
        endless = state.endless;
        gated = state.gated;
        if (seqID == 0 && !state.oneShotPieces.empty()) {
            pieces = state.oneShotPieces;
            endless = gated = false;
        }
    }
    int offered = 0;
    auto offer = [&](const QByteArray& piece) {
        const bool accepted = callback(piece.constData(), static_cast<int32_t>(piece.size()), userData);
        ++offered;
        std::lock_guard guard(state.lock);
        state.offered = offered;
        if (!accepted)
            state.refusedAt = offered;
        return accepted;
    };
    bool go = true;
    for (std::size_t i = 0; go && i < pieces.size(); ++i) {
        go = offer(pieces[i]);
        if (i == 0 && gated)
            waitAtGate();
    }
    if (pieces.empty() && gated)
        waitAtGate();
    for (int i = 0; go && endless && i < 1'000'000; ++i)
        go = offer(QByteArray("a"));
    if (outCount)
        *outCount = 0;
    if (metrics)
        std::memset(metrics, 0, sizeof(*metrics));
    if (metrics)
        metrics->cached_tokens = skip;
    {
        std::lock_guard guard(state.lock);
        state.returned = true;
    }
    return 0;
}

LibLlama::Options twoServiceThreads() {
    LibLlama::Options options;
    options.activeProcessorCount = 2;
    return options;
}

QCoro::Task<QStringList> drainChat(std::unique_ptr<LLMChatStream> stream) {
    QStringList pieces;
    while (std::optional<QString> piece = co_await stream->next())
        pieces.append(*piece);
    co_return pieces;
}

// What a call threw, as the service's error; fails the test for anything else.
template <typename T>
std::optional<LLMServiceError> serviceErrorOf(QCoro::Task<T> task) {
    try {
        runTask(std::move(task));
    } catch (const LLMServiceError& error) {
        return error;
    } catch (const std::exception& other) {
        ADD_FAILURE() << "not an LLMServiceError: " << other.what();
        return std::nullopt;
    }
    ADD_FAILURE() << "no LLMServiceError";
    return std::nullopt;
}

class LLMServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        seam().reset();
        m_bridge = llamaBridgeFunctions();
        m_bridge.load_model = &countingLoad;
    }

    // Generated zero-norm models that answer "a" at every step, installed
    // under the given ids in the models folder; the manager's scan finds them.
    void installModels(const QStringList& ids) {
        std::vector<LLMModel> models;
        LlmModelShape shape = LlmModelShape::tiny();
        shape.zero_final_norm = true;
        shape.first_token = "a";
        QDir().mkpath(ground.llmFolder());
        for (const QString& id : ids) {
            const QString path = ground.llmFolder() + u'/' + id + u".gguf"_s;
            const auto size = writeLlmModel(path.toStdString(), shape, kServiceSeed);
            models.push_back(LLMModelManagerGround::modelOfSize(static_cast<qint64>(size), id));
        }
        manager = std::make_unique<LLMModelManager>(ground.services(LLMModelManagerGround::catalogueOf(models)));
    }

    void select(const QString& id) {
        const std::optional<LLMModel> model = manager->findModel(id);
        ASSERT_TRUE(model);
        manager->selectModel(*model);
        ASSERT_EQ(manager->selectedModelID(), id);
    }

    void makeService() {
        service = std::make_unique<LLMService>(
            LLMService::Services {*manager, ground.clock, ground.clock, activity, m_bridge, twoServiceThreads()});
    }

    // Pieces come from the script instead of the model.
    void scriptGeneration() { m_bridge.generate_tokens = &scriptedGenerate; }

    void loadSelected() {
        runTask(service->ensureModelLoaded());
        ASSERT_TRUE(service->isLoaded());
    }

    LLMModelManagerGround ground;
    FakeApplicationActivity activity;
    LlamaBridgeFunctions m_bridge;
    std::unique_ptr<LLMModelManager> manager;
    std::unique_ptr<LLMService> service;
};

// Two completions asked for together while nothing is loaded share one load.
TEST_F(LLMServiceTest, twoCompletionsRequestedTogetherShareOneLoad) {
    installModels({kGemmaID});
    select(kGemmaID);
    makeService();
    int loadingChanges = 0;
    QObject::connect(service.get(), &LLMService::isLoadingChanged, service.get(), [&] { ++loadingChanges; });
    LogCapture log;

    auto both = [](LLMService& service) -> QCoro::Task<QStringList> {
        QCoro::Task<QString> first = service.complete(u"one"_s, 3, 15);
        QCoro::Task<QString> second = service.complete(u"two"_s, 2, 15);
        EXPECT_TRUE(service.isLoading());
        QStringList answers;
        answers << co_await std::move(first);
        answers << co_await std::move(second);
        co_return answers;
    };
    const QStringList answers = runTask(both(*service));

    EXPECT_EQ(answers, (QStringList {u"aaa"_s, u"aa"_s}));
    EXPECT_EQ(seam().loads.load(), 1);
    EXPECT_EQ(loadingChanges, 2);
    EXPECT_TRUE(service->isLoaded());
    EXPECT_FALSE(service->isLoading());
    EXPECT_FALSE(service->isGenerating());
    EXPECT_EQ(service->currentLoadedModelID(), kGemmaID);

    // The prompt is the user's text: its length and hash, never the text.
    const QString prompt = u"<start_of_turn>user\none<end_of_turn>\n<start_of_turn>model\n"_s;
    EXPECT_TRUE(log.contains(u"[LLM-template] complete: GemmaChatTemplate (%1 chars)"_s.arg(prompt.size())));
    EXPECT_TRUE(log.contains(u"[LLM-prompt] complete: chars=%1 hash=%2"_s.arg(prompt.size()).arg(shortHash(prompt))));
    for (const QString& line : log.lines())
        EXPECT_FALSE(line.contains(u"one<end_of_turn>"_s)) << line.toStdString();
}

// Nothing selected: the completion and the chat fail at once, no load starts.
TEST_F(LLMServiceTest, noSelectionFailsWithoutLoading) {
    installModels({kGemmaID});
    makeService();
    int loadingChanges = 0;
    QObject::connect(service.get(), &LLMService::isLoadingChanged, service.get(), [&] { ++loadingChanges; });

    const std::optional<LLMServiceError> error = serviceErrorOf(service->complete(u"x"_s, 3, 15));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), LLMServiceError::Kind::modelNotSelected);
    EXPECT_EQ(error->userText(), u"No LLM model selected"_s);

    const std::optional<LLMServiceError> chatError =
        serviceErrorOf(drainChat(service->streamChat(std::nullopt, {}, u"x"_s, 8, std::nullopt)));
    ASSERT_TRUE(chatError);
    EXPECT_EQ(chatError->kind(), LLMServiceError::Kind::modelNotSelected);
    EXPECT_EQ(loadingChanges, 0);
    EXPECT_EQ(seam().loads.load(), 0);
    EXPECT_FALSE(service->isGenerating());
}

// A missing file and a build without the library fail the load; the flags
// are as before and nothing is loaded.
TEST_F(LLMServiceTest, failedLoadsLeaveTheServiceUnloaded) {
    installModels({kGemmaID});
    select(kGemmaID);
    m_bridge.linked = false;
    makeService();
    const std::optional<LLMServiceError> unlinked = serviceErrorOf(service->complete(u"x"_s, 3, 15));
    ASSERT_TRUE(unlinked);
    EXPECT_EQ(unlinked->kind(), LLMServiceError::Kind::loadFailed);
    EXPECT_EQ(unlinked->payload(),
              u"The llama inference library is not linked into this build, so no language model can run."_s);
    EXPECT_EQ(unlinked->userText(), u"Load failed"_s);
    EXPECT_FALSE(service->isLoaded());
    EXPECT_FALSE(service->isLoading());
    EXPECT_FALSE(service->isGenerating());

    const QString path = manager->fileURL(*manager->findModel(kGemmaID));
    ASSERT_TRUE(QFile::remove(path));
    const std::optional<LLMServiceError> missing = serviceErrorOf(service->ensureModelLoaded());
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->kind(), LLMServiceError::Kind::modelFileMissing);
    EXPECT_EQ(missing->payload(), path);
    EXPECT_FALSE(missing->logDetail().contains(path));
    EXPECT_EQ(service->currentLoadedModelID(), std::nullopt);
}

// A file its receipt no longer vouches for is not handed to the library:
// the load fails with the model's own text and the model's state says why;
// the same file with its true digest loads.
TEST_F(LLMServiceTest, aFileThatNoLongerMatchesItsVerifiedDigestIsNotLoaded) {
    installModels({kGemmaID});
    select(kGemmaID);
    makeService();
    const LLMModel model = *manager->findModel(kGemmaID);
    const QString path = manager->fileURL(model);
    const QByteArray bytes = readFileBytes(path);
    const QString digest = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    // Stamped a second earlier than the file is: the check must hash it.
    const auto keepReceipt = [&](const QString& sha256) {
        std::optional<LLMModelInstallReceipt> receipt = LLMModelInstallReceipt::stampOf(ground.files, path, sha256);
        ASSERT_TRUE(receipt);
        receipt->mtimeNanoseconds -= 1'000'000'000;
        LLMModelInstallReceipt::write(ground.files, path, *receipt);
    };

    keepReceipt(QString(64, u'0'));
    const std::optional<LLMServiceError> refused = serviceErrorOf(service->ensureModelLoaded());
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->kind(), LLMServiceError::Kind::loadFailed);
    EXPECT_EQ(refused->payload(), LLMModelError::modelFileChanged({}).userText());
    EXPECT_EQ(seam().loads.load(), 0);
    EXPECT_FALSE(service->isLoaded());
    EXPECT_FALSE(service->isLoading());
    EXPECT_EQ(manager->modelState(model).kind, LLMInstallationState::Kind::failed);

    // Put right (the file matches again): it loads and the state is back.
    keepReceipt(digest);
    loadSelected();
    EXPECT_EQ(seam().loads.load(), 1);
    EXPECT_EQ(manager->modelState(model), LLMInstallationState::installed());
}

// The time-out is told only once the running generation has returned, and
// its late answer is dropped.
TEST_F(LLMServiceTest, timeoutIsToldAfterTheGenerationReturns) {
    installModels({kGemmaID});
    select(kGemmaID);
    scriptGeneration();
    seam().gated = true;
    seam().pieces = {QByteArray("late answer")};
    makeService();
    loadSelected();

    std::optional<LLMServiceError> failure;
    bool ended = false;
    auto run = [](LLMService& service, std::optional<LLMServiceError>& failure, bool& ended) -> QCoro::Task<> {
        try {
            co_await service.complete(u"x"_s, 30, 15);
        } catch (const LLMServiceError& error) {
            failure = error;
        }
        ended = true;
    };
    QCoro::Task<> running = run(*service, failure, ended);
    ASSERT_TRUE(spinUntil([] { return seam().hasEntered(); }));
    EXPECT_TRUE(service->isGenerating());
    ground.clock.advance(15.001);
    // Past the deadline, the generation still runs: nothing is told yet.
    for (int i = 0; i < 20; ++i)
        waitForEvents(std::chrono::milliseconds(1));
    EXPECT_FALSE(ended);
    EXPECT_TRUE(service->isGenerating());

    seam().openGate();
    ASSERT_TRUE(spinUntil([&] { return ended; }));
    ASSERT_TRUE(seam().hasReturned());
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), LLMServiceError::Kind::generationTimeout);
    EXPECT_EQ(failure->userText(), u"LLM generation timed out"_s);
    EXPECT_FALSE(service->isGenerating());
    EXPECT_DOUBLE_EQ(service->lastUsedAt(), ground.clock.monotonicSeconds());
    EXPECT_TRUE(service->isLoaded());
}

// The answer before the earliest stop string reaches the consumer, however
// the stop string is split over pieces; the rest is held back by 18
// characters so that even "<|start_header_id|>" (19) never leaks.
TEST_F(LLMServiceTest, chatAnswersAreCutAtStopStrings) {
    struct Case {
        const char* name;
        QString modelID;
        std::vector<QByteArray> pieces;
        QStringList expected;
    };
    const Case cases[] = {
        {"gemma end split", kGemmaID, {"Hello", "<end_of", "_turn>", "more text"}, {u"Hello"_s}},
        {"stop string first", kGemmaID, {"<start_of_turn>model"}, {}},
        {"eos", kGemmaID, {"ab<e", "os>cd"}, {u"ab"_s}},
        {"earliest of two", kGemmaID, {"x<start_of_turn><end_of_turn>"}, {u"x"_s}},
        {"no stop, one piece", kGemmaID, {"abcdefghijklmnopqrst"}, {u"ab"_s, u"cdefghijklmnopqrst"_s}},
        {"llama header split", kLlamaID, {"Hi there", "<|start_", "header", "_id|>user"}, {u"Hi t"_s, u"here"_s}},
        // 17 of its 19 characters arrive first: a hold-back of 16 would hand on its "<".
        {"llama header split after 17", kLlamaID, {"Hi", "<|start_header_id", "|>"}, {u"H"_s, u"i"_s}},
        {"think in qwen", u"qwen-test"_s, {"ok <thi", "nk> hidden"}, {u"ok "_s}},
    };
    installModels({kGemmaID, kLlamaID, u"qwen-test"_s});
    scriptGeneration();
    makeService();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        select(c.modelID);
        {
            std::lock_guard guard(seam().lock);
            seam().pieces = c.pieces;
        }
        const QStringList received =
            runTask(drainChat(service->streamChat(std::nullopt, {}, u"hi"_s, 64, std::nullopt)));
        EXPECT_EQ(received, c.expected);
        EXPECT_EQ(received.join(QString()).contains(u'<'), false);
        EXPECT_FALSE(service->isGenerating());
    }
}

// A consumer that stops listening cancels the chat and raises the stop flag:
// the generation ends at its next piece.
TEST_F(LLMServiceTest, consumerThatStopsListeningStopsTheGeneration) {
    installModels({kGemmaID});
    select(kGemmaID);
    scriptGeneration();
    seam().pieces = {QByteArray(30, 'b')};
    seam().gated = true;
    seam().endless = true;
    makeService();

    std::unique_ptr<LLMChatStream> stream = service->streamChat(u"be brief"_s, {}, u"hi"_s, 1024, std::nullopt);
    const std::optional<QString> first = runTask(stream->next());
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, QString(12, u'b'));
    EXPECT_TRUE(service->isGenerating());
    stream.reset();
    seam().openGate();
    ASSERT_TRUE(spinUntil([this] { return seam().hasReturned() && !service->isGenerating(); }));
    std::lock_guard guard(seam().lock);
    EXPECT_EQ(seam().refusedAt, 2);
}

// Reselecting while an answer streams stops the answer and unloads the model
// once the stream has ended; the new model loads at its next use.
TEST_F(LLMServiceTest, reselectingMidStreamStopsTheAnswerAndUnloads) {
    installModels({kGemmaID, kLlamaID});
    select(kGemmaID);
    scriptGeneration();
    seam().pieces = {QByteArray(30, 'b')};
    seam().gated = true;
    seam().endless = true;
    makeService();

    std::unique_ptr<LLMChatStream> stream = service->streamChat(std::nullopt, {}, u"hi"_s, 1024, std::nullopt);
    ASSERT_TRUE(runTask(stream->next()));
    select(kLlamaID);
    // The unload waits for the stream: the model is still loaded.
    for (int i = 0; i < 20; ++i)
        waitForEvents(std::chrono::milliseconds(1));
    EXPECT_TRUE(service->isLoaded());

    // A completion asked for now waits for that unload and then loads the
    // new selection: the stale unload never frees the new model.
    {
        std::lock_guard guard(seam().lock);
        seam().oneShotPieces = {QByteArray("ok")};
    }
    std::vector<std::pair<bool, std::optional<QString>>> loadedStates;
    QObject::connect(service.get(), &LLMService::isLoadedChanged, service.get(), [&] {
        loadedStates.emplace_back(service->isLoaded(), service->currentLoadedModelID());
    });
    QCoro::Task<QString> completion = service->complete(u"x"_s, 4, 15);
    seam().openGate();
    EXPECT_EQ(runTask(std::move(completion)), u"ok"_s);
    const std::vector<std::pair<bool, std::optional<QString>>> unloadedThenLoaded {
        {false, std::nullopt}, {true, kLlamaID}};
    EXPECT_EQ(loadedStates, unloadedThenLoaded);
    EXPECT_FALSE(service->isGenerating());
    EXPECT_TRUE(service->isLoaded());
    EXPECT_EQ(service->currentLoadedModelID(), kLlamaID);
    {
        std::lock_guard guard(seam().lock);
        EXPECT_EQ(seam().refusedAt, 2);
    }
    // What was held back still arrives, and the stream ends.
    QStringList rest;
    try {
        rest = runTask(drainChat(std::move(stream)));
    } catch (const LLMServiceError& error) {
        EXPECT_EQ(error.kind(), LLMServiceError::Kind::cancelled);
    }
    EXPECT_LE(rest.join(QString()).size(), 18);
}

// A selection event for the loaded model changes nothing; clearing the
// selection unloads.
TEST_F(LLMServiceTest, selectionOfTheLoadedModelKeepsItAndClearingUnloads) {
    installModels({kGemmaID});
    select(kGemmaID);
    makeService();
    loadSelected();
    service->lib().stopFlag().setValue(false);
    select(kGemmaID);
    // An unload would have raised the stop flag at once.
    EXPECT_FALSE(service->lib().stopFlag().value());
    for (int i = 0; i < 5; ++i)
        waitForEvents(std::chrono::milliseconds(1));
    EXPECT_TRUE(service->isLoaded());
    manager->clearSelection();
    ASSERT_TRUE(spinUntil([this] { return !service->isLoaded(); }));
    EXPECT_EQ(seam().loads.load(), 1);
}

// Unused for more than 600 s (checked every 60 s) the model is unloaded; a
// resignation unloads it after more than 60 s unused, not after 59.
TEST_F(LLMServiceTest, idleAndResignedModelsAreUnloaded) {
    installModels({kGemmaID});
    select(kGemmaID);
    makeService();

    loadSelected();
    service->lib().stopFlag().setValue(false);
    ground.clock.advance(600.0);
    // An unload would have raised the stop flag at once.
    EXPECT_FALSE(service->lib().stopFlag().value());
    for (int i = 0; i < 5; ++i)
        waitForEvents(std::chrono::milliseconds(1));
    EXPECT_TRUE(service->isLoaded());
    ground.clock.advance(60.0);
    ASSERT_TRUE(spinUntil([this] { return !service->isLoaded(); }));

    loadSelected();
    service->lib().stopFlag().setValue(false);
    ground.clock.advance(59.0);
    activity.resignActive();
    EXPECT_FALSE(service->lib().stopFlag().value());
    for (int i = 0; i < 5; ++i)
        waitForEvents(std::chrono::milliseconds(1));
    EXPECT_TRUE(service->isLoaded());
    ground.clock.advance(2.0);
    activity.resignActive();
    ASSERT_TRUE(spinUntil([this] { return !service->isLoaded(); }));
    EXPECT_EQ(seam().loads.load(), 2);
}

// A generation that runs keeps the model loaded however long it is idle.
TEST_F(LLMServiceTest, idleCheckLeavesARunningGenerationAlone) {
    installModels({kGemmaID});
    select(kGemmaID);
    scriptGeneration();
    seam().gated = true;
    makeService();
    loadSelected();
    service->lib().stopFlag().setValue(false);

    QCoro::Task<QString> running = service->complete(u"x"_s, 4, 3600);
    ASSERT_TRUE(spinUntil([] { return seam().hasEntered(); }));
    ground.clock.advance(700.0);
    activity.resignActive();
    EXPECT_FALSE(service->lib().stopFlag().value());
    for (int i = 0; i < 5; ++i)
        waitForEvents(std::chrono::milliseconds(1));
    EXPECT_TRUE(service->isLoaded());
    seam().openGate();
    EXPECT_EQ(runTask(std::move(running)), QString());
}

// The manager's preload after the first install loads the selection.
TEST_F(LLMServiceTest, preloadLoadsTheSelectedModel) {
    installModels({kGemmaID});
    select(kGemmaID);
    makeService();
    manager->setPreloader(service.get());
    service->preloadSelectedModel();
    ASSERT_TRUE(spinUntil([this] { return service->isLoaded(); }));
    EXPECT_EQ(service->currentLoadedModelID(), kGemmaID);
    manager->setPreloader(nullptr);
}

} // namespace

// Whether the answer ran into its token limit comes through from the actor:
// the letter model always does, a scripted answer that ends by itself not.
TEST_F(LLMServiceTest, completionTellsWhetherItStoppedAtTheTokenLimit) {
    installModels({kGemmaID});
    select(kGemmaID);
    makeService();
    const LLMService::Completion cut = runTask(service->completeReportingLimit(u"one"_s, 3, 15));
    EXPECT_EQ(cut.text, u"aaa"_s);
    EXPECT_TRUE(cut.hitTokenLimit);

    scriptGeneration();
    makeService();
    seam().oneShotPieces = {QByteArray("ok")};
    const LLMService::Completion ended = runTask(service->completeReportingLimit(u"one"_s, 3, 15));
    EXPECT_EQ(ended.text, u"ok"_s);
    EXPECT_FALSE(ended.hitTokenLimit);
}
