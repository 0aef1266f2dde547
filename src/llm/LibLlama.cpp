#include "llm/LibLlama.h"

#include "core/Log.h"
#include "core/OneShotResult.h"
#include "core/SerialExecutor.h"
#include "llm/LibLlamaError.h"
#include "llm/TextPieceStream.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QFileInfo>
#include <QObject>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int32_t kOneShotSequence = 0;
constexpr int32_t kChatSequence = 1;

// The live actors that loaded a model share the library's process-wide
// backend: the first load initialises it, the last of them releases it.
std::mutex& llamaBackendLock() {
    static std::mutex lock;
    return lock;
}
qint64 llamaBackendRefCount = 0;

// The footprint the load and generation lines show: the resident size.
quint64 physFootprintBytes() {
    std::ifstream statm("/proc/self/statm");
    unsigned long long pages = 0;
    unsigned long long resident = 0;
    if (!(statm >> pages >> resident))
        return 0;
    const long pageSize = sysconf(_SC_PAGESIZE);
    return pageSize > 0 ? resident * static_cast<unsigned long long>(pageSize) : 0;
}

// No GPU device on this platform: the CPU path holds everything.
quint64 metalAllocatedBytes() {
    return 0;
}

QString gigabytes(double bytes) {
    return QString::asprintf("%.2fGB", bytes / 1073741824.0);
}

QString megabytesDelta(double bytes) {
    return QString::asprintf("%+.0fMB", bytes / 1048576.0);
}

double secondsSince(std::chrono::steady_clock::time_point start, std::chrono::steady_clock::time_point end) {
    return std::chrono::duration<double>(end - start).count();
}

// The bridge's error text, released here; empty when it gave none.
QString takeBridgeError(char*& error) {
    QString text = error != nullptr ? QString::fromUtf8(error) : QString();
    std::free(error);
    error = nullptr;
    return text;
}

QString orUnknown(const QString& text) {
    return text.isEmpty() ? u"unknown"_s : text;
}

// A piece as text: valid UTF-8 as it is; a character split across tokens is
// repaired, each invalid sequence becoming U+FFFD.
QString pieceText(const char* piece, int32_t length) {
    const QByteArrayView bytes(piece, length);
    if (bytes.isValidUtf8())
        return QString::fromUtf8(bytes);
    return QString::fromUtf8(piece, static_cast<qsizetype>(std::strlen(piece)));
}

// What a stream's piece callback reaches: the stream's producer end and the
// actor's stop flag. Lives for the whole bridge call.
struct ContinuationBox {
    TextPieceStream* stream = nullptr;
    LlamaStopFlag* stopFlag = nullptr;
};

// Called by the bridge between two decode steps. A consumer that stopped
// reading does not stop the generation; only the stop flag does.
bool streamPieceCallback(const char* piece, int32_t length, void* userData) {
    auto* box = static_cast<ContinuationBox*>(userData);
    if (box == nullptr)
        return false;
    if (box->stopFlag->value())
        return false;
    if (piece == nullptr || length <= 0)
        return true;
    try {
        box->stream->yield(pieceText(piece, length));
    } catch (const std::exception& error) {
        // Nothing may cross the library's C frames.
        logLine(u"LLM", u"stream piece dropped: "_s + QString::fromUtf8(error.what()));
        return false;
    }
    return true;
}

// The one-shot generation's text sink.
bool collectPieceCallback(const char* piece, int32_t length, void* userData) {
    if (piece != nullptr && length > 0)
        static_cast<std::string*>(userData)->append(piece, static_cast<std::size_t>(length));
    return true;
}

// A step of an operation that may have to wait for the running stream: either
// the waiter to await before trying again, or the operation's value.
template <typename T>
struct Step {
    std::shared_ptr<OneShotResult<void>> wait;
    T value{};
};

} // namespace

struct LibLlama::Impl {
    Impl(const LlamaBridgeFunctions& functions, Options settings) : bridge(functions), options(settings) {}

    const LlamaBridgeFunctions bridge;
    const Options options;

