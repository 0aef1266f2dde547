#include "runtimes/onnxspeech/OnnxQwen3AsrRuntime.h"

#include "runtimes/mlx/MlxError.h"
#include "runtimes/onnxspeech/OnnxSpeechModelFolder.h"
#include "runtimes/onnxspeech/OnnxSpeechTags.h"
#include "runtimes/onnxspeech/SpeechRunner.h"
#include "runtimes/onnxspeech/SpeechRunnerFailureMapping.h"

#include <QThreadPool>

#include <algorithm>
#include <chrono>
#include <mutex>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr QStringView kLoading = u"loading the Qwen3-ASR model";
constexpr QStringView kGenerating = u"generating with the Qwen3-ASR model";
constexpr QStringView kTextMarker = u"<asr_text>";
constexpr QStringView kTextEndMarker = u"</asr_text>";
constexpr QStringView kLanguagePrefix = u"language ";
// The longest audio one decode is given: 30 s, as the engine's windows.
constexpr qsizetype kLongestDecode = 480'000;

struct Answer {
    QString text;
    std::optional<QString> language;
};

QString withoutMarkers(const QString& text) {
    QString words = splitModelTags(text).text;
    words.replace(kTextEndMarker.toString(), QString());
    return words;
}

// The model answers "language English<asr_text>the words"; the library may
// keep all of it, only the marker and the words, or the words alone.
// "language None" is the model's answer for no speech.
Answer answerOf(const QString& raw) {
    QString words = splitModelTags(raw).text;
    Answer answer;
    if (const qsizetype marker = words.indexOf(kTextMarker); marker >= 0) {
        const QString head = words.left(marker).trimmed();
        if (head.startsWith(kLanguagePrefix)) {
            const QString name = head.mid(kLanguagePrefix.size()).trimmed();
            if (!name.isEmpty() && name != u"None"_s)
                answer.language = name;
        }
        words = words.mid(marker + kTextMarker.size());
    }
    answer.text = withoutMarkers(words).trimmed();
    return answer;
}

// The token texts of the words, where they add up to the words; otherwise
// the words as one token, so that a partial never shows a marker.
QStringList wordTokens(const QStringList& tokens, const QString& words) {
    const QString joined = tokens.join(QString());
    const qsizetype marker = joined.indexOf(kTextMarker);
    const qsizetype skip = marker < 0 ? 0 : marker + kTextMarker.size();
    QStringList kept;
    qsizetype at = 0;
    for (const QString& token : tokens) {
        const qsizetype end = at + token.size();
        if (end > skip) {
            const QString piece = withoutMarkers(at < skip ? token.mid(skip - at) : token);
            if (!piece.isEmpty())
                kept.append(piece);
        }
        at = end;
    }
    if (kept.join(QString()).trimmed() == words)
        return kept;
    return words.isEmpty() ? QStringList() : QStringList {words};
}

// The loaded runner and what it was loaded with, shared by a model and its
// live sessions; one decode at a time.
class Qwen3Runner {
public:
    struct Decoded {
        Qwen3AsrGenerationResult result;
        QStringList tokens;
    };

    Qwen3Runner(SpeechRunner& runner, Qwen3AsrOnnxOptions options, std::unique_ptr<LoadedSpeechModel> loaded)
        : m_runner(runner), m_options(std::move(options)), m_loaded(std::move(loaded)) {}

    // The library takes its token limit when it loads: another limit means
    // another runner, and one at a time. Throws the MLX engines' errors.
    Decoded decode(std::span<const float> samples, int maxNewTokens) {
        std::lock_guard lock(m_mutex);
        if (m_loaded && m_options.maxNewTokens != maxNewTokens)
            m_loaded.reset();
        m_options.maxNewTokens = maxNewTokens;
        try {
            if (!m_loaded)
                m_loaded = m_runner.loadQwen3Asr(m_options);
            const auto started = std::chrono::steady_clock::now();
            const OnnxSpeechResult raw = m_loaded->transcribe(samples);
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
            Answer answer = answerOf(raw.text);
            Decoded decoded;
            decoded.result.text = answer.text;
            decoded.result.language = answer.language;
            if (!decoded.result.language && !tagName(raw.language).isEmpty())
                decoded.result.language = tagName(raw.language);
            // The runner tells the generated tokens, not the prompt's.
            decoded.result.generationTokens = static_cast<int>(raw.tokens.size());
            decoded.result.modelSeconds = took.count();
            decoded.tokens = wordTokens(raw.tokens, answer.text);
            return decoded;
        } catch (const SpeechRunnerFailure& failure) {
            if (endsTheRunner(failure))
                m_loaded.reset();
            std::rethrow_exception(mlxFailureOf(failure, kGenerating));
        }
    }

private:
    std::mutex m_mutex;
    SpeechRunner& m_runner;
    Qwen3AsrOnnxOptions m_options;
    std::unique_ptr<LoadedSpeechModel> m_loaded;
};

// Live audio is gathered as it comes and decoded in 30-second pieces once
// the input ends, on the thread pool; the engine's thread never waits.
class OnnxQwen3AsrStreamingSession final : public Qwen3AsrStreamingSession {
public:
    OnnxQwen3AsrStreamingSession(std::shared_ptr<Qwen3Runner> runner, int maxNewTokens, ResultHandler onResult)
        : m_state(std::make_shared<State>()), m_runner(std::move(runner)), m_maxNewTokens(maxNewTokens) {
        m_state->onResult = std::move(onResult);
    }

    void appendAudio(std::span<const float> samples) override {
        std::lock_guard lock(m_state->mutex);
        if (m_state->phase == Phase::gathering)
            m_state->samples.insert(m_state->samples.end(), samples.begin(), samples.end());
    }

