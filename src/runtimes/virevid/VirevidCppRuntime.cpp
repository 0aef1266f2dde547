/*
 * Adapts the runtime interface to whisper.cpp, translating parameter structs field by field and
 * casting opaque handles back to the library's types. Control runs from a checked model file to a
 * context, then a state, then a transcription whose segments are read back through that state;
 * voice activity follows its own path from context to probabilities to segments. Context and
 * voice-activity handles are the library's own pointers, but a state handle wraps the library's
 * state together with the audio length, which the transcription writes and the time getters read.
 * Calls that load, detect, tokenize or transcribe turn an exception into a log line and a null,
 * false, 0 or -1 result.
 */
#include "runtimes/virevid/VirevidCppRuntime.h"

#include "core/Log.h"
#include "core/Redaction.h"
#include "runtimes/ggml/GgmlDescriptorSource.h"
#include "runtimes/ggml/GgmlLibraryLog.h"
#include "runtimes/virevid/VirevidModelFileCheck.h"

#include "whisper.h"

#include <QString>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr QStringView kLogTag = u"virevid.cpp";
// The library reads this many samples past the first one to mirror the start
// of the audio, whatever the length it was given.
constexpr int kReflectionSamples = WHISPER_N_FFT / 2 + 1;
// Segment times are counted in hundredths of a second. At the library's 16000 Hz this is 160
// samples, and dividing by it rounds down: 24100 samples give 150, not 151.
constexpr int kSamplesPerCentisecond = WHISPER_SAMPLE_RATE / 100;

// Has the signature of the library's log callback. The user data goes unused because the tag is a
// constant.
void routeLibraryLog(ggml_log_level level, const char* text, void*) {
    routeGgmlLibraryLog(kLogTag, level, text);
}

// The state handle: the library's state and the length of the audio of its
// latest transcription, which every segment time is held inside. Written on
// the decoding thread before the run, read by whoever reads the segments.
struct StateHandle {
    // Owned by this handle and released in virevid_free_state. A handle made by virevid_init_state
    // never holds null here.
    whisper_state* state = nullptr;
    // -1 means that no transcription has been started on this state, and clampedToAudio then
    // leaves times as they are. Zero is a real value: the end of an empty input.
    std::atomic<std::int64_t> audioEndCentiseconds{-1};
};

// The handle is the library's pointer under another type, so the cast transfers no ownership and
// null stays null.
whisper_context* library(VirevidCppContext* ctx) {
    return reinterpret_cast<whisper_context*>(ctx);
}

VirevidCppContext* handle(whisper_context* ctx) {
    return reinterpret_cast<VirevidCppContext*>(ctx);
}

// Unlike a context, a state handle does not point at the library's object. Passing it to the
// library directly would be wrong; go through the state member of the result.
StateHandle* stateHandle(VirevidCppState* state) {
    return reinterpret_cast<StateHandle*>(state);
}

whisper_vad_context* library(VirevidVadContext* vctx) {
    return reinterpret_cast<whisper_vad_context*>(vctx);
}

whisper_vad_segments* library(VirevidVadSegments* segments) {
    return reinterpret_cast<whisper_vad_segments*>(segments);
}

VirevidVadSegments* handle(whisper_vad_segments* segments) {
    return reinterpret_cast<VirevidVadSegments*>(segments);
}

// The path goes through redactedPath before it reaches the log, and a null path is logged as an
// empty one.
void logRejectedFile(QStringView kind, const char* path, const QString& problem) {
    logLine(kLogTag, u"%1 model not loaded: %2 path=%3"_s.arg(kind, problem,
                                                                 redactedPath(QString::fromUtf8(path ? path : ""))));
}

