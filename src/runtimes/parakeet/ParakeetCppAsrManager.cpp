/*
 * Runs TDT window inference through the Parakeet library and turns its tokens into timestamps,
 * durations and confidences in frames of the whole input. Managers share one model object, but
 * each has a library state of its own behind a mutex, so different managers can decode side by
 * side. A caller's decoder state holds only an id and a flag, which inferWindow() compares with
 * what this manager last decoded to choose between carrying on and starting afresh. After
 * releaseModels(), calls that need the models throw or give an empty value.
 */
#include "runtimes/parakeet/ParakeetCppAsrManager.h"

#include "core/CancelledError.h"
#include "core/Log.h"
#include "runtimes/parakeet/ParakeetRuntimeError.h"

#include "parakeet.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <thread>

#include <sched.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr QStringView kParakeetManagerTag = u"parakeet.cpp";
// One encoder frame: the mel hop of 160 samples subsampled by 8.
constexpr qint64 kEncoderFrameSamples = 1280;
// 1280 samples at 16 kHz last 0.08 s, so frame 25 starts at 2.0 s.
constexpr double kEncoderFrameSeconds = 0.08;

// The TDT decoder's recurrent state as a caller holds it: the state itself
// lives in the library state of the manager that last decoded with it, and
// is carried to the next window there until reset.
class ParakeetCppDecoderState final : public ParakeetDecoderState {
public:
    explicit ParakeetCppDecoderState(int layers) : layerCount(layers), id(nextId()) {}
    // Touches no library state; the next inferWindow() sees the flag and has the library start
    // without context.
    void reset() override { fresh = true; }

    const int layerCount;
    // Ids count from 1, so the 0 that m_carriedState holds for "nothing carried" matches no state.
    // Unlike an address, an id is not used again after its state is destroyed.
    const std::uint64_t id;
    bool fresh = true;

private:
    static std::uint64_t nextId() {
        static std::atomic<std::uint64_t> last{0};
        return ++last;
    }
};

// What one library run reports back through its callbacks.
struct ParakeetRunRecord {
    std::vector<parakeet_token_data> tokens;
    // Points at inferWindow()'s own argument, which outlives the library run. It must be set
    // before the run, since the callbacks dereference it.
    const std::stop_token* stop = nullptr;
};

void collectParakeetToken(parakeet_context*, parakeet_state*, const parakeet_token_data* token, void* user_data) {
    if (token == nullptr)
        return;
    try {
        static_cast<ParakeetRunRecord*>(user_data)->tokens.push_back(*token);
    } catch (...) {
        // Nothing may unwind into the library; the run's result lacks the token.
    }
}

bool parakeetRunStopped(void* user_data) {
    return static_cast<const ParakeetRunRecord*>(user_data)->stop->stop_requested();
}

// The opposite sense of the abort callback: true lets the encoder start.
bool parakeetEncoderMayBegin(parakeet_context*, parakeet_state*, void* user_data) {
    return !parakeetRunStopped(user_data);
}

// The encoder's frames for a mel length: three stride-2 convolutions.
qint64 encoderFramesOf(qint64 melFrames) {
    qint64 frames = melFrames;
    // Each halving rounds up: 1500 mel frames become 750, then 375, then 188.
    for (int i = 0; i < 3; ++i)
        frames = (frames + 1) / 2;
    return frames;
}

// A NaN would pass through std::clamp unchanged, so it is caught first; infinities become 0 as
// well, not 1.
float clampedConfidence(float p) {
    return std::isfinite(p) ? std::clamp(p, 0.0f, 1.0f) : 0.0f;
}

} // namespace

ParakeetCppModels::ParakeetCppModels(parakeet_context* context, ParakeetModelFileHeader header)
    : m_context(context), m_header(std::move(header)) {
    const int count = parakeet_n_vocab(context);
    m_pieces.reserve(static_cast<std::size_t>(std::max(count, 0)));
    for (int id = 0; id < count; ++id) {
        const char* piece = parakeet_token_to_str(context, id);
        // A missing piece is kept as an empty string, so that a token's id stays its index in the
        // list.
        m_pieces.emplace_back(piece != nullptr ? piece : "");
    }
}

ParakeetCppModels::~ParakeetCppModels() {
    parakeet_free(m_context);
}

