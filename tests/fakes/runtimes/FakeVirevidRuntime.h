#pragma once

#include "runtimes/virevid/VirevidRuntime.h"

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// A scripted Virevid runtime: each step can be made to fail, the detector
// answers the region count the test gave, and every handle made and freed
// is counted, so a test sees what a caller left behind.
//
// Its tokeniser is a word-piece rule that a test can count by hand: a run of
// letters or digits costs one token per started four characters, every other
// character except the space costs one token, and spaces cost nothing. So
// "alpha, beta" is "alph" "a" "," "beta": 4 tokens. Every call is counted.
//
// Decoding states are made by the test, or by virevid_init_state, and hold
// the segments it scripts; they may grow while a caller reads them from
// another thread.
//
// A model load reads the file's header as the library would: a file that
// cannot be opened, is not a regular file, is shorter than the header or
// lacks the ggml magic gives no context. fixtureModelBytes() is a file it
// accepts.
class FakeVirevidRuntime final : public VirevidRuntime {
public:
    // The ggml magic and eleven 32-bit model figures.
    static constexpr int kModelHeaderBytes = 48;

    // A model file the fake loads: the header and `payload` bytes of weights.
    static QByteArray fixtureModelBytes(int payload = 16) {
        QByteArray bytes("lmgg", 4);
        bytes.append(QByteArray(kModelHeaderBytes - 4 + payload, '\x01'));
        return bytes;
    }

    // One scripted model load, used in order by the calls of
    // virevid_init_from_file_with_params_no_state; past the script's end
    // every load of a good file succeeds with the ggml encoder loaded.
    struct LoadScript {
        // No context, whatever the file.
        bool failContext = false;
        // The context's virevid_init_state gives no state.
        bool failState = false;
        // The context leaves its ggml encoder out, when the load asked for it.
        bool skipsGGMLEncoder = false;
    };
    struct ModelLoad {
        QString path;
        VirevidContextParams params;
        bool operator==(const ModelLoad& other) const {
            return path == other.path && params.use_gpu == other.params.use_gpu &&
                   params.flash_attn == other.params.flash_attn &&
                   params.skip_ggml_encoder_if_coreml == other.params.skip_ggml_encoder_if_coreml;
        }
    };

    VirevidContextParams modelContextDefaults;
    std::deque<LoadScript> loads;
    // Runs inside each model load, with the path it was given, before the
    // file is read and without the fake's lock.
    std::function<void(const QString& path)> duringModelLoad;

    VirevidContextParams virevid_context_default_params() override {
        record(QStringLiteral("virevid_context_default_params"));
        return modelContextDefaults;
    }

    VirevidCppContext* virevid_init_from_file_with_params_no_state(const char* path_model,
                                                                   VirevidContextParams params) override {
        const QString path = QString::fromUtf8(path_model);
        if (duringModelLoad)
            duringModelLoad(path);
        const bool readable = hasModelHeader(path_model);
        std::lock_guard lock(m_mutex);
        m_calls.append(QStringLiteral("virevid_init_from_file_with_params_no_state"));
        m_modelLoads.push_back({path, params});
        LoadScript script;
        if (!loads.empty()) {
            script = loads.front();
            loads.pop_front();
        }
        if (script.failContext || !readable)
            return nullptr;
        auto context = std::make_unique<ModelContext>();
        context->failState = script.failState;
        context->skipped = script.skipsGGMLEncoder && params.skip_ggml_encoder_if_coreml;
        m_modelContexts.push_back(std::move(context));
        return reinterpret_cast<VirevidCppContext*>(m_modelContexts.back().get());
    }

    VirevidCppState* virevid_init_state(VirevidCppContext* ctx) override {
        std::lock_guard lock(m_mutex);
        m_calls.append(QStringLiteral("virevid_init_state"));
        ModelContext* context = liveModelContext(ctx);
        if (!context || context->failState)
            return nullptr;
        m_states.push_back(std::make_unique<State>());
        m_states.back()->madeByInit = true;
        return reinterpret_cast<VirevidCppState*>(m_states.back().get());
    }