    // Touched only by the executor's jobs, and by a stream's thread while
    // streamInFlight keeps the jobs away from the handles.
    llmbridge_model* modelRef = nullptr;
    llmbridge_context* contextRef = nullptr;
    std::optional<QString> loadedModelPath;
    std::vector<int32_t> cachedChatTokens;
    std::optional<QString> currentChatSessionID;
    bool streamInFlight = false;
    bool isUnloading = false;
    // Whether this actor holds a count of the library's backend; taken by
    // its first load, so that a program that never loads a model never
    // starts the library.
    bool holdsBackend = false;
    std::vector<std::shared_ptr<OneShotResult<void>>> streamWaiters;
    std::thread streamThread;

    LlamaStopFlag stopFlag;
    std::unique_ptr<SerialExecutor> executor = std::make_unique<SerialExecutor>(u"LibLlama"_s);

    std::shared_ptr<OneShotResult<void>> addStreamWaiter() {
        auto waiter = std::make_shared<OneShotResult<void>>();
        streamWaiters.push_back(waiter);
        return waiter;
    }

    void finishStream() {
        streamInFlight = false;
        const auto waiters = std::exchange(streamWaiters, {});
        for (const auto& waiter : waiters)
            waiter->resolve();
    }

    void freeHandles() {
        if (contextRef != nullptr) {
            bridge.free_context(contextRef);
            contextRef = nullptr;
        }
        if (modelRef != nullptr) {
            bridge.free_model(modelRef);
            modelRef = nullptr;
        }
    }

    QString modelName() const {
        return loadedModelPath ? QFileInfo(*loadedModelPath).completeBaseName() : u"unknown"_s;
    }

    // This actor's count of the library's backend, which the first count
    // starts; taken by each load, counted once.
    void holdBackend() {
        if (holdsBackend)
            return;
        std::lock_guard lock(llamaBackendLock());
        if (llamaBackendRefCount == 0)
            bridge.backend_init();
        ++llamaBackendRefCount;
        holdsBackend = true;
    }

    // Once the executor is gone, so that no job can take the backend again.
    void releaseBackend() {
        if (!holdsBackend)
            return;
        std::lock_guard lock(llamaBackendLock());
        if (--llamaBackendRefCount == 0)
            bridge.backend_free();
        holdsBackend = false;
    }

    // Null once unloaded; otherwise the stream to wait for before the next
    // try, with isUnloading still set.
    std::shared_ptr<OneShotResult<void>> unloadStep() {
        isUnloading = true;
        stopFlag.setValue(true);
        if (streamInFlight)
            return addStreamWaiter();
        freeHandles();
        loadedModelPath.reset();
        cachedChatTokens.clear();
        currentChatSessionID.reset();
        isUnloading = false;
        return nullptr;
    }

    std::shared_ptr<OneShotResult<void>> loadStep(const QString& path, int nCtx, bool firstTry) {
        if (firstTry) {
            if (!bridge.linked)
                throw LibLlamaError::bridgeNotLinked();
            if (!QFileInfo::exists(path))
                throw LibLlamaError::modelNotFound(path);
        }
        if (auto waiter = unloadStep())
            return waiter;
        holdBackend();

        const quint64 rss0 = physFootprintBytes();
        const quint64 metal0 = metalAllocatedBytes();
        const auto t0 = std::chrono::steady_clock::now();
        char* error = nullptr;
        const QByteArray encodedPath = QFile::encodeName(path);
        modelRef = bridge.load_model(encodedPath.constData(), kGpuLayers, &error);
        if (modelRef == nullptr)
            throw LibLlamaError::failedToLoadModel(orUnknown(takeBridgeError(error)));
        const int threads = std::max(options.activeProcessorCount - 2, 2);
        contextRef = bridge.new_context(modelRef, static_cast<uint32_t>(nCtx), kBatchSize, threads, &error);
        if (contextRef == nullptr) {
            const QString detail = orUnknown(takeBridgeError(error));
            bridge.free_model(modelRef);
            modelRef = nullptr;
            throw LibLlamaError::failedToCreateContext(detail);
        }
        loadedModelPath = path;
        const auto t1 = std::chrono::steady_clock::now();
        const quint64 rss1 = physFootprintBytes();
        const quint64 metal1 = metalAllocatedBytes();
        logLoad(secondsSince(t0, t1), rss0, rss1, metal0, metal1);
        return nullptr;
    }

