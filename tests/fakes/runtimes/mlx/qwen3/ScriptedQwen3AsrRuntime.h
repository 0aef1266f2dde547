/*
 * Stands in for a speech model library by reading a model folder and then answering from a script
 * instead of running a model. The setters write into one mutex-guarded state that the runtime
 * shares with the models it loads, so a change also reaches models loaded earlier. A load checks
 * the configuration, the weights header and the tokenizer in that order, may be held, and then
 * yields a model. Plain and streamed generation both go through one step that numbers and records
 * the call, throws a scripted failure or builds the answer. Live sessions copy their outcome when
 * they start, and hand it over once, when the input ends or when the test delivers it.
 */
#pragma once

#include "fakes/runtimes/mlx/qwen3/Qwen3Timeline.h"
#include "runtimes/mlx/MlxError.h"
#include "runtimes/mlx/qwen3/Qwen3AsrRuntime.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

// The Qwen3-ASR model library as the engine tests script it. A load reads
// the model folder as the library does: "config.json" must be a Qwen3-ASR
// configuration, "model.safetensors" must start with a valid safetensors
// header (names and element types; the sparse rest is never read), and a
// cached "tokenizer.json" must be valid JSON; without one the load writes
// it, as the library caches its tokenizer. Generation answers from a
// timeline: a window's text is what is said in it (found from the positions
// its samples carry). Faults: a load error, a generation error on call k, a
// stream that ends without a final result, the token limit for chosen
// windows; loads and streams can be held until the test lets them go, so
// that other requests run meanwhile. Thread-safe.
class ScriptedQwen3AsrRuntime final : public Qwen3AsrRuntime {
public:
    // One entry per generation call, recorded before a scripted failure is thrown, so failed calls
    // appear here too.
    struct GenerationCall {
        // Where the window starts in the timeline; none for padding or no timeline.
        std::optional<qint64> start;
        // Samples in the window as passed in, with padding included.
        qint64 count = 0;
        bool streamed = false;
        Qwen3AsrGenerationSettings settings;
    };
    // Whether a window (its start and sample count) reaches the token limit.
    using LimitRule = std::function<bool(std::optional<qint64> start, qint64 count)>;

    // The outcome is fixed at construction, so a later setLiveResult changes only sessions started
    // after it. It has its own mutex, separate from the runtime's state.
    class Session final : public Qwen3AsrStreamingSession {
    public:
        Session(ResultHandler handler, Qwen3AsrGenerationSettings settings, QString text, std::exception_ptr failure,
                bool hold)
            : m_handler(std::move(handler)), m_settings(std::move(settings)), m_text(std::move(text)),
              m_failure(std::move(failure)), m_hold(hold) {}
        // The scripted library reads its own input.
        void appendAudio(std::span<const float>) override {}
        void endInput() override {
            std::lock_guard lock(m_mutex);
            m_inputEnded = true;
            // A held session only notes that the input ended; its result then waits for deliver().
            if (!m_hold)
                deliverLocked();
        }
        void cancel() override {
            std::lock_guard lock(m_mutex);
            // Stops a result that is still to come; one already handed over is not taken back.
            m_cancelled = true;
        }
        // Hands a held result over (after the input ended).
        void deliver() {
            // The end of input is not checked here, so the test has to call endInput first if it
            // wants the library's order.
            std::lock_guard lock(m_mutex);
            deliverLocked();
        }
        bool inputEnded() const {
            std::lock_guard lock(m_mutex);
            return m_inputEnded;
        }
        bool cancelled() const {
            std::lock_guard lock(m_mutex);
            return m_cancelled;
        }
        // Needs no lock, because the settings do not change after construction.
        const Qwen3AsrGenerationSettings& settings() const { return m_settings; }

    private:
        // The caller holds m_mutex, and the handler runs under it. The handler must therefore not
        // call back into this session, as the mutex is not recursive and the thread would
        // deadlock.
        void deliverLocked() {
            if (m_delivered || m_cancelled)
                return;
            // Set before the handler runs, so endInput followed by deliver(), or a repeated call
            // of either, gives one result at most.
            m_delivered = true;
            m_handler(m_text, m_failure);
        }
        mutable std::mutex m_mutex;
        ResultHandler m_handler;
        Qwen3AsrGenerationSettings m_settings;
        QString m_text;
        std::exception_ptr m_failure;
        bool m_hold = false;
        bool m_inputEnded = false;
        bool m_cancelled = false;
        bool m_delivered = false;
    };