    bool virevid_ctx_ggml_encoder_skipped(VirevidCppContext* ctx) override {
        std::lock_guard lock(m_mutex);
        m_calls.append(QStringLiteral("virevid_ctx_ggml_encoder_skipped"));
        const ModelContext* context = liveModelContext(ctx);
        return context && context->skipped;
    }

    void virevid_free(VirevidCppContext* ctx) override {
        std::lock_guard lock(m_mutex);
        m_calls.append(QStringLiteral("virevid_free"));
        ModelContext* context = liveModelContext(ctx);
        if (context)
            context->freed = true;
        else
            ++m_badFrees;
    }

    void virevid_free_state(VirevidCppState* state) override {
        std::lock_guard lock(m_mutex);
        m_calls.append(QStringLiteral("virevid_free_state"));
        State* found = findState(state);
        if (found && found->madeByInit && !found->freed)
            found->freed = true;
        else
            ++m_badFrees;
    }

    std::vector<ModelLoad> modelLoads() const {
        std::lock_guard lock(m_mutex);
        return m_modelLoads;
    }
    int modelContextsCreated() const {
        std::lock_guard lock(m_mutex);
        return static_cast<int>(m_modelContexts.size());
    }
    int modelContextsFreed() const {
        std::lock_guard lock(m_mutex);
        return static_cast<int>(std::count_if(m_modelContexts.begin(), m_modelContexts.end(),
                                              [](const auto& context) { return context->freed; }));
    }
    // States made by virevid_init_state, and those of them freed.
    int statesCreated() const {
        std::lock_guard lock(m_mutex);
        return static_cast<int>(std::count_if(m_states.begin(), m_states.end(),
                                              [](const auto& state) { return state->madeByInit; }));
    }
    int statesFreed() const {
        std::lock_guard lock(m_mutex);
        return static_cast<int>(std::count_if(m_states.begin(), m_states.end(),
                                              [](const auto& state) { return state->madeByInit && state->freed; }));
    }

    struct ScriptedSegment {
        // Raw UTF-8 bytes as the library would hand them out; none for a
        // segment whose text the library gives as null.
        std::optional<std::string> text;
        std::int64_t t0 = 0;
        std::int64_t t1 = 0;
        float noSpeechProb = 0.0f;
    };

    // Script.
    VirevidVadContextParams contextDefaults;
    VirevidVadParams detectionDefaults;
    bool failContextCreation = false;
    bool failDetection = false;
    int regionCount = 0;
    // Runs inside the detection, without the fake's lock (a test holds a vote there).
    std::function<void()> duringDetection;

    VirevidVadContextParams virevid_vad_default_context_params() override {
        record(QStringLiteral("virevid_vad_default_context_params"));
        return contextDefaults;
    }

    VirevidVadContext* virevid_vad_init_from_file_with_params(const char* path_model,
                                                              VirevidVadContextParams params) override {
        std::lock_guard lock(m_mutex);
        m_calls.append(QStringLiteral("virevid_vad_init_from_file_with_params"));
        m_modelPath = QString::fromUtf8(path_model);
        m_contextParams = params;
        if (failContextCreation)
            return nullptr;
        m_contexts.push_back(std::make_unique<Handle>());
        return reinterpret_cast<VirevidVadContext*>(m_contexts.back().get());
    }

    VirevidVadParams virevid_vad_default_params() override {
        record(QStringLiteral("virevid_vad_default_params"));
        return detectionDefaults;
    }

    VirevidVadSegments* virevid_vad_segments_from_samples(VirevidVadContext* vctx, VirevidVadParams params,
                                                          const float* samples, int n_samples) override {
        if (duringDetection)
            duringDetection();
        std::lock_guard lock(m_mutex);
        m_calls.append(QStringLiteral("virevid_vad_segments_from_samples"));
        m_detectionParams = params;
        m_samples = samples;
        m_sampleCount = n_samples;
        m_detectionThread = std::this_thread::get_id();
        m_detectionContextLive = isLive(m_contexts, vctx);
        if (failDetection)
            return nullptr;
        m_segments.push_back(std::make_unique<Handle>());
        return reinterpret_cast<VirevidVadSegments*>(m_segments.back().get());
    }

