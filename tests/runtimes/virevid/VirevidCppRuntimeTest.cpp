/*
 * Drives the runtime wrapper through generated speech and voice-activity models with random
 * weights, so the tests hold results to ranges, counts and repeatability, not to particular words.
 * The fixture writes one model of each kind for the suite and gives each test a fresh runtime;
 * load() adds a context and a state, which TearDown frees. Transcription tests fill in parameters,
 * attach a RunRecord to the callbacks, run, and then read the segments back from the state. The
 * damage test leaves the shared files alone and writes altered copies under new names.
 */
#include "runtimes/virevid/VirevidCppRuntime.h"

#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "virevid-model-gen/VirevidModelFiles.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr std::uint64_t kSeed = 20240601;
constexpr int kSampleRate = 16000;

// A tone with a little noise: the model's weights are random, so what the
// audio says does not matter, only that it is not silence.
std::vector<float> toneWithNoise(double seconds) {
    // Two seconds give 2.0 * 16000 = 32000 samples.
    std::vector<float> samples(static_cast<std::size_t>(seconds * kSampleRate));
    std::uint32_t noise = 12345;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // Unsigned arithmetic wraps modulo 2^32, so the sequence is defined and the same on every
        // run.
        noise = noise * 1664525u + 1013904223u;
        // The shift leaves 24 bits, which a float holds exactly; dividing by 2^24 gives 0 up to
        // just under 1, and the subtraction centres that on zero.
        const float jitter = static_cast<float>(noise >> 8) / 16777216.0f - 0.5f;
        // The peak is at most 0.3 + 0.05 * 0.5 = 0.325, well inside the range of -1 to 1.
        samples[i] = 0.3f * static_cast<float>(std::sin(2.0 * M_PI * 440.0 * static_cast<double>(i) / kSampleRate)) +
                     0.05f * jitter;
    }
    return samples;
}