    void logLoad(double seconds, quint64 rss0, quint64 rss1, quint64 metal0, quint64 metal1) const {
        char description[128] = {};
        const int32_t length = bridge.model_desc(modelRef, description, sizeof description);
        const QString desc = QString::fromUtf8(description, std::max(length, 0));
        logLine(u"LLM",
                QString::asprintf(
                    "loaded=%s desc='%s' params=%.2fB size=%s n_ctx=%u/%u n_batch=%u load_time=%.2fs rss_delta=%s "
                    "metal_delta=%s total_rss=%s total_metal=%s",
                    modelName().toUtf8().constData(), desc.toUtf8().constData(),
                    static_cast<double>(bridge.model_n_params(modelRef)) / 1e9,
                    gigabytes(static_cast<double>(bridge.model_size(modelRef))).toUtf8().constData(),
                    bridge.n_ctx(contextRef), static_cast<uint32_t>(bridge.model_n_ctx_train(modelRef)),
                    bridge.n_batch(contextRef),
                    seconds,
                    megabytesDelta(static_cast<double>(rss1) - static_cast<double>(rss0)).toUtf8().constData(),
                    megabytesDelta(static_cast<double>(metal1) - static_cast<double>(metal0)).toUtf8().constData(),
                    gigabytes(static_cast<double>(rss1)).toUtf8().constData(),
                    gigabytes(static_cast<double>(metal1)).toUtf8().constData()));
    }

    static void logGeneration(const llmbridge_metrics& metrics, const char* label, qint64 nCtx,
                              const QString& modelName) {
        const double prefill = metrics.prefill_ms / 1000.0;
        const double decode = metrics.decode_ms / 1000.0;
        const double newTokens = std::max(metrics.prompt_tokens - metrics.cached_tokens, 0);
        const double prefillRate = prefill > 0 ? newTokens / prefill : 0;
        const double decodeRate = decode > 0 ? metrics.generated_tokens / decode : 0;
        const qint64 used = qint64(metrics.prompt_tokens) + metrics.generated_tokens;
        const double share = nCtx < 1 ? 0 : static_cast<double>(used) / static_cast<double>(nCtx) * 100.0;
        const QByteArray rss = gigabytes(static_cast<double>(physFootprintBytes())).toUtf8();
        const QByteArray metal = gigabytes(static_cast<double>(metalAllocatedBytes())).toUtf8();
        const QByteArray model = modelName.toUtf8();
        logLine(u"LLM", QString::asprintf("%s model=%s prompt_tok=%d cached=%d gen_tok=%d ctx_used=%lld/%lld (%.0f%%) "
                                          "prefill=%.2fs (%.0f t/s actual) decode=%.2fs (%.1f t/s) total=%.2fs "
                                          "rss=%s metal=%s",
                                          label, model.constData(), metrics.prompt_tokens, metrics.cached_tokens,
                                          metrics.generated_tokens, static_cast<long long>(used),
                                          static_cast<long long>(nCtx), share, prefill, prefillRate, decode,
                                          decodeRate, prefill + decode, rss.constData(), metal.constData()));
        logLine(u"LLM-bench",
                QString::asprintf("model=%s first_tok=%.2fs gen_tps=%.1f prompt_tok=%d cached=%d gen_tok=%d rss=%s "
                                  "metal=%s",
                                  model.constData(), prefill, decodeRate, metrics.prompt_tokens,
                                  metrics.cached_tokens, metrics.generated_tokens, rss.constData(),
                                  metal.constData()));
    }

    // The prompt's tokens part by part: markup with its markers parsed, the
    // texts plainly, the begin-of-text token only before the first part.
    // None when a part fails to tokenise.
    std::optional<std::vector<int32_t>> tokenize(const ChatPrompt& prompt) const {
        std::vector<ChatPromptPart> parts = prompt.parts();
        if (parts.empty())
            parts.push_back({ChatPromptPart::Kind::text, QString()});
        std::vector<int32_t> tokens;
        bool first = true;
        for (const ChatPromptPart& part : parts) {
            const QByteArray bytes = part.content.toUtf8();
            const bool parseSpecial = part.kind == ChatPromptPart::Kind::markup;
            const int32_t count = bridge.tokenize_part(contextRef, bytes.constData(), first, parseSpecial, nullptr, 0);
            if (count < 0)
                return std::nullopt;
            if (count > 0) {
                const std::size_t at = tokens.size();
                tokens.resize(at + static_cast<std::size_t>(count));
                const int32_t written =
                    bridge.tokenize_part(contextRef, bytes.constData(), first, parseSpecial, tokens.data() + at, count);
                if (written < 0 || written > count)
                    return std::nullopt;
                tokens.resize(at + static_cast<std::size_t>(written));
            }
            first = false;
        }
        return tokens;
    }