    int virevid_vad_segments_n_segments(VirevidVadSegments* segments) override {
        std::lock_guard lock(m_mutex);
        m_calls.append(QStringLiteral("virevid_vad_segments_n_segments"));
        if (!isLive(m_segments, segments))
            return -1;
        const auto found = m_segmentTimes.find(segments);
        return found == m_segmentTimes.end() ? regionCount : static_cast<int>(found->second.size());
    }

    // Script of the probability detection: the frames it writes, and the
    // speech segments (start and end in 10 ms units) that the segments from
    // those probabilities give for each min_speech_duration_ms; a duration
    // without an entry gives an empty set, one mapped to none gives no set.
    int probabilityFrames = 8;
    bool failSpeechDetection = false;
    std::map<int, std::optional<std::vector<std::pair<float, float>>>> speechByMinSpeechMs;
    struct SpeechDetection {
        int sampleCount = 0;
        // Whether every probability left by the previous detection was 0.
        bool cleared = true;
    };
    std::vector<SpeechDetection> speechDetections() const {
        std::lock_guard lock(m_mutex);
        return m_speechDetections;
    }
    // The parameters of every segments-from-probabilities call.
    std::vector<VirevidVadParams> segmentQueries() const {
        std::lock_guard lock(m_mutex);
        return m_segmentQueries;
    }

    bool virevid_vad_detect_speech(VirevidVadContext* vctx, const float*, int n_samples) override {
        std::lock_guard lock(m_mutex);
        m_calls.append(QStringLiteral("virevid_vad_detect_speech"));
        const bool cleared = std::all_of(m_probs.begin(), m_probs.end(), [](float p) { return p == 0.0f; });
        m_speechDetections.push_back({n_samples, cleared});
        if (failSpeechDetection || !isLive(m_contexts, vctx))
            return false;
        m_probs.assign(static_cast<std::size_t>(probabilityFrames), 0.5f);
        return true;
    }
    int virevid_vad_n_probs(VirevidVadContext*) override {
        std::lock_guard lock(m_mutex);
        return static_cast<int>(m_probs.size());
    }
    float* virevid_vad_probs(VirevidVadContext*) override {
        std::lock_guard lock(m_mutex);
        return m_probs.empty() ? nullptr : m_probs.data();
    }
    VirevidVadSegments* virevid_vad_segments_from_probs(VirevidVadContext*, VirevidVadParams params) override {
        std::lock_guard lock(m_mutex);
        m_calls.append(QStringLiteral("virevid_vad_segments_from_probs"));
        m_segmentQueries.push_back(params);
        std::vector<std::pair<float, float>> times;
        const auto found = speechByMinSpeechMs.find(params.min_speech_duration_ms);
        if (found != speechByMinSpeechMs.end()) {
            if (!found->second)
                return nullptr;
            times = *found->second;
        }
        m_segments.push_back(std::make_unique<Handle>());
        auto* handle = reinterpret_cast<VirevidVadSegments*>(m_segments.back().get());
        m_segmentTimes[handle] = std::move(times);
        return handle;
    }
    float virevid_vad_segments_get_segment_t0(VirevidVadSegments* segments, int i_segment) override {
        std::lock_guard lock(m_mutex);
        return m_segmentTimes.at(segments).at(static_cast<std::size_t>(i_segment)).first;
    }
    float virevid_vad_segments_get_segment_t1(VirevidVadSegments* segments, int i_segment) override {
        std::lock_guard lock(m_mutex);
        return m_segmentTimes.at(segments).at(static_cast<std::size_t>(i_segment)).second;
    }

    void virevid_vad_free_segments(VirevidVadSegments* segments) override {
        std::lock_guard lock(m_mutex);
        m_calls.append(QStringLiteral("virevid_vad_free_segments"));
        release(m_segments, segments);
    }