// The library reads the samples it mirrors at the start even when fewer were
// given; a short input is read from a zero-padded copy instead.
const float* samplesWithReflectionRoom(const float* samples, int n_samples, std::vector<float>& padded) {
    // WHISPER_N_FFT is 400, so the limit is 201 samples: 201 or more are used in place, 200 are
    // copied.
    if (n_samples >= kReflectionSamples && samples != nullptr)
        return samples;
    // For 100 samples the copy holds those 100 followed by 101 zeros. The caller owns the vector
    // and must keep it alive, and unchanged, for as long as the returned pointer is in use. It
    // must also go on passing the real sample count, because the zeros are there to be readable,
    // not to count as audio.
    padded.assign(kReflectionSamples, 0.0f);
    if (samples != nullptr && n_samples > 0)
        std::copy(samples, samples + n_samples, padded.begin());
    return padded.data();
}

std::int64_t clampedToAudio(const StateHandle* state, std::int64_t t) {
    // Pairs with the release store in virevid_full_with_state, which may have run on another
    // thread.
    const std::int64_t end = state->audioEndCentiseconds.load(std::memory_order_acquire);
    if (end < 0)
        return t;
    // For 24000 samples the end is 150, so a library time of 200 becomes 150 and a negative one
    // becomes 0. Clamping keeps order: a start that was not after its end is still not after it.
    return std::clamp<std::int64_t>(t, 0, end);
}

// Any value other than beam search falls back to greedy.
whisper_sampling_strategy libraryStrategy(VirevidSamplingStrategy strategy) {
    return strategy == VIREVID_SAMPLING_BEAM_SEARCH ? WHISPER_SAMPLING_BEAM_SEARCH : WHISPER_SAMPLING_GREEDY;
}

// What the library's callbacks need to call ours with our handles.
struct RunCallbacks {
    // Lives on the stack of virevid_full_with_state, as do the parameters it points to, so it is
    // valid during that one call and must not be kept by a callback.
    VirevidCppContext* ctx;
    VirevidCppState* state;
    const VirevidFullParams* params;
};

// Installed only when the caller supplied a callback, hence no null check before the call. The
// library's own context and state arguments are ignored in favour of our handles, because the
// caller's callback has to receive a state it can pass to the segment getters.
void newSegmentTrampoline(whisper_context*, whisper_state*, int n_new, void* user_data) {
    const auto* run = static_cast<const RunCallbacks*>(user_data);
    // The exception is stopped here so that it does not unwind through the library's frames in the
    // middle of a run. It does not end the transcription either; stopping is the job of the abort
    // callback.
    try {
        run->params->new_segment_callback(run->ctx, run->state, n_new, run->params->new_segment_callback_user_data);
    } catch (...) {
        logLine(kLogTag, u"new segment callback threw; the transcription goes on"_s);
    }
}

void progressTrampoline(whisper_context*, whisper_state*, int progress, void* user_data) {
    const auto* run = static_cast<const RunCallbacks*>(user_data);
    // The last window's step reaches past the end of the audio.
    const int clamped = std::clamp(progress, 0, 100);
    // Same guard as in newSegmentTrampoline: a failing progress display must not cost the
    // transcription.
    try {
        run->params->progress_callback(run->ctx, run->state, clamped, run->params->progress_callback_user_data);
    } catch (...) {
        logLine(kLogTag, u"progress callback threw; the transcription goes on"_s);
    }
}

} // namespace

VirevidCppRuntime::VirevidCppRuntime() {
    static std::once_flag routed;
    // The library has one log callback for the whole process, so it is installed once however many
    // runtimes are created, and it stays installed after they are gone. The callback must
    // therefore not refer to any runtime object.
    std::call_once(routed, [] { whisper_log_set(routeLibraryLog, nullptr); });
}

VirevidContextParams VirevidCppRuntime::virevid_context_default_params() {
    const whisper_context_params defaults = whisper_context_default_params();
    VirevidContextParams params;
    params.use_gpu = defaults.use_gpu;
    params.flash_attn = defaults.flash_attn;
    params.skip_ggml_encoder_if_coreml = false;
    params.gpu_device = defaults.gpu_device;
    return params;
}