    void endInput() override {
        auto samples = std::make_shared<std::vector<float>>();
        {
            std::lock_guard lock(m_state->mutex);
            if (m_state->phase != Phase::gathering)
                return;
            m_state->phase = Phase::decoding;
            samples->swap(m_state->samples);
        }
        QThreadPool::globalInstance()->start(
            [state = m_state, runner = m_runner, samples, maxNewTokens = m_maxNewTokens] {
                QString text;
                std::exception_ptr failure;
                try {
                    text = decodeAll(*runner, *samples, maxNewTokens);
                } catch (...) {
                    failure = std::current_exception();
                }
                ResultHandler handler;
                {
                    std::lock_guard lock(state->mutex);
                    // A cancel meanwhile drops the result.
                    if (state->phase != Phase::decoding)
                        return;
                    state->phase = Phase::done;
                    handler = std::move(state->onResult);
                }
                handler(text, failure);
            });
    }

    // A decode under way runs to its end in the runner; its result is dropped.
    void cancel() override {
        std::lock_guard lock(m_state->mutex);
        if (m_state->phase == Phase::done)
            return;
        m_state->phase = Phase::cancelled;
        m_state->samples = {};
    }

private:
    enum class Phase { gathering, decoding, cancelled, done };
    struct State {
        std::mutex mutex;
        Phase phase = Phase::gathering;
        std::vector<float> samples;
        ResultHandler onResult;
    };

    static QString decodeAll(Qwen3Runner& runner, const std::vector<float>& samples, int maxNewTokens) {
        QStringList texts;
        const std::span<const float> all(samples);
        for (size_t at = 0; at < all.size(); at += kLongestDecode) {
            const size_t count = std::min(all.size() - at, static_cast<size_t>(kLongestDecode));
            const QString text = runner.decode(all.subspan(at, count), maxNewTokens).result.text;
            if (!text.isEmpty())
                texts.append(text);
        }
        return texts.join(u' ');
    }

    std::shared_ptr<State> m_state;
    std::shared_ptr<Qwen3Runner> m_runner;
    int m_maxNewTokens;
};

class OnnxQwen3AsrModel final : public Qwen3AsrModel {
public:
    explicit OnnxQwen3AsrModel(std::shared_ptr<Qwen3Runner> runner) : m_runner(std::move(runner)) {}

    // The weights stay in the runner's process.
    std::vector<Qwen3AsrParameter> flattenedParameters() const override { return {}; }

    // The library takes no language hint: the model names the language it heard.
    Qwen3AsrGenerationResult generate(std::span<const float> samples,
                                      const Qwen3AsrGenerationSettings& settings) override {
        return m_runner->decode(samples, settings.maxNewTokens).result;
    }

    // The offline recognizer answers a window whole: its word tokens come
    // at once after the decode, then the result.
    void generateStream(std::span<const float> samples, const Qwen3AsrGenerationSettings& settings,
                        const std::function<void(const Qwen3AsrStreamEvent&)>& onEvent,
                        std::stop_token stop) override {
        if (stop.stop_requested())
            return;
        const Qwen3Runner::Decoded decoded = m_runner->decode(samples, settings.maxNewTokens);
        for (const QString& token : decoded.tokens) {
            if (stop.stop_requested())
                return;
            onEvent({Qwen3AsrStreamEvent::Kind::token, token, {}});
        }
        if (stop.stop_requested())
            return;
        onEvent({Qwen3AsrStreamEvent::Kind::result, {}, decoded.result});
    }

    std::shared_ptr<Qwen3AsrStreamingSession>
    startStreamingSession(const Qwen3AsrGenerationSettings& settings,
                          Qwen3AsrStreamingSession::ResultHandler onResult) override {
        return std::make_shared<OnnxQwen3AsrStreamingSession>(m_runner, settings.maxNewTokens, std::move(onResult));
    }

private:
    std::shared_ptr<Qwen3Runner> m_runner;
};

} // namespace

OnnxQwen3AsrRuntime::OnnxQwen3AsrRuntime(SpeechRunner& runner, int threads)
    : m_runner(runner), m_threads(std::max(threads, 1)) {}

bool OnnxQwen3AsrRuntime::isSupported() const {
    return m_runner.isAvailable() || m_unavailable.isSupported();
}

QString OnnxQwen3AsrRuntime::libraryBuildName() const {
    return u"sherpa-onnx "_s + QStringLiteral(MURMURSCRIBE_ONNX_SPEECH_VERSION);
}

std::shared_ptr<Qwen3AsrModel> OnnxQwen3AsrRuntime::loadModel(const QString& folder) {
    if (!m_runner.isAvailable())
        throw MlxLoaderError::runtimeUnavailable(kLoading);
    const OnnxSpeechModelFolder files(folder);
    Qwen3AsrOnnxOptions options;
    options.convFrontEndFile = files.path(files.requireFirstFile({u"conv_frontend.onnx"_s, u"conv_frontend.int8.onnx"_s}));
    options.encoderFile = files.path(files.requireFirstFile({u"encoder.int8.onnx"_s, u"encoder.onnx"_s}));
    options.decoderFile = files.path(files.requireFirstFile({u"decoder.int8.onnx"_s, u"decoder.onnx"_s}));
    options.tokenizerFolder = files.path(files.requireFolder(u"tokenizer"_s));
    options.maxNewTokens = kInitialMaxNewTokens;
    options.threads = m_threads;
    try {
        std::unique_ptr<LoadedSpeechModel> loaded = m_runner.loadQwen3Asr(options);
        return std::make_shared<OnnxQwen3AsrModel>(
            std::make_shared<Qwen3Runner>(m_runner, std::move(options), std::move(loaded)));
    } catch (const SpeechRunnerFailure& failure) {
        std::rethrow_exception(mlxFailureOf(failure, kLoading));
    }
}