    void virevid_vad_free(VirevidVadContext* ctx) override {
        std::lock_guard lock(m_mutex);
        m_calls.append(QStringLiteral("virevid_vad_free"));
        release(m_contexts, ctx);
    }

    // Script of the model context: its text context in tokens.
    int textContextTokens = 448;

    VirevidCppContext* modelContext() { return reinterpret_cast<VirevidCppContext*>(&m_modelContext); }

    int virevid_n_text_ctx(VirevidCppContext*) override {
        std::lock_guard lock(m_mutex);
        return textContextTokens;
    }

    int virevid_tokenize(VirevidCppContext* ctx, const char* text, VirevidToken* tokens, int n_max_tokens) override {
        const QString decoded = QString::fromUtf8(text);
        std::vector<VirevidToken> pieces = wordPieces(decoded);
        std::lock_guard lock(m_mutex);
        m_tokenizedTexts.append(decoded);
        m_tokenBufferSizes.push_back(n_max_tokens);
        if (ctx != modelContext() && !liveModelContext(ctx))
            ++m_foreignContextCalls;
        const int needed = static_cast<int>(pieces.size());
        if (needed > n_max_tokens)
            return -needed;
        std::copy(pieces.begin(), pieces.end(), tokens);
        return needed;
    }

    // Script of the language detection.
    //
    // The language table is the library's: 100 codes, "yue" last at id 99.
    // A detection over a computed mel names the most probable language of
    // `languageProbabilities` (code, probability; every other id has 0) and
    // writes every id's probability. Like the library it answers from that
    // table whatever the model's vocabulary: "yue" can be named on a model
    // of fewer than 51,866 tokens, which has no token for it, and the caller
    // is the one that must not decode it there.
    static constexpr int kEncoderFailed = -6;
    // What the library's detection answers when the state holds no mel.
    static constexpr int kNoMel = -2;
    // The model's vocabulary; the multilingual models with "yue" by default.
    int vocabularySize = 51'866;
    // rc of every virevid_pcm_to_mel_with_state; the state keeps no mel
    // unless it is 0.
    int melResult = 0;
    // Replaces the table's max id (0 or a negative: a table without languages).
    std::optional<int> languageMaxId;
    std::vector<std::pair<std::string, float>> languageProbabilities;
    // The encoder fails: the detection returns kEncoderFailed and writes nothing.
    bool failEncoder = false;
    // Replaces the id the detection returns (after it wrote the probabilities).
    std::optional<int> detectionResult;

    struct MelCall {
        VirevidCppState* state = nullptr;
        const float* samples = nullptr;
        int sampleCount = 0;
        int threads = 0;
    };
    struct DetectionCall {
        VirevidCppState* state = nullptr;
        int offsetMs = 0;
        int threads = 0;
        // The mel the state held when the detection read it.
        int melSampleCount = 0;
    };

    static const std::vector<std::string>& languageCodes() {
        static const std::vector<std::string> codes {
            "en", "zh", "de", "es", "ru", "ko", "fr", "ja", "pt", "tr", "pl", "ca", "nl", "ar", "sv", "it", "id",
            "hi", "fi", "vi", "he", "uk", "el", "ms", "cs", "ro", "da", "hu", "ta", "no", "th", "ur", "hr", "bg",
            "lt", "la", "mi", "ml", "cy", "sk", "te", "fa", "lv", "bn", "sr", "az", "sl", "kn", "et", "mk", "br",
            "eu", "is", "hy", "ne", "mn", "bs", "kk", "sq", "sw", "gl", "mr", "pa", "si", "km", "sn", "yo", "so",
            "af", "oc", "ka", "be", "tg", "sd", "gu", "am", "yi", "lo", "uz", "fo", "ht", "ps", "tk", "nn", "mt",
            "sa", "lb", "my", "bo", "tl", "mg", "as", "tt", "haw", "ln", "ha", "ba", "jw", "su", "yue"};
        return codes;
    }
    // The id of a code in the table; -1 when it has none.
    static int languageId(const std::string& code) {
        const auto& codes = languageCodes();
        const auto found = std::find(codes.begin(), codes.end(), code);
        return found == codes.end() ? -1 : static_cast<int>(found - codes.begin());
    }