VirevidCppContext* VirevidCppRuntime::virevid_init_from_file_with_params_no_state(const char* path_model,
                                                                                VirevidContextParams params) {
    // Checked before the library sees anything. The load below reads through this object's
    // descriptor instead of opening the path a second time, so the file that was checked is the
    // file that is loaded, even if the path is replaced in between.
    const VirevidModelFileCheck file(path_model, VirevidModelFileCheck::Kind::speech);
    if (!file.passed()) {
        logRejectedFile(u"speech", path_model, file.problem());
        return nullptr;
    }
    // Starting from the library's defaults gives a sensible value to the fields that
    // VirevidContextParams has no counterpart for.
    whisper_context_params libraryParams = whisper_context_default_params();
    libraryParams.use_gpu = params.use_gpu;
    libraryParams.flash_attn = params.flash_attn;
    libraryParams.gpu_device = params.gpu_device;
    // skip_ggml_encoder_if_coreml has nothing to act on: this build has no
    // Core ML, so the ggml encoder is always loaded.
    try {
        // The source and the file check must both outlive the init call, which pulls the model
        // through the loader while it runs.
        GgmlDescriptorSource source(file.descriptor());
        whisper_model_loader loader = ggmlLoaderFor<whisper_model_loader>(source);
        // Makes a context without a state; virevid_init_state has to be called on it before
        // anything can be transcribed. A null from the library passes through as a null handle.
        return handle(whisper_init_with_params_no_state(&loader, libraryParams));
    } catch (...) {
        logLine(kLogTag, u"speech model not loaded: the library threw"_s);
        return nullptr;
    }
}

VirevidCppState* VirevidCppRuntime::virevid_init_state(VirevidCppContext* ctx) {
    if (ctx == nullptr)
        return nullptr;
    try {
        whisper_state* state = whisper_init_state(library(ctx));
        // Checked before the wrapper is made, so that a failed state shows up as a null handle and
        // not as a handle around null, which the other methods do not test for.
        if (state == nullptr)
            return nullptr;
        auto* made = new StateHandle;
        made->state = state;
        return reinterpret_cast<VirevidCppState*>(made);
    } catch (...) {
        logLine(kLogTag, u"state not made: the library threw"_s);
        return nullptr;
    }
}

bool VirevidCppRuntime::virevid_ctx_ggml_encoder_skipped(VirevidCppContext*) {
    // Follows from the load above, which always loads the ggml encoder.
    return false;
}

void VirevidCppRuntime::virevid_free(VirevidCppContext* ctx) {
    whisper_free(library(ctx));
}

void VirevidCppRuntime::virevid_free_state(VirevidCppState* state) {
    StateHandle* owned = stateHandle(state);
    if (owned == nullptr)
        return;
    // The library's state goes first because its pointer is stored in the wrapper deleted next.
    // Segment texts fetched from this state become invalid here.
    whisper_free_state(owned->state);
    delete owned;
}

VirevidVadContextParams VirevidCppRuntime::virevid_vad_default_context_params() {
    const whisper_vad_context_params defaults = whisper_vad_default_context_params();
    VirevidVadContextParams params;
    params.n_threads = defaults.n_threads;
    params.use_gpu = defaults.use_gpu;
    params.gpu_device = defaults.gpu_device;
    return params;
}

VirevidVadContext* VirevidCppRuntime::virevid_vad_init_from_file_with_params(const char* path_model,
                                                                            VirevidVadContextParams params) {
    const VirevidModelFileCheck file(path_model, VirevidModelFileCheck::Kind::voiceActivity);
    if (!file.passed()) {
        logRejectedFile(u"voice-activity", path_model, file.problem());
        return nullptr;
    }
    whisper_vad_context_params libraryParams = whisper_vad_default_context_params();
    // Zero or a negative thread count becomes one thread; the same floor is applied to the other
    // thread counts in this class.
    libraryParams.n_threads = std::max(1, params.n_threads);
    libraryParams.use_gpu = params.use_gpu;
    libraryParams.gpu_device = params.gpu_device;
    try {
        GgmlDescriptorSource source(file.descriptor());
        whisper_model_loader loader = ggmlLoaderFor<whisper_model_loader>(source);
        return reinterpret_cast<VirevidVadContext*>(whisper_vad_init_with_params(&loader, libraryParams));
    } catch (...) {
        logLine(kLogTag, u"voice-activity model not loaded: the library threw"_s);
        return nullptr;
    }
}