    // The state is shared rather than owned, so a model that outlives the runtime can still count
    // itself out when it is destroyed.
    ScriptedQwen3AsrRuntime() : m_state(std::make_shared<State>()) {}

    // Changes only what isSupported() answers; loadModel does not look at it.
    void setSupported(bool supported) {
        std::lock_guard lock(m_state->mutex);
        m_state->supported = supported;
    }
    void setTimeline(Qwen3Timeline timeline) {
        std::lock_guard lock(m_state->mutex);
        m_state->timeline = std::make_shared<const Qwen3Timeline>(std::move(timeline));
    }
    // What every window answers without a timeline.
    void setDefaultAnswer(QString text, std::optional<QString> language = QStringLiteral("English"), int tokens = 4) {
        std::lock_guard lock(m_state->mutex);
        m_state->defaultText = std::move(text);
        m_state->defaultLanguage = std::move(language);
        m_state->defaultTokens = tokens;
    }
    // The rule is called with the state mutex held, so it must not call methods of this runtime
    // that take the same lock.
    void hitLimitWhen(LimitRule rule) {
        std::lock_guard lock(m_state->mutex);
        m_state->limit = std::move(rule);
    }
    // Applies to one load: the load that throws it also clears it, and the next one reads the
    // folder normally.
    void failNextLoad(std::exception_ptr failure) {
        std::lock_guard lock(m_state->mutex);
        m_state->loadFailure = std::move(failure);
    }
    // Generation call `k` (from 1, streamed or not) throws `failure`.
    void failGeneration(int k, std::exception_ptr failure) {
        std::lock_guard lock(m_state->mutex);
        // Setting the same call again replaces its failure. Numbers run across all models of this
        // runtime and do not restart, so an entry is thrown at most once.
        m_state->generationFailures[k] = std::move(failure);
    }
    // Generation call `k` streams its tokens and ends without a final result.
    void endStreamWithoutResult(int k) {
        std::lock_guard lock(m_state->mutex);
        // Matters only for a streamed call; generate() returns its result even when its number is
        // listed here.
        m_state->resultlessStreams.push_back(k);
    }
    // Loads wait, once they have read the folder, until released.
    void holdLoads() {
        std::lock_guard lock(m_state->mutex);
        m_state->holdLoads = true;
    }
    void releaseLoads() {
        {
            std::lock_guard lock(m_state->mutex);
            m_state->holdLoads = false;
        }
        // Notified after the lock is released so that woken loads can take the mutex at once, and
        // to all because several may be waiting.
        m_state->changed.notify_all();
    }
    // Streams wait after `tokens` token events until released or stopped.
    void holdStreams(int tokens) {
        std::lock_guard lock(m_state->mutex);
        // With 2, the words at index 0 and 1 are sent and the stream waits before index 2. A
        // stream of two words or fewer is thus never held and goes on to its end.
        m_state->holdStreamsAfter = tokens;
    }
    void releaseStreams() {
        {
            std::lock_guard lock(m_state->mutex);
            m_state->holdStreamsAfter.reset();
        }
        m_state->changed.notify_all();
    }
    // A load that is not held raises and lowers this count under one lock, so a test that polls it
    // sees only loads that have really reached the wait.
    int loadsWaiting() const {
        std::lock_guard lock(m_state->mutex);
        return m_state->loadsWaiting;
    }
    int streamsWaiting() const {
        std::lock_guard lock(m_state->mutex);
        return m_state->streamsWaiting;
    }
    // A live session's outcome: its final text, or a failure; held results
    // wait for Session::deliver.
    void setLiveResult(QString text, std::exception_ptr failure = {}, bool hold = false) {
        std::lock_guard lock(m_state->mutex);
        m_state->liveText = std::move(text);
        m_state->liveFailure = std::move(failure);
        m_state->holdLiveResults = hold;
    }

    // Counts attempts, including loads that fail.
    int loadCount() const {
        std::lock_guard lock(m_state->mutex);
        return m_state->loads;
    }
    // Loaded models not yet released by whoever held them.
    int modelsAlive() const {
        std::lock_guard lock(m_state->mutex);
        return m_state->modelsAlive;
    }
    std::vector<GenerationCall> generationCalls() const {
        std::lock_guard lock(m_state->mutex);
        return m_state->calls;
    }
    std::vector<std::shared_ptr<Session>> liveSessions() const {
        std::lock_guard lock(m_state->mutex);
        return m_state->sessions;
    }

    bool isSupported() const override {
        std::lock_guard lock(m_state->mutex);
        return m_state->supported;
    }
    QString libraryBuildName() const override { return QStringLiteral("scripted"); }