    int virevid_model_n_vocab(VirevidCppContext*) override {
        std::lock_guard lock(m_mutex);
        m_calls.append(QStringLiteral("virevid_model_n_vocab"));
        return vocabularySize;
    }

    // Runs as each mel computation starts, without the fake's lock.
    std::function<void()> duringMel;

    int virevid_pcm_to_mel_with_state(VirevidCppContext*, VirevidCppState* state, const float* samples,
                                      int n_samples, int n_threads) override {
        if (duringMel)
            duringMel();
        std::lock_guard lock(m_mutex);
        m_calls.append(QStringLiteral("virevid_pcm_to_mel_with_state"));
        m_melCalls.push_back({state, samples, n_samples, n_threads});
        State* target = findState(state);
        if (!target)
            return -1;
        target->melSampleCount = melResult == 0 ? n_samples : 0;
        return melResult;
    }

    int virevid_lang_max_id() override {
        std::lock_guard lock(m_mutex);
        m_calls.append(QStringLiteral("virevid_lang_max_id"));
        return maxLanguageId();
    }

    const char* virevid_lang_str(int id) override {
        std::lock_guard lock(m_mutex);
        m_calls.append(QStringLiteral("virevid_lang_str"));
        const auto& codes = languageCodes();
        return id >= 0 && id < static_cast<int>(codes.size()) ? codes[static_cast<std::size_t>(id)].c_str() : nullptr;
    }

    int virevid_lang_auto_detect_with_state(VirevidCppContext*, VirevidCppState* state, int offset_ms, int n_threads,
                                            float* lang_probs) override {
        std::lock_guard lock(m_mutex);
        m_calls.append(QStringLiteral("virevid_lang_auto_detect_with_state"));
        const State* scripted = findState(state);
        const int melSamples = scripted ? scripted->melSampleCount : 0;
        m_detectionCalls.push_back({state, offset_ms, n_threads, melSamples});
        // The mel's frames are 10 ms each.
        if (offset_ms < 0)
            return -1;
        if (static_cast<std::int64_t>(offset_ms) * 16 >= melSamples)
            return kNoMel;
        if (failEncoder)
            return kEncoderFailed;
        const int maxId = maxLanguageId();
        int best = 0;
        for (int id = 0; id <= maxId; ++id) {
            lang_probs[id] = scriptedProbability(id);
            if (lang_probs[id] > lang_probs[best])
                best = id;
        }
        return detectionResult.value_or(best);
    }

    std::vector<MelCall> melCalls() const {
        std::lock_guard lock(m_mutex);
        return m_melCalls;
    }
    std::vector<DetectionCall> detectionCalls() const {
        std::lock_guard lock(m_mutex);
        return m_detectionCalls;
    }

    // The rule above, without counting a call.
    static int wordPieceCount(const QString& text) { return static_cast<int>(wordPieces(text).size()); }

    // A new, empty decoding state; it lives as long as the fake.
    VirevidCppState* makeState() {
        std::lock_guard lock(m_mutex);
        m_states.push_back(std::make_unique<State>());
        return reinterpret_cast<VirevidCppState*>(m_states.back().get());
    }
    // Replaces the state's segments, as a new transcription does.
    void setSegments(VirevidCppState* state, const std::vector<ScriptedSegment>& segments) {
        std::lock_guard lock(m_mutex);
        State& target = stateOf(state);
        target.segments.assign(segments.begin(), segments.end());
    }
    // Adds one, as decoding does; earlier texts stay where they are.
    void appendSegment(VirevidCppState* state, ScriptedSegment segment) {
        std::lock_guard lock(m_mutex);
        stateOf(state).segments.push_back(std::move(segment));
    }