VirevidVadParams VirevidCppRuntime::virevid_vad_default_params() {
    const whisper_vad_params defaults = whisper_vad_default_params();
    VirevidVadParams params;
    params.threshold = defaults.threshold;
    params.min_speech_duration_ms = defaults.min_speech_duration_ms;
    params.min_silence_duration_ms = defaults.min_silence_duration_ms;
    params.max_speech_duration_s = defaults.max_speech_duration_s;
    params.speech_pad_ms = defaults.speech_pad_ms;
    params.samples_overlap = defaults.samples_overlap;
    return params;
}

namespace {

// The reverse of virevid_vad_default_params. A field added to one must be added to the other, or a
// caller's setting is silently replaced by the library's default.
whisper_vad_params libraryVadParams(const VirevidVadParams& params) {
    whisper_vad_params result = whisper_vad_default_params();
    result.threshold = params.threshold;
    result.min_speech_duration_ms = params.min_speech_duration_ms;
    result.min_silence_duration_ms = params.min_silence_duration_ms;
    result.max_speech_duration_s = params.max_speech_duration_s;
    result.speech_pad_ms = params.speech_pad_ms;
    result.samples_overlap = params.samples_overlap;
    return result;
}

// No samples is valid input even with a null pointer; a negative count never is. So null with 0
// passes, while null with 160, or a valid pointer with -1, is refused.
bool usableSamples(const float* samples, int n_samples) {
    return n_samples == 0 || (n_samples > 0 && samples != nullptr);
}

} // namespace

VirevidVadSegments* VirevidCppRuntime::virevid_vad_segments_from_samples(VirevidVadContext* vctx,
                                                                        VirevidVadParams params,
                                                                        const float* samples, int n_samples) {
    if (vctx == nullptr || !usableSamples(samples, n_samples))
        return nullptr;
    try {
        // Runs the detection and the segmentation in one go. The result belongs to the caller, who
        // releases it with virevid_vad_free_segments.
        return handle(whisper_vad_segments_from_samples(library(vctx), libraryVadParams(params), samples, n_samples));
    } catch (...) {
        logLine(kLogTag, u"voice-activity detection failed: the library threw"_s);
        return nullptr;
    }
}

bool VirevidCppRuntime::virevid_vad_detect_speech(VirevidVadContext* vctx, const float* samples, int n_samples) {
    if (vctx == nullptr || !usableSamples(samples, n_samples))
        return false;
    try {
        // Leaves the speech probabilities in the context, where virevid_vad_probs and
        // virevid_vad_segments_from_probs pick them up, so it has to run before them. A false
        // result means failure, not silence.
        return whisper_vad_detect_speech(library(vctx), samples, n_samples);
    } catch (...) {
        logLine(kLogTag, u"voice-activity detection failed: the library threw"_s);
        return false;
    }
}

int VirevidCppRuntime::virevid_vad_n_probs(VirevidVadContext* vctx) {
    return vctx == nullptr ? 0 : whisper_vad_n_probs(library(vctx));
}

float* VirevidCppRuntime::virevid_vad_probs(VirevidVadContext* vctx) {
    // Points into the context's own storage: do not free it, and do not use it after the next
    // detection or after the context is freed. Its length is virevid_vad_n_probs.
    return vctx == nullptr ? nullptr : whisper_vad_probs(library(vctx));
}

VirevidVadSegments* VirevidCppRuntime::virevid_vad_segments_from_probs(VirevidVadContext* vctx,
                                                                      VirevidVadParams params) {
    if (vctx == nullptr)
        return nullptr;
    try {
        // Reuses the probabilities of the latest detection, so segments can be cut again with
        // other parameters without running the model again.
        return handle(whisper_vad_segments_from_probs(library(vctx), libraryVadParams(params)));
    } catch (...) {
        logLine(kLogTag, u"voice-activity segments not made: the library threw"_s);
        return nullptr;
    }
}