    // Throws contextTooLarge, after its line, when the prompt leaves no room
    // for the answer.
    void checkPromptBudget(qint64 count, int maxTokens) const {
        const qint64 nCtx = bridge.n_ctx(contextRef);
        if (count <= 0)
            return;
        const qint64 budget = std::max<qint64>(nCtx - maxTokens - kBudgetPad, 1);
        if (count <= budget)
            return;
        logLine(u"LLM", QString::asprintf("ERROR prompt_tok=%lld > budget=%lld (n_ctx=%lld - max_tokens=%d - pad=%d)",
                                          static_cast<long long>(count), static_cast<long long>(budget),
                                          static_cast<long long>(nCtx), maxTokens, kBudgetPad));
        throw LibLlamaError::contextTooLarge(count, budget, nCtx);
    }

    Step<Generated> generateStep(const ChatPrompt& prompt, int maxTokens) {
        // Refused while an unload waits as well as after it: whatever arrives
        // in that window finds the model on its way out.
        if (isUnloading)
            throw LibLlamaError::generationFailed(u"unload in progress"_s);
        if (streamInFlight)
            return {addStreamWaiter(), {}};
        if (contextRef == nullptr)
            throw LibLlamaError::bridgeNotLinked();
        const std::optional<std::vector<int32_t>> tokens = tokenize(prompt);
        if (!tokens || tokens->empty())
            throw LibLlamaError::generationFailed(u"tokenization failed"_s);
        checkPromptBudget(static_cast<qint64>(tokens->size()), maxTokens);
        bridge.seq_rm(contextRef, kOneShotSequence, -1, -1);

        // The part-wise tokens go in as they are: the whole-text entry point
        // would parse markers written in the transcript.
        std::string collected;
        llmbridge_metrics metrics{};
        // Every token sampled and decoded is recorded, pieces without text
        // too; an end-of-generation token is not. All of maxTokens recorded
        // means the answer was cut at the limit.
        std::vector<int32_t> sampled(static_cast<std::size_t>(std::max(maxTokens, 0)));
        int32_t count = 0;
        char* error = nullptr;
        const int32_t produced = bridge.generate_tokens(
            contextRef, kOneShotSequence, tokens->data(), static_cast<int32_t>(tokens->size()), 0, maxTokens,
            collectPieceCallback, &collected, sampled.data(), static_cast<int32_t>(sampled.size()), &count, &metrics,
            &error);
        const QString errorText = takeBridgeError(error);
        if (produced < 0)
            throw LibLlamaError::generationFailed(orUnknown(errorText));
        logGeneration(metrics, "generate", bridge.n_ctx(contextRef), modelName());
        return {nullptr, Generated{QString::fromUtf8(collected), maxTokens > 0 && count >= maxTokens}};
    }

    void clearChatSequence() {
        bridge.seq_rm(contextRef, kChatSequence, -1, -1);
        cachedChatTokens.clear();
    }