    // Script of the transcriptions: one DecodeScript per call of
    // virevid_full_with_state, in order; past the script's end a call adds
    // no segment and answers 0.
    //
    // A call replaces the state's segments with the script's, one at a
    // time: each is added, handed to the new-segment callback, and then the
    // abort callback is polled, as the library does between computations.
    // When it answers true the call stops with kAborted.
    static constexpr int kAborted = -6;
    struct DecodeScript {
        std::vector<ScriptedSegment> segments;
        // Answered when the call is not stopped; the segments are still added.
        int rc = 0;
        // Runs after segment i was added and announced, before the abort
        // poll, without the fake's lock: a test requests an abort there.
        std::function<void(int i)> afterSegment;
        // Runs as the call starts, before any segment, without the lock.
        std::function<void()> atStart;
    };
    std::deque<DecodeScript> decodes;
    // The library's defaults for each strategy.
    VirevidFullParams fullDefaults;
    int textLayers = 12;

    // What one call of virevid_full_with_state was given; the strings are
    // copied.
    struct DecodeCall {
        VirevidFullParams params;
        std::optional<std::string> language;
        std::optional<std::string> initialPrompt;
        std::vector<float> samples;
        std::thread::id thread;
        bool aborted = false;
    };
    std::vector<DecodeCall> decodeCalls() const {
        std::lock_guard lock(m_mutex);
        return m_decodeCalls;
    }

    VirevidFullParams virevid_full_default_params(VirevidSamplingStrategy strategy) override {
        record(QStringLiteral("virevid_full_default_params"));
        VirevidFullParams params = fullDefaults;
        params.strategy = strategy;
        return params;
    }

    int virevid_full_with_state(VirevidCppContext* ctx, VirevidCppState* state, VirevidFullParams params,
                                const float* samples, int n_samples) override {
        DecodeScript script;
        {
            std::lock_guard lock(m_mutex);
            m_calls.append(QStringLiteral("virevid_full_with_state"));
            if (!decodes.empty()) {
                script = std::move(decodes.front());
                decodes.pop_front();
            }
            DecodeCall call;
            call.params = params;
            if (params.language)
                call.language = std::string(params.language);
            if (params.initial_prompt)
                call.initialPrompt = std::string(params.initial_prompt);
            call.samples.assign(samples, samples + std::max(n_samples, 0));
            call.thread = std::this_thread::get_id();
            m_decodeCalls.push_back(std::move(call));
            stateOf(state).segments.clear();
        }
        if (script.atStart)
            script.atStart();
        for (int i = 0; i < static_cast<int>(script.segments.size()); ++i) {
            {
                std::lock_guard lock(m_mutex);
                stateOf(state).segments.push_back(script.segments[static_cast<std::size_t>(i)]);
            }
            if (params.new_segment_callback)
                params.new_segment_callback(ctx, state, 1, params.new_segment_callback_user_data);
            if (script.afterSegment)
                script.afterSegment(i);
            if (params.abort_callback && params.abort_callback(params.abort_callback_user_data)) {
                std::lock_guard lock(m_mutex);
                m_decodeCalls.back().aborted = true;
                return kAborted;
            }
        }
        return script.rc;
    }

    int virevid_model_n_text_layer(VirevidCppContext*) override {
        record(QStringLiteral("virevid_model_n_text_layer"));
        return textLayers;
    }
    void virevid_reset_timings(VirevidCppContext*) override { record(QStringLiteral("virevid_reset_timings")); }
    void virevid_print_timings(VirevidCppContext*) override { record(QStringLiteral("virevid_print_timings")); }

    // Runs as each segment count is read, without the fake's lock.
    std::function<void()> duringSegmentCountRead;

    int virevid_full_n_segments_from_state(VirevidCppState* state) override {
        if (duringSegmentCountRead)
            duringSegmentCountRead();
        std::lock_guard lock(m_mutex);
        ++m_segmentCountReads;
        const State* scripted = findState(state);
        return scripted ? static_cast<int>(scripted->segments.size()) : 0;
    }

    const char* virevid_full_get_segment_text_from_state(VirevidCppState* state, int i_segment) override {
        std::lock_guard lock(m_mutex);
        const ScriptedSegment* segment = segmentAt(state, i_segment);
        return segment && segment->text ? segment->text->c_str() : nullptr;
    }