// The library calls and the file streams take narrow strings, so the path is turned into the bytes
// Qt uses for file names.
std::string encoded(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// A file that cannot be opened reads as an empty string, not as an error.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Truncates first, so a shorter text leaves no tail of an earlier file behind.
void writeAll(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Overwrites four bytes in the machine's own byte order and never grows the string, so offset + 4
// must not pass its end.
void putInt32(std::string& bytes, std::uint64_t offset, std::int32_t value) {
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}

// One model of each kind, generated once for the whole suite.
class VirevidCppRuntimeTest : public ::testing::Test {
protected:
    // GoogleTest calls this once before the first test of the suite. The files are shared from
    // then on, so a test that needs a changed model has to write it under another name.
    static void SetUpTestSuite() {
        s_folder = std::make_unique<TempDir>();
        s_speechPath = encoded(s_folder->file(u"ggml-tiny-random.bin"_s));
        s_vadPath = encoded(s_folder->file(u"ggml-silero-random.bin"_s));
        s_speechLayout = writeVirevidSpeechModel(s_speechPath, VirevidSpeechModelShape::tiny(), kSeed);
        s_vadLayout = writeVirevidVadModel(s_vadPath, kSeed);
    }
    // Lets go of the folder after the last test instead of leaving it to static destruction, whose
    // order across source files is not fixed.
    static void TearDownTestSuite() { s_folder.reset(); }

    // Runs after a failed assertion too. The null checks cover tests that never call load() and a
    // load() that stopped half way; the state goes before the context it was made from.
    void TearDown() override {
        if (m_state != nullptr)
            runtime.virevid_free_state(m_state);
        if (m_ctx != nullptr)
            runtime.virevid_free(m_ctx);
    }

    // The generated speech model's context and a state for it, freed with
    // the test.
    void load() {
        // Stored in the member before it is asserted on, so TearDown frees the context even if
        // making the state fails afterwards.
        m_ctx = runtime.virevid_init_from_file_with_params_no_state(s_speechPath.c_str(),
                                                                    runtime.virevid_context_default_params());
        ASSERT_NE(m_ctx, nullptr);
        m_state = runtime.virevid_init_state(m_ctx);
        ASSERT_NE(m_state, nullptr);
    }

    // A temperature_inc of 0 switches off the retries at higher temperatures, which the default of
    // 0.2 would allow. The language is a string literal, so its pointer stays valid after this
    // returns.
    VirevidFullParams shortRunParams() {
        VirevidFullParams params = runtime.virevid_full_default_params(VIREVID_SAMPLING_GREEDY);
        params.n_threads = 2;
        params.language = "en";
        params.temperature_inc = 0.0f;
        return params;
    }

    static std::string s_speechPath;
    static std::string s_vadPath;
    static VirevidModelFileLayout s_speechLayout;
    static VirevidModelFileLayout s_vadLayout;
    static std::unique_ptr<TempDir> s_folder;

    // GoogleTest builds a new fixture object for each test, so no runtime, context or state
    // carries over from one test to the next.
    VirevidCppRuntime runtime;
    VirevidCppContext* m_ctx = nullptr;
    VirevidCppState* m_state = nullptr;
};

std::string VirevidCppRuntimeTest::s_speechPath;
std::string VirevidCppRuntimeTest::s_vadPath;
VirevidModelFileLayout VirevidCppRuntimeTest::s_speechLayout;
VirevidModelFileLayout VirevidCppRuntimeTest::s_vadLayout;
std::unique_ptr<TempDir> VirevidCppRuntimeTest::s_folder;

// What the callbacks of one transcription saw.
struct RunRecord {
    // recordSegments calls through this pointer, so it must be set before a run that has the
    // record attached.
    VirevidCppRuntime* runtime = nullptr;
    // Set by the test that compares threads to the thread that starts the run; the others leave it
    // at its default.
    std::thread::id decodingThread;
    // Holds the threads of the segment and progress callbacks; the abort callback does not add its
    // own.
    std::vector<std::thread::id> callbackThreads;
    std::vector<int> progress;
    int newSegments = 0;
    // Stays -1 until a segment callback has run, so a value of 0 or more also shows that one came.
    std::int64_t latestEndInCallback = -1;
    // A negative value means that no number of segments asks for an abort.
    int abortAfterSegments = -1;
    // The abort flag and the poll count are atomic, so a poll may come from another thread. The
    // plain fields above rely on their callbacks not overlapping.
    std::atomic<bool> abortNow{false};
    std::atomic<int> abortPolls{0};
};

// Reads the state in the middle of the run, through the same runtime calls the tests use
// afterwards, so the end it records is the one a caller would see at that moment.
void recordSegments(VirevidCppContext*, VirevidCppState* state, int n_new, void* user_data) {
    auto* record = static_cast<RunRecord*>(user_data);
    record->callbackThreads.push_back(std::this_thread::get_id());
    record->newSegments += n_new;
    // Indexes start at 0, so with three segments so far the newest is number 2.
    const int last = record->runtime->virevid_full_n_segments_from_state(state) - 1;
    record->latestEndInCallback = record->runtime->virevid_full_get_segment_t1_from_state(state, last);
    // Without the first condition the default of -1 would be met by the first callback, since 1 >=
    // -1. The callback cannot stop the run itself; it sets the flag that the next abort poll
    // returns.
    if (record->abortAfterSegments >= 0 && record->newSegments >= record->abortAfterSegments)
        record->abortNow = true;
}

// Keeps each value in order, so that a test can check the range of all of them and which one came
// last.
void recordProgress(VirevidCppContext*, VirevidCppState*, int progress, void* user_data) {
    auto* record = static_cast<RunRecord*>(user_data);
    record->callbackThreads.push_back(std::this_thread::get_id());
    record->progress.push_back(progress);
}

// Returning true ends the run. The poll is counted before the flag is read, so the one that stops
// the run counts too.
bool abortWhenAsked(void* user_data) {
    auto* record = static_cast<RunRecord*>(user_data);
    ++record->abortPolls;
    return record->abortNow.load();
}

// The parameters keep only the record's address, so the record has to outlive the run. All three
// callbacks share it, which is how a segment can trigger an abort.
void attach(VirevidFullParams& params, RunRecord& record) {
    params.new_segment_callback = recordSegments;
    params.new_segment_callback_user_data = &record;
    params.progress_callback = recordProgress;
    params.progress_callback_user_data = &record;
    params.abort_callback = abortWhenAsked;
    params.abort_callback_user_data = &record;
}

} // namespace

// Both vocabularies the program tells apart load, with the layer count the
// file says; Linux never leaves the ggml encoder out, even when asked to.
TEST_F(VirevidCppRuntimeTest, loadsGeneratedModelsWithTheirVocabularyAndLayers) {
    struct Case {
        int vocab;
        int textLayers;
    };
    for (const Case c : {Case{51866, 4}, Case{51865, 2}}) {
        SCOPED_TRACE(c.vocab);
        VirevidSpeechModelShape shape = VirevidSpeechModelShape::tiny();
        shape.n_vocab = c.vocab;
        shape.n_text_layer = c.textLayers;
        // Named after the vocabulary, so each shape is loaded from its own file and not from one
        // rewritten in between.
        const std::string path = encoded(s_folder->file(u"shape-%1.bin"_s.arg(c.vocab)));
        writeVirevidSpeechModel(path, shape, kSeed);

        VirevidContextParams params = runtime.virevid_context_default_params();
        params.skip_ggml_encoder_if_coreml = true;
        VirevidCppContext* ctx = runtime.virevid_init_from_file_with_params_no_state(path.c_str(), params);
        ASSERT_NE(ctx, nullptr);
        EXPECT_EQ(runtime.virevid_model_n_vocab(ctx), c.vocab);
        EXPECT_EQ(runtime.virevid_model_n_text_layer(ctx), c.textLayers);
        // The loop does not touch the text context, so both shapes give the same 448.
        EXPECT_EQ(runtime.virevid_n_text_ctx(ctx), 448);
        EXPECT_FALSE(runtime.virevid_ctx_ggml_encoder_skipped(ctx));
        VirevidCppState* state = runtime.virevid_init_state(ctx);
        // A plain expectation, so the test goes on to the calls that free both objects; the
        // fixture does not know this local context.
        EXPECT_NE(state, nullptr);
        runtime.virevid_free_state(state);
        runtime.virevid_free(ctx);
    }
}

// The engine hands the library a link to the model, never the file itself.
TEST_F(VirevidCppRuntimeTest, loadsBothKindsThroughALink) {
    for (const std::string& target : {s_speechPath, s_vadPath}) {
        SCOPED_TRACE(target);
        const std::string link = target + ".link";
        // symlink() fails when the name exists. Removing a link leaves its target alone, and
        // removing nothing is no error.
        std::filesystem::remove(link);
        ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
        // The two kinds have separate entry points and context types, so the path decides which
        // one to call and which one to free with.
        if (target == s_speechPath) {
            VirevidCppContext* ctx =
                runtime.virevid_init_from_file_with_params_no_state(link.c_str(), runtime.virevid_context_default_params());
            EXPECT_NE(ctx, nullptr);
            runtime.virevid_free(ctx);
        } else {
            VirevidVadContext* vctx =
                runtime.virevid_vad_init_from_file_with_params(link.c_str(), runtime.virevid_vad_default_context_params());
            EXPECT_NE(vctx, nullptr);
            runtime.virevid_vad_free(vctx);
        }
    }
}

// The library ends a last segment past the audio and reports progress above
// 100 when its last step reaches past the end (with this seed: the 3 s runs'
// last segments end up to 28 s late, the 2 s single-segment run reports 1592 %).
// The runtime holds both to the audio, inside the run as after it. The
// callbacks come on the thread that decodes.
TEST_F(VirevidCppRuntimeTest, keepsSegmentsAndProgressInsideTheAudioAndCallsBackOnTheDecodingThread) {
    load();
    struct Case {
        double seconds;
        bool singleSegment;
    };
    // Counts over all cases, because a single case need not have a last segment that ends exactly
    // with the audio.
    int endingAtTheAudioEnd = 0;
    // 40 s is the long-form pass a note takes without the speech detector:
    // the library walks it window by window.
    for (const Case c : {Case{3.0, false}, Case{2.0, true}, Case{3.0, true}, Case{40.0, false}}) {
        SCOPED_TRACE(c.seconds);
        const std::vector<float> audio = toneWithNoise(c.seconds);
        // Segment times are in hundredths of a second, 160 samples each: 3 s are 48000 samples, so
        // the audio ends at 300.
        const std::int64_t audioEnd = static_cast<std::int64_t>(audio.size()) / (kSampleRate / 100);
        // A new record per case, so counts and progress never mix with those of the run before,
        // though the state is reused.
        RunRecord record;
        record.runtime = &runtime;
        record.decodingThread = std::this_thread::get_id();
        VirevidFullParams params = shortRunParams();
        params.single_segment = c.singleSegment;
        attach(params, record);

        // The callbacks come during this call, so the record is complete when it returns.
        ASSERT_EQ(
            runtime.virevid_full_with_state(m_ctx, m_state, params, audio.data(), static_cast<int>(audio.size())), 0);

        const int n = runtime.virevid_full_n_segments_from_state(m_state);
        ASSERT_GT(n, 0);
        // The sum of what the callbacks announced has to match the final count, so no segment is
        // missed or announced twice.
        EXPECT_EQ(record.newSegments, n);
        for (int i = 0; i < n; ++i) {
            SCOPED_TRACE(i);
            const std::int64_t t0 = runtime.virevid_full_get_segment_t0_from_state(m_state, i);
            const std::int64_t t1 = runtime.virevid_full_get_segment_t1_from_state(m_state, i);
            EXPECT_GE(t0, 0);
            EXPECT_LE(t0, t1);
            EXPECT_LE(t1, audioEnd);
            EXPECT_NE(runtime.virevid_full_get_segment_text_from_state(m_state, i), nullptr);
            const float noSpeech = runtime.virevid_full_get_segment_no_speech_prob_from_state(m_state, i);
            EXPECT_GE(noSpeech, 0.0f);
            EXPECT_LE(noSpeech, 1.0f);
        }
        // With n segments the last index is n - 1; ASSERT_GT above has ruled out n = 0.
        endingAtTheAudioEnd += runtime.virevid_full_get_segment_t1_from_state(m_state, n - 1) == audioEnd ? 1 : 0;
        // An index one past the last, or a negative one, gets a harmless answer: null for a text,
        // 0 for a time.
        EXPECT_EQ(runtime.virevid_full_get_segment_text_from_state(m_state, n), nullptr);
        EXPECT_EQ(runtime.virevid_full_get_segment_t1_from_state(m_state, -1), 0);
        // Fails on the initial -1 too, so this also requires that a segment callback came.
        EXPECT_GE(record.latestEndInCallback, 0);
        EXPECT_LE(record.latestEndInCallback, audioEnd);

        // Has to stop the test here, because back() on an empty vector is undefined.
        ASSERT_FALSE(record.progress.empty());
        for (const int progress : record.progress) {
            EXPECT_GE(progress, 0);
            EXPECT_LE(progress, 100);
        }
        EXPECT_EQ(record.progress.back(), 100);
        // Applies to the 40 s case alone: a run over several windows must report something
        // strictly between start and end, not just a final 100.
        if (c.seconds > 30.0) {
            EXPECT_NE(std::find_if(record.progress.begin(), record.progress.end(),
                                   [](int progress) { return progress > 0 && progress < 100; }),
                      record.progress.end());
        }
        for (const std::thread::id thread : record.callbackThreads)
            EXPECT_EQ(thread, record.decodingThread);
        // Without a single poll, an abort could never take effect.
        EXPECT_GT(record.abortPolls.load(), 0);
    }
    // Only a segment held back ends exactly at the audio's end.
    EXPECT_GT(endingAtTheAudioEnd, 0);
}

// The same seed, the same audio and no temperature fallback give the same
// segments, so the runs of the other tests are repeatable.
TEST_F(VirevidCppRuntimeTest, repeatsARunExactly) {
    load();
    const std::vector<float> audio = toneWithNoise(2.0);
    // Copies the texts into strings of its own, because the next run on the same state replaces
    // the segments they came from.
    const auto segments = [&] {
        EXPECT_EQ(runtime.virevid_full_with_state(m_ctx, m_state, shortRunParams(), audio.data(),
                                                  static_cast<int>(audio.size())),
                  0);
        std::vector<std::string> texts;
        for (int i = 0; i < runtime.virevid_full_n_segments_from_state(m_state); ++i)
            texts.emplace_back(runtime.virevid_full_get_segment_text_from_state(m_state, i));
        return texts;
    };
    const std::vector<std::string> first = segments();
    EXPECT_FALSE(first.empty());
    // Runs again on the same state, so equal texts also show that the first run left nothing
    // behind that changes the second.
    EXPECT_EQ(segments(), first);
}

// The library answers -6 for a run its abort callback stopped: one asked for
// from the start stops after the first encoder pass, one asked for after the
// first segment in the second window.
TEST_F(VirevidCppRuntimeTest, endsARunThatTheAbortCallbackStops) {
    load();
    {
        const std::vector<float> audio = toneWithNoise(3.0);
        RunRecord record;
        record.runtime = &runtime;
        // Set before the run, so the first poll already answers true and no segment is ever
        // announced.
        record.abortNow = true;
        VirevidFullParams params = shortRunParams();
        attach(params, record);
        EXPECT_EQ(runtime.virevid_full_with_state(m_ctx, m_state, params, audio.data(), static_cast<int>(audio.size())),
                  -6);
        EXPECT_EQ(record.newSegments, 0);
        EXPECT_EQ(runtime.virevid_full_n_segments_from_state(m_state), 0);
    }
    {
        const std::vector<float> audio = toneWithNoise(40.0);
        RunRecord record;
        record.runtime = &runtime;
        // recordSegments raises the abort flag once one segment has been announced.
        record.abortAfterSegments = 1;
        VirevidFullParams params = shortRunParams();
        attach(params, record);
        // The abort is polled after each encoder pass and decoder step; the
        // next one after the segment is the second window's encoder.
        EXPECT_EQ(runtime.virevid_full_with_state(m_ctx, m_state, params, audio.data(), static_cast<int>(audio.size())),
                  -6);
        // One callback may announce several segments, so the exact number is left open.
        EXPECT_GE(record.newSegments, 1);
        // A stopped run must not have reported that it is complete.
        EXPECT_LT(record.progress.back(), 100);
    }
}

// An empty input is an empty transcription, not the previous input's again
// (the library keeps the old mel when it is given no samples).
TEST_F(VirevidCppRuntimeTest, transcribesNothingFromAnEmptyInputAfterARealOne) {
    load();
    const std::vector<float> audio = toneWithNoise(2.0);
    ASSERT_EQ(runtime.virevid_full_with_state(m_ctx, m_state, shortRunParams(), audio.data(),
                                              static_cast<int>(audio.size())),
              0);
    // Without segments here, the empty results below could not show that the old ones were
    // dropped.
    ASSERT_GT(runtime.virevid_full_n_segments_from_state(m_state), 0);

    // No samples at all is a successful run with no segments, and the null pointer is accepted
    // along with the zero length.
    EXPECT_EQ(runtime.virevid_full_with_state(m_ctx, m_state, shortRunParams(), nullptr, 0), 0);
    EXPECT_EQ(runtime.virevid_full_n_segments_from_state(m_state), 0);
    // 100 samples are 6.25 ms at 16 kHz, less than a single 10 ms step of segment time (160
    // samples). The input is not empty, yet has to give nothing as well.
    const std::vector<float> blip(100, 0.2f);
    EXPECT_EQ(runtime.virevid_full_with_state(m_ctx, m_state, shortRunParams(), blip.data(),
                                              static_cast<int>(blip.size())),
              0);
    EXPECT_EQ(runtime.virevid_full_n_segments_from_state(m_state), 0);
}

// Detection answers an id of the library's table with a probability for
// every language; an offset past the mel is an error, not a guess.
TEST_F(VirevidCppRuntimeTest, detectsALanguageOfTheTable) {
    load();
    // This is the highest id, not the number of languages: ids run from 0 to 99, so a table over
    // them needs 100 entries.
    const int maxId = runtime.virevid_lang_max_id();
    EXPECT_EQ(maxId, 99);
    EXPECT_STREQ(runtime.virevid_lang_str(0), "en");
    EXPECT_STREQ(runtime.virevid_lang_str(maxId), "yue");
    // One step outside the table at either end gives null.
    EXPECT_EQ(runtime.virevid_lang_str(maxId + 1), nullptr);
    EXPECT_EQ(runtime.virevid_lang_str(-1), nullptr);

    const std::vector<float> audio = toneWithNoise(3.0);
    // Detection works on the mel kept in the state, so this has to come first.
    ASSERT_EQ(runtime.virevid_pcm_to_mel_with_state(m_ctx, m_state, audio.data(), static_cast<int>(audio.size()), 2),
              0);
    // Filled with -1, so an entry the detection never wrote fails the check for values of 0 or
    // more.
    std::vector<float> probs(static_cast<std::size_t>(maxId + 1), -1.0f);
    const int id = runtime.virevid_lang_auto_detect_with_state(m_ctx, m_state, 0, 2, probs.data());
    ASSERT_GE(id, 0);
    ASSERT_LE(id, maxId);
    EXPECT_NE(runtime.virevid_lang_str(id), nullptr);
    double sum = 0.0;
    for (const float p : probs) {
        EXPECT_GE(p, 0.0f);
        sum += p;
    }
    // The tolerance leaves room for rounding in a sum of a hundred floats.
    EXPECT_NEAR(sum, 1.0, 1e-3);
    // The returned id must be the most probable language; another with the same probability is
    // allowed.
    for (const float p : probs)
        EXPECT_LE(p, probs[static_cast<std::size_t>(id)]);

    // The state still holds the 3 s mel, so the offset is the one thing that differs from the call
    // that succeeded.
    EXPECT_LT(runtime.virevid_lang_auto_detect_with_state(m_ctx, m_state, 60'000, 2, probs.data()), 0);
}

// Every UTF-8 text has tokens (its bytes at worst); a buffer that is too
// short gets nothing and the count it needs, negated.
TEST_F(VirevidCppRuntimeTest, tokenizesAnyTextAndAsksForRoomWhenTheBufferIsShort) {
    load();
    LogCapture log;
    // Mixes characters of one to four bytes in UTF-8: ASCII, umlauts (2), Japanese (3) and an
    // emoji (4).
    const char* text = "Grüße aus 東京, 42 times — naïve café 🎙";
    std::vector<VirevidToken> tokens(256, -1);
    const int n = runtime.virevid_tokenize(m_ctx, text, tokens.data(), static_cast<int>(tokens.size()));
    ASSERT_GT(n, 0);
    for (int i = 0; i < n; ++i) {
        // The buffer was filled with -1, so this also shows that each of the n entries was
        // written.
        EXPECT_GE(tokens[static_cast<std::size_t>(i)], 0);
        EXPECT_LT(tokens[static_cast<std::size_t>(i)], 50257);
    }
    EXPECT_FALSE(log.contains(u"[virevid.cpp] unknown token"_s));

    // Exactly one entry too few, the tightest case in which the call must refuse.
    std::vector<VirevidToken> few(static_cast<std::size_t>(n - 1), -1);
    EXPECT_EQ(runtime.virevid_tokenize(m_ctx, text, few.data(), n - 1), -n);
    // The filler must be untouched: a short buffer does not get the first tokens that would fit.
    EXPECT_EQ(few, std::vector<VirevidToken>(static_cast<std::size_t>(n - 1), -1));
    // Null with a size of 0 is a way to ask for the count without a buffer.
    EXPECT_EQ(runtime.virevid_tokenize(m_ctx, text, nullptr, 0), -n);
    EXPECT_TRUE(log.contains(u"[virevid.cpp] whisper_tokenize: too many resulting tokens: %1 (max %2)"_s.arg(n).arg(n - 1)));
}

// A long prompt tokenizes as its words do one by one, and a word far longer
// than any real one still tokenizes (the library's word splitter would
// overflow the stack on it).
TEST_F(VirevidCppRuntimeTest, tokenizesLongTextsWordByWordAndSurvivesAMonstrousWord) {
    load();
    std::string prompt;
    int wordByWord = 0;
    std::vector<VirevidToken> buffer(64);
    for (int i = 0; prompt.size() < 12'000; ++i) {
        // The moduli vary spacing, comma and a non-ASCII word: i = 0 gives "  Term0, Grüße", i = 1
        // gives " Term7919". Each piece starts with a space, so joining them does not merge two
        // words.
        const std::string word = (i % 7 == 0 ? "  " : " ") + std::string("Term") + std::to_string(i * 7919) +
                                 (i % 5 == 0 ? "," : "") + (i % 11 == 0 ? " Grüße" : "");
        prompt += word;
        const int n = runtime.virevid_tokenize(m_ctx, word.c_str(), buffer.data(), static_cast<int>(buffer.size()));
        // A buffer of 64 that proved too short would give a negative count, and this would stop
        // the test before the sum goes wrong.
        ASSERT_GT(n, 0);
        wordByWord += n;
    }
    // A text has at most one token per byte, so a buffer of its byte length always has room.
    std::vector<VirevidToken> tokens(prompt.size() + 1);
    EXPECT_EQ(runtime.virevid_tokenize(m_ctx, prompt.c_str(), tokens.data(), static_cast<int>(tokens.size())),
              wordByWord);
    // The limit is the size passed in, not the real size of the buffer, so the same buffer serves
    // for the refusal.
    EXPECT_EQ(runtime.virevid_tokenize(m_ctx, prompt.c_str(), tokens.data(), wordByWord - 1), -wordByWord);

    const std::string monstrous(100'000, 'a');
    std::vector<VirevidToken> many(monstrous.size() + 1);
    // The word has no space to split at; only bounds are checked, from one token up to one per
    // byte.
    const int n = runtime.virevid_tokenize(m_ctx, monstrous.c_str(), many.data(), static_cast<int>(many.size()));
    EXPECT_GT(n, 0);
    EXPECT_LE(n, static_cast<int>(monstrous.size()));
}

// The probabilities of every 512-sample frame, then segments from them:
// with a threshold no frame reaches there are none, with one every frame
// reaches there is speech across the whole input.
TEST_F(VirevidCppRuntimeTest, detectsVoiceActivityFromProbabilitiesAndFromSamples) {
    VirevidVadContextParams contextParams = runtime.virevid_vad_default_context_params();
    contextParams.n_threads = 1;
    VirevidVadContext* vctx = runtime.virevid_vad_init_from_file_with_params(s_vadPath.c_str(), contextParams);
    ASSERT_NE(vctx, nullptr);
    const std::vector<float> audio = toneWithNoise(3.0);
    // Rounds up, so a part of a frame counts as one: 3 s are 48000 samples, and (48000 + 511) /
    // 512 = 94.
    const int frames = static_cast<int>((audio.size() + 511) / 512);
    // The end of the last frame in hundredths of a second: 94 * 512 = 48128 samples, divided by
    // 160, is 300.8, a little past the audio's own end at 300.
    const float coveredEnd = static_cast<float>(frames * 512) / (kSampleRate / 100);

    ASSERT_TRUE(runtime.virevid_vad_detect_speech(vctx, audio.data(), static_cast<int>(audio.size())));
    ASSERT_EQ(runtime.virevid_vad_n_probs(vctx), frames);
    // The test never frees this array; it is read while the context it came from is alive.
    const float* probs = runtime.virevid_vad_probs(vctx);
    for (int i = 0; i < frames; ++i) {
        EXPECT_GE(probs[i], 0.0f);
        EXPECT_LE(probs[i], 1.0f);
    }

    VirevidVadParams params = runtime.virevid_vad_default_params();
    // Probabilities end at 1, so 1.5 is out of reach for any frame.
    params.threshold = 1.5f;
    VirevidVadSegments* none = runtime.virevid_vad_segments_from_probs(vctx, params);
    // Finding no speech is a valid result with zero segments, not null, and it has to be freed
    // like any other.
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(runtime.virevid_vad_segments_n_segments(none), 0);
    runtime.virevid_vad_free_segments(none);

    // No probability is below 0, so each frame counts as speech.
    params.threshold = 0.0f;
    // The first pass uses the probabilities that detect_speech left in the context, so it depends
    // on that call; the second one hands over the audio itself.
    for (const bool fromSamples : {false, true}) {
        SCOPED_TRACE(fromSamples);
        VirevidVadSegments* all =
            fromSamples ? runtime.virevid_vad_segments_from_samples(vctx, params, audio.data(),
                                                                    static_cast<int>(audio.size()))
                        : runtime.virevid_vad_segments_from_probs(vctx, params);
        ASSERT_NE(all, nullptr);
        ASSERT_EQ(runtime.virevid_vad_segments_n_segments(all), 1);
        EXPECT_FLOAT_EQ(runtime.virevid_vad_segments_get_segment_t0(all, 0), 0.0f);
        EXPECT_GT(runtime.virevid_vad_segments_get_segment_t1(all, 0), 0.0f);
        // Frames may reach past the audio, so the bound is their end rounded up: 300.8 becomes
        // 301.
        EXPECT_LE(runtime.virevid_vad_segments_get_segment_t1(all, 0), std::ceil(coveredEnd));
        // Only index 0 exists, so index 1 must answer 0 instead of reading past the list.
        EXPECT_FLOAT_EQ(runtime.virevid_vad_segments_get_segment_t1(all, 1), 0.0f);
        runtime.virevid_vad_free_segments(all);
    }
    runtime.virevid_vad_free(vctx);
}

// Files the program may meet in its models folder, and damage the library's
// own loader does not survive or takes for a loaded model: each one gives
// null with one line that says why, and the process goes on.
TEST_F(VirevidCppRuntimeTest, givesNullForEveryDamagedModelFile) {
    using Damage = std::function<std::string(const std::string& path, const std::string& good,
                                             const VirevidModelFileLayout& layout)>;
    // Ignores the good file and its layout, for content that does not depend on the kind of model.
    const auto written = [](std::string bytes) {
        return [bytes = std::move(bytes)](const std::string& path, const std::string&, const VirevidModelFileLayout&) {
            writeAll(path, bytes);
            return path;
        };
    };
    // Takes a function of the layout, not a size, because the common cases run against both models
    // and their sizes differ.
    const auto cutAt = [](std::function<std::uint64_t(const VirevidModelFileLayout&)> size) {
        return [size](const std::string& path, const std::string& good, const VirevidModelFileLayout& layout) {
            writeAll(path, good.substr(0, size(layout)));
            return path;
        };
    };
    // Patches a copy, so the good bytes stay intact for the cases that follow.
    const auto patched = [](std::function<void(std::string&, const VirevidModelFileLayout&)> patch) {
        return [patch](const std::string& path, const std::string& good, const VirevidModelFileLayout& layout) {
            std::string bytes = good;
            patch(bytes, layout);
            writeAll(path, bytes);
            return path;
        };
    };
    struct Case {
        const char* name;
        Damage damage;
        QString problem;
    };
    // These cases hold for both kinds. A tensor record has its dimension count at offset 0 and its
    // stored type at offset 8, and the patches write there.
    const std::vector<Case> common = {
        {"empty", written({}), u"truncated header"_s},
        {"wrong magic", patched([](std::string& b, const auto&) { b[0] = 'x'; }), u"bad magic"_s},
        {"cut in half", cutAt([](const auto& l) { return l.fileSize / 2; }), {}},
        {"five dimensions",
         patched([](std::string& b, const auto& l) { putInt32(b, l.tensors[0].recordOffset, 5); }),
         u"bad tensor dimension count"_s},
        {"stored type past the table",
         patched([](std::string& b, const auto& l) { putInt32(b, l.tensors[0].recordOffset + 8, 1000); }),
         u"unknown weight type"_s},
        {"a directory",
         [](const std::string& path, const std::string&, const auto&) {
             std::filesystem::create_directory(path);
             return path;
         },
         u"not a regular file"_s},
        {"a link loop",
         [](const std::string& path, const std::string&, const auto&) {
             // The first link points at a name that does not exist yet, which symlink() allows;
             // the second closes the loop, so resolving either never reaches a file.
             const std::string other = path + ".other";
             EXPECT_EQ(::symlink(other.c_str(), path.c_str()), 0);
             EXPECT_EQ(::symlink(path.c_str(), other.c_str()), 0);
             return path;
         },
         u"cannot open (ELOOP)"_s},
        {"missing", [](const std::string& path, const std::string&, const auto&) { return path; },
         u"cannot open (ENOENT)"_s},
    };
    // The first tensor missing, in name order, and the last one written.
    const auto cutShort = [&](std::vector<Case>& cases, const char* firstMissing, const char* last) {
        // Cutting where the tensors begin leaves the part before them whole, so the complaint is
        // about a missing tensor and not about the header.
        cases.push_back({"no tensors", cutAt([](const auto& l) { return l.tensorsBegin; }),
                         u"missing tensor "_s + QLatin1StringView(firstMissing)});
        cases.push_back({"last tensor short", cutAt([](const auto& l) { return l.fileSize - 1; }),
                         u"truncated tensor data of %1"_s.arg(QLatin1StringView(last))});
    };
    // Extends a copy of the common cases. The patches below skip the 4 bytes of magic and count
    // fields of 4 bytes: the weight type, field 10, is at 4 + 40 = 44 and the text state, field 6,
    // is at 4 + 24 = 28.
    std::vector<Case> speech = common;
    cutShort(speech, "decoder.blocks.0.attn.key.weight", "decoder.blocks.3.cross_attn.out.bias");
    // The library asserts on an unknown weight type and aborts.
    speech.push_back({"unknown ftype",
                      patched([](std::string& b, const auto&) { putInt32(b, 4 + 10 * 4, 5); }),
                      u"unknown weight type"_s});
    speech.push_back({"text state unlike audio state",
                      patched([](std::string& b, const auto&) { putInt32(b, 4 + 6 * 4, 32); }),
                      u"implausible hyper-parameters"_s});
    std::vector<Case> voiceActivity = common;
    // In this model the same tensor comes first by name and is written last, so both messages name
    // it.
    cutShort(voiceActivity, "_model.decoder.decoder.2.bias", "_model.decoder.decoder.2.bias");
    // The library reads four layers' sizes whatever the count says.
    voiceActivity.push_back({"three encoder layers",
                             patched([](std::string& b, const auto&) {
                                 // The fields start after 8 bytes and the 10 characters of the
                                 // type name, at 18; the layer count is field 5, at 18 + 20 = 38.
                                 const std::uint64_t afterType = 8 + std::strlen("silero-16k");
                                 putInt32(b, afterType + 5 * 4, 3);
                             }),
                             u"not a Silero v5 model"_s});

    const std::string goodSpeech = readAll(s_speechPath);
    const std::string goodVad = readAll(s_vadPath);
    // Runs on across both kinds, so no case meets a file, directory or link that an earlier one
    // left under its name.
    int counter = 0;
    for (const bool isSpeech : {true, false}) {
        for (const Case& c : isSpeech ? speech : voiceActivity) {
            SCOPED_TRACE(std::string(isSpeech ? "speech: " : "voice activity: ") + c.name);
            // A new capture for each case, so the count of one below is about this load alone.
            LogCapture log;
            const std::string path = encoded(s_folder->file(u"damaged-%1.bin"_s.arg(++counter)));
            // Load what the damage returns, and give it the bytes and layout of the same kind:
            // offsets from the other model would hit the wrong places.
            const std::string loaded = isSpeech ? c.damage(path, goodSpeech, s_speechLayout)
                                                : c.damage(path, goodVad, s_vadLayout);
            const QString prefix = isSpeech ? u"[virevid.cpp] speech model not loaded: "_s
                                            : u"[virevid.cpp] voice-activity model not loaded: "_s;
            if (isSpeech) {
                EXPECT_EQ(runtime.virevid_init_from_file_with_params_no_state(
                              loaded.c_str(), runtime.virevid_context_default_params()),
                          nullptr);
            } else {
                EXPECT_EQ(runtime.virevid_vad_init_from_file_with_params(loaded.c_str(),
                                                                         runtime.virevid_vad_default_context_params()),
                          nullptr);
            }
            EXPECT_EQ(log.countStartingWith(prefix), 1) << log.lines().join(u'\n').toStdString();
            // Only the half-way cut leaves its problem open, since the place it falls in depends
            // on the layout; for it the prefix is enough.
            if (!c.problem.isEmpty()) {
                // The " path=" after the problem makes the whole text match, so a longer message
                // with the same beginning fails.
                EXPECT_EQ(log.countStartingWith(prefix + c.problem + u" path="_s), 1)
                    << log.lines().join(u'\n').toStdString();
            }
        }
    }
}

// The library's defaults come through field by field, and the strategy's
// own decoder count with them.
TEST_F(VirevidCppRuntimeTest, startsFromTheLibrarysDefaults) {
    const VirevidFullParams greedy = runtime.virevid_full_default_params(VIREVID_SAMPLING_GREEDY);
    EXPECT_EQ(greedy.strategy, VIREVID_SAMPLING_GREEDY);
    EXPECT_EQ(greedy.greedy.best_of, 5);
    // -1 marks the setting that belongs to the other strategy; the beam defaults below show the
    // reverse.
    EXPECT_EQ(greedy.beam_search.beam_size, -1);
    EXPECT_STREQ(greedy.language, "en");
    EXPECT_TRUE(greedy.no_context);
    EXPECT_FALSE(greedy.print_realtime);
    // This is the step that shortRunParams() sets to 0.
    EXPECT_FLOAT_EQ(greedy.temperature_inc, 0.2f);
    EXPECT_FLOAT_EQ(greedy.no_speech_thold, 0.6f);
    EXPECT_EQ(greedy.n_max_text_ctx, 16384);
    // A range and not one number, so the default may differ from machine to machine.
    EXPECT_GE(greedy.n_threads, 1);
    EXPECT_LE(greedy.n_threads, 4);
    const VirevidFullParams beam = runtime.virevid_full_default_params(VIREVID_SAMPLING_BEAM_SEARCH);
    EXPECT_EQ(beam.strategy, VIREVID_SAMPLING_BEAM_SEARCH);
    EXPECT_EQ(beam.beam_search.beam_size, 5);
    EXPECT_EQ(beam.greedy.best_of, -1);

    const VirevidContextParams context = runtime.virevid_context_default_params();
    EXPECT_TRUE(context.flash_attn);
    // Off by default, which is why the test of the loaded shapes has to turn it on itself.
    EXPECT_FALSE(context.skip_ggml_encoder_if_coreml);
    const VirevidVadParams vad = runtime.virevid_vad_default_params();
    // The voice-activity test replaces this with values that no frame, or each frame, can reach.
    EXPECT_FLOAT_EQ(vad.threshold, 0.5f);
    EXPECT_EQ(vad.min_speech_duration_ms, 250);
    EXPECT_EQ(vad.speech_pad_ms, 30);
}