int VirevidCppRuntime::virevid_vad_segments_n_segments(VirevidVadSegments* segments) {
    return segments == nullptr ? 0 : whisper_vad_segments_n_segments(library(segments));
}

float VirevidCppRuntime::virevid_vad_segments_get_segment_t0(VirevidVadSegments* segments, int i_segment) {
    // Also covers null segments: their count is 0, so no index is in range. The fallback of 0
    // looks like a real time, so callers should go by the count.
    if (i_segment < 0 || i_segment >= virevid_vad_segments_n_segments(segments))
        return 0.0f;
    return whisper_vad_segments_get_segment_t0(library(segments), i_segment);
}

float VirevidCppRuntime::virevid_vad_segments_get_segment_t1(VirevidVadSegments* segments, int i_segment) {
    if (i_segment < 0 || i_segment >= virevid_vad_segments_n_segments(segments))
        return 0.0f;
    return whisper_vad_segments_get_segment_t1(library(segments), i_segment);
}

void VirevidCppRuntime::virevid_vad_free_segments(VirevidVadSegments* segments) {
    whisper_vad_free_segments(library(segments));
}

void VirevidCppRuntime::virevid_vad_free(VirevidVadContext* ctx) {
    whisper_vad_free(library(ctx));
}

int VirevidCppRuntime::virevid_n_text_ctx(VirevidCppContext* ctx) {
    return ctx == nullptr ? 0 : whisper_n_text_ctx(library(ctx));
}