    std::int64_t virevid_full_get_segment_t0_from_state(VirevidCppState* state, int i_segment) override {
        std::lock_guard lock(m_mutex);
        const ScriptedSegment* segment = segmentAt(state, i_segment);
        return segment ? segment->t0 : 0;
    }

    std::int64_t virevid_full_get_segment_t1_from_state(VirevidCppState* state, int i_segment) override {
        std::lock_guard lock(m_mutex);
        const ScriptedSegment* segment = segmentAt(state, i_segment);
        return segment ? segment->t1 : 0;
    }

    float virevid_full_get_segment_no_speech_prob_from_state(VirevidCppState* state, int i_segment) override {
        std::lock_guard lock(m_mutex);
        const ScriptedSegment* segment = segmentAt(state, i_segment);
        return segment ? segment->noSpeechProb : 0.0f;
    }

    int tokenizeCalls() const {
        std::lock_guard lock(m_mutex);
        return static_cast<int>(m_tokenizedTexts.size());
    }
    QStringList tokenizedTexts() const {
        std::lock_guard lock(m_mutex);
        return m_tokenizedTexts;
    }
    std::vector<int> tokenBufferSizes() const {
        std::lock_guard lock(m_mutex);
        return m_tokenBufferSizes;
    }
    // Tokenisations asked of a context this fake never handed out.
    int foreignContextCalls() const {
        std::lock_guard lock(m_mutex);
        return m_foreignContextCalls;
    }
    int segmentCountReads() const {
        std::lock_guard lock(m_mutex);
        return m_segmentCountReads;
    }