int ParakeetCppAsrManager::defaultThreadCount(int concurrentManagers) {
    // The affinity mask, not the machine's count: a process held to two
    // cores must not start threads for fifteen.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    int cores = sched_getaffinity(0, sizeof(allowed), &allowed) == 0 ? CPU_COUNT(&allowed) : 0;
    // hardware_concurrency() may return 0 when it cannot tell, hence the floor of one.
    if (cores <= 0)
        cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    // 12 cores shared by 4 managers give 3 threads each, 2 cores among 4 still give 1, and 16
    // cores for a single manager stop at 4.
    return std::clamp(cores / std::max(1, concurrentManagers), 1, 4);
}

ParakeetCppAsrManager::ParakeetCppAsrManager(std::shared_ptr<const ParakeetCppModels> models, int threads)
    : m_models(std::move(models)), m_threads(std::max(1, threads)) {
    // Without models this is a valid but unloaded manager: it has no library state, and
    // loadedModelVersion() gives none.
    if (!m_models)
        return;
    try {
        m_state = parakeet_init_state(m_models->context());
    } catch (...) {
        m_state = nullptr;
    }
    if (m_state == nullptr)
        throw ParakeetRuntimeError::inferenceFailed(u"the Parakeet library could not make a state for the model"_s);
}

ParakeetCppAsrManager::~ParakeetCppAsrManager() {
    releaseModels();
}

// Waits for a running window, since inferWindow() holds the same mutex throughout. Calling it
// again does nothing, which the destructor relies on after an explicit release. The state goes
// before the models, because dropping the last reference to them frees the context the state was
// made from.
void ParakeetCppAsrManager::releaseModels() {
    std::lock_guard lock(m_mutex);
    if (m_state != nullptr)
        parakeet_free_state(m_state);
    m_state = nullptr;
    m_carriedState = 0;
    m_models.reset();
}

std::optional<ParakeetModelVersion> ParakeetCppAsrManager::loadedModelVersion() const {
    std::lock_guard lock(m_mutex);
    if (!m_models)
        return std::nullopt;
    // The decoder's layer count alone decides the version.
    switch (m_models->header().predictionLayers) {
    case 2:
        return ParakeetModelVersion::tdt06bV3;
    case 1:
        return ParakeetModelVersion::singleLayerDecoder;
    default:
        return ParakeetModelVersion::other;
    }
}

std::unique_ptr<ParakeetAsrManager> ParakeetCppAsrManager::makeManagerSharingModels() const {
    std::shared_ptr<const ParakeetCppModels> models;
    {
        std::lock_guard lock(m_mutex);
        // The copied pointer keeps the models alive even if this manager releases them meanwhile,
        // and the new library state is made outside the lock.
        models = m_models;
    }
    auto manager = std::make_unique<ParakeetCppAsrManager>(std::move(models), m_threads);
    manager->m_config = m_config;
    return manager;
}

ParakeetVocabulary ParakeetCppAsrManager::vocabulary() const {
    std::lock_guard lock(m_mutex);
    ParakeetVocabulary vocabulary;
    if (!m_models)
        return vocabulary;
    const std::vector<std::string>& pieces = m_models->pieces();
    vocabulary.reserve(static_cast<qsizetype>(pieces.size()));
    for (std::size_t id = 0; id < pieces.size(); ++id)
        vocabulary.insert(static_cast<qint64>(id), QString::fromStdString(pieces[id]));
    return vocabulary;
}

std::unique_ptr<ParakeetDecoderState> ParakeetCppAsrManager::makeDecoderState(int layerCount) const {
    std::lock_guard lock(m_mutex);
    if (!m_models)
        throw ParakeetRuntimeError::decoderStateUnavailable(u"no Parakeet model is loaded"_s);
    const int layers = m_models->header().predictionLayers;
    if (layerCount != layers) {
        throw ParakeetRuntimeError::decoderStateUnavailable(
            u"the model's decoder has %1 recurrent layers, not %2"_s.arg(layers).arg(layerCount));
    }
    // Allocates nothing in the library: the recurrent state itself belongs to whichever manager
    // decodes with it.
    return std::make_unique<ParakeetCppDecoderState>(layerCount);
}