    std::shared_ptr<Qwen3AsrModel> loadModel(const QString& folder) override {
        {
            std::lock_guard lock(m_state->mutex);
            ++m_state->loads;
            // Taken before the folder is touched, so a scripted failure wins over any fault in the
            // files and leaves no tokenizer behind.
            if (const std::exception_ptr failure = std::exchange(m_state->loadFailure, nullptr))
                std::rethrow_exception(failure);
        }
        // The folder is read without the lock, so other requests can proceed. The tokenizer comes
        // last because that step may write a file, and a folder with a bad configuration or header
        // should stay unchanged.
        checkConfiguration(folder + QStringLiteral("/config.json"));
        std::vector<Qwen3AsrParameter> parameters = readSafetensors(folder + QStringLiteral("/model.safetensors"));
        readTokenizer(folder + QStringLiteral("/tokenizer.json"));
        {
            std::unique_lock lock(m_state->mutex);
            ++m_state->loadsWaiting;
            // Waiting gives up the mutex, which lets releaseLoads() and the other methods in. The
            // predicate is checked again after each wake-up.
            m_state->changed.wait(lock, [this] { return !m_state->holdLoads; });
            --m_state->loadsWaiting;
            // Paired with the decrement in the model's destructor; a load that fails while reading
            // the folder does not get here.
            ++m_state->modelsAlive;
        }
        return std::make_shared<Model>(m_state, std::move(parameters));
    }

private:
    // Everything here is read and written under `mutex`, by the runtime and by its models alike.
    struct State {
        mutable std::mutex mutex;
        std::condition_variable changed;
        bool supported = true;
        std::shared_ptr<const Qwen3Timeline> timeline;
        QString defaultText = QStringLiteral("hello world");
        std::optional<QString> defaultLanguage = QStringLiteral("English");
        int defaultTokens = 4;
        LimitRule limit;
        std::exception_ptr loadFailure;
        std::map<int, std::exception_ptr> generationFailures;
        std::vector<int> resultlessStreams;
        bool holdLoads = false;
        // None means streams are not held; 0 holds them before their first word.
        std::optional<int> holdStreamsAfter;
        int loadsWaiting = 0;
        int streamsWaiting = 0;
        QString liveText = QStringLiteral("live text");
        std::exception_ptr liveFailure;
        bool holdLiveResults = false;
        int loads = 0;
        int modelsAlive = 0;
        // Not cleared, since its size gives the number of the latest call.
        std::vector<GenerationCall> calls;
        // Keeps each session, with its handler, alive after the caller drops it, so a test can
        // still inspect or deliver it.
        std::vector<std::shared_ptr<Session>> sessions;
    };

    class Model final : public Qwen3AsrModel {
    public:
        Model(std::shared_ptr<State> state, std::vector<Qwen3AsrParameter> parameters)
            : m_state(std::move(state)), m_parameters(std::move(parameters)) {}
        ~Model() override {
            std::lock_guard lock(m_state->mutex);
            --m_state->modelsAlive;
        }

        std::vector<Qwen3AsrParameter> flattenedParameters() const override { return m_parameters; }

        Qwen3AsrGenerationResult generate(std::span<const float> samples,
                                          const Qwen3AsrGenerationSettings& settings) override {
            return begin(samples, settings, false).result;
        }

        void generateStream(std::span<const float> samples, const Qwen3AsrGenerationSettings& settings,
                            const std::function<void(const Qwen3AsrStreamEvent&)>& onEvent,
                            std::stop_token stop) override {
            // A scripted failure is thrown from here, before the first event is sent.
            const Answer answer = begin(samples, settings, true);
            // An event that is neither token nor result comes first, so consumers have to cope
            // with one.
            onEvent({Qwen3AsrStreamEvent::Kind::other, {}, {}});
            const QStringList words = answer.result.text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            for (qsizetype k = 0; k < words.size(); ++k) {
                {
                    // Locked anew for each word and released before onEvent, so the callback may
                    // use the runtime and a hold set in mid-stream takes effect at the next word.
                    std::unique_lock lock(m_state->mutex);
                    // Reads the shared state, so it may be called only with the lock held.
                    const auto held = [&] {
                        return m_state->holdStreamsAfter && *m_state->holdStreamsAfter <= k && !stop.stop_requested();
                    };
                    if (held()) {
                        ++m_state->streamsWaiting;
                        while (held())
                            m_state->changed.wait_for(lock, std::chrono::milliseconds(5));
                        --m_state->streamsWaiting;
                    }
                }
                // A stopped stream ends without a result. After the last word there is no further
                // check, so a stop that comes then does not hold the result back.
                if (stop.stop_requested())
                    return;
                // Later words carry their leading space, so the pieces join up to the text: "hello
                // world" arrives as "hello" and " world".
                onEvent({Qwen3AsrStreamEvent::Kind::token, k == 0 ? words[k] : QStringLiteral(" ") + words[k], {}});
            }
            if (!answer.withResult)
                return;
            onEvent({Qwen3AsrStreamEvent::Kind::result, {}, answer.result});
        }