    // What the caller did.
    QStringList calls() const {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    int contextsCreated() const { return counted(m_contexts, false); }
    int contextsFreed() const { return counted(m_contexts, true); }
    int segmentsCreated() const { return counted(m_segments, false); }
    int segmentsFreed() const { return counted(m_segments, true); }
    // Frees of handles this runtime never made, or made and freed already.
    int badFrees() const {
        std::lock_guard lock(m_mutex);
        return m_badFrees;
    }
    QString modelPath() const {
        std::lock_guard lock(m_mutex);
        return m_modelPath;
    }
    std::optional<VirevidVadContextParams> contextParams() const {
        std::lock_guard lock(m_mutex);
        return m_contextParams;
    }
    std::optional<VirevidVadParams> detectionParams() const {
        std::lock_guard lock(m_mutex);
        return m_detectionParams;
    }
    const float* samples() const {
        std::lock_guard lock(m_mutex);
        return m_samples;
    }
    int sampleCount() const {
        std::lock_guard lock(m_mutex);
        return m_sampleCount;
    }
    std::optional<std::thread::id> detectionThread() const {
        std::lock_guard lock(m_mutex);
        return m_detectionThread;
    }
    // Whether the detection ran on a context that was made and not yet freed.
    bool detectionContextLive() const {
        std::lock_guard lock(m_mutex);
        return m_detectionContextLive;
    }

private:
    struct Handle {
        bool freed = false;
    };
    using Handles = std::vector<std::unique_ptr<Handle>>;
    struct State {
        // A deque: appending never moves the texts handed out before.
        std::deque<ScriptedSegment> segments;
        // Samples behind the mel it holds; 0 for none.
        int melSampleCount = 0;
        bool madeByInit = false;
        bool freed = false;
    };
    struct ModelContext {
        bool failState = false;
        bool skipped = false;
        bool freed = false;
    };

    static bool hasModelHeader(const char* path) {
        const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        struct stat info {};
        char header[kModelHeaderBytes] = {};
        const bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                        ::pread(fd, header, sizeof header, 0) == static_cast<ssize_t>(sizeof header) &&
                        QByteArray(header, 4) == QByteArray("lmgg", 4);
        ::close(fd);
        return ok;
    }

    ModelContext* liveModelContext(VirevidCppContext* ctx) {
        for (const auto& context : m_modelContexts) {
            if (reinterpret_cast<VirevidCppContext*>(context.get()) == ctx)
                return context->freed ? nullptr : context.get();
        }
        return nullptr;
    }

    static std::vector<VirevidToken> wordPieces(const QString& text) {
        std::vector<VirevidToken> pieces;
        qsizetype run = 0;
        QString piece;
        auto endPiece = [&] {
            if (!piece.isEmpty())
                pieces.push_back(static_cast<VirevidToken>(qHash(piece) & 0x7fffffff));
            piece.clear();
            run = 0;
        };
        for (const QChar c : text) {
            if (c.isLetterOrNumber() || c.isSurrogate()) {
                if (run == 4)
                    endPiece();
                piece.append(c);
                ++run;
                continue;
            }
            endPiece();
            if (c != u' ') {
                piece.append(c);
                endPiece();
            }
        }
        endPiece();
        return pieces;
    }

    int maxLanguageId() const {
        return languageMaxId.value_or(static_cast<int>(languageCodes().size()) - 1);
    }
    float scriptedProbability(int id) const {
        const auto& codes = languageCodes();
        if (id >= static_cast<int>(codes.size()))
            return 0.0f;
        for (const auto& [code, probability] : languageProbabilities) {
            if (code == codes[static_cast<std::size_t>(id)])
                return probability;
        }
        return 0.0f;
    }

    State* findState(VirevidCppState* state) {
        for (const auto& held : m_states) {
            if (reinterpret_cast<VirevidCppState*>(held.get()) == state)
                return held.get();
        }
        return nullptr;
    }
    State& stateOf(VirevidCppState* state) {
        State* found = findState(state);
        if (!found)
            throw std::logic_error("FakeVirevidRuntime: not a state it made");
        return *found;
    }
    const ScriptedSegment* segmentAt(VirevidCppState* state, int index) {
        const State* scripted = findState(state);
        if (!scripted || index < 0 || index >= static_cast<int>(scripted->segments.size()))
            return nullptr;
        return &scripted->segments[static_cast<std::size_t>(index)];
    }

    void record(const QString& call) {
        std::lock_guard lock(m_mutex);
        m_calls.append(call);
    }

    template <typename Pointer>
    static bool isLive(const Handles& handles, Pointer* pointer) {
        for (const auto& handle : handles) {
            if (reinterpret_cast<Pointer*>(handle.get()) == pointer)
                return !handle->freed;
        }
        return false;
    }

    template <typename Pointer>
    void release(Handles& handles, Pointer* pointer) {
        for (auto& handle : handles) {
            if (reinterpret_cast<Pointer*>(handle.get()) == pointer && !handle->freed) {
                handle->freed = true;
                return;
            }
        }
        ++m_badFrees;
    }

    int counted(const Handles& handles, bool freedOnly) const {
        std::lock_guard lock(m_mutex);
        int count = 0;
        for (const auto& handle : handles)
            count += !freedOnly || handle->freed;
        return count;
    }

    mutable std::mutex m_mutex;
    QStringList m_calls;
    Handles m_contexts;
    Handles m_segments;
    int m_badFrees = 0;
    QString m_modelPath;
    std::optional<VirevidVadContextParams> m_contextParams;
    std::optional<VirevidVadParams> m_detectionParams;
    const float* m_samples = nullptr;
    int m_sampleCount = 0;
    std::optional<std::thread::id> m_detectionThread;
    bool m_detectionContextLive = false;
    char m_modelContext = 0;
    QStringList m_tokenizedTexts;
    std::vector<int> m_tokenBufferSizes;
    int m_foreignContextCalls = 0;
    int m_segmentCountReads = 0;
    std::vector<std::unique_ptr<State>> m_states;
    std::vector<std::unique_ptr<ModelContext>> m_modelContexts;
    std::vector<ModelLoad> m_modelLoads;
    std::vector<MelCall> m_melCalls;
    std::vector<DetectionCall> m_detectionCalls;
    std::vector<DecodeCall> m_decodeCalls;
    std::vector<float> m_probs;
    std::vector<SpeechDetection> m_speechDetections;
    std::vector<VirevidVadParams> m_segmentQueries;
    std::map<VirevidVadSegments*, std::vector<std::pair<float, float>>> m_segmentTimes;
};