ParakeetWindowHypothesis ParakeetCppAsrManager::inferWindow(const ParakeetWindowInput& input,
                                                           ParakeetDecoderState& state, std::stop_token stop) {
    auto* decoderState = dynamic_cast<ParakeetCppDecoderState*>(&state);
    if (decoderState == nullptr)
        throw ParakeetRuntimeError::processingFailed(u"the decoder state is not the Parakeet library's"_s);
    const qint64 available = static_cast<qint64>(input.samples.size());
    // The library counts samples in an int.
    if (available > INT_MAX || input.validSampleCount < 0 || input.validSampleCount > available ||
        input.contextFrames < 0 || input.framesToDecode < 0) {
        throw ParakeetRuntimeError::processingFailed(
            u"window of %1 samples with %2 valid, %3 context frames and %4 to decode"_s.arg(available)
                .arg(input.validSampleCount)
                .arg(input.contextFrames)
                .arg(input.framesToDecode));
    }

    // Held until the library returns, so neither the state nor the models can be released under a
    // running window.
    std::lock_guard lock(m_mutex);
    if (!m_models || m_state == nullptr)
        throw ParakeetRuntimeError::inferenceFailed(u"no Parakeet model is loaded"_s);
    if (stop.stop_requested())
        throw CancelledError();
    ParakeetWindowHypothesis hypothesis;
    // An empty window leaves the decoder state and what is carried untouched, so the next window
    // continues as if this one had not been there.
    if (input.framesToDecode == 0 || input.validSampleCount == 0)
        return hypothesis;

    // The context and own frames asked for: the padding of the last partial
    // frame is part of them, the rest of the zero-filled model window is not.
    const qint64 frames = input.contextFrames + input.framesToDecode;
    // Comparing before multiplying keeps the product within the window. With 240000 samples
    // available, 100 frames give 128000, while 188 or more give all 240000.
    const qint64 framed = frames >= available / kEncoderFrameSamples + 1 ? available : frames * kEncoderFrameSamples;
    // 127500 valid samples in 100 frames run as 128000, which includes 500 zeros of padding.
    const qint64 samples = std::min(available, std::max(input.validSampleCount, framed));

    ParakeetRunRecord record;
    record.stop = &stop;
    parakeet_full_params params = parakeet_full_default_params(PARAKEET_SAMPLING_GREEDY);
    params.n_threads = m_threads;
    // Both conditions are needed: if another decoder state has used this manager since, the
    // library state is no longer this caller's, and the id tells so.
    const bool carried = !decoderState->fresh && m_carriedState == decoderState->id;
    // A fresh state (or one last carried on another manager) starts from the
    // decoder's initial state.
    params.no_context = !carried;
    params.new_token_callback = collectParakeetToken;
    params.new_token_callback_user_data = &record;
    params.encoder_begin_callback = parakeetEncoderMayBegin;
    params.encoder_begin_callback_user_data = &record;
    params.abort_callback = parakeetRunStopped;
    params.abort_callback_user_data = &record;

    int result = -1;
    // Cleared before the run, because a failed or aborted one may leave the library state half
    // advanced. The id is set again only after success, so the next window otherwise starts from
    // the initial state.
    m_carriedState = 0;
    try {
        result = parakeet_full_with_state(m_models->context(), m_state, params, input.samples.data(),
                                          static_cast<int>(samples));
    } catch (...) {
        logLine(kParakeetManagerTag, u"window inference failed: the library threw"_s);
    }
    // Tested before the result, so that an aborted run counts as cancelled and not as an inference
    // failure. A stop that arrives just as the run completes discards its tokens too.
    if (stop.stop_requested())
        throw CancelledError();
    if (result != 0)
        throw ParakeetRuntimeError::inferenceFailed(u"the Parakeet library's window inference failed (%1)"_s.arg(result));
    decoderState->fresh = false;
    m_carriedState = decoderState->id;

    const qint64 encoded = encoderFramesOf(parakeet_n_len_from_state(m_state));
    // With 190 encoded frames, 2 of context and 185 to decode, 188 remain and are capped at 185.
    hypothesis.encodedFrameCount = std::clamp<qint64>(encoded - input.contextFrames, 0, input.framesToDecode);
    const qint64 lastFrame = input.framesToDecode - 1;
    for (const parakeet_token_data& token : record.tokens) {
        // Library indices count from the window's start, context included. With 1 context frame
        // and a frame offset of 200, index 11 is own frame 10 and timestamp 210.
        const qint64 own = static_cast<qint64>(token.frame_index) - input.contextFrames;
        // The context's tokens belong to the window before.
        if (own < 0)
            continue;
        // A token past the last own frame is moved onto it rather than dropped.
        const qint64 frame = std::min(own, lastFrame);
        const qint64 timestamp = input.frameOffset + frame;
        if (!input.noWarmupPrefix && timestamp < input.warmupStartFrame)
            continue;
        hypothesis.tokenIds.push_back(token.id);
        hypothesis.timestamps.push_back(timestamp);
        hypothesis.confidences.push_back(clampedConfidence(token.p));
        // A duration never reaches past the window: at frame 183 of 185, a duration of 4 becomes
        // 2. The four lists grow together and so stay equal in length.
        hypothesis.durations.push_back(std::clamp<qint64>(token.duration_value, 0, input.framesToDecode - frame));
    }
    return hypothesis;
}