        std::shared_ptr<Qwen3AsrStreamingSession>
        startStreamingSession(const Qwen3AsrGenerationSettings& settings,
                              Qwen3AsrStreamingSession::ResultHandler onResult) override {
            std::lock_guard lock(m_state->mutex);
            auto session = std::make_shared<Session>(std::move(onResult), settings, m_state->liveText,
                                                     m_state->liveFailure, m_state->holdLiveResults);
            m_state->sessions.push_back(session);
            return session;
        }

    private:
        struct Answer {
            Qwen3AsrGenerationResult result;
            bool withResult = true;
        };

        // Holds the state mutex throughout, so that a call's number, its record and its answer
        // belong together when several models generate at once.
        Answer begin(std::span<const float> samples, const Qwen3AsrGenerationSettings& settings, bool streamed) {
            std::lock_guard lock(m_state->mutex);
            const qint64 count = static_cast<qint64>(samples.size());
            const std::optional<qint64> start = m_state->timeline ? Qwen3Timeline::positionOf(samples) : std::nullopt;
            m_state->calls.push_back({start, count, streamed, settings});
            // Taken after the push, so the first call is number 1.
            const int call = static_cast<int>(m_state->calls.size());
            if (const auto failure = m_state->generationFailures.find(call);
                failure != m_state->generationFailures.end())
                std::rethrow_exception(failure->second);

            Answer answer;
            Qwen3AsrGenerationResult& result = answer.result;
            if (m_state->timeline) {
                QStringList texts;
                int tokens = 0;
                // An utterance belongs to the window that holds its middle, so one that crosses a
                // cut is not answered twice. Speech from 16000 to 48000 has its middle at 32000:
                // the window of 32000 samples from 0 leaves it out, and the one starting at 32000
                // has it.
                for (const Qwen3Timeline::Utterance& u : m_state->timeline->utterancesIn(start.value_or(-1), count)) {
                    texts.append(u.text);
                    tokens += u.tokens.value_or(static_cast<int>(u.text.split(QLatin1Char(' '), Qt::SkipEmptyParts).size()));
                    // The first utterance found decides the language; a window in which nothing is
                    // said leaves it unset.
                    if (!result.language)
                        result.language = u.language;
                }
                result.text = texts.join(QLatin1Char(' '));
                result.generationTokens = tokens;
            } else {
                result.text = m_state->defaultText;
                result.language = m_state->defaultLanguage;
                result.generationTokens = m_state->defaultTokens;
            }
            // Only the token count shows the limit; the text stays whole.
            if (m_state->limit && m_state->limit(start, count))
                result.generationTokens = settings.maxNewTokens;
            // Whole steps of 1280 samples on top of a fixed 9: 16000 samples give 12 + 9 = 21.
            result.promptTokens = 9 + static_cast<int>(count / 1280);
            // Derived from the window's length, not from a clock, so tests can expect exact
            // figures: 16000 samples give 0.1.
            result.modelSeconds = static_cast<double>(count) / 160'000.0;
            answer.withResult = std::find(m_state->resultlessStreams.begin(), m_state->resultlessStreams.end(),
                                          call) == m_state->resultlessStreams.end();
            return answer;
        }

        std::shared_ptr<State> m_state;
        std::vector<Qwen3AsrParameter> m_parameters;
    };

    static QByteArray readWhole(const QString& path, qint64 limit) {
        QFile file(path);
        if (QFileInfo(path).isDir() || !file.open(QIODevice::ReadOnly))
            throw MlxLoaderError::unreadableModel(QFileInfo(path).fileName() + QStringLiteral(" cannot be opened"));
        // A file longer than `limit` is cut there without an error.
        return file.read(limit);
    }

    static void checkConfiguration(const QString& path) {
        const QJsonDocument config = QJsonDocument::fromJson(readWhole(path, 1 << 20));
        // Text that does not parse gives a document that is no object, so broken JSON and a wrong
        // or absent model_type end in the same error.
        if (!config.isObject() || config.object().value(QStringLiteral("model_type")).toString() != QStringLiteral("qwen3_asr"))
            throw MlxLoaderError::invalidConfiguration(QStringLiteral("config.json is not a Qwen3-ASR configuration"));
    }