    Step<std::shared_ptr<TextPieceStream>> generateStreamStep(const ChatPrompt& prompt, int maxTokens,
                                                              const std::optional<QString>& sessionID) {
        if (isUnloading) {
            logLine(u"LLM", u"stream refused: unload in progress");
            return {nullptr, TextPieceStream::finishedStream()};
        }
        if (streamInFlight)
            return {addStreamWaiter(), nullptr};
        stopFlag.setValue(false);
        if (contextRef == nullptr)
            return {nullptr, TextPieceStream::finishedStream()};
        std::optional<std::vector<int32_t>> tokens = tokenize(prompt);
        if (!tokens) {
            logLine(u"LLM", u"stream aborted: tokenization failed");
            return {nullptr, TextPieceStream::finishedStream()};
        }
        try {
            checkPromptBudget(static_cast<qint64>(tokens->size()), maxTokens);
        } catch (const LibLlamaError& error) {
            logLine(u"LLM", u"stream aborted: "_s + error.description());
            return {nullptr, TextPieceStream::finishedStream()};
        }

        int32_t seq = kOneShotSequence;
        std::size_t cached = 0;
        QString path;
        QString sessionLabel = u"-"_s;
        if (!sessionID) {
            bridge.seq_rm(contextRef, kOneShotSequence, -1, -1);
            path = u"one_shot"_s;
        } else {
            seq = kChatSequence;
            sessionLabel = sessionID->left(8);
            if (currentChatSessionID != sessionID) {
                clearChatSequence();
                currentChatSessionID = sessionID;
                path = u"session_mismatch"_s;
            } else {
                path = chooseReuse(*tokens, cached);
            }
        }
        logLine(u"LLM-kv", QString::asprintf("session=%s seq=%d new_tokens=%d cached=%d path=%s",
                                             sessionLabel.toUtf8().constData(), seq,
                                             static_cast<int>(tokens->size()), static_cast<int>(cached),
                                             path.toUtf8().constData()));

        auto stream = std::make_shared<TextPieceStream>();
        if (streamThread.joinable())
            streamThread.join(); // the previous stream's thread, past its last use of the actor
        streamInFlight = true;
        try {
            streamThread = std::thread(&Impl::runStream, this, stream, std::move(*tokens), seq,
                                       static_cast<int32_t>(cached), maxTokens, sessionID.has_value(),
                                       static_cast<qint64>(bridge.n_ctx(contextRef)), modelName(), contextRef);
        } catch (const std::system_error& error) {
            streamInFlight = false;
            logLine(u"LLM", u"stream aborted: "_s + QString::fromUtf8(error.what()));
            return {nullptr, TextPieceStream::finishedStream()};
        }
        return {nullptr, std::move(stream)};
    }

    // The recorded session's turn: how much of sequence 1 this prompt can
    // keep, and the path's name.
    QString chooseReuse(const std::vector<int32_t>& tokens, std::size_t& cached) {
        const auto mismatch =
            std::mismatch(cachedChatTokens.begin(),
                          cachedChatTokens.begin() +
                              static_cast<std::ptrdiff_t>(std::min(cachedChatTokens.size(), tokens.size())),
                          tokens.begin());
        const qint64 common = mismatch.first - cachedChatTokens.begin();
        const qint64 window = bridge.model_n_swa(contextRef);
        const qint64 lowest = bridge.seq_pos_min(contextRef, kChatSequence);
        // A sliding-window model may have dropped early positions: the prefix
        // is usable only while every position the window of its end needs is
        // still held.
        bool intact = true;
        if (window != 0 && lowest >= 0)
            intact = common < window ? lowest == 0 : common - window >= lowest;
        if (intact && common >= kReuseThreshold && common < static_cast<qint64>(tokens.size())) {
            if (bridge.seq_rm(contextRef, kChatSequence, static_cast<int32_t>(common), -1)) {
                cached = static_cast<std::size_t>(common);
                return u"reuse"_s;
            }
            clearChatSequence();
            return u"trim_failed"_s;
        }
        clearChatSequence();
        if (!intact)
            return u"swa_evicted"_s;
        // Generation needs the last position freshly decoded, so a prompt
        // that is all cached is decoded again from the start.
        return common < kReuseThreshold ? u"below_threshold"_s : u"fully_cached"_s;
    }

    // The stream's own thread: the generation, then its end recorded on the
    // actor, then the stream finished, so a consumer that starts the next
    // turn at once finds the record updated.
    void runStream(std::shared_ptr<TextPieceStream> stream, std::vector<int32_t> tokens, int32_t seq, int32_t cached,
                   int maxTokens, bool hasSession, qint64 nCtx, QString modelName, llmbridge_context* context) {
        ContinuationBox box{stream.get(), &stopFlag};
        std::vector<int32_t> out(static_cast<std::size_t>(std::max(maxTokens, 0)));
        int32_t count = 0;
        llmbridge_metrics metrics{};
        char* error = nullptr;
        // The result and the error text are not shown: a failure ends the
        // stream early and the reconciliation below sets the record right.
        bridge.generate_tokens(context, seq, tokens.data(), static_cast<int32_t>(tokens.size()), cached, maxTokens,
                               streamPieceCallback, &box, out.empty() ? nullptr : out.data(),
                               static_cast<int32_t>(out.size()), &count, &metrics, &error);
        std::free(error);
        logGeneration(metrics, "stream", nCtx, modelName);
        out.resize(static_cast<std::size_t>(std::clamp<int32_t>(count, 0, static_cast<int32_t>(out.size()))));
        try {
            executor->runAndWait([&] {
                if (hasSession)
                    reconcileKVCache(tokens, out);
                finishStream();
            });
        } catch (const std::exception& failure) {
            logLine(u"LLM", u"stream end not recorded: "_s + QString::fromUtf8(failure.what()));
        }
        stream->finish();
    }