// Takes no lock and does not check m_models; callers hold m_mutex and have made sure that models
// are loaded.
QString ParakeetCppAsrManager::pieceText(qint64 id) const {
    const std::vector<std::string>& pieces = m_models->pieces();
    if (id < 0 || id >= static_cast<qint64>(pieces.size()))
        return u"<unk>"_s;
    return QString::fromStdString(pieces[static_cast<std::size_t>(id)]);
}

QString ParakeetCppAsrManager::tokensToText(const std::vector<qint64>& tokenIds) const {
    std::lock_guard lock(m_mutex);
    if (!m_models)
        throw ParakeetRuntimeError::processingFailed(u"no Parakeet model is loaded"_s);
    QString text;
    for (const qint64 id : tokenIds)
        text += pieceText(id);
    // U+2581 marks the start of a word: "▁he", "llo", "▁you" join to " he" + "llo" + " you" and
    // are trimmed to "hello you".
    return text.replace(QChar(0x2581), QChar(u' ')).trimmed();
}

std::vector<ParakeetTokenTiming> ParakeetCppAsrManager::tokenTimings(const std::vector<qint64>& tokenIds,
                                                                     const std::vector<qint64>& timestamps,
                                                                     const std::vector<float>& confidences,
                                                                     const std::vector<qint64>& durations) const {
    std::lock_guard lock(m_mutex);
    if (!m_models)
        throw ParakeetRuntimeError::processingFailed(u"no Parakeet model is loaded"_s);
    // The shortest of these three lists sets the count; durations may be shorter, and a missing
    // one is read as 0.
    const std::size_t count = std::min({tokenIds.size(), timestamps.size(), confidences.size()});
    std::vector<ParakeetTokenTiming> timings;
    timings.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const qint64 duration = i < durations.size() ? durations[i] : 0;
        const double start = static_cast<double>(timestamps[i]) * kEncoderFrameSeconds;
        // Each token lasts at least one frame: timestamp 25 with duration 0 runs from 2.0 to 2.08
        // s.
        const double end = start + static_cast<double>(std::max<qint64>(duration, 1)) * kEncoderFrameSeconds;
        timings.push_back({pieceText(tokenIds[i]), tokenIds[i], start, end, clampedConfidence(confidences[i])});
    }
    return timings;
}

float ParakeetCppAsrManager::overallConfidence(qint64 tokenCount, bool textIsEmpty,
                                               const std::vector<float>& confidences) const {
    // tokenCount only decides whether there is a score at all; the mean is taken over the
    // confidences given, so 0.5, 1.2 and NaN count as 0.5, 1 and 0 and give 0.5.
    if (tokenCount <= 0 || textIsEmpty || confidences.empty())
        return 0.0f;
    double sum = 0;
    for (const float confidence : confidences)
        sum += clampedConfidence(confidence);
    return static_cast<float>(sum / static_cast<double>(confidences.size()));
}

QCoro::Task<ParakeetAsrResult> ParakeetCppAsrManager::transcribeWithDualDecodeArbitration(ParakeetDualDecodeRun) {
    throw ParakeetRuntimeError::runtimeUnavailable(u"dual-decode arbitration");
    // Never reached, but it makes this function a coroutine: the exception is kept in the task and
    // raised where that is awaited, not thrown out of the call itself.
    co_return {};
}