    // The reverse of Qwen3ModelFolder::safetensorsDType; a type added to one must be added to the
    // other, or generated folders stop loading.
    static std::optional<MlxDType> dtypeOf(const QString& name) {
        static const std::map<QString, MlxDType> types = {
            {QStringLiteral("BOOL"), MlxDType::boolean}, {QStringLiteral("U8"), MlxDType::uint8},
            {QStringLiteral("U32"), MlxDType::uint32},   {QStringLiteral("I8"), MlxDType::int8},
            {QStringLiteral("I32"), MlxDType::int32},    {QStringLiteral("I64"), MlxDType::int64},
            {QStringLiteral("F16"), MlxDType::float16},  {QStringLiteral("BF16"), MlxDType::bfloat16},
            {QStringLiteral("F32"), MlxDType::float32},
        };
        const auto found = types.find(name);
        return found == types.end() ? std::nullopt : std::optional<MlxDType>(found->second);
    }

    // The header only: an 8-byte little-endian length, then that much JSON
    // naming each tensor's type and byte range inside the file.
    static std::vector<Qwen3AsrParameter> readSafetensors(const QString& path) {
        const auto unreadable = [](const char* why) {
            return MlxLoaderError::unreadableModel(QStringLiteral("model.safetensors: ") + QLatin1String(why));
        };
        QFile file(path);
        if (QFileInfo(path).isDir() || !file.open(QIODevice::ReadOnly))
            throw unreadable("cannot be opened");
        const QByteArray prefix = file.read(8);
        if (prefix.size() != 8)
            throw unreadable("no header");
        quint64 length = 0;
        // Goes from the last byte to the first, as the lowest byte is stored first: 0x10, 0x01 and
        // six zeros give 0x0110, which is 272.
        for (int i = 7; i >= 0; --i)
            length = (length << 8) | static_cast<quint8>(prefix[i]);
        const qint64 size = file.size();
        // The upper bound is tested before the cast, so a huge unsigned length cannot turn
        // negative and slip past the size check. The smallest JSON object, "{}", takes 2 bytes.
        if (length < 2 || length > 100'000'000 || static_cast<qint64>(length) > size - 8)
            throw unreadable("header length out of range");
        const QJsonDocument header = QJsonDocument::fromJson(file.read(static_cast<qint64>(length)));
        if (!header.isObject())
            throw unreadable("header is not JSON");
        // Based on the file's logical size, so the unwritten part of a sparse file counts as data.
        const qint64 dataBytes = size - 8 - static_cast<qint64>(length);
        std::vector<Qwen3AsrParameter> parameters;
        const QJsonObject tensors = header.object();
        for (auto it = tensors.begin(); it != tensors.end(); ++it) {
            // Carries no type or offsets and would be rejected below as a tensor.
            if (it.key() == QStringLiteral("__metadata__"))
                continue;
            const QJsonObject tensor = it.value().toObject();
            const std::optional<MlxDType> type = dtypeOf(tensor.value(QStringLiteral("dtype")).toString());
            const QJsonArray offsets = tensor.value(QStringLiteral("data_offsets")).toArray();
            // Offsets count from the end of the header. A missing or non-integer value reads as -1
            // and fails; [0, 1024] needs at least 1024 data bytes. The shape is not read, so it
            // need not match the range.
            if (!type || offsets.size() != 2 || offsets[0].toInteger(-1) < 0 ||
                offsets[1].toInteger(-1) < offsets[0].toInteger(-1) || offsets[1].toInteger(-1) > dataBytes)
                throw unreadable("tensor entry is not valid");
            parameters.push_back({it.key(), *type});
        }
        return parameters;
    }

    static void readTokenizer(const QString& path) {
        // exists() follows links and is false for a dangling one. The second test sends such a
        // link on to the read below, which fails, instead of writing through it.
        if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) {
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write("{\"version\": \"1.0\", \"model\": {\"type\": \"BPE\"}}") < 0)
                throw MlxLoaderError::unreadableModel(QStringLiteral("tokenizer.json cannot be written"));
            // The new file is not read back; the next load of the folder parses it.
            return;
        }
        const QJsonDocument tokenizer = QJsonDocument::fromJson(readWhole(path, 64 << 20));
        if (!tokenizer.isObject())
            throw MlxLoaderError::unreadableModel(QStringLiteral("tokenizer.json is not valid"));
    }

    std::shared_ptr<State> m_state;
};