    void reconcileKVCache(const std::vector<int32_t>& promptTokens, const std::vector<int32_t>& generated) {
        std::vector<int32_t> all = promptTokens;
        all.insert(all.end(), generated.begin(), generated.end());
        const int32_t highest = bridge.seq_pos_max(contextRef, kChatSequence);
        if (qint64(highest) + 1 == static_cast<qint64>(all.size())) {
            cachedChatTokens = std::move(all);
            return;
        }
        logLine(u"LLM-kv", QString::asprintf("⚠️ cache/KV desync: recorded=%d pos_max=%d → reset seq 1",
                                             static_cast<int>(all.size()), highest));
        clearChatSequence();
        currentChatSessionID.reset();
    }
};

LibLlama::LibLlama(const LlamaBridgeFunctions& bridge) : LibLlama(bridge, Options{}) {}

LibLlama::LibLlama(const LlamaBridgeFunctions& bridge, Options options)
    : m_impl(std::make_unique<Impl>(bridge, options)) {}

LibLlama::~LibLlama() {
    Impl& impl = *m_impl;
    impl.stopFlag.setValue(true);
    if (impl.streamThread.joinable())
        impl.streamThread.join();
    // No job runs once the executor is gone, so the handles are ours.
    impl.executor.reset();
    impl.freeHandles();
    impl.releaseBackend();
}

LlamaStopFlag& LibLlama::stopFlag() {
    return m_impl->stopFlag;
}

QCoro::Task<> LibLlama::load(QString modelPath, int nCtx) {
    Impl* impl = m_impl.get();
    bool firstTry = true;
    for (;;) {
        auto job = [impl, &modelPath, nCtx, firstTry] { return impl->loadStep(modelPath, nCtx, firstTry); };
        const std::shared_ptr<OneShotResult<void>> waiter = co_await impl->executor->run(std::move(job));
        if (!waiter)
            co_return;
        firstTry = false;
        QObject anchor;
        co_await waiter->wait(anchor);
    }
}

QCoro::Task<> LibLlama::unload() {
    Impl* impl = m_impl.get();
    for (;;) {
        auto job = [impl] { return impl->unloadStep(); };
        const std::shared_ptr<OneShotResult<void>> waiter = co_await impl->executor->run(std::move(job));
        if (!waiter)
            co_return;
        QObject anchor;
        co_await waiter->wait(anchor);
    }
}

QCoro::Task<QString> LibLlama::generate(ChatPrompt prompt, int maxTokens) {
    Generated generated = co_await generateReportingLimit(std::move(prompt), maxTokens);
    co_return std::move(generated.text);
}

QCoro::Task<LibLlama::Generated> LibLlama::generateReportingLimit(ChatPrompt prompt, int maxTokens) {
    Impl* impl = m_impl.get();
    for (;;) {
        auto job = [impl, &prompt, maxTokens] { return impl->generateStep(prompt, maxTokens); };
        Step<Generated> step = co_await impl->executor->run(std::move(job));
        if (!step.wait)
            co_return std::move(step.value);
        QObject anchor;
        co_await step.wait->wait(anchor);
    }
}

QCoro::Task<std::shared_ptr<TextPieceStream>> LibLlama::generateStream(ChatPrompt prompt, int maxTokens,
                                                                       std::optional<QString> sessionID) {
    Impl* impl = m_impl.get();
    for (;;) {
        auto job = [impl, &prompt, maxTokens, &sessionID] {
            return impl->generateStreamStep(prompt, maxTokens, sessionID);
        };
        Step<std::shared_ptr<TextPieceStream>> step = co_await impl->executor->run(std::move(job));
        if (!step.wait)
            co_return std::move(step.value);
        QObject anchor;
        co_await step.wait->wait(anchor);
    }
}