namespace {

// The library splits a text into words with a regular expression whose
// matching recurses once per character of a word: a word of some tens of
// thousands of characters overflows the stack. Longer texts are therefore
// tokenized piece by piece, cut where the expression would cut them anyway.
constexpr std::size_t kWholeTextBytes = 4096;
// A piece that no such cut shortens is cut at a character boundary: only
// such a pathological word tokenizes differently from the library's way.
constexpr std::size_t kLongestPieceBytes = 1024;

// Compares against a fixed ASCII list, so the result does not depend on the locale and bytes of
// multi-byte characters never match, even where char is signed.
bool isSpaceByte(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// In UTF-8 the second and later bytes of a character have the form 10xxxxxx. For the bytes C3 A9,
// A9 masked with C0 gives 80 and matches, while C3 gives C0 and does not.
bool isContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Cuts right before a space that precedes a non-space: a word takes one
// leading space and a run of spaces gives that last one to the next word, so
// the expression's matches never cross such a cut.
std::vector<std::string_view> tokenizerPieces(std::string_view text) {
    // The pieces are views into the text, follow each other without gaps and, for a non-empty
    // text, are 1 to 1024 bytes long. Joined together they give the text back, so no byte is lost
    // or tokenized twice.
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    std::size_t lastCut = 0;
    for (std::size_t i = 1; i < text.size(); ++i) {
        // In "a  b" the cut falls before the second space, the one followed by a letter. A
        // trailing space is no cut, since nothing follows it.
        const bool wordStart = text[i] == ' ' && i + 1 < text.size() && !isSpaceByte(text[i + 1]);
        if (wordStart)
            lastCut = i;
        if (i - start < kLongestPieceBytes)
            continue;
        // With start at 0 and the last word start at 1019, reaching byte 1024 cuts at 1019 and the
        // next piece begins with that space. If lastCut is not past start, it was already used or
        // never set, and using it would give an empty piece and no progress.
        std::size_t cut = lastCut > start ? lastCut : i;
        // Steps back off the middle of a character: if one occupies bytes 1023 and 1024, the cut
        // moves from 1024 to 1023. Stopping at start + 1 keeps the piece non-empty even in
        // malformed text made of continuation bytes alone. A cut at a space is not moved.
        while (cut > start + 1 && isContinuationByte(text[cut]))
            --cut;
        pieces.push_back(text.substr(start, cut - start));
        start = cut;
    }
    pieces.push_back(text.substr(start));
    return pieces;
}

} // namespace

int VirevidCppRuntime::virevid_tokenize(VirevidCppContext* ctx, const char* text, VirevidToken* tokens,
                                        int n_max_tokens) {
    if (ctx == nullptr || text == nullptr)
        return 0;
    // A null buffer counts as no room, which makes the call a size query: a text of 12 tokens
    // returns -12, and a second call with room for 12 returns 12. Zero means an empty text or a
    // failure.
    const int room = tokens == nullptr ? 0 : std::max(0, n_max_tokens);
    try {
        const std::string_view whole(text);
        if (whole.size() <= kWholeTextBytes)
            return whisper_tokenize(library(ctx), text, tokens, room);
        std::vector<VirevidToken> all;
        for (const std::string_view piece : tokenizerPieces(whole)) {
            // A view is not null-terminated, but the library expects a C string, hence the copy.
            const std::string copy(piece);
            // A token covers at least one byte.
            std::vector<VirevidToken> found(copy.size() + 1);
            const int count = whisper_tokenize(library(ctx), copy.c_str(), found.data(), static_cast<int>(found.size()));
            // The buffer above is large enough for any piece, so a negative count is not a request
            // for more room. The whole call fails instead of returning a text with a gap in it.
            if (count < 0)
                return 0;
            all.insert(all.end(), found.begin(), found.begin() + count);
        }
        const int needed = static_cast<int>(all.size());
        // Keeps the library's convention for long texts as well: 1500 tokens with room for 1000
        // return -1500, and nothing is written to the buffer.
        if (needed > room)
            return -needed;
        std::copy(all.begin(), all.end(), tokens);
        return needed;
    } catch (...) {
        logLine(kLogTag, u"tokenize failed: the library threw"_s);
        return 0;
    }
}

int VirevidCppRuntime::virevid_model_n_vocab(VirevidCppContext* ctx) {
    return ctx == nullptr ? 0 : whisper_model_n_vocab(library(ctx));
}

int VirevidCppRuntime::virevid_pcm_to_mel_with_state(VirevidCppContext* ctx, VirevidCppState* state,
                                                     const float* samples, int n_samples, int n_threads) {
    if (ctx == nullptr || state == nullptr || !usableSamples(samples, n_samples))
        return -1;
    std::vector<float> padded;
    // The vector must stay in scope until the library returns, since input may point into it. The
    // count passed below is still the real one.
    const float* input = samplesWithReflectionRoom(samples, n_samples, padded);
    try {
        return whisper_pcm_to_mel_with_state(library(ctx), stateHandle(state)->state, input, n_samples,
                                             std::max(1, n_threads));
    } catch (...) {
        logLine(kLogTag, u"mel not computed: the library threw"_s);
        return -1;
    }
}

int VirevidCppRuntime::virevid_lang_max_id() {
    return whisper_lang_max_id();
}

const char* VirevidCppRuntime::virevid_lang_str(int id) {
    // The maximum is itself a valid id, so the range includes it.
    if (id < 0 || id > whisper_lang_max_id())
        return nullptr;
    return whisper_lang_str(id);
}

int VirevidCppRuntime::virevid_lang_auto_detect_with_state(VirevidCppContext* ctx, VirevidCppState* state,
                                                           int offset_ms, int n_threads, float* lang_probs) {
    if (ctx == nullptr || state == nullptr)
        return -1;
    try {
        // Works on the mel already held by the state, so virevid_pcm_to_mel_with_state has to
        // succeed first. If given, lang_probs needs room for virevid_lang_max_id() + 1 values.
        return whisper_lang_auto_detect_with_state(library(ctx), stateHandle(state)->state, offset_ms,
                                                   std::max(1, n_threads), lang_probs);
    } catch (...) {
        logLine(kLogTag, u"language detection failed: the library threw"_s);
        return -1;
    }
}

VirevidFullParams VirevidCppRuntime::virevid_full_default_params(VirevidSamplingStrategy strategy) {
    const whisper_full_params defaults = whisper_full_default_params(libraryStrategy(strategy));
    VirevidFullParams params;
    params.strategy = strategy;
    params.n_threads = defaults.n_threads;
    params.n_max_text_ctx = defaults.n_max_text_ctx;
    params.offset_ms = defaults.offset_ms;
    params.translate = defaults.translate;
    params.no_context = defaults.no_context;
    params.single_segment = defaults.single_segment;
    params.print_special = defaults.print_special;
    params.print_progress = defaults.print_progress;
    params.print_realtime = defaults.print_realtime;
    params.print_timestamps = defaults.print_timestamps;
    // This and the language are copied as pointers, not as text. A caller who replaces them must
    // keep the strings alive until the transcription returns.
    params.initial_prompt = defaults.initial_prompt;
    params.language = defaults.language;
    params.suppress_blank = defaults.suppress_blank;
    params.suppress_nst = defaults.suppress_nst;
    params.temperature = defaults.temperature;
    params.temperature_inc = defaults.temperature_inc;
    params.entropy_thold = defaults.entropy_thold;
    params.logprob_thold = defaults.logprob_thold;
    params.no_speech_thold = defaults.no_speech_thold;
    params.max_tokens = defaults.max_tokens;
    params.greedy.best_of = defaults.greedy.best_of;
    params.beam_search.beam_size = defaults.beam_search.beam_size;
    params.beam_search.patience = defaults.beam_search.patience;
    // The library's segment and progress callbacks take its own handle types and cannot be copied
    // into ours. Null leaves them uninstalled; the abort callback has the same signature on both
    // sides and is copied.
    params.new_segment_callback = nullptr;
    params.new_segment_callback_user_data = nullptr;
    params.progress_callback = nullptr;
    params.progress_callback_user_data = nullptr;
    params.abort_callback = defaults.abort_callback;
    params.abort_callback_user_data = defaults.abort_callback_user_data;
    return params;
}

int VirevidCppRuntime::virevid_full_with_state(VirevidCppContext* ctx, VirevidCppState* state,
                                               VirevidFullParams params, const float* samples, int n_samples) {
    StateHandle* owned = stateHandle(state);
    if (ctx == nullptr || owned == nullptr || !usableSamples(samples, n_samples))
        return -1;

    // The strategy picks the library's defaults first, then the caller's values overwrite them.
    // Fields that VirevidFullParams does not carry keep the library's default for that strategy.
    whisper_full_params run = whisper_full_default_params(libraryStrategy(params.strategy));
    run.n_threads = std::max(1, params.n_threads);
    run.n_max_text_ctx = params.n_max_text_ctx;
    run.offset_ms = params.offset_ms;
    run.translate = params.translate;
    run.no_context = params.no_context;
    run.single_segment = params.single_segment;
    run.print_special = params.print_special;
    run.print_progress = params.print_progress;
    // The library prints realtime text to standard output, the transcript
    // in the clear: never.
    run.print_realtime = false;
    run.print_timestamps = params.print_timestamps;
    run.initial_prompt = params.initial_prompt;
    run.language = params.language;
    run.suppress_blank = params.suppress_blank;
    run.suppress_nst = params.suppress_nst;
    run.temperature = params.temperature;
    run.temperature_inc = params.temperature_inc;
    run.entropy_thold = params.entropy_thold;
    run.logprob_thold = params.logprob_thold;
    run.no_speech_thold = params.no_speech_thold;
    run.max_tokens = params.max_tokens;
    run.greedy.best_of = params.greedy.best_of;
    run.beam_search.beam_size = params.beam_search.beam_size;
    run.beam_search.patience = params.beam_search.patience;

    // Points at this function's own copy of the parameters. That is enough because the library
    // runs the transcription to its end, callbacks included, before it returns.
    RunCallbacks callbacks{ctx, state, &params};
    // The trampolines call the caller's function without testing it, so they must not be installed
    // for a null one.
    if (params.new_segment_callback != nullptr) {
        run.new_segment_callback = newSegmentTrampoline;
        run.new_segment_callback_user_data = &callbacks;
    }
    if (params.progress_callback != nullptr) {
        run.progress_callback = progressTrampoline;
        run.progress_callback_user_data = &callbacks;
    }
    // Same signature as ours: polled from the compute threads as it is.
    run.abort_callback = params.abort_callback;
    run.abort_callback_user_data = params.abort_callback_user_data;

    // Before the run: the segment callback reads the times from inside it.
    owned->audioEndCentiseconds.store(std::max(0, n_samples) / kSamplesPerCentisecond, std::memory_order_release);

    std::vector<float> padded;
    const float* input = samplesWithReflectionRoom(samples, n_samples, padded);
    try {
        // Without samples the library keeps the mel of the state's previous
        // input and would transcribe that again; an empty mel makes it an
        // empty transcription.
        if (n_samples == 0 && whisper_pcm_to_mel_with_state(library(ctx), owned->state, input, 0, 1) != 0)
            return -1;
        // Gets the caller's count, not the padded length, so the added zeros are not transcribed.
        // Any non-zero result from the library is passed on as failure.
        return whisper_full_with_state(library(ctx), owned->state, run, input, n_samples);
    } catch (...) {
        logLine(kLogTag, u"transcription failed: the library threw"_s);
        return -1;
    }
}

int VirevidCppRuntime::virevid_model_n_text_layer(VirevidCppContext* ctx) {
    return ctx == nullptr ? 0 : whisper_model_n_text_layer(library(ctx));
}

void VirevidCppRuntime::virevid_reset_timings(VirevidCppContext* ctx) {
    if (ctx != nullptr)
        whisper_reset_timings(library(ctx));
}

void VirevidCppRuntime::virevid_print_timings(VirevidCppContext* ctx) {
    if (ctx != nullptr)
        whisper_print_timings(library(ctx));
}

int VirevidCppRuntime::virevid_full_n_segments_from_state(VirevidCppState* state) {
    StateHandle* owned = stateHandle(state);
    // The segment getters below rely on the 0 for a null state: it puts every index out of range,
    // so they need no null check of their own.
    return owned == nullptr ? 0 : whisper_full_n_segments_from_state(owned->state);
}

const char* VirevidCppRuntime::virevid_full_get_segment_text_from_state(VirevidCppState* state, int i_segment) {
    if (i_segment < 0 || i_segment >= virevid_full_n_segments_from_state(state))
        return nullptr;
    // The text belongs to the state. Copy it if it has to survive the next transcription on this
    // state or virevid_free_state.
    return whisper_full_get_segment_text_from_state(stateHandle(state)->state, i_segment);
}

std::int64_t VirevidCppRuntime::virevid_full_get_segment_t0_from_state(VirevidCppState* state, int i_segment) {
    if (i_segment < 0 || i_segment >= virevid_full_n_segments_from_state(state))
        return 0;
    const StateHandle* owned = stateHandle(state);
    // A segment that lies wholly past the audio collapses to zero length: 160 to 200 with the end
    // at 150 reads as 150 to 150.
    return clampedToAudio(owned, whisper_full_get_segment_t0_from_state(owned->state, i_segment));
}

std::int64_t VirevidCppRuntime::virevid_full_get_segment_t1_from_state(VirevidCppState* state, int i_segment) {
    if (i_segment < 0 || i_segment >= virevid_full_n_segments_from_state(state))
        return 0;
    const StateHandle* owned = stateHandle(state);
    // The library works in windows of 30 seconds, so the end of the last segment can lie past a
    // short input: for 5 seconds of audio, an end of 3000 is reported as 500.
    return clampedToAudio(owned, whisper_full_get_segment_t1_from_state(owned->state, i_segment));
}

float VirevidCppRuntime::virevid_full_get_segment_no_speech_prob_from_state(VirevidCppState* state, int i_segment) {
    // The fallback of 0 reads as "certainly speech", so check the segment count before trusting
    // the value.
    if (i_segment < 0 || i_segment >= virevid_full_n_segments_from_state(state))
        return 0.0f;
    return whisper_full_get_segment_no_speech_prob_from_state(stateHandle(state)->state, i_segment);
}
